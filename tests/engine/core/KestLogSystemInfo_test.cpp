// label: spine
#include <gtest/gtest.h>

#include <string>

#include "KestLog.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "platform/os/PlatSystemInfo.h"

namespace {

// Checks the system information that KestLog writes, with a fake provider standing in for the
// operating system. A test fills in the fake's fields, calls a KestLog writer and looks for the
// expected lines in the log body. The fixture installs the fake for the length of each test. The
// last test does without the fixture and checks that no log file comes into being when none was
// started.
class FakeSystem : public plat::SystemInfoProvider {
public:
    bool extendedRefused = false;
    bool basicRefused = false;
    plat::OsVersion version;
    std::uint32_t drives = 0;
    // Indexed by drive letter, with A at 0, in the same order as the bits of drives.
    std::uint32_t driveTypes[32] = {};

    // The two kinds of record can be refused separately, and a refusal leaves the output
    // untouched.
    bool GetVersion(plat::OsVersion* out, bool extended) override
    {
        if (extended ? extendedRefused : basicRefused) return false;
        *out = version;
        return true;
    }
    std::uint32_t LogicalDrives() override { return drives; }
    // Expects a name that starts with a capital letter: "C:\\" gives index 2.
    std::uint32_t DriveType(const char* name) override { return driveTypes[name[0] - 'A']; }
    plat::MemoryStatus GetMemoryStatus() override
    {
        plat::MemoryStatus m;
        m.loadPercent = 42;
        m.totalPhysical = 512ull << 20;
        return m;
    }
    std::string SystemFolder() override { return "C:\\WINDOWS\\system32"; }
    std::string WindowsFolder() override { return "C:\\WINDOWS"; }
    std::string TempFolder() override { return "C:\\TEMP"; }
    void ScreenSize(int* w, int* h) override { *w = 1280, *h = 1024; }
    // The value 1 is what the log shows as Safe Mode.
    int CleanBoot() override { return 1; }
};

class KestLogSystemInfoTest : public KestSpineEnv {
protected:
    void SetUp() override
    {
        KestSpineEnv::SetUp();
        plat::SetSystemInfoProvider(&fake);
        StartLog();
    }
    // The provider is a global pointer to a member of this fixture, so it has to be reset before
    // the fixture is destroyed.
    void TearDown() override
    {
        plat::SetSystemInfoProvider(nullptr);
        KestSpineEnv::TearDown();
    }
    FakeSystem fake;
};

TEST_F(KestLogSystemInfoTest, VersionRecordsGiveTypeVersionAndBuild)
{
    // With platform 1 the build number is split into its high and low 16 bits: (4 << 16) | 2222
    // shows as 4 / 2222. The letter in the service pack text picks the edition, A for SE under
    // 4.10 and C for OSR2 under 4.0. Version 6.1 has no name and leaves the type empty, while an
    // unlisted platform such as 9 is shown by its number.
    const struct {
        std::uint32_t platform, major, minor, build;
        const char* servicePack;
        const char* expected;
    } cases[] = {
        {2, 5, 1, 2600, "Service Pack 2",
         "　　　Type [ WindowsXP ]<BR>\r\n　　　Version [ Version 5.1 ]<BR>\r\n　　　Build [ Build 2600 / Service Pack "
         "2 ]"},
        {1, 4, 10, (4u << 16) | 2222, " A ",
         "　　　Type [ Windows98 - SE  ]<BR>\r\n　　　Version [ Version 4.10 ]<BR>\r\n"
         "　　　Build [ ( Build 4 / 2222 ) ]"},
        {1, 4, 0, 950, " C", "　　　Type [ Windows95 - OSR2  ]"},
        {1, 4, 90, 0, "", "　　　Type [ WindowsMe ]"},
        {2, 4, 0, 1381, "", "　　　Type [ WindowsNT4 ]"},
        {2, 5, 0, 2195, "", "　　　Type [ Windows2000 ]"},
        {2, 6, 1, 7601, "", "　　　Type [  ]<BR>\r\n　　　Version [ Version 6.1 ]"},
        {0, 3, 10, 7, "x",
         "　　　Type [  ]<BR>\r\n　　　Version [ Windows 3.1 ( Build 7 x ) ]<BR>\r\n　　　Build [  ]"},
        {9, 1, 0, 0, "", "　　　Type [ Windows ( 9 ) ]"},
    };
    for (const auto& c : cases) {
        fake.version = {c.platform, c.major, c.minor, c.build, c.servicePack};
        KestLog::WriteOSInformation();
        // The log grows with every case, so the expected text is searched for in it and not
        // compared with the whole.
        EXPECT_NE(ReadLogBody().find(c.expected), std::string::npos) << c.expected;
    }
    fake.extendedRefused = true;
    fake.version = {2, 5, 1, 2600, ""};
    KestLog::WriteOSInformation();  // the basic record still answers
    // With both kinds of record refused there is no version to show, and the log says Unknown.
    fake.basicRefused = true;
    KestLog::WriteOSInformation();
    EXPECT_NE(ReadLogBody().find("Operation System [ Unknown ]<BR>"), std::string::npos);
}

TEST_F(KestLogSystemInfoTest, DrivesMemoryFoldersAndDisplay)
{
    // Bits 0, 2, 3 and 25 stand for the drives A, C, D and Z.
    fake.drives = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 25);
    fake.driveTypes[0] = 2;
    fake.driveTypes[2] = 3;
    fake.driveTypes[3] = 1;  // no root folder: only the line break
    fake.driveTypes[25] = 9;
    KestLog::WriteSystemInformation();
    const std::string log = ReadLogBody();
    // D, with type 1, adds only the second break between C and Z. Type 9 is outside the known
    // types and is shown as abnormal.
    EXPECT_NE(log.find("Drive Information</FONT></B><BR>\r\n　　　A: リムーバブルディスク\r\n<BR>\r\n　　　C: "
                       "ハードディスク\r\n<BR>\r\n<BR>\r\n　　　Z: 異常\r\n<BR>\r\n<BR>\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("　　　Total [ 512.000MB ]"), std::string::npos);
    EXPECT_NE(log.find("　　　Used [ 42% ]"), std::string::npos);
    // 0x3b7000 is 3895296 bytes, and 3895296 / 1024 = 3804 KB.
    EXPECT_NE(log.find("　　　Kest Static Work [ "), std::string::npos);
    // The work area as reserved (0x3b7000 bytes), not the blocks inside it.
    EXPECT_NE(log.find("　　　Kest Static Work [ 3804.000KB ]"), std::string::npos);
    EXPECT_NE(log.find("　　　Temp Directory [ C:\\TEMP ]"), std::string::npos);
    EXPECT_NE(log.find("　　　[ 1280 x 1024 ]<BR>\r\n　OS Boot Mode<BR>\r\n　　　[ Safe Mode ]"), std::string::npos);
    EXPECT_NE(log.find("Library Version</FONT></B><BR>\r\n　　　[ Kest Engine"), std::string::npos);
}

// The work area is reserved by hand because g_system is read after the call, and the check has to
// come before the release.
TEST(KestLogSystemInfoClosed, WritesNothingWithoutALog)
{
    KestSpine_ResetPlatform();
    ASSERT_TRUE(KestSystem::ReserveWorkArea());
    KestLog::WriteSystemInformation();
    EXPECT_EQ(g_system->logFile, nullptr);
    KestSystem::ReleaseWorkArea();
}

}  // namespace
