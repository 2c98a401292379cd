// The documented type flags and answers of a message box.
#pragma once

#include <cstdint>

namespace plat {

// Box types: the low nibble picks the buttons, 0x10 is the error icon.
inline constexpr std::uint32_t kBoxOk = 0x0;
inline constexpr std::uint32_t kBoxOkCancel = 0x1;
inline constexpr std::uint32_t kBoxYesNoCancel = 0x3;
inline constexpr std::uint32_t kBoxYesNo = 0x4;
inline constexpr std::uint32_t kBoxIconError = 0x10;

// Answers.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

}  // namespace plat
