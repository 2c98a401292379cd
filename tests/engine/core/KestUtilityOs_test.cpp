// label: core
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "KestTestEnv.h"
#include "KestUtility.h"
#include "platform/cdrom/PlatCdrom.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatShell.h"
#include "platform/os/PlatSystemInfo.h"

namespace {

// Tests the utility functions that reach the operating system, with the plat layer standing in for
// dialogs, stored user values and drives. Tests queue dialog answers or install a provider first,
// call the function, then compare results in the engine's backslash form. This state outlives a
// single test, so the fixture clears answers and values at the end, and the drive test puts the
// provider and the disc back itself. File and program tests work on real files in a temporary
// folder; the process helpers compare child lists to see whether a program was started and
// collected.
class KestUtilityOsTest : public KestTestEnv {
protected:
    void TearDown() override
    {
        // Answers a failed test did not use up would otherwise be given to the dialogs of the next
        // one.
        plat::ClearDialogAnswers();
        plat::ClearUserValues();
        KestTestEnv::TearDown();
    }
    std::string Engine(const std::string& name) const { return plat::ToEnginePath(TempPath(name)); }
    bool WaitForFile(const std::string& name) const
    {
        // Polls every 10 ms for up to about 5 seconds, since the started program writes its file
        // in its own time.
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(TempPath(name))) return true;
            usleep(10000);
        }
        return false;
    }
    // The processes this thread started that are not collected yet.
    static std::set<int> Children()
    {
        // Linux lists the child processes of the calling thread here, including ended ones nobody
        // has waited for.
        std::ifstream list("/proc/thread-self/children");
        std::set<int> pids;
        for (int pid; list >> pid;) pids.insert(pid);
        return pids;
    }
    // Those of `children` that are not in `before`.
    static std::set<int> Added(const std::set<int>& children, const std::set<int>& before)
    {
        std::set<int> added;
        for (int pid : children)
            if (!before.count(pid)) added.insert(pid);
        return added;
    }
    bool WaitForChildrenBack(const std::set<int>& before) const
    {
        // An ended child stays listed until it is waited for, so an empty difference means that it
        // ended and was collected.
        for (int i = 0; i < 500; ++i) {
            if (Added(Children(), before).empty()) return true;
            usleep(10000);
        }
        return false;
    }
};

