// Stage 2's talks. The fire mountain, where the second seal sleeps: each
// heroine climbs through falling magma to the six-armed guardian, and at
// its fall the flame it guarded passes to her.
#include "Stage2Talk.h"

#include "TalkLimits.h"

// Character 0, Rize.
extern constexpr TalkRow Stage2TalkChara1[6] = {
    /* 0 opening */ "ここが南の火の山……\nすごい熱気……。",
    /* 1 */ "イルヴァーネより先に\n二つ目の封印へ！",
    /* 2 */ "剣よ、力を貸して。\n行きます！",
    /* 3 final */ "番人が崩れていく……\n炎が剣に集まってくる！",
    /* 4 */ "【封印の炎】を手に入れた！\n残る封印はあと二つ……！",
    /* 5 */ "",
};

// Character 1, Noa.
extern constexpr TalkRow Stage2TalkChara2[8] = {
    /* 0 opening */ "あっつーい！\nここ、本当に山なの！？",
    /* 1 */ "溶岩がぼこぼこ言ってる……\nお宝まで溶けてないよね？",
    /* 2 */ "上から岩が降ってくる！？\n聞いてないよー！",
    /* 3 */ "ええい、お宝のためだ！\n突撃ー！",
    /* 4 final */ "やったー！ でっかいの撃破！",
    /* 5 */ "番人のいたところに\n炎がぽっと残ってる……。",
    /* 6 */ "【封印の炎】を手に入れた！\nこれもお宝ってことで！",
    /* 7 */ "",
};

// Character 2, Sera.
extern constexpr TalkRow Stage2TalkChara3[6] = {
    /* 0 opening */ "社の古文書にない山……\nここに二つ目の封印が。",
    /* 1 */ "真実を確かめるために……\n参ります。",
    /* 2 final */ "六つの腕の番人よ、\nどうか安らかに……。",
    /* 3 */ "封じられていた炎が……\n私を呼んでいる。",
    /* 4 */ "【封印の炎】を手に入れた！\n残る封印は、あと二つ。",
    /* 5 */ "",
};

namespace {

using talk_limits::JoinedBytes;
using talk_limits::RowLength;
using talk_limits::TableFitsWindow;

constexpr i32 kTalkFontSize = 20;

static_assert(JoinedBytes(Stage2TalkChara1) <= kStage2TalkBufferBytes, "character 0's talk outgrows its buffer");
static_assert(JoinedBytes(Stage2TalkChara2) <= kStage2TalkBufferBytes, "character 1's talk outgrows its buffer");
static_assert(JoinedBytes(Stage2TalkChara3) <= kStage2TalkBufferBytes, "character 2's talk outgrows its buffer");
static_assert(TableFitsWindow(Stage2TalkChara1, kTalkFontSize), "a line of character 0 leaves the window");
static_assert(TableFitsWindow(Stage2TalkChara2, kTalkFontSize), "a line of character 1 leaves the window");
static_assert(TableFitsWindow(Stage2TalkChara3, kTalkFontSize), "a line of character 2 leaves the window");

// Every line holds text and the row after the last is the empty one.
template <i32 Rows>
constexpr bool LinesThenEmpty(const TalkRow (&table)[Rows])
{
    for (i32 r = 0; r + 1 < Rows; ++r)
        if (RowLength(table[r]) == 0) return false;
    return RowLength(table[Rows - 1]) == 0;
}
static_assert(LinesThenEmpty(Stage2TalkChara1) && LinesThenEmpty(Stage2TalkChara2) && LinesThenEmpty(Stage2TalkChara3),
              "a talk table's lines do not end in one empty row");

i32 Chara(i32 chara)
{
    return (chara == 1 || chara == 2) ? chara : 0;
}

}  // namespace

const TalkRow* Stage2Talk_Rows(i32 chara)
{
    if (chara == 1) return Stage2TalkChara2;
    if (chara == 2) return Stage2TalkChara3;
    return Stage2TalkChara1;
}

i32 Stage2Talk_LineCount(i32 chara)
{
    return kStage2TalkLines[Chara(chara)];
}

i32 Stage2Talk_OpeningEnd(i32 chara)
{
    return kStage2OpeningEnd[Chara(chara)];
}
