// label: input
#include <gtest/gtest.h>

#include <cstring>

#include "platform/input/PlatIme.h"

class PlatImeTest : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetIme(); }
    void TearDown() override { plat::ResetIme(); }
    int window_ = 0;
};

// Closed unless the system reports a composition; the composition comes
// back in Shift-JIS as one clause.
TEST_F(PlatImeTest, CompositionOpensTheInputMethodWhileUnderWay)
{
    plat::ImeContext context = plat::ImeGetContext(&window_);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(plat::ImeGetContext(nullptr), nullptr);
    EXPECT_FALSE(plat::ImeIsOpen(context));
    std::uint32_t conversion = 7, sentence = 7;
    ASSERT_TRUE(plat::ImeConversionStatus(context, &conversion, &sentence));
    EXPECT_EQ(conversion, 0u);

    // The system speaks UTF-8; the engine reads Shift-JIS.
    plat::SetImeComposition(reinterpret_cast<const char*>(u8"かな"), 1);
    EXPECT_TRUE(plat::ImeIsOpen(context));
    char out[16];
    EXPECT_EQ(plat::ImeComposition(context, out, sizeof out), 4u);
    EXPECT_STREQ(out, "かな");
    EXPECT_EQ(plat::ImeClauses(context), (std::vector<std::uint32_t>{0, 4}));
    EXPECT_EQ(plat::ImeCursor(context), 1);
    EXPECT_EQ(plat::ImeComposition(context, out, 3), 2u);  // cut to the room

    plat::SetImeComposition("", 0);
    EXPECT_FALSE(plat::ImeIsOpen(context));
    EXPECT_EQ(plat::ImeComposition(context, out, sizeof out), 0u);
    EXPECT_TRUE(plat::ImeClauses(context).empty());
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
