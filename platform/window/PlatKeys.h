// Keys: SDL scancodes, the virtual-key numbers of the engine's key
// messages, and the names the input script uses ("Escape", "F1", "Z").
#pragma once

#include <string>

namespace plat {

inline constexpr int kVkEscape = 27;
inline constexpr int kVkF1 = 112;

// The virtual key of an SDL scancode; 0 for a key without one.
int VirtualKeyFromScancode(int scancode);
// The SDL scancode of a key name (case-insensitive); -1 when unknown.
int ScancodeFromName(const std::string& name);

}  // namespace plat
