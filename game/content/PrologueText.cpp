// The prologue: the jewel in the sky ruins, the four seals, the witch who
// means to break them, and the three who set out after her.
#include "PrologueText.h"

#include "TalkLimits.h"

extern constexpr char PrologueText[kPrologueRows][kPrologueRowBytes] = {
    /* 0 */ "空に浮かぶ遺跡の奥に、オルヴェリスの宝珠は眠る。",
    /* 1 */ "",
    /* 2 */ "",
    /* 3 */ "遠い昔、四つの封印がこの地の大いなる力を鎮めた。",
    /* 4 */ "",
    /* 5 */ "",
    /* 6 */ "宝珠はそのひとつ。封印が解けるとき、力は目を覚ます。",
    /* 7 */ "",
    /* 8 */ "",
    /* 9 */ "",
    /* 10 */ "",
    /* 11 */ "",
    /* 12 */ "いま、封印を解こうとする魔女がいる。名はイルヴァーネ。",
    /* 13 */ "",
    /* 14 */ "",
    /* 15 */ "",
    /* 16 */ "",
    /* 17 */ "",
    /* 18 */ "",
    /* 19 */ "",
    /* 20 */ "宝珠を追って、三人の少女が空の遺跡をめざす。",
    /* 21 */ "",
    /* 22 */ "",
    /* 23 */ "それぞれの想いを、その胸に抱いて――。",
    /* 24 */ "",
};

namespace {

// The rows are drawn at size 18 and centred on the 640-pixel screen; they
// all go into the scene's one 1024-byte font-sprite buffer.
constexpr i32 kFontSize = 18;
constexpr i32 kScreenWidth = 640;
constexpr i32 kBufferBytes = 1024;

constexpr bool RowsFitScreen()
{
    for (const auto& row : PrologueText)
        if (!talk_limits::RowFitsWindow(row, kFontSize, kPrologueRowBytes, kScreenWidth, 1)) return false;
    return true;
}

static_assert(talk_limits::JoinedBytes(PrologueText) <= kBufferBytes, "the prologue outgrows its buffer");
static_assert(RowsFitScreen(), "a prologue row is wider than the screen or holds a line break");
static_assert(PrologueText[0][0] != '\0', "the roll ends on row 0, which must hold text");

}  // namespace