TEST(KestUtilityCalendar, DaysWeekdaysKeyStatesAndByteOrder)
{
    struct Month {
        u32 year, month, days, firstWeekday;
    };
    // Weekdays count from Sunday as 0: 1 January 2023 was a Sunday. 2000 is a leap year because
    // 400 divides it, while 1900 is not.
    const Month months[] = {
        {2000, 2, 29, 2}, {1900, 2, 28, 4}, {2024, 2, 29, 4}, {2024, 1, 31, 1},
        {2023, 1, 31, 0}, {2024, 3, 31, 5}, {2023, 4, 30, 6}, {2024, 12, 31, 0},
    };
    for (const Month& m : months) {
        EXPECT_EQ(GetDaysInMonth(m.year, m.month), m.days) << m.year << "-" << m.month;
        EXPECT_EQ(GetFirstWeekday(m.year, m.month), m.firstWeekday) << m.year << "-" << m.month;
    }

    static bool down = false;
    SetKeyStateSource([](u32 vk) { return vk == 'Z' && down; });
    u32 state = 0;
    const bool presses[] = {true, true, false, false, true};
    // The value 2 means down now and 1 means down at the previous update. From 0 a press gives 2,
    // holding gives 3, the release gives 1, and the next update 0.
    const u32 states[] = {2, 3, 1, 0, 2};
    for (int i = 0; i < 5; ++i) {
        down = presses[i];
        UpdateKeyState(&state, 'Z');
        EXPECT_EQ(state, states[i]) << i;
    }
    // The source reports X as up, so the 2 left by the last press moves down to 1.
    EXPECT_EQ(UpdateKeyState(&state, 'X'), 2u);  // the previous state comes back
    EXPECT_EQ(state, 1u);
    SetKeyStateSource(nullptr);

    struct Swap {
        u32 size;
        const char* swapped;
        const char* network;
    };
    // Swapping reverses the first 2, 4 or 8 bytes and leaves the rest; a size of 3 changes
    // nothing. The network order functions swap 2 and 4 bytes but leave 8 as they are.
    const Swap swaps[] = {
        {2, "\x02\x01\x03\x04\x05\x06\x07\x08", "\x02\x01\x03\x04\x05\x06\x07\x08"},
        {4, "\x04\x03\x02\x01\x05\x06\x07\x08", "\x04\x03\x02\x01\x05\x06\x07\x08"},
        {8, "\x08\x07\x06\x05\x04\x03\x02\x01", "\x01\x02\x03\x04\x05\x06\x07\x08"},
        {3, "\x01\x02\x03\x04\x05\x06\x07\x08", "\x01\x02\x03\x04\x05\x06\x07\x08"},
    };
    for (const Swap& s : swaps) {
        char bytes[8];
        std::memcpy(bytes, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        SwapByteOrder(bytes, s.size);
        EXPECT_EQ(std::memcmp(bytes, s.swapped, 8), 0) << s.size;
        // The swap above worked in place, so the bytes are set up afresh.
        std::memcpy(bytes, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        HostToNetworkOrder(bytes, s.size);  // this machine is little-endian
        EXPECT_EQ(std::memcmp(bytes, s.network, 8), 0) << s.size;
        NetworkToHostOrder(bytes, s.size);
        EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0) << s.size;
    }
}

TEST_F(KestUtilityOsTest, FilesAndFoldersByName)
{
    // Relative engine paths, from the program's folder.
    EXPECT_TRUE(CreateDirectories("a\\b\\c"));
    EXPECT_TRUE(std::filesystem::is_directory(TempPath("a/b/c")));
    // The brackets belong to the name. A host pattern search would read [1] as a set of
    // characters, so FileExists must take them literally and treat just * and ? as wildcards.
    WriteFile("a/b/data [1].bin", "12345");
    const std::string data = Engine("a/b/data [1].bin");

    EXPECT_TRUE(FileExists(data.c_str()));
    EXPECT_TRUE(FileExists((Engine("a/b") + "\\*.bin").c_str()));
    EXPECT_TRUE(FileExists((Engine("a/b") + "\\data [?].bin").c_str()));
    EXPECT_FALSE(FileExists((Engine("a/b") + "\\*.txt").c_str()));
    EXPECT_EQ(GetFileSizeByName(data.c_str()), 5u);
    // A missing file gives 0, the same answer as an empty one.
    EXPECT_EQ(GetFileSizeByName(Engine("a/none").c_str()), 0u);

    // A read-only source gives a copy its owner can write; a copy replaces.
    chmod(TempPath("a/b/data [1].bin").c_str(), 0444);
    // The old contents are longer than the new, so bytes left over from them would show in the
    // comparison.
    WriteFile("copy.bin", "old contents");
    EXPECT_TRUE(CopyFileReplace(data.c_str(), Engine("copy.bin").c_str()));
    EXPECT_EQ(ReadFile("copy.bin"), "12345");
    EXPECT_EQ(access(TempPath("copy.bin").c_str(), W_OK), 0);
    EXPECT_FALSE(CopyFileReplace(Engine("missing").c_str(), Engine("copy2.bin").c_str()));

    EXPECT_TRUE(RemoveFile(Engine("copy.bin").c_str()));
    EXPECT_FALSE(RemoveFile(Engine("copy.bin").c_str()));
}

TEST_F(KestUtilityOsTest, RunProgramStartsTheNamedFileInItsFolderWithoutAShell)
{
    std::filesystem::create_directories(TempPath("tool dir"));
    // The marker has a relative path, so it lands in the tool folder only if the program starts
    // with that folder as its current one. The spaces in both names check that they are passed on
    // whole.
    WriteFile("tool dir/run me", "#!/bin/sh\necho ran > ./marker\n");
    chmod(TempPath("tool dir/run me").c_str(), 0755);
    const std::set<int> before = Children();
    EXPECT_TRUE(RunProgram(Engine("tool dir").c_str(), "run me"));
    EXPECT_TRUE(WaitForFile("tool dir/marker"));
    // Without this wait the finished program could still be listed below and be taken for one
    // started by a refused name.
    ASSERT_TRUE(WaitForChildrenBack(before)) << "the program was never collected";

    // Text that a shell would run as a second command is only a file name,
    // and no process starts for it: a spawn returns once the child runs, so
    // a started one would still be listed, or, collected already, would
    // have made its file.
    EXPECT_FALSE(RunProgram(Engine("tool dir").c_str(), "run me; touch injected"));
    EXPECT_FALSE(RunProgram(Engine("tool dir").c_str(), "nothing"));
    EXPECT_TRUE(Added(Children(), before).empty()) << "a refused name started a process";
    EXPECT_FALSE(std::filesystem::exists(TempPath("tool dir/injected")));
}

TEST_F(KestUtilityOsTest, DialogsGiveEnginePathsAndCancelWithFalse)
{
    WriteFile("pick.txt", "x");
    char out[KEST_UTILITY_PATH_SIZE];
    // Pairs of label and pattern, each closed by a zero. The terminator of the literal adds the
    // extra zero that ends the list.
    const char filter[] = "Text\0*.txt\0All\0*.*\0";

    plat::PushDialogAnswer(TempPath("pick.txt"));
    EXPECT_TRUE(OpenFileDialog(out, "Open", filter, "txt"));
    EXPECT_EQ(std::string(out), Engine("pick.txt"));
    plat::PushDialogAnswer(TempPath("gone.txt"));  // the file must exist
    EXPECT_FALSE(OpenFileDialog(out, "Open", filter, "txt"));
    plat::PushDialogAnswer("");
    EXPECT_FALSE(OpenFileDialog(out, "Open", filter, "txt"));
    // After a cancel the buffer is empty, so the path of the earlier pick cannot be used by
    // mistake.
    EXPECT_EQ(out[0], 0);

    // The name has no extension, so the default txt is added. Unlike the open dialog, saving
    // accepts a file that does not exist yet.
    plat::PushDialogAnswer(TempPath("save"));
    EXPECT_TRUE(SaveFileDialog(out, "Save", filter, "txt"));
    EXPECT_EQ(std::string(out), Engine("save.txt"));

    plat::PushDialogAnswer(TempDir());
    EXPECT_TRUE(SelectFolderDialog(out));
    // The folder comes back with a closing backslash, so a file name can be appended directly.
    EXPECT_EQ(std::string(out), plat::ToEnginePath(TempDir()) + "\\");

    u32 r = 255, g = 0, b = 0;
    plat::PushDialogAnswer("rgb(255,0,0)");
    EXPECT_TRUE(ChooseColourDialog(&r, &g, &b));
    EXPECT_EQ(r * 65536 + g * 256 + b, 0xFF0000u);
    plat::PushDialogAnswer("");
    // A value no dialog returned, to show that a cancel leaves the caller's colours alone.
    g = 7;
    EXPECT_FALSE(ChooseColourDialog(&r, &g, &b));
    EXPECT_EQ(g, 7u);
}

TEST_F(KestUtilityOsTest, WallpaperWritesTheUserValuesByStyle)
{
    struct Case {
        u32 style;
        const char* tile;
        const char* wallpaperStyle;
    };
    // Tiling is marked by TileWallpaper 1 and stretching by WallpaperStyle 2; style 0 sets both to
    // 0. The unknown style 7 stores the picture's path but neither of the two style values.
    const Case cases[] = {{0, "0", "0"}, {1, "1", "0"}, {2, "0", "2"}, {7, nullptr, nullptr}};
    for (const Case& c : cases) {
        // Without this the values written for style 2 would still be there when style 7 is
        // checked.
        plat::ClearUserValues();
        EXPECT_TRUE(SetWallpaper("\\tmp\\w.bmp", c.style, true));
        std::string value;
        EXPECT_TRUE(plat::GetUserValue("Control Panel\\desktop\\", "Wallpaper", &value));
        EXPECT_EQ(value, "\\tmp\\w.bmp");
        const bool styled = plat::GetUserValue("Control Panel\\desktop\\", "TileWallpaper", &value);
        EXPECT_EQ(styled, c.tile != nullptr) << c.style;
        if (!c.tile) continue;
        EXPECT_EQ(value, c.tile);
        EXPECT_TRUE(plat::GetUserValue("Control Panel\\desktop\\", "WallpaperStyle", &value));
        EXPECT_EQ(value, c.wallpaperStyle);
    }
}

// Drives C: (fixed), E: and F: (CD-ROM, F: without a disc).
class CdromSystem : public plat::SystemInfoProvider {
public:
    bool GetVersion(plat::OsVersion*, bool) override { return false; }
    // Bit 0 stands for A:, so bits 2, 4 and 5 are C:, E: and F:.
    std::uint32_t LogicalDrives() override { return (1u << 2) | (1u << 4) | (1u << 5); }
    // 3 and 5 are the Windows drive types for a fixed disk and a CD-ROM.
    std::uint32_t DriveType(const char* name) override { return name[0] == 'C' ? 3 : 5; }
    bool VolumeLabel(const char* root, std::string* label) override
    {
        // A drive whose label cannot be read counts as one without a disc.
        if (root[0] != 'E') return false;
        *label = "GAMEDISC";
        return true;
    }
    plat::MemoryStatus GetMemoryStatus() override { return {}; }
    std::string SystemFolder() override { return ""; }
    std::string WindowsFolder() override { return ""; }
    std::string TempFolder() override { return ""; }
    void ScreenSize(int*, int*) override {}
    int CleanBoot() override { return 0; }
};

TEST(KestUtilityDrives, CdromDriveByVolumeLabel)
{
    CdromSystem system;
    plat::SetSystemInfoProvider(&system);
    // Holds a letter, a colon, a backslash and the terminator.
    char root[4] = {};
    EXPECT_TRUE(GetCDROMDrive("GAMEDISC", root));
    EXPECT_STREQ(root, "E:\\");
    // This name asks for a CD drive without a disc. E: has one, so the search goes on to F:.
    EXPECT_TRUE(GetCDROMDrive("NO CDROM", root));  // the empty drive
    EXPECT_STREQ(root, "F:\\");
    // Labels are compared with their case.
    EXPECT_FALSE(GetCDROMDrive("gamedisc", root));
    // The provider is a local object, so it must be taken out before the test returns and its
    // address goes stale.
    plat::SetSystemInfoProvider(nullptr);
    EXPECT_FALSE(GetCDROMDrive("NO CDROM", root));  // this machine has no drive

    // The CD drives of the CD audio layer answer by their letters.
    plat::FakeCdDisc disc{{0}, 100, "SAVEDATA"};
    plat::UseFakeCdDrive(&disc);
    EXPECT_TRUE(GetCDROMDrive("SAVEDATA", root));
    EXPECT_STREQ(root, "D:\\");
    // Without a label the same drive now answers as the empty one.
    disc.volumeLabel.clear();
    plat::UseFakeCdDrive(&disc);
    EXPECT_TRUE(GetCDROMDrive("NO CDROM", root));
    // Takes the disc out again, because the drive keeps a pointer to a local variable.
    plat::UseFakeCdDrive(nullptr);
}

}  // namespace
