// The story. Before stage 1 each heroine sets out for the sky ruins; before
// stage 2, after the rival told her of the second seal, for the fire
// mountain in the south; after it (a part the run does not reach in this
// edition) she looks on to the seals still left.
#include "StoryText.h"

#include "TalkLimits.h"

namespace {

// Part 0, before stage 1.
// Rize, the knight apprentice: sent by her master.
constexpr char kStory0Chara1[5][kStoryRowBytes] = {
    "師匠、行ってまいります！\n空の遺跡の宝珠は私が守ります。",
    "えっ……宝珠を狙う者が\nもう遺跡に向かっている！？",
    "大丈夫、修行の成果を\n見せるときです。",
    "騎士見習いリゼ、出撃します！",
    "",
};
// Noa, the treasure hunter: out of money again.
constexpr char kStory0Chara2[4][kStoryRowBytes] = {
    "うーん、今月もお金がない……\nお宝、どこかに落ちてないかな。",
    "空の遺跡に伝説の宝珠？\nそれ、いただきっ！",
    "トレジャーハンター・ノア、\nお宝めざして出発だよ！",
    "",
};
// Sera, the shrine maiden: the shrine felt the seal waver.
constexpr char kStory0Chara3[4][kStoryWideRowBytes] = {
    "社に知らせが届きました。\n空の遺跡の封印が、揺らいでいると。",
    "宝珠を守るのは巫女の務め。\n大丈夫、私ひとりでも参ります。",
    "ただ……胸騒ぎがするのです。\n封印の奥に、何が眠っているのか。",
    "",
};

// Part 1, before stage 2: the fire mountain.
constexpr char kStory1Chara1[3][kStoryRowBytes] = {
    "この剣があれば大丈夫。\n火の山の封印も守ってみせる！",
    "イルヴァーネより先に、\n次の封印へ急がなきゃ。",
    "",
};
constexpr char kStory1Chara2[4][kStoryRowBytes] = {
    "ただ働きなんて冗談じゃない！\n今度こそお宝はあたしのもの！",
    "火の山って暑いんだよね……\n水筒、持ったっけ？",
    "よーし、火の山へ\nしゅっぱーつ！",
    "",
};
constexpr char kStory1Chara3[3][kStoryRowBytes] = {
    "社が隠してきた真実……\n火の山で、確かめます。",
    "剣よ、もう一度\n私に力をお貸しください。",
    "",
};

// Part 2, after stage 2: the flame won, two seals left.
constexpr char kStory2Chara1[3][kStoryRowBytes] = {
    "炎の力まで手に入るなんて……！",
    "封印は残り二つ。\n最後まで戦い抜きます！",
    "",
};
constexpr char kStory2Chara2[4][kStoryRowBytes] = {
    "またイルヴァーネに\n先を越されたー！",
    "えっ、次の封印は\n古いお城の中！？",
    "お城ならお宝もいっぱい！\n行くしかないね！",
    "",
};
constexpr char kStory2Chara3[4][kStoryRowBytes] = {
    "封印は悪しきものを閉じ込める\nためではなかった……。",
    "あの人の言葉は\n本当だったのですね。",
    "最後まで見届けます。\n巫女として、私として。",
    "",
};

// Only the empty row: what a part past the story shows.
constexpr char kNoStory[1][kStoryRowBytes] = {""};

template <i32 Rows, i32 Bytes>
constexpr StoryTable Table(const char (&table)[Rows][Bytes])
{
    return {table[0], Bytes, Rows - 1};
}

const StoryTable kTables[kStoryParts][3] = {
    {Table(kStory0Chara1), Table(kStory0Chara2), Table(kStory0Chara3)},
    {Table(kStory1Chara1), Table(kStory1Chara2), Table(kStory1Chara3)},
    {Table(kStory2Chara1), Table(kStory2Chara2), Table(kStory2Chara3)},
};

// Every table: its spoken lines filled and inside the dialogue window at
// size 20, its last row empty, and the whole inside the scene's one
// 1024-byte font-sprite buffer.
constexpr i32 kFontSize = 20;
constexpr i32 kBufferBytes = 1024;

template <i32 Rows, i32 Bytes>
constexpr bool Sound(const char (&table)[Rows][Bytes])
{
    for (i32 r = 0; r + 1 < Rows; ++r)
        if (table[r][0] == '\0') return false;
    return table[Rows - 1][0] == '\0' && talk_limits::TableFitsWindow(table, kFontSize) &&
           talk_limits::JoinedBytes(table) <= kBufferBytes;
}

static_assert(Sound(kStory0Chara1) && Sound(kStory0Chara2) && Sound(kStory0Chara3), "a story table of part 0");
static_assert(Sound(kStory1Chara1) && Sound(kStory1Chara2) && Sound(kStory1Chara3), "a story table of part 1");
static_assert(Sound(kStory2Chara1) && Sound(kStory2Chara2) && Sound(kStory2Chara3), "a story table of part 2");

}  // namespace

StoryTable StoryText_Table(i32 storyNo, i32 charaNo)
{
    if (storyNo < 0 || storyNo >= kStoryParts || charaNo < 0 || charaNo > 2) return Table(kNoStory);
    return kTables[storyNo][charaNo];
}
