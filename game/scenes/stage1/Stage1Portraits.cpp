// The portrait tables of stage 1's talks. Each row names the lines that
// show the same pictures; a line in no row shows none.
#include "Stage1Portraits.h"

#include <initializer_list>
#include <iterator>

#include "KestTexture.h"
#include "Stage1Talk.h"

namespace {

// Turns a character number and a talk line into zero, one or two pictures and blits them. Three
// constant tables, one per character, hold rows that pair a 64-bit set of talk lines with the
// pictures those lines share, and compile-time checks keep the sets disjoint and in range. At run
// time the lookup scans the chosen table for the row whose set holds the line and copies its
// pictures out. The draw function calls that lookup and blits in row order, so the second picture
// covers the first where they overlap. The tables are constant and no state is kept between calls.
constexpr KestColor kLit = 0xFFFFFFFF;
// 0x64 is 100 of 255, set alike in the three lower bytes so the tint stays grey, while the top
// byte keeps its full FF.
constexpr KestColor kDim = 0xFF646464;
constexpr f32 kHeight = 512.0f;

// The same w serves as the width on screen and in the source, so sourceX picks a slice of the
// texture: C(2, 205, 80, 230, 230) shows source columns 230 to 460 of entry 2.
constexpr Stage1Portrait C(i32 entry, f32 x, f32 y, f32 w, f32 sourceX = 0.0f, KestColor colour = kLit)
{
    return {STAGE1_PORTRAIT_CHARA, entry, x, y, w, sourceX, colour};
}
constexpr Stage1Portrait R(i32 entry, f32 x, f32 y, f32 w, f32 sourceX = 0.0f, KestColor colour = kLit)
{
    return {STAGE1_PORTRAIT_RIVAL, entry, x, y, w, sourceX, colour};
}
// Value-initialised, so its owner is 0, STAGE1_PORTRAIT_NONE. The lookup reads that owner in a
// row's second place as "one picture only"; a single picture therefore has to stand first.
constexpr Stage1Portrait kNone{};

struct PortraitRow {
    u64 lines;  // one bit per talk line
    Stage1Portrait first, second;
};

// Builds the set at compile time: Lines({3, 5}) gives 8 + 32 = 40. A line number of 64 or more
// would shift past the type's width, which a constant expression rejects, so the build stops.
constexpr u64 Lines(std::initializer_list<i32> lines)
{
    u64 mask = 0;
    for (i32 l : lines) mask |= u64{1} << l;
    return mask;
}

// Character 0: mostly 230-wide portraits left and right of the window.
constexpr PortraitRow kChara0[] = {
    {Lines({0, 17, 18, 19, 22}), C(2, 205, 80, 230, 230), kNone},
    {Lines({1}), C(1, 205, 80, 230, 230), kNone},
    {Lines({2}), C(2, 90, 80, 230), R(1, 320, 80, 230, 0, kDim)},
    {Lines({3, 5}), C(2, 90, 80, 230, 0, kDim), R(1, 320, 80, 230)},
    {Lines({4}), R(1, 320, 80, 230, 0, kDim), C(2, 90, 80, 230)},
    {Lines({6, 7}), C(2, 90, 80, 230, 0, kDim), R(2, 320, 80, 230, 230)},
    {Lines({8}), R(2, 320, 80, 230, 230, kDim), C(3, 90, 80, 230)},
    {Lines({9}), C(3, 90, 80, 230, 0, kDim), R(4, 150, 80, 512)},
    {Lines({10}), R(4, 150, 80, 512, 0, kDim), C(1, 90, 80, 230, 230)},
    {Lines({11}), C(1, 90, 80, 230, 230, kDim), R(5, 150, 80, 512)},
    {Lines({12}), R(5, 150, 80, 512, 0, kDim), C(1, 90, 80, 230, 230)},
    {Lines({13, 14}), C(1, 90, 80, 230, 230, kDim), R(6, 320, 80, 230)},
    {Lines({15, 16}), C(2, 205, 80, 230), kNone},
    {Lines({23}), C(2, 90, 80, 230, 230, kDim), R(2, 320, 80, 230)},
    {Lines({24}), C(3, 90, 80, 230), R(2, 320, 80, 230, 0, kDim)},
    {Lines({26}), C(3, 90, 80, 230), R(1, 320, 80, 230, 0, kDim)},
    {Lines({25, 27}), C(3, 90, 80, 230, 0, kDim), R(1, 320, 80, 230)},
    {Lines({28, 29}), C(3, 90, 80, 230, 230), R(1, 320, 80, 230, 0, kDim)},
    {Lines({30}), R(1, 205, 80, 230), kNone},
};

// Character 1: her wider 320 portraits stand further left.
constexpr PortraitRow kChara1[] = {
    {Lines({0, 29}), C(4, 160, 80, 320), kNone},
    {Lines({1, 2, 26, 27, 30, 31, 32, 33, 36}), C(5, 205, 80, 230), kNone},
    {Lines({3}), C(8, 205, 80, 230), kNone},
    {Lines({4, 28}), C(3, 160, 80, 320), kNone},
    {Lines({5}), C(5, 90, 80, 230), R(1, 320, 80, 230, 230, kDim)},
    {Lines({6, 7, 18}), C(5, 90, 80, 230, 0, kDim), R(2, 320, 80, 230, 230)},
    {Lines({8}), C(3, 45, 80, 320), R(2, 320, 80, 230, 230, kDim)},
    {Lines({9}), C(2, 45, 80, 320), R(2, 320, 80, 230, 230, kDim)},
    {Lines({10}), C(2, 45, 80, 320, 0, kDim), R(2, 320, 80, 230)},
    {Lines({11}), C(7, 90, 80, 230, 230), R(2, 320, 80, 230, 0, kDim)},
    {Lines({12}), C(2, 45, 80, 320), R(2, 320, 80, 230, 0, kDim)},
    {Lines({13, 20}), C(4, 45, 80, 320), R(2, 320, 80, 230, 0, kDim)},
    {Lines({14}), C(3, 45, 80, 320), R(2, 320, 80, 230, 0, kDim)},
    {Lines({15, 16, 45, 46}), C(3, 45, 80, 320, 0, kDim), R(1, 320, 80, 230)},
    {Lines({17, 47}), C(5, 90, 80, 230), R(1, 320, 80, 230, 0, kDim)},
    {Lines({19, 37}), C(5, 90, 80, 230, 0, kDim), R(2, 320, 80, 230)},
    {Lines({21}), C(4, 45, 80, 320, 0, kDim), R(4, 150, 80, 512)},
    {Lines({22}), C(4, 45, 80, 320, 0, kDim), R(5, 150, 80, 512)},
    {Lines({23}), R(5, 150, 80, 512, 0, kDim), C(4, 45, 80, 320)},
    {Lines({24, 25}), C(5, 90, 80, 230, 0, kDim), R(6, 320, 80, 230)},
    {Lines({38}), C(6, 90, 80, 230), R(2, 320, 80, 230, 0, kDim)},
    {Lines({40}), C(6, 90, 80, 230), R(1, 320, 80, 230, 0, kDim)},
    {Lines({39, 41}), C(6, 90, 80, 230, 0, kDim), R(1, 320, 80, 230)},
    {Lines({42, 43, 44, 50}), C(3, 45, 80, 320), R(1, 320, 80, 230, 0, kDim)},
    {Lines({48, 49}), C(5, 90, 80, 230, 0, kDim), R(1, 320, 80, 230)},
    {Lines({51}), R(1, 205, 80, 230), kNone},
    {Lines({52}), R(7, 64, 80, 512), kNone},
};

// Character 2: full 512 portraits from the screen's top.
constexpr PortraitRow kChara2[] = {
    {Lines({0, 18, 26}), C(6, 64, 0, 512), kNone},
    {Lines({1, 19, 22, 23}), C(3, 64, 0, 512), kNone},
    {Lines({2, 4, 31}), R(1, 320, 80, 230, 0, kDim), C(2, 0, 0, 512)},
    {Lines({3, 5, 7, 30, 32}), C(2, 0, 0, 512, 0, kDim), R(1, 320, 80, 230)},
    {Lines({6}), R(1, 320, 80, 230, 230, kDim), C(2, 0, 0, 512)},
    {Lines({8}), R(1, 320, 80, 230, 0, kDim), C(4, 0, 0, 512)},
    {Lines({10}), R(1, 320, 80, 230, 0, kDim), C(7, 0, 0, 512)},
    {Lines({14}), R(1, 320, 80, 230, 0, kDim), C(5, 0, 0, 512)},
    {Lines({33}), R(1, 320, 80, 230, 0, kDim), C(3, 0, 0, 512)},
    {Lines({34}), R(1, 320, 80, 230, 0, kDim), C(8, 0, 0, 512)},
    {Lines({9}), C(4, 0, 0, 512, 0, kDim), R(1, 320, 80, 230)},
    {Lines({13}), C(7, 0, 0, 512, 0, kDim), R(1, 320, 80, 230)},
    {Lines({11}), C(7, 0, 0, 512, 0, kDim), R(2, 320, 80, 230)},
    {Lines({28}), C(2, 0, 0, 512, 0, kDim), R(2, 320, 80, 230)},
    {Lines({12}), R(2, 320, 80, 230, 0, kDim), C(7, 0, 0, 512)},
    {Lines({29}), R(2, 320, 80, 230, 0, kDim), C(2, 0, 0, 512)},
    {Lines({15, 16}), C(5, 0, 0, 512, 0, kDim), R(6, 320, 80, 230)},
    {Lines({17}), C(7, 64, 0, 512), kNone},
    {Lines({20, 21}), C(4, 64, 0, 512), kNone},
    {Lines({27}), C(2, 64, 0, 512), kNone},
    {Lines({35}), R(2, 205, 80, 230, 230), kNone},
    {Lines({36}), R(7, 64, 80, 512), kNone},
};

// The three row arrays differ in length and so in type; a pointer with a count lets one loop walk
// whichever is chosen.
struct Table {
    const PortraitRow* rows;
    i32 count;
};
// Indexed by character number, so the order matters. The counts come from the arrays themselves,
// and a new row needs no change here.
constexpr Table kTables[3] = {{kChara0, static_cast<i32>(std::size(kChara0))},
                              {kChara1, static_cast<i32>(std::size(kChara1))},
                              {kChara2, static_cast<i32>(std::size(kChara2))}};

// A line in two rows would show the first row's pictures only: every line
// is in one row at most, and inside its character's talk.
template <size_t N>
constexpr bool RowsAreApart(const PortraitRow (&rows)[N], i32 lineCount)
{
    // Collects the lines of the rows already passed, so each row is compared with all earlier ones
    // in a single pass.
    u64 seen = 0;
    for (const PortraitRow& r : rows) {
        if ((seen & r.lines) != 0 || (r.lines >> lineCount) != 0) return false;
        seen |= r.lines;
    }
    return true;
}
// These stop the build on a repeated or out-of-range line. A line left out of every row passes, as
// that means no picture.
static_assert(RowsAreApart(kChara0, kStage1TalkLines[0]));
static_assert(RowsAreApart(kChara1, kStage1TalkLines[1]));
static_assert(RowsAreApart(kChara2, kStage1TalkLines[2]));

}  // namespace

