// label: input
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "IbusSessionFixture.h"
#include "platform/input/PlatIme.h"

class PlatImeTest : public ::testing::Test {
protected:
    // The state is the test's: no input method daemon is looked for.
    void SetUp() override
    {
        plat::ResetIme();
        setenv("IBUS_ADDRESS", IbusAddressOfNoDaemon().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("IBUS_ADDRESS");
        plat::ResetIme();
    }
    int window_ = 0;
};

// Closed unless the system reports a composition; the composition comes
// back in Shift-JIS, its cursor and clauses in Shift-JIS bytes.
TEST_F(PlatImeTest, CompositionOpensTheInputMethodWhileUnderWay)
{
    plat::ImeContext context = plat::ImeGetContext(&window_);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(plat::ImeGetContext(nullptr), nullptr);
    EXPECT_FALSE(plat::ImeIsOpen(context));
    std::uint32_t conversion = 7, sentence = 7;
    ASSERT_TRUE(plat::ImeConversionStatus(context, &conversion, &sentence));
    EXPECT_EQ(conversion, 0u);

    // The system speaks UTF-8 and counts characters; the engine reads Shift-JIS bytes.
    plat::SetImeComposition(reinterpret_cast<const char*>(u8"かな"), 1, -1);
    EXPECT_TRUE(plat::ImeIsOpen(context));
    char out[16];
    EXPECT_EQ(plat::ImeComposition(context, out, sizeof out), 4u);
    EXPECT_STREQ(out, "かな");
    EXPECT_EQ(plat::ImeClauses(context), (std::vector<std::uint32_t>{0, 4}));
    EXPECT_EQ(plat::ImeCursor(context), 2);
    EXPECT_EQ(plat::ImeComposition(context, out, 3), 2u);  // cut to the room

    plat::SetImeComposition("", 0, 0);
    EXPECT_FALSE(plat::ImeIsOpen(context));
    EXPECT_EQ(plat::ImeComposition(context, out, sizeof out), 0u);
    EXPECT_TRUE(plat::ImeClauses(context).empty());
}

// The clause being converted (the system's start and length) stands
// between the text before and after it; without one the cursor is at start.
TEST_F(PlatImeTest, TheConvertedClauseAndTheCursorBecomeByteOffsets)
{
    plat::ImeContext context = plat::ImeGetContext(&window_);
    const char* text = reinterpret_cast<const char*>(u8"aかな漢字です");  // 1 + 2 x 6 bytes
    const struct {
        int start, length;
        std::vector<std::uint32_t> clauses;
        std::int32_t cursor;
    } cases[] = {
        {3, 2, {0, 5, 9, 13}, 5},  // 漢字 converted
        {0, 3, {0, 5, 13}, 0},     // the first clause converted
        {5, 2, {0, 9, 13}, 9},     // the last
        {0, 7, {0, 13}, 0},        // all of it
        {4, -1, {0, 13}, 7},       // a cursor only
        {-1, -1, {0, 13}, 13},     // none known: at the end
        {40, 2, {0, 13}, 13},      // past the text: kept inside it
    };
    for (const auto& c : cases) {
        plat::SetImeComposition(text, c.start, c.length);
        EXPECT_EQ(plat::ImeClauses(context), c.clauses) << c.start << " " << c.length;
        EXPECT_EQ(plat::ImeCursor(context), c.cursor) << c.start << " " << c.length;
    }
}

TEST_F(PlatImeTest, NotifyActsOnTheCompositionAndTheCandidates)
{
    plat::ImeState state;
    state.candidates = {"a", "b", "c"};
    plat::SetImeState(state);
    plat::ImeContext context = plat::ImeGetContext(&window_);
    // Nothing can be asked of a closed input method.
    EXPECT_FALSE(plat::ImeNotify(context, plat::kImeNotifySelectCandidate, 0, 1));
    plat::SetImeComposition(reinterpret_cast<const char*>(u8"かな"), 0, 2);
    const struct {
        std::uint32_t action, index, value;
        bool done;
    } cases[] = {
        {plat::kImeNotifySelectCandidate, 0, 2, true},
        {plat::kImeNotifySelectCandidate, 0, 3, false},
        {plat::kImeNotifySelectCandidate, 1, 0, false},
        {plat::kImeNotifyPageStart, 0, 1, true},
        {plat::kImeNotifyPageSize, 0, 9, true},
        {plat::kImeNotifyComposition, 0, plat::kImeCompositionConvert, false},
        {plat::kImeNotifyComposition, 0, plat::kImeCompositionRevert, false},
        {0x18, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::ImeNotify(context, c.action, c.index, c.value), c.done) << c.action << " " << c.value;
    EXPECT_EQ(plat::GetImeState().selection, 2u);
    EXPECT_EQ(plat::GetImeState().pageStart, 1u);
    EXPECT_EQ(plat::GetImeState().pageSize, 9u);
    EXPECT_TRUE(plat::ImeIsOpen(context));
    EXPECT_TRUE(plat::ImeNotify(context, plat::kImeNotifyComposition, 0, plat::kImeCompositionCancel));
    EXPECT_FALSE(plat::ImeIsOpen(context));
    EXPECT_TRUE(plat::ImeClauses(context).empty());
}

// The input method is told that the program shows the composition, also
// against an environment that asks it to draw the composition itself.
TEST_F(PlatImeTest, TheDefaultWindowIsClosedByShowingTheCompositionOurselves)
{
    setenv("SDL_IME_INTERNAL_EDITING", "1", 1);
    SDL_ResetHint(SDL_HINT_IME_INTERNAL_EDITING);
    ASSERT_STREQ(SDL_GetHint(SDL_HINT_IME_INTERNAL_EDITING), "1");
    plat::ImeCloseDefaultWindow(&window_);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_IME_INTERNAL_EDITING), "0");
    unsetenv("SDL_IME_INTERNAL_EDITING");
    SDL_ResetHint(SDL_HINT_IME_INTERNAL_EDITING);
}

TEST_F(PlatImeTest, CandidateListHasTheInputMethodsLayout)
{
    plat::ImeState state;
    state.candidates = {"ab", "c"};
    state.selection = 1;
    state.pageSize = 9;
    plat::SetImeState(state);
    plat::ImeContext context = plat::ImeGetContext(&window_);
    const std::uint32_t size = plat::ImeCandidateList(context, nullptr, 0);
    ASSERT_EQ(size, 24u + 8u + 5u);
    std::vector<std::uint8_t> list(size);
    ASSERT_EQ(plat::ImeCandidateList(context, list.data(), size), size);
    std::uint32_t words[8];
    std::memcpy(words, list.data(), sizeof words);
    EXPECT_EQ(words[0], size);
    EXPECT_EQ(words[2], 2u);
    EXPECT_EQ(words[3], 1u);
    EXPECT_EQ(words[5], 9u);
    EXPECT_STREQ(reinterpret_cast<const char*>(list.data() + words[6]), "ab");
    EXPECT_STREQ(reinterpret_cast<const char*>(list.data() + words[7]), "c");
}
