// label: files
#include <filesystem>

#include "KestTestEnv.h"
#include "KestUtility.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatText.h"

class KestUtilityTest : public KestWorkAreaEnv {};

TEST_F(KestUtilityTest, ExpandLongPathNameSpellsPathsAsStored)
{
    std::filesystem::create_directories(TempPath("MixedCase/Inner"));
    // 表 is 0x95 0x5C in the engine's text; on disk its name is UTF-8.
    std::filesystem::create_directories(TempPath(plat::Cp932ToUtf8("表") + "/sub"));
    WriteFile("MixedCase/Inner/File.TXT", "x");
    const std::string root = plat::ToEnginePath(TempDir());

    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {root + "\\MixedCase\\", root + "\\MixedCase"},  // a trailing backslash goes
        {root + "\\mixedcase\\inner\\file.txt", root + "\\MixedCase\\Inner\\File.TXT"},
        {root + "\\表\\sub\\", root + "\\表\\sub"},  // the trail byte is no separator
        {root + "\\missing\\Inner", root},           // missing components are left out
        {"C:", "C:"},                                // no backslash: unchanged
        {"plain.txt", "plain.txt"},
    };
    for (const Case& c : cases) {
        char out[KEST_UTILITY_PATH_SIZE];
        ExpandLongPathName(c.path.c_str(), out);
        EXPECT_EQ(std::string(out), c.expected) << c.path;
    }
}

TEST(KestUtility, LastSeparatorSkipsTrailBytes)
{
    const char* path = "a\\表/ソ";
    EXPECT_EQ(PathFindLastSeparator(path, false), path + 1);
    EXPECT_EQ(PathFindLastSeparator(path, true), path + 4);
    EXPECT_EQ(PathFindLastSeparator("表", true), nullptr);
    EXPECT_EQ(PathFindLastSeparator("\x95", true), nullptr);
}
