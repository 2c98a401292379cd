// The window messages the engine's window procedure and the game's message
// hook see, by their documented numbers (kept by the platform layer).
#pragma once

#include "KestTypes.h"
#include "platform/window/PlatWindow.h"

namespace KestWM {
// Each name takes its value from the platform layer, so a message compares equal on both sides and
// a number is changed only there.
inline constexpr u32 Create = plat::kMsgCreate;
inline constexpr u32 Destroy = plat::kMsgDestroy;
inline constexpr u32 Close = plat::kMsgClose;
// In the Windows message model this one ends the message loop and is not dispatched to a window
// procedure.
inline constexpr u32 Quit = plat::kMsgQuit;
inline constexpr u32 ActivateApp = plat::kMsgActivateApp;
inline constexpr u32 KeyDown = plat::kMsgKeyDown;
inline constexpr u32 KeyUp = plat::kMsgKeyUp;
// KeyDown and KeyUp report keys; Char reports the character a key press produced.
inline constexpr u32 Char = plat::kMsgChar;
inline constexpr u32 MouseMove = plat::kMsgMouseMove;
inline constexpr u32 LeftButtonDown = plat::kMsgLeftButtonDown;
inline constexpr u32 LeftButtonUp = plat::kMsgLeftButtonUp;
inline constexpr u32 LeftButtonDoubleClick = plat::kMsgLeftButtonDoubleClick;
inline constexpr u32 RightButtonDown = plat::kMsgRightButtonDown;
inline constexpr u32 RightButtonUp = plat::kMsgRightButtonUp;
inline constexpr u32 RightButtonDoubleClick = plat::kMsgRightButtonDoubleClick;
inline constexpr u32 MiddleButtonDown = plat::kMsgMiddleButtonDown;
inline constexpr u32 MiddleButtonUp = plat::kMsgMiddleButtonUp;
inline constexpr u32 MiddleButtonDoubleClick = plat::kMsgMiddleButtonDoubleClick;
inline constexpr u32 MouseWheel = plat::kMsgMouseWheel;
inline constexpr u32 MciNotify = plat::kMsgMciNotify;
// By Windows convention, private messages are numbered from this value upward.
inline constexpr u32 User = plat::kMsgUser;
}  // namespace KestWM
