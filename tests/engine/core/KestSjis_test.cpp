// label: core
#include <cstring>
#include <string>

#include "KestSjis.h"
#include "gtest/gtest.h"

// Pins down the Shift-JIS text helpers: reading and writing characters, cutting tokens, parsing
// numbers, widening half-width text, converting between JIS, EUC and Shift-JIS, and normalising
// paths. Most tests run a table of inputs with the expected output and the number of bytes used or
// the index to go on from. Two hazards come back throughout: a trail byte may equal an ASCII sign
// such as the backslash, and a lead byte may stand right before the terminator.
TEST(KestSjis, LeadBytesAndCodes)
{
    // The values sit on the edges of the two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFE.
    // Half-width kana lie between them and are single bytes.
    for (u8 b : {0x80, 0xA0, 0xDF, 0xFF, 0x41}) EXPECT_FALSE(SjisIsLeadByte(b)) << int(b);
    for (u8 b : {0x81, 0x9F, 0xE0, 0xFE}) EXPECT_TRUE(SjisIsLeadByte(b)) << int(b);
    EXPECT_FALSE(SjisIsHalfKana(0xA5));
    EXPECT_TRUE(SjisIsHalfKana(0xA6));

    u16 code = 0;
    // The result is the number of bytes read, and the lead byte becomes the high half of the code.
    EXPECT_EQ(SjisGetChar("\x82\xA0", &code), 2);
    EXPECT_EQ(code, 0x82A0);
    EXPECT_EQ(SjisGetChar("A", &code), 1);
    EXPECT_EQ(code, 0x0041);
    EXPECT_EQ(SjisGetCode("\x82\xA0"), 0x82A0);
}

TEST(KestSjis, ALeadByteBeforeTheTerminatorEndsTheText)
{
    // The bytes after the terminator must not be read or copied.
    const char damaged[] = {'A', '\x82', 0, 'Z', 'Z', 0};
    u16 code = 0;
    // A lead byte without its trail counts as one single byte. A result of 2 would step over the
    // terminator.
    EXPECT_EQ(SjisGetChar(damaged + 1, &code), 1);
    EXPECT_EQ(code, 0x82);

    char out[KEST_PATH_SIZE];
    PathNormalize(out, damaged);
    EXPECT_STREQ(out, "A\x82");

    char wide[16];
    SjisToFullWidth(damaged, wide);
    // Both the A and the lone lead byte widen to two bytes each, which makes 4.
    EXPECT_EQ(std::strlen(wide), 4u);

    char token[16];
    const char text[] = {',', 'a', '\x82', 0, ',', 0};
    // Index 3 is the terminator. The comma at index 4 would be found only by reading past the end
    // of the text.
    EXPECT_EQ(SjisGetToken(',', text, token), 3);
    EXPECT_STREQ(token, "a\x82");
}

TEST(KestSjis, SetCodeWritesOneOrTwoBytes)
{
    // Room for two bytes and the terminator.
    char out[3];
    EXPECT_STREQ(SjisSetCode(0x82A0, out), "\x82\xA0");
    EXPECT_STREQ(SjisSetCode(0x0041, out), "A");
}

TEST(KestSjis, TokensSkipTrailBytesEqualToTheDelimiter)
{
    // The index returned lies just behind the closing delimiter, and text before the opening one
    // is skipped: in x="abc"rest the quotes are at 2 and 6, so the next index is 7.
    struct Case {
        const char* source;
        const char* token;
        i32 next;
    } cases[] = {
        {"x=\"abc\"rest", "abc", 7},
        {"\"\"", "", 2},
        // ソ is 0x83 0x5C: a trail byte that equals '\\' does not end the token.
        {"\\ソ\\", "ソ", 4},
    };
    for (const Case& c : cases) {
        char token[32];
        const char delimiter = c.source[0] == '\\' ? '\\' : '"';
        EXPECT_EQ(SjisGetToken(delimiter, c.source, token), c.next) << c.source;
        EXPECT_STREQ(token, c.token);
    }
    char token[32];
    // The brackets are at 1 and 6 with two 2-byte characters between them, so reading goes on at
    // 7.
    EXPECT_EQ(SjisGetTokenBetween('[', ']', "a[表示]b", token), 7);
    EXPECT_STREQ(token, "表示");
}

