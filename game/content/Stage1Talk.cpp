// Stage 1's talks. The sky ruins over the sealed jewel: each heroine comes
// for the jewel of Orvellis, meets Ilvane on the way, breaks the jewel to
// free the sword sealed in it, strikes the guardian's seal, and hears at
// the end that the next seal sleeps in the fire mountain.
#include "Stage1Talk.h"

#include <cstdio>
#include <cstring>

#include "TalkLimits.h"

// Character 0, Rize: an earnest young knight.
extern constexpr TalkRow Stage1TalkChara1[31] = {
    /* 0 opening */ "ここが空の遺跡……\nオルヴェリスの宝珠が眠る場所。",
    /* 1 */ "師匠、見ていてください。\n必ず宝珠を持ち帰ります！",
    /* 2 mid boss */ "誰！？ そこにいるのは！",
    /* 3 */ "あら、騎士見習いさん？\nこんな所までご苦労さま。",
    /* 4 */ "あなたも宝珠を狙って……？",
    /* 5 */ "狙う？ 違うわ。\n宝珠はもともと私のものよ。",
    /* 6 */ "私はイルヴァーネ。\n覚えておきなさい。",
    /* 7 */ "あの宝珠の封印を解くのは\nこの私だってこと！",
    /* 8 */ "封印を解いたら大変なことに\nなる！ 絶対にさせない！",
    /* 9 */ "あはははっ！\n見習いが何を言うのかしら！",
    /* 10 */ "笑っていられるのも\n今のうちよ！",
    /* 11 */ "いいわ、遊んであげる。\nかかってらっしゃい！",
    /* 12 */ "行きます！",
    /* 13 beaten */ "くっ……やるじゃない……。",
    /* 14 */ "今日はここまでにしてあげる。\n宝珠は預けておくわ。",
    /* 15 */ "待ちなさい！ ……逃げた。",
    /* 16 jewel */ "宝珠にひびが……！？",
    /* 17 breaking */ "宝珠が割れて……\n中から剣が出てきた！",
    /* 18 */ "封印されていたのは\nこの剣だったんだ……。",
    /* 19 */ "温かい……力が流れ込んでくる。\nこれなら、あの番人を斬れる！",
    /* 20 */ "【封印の剣】を手に入れた！\nＣキーかパッドのボタン%sで振るえ！",
    /* 21 strike */ "番人の封印が砕けた！\n今だ、一気に攻めろ！",
    /* 22 final */ "やった……番人を倒した！",
    /* 23 */ "ふうん。本当に倒すなんてね。",
    /* 24 */ "イルヴァーネ！ まだ何か用？",
    /* 25 */ "礼を言いに来たのよ。\nおかげで封印がひとつ解けたわ。",
    /* 26 */ "ひとつ……？ どういうこと？",
    /* 27 */ "封印は全部で四つ。\n次は南の火の山よ。",
    /* 28 */ "そんな……\nなら私が先に行って止める！",
    /* 29 */ "この剣と一緒なら、\nどこへだって行ける！",
    /* 30 */ "ふふ、楽しみにしてるわ。\n火の山で待ってる！",
};

