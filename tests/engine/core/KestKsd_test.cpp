// label: files
#include <cstring>
#include <string>
#include <vector>

#include "KestKsd.h"
#include "KestTestEnv.h"

// Checks the block file that WriteKsdFile makes and ReadKsdFile reads: the four bytes "KSD\0", a
// four-byte length, then the scrambled data. The tests write through one function, look at the raw
// bytes on disk, and read back through the other. The caller passes the length it expects, and a
// read whose length, magic or file size disagrees fails without touching the caller's block.
class KestKsdTest : public KestWorkAreaEnv {};

TEST_F(KestKsdTest, BlocksRoundTripAtEveryLength)
{
    // Length 0 leaves a file of the 8 header bytes alone, and 255 and 256 sit on either side of a
    // one-byte length.
    for (u32 length : {0u, 1u, 255u, 256u, 1000u}) {
        std::vector<u8> block(length);
        for (u32 i = 0; i < length; ++i) block[i] = static_cast<u8>(i * 31 + 7);
        ASSERT_TRUE(WriteKsdFile("block.ksd", block.data(), length)) << length;
        const std::string file = ReadFile("block.ksd");
        ASSERT_EQ(file.size(), 8 + length);
        EXPECT_EQ(file.substr(0, 4), std::string("KSD\0", 4));
        // The extra byte past the block is a guard: it must still be 0xAA after the read.
        std::vector<u8> back(length + 1, 0xAA);
        EXPECT_TRUE(ReadKsdFile("block.ksd", back.data(), length)) << length;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), back.begin())) << length;
        EXPECT_EQ(back[length], 0xAA);
    }
}

TEST_F(KestKsdTest, TheScrambleFollowsTheLength)
{
    // d = 0x12, L = 1: k = 1, 0x12 ^ 0x01 = 0x13, nibbles swapped: 0x31.
    const u8 one = 0x12;
    ASSERT_TRUE(WriteKsdFile("one.ksd", &one, 1));
    EXPECT_EQ(ReadFile("one.ksd"), std::string("KSD\0\1\0\0\0\x31", 9));
    // The same bytes under two lengths are stored differently.
    const char data[] = "same data same data";
    WriteKsdFile("a.ksd", data, 10);
    WriteKsdFile("b.ksd", data, 11);
    // Skips the 8 header bytes, whose length fields differ anyway, so that only the stored data is
    // compared.
    EXPECT_NE(ReadFile("a.ksd").substr(8, 10), ReadFile("b.ksd").substr(8, 10));
}

TEST_F(KestKsdTest, BadFilesFailAndLeaveTheBlockAlone)
{
    const char data[] = "0123456789";
    ASSERT_TRUE(WriteKsdFile("good.ksd", data, 10));
    const std::string good = ReadFile("good.ksd");
    std::string badMagic = good;
    badMagic[3] = 'X';  // the fourth byte counts too
    WriteFile("magic.ksd", badMagic);
    WriteFile("short.ksd", good.substr(0, 15));
    WriteFile("header.ksd", good.substr(0, 6));

    struct Case {
        const char* what;
        const char* path;
        u32 expected;
    };
    // The good file has 18 bytes: cut to 15 it keeps 7 of its 10 data bytes, cut to 6 it ends
    // inside the length field.
    const Case cases[] = {
        {"another length", "good.ksd", 9},    {"a wrong magic", "magic.ksd", 10}, {"a short block", "short.ksd", 10},
        {"a short header", "header.ksd", 10}, {"no file", "missing.ksd", 10},
    };
    for (const Case& c : cases) {
        char block[16];
        std::memset(block, 'u', sizeof block);
        EXPECT_FALSE(ReadKsdFile(c.path, block, c.expected)) << c.what;
        EXPECT_EQ(std::string(block, sizeof block), std::string(16, 'u')) << c.what;
    }
    EXPECT_FALSE(WriteKsdFile("no-such-folder/x.ksd", data, 10));
}