TEST(KestSjis, ParseNumber)
{
    // The index returned is that of the first character after the number: in "x=-12," the digits
    // end at 4 and the comma is at 5. Text before the number is skipped, and a 0x prefix in either
    // case switches to base 16.
    struct Case {
        const char* text;
        i32 value;
        i32 next;
    } cases[] = {
        {"x=-12,", -12, 5},
        {"0x1F;", 31, 4},
        {"= 0x1a", 26, 6},
        {"abc=12", 0, 0},  // a hexadecimal letter starts the number and reads nothing
        {"n 0X10 ", 16, 6},
        {"v=2147483647", 2147483647, 12},
    };
    for (const Case& c : cases) {
        // Preset so that the case reading nothing must really store its 0.
        i32 value = 99;
        EXPECT_EQ(ParseNumber(c.text, &value), c.next) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(KestSjis, HalfWidthToFullWidth)
{
    // The count is 2 when a following voiced or semi-voiced sign was merged into the character.
    // Merging adds 1 or 2 to the code: ka is 0x834A and ga 0x834B, ha is 0x836E and pa 0x8370. The
    // u does not follow this, as vu is 0x8394. Bytes with no wide form give the full-width space
    // 0x8140.
    struct Case {
        const char* source;
        u16 code;
        i32 used;
    } cases[] = {
        {"\xB3\xDE", 0x8394, 2},  // u + voiced = vu
        {"\xB6\xDE", 0x834B, 2},  // ka + voiced = ga
        {"\xCA\xDF", 0x8370, 2},  // ha + semi-voiced = pa
        {"A", 0x8260, 1},
        {"A\xDE", 0x8261, 2},  // the sign combines with anything before it
        {"\x5C", 0x818F, 1},   // yen
        {",", 0x8141, 1},
        {"\x7F", 0x8145, 1},
        {"\x01", 0x8140, 1},
        {"\xE5", 0x8140, 1},
    };
    for (const Case& c : cases) {
        char out[3];
        EXPECT_EQ(SjisHalfKanaToFull(c.source, out), c.used) << c.source;
        EXPECT_EQ(SjisGetCode(out), c.code) << std::hex << int(u8(c.source[0]));
    }
    char out[16];
    SjisToFullWidth("\xB1\xB2\x31", out);
    EXPECT_STREQ(out, "\x83\x41\x83\x43\x82\x50");
    SjisToFullWidth("", out);
    EXPECT_STREQ(out, "");
    // A character that is already two bytes wide passes through unchanged; only the A is widened.
    SjisToFullWidth("あA", out);
    EXPECT_STREQ(out, "あＡ");
}

TEST(KestSjis, TheWholeWidthTableMapsToCp932Characters)
{
    // Every printable single byte widens to a two-byte character, and the
    // ASCII letters keep their order.
    for (int b = 0x20; b <= 0x7E; ++b) {
        // The terminator right behind the byte keeps a sign from being combined with it.
        const char src[2] = {static_cast<char>(b), 0};
        char out[3];
        SjisHalfKanaToFull(src, out);
        EXPECT_TRUE(SjisIsLeadByte(static_cast<u8>(out[0]))) << b;
    }
    char z[3];
    SjisHalfKanaToFull("z", z);
    // Full-width a is 0x8281, and z follows 25 places later at 0x829A.
    EXPECT_EQ(SjisGetCode(z), 0x829A);
    SjisHalfKanaToFull("~", z);
    EXPECT_EQ(SjisGetCode(z), 0x8160);
    SjisHalfKanaToFull("-", z);
    EXPECT_EQ(SjisGetCode(z), 0x817C);
}

TEST(KestSjis, CodeConversions)
{
    using Convert = void (*)(u8*, const u8*);
    // The converters take the output first and the input second, two bytes each. EUC is JIS with
    // 0x80 added to both bytes. In an odd JIS row the trail is the second byte plus 0x1F, and from
    // 0x7F on one more, because 0x7F is no valid trail: 0x60 + 0x1F = 0x7F becomes 0x80.
    struct Case {
        const char* name;
        Convert convert;
        u8 in[2];
        u8 out[2];
    } cases[] = {
        {"JisToSjis", JisToSjis, {0x30, 0x21}, {0x88, 0x9F}},
        {"SjisToJis", SjisToJis, {0x88, 0x9F}, {0x30, 0x21}},
        {"EucToSjis", EucToSjis, {0xB0, 0xA1}, {0x88, 0x9F}},
        {"SjisToEuc", SjisToEuc, {0x88, 0x9F}, {0xB0, 0xA1}},
        {"JisToSjis odd row past 0x7F", JisToSjis, {0x21, 0x60}, {0x81, 0x80}},
        {"EucToJis", EucToJis, {0xB0, 0xA1}, {0x30, 0x21}},
        {"JisToEuc", JisToEuc, {0x30, 0x21}, {0xB0, 0xA1}},
    };
    for (const Case& c : cases) {
        u8 out[2];
        c.convert(out, c.in);
        EXPECT_EQ(out[0], c.out[0]) << c.name;
        EXPECT_EQ(out[1], c.out[1]) << c.name;
    }

    // Every JIS X 0208 code survives the trip through Shift-JIS.
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        // Goes through all 94 x 94 codes. The checks inside are ASSERTs, so a broken converter
        // stops at its first bad code instead of printing thousands.
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            const u8 src[2] = {u8(j1), u8(j2)};
            u8 s[2], back[2];
            JisToSjis(s, src);
            ASSERT_TRUE(SjisIsLeadByte(s[0]));
            SjisToJis(back, s);
            ASSERT_EQ(back[0], j1);
            ASSERT_EQ(back[1], j2);
        }
    }
}

TEST(KestSjis, PathNormalize)
{
    struct Case {
        const char* source;
        const char* key;
    } cases[] = {
        {"Data/abc.png", "DATA\\ABC.PNG"},
        {"Texture/Player.png", "TEXTURE\\PLAYER.PNG"},
        {"TEXTURE\\player.PNG", "TEXTURE\\PLAYER.PNG"},
        {"\x95\x5C/a", "\x95\x5C\\A"},  // 表: its trail byte 0x5C stays
        {"ａ/b", "ａ\\B"},              // two-byte letters keep their case
    };
    for (const Case& c : cases) {
        char out[KEST_PATH_SIZE];
        PathNormalize(out, c.source);
        EXPECT_STREQ(out, c.key) << c.source;
    }
    // A path longer than the buffer is cut, never overrun.
    const std::string longPath(400, 'a');
    // The 8 extra bytes hold a known filling, so a write past KEST_PATH_SIZE shows up at
    // out[KEST_PATH_SIZE]. The terminator takes the last byte inside the limit.
    char out[KEST_PATH_SIZE + 8];
    std::memset(out, 0x7E, sizeof out);
    PathNormalize(out, longPath.c_str());
    EXPECT_EQ(std::strlen(out), KEST_PATH_SIZE - 1);
    EXPECT_EQ(out[KEST_PATH_SIZE], 0x7E);
}