// Character 1, Noa: a cheerful treasure hunter who never stops talking.
extern constexpr TalkRow Stage1TalkChara2[53] = {
    /* 0 opening */ "うわっ、高っ！\n地面が雲の下にあるよ！",
    /* 1 */ "ここが噂の空の遺跡かぁ。",
    /* 2 */ "伝説の宝珠オルヴェリス……\n売ったらいくらになるかな？",
    /* 3 */ "えへへ、大金持ちだ！",
    /* 4 */ "よーし、お宝いただきに\n行っくぞー！",
    /* 5 mid boss */ "ん？ 誰かいる……？",
    /* 6 */ "泥棒ネズミがもう一匹。\n空の上まで来るなんてね。",
    /* 7 */ "ここから先へは通さないわ。",
    /* 8 */ "泥棒じゃないもん！\nトレジャーハンターだもん！",
    /* 9 */ "……で、あんた誰？",
    /* 10 */ "イルヴァーネ。\n宝珠の本当の持ち主よ。",
    /* 11 */ "持ち主ぃ？\n名前でも書いてあるわけ？",
    /* 12 */ "あたしが先に見つけたんだから\nあたしのだよ！",
    /* 13 */ "それに持ち主なら\nなんで封印されてるのさ！",
    /* 14 */ "あ、わかった！\nあんたも泥棒でしょ！",
    /* 15 */ "……口の減らない子ね。",
    /* 16 */ "あの宝珠にはね、\n子どもの手には余る力があるの。",
    /* 17 */ "力？ 高く売れそうじゃん！",
    /* 18 */ "話にならないわね……。",
    /* 19 */ "いいわ。\n力ずくで追い返してあげる。",
    /* 20 */ "望むところだよ！",
    /* 21 */ "あはははっ！\nその元気、いつまで続くかしら！",
    /* 22 */ "本気で来なさい。\nでないと空から落ちるわよ。",
    /* 23 */ "落ちるのはそっちだよ！",
    /* 24 beaten */ "くっ……この私が……。",
    /* 25 */ "覚えてなさい！\n宝珠は必ず手に入れるわ！",
    /* 26 */ "べーっだ！\n二度と来なくていいよー！",
    /* 27 */ "……ふう、なんとか勝てた。",
    /* 28 */ "さあて、お宝お宝っと！",
    /* 29 jewel */ "あああっ！ 宝珠にひびが！？\nあたしのお宝がー！",
    /* 30 breaking */ "割れちゃった……\n売り物にならないよ……。",
    /* 31 */ "あれ？ 中に何か入ってる。",
    /* 32 */ "剣だ！ 宝珠の中に剣が\n封じられてたんだ！",
    /* 33 */ "すごい、ぴかぴか光ってる……\nこっちのほうがお宝っぽい！",
    /* 34 */ "【封印の剣】を手に入れた！\nＣキーかパッドのボタン%sで振るえ！",
    /* 35 strike */ "番人の封印が砕けた！\n今だ、一気に攻めろ！",
    /* 36 final */ "やったー！ 番人、撃破！",
    /* 37 */ "ずいぶん派手にやったわね。",
    /* 38 */ "げっ、また出た！",
    /* 39 */ "人を幽霊みたいに言わないで。",
    /* 40 */ "宝珠ならもうないよ。\n割れちゃったもん。",
    /* 41 */ "それでいいのよ。\n割れることが封印を解く鍵。",
    /* 42 */ "えっ、じゃあ\nあたし、あんたの手伝いしたの？",
    /* 43 */ "うそー！ ただ働きじゃん！",
    /* 44 */ "この剣くらいはもらうからね！",
    /* 45 */ "好きになさい。\nその剣はあなたを選んだみたい。",
    /* 46 */ "封印はまだ三つ残ってる。\n次は南の火の山。",
    /* 47 */ "火の山？\nそこにもお宝があるの？",
    /* 48 */ "ええ、二つ目の封印がね。",
    /* 49 */ "来たければ来なさい。\n止めはしないわ。",
    /* 50 */ "行くに決まってるでしょ！\n今度こそお宝はあたしのもの！",
    /* 51 */ "ふふ、威勢のいいこと。",
    /* 52 */ "火の山で待ってるわ。\n焼け焦げないようにね！",
};

// Character 2, Sera: a quiet shrine maiden sent to keep the seals.
extern constexpr TalkRow Stage1TalkChara3[37] = {
    /* 0 opening */ "風が澄んでいます……\n封印はまだ無事のようですね。",
    /* 1 */ "宝珠を守るのが巫女の務め。\n参りましょう。",
    /* 2 mid boss */ "そこの方、お待ちください。",
    /* 3 */ "あら、社の巫女さん？\nわざわざご苦労さま。",
    /* 4 */ "宝珠に近づいてはなりません。",
    /* 5 */ "近づくどころか、\n封印を解きに来たのよ。",
    /* 6 */ "なぜそのようなことを……？",
    /* 7 */ "あなたたちが閉じ込めたもの、\n返してもらうわ。",
    /* 8 */ "閉じ込めた……？\n私は何も聞いていません……。",
    /* 9 */ "でしょうね。社の人たちは\n都合の悪い話はしないもの。",
    /* 10 */ "あなたは……何者なのですか？",
    /* 11 */ "イルヴァーネ。\nそれだけ覚えておけば十分。",
    /* 12 */ "……それでも、\n封印を解かせるわけにはいきません。",
    /* 13 */ "なら、力ずくで来なさい！",
    /* 14 */ "ご無礼、お許しください！",
    /* 15 beaten */ "くっ……巫女の力、\n甘く見ていたわ……。",
    /* 16 */ "今日は引いてあげる。\nでも真実は変わらないわよ。",
    /* 17 */ "待って！\n今の話は……！",
    /* 18 */ "……行ってしまいました。",
    /* 19 */ "迷っていてはいけませんね。\n先を急ぎましょう。",
    /* 20 jewel */ "宝珠が……ひび割れて……！？",
    /* 21 breaking */ "宝珠の中から剣が……。\nこれが封じられていたもの？",
    /* 22 */ "清らかな光……\n悪しきものではありません。",
    /* 23 */ "剣よ、どうか私に\n力をお貸しください。",
    /* 24 */ "【封印の剣】を手に入れた！\nＣキーかパッドのボタン%sで振るえ！",
    /* 25 strike */ "番人の封印が砕けた！\n今だ、一気に攻めろ！",
    /* 26 final */ "番人よ、安らかに……。",
    /* 27 */ "……またお会いしましたね。",
    /* 28 */ "見事だったわ。\nさすがは社の巫女さん。",
    /* 29 */ "教えてください。\n封印とは何なのですか？",
    /* 30 */ "この地には四つの封印があるの。\n宝珠はそのひとつ。",
    /* 31 */ "では、残りの封印は……？",
    /* 32 */ "次は南の火の山よ。\n社が一番隠したがっている場所。",
    /* 33 */ "私は確かめたいのです。\n自分の目で、真実を。",
    /* 34 */ "あなたの言う通りなら……\n私は何を守ってきたのでしょう。",
    /* 35 */ "答えは火の山にあるわ。",
    /* 36 */ "待ってるわ、巫女さん。\n今度は本気でね！",
};