// Returns 0 and leaves out untouched for a bad character, a bad line or a line in no row, so
// callers may read only as many entries as the count returned.
i32 Stage1Portraits_Of(i32 chara, i32 line, Stage1Portrait out[2])
{
    // The character is tested first because it then indexes kStage1TalkLines. The line's bound
    // also keeps the shift below inside 64 bits.
    if (chara < 0 || chara > 2 || line < 0 || line >= kStage1TalkLines[chara]) return 0;
    const Table& t = kTables[chara];
    for (i32 r = 0; r < t.count; ++r) {
        const PortraitRow& row = t.rows[r];
        if ((row.lines >> line & 1) == 0) continue;
        out[0] = row.first;
        out[1] = row.second;
        // Both places were copied, but a second one without an owner is left out of the count.
        return row.second.owner == STAGE1_PORTRAIT_NONE ? 1 : 2;
    }
    return 0;
}

// Each array needs a handle for every entry up to portraitCount that the tables name for its
// family, since one count bounds both.
void Stage1Portraits_Draw(i32 chara, i32 line, const KestHandle* charaPortraits, const KestHandle* rivalPortraits,
                          i32 portraitCount)
{
    // Starts uninitialised; the loop below stays within n, the part the lookup has filled.
    Stage1Portrait shown[2];
    const i32 n = Stage1Portraits_Of(chara, line, shown);
    for (i32 i = 0; i < n; ++i) {
        const Stage1Portrait& p = shown[i];
        // Entries count from 1, so portraitCount itself is still valid. An entry out of range
        // drops only its own picture, and the other is still drawn.
        if (p.entry < 1 || p.entry > portraitCount) continue;
        const KestHandle* family = p.owner == STAGE1_PORTRAIT_RIVAL ? rivalPortraits : charaPortraits;
        const KestRect destination{p.x, p.y, p.w, kHeight};
        // Same width and height as the destination, so the picture is drawn unscaled.
        const KestRect source{p.sourceX, 0.0f, p.w, kHeight};
        KestTexture::Blt(family[p.entry - 1], &destination, &source, p.colour);
    }
}
