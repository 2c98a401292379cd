/*
 * Translates keys two ways: from an SDL scancode to the virtual-key number of a key message, and
 * from a script's key name to a scancode. Both functions work out letters, digits and F-keys by
 * arithmetic on runs of consecutive codes, then search one constant table for the rest. Nothing
 * here changes at run time, so calls may come in any order. A key added to the table is known to
 * both directions at once.
 */
#include "platform/window/PlatKeys.h"

#include <SDL2/SDL_scancode.h>
#include <strings.h>

#include <cstdlib>

namespace plat {
namespace {

// One row serves both lookups. Scancodes and names are unique, but virtual keys are not: both
// Shift keys give kVkShift, so a virtual key cannot be turned back into one scancode.
struct Key {
    int scancode;
    int vk;
    const char* name;
};

// Keys with a fixed virtual key; letters, digits and F-keys follow below.
const Key kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, kVkBackspace, "Backspace"},
    {SDL_SCANCODE_TAB, kVkTab, "Tab"},
    {SDL_SCANCODE_RETURN, kVkReturn, "Return"},
    {SDL_SCANCODE_KP_ENTER, kVkReturn, "KeypadEnter"},
    {SDL_SCANCODE_LSHIFT, kVkShift, "Shift"},
    {SDL_SCANCODE_RSHIFT, kVkShift, "RightShift"},
    {SDL_SCANCODE_LCTRL, kVkControl, "Control"},
    {SDL_SCANCODE_RCTRL, kVkControl, "RightControl"},
    {SDL_SCANCODE_LALT, kVkAlt, "Alt"},
    {SDL_SCANCODE_RALT, kVkAlt, "RightAlt"},
    {SDL_SCANCODE_PAUSE, kVkPause, "Pause"},
    {SDL_SCANCODE_CAPSLOCK, kVkCapsLock, "CapsLock"},
    {SDL_SCANCODE_ESCAPE, kVkEscape, "Escape"},
    {SDL_SCANCODE_SPACE, kVkSpace, "Space"},
    {SDL_SCANCODE_PAGEUP, kVkPageUp, "PageUp"},
    {SDL_SCANCODE_PAGEDOWN, kVkPageDown, "PageDown"},
    {SDL_SCANCODE_END, kVkEnd, "End"},
    {SDL_SCANCODE_HOME, kVkHome, "Home"},
    {SDL_SCANCODE_LEFT, kVkLeft, "Left"},
    {SDL_SCANCODE_UP, kVkUp, "Up"},
    {SDL_SCANCODE_RIGHT, kVkRight, "Right"},
    {SDL_SCANCODE_DOWN, kVkDown, "Down"},
    {SDL_SCANCODE_INSERT, kVkInsert, "Insert"},
    {SDL_SCANCODE_DELETE, kVkDelete, "Delete"},
    {SDL_SCANCODE_KP_MULTIPLY, kVkNumpadMultiply, "KeypadMultiply"},
    {SDL_SCANCODE_KP_PLUS, kVkNumpadPlus, "KeypadPlus"},
    {SDL_SCANCODE_KP_MINUS, kVkNumpadMinus, "KeypadMinus"},
    {SDL_SCANCODE_KP_PERIOD, kVkNumpadPeriod, "KeypadPeriod"},
    {SDL_SCANCODE_KP_DIVIDE, kVkNumpadDivide, "KeypadDivide"},
    {SDL_SCANCODE_SEMICOLON, kVkSemicolon, "Semicolon"},
    {SDL_SCANCODE_EQUALS, kVkEquals, "Equals"},
    {SDL_SCANCODE_COMMA, kVkComma, "Comma"},
    {SDL_SCANCODE_MINUS, kVkMinus, "Minus"},
    {SDL_SCANCODE_PERIOD, kVkPeriod, "Period"},
    {SDL_SCANCODE_SLASH, kVkSlash, "Slash"},
    {SDL_SCANCODE_GRAVE, kVkGrave, "Grave"},
    {SDL_SCANCODE_LEFTBRACKET, kVkLeftBracket, "LeftBracket"},
    {SDL_SCANCODE_BACKSLASH, kVkBackslash, "Backslash"},
    {SDL_SCANCODE_RIGHTBRACKET, kVkRightBracket, "RightBracket"},
    {SDL_SCANCODE_APOSTROPHE, kVkApostrophe, "Apostrophe"},
};

}  // namespace

int VirtualKeyFromScancode(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    // SDL numbers the digit row 1 to 9 and then 0, while ASCII puts 0 first, so 0 needs its own
    // test.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return kVkF1 + (scancode - SDL_SCANCODE_F1);
    // The keypad has the same order with 0 last: keypad 3 gives 0x60 + 1 + 2 = 0x63.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return kVkNumpad0 + 1 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode == SDL_SCANCODE_KP_0) return kVkNumpad0;
    for (const Key& key : kKeys) {
        if (key.scancode == scancode) return key.vk;
    }
    return 0;
}

int ScancodeFromName(const std::string& name)
{
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return SDL_SCANCODE_A + (c - 'a');
        if (c >= 'A' && c <= 'Z') return SDL_SCANCODE_A + (c - 'A');
        if (c >= '1' && c <= '9') return SDL_SCANCODE_1 + (c - '1');
        if (c == '0') return SDL_SCANCODE_0;
    }
    // An empty name is harmless here, since name[0] is then the terminating null. "F5" gives n = 5
    // and the scancode four after F1; "F13" is out of range and ends as -1.
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && name.size() >= 2) {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) return SDL_SCANCODE_F1 + (n - 1);
    }
    for (const Key& key : kKeys) {
        if (strcasecmp(key.name, name.c_str()) == 0) return key.scancode;
    }
    return -1;
}

}  // namespace plat
