/*
 * Turns one SDL key event into the symbol and mask that the framework's engines read.
 * KeySymbolFromSdl looks the key up in a table of special keys first and then falls back to
 * printable ASCII, while KeyStateFromSdl packs the modifiers and the release flag. Neither keeps
 * state.
 */
#include "platform/input/PlatImeKeys.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstring>

namespace plat {
namespace {

struct KeyPair {
    SDL_Keycode sdl;
    std::uint32_t sym;
};

constexpr KeyPair kSpecialKeys[] = {
    {SDLK_RETURN, kKeySymReturn},
    {SDLK_ESCAPE, kKeySymEscape},
    {SDLK_BACKSPACE, 0xFF08},
    {SDLK_TAB, 0xFF09},
    {SDLK_DELETE, 0xFFFF},
    {SDLK_HOME, 0xFF50},
    {SDLK_LEFT, 0xFF51},
    {SDLK_UP, kKeySymUp},
    {SDLK_RIGHT, 0xFF53},
    {SDLK_DOWN, kKeySymDown},
    {SDLK_PAGEUP, 0xFF55},
    {SDLK_PAGEDOWN, 0xFF56},
    {SDLK_END, 0xFF57},
    {SDLK_INSERT, 0xFF63},
    {SDLK_KP_ENTER, 0xFF8D},
    {SDLK_F1, 0xFFBE},
    {SDLK_F2, 0xFFBF},
    {SDLK_F3, 0xFFC0},
    {SDLK_F4, 0xFFC1},
    {SDLK_F5, 0xFFC2},
    {SDLK_F6, 0xFFC3},
    {SDLK_F7, 0xFFC4},
    {SDLK_F8, 0xFFC5},
    {SDLK_F9, 0xFFC6},
    {SDLK_F10, 0xFFC7},
    {SDLK_F11, 0xFFC8},
    {SDLK_F12, 0xFFC9},
    {SDLK_LSHIFT, 0xFFE1},
    {SDLK_RSHIFT, 0xFFE2},
    {SDLK_LCTRL, 0xFFE3},
    {SDLK_RCTRL, 0xFFE4},
    {SDLK_LALT, 0xFFE9},
    {SDLK_RALT, 0xFFEA},
};

// The US layout's signs under shift, in the order of the unshifted ones.
constexpr char kUnshifted[] = "`1234567890-=[]\\;',./";
// Must keep the length and order of kUnshifted, since a sign's index there picks its shifted form
// here.
constexpr char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";

}  // namespace

std::uint32_t KeySymbolFromSdl(std::int32_t sdlKey, std::uint16_t sdlMod)
{
    for (const KeyPair& pair : kSpecialKeys) {
        if (pair.sdl == sdlKey) return pair.sym;
    }
    if (sdlKey < 0x20 || sdlKey > 0x7E) return 0;
    const bool shift = (sdlMod & KMOD_SHIFT) != 0;
    const bool caps = (sdlMod & KMOD_CAPS) != 0;
    const char c = static_cast<char>(sdlKey);
    // Shift and caps lock cancel out on letters: a with shift gives A (0x41), with both it stays a
    // (0x61).
    if (std::isalpha(static_cast<unsigned char>(c)))
        return static_cast<std::uint32_t>(shift != caps ? std::toupper(c) : c);
    // Caps lock leaves signs alone. Shift with 2 finds index 2 and gives @, while space is not
    // listed and stays 0x20.
    const char* at = shift ? std::strchr(kUnshifted, c) : nullptr;
    return static_cast<std::uint32_t>(at ? kShifted[at - kUnshifted] : c);
}

std::uint32_t KeyStateFromSdl(std::uint16_t sdlMod, bool release)
{
    std::uint32_t state = 0;
    // Left and right keys share one bit. A release under shift and control gives 0x40000005.
    if (sdlMod & KMOD_SHIFT) state |= 1u << 0;
    if (sdlMod & KMOD_CAPS) state |= 1u << 1;
    if (sdlMod & KMOD_CTRL) state |= 1u << 2;
    if (sdlMod & KMOD_ALT) state |= 1u << 3;
    if (release) state |= kKeyReleaseMask;
    return state;
}

}  // namespace plat