namespace {

// The sword's line of each character, the one row that holds "%s": the pad
// button the special weapon is on now is put in its place when the talk is
// taken.
constexpr i32 kSwordLine[3] = {20, 34, 24};
constexpr i32 kLongestTable = 53;
TalkRow s_rows[kLongestTable];

// Whether `line` is the one row of the table that holds a format, a single "%s".
template <i32 Rows>
constexpr bool OnlyLineFormatted(const TalkRow (&table)[Rows], i32 line)
{
    for (i32 r = 0; r < Rows; ++r) {
        bool format = false;
        for (i32 i = 0; i + 1 < talk_limits::kRowBytes && table[r][i] != '\0'; ++i) {
            if (table[r][i] == '%') {
                if (table[r][i + 1] != 's' || format) return false;
                format = true;
            }
        }
        if (format != (r == line)) return false;
    }
    return true;
}
static_assert(OnlyLineFormatted(Stage1TalkChara1, kSwordLine[0]) &&
                  OnlyLineFormatted(Stage1TalkChara2, kSwordLine[1]) &&
                  OnlyLineFormatted(Stage1TalkChara3, kSwordLine[2]),
              "only the sword's line may hold a format, and that a single %s");
static_assert(kLongestTable >= kStage1TalkLines[0] && kLongestTable >= kStage1TalkLines[1] &&
                  kLongestTable >= kStage1TalkLines[2],
              "a talk table outgrows the copy it is taken into");

using talk_limits::AllRowsFilled;
using talk_limits::JoinedBytes;
using talk_limits::TableFitsWindow;

constexpr i32 kTalkFontSize = 20;

static_assert(JoinedBytes(Stage1TalkChara1) <= kStage1TalkBufferBytes, "character 0's talk outgrows its buffer");
static_assert(JoinedBytes(Stage1TalkChara2) <= kStage1TalkBufferBytes, "character 1's talk outgrows its buffer");
static_assert(JoinedBytes(Stage1TalkChara3) <= kStage1TalkBufferBytes, "character 2's talk outgrows its buffer");
static_assert(AllRowsFilled(Stage1TalkChara1) && AllRowsFilled(Stage1TalkChara2) && AllRowsFilled(Stage1TalkChara3),
              "a talk table has fewer lines than its rows");
static_assert(TableFitsWindow(Stage1TalkChara1, kTalkFontSize), "a line of character 0 leaves the window");
static_assert(TableFitsWindow(Stage1TalkChara2, kTalkFontSize), "a line of character 1 leaves the window");
static_assert(TableFitsWindow(Stage1TalkChara3, kTalkFontSize), "a line of character 2 leaves the window");

}  // namespace

const TalkRow* Stage1Talk_Rows(i32 chara, const char* weaponButton)
{
    const i32 c = (chara == 1 || chara == 2) ? chara : 0;
    const TalkRow* table = c == 1 ? Stage1TalkChara2 : c == 2 ? Stage1TalkChara3 : Stage1TalkChara1;
    std::memcpy(s_rows, table, static_cast<size_t>(kStage1TalkLines[c]) * sizeof(TalkRow));
    std::snprintf(s_rows[kSwordLine[c]], sizeof(TalkRow), table[kSwordLine[c]], weaponButton);
    return s_rows;
}

i32 Stage1Talk_LineCount(i32 chara)
{
    return (chara == 1 || chara == 2) ? kStage1TalkLines[chara] : kStage1TalkLines[0];
}
