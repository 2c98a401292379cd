// The keys the input method framework is handed: SDL's key events as X key
// symbols and modifier masks, as the framework's engines read them.
#pragma once

#include <cstdint>

namespace plat {

// The X key symbol of an SDL key code with SDL's modifier state (shift
// gives the upper case and the US layout's shifted signs); 0 for a key the
// framework has no symbol for.
std::uint32_t KeySymbolFromSdl(std::int32_t sdlKey, std::uint16_t sdlMod);
// The framework's modifier mask of SDL's modifier state, with the release
// bit for a key release.
std::uint32_t KeyStateFromSdl(std::uint16_t sdlMod, bool release);

// Key symbols the input method part sends itself.
inline constexpr std::uint32_t kKeySymReturn = 0xFF0D;
inline constexpr std::uint32_t kKeySymEscape = 0xFF1B;
inline constexpr std::uint32_t kKeySymSpace = 0x20;
inline constexpr std::uint32_t kKeySymUp = 0xFF52;
inline constexpr std::uint32_t kKeySymDown = 0xFF54;
inline constexpr std::uint32_t kKeyReleaseMask = 1u << 30;

}  // namespace plat
