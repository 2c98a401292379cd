// label: core
#include <string>

#include "gtest/gtest.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatLibrary.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatText.h"

TEST(PlatText, Cp932RoundTripsIncludingWindowsOnlyCharacters)
{
    // "～" and "－" exist only in the Windows code page.
    const std::string sjis = "ソケット能～－表";
    const std::string utf8 = plat::Cp932ToUtf8(sjis);
    EXPECT_EQ(utf8, "\xE3\x82\xBD\xE3\x82\xB1\xE3\x83\x83\xE3\x83\x88\xE8\x83\xBD\xEF\xBD\x9E\xEF\xBC\x8D\xE8\xA1\xA8");
    EXPECT_EQ(plat::Utf8ToCp932(utf8), sjis);
}

// A character with no form in the code page is one '?' whatever its UTF-8
// length; a byte that starts no well-formed character is one '?' each.
TEST(PlatText, BrokenInputIsReplacedNotDropped)
{
    EXPECT_EQ(plat::Cp932ToUtf8("a\x82"), "a?");
    const struct {
        const char* utf8;
        const char* sjis;
    } cases[] = {
        {"\xC3\xBC", "?"},                               // u with diaeresis: two bytes
        {"a\xE2\x82\xACz", "a?z"},                       // the euro sign: three
        {"a\xF0\x9F\x98\x80z", "a?z"},                   // above the first plane: four
        {"\xC3\xBC\xE3\x81\x82\xC3\xA9", "?\x82\xA0?"},  // between convertible ones
        {"a\xFFz", "a?z"},                               // starts no character
        {"a\xE3\x81z", "a??z"},                          // a character cut short
        {"a\xED\xA0\x80z", "a???z"},                     // a surrogate's number
        {"a\xC0\xAFz", "a??z"},                          // an overlong '/'
        {"a\xE3\x81", "a??"},                            // cut short at the end
    };
    for (const auto& c : cases) EXPECT_EQ(plat::Utf8ToCp932(c.utf8), c.sjis) << c.utf8;
}

// The session protocol's names are UTF-16 on the wire: what a peer sends
// reaches the engine as these bytes, and the engine's names go out as
// these units, down to how many '?' an unconvertible name gets.
TEST(PlatText, Utf16KeepsTheSessionsWireForm)
{
    EXPECT_EQ(plat::Cp932ToUtf16("ソケット能～－表"), u"ソケット能\uFF5E\uFF0D表");
    // 0xFF starts no character; a lead byte at the end has no trail.
    EXPECT_EQ(plat::Cp932ToUtf16("\x82\xA0\x62\xFF\x63\xA6"), u"\u3042b?c\uFF66");
    EXPECT_EQ(plat::Cp932ToUtf16("a\x82"), u"a?");
    EXPECT_EQ(plat::Cp932ToUtf16(nullptr), u"");

    const char16_t loneHigh[] = {u'a', 0xD800, u'z', 0};
    const char16_t loneLow[] = {u'a', 0xDC00, 0};
    const char16_t highAtEnd[] = {u'a', 0xD800, 0};
    const struct {
        const char16_t* utf16;
        std::string sjis;
    } cases[] = {
        {u"ソケット能\uFF5E\uFF0D表", "ソケット能～－表"},
        {u"\u301C", "\x81\x60"},                      // the wave dash the code page writes as its tilde
        {u"\u00E9\u3042\uFF71x", "??\x82\xA0\xB1x"},  // no form: a '?' for each of its two UTF-8 bytes
        {u"a\U0001F600z", "a????z"},                  // a surrogate pair: four
        {loneHigh, "a???z"},                          // a lone surrogate: three
        {loneLow, "a???"},
        {highAtEnd, "a???"},
        {nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::Utf16ToCp932(c.utf16), c.sjis) << c.sjis;
}

// A table of system-library functions fills only when every library opens
// and has every function; a failed fill says which and is tried again, and
// the missing-library seam (by the versioned name or the part before the
// version) fails it also once it was filled.
TEST(PlatLibrary, SystemFunctionTablesFillWholeOrFailWithTheirReason)
{
    using Cosine = double (*)(double);
    struct Case {
        const char* soname;
        const char* function;
        const char* reason;
    };
    const Case failing[] = {
        {"libkest-no-such-library.so.1", "cos", "libkest-no-such-library.so.1"},
        {"libm.so.6", "kest_no_such_function", "no function kest_no_such_function"},
        {"lib/libm.so.6", "cos", "refused"},
    };
    for (const Case& c : failing) {
        Cosine cosine = nullptr;
        const plat::SystemFunction functions[] = {{0, c.function, reinterpret_cast<void**>(&cosine)}};
        plat::SystemFunctionTable table(&c.soname, 1, functions, 1);
        EXPECT_FALSE(plat::LoadSystemFunctions(table)) << c.soname;
        EXPECT_EQ(cosine, nullptr) << c.soname;
        EXPECT_NE(plat::LastLibraryError().find(c.reason), std::string::npos) << plat::LastLibraryError();
    }

    const char* const soname = "libm.so.6";
    Cosine cosine = nullptr;
    const plat::SystemFunction functions[] = {{0, "cos", reinterpret_cast<void**>(&cosine)}};
    plat::SystemFunctionTable table(&soname, 1, functions, 1);
    for (const char* seam : {"libm.so.6", "LIBM.SO", "libm.so"}) {
        plat::SetMissingLibrary(seam);
        EXPECT_FALSE(plat::LoadSystemFunctions(table)) << seam;
    }
    // Names that are not this library's, nor the part before its version.
    for (const char* seam : {"libm", "libm.so.6.1", "libmvec.so"}) {
        plat::SetMissingLibrary(seam);
        EXPECT_TRUE(plat::LoadSystemFunctions(table)) << seam;
    }
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    plat::SetMissingLibrary("libm.so");
    EXPECT_FALSE(plat::LoadSystemFunctions(table));
    plat::SetMissingLibrary(nullptr);
    EXPECT_TRUE(plat::LoadSystemFunctions(table));
}

TEST(PlatPath, BackslashesBecomeSlashesButTrailBytesStay)
{
    // 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the backslash byte.
    EXPECT_EQ(plat::ToOsPath("data\\texture\\表ソ.png"), "data/texture/\xE8\xA1\xA8\xE3\x82\xBD.png");
    EXPECT_EQ(plat::ToEnginePath("/tmp/\xE8\xA1\xA8/a"), "\\tmp\\表\\a");
    EXPECT_EQ(plat::ToOsPath("a\x95"), "a?");
}

TEST(PlatPath, ModuleFileNameIsThisProgram)
{
    const std::string name = plat::ModuleFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name[0], '\\');
    EXPECT_NE(name.find("test_core"), std::string::npos);
}

TEST(PlatClock, VirtualTimeMovesOnlyBySleepsAndReadings)
{
    plat::SetVirtualClock(true);
    const std::int64_t t0 = plat::QueryCounter();
    const std::uint32_t ms0 = plat::MilliClock();
    plat::Sleep(16);
    const std::int64_t t1 = plat::QueryCounter();
    EXPECT_EQ(t1 - t0, 16 * plat::CounterFrequency() / 1000 + 1);
    EXPECT_EQ(plat::MilliClock() - ms0, 16u);
    // A busy-wait on the counter always ends.
    const std::int64_t target = plat::QueryCounter() + 1000;
    int spins = 0;
    while (plat::QueryCounter() < target) ++spins;
    EXPECT_LT(spins, 1001);
    plat::SetVirtualClock(false);
}
