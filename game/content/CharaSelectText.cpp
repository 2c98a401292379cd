// The three heroines as the character select introduces them.
#include "CharaSelectText.h"

#include "TalkLimits.h"

extern constexpr char CharaSelectNames[kCharaSelectCharacters][kCharaSelectRowBytes] = {
    "リゼ",
    "ノア",
    "セラ",
};

extern constexpr char CharaSelectDescriptions[kCharaSelectCharacters * kCharaSelectDescriptionRows]
                                             [kCharaSelectRowBytes] = {
                                                 "まっすぐな騎士見習い。",     "師匠の教えを胸に戦う。",   "",
                                                 "元気なトレジャーハンター。", "狙うは伝説のお宝だけ！",   "",
                                                 "封印を守る社の巫女。",       "静かな祈りで空を翔ける。", "",
};

namespace {

// The name stands in the box {200, 10, 240, 70} at size 50; the rows in
// the box {20, 360, 350, 100} from x 40 at size 25. Each table makes one
// 1024-byte font-sprite buffer.
constexpr i32 kNameSize = 50;
constexpr i32 kNameBox = 240;
constexpr i32 kRowSize = 25;
constexpr i32 kRowWidth = 20 + 350 - 40;
constexpr i32 kBufferBytes = 1024;

template <i32 Rows>
constexpr bool Fit(const char (&table)[Rows][kCharaSelectRowBytes], i32 size, i32 width)
{
    for (const auto& row : table)
        if (!talk_limits::RowFitsWindow(row, size, kCharaSelectRowBytes, width, 1)) return false;
    return true;
}

static_assert(Fit(CharaSelectNames, kNameSize, kNameBox), "a name is wider than its box");
static_assert(Fit(CharaSelectDescriptions, kRowSize, kRowWidth), "a description row is wider than its box");
static_assert(talk_limits::JoinedBytes(CharaSelectNames) <= kBufferBytes);
static_assert(talk_limits::JoinedBytes(CharaSelectDescriptions) <= kBufferBytes);

}  // namespace
