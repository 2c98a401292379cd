#include "KestDebug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/os/PlatConsole.h"
#include "platform/window/PlatWindow.h"

namespace {

constexpr u32 kLineSize = 256;
constexpr u32 kOutputSize = 1024;
constexpr u32 kWindowStyle = 0x10F40100;
constexpr int kWindowSize = 320;

KestDebugBlock* s_block = nullptr;

// The window exists until it is closed, by the program or by its own close
// button.
bool WindowExists()
{
    return s_block && s_block->window && plat::IsWindow(s_block->window);
}

}  // namespace

bool KestDebug::Initialize(KestDebugBlock* block)
{
    s_block = block;
    return true;
}

void KestDebug::Finalize()
{
    CloseWindow();
    // The block goes with the work area at the engine's end: a call after
    // it finds no debug window class and does nothing.
    s_block = nullptr;
}

bool KestDebug::OpenWindow()
{
    if (!s_block) return false;
    if (WindowExists()) return true;
    plat::WindowDesc desc;
    desc.className = "LISTBOX";
    desc.caption = "DebugWindow";
    desc.style = kWindowStyle;
    desc.width = kWindowSize;
    desc.height = kWindowSize;
    s_block->window = plat::CreateWindow(desc);
    return s_block->window != nullptr;
}

KestOsHandle KestDebug::GetWindow()
{
    return s_block ? s_block->window : nullptr;
}

void KestDebug::CloseWindow()
{
    if (!s_block || !s_block->window) return;
    plat::SendMessage(s_block->window, plat::kMsgClose, 0, 0);
    s_block->window = nullptr;
}

void KestDebug::Print(const char* format, ...)
{
    if (!WindowExists()) return;
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    plat::ListBoxAdd(s_block->window, line);
    plat::ListBoxScrollDown(s_block->window);
}

void KestDebug::Clear()
{
    if (WindowExists()) plat::ListBoxReset(s_block->window);
}

void KestDebug::OutputString(const char* format, ...)
{
    char text[kOutputSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    plat::DebugOutput(text);
}
