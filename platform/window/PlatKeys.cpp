#include "platform/window/PlatKeys.h"

#include <SDL2/SDL_scancode.h>
#include <strings.h>

#include <cstdlib>

namespace plat {
namespace {

struct Key {
    int scancode;
    int vk;
    const char* name;
};

// Keys with a fixed virtual key; letters, digits and F-keys follow below.
const Key kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08, "Backspace"},
    {SDL_SCANCODE_TAB, 0x09, "Tab"},
    {SDL_SCANCODE_RETURN, 0x0D, "Return"},
    {SDL_SCANCODE_KP_ENTER, 0x0D, "KeypadEnter"},
    {SDL_SCANCODE_LSHIFT, 0x10, "Shift"},
    {SDL_SCANCODE_RSHIFT, 0x10, "RightShift"},
    {SDL_SCANCODE_LCTRL, 0x11, "Control"},
    {SDL_SCANCODE_RCTRL, 0x11, "RightControl"},
    {SDL_SCANCODE_LALT, 0x12, "Alt"},
    {SDL_SCANCODE_RALT, 0x12, "RightAlt"},
    {SDL_SCANCODE_PAUSE, 0x13, "Pause"},
    {SDL_SCANCODE_CAPSLOCK, 0x14, "CapsLock"},
    {SDL_SCANCODE_ESCAPE, kVkEscape, "Escape"},
    {SDL_SCANCODE_SPACE, 0x20, "Space"},
    {SDL_SCANCODE_PAGEUP, 0x21, "PageUp"},
    {SDL_SCANCODE_PAGEDOWN, 0x22, "PageDown"},
    {SDL_SCANCODE_END, 0x23, "End"},
    {SDL_SCANCODE_HOME, 0x24, "Home"},
    {SDL_SCANCODE_LEFT, 0x25, "Left"},
    {SDL_SCANCODE_UP, 0x26, "Up"},
    {SDL_SCANCODE_RIGHT, 0x27, "Right"},
    {SDL_SCANCODE_DOWN, 0x28, "Down"},
    {SDL_SCANCODE_INSERT, 0x2D, "Insert"},
    {SDL_SCANCODE_DELETE, 0x2E, "Delete"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, "KeypadMultiply"},
    {SDL_SCANCODE_KP_PLUS, 0x6B, "KeypadPlus"},
    {SDL_SCANCODE_KP_MINUS, 0x6D, "KeypadMinus"},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, "KeypadPeriod"},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, "KeypadDivide"},
    {SDL_SCANCODE_SEMICOLON, 0xBA, "Semicolon"},
    {SDL_SCANCODE_EQUALS, 0xBB, "Equals"},
    {SDL_SCANCODE_COMMA, 0xBC, "Comma"},
    {SDL_SCANCODE_MINUS, 0xBD, "Minus"},
    {SDL_SCANCODE_PERIOD, 0xBE, "Period"},
    {SDL_SCANCODE_SLASH, 0xBF, "Slash"},
    {SDL_SCANCODE_GRAVE, 0xC0, "Grave"},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, "LeftBracket"},
    {SDL_SCANCODE_BACKSLASH, 0xDC, "Backslash"},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, "RightBracket"},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, "Apostrophe"},
};

}  // namespace

int VirtualKeyFromScancode(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return kVkF1 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 0x61 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode == SDL_SCANCODE_KP_0) return 0x60;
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
