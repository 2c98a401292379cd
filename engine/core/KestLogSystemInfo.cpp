// The system report of the log: library version, boot time, system,
// drives, memory, folders and display.
#include <cstdio>
#include <string>

#include "KestLog.h"
#include "KestSystemCore.h"
#include "platform/os/PlatSystemInfo.h"
#include "platform/os/PlatTime.h"

namespace {

// Capacity of the three text buffers in WriteOSInformation and the limit DescribeVersion gives to
// snprintf. DescribeVersion sees only char pointers and can't measure them, so both must use this
// constant.
constexpr u32 kTextSize = 256;
constexpr f64 kMegabyte = 1048576.0;

f64 Megabytes(u64 bytes)
{
    // Binary megabytes, converted to f64 before the division to keep the fraction: 1610612736
    // bytes give 1536.0.
    return static_cast<f64>(bytes) / kMegabyte;
}

// The type and build texts of a version record.
void DescribeVersion(const plat::OsVersion& v, char* type, char* version, char* build)
{
    // The release letter is the second character, as in " C", so a text shorter than two
    // characters counts as having no letter.
    const char sp1 = v.servicePack.size() > 1 ? v.servicePack[1] : 0;
    switch (v.platformId) {
        case 0:
            // This case replaces the version text the caller prepared and leaves type and build as
            // they were.
            std::snprintf(version, kTextSize, "Windows 3.1 ( Build %d %s )", static_cast<i32>(v.build),
                          v.servicePack.c_str());
            break;
        case 1:
            if (v.minor == 0) {
                std::snprintf(type, kTextSize, "Windows95%s", (sp1 == 'C' || sp1 == 'B') ? " - OSR2 " : "");
            } else if (v.minor < 90) {
                std::snprintf(type, kTextSize, "Windows98%s", sp1 == 'A' ? " - SE " : "");
            } else {
                std::snprintf(type, kTextSize, "WindowsMe");
            }
            // On this platform the build number is two 16-bit halves, printed high then low:
            // 0x040A08AE gives "( Build 1034 / 2222 )".
            std::snprintf(build, kTextSize, "( Build %d / %d )", static_cast<i32>((v.build >> 16) & 0xFFFF),
                          static_cast<i32>(v.build & 0xFFFF));
            break;
        case 2:
            if (v.major == 3)
                std::snprintf(type, kTextSize, "WindowsNT3.5");
            else if (v.major == 4)
                std::snprintf(type, kTextSize, "WindowsNT4");
            else if (v.major == 5 && v.minor == 0)
                std::snprintf(type, kTextSize, "Windows2000");
            else if (v.major == 5 && v.minor == 1)
                std::snprintf(type, kTextSize, "WindowsXP");
            std::snprintf(build, kTextSize, "Build %d / %s", static_cast<i32>(v.build), v.servicePack.c_str());
            break;
        default:
            std::snprintf(type, kTextSize, "Windows ( %d )", static_cast<i32>(v.platformId));
            break;
    }
}

}  // namespace

void KestLog::WriteSystemInformation()
{
    // The five section writers repeat this test because each is a method of its own that can be
    // called without this one.
    if (!IsOpen()) return;
    WriteHeading("システム情報");
    NewLine();
    WriteBlue("Library Version");
    NewLine();
    Write("　　　[ %s ]", KEST_VERSION_BANNER);
    NewLine();
    NewLine();
    // The clock is read once, while the report is being written, so all six fields belong to the
    // same moment.
    const plat::LocalTime t = plat::GetLocalTime();
    WriteBlue("Boot Time");
    NewLine();
    Write("　　　[ %u年%u月%u日 %u時%u分%u秒 ]", t.year, t.month, t.day, t.hour, t.minute, t.second);
    NewLine();
    NewLine();
    WriteOSInformation();
    WriteDriveInformation();
    WriteMemoryInformation();
    WritePathInformation();
    WriteDisplayInformation();
}

void KestLog::WriteOSInformation()
{
    if (!IsOpen()) return;
    plat::SystemInfoProvider& info = plat::SystemInfo();
    plat::OsVersion v;
    // The second form of the query runs only if the first fails. If both fail, v is never read and
    // the section ends with a single line.
    if (!info.GetVersion(&v, true) && !info.GetVersion(&v, false)) {
        Write("Operation System [ Unknown ]");
        NewLine();
        return;
    }
    // All three start empty because no branch of DescribeVersion fills every one of them; an unset
    // text prints as empty brackets.
    char type[kTextSize] = "", version[kTextSize] = "", build[kTextSize] = "";
    // This must come before DescribeVersion, which overwrites the text for platform 0 and
    // otherwise keeps it.
    std::snprintf(version, sizeof version, "Version %d.%d", static_cast<i32>(v.major), static_cast<i32>(v.minor));
    DescribeVersion(v, type, version, build);
    WriteBlue("Operation System");
    NewLine();
    Write("　　　Type [ %s ]", type);
    NewLine();
    Write("　　　Version [ %s ]", version);
    NewLine();
    Write("　　　Build [ %s ]", build);
    NewLine();
    NewLine();
}

void KestLog::WriteDriveInformation()
{
    if (!IsOpen()) return;
    // Indexed by the drive type number, 0 to 6, so the order of the entries is fixed. Each
    // non-empty entry is a format with one %s for the drive name.
    static const char* const kDriveTexts[] = {
        "　　　%s 不明\n",
        "",  // no root folder: only the line break
        "　　　%s リムーバブルディスク\n",
        "　　　%s ハードディスク\n",
        "　　　%s ネットワークドライブ\n",
        "　　　%s CD-ROM\n",
        "　　　%s RAMディスク\n",
    };
    plat::SystemInfoProvider& info = plat::SystemInfo();
    WriteBlue("Drive Information");
    NewLine();
    const u32 mask = info.LogicalDrives();
    for (u32 bit = 0; bit < 32; ++bit) {
        // Bit 0 stands for A:, bit 1 for B: and so on; a mask of 0x0C lists C: and D:.
        if (!(mask & (1u << bit))) continue;
        const char name[3] = {static_cast<char>('A' + bit), ':', 0};
        const u32 type = info.DriveType(name);
        // The type is unsigned, so this one comparison keeps the index inside the seven entries;
        // larger values get the text for an abnormal drive.
        const char* text = type < 7 ? kDriveTexts[type] : "　　　%s 異常\n";
        if (text[0]) Write(text, name);
        NewLine();
    }
    NewLine();
}

void KestLog::WriteMemoryInformation()
{
    if (!IsOpen()) return;
    // One snapshot supplies the system figures below, so totals and free amounts are taken
    // together.
    const plat::MemoryStatus m = plat::SystemInfo().GetMemoryStatus();
    WriteBlue("Memory Information");
    NewLine();
    Write("　　　Total [ %.3lfMB ]", Megabytes(m.totalPhysical));
    NewLine();
    Write("　　　Free [ %.3lfMB ]", Megabytes(m.freePhysical));
    NewLine();
    Write("　　　Used [ %u%% ]", m.loadPercent);
    NewLine();
    Write("　　　Total PageFile [ %.3lfMB ]", Megabytes(m.totalPageFile));
    NewLine();
    Write("　　　Free PageFile [ %.3lfMB ]", Megabytes(m.freePageFile));
    NewLine();
    Write("　　　Total Virtual [ %.3lfMB ]", Megabytes(m.totalVirtual));
    NewLine();
    Write("　　　Free Virtual [ %.3lfMB ]", Megabytes(m.freeVirtual));
    NewLine();
    NewLine();
    // A build constant, not part of the snapshot, and shown in kilobytes: 1536 bytes would print
    // as 1.500KB.
    Write("　　　Kest Static Work [ %.3lfKB ]", static_cast<f64>(KEST_WORK_AREA_SIZE) / 1024.0);
    NewLine();
    NewLine();
}

void KestLog::WritePathInformation()
{
    if (!IsOpen()) return;
    plat::SystemInfoProvider& info = plat::SystemInfo();
    WriteBlue("Path Information");
    NewLine();
    // The c_str() pointer is used within the same statement, so it stays valid even if the folder
    // text is a temporary string.
    Write("　　　System Directory [ %s ]", info.SystemFolder().c_str());
    NewLine();
    Write("　　　Windows Directory [ %s ]", info.WindowsFolder().c_str());
    NewLine();
    Write("　　　Temp Directory [ %s ]", info.TempFolder().c_str());
    NewLine();
    NewLine();
}

void KestLog::WriteDisplayInformation()
{
    if (!IsOpen()) return;
    plat::SystemInfoProvider& info = plat::SystemInfo();
    // Zeroed first, so a query that writes nothing is reported as 0 x 0 and not as random values.
    int width = 0, height = 0;
    info.ScreenSize(&width, &height);
    WriteBlue("System Information");
    NewLine();
    Write("　Screen Mode");
    NewLine();
    Write("　　　[ %u x %u ]", static_cast<u32>(width), static_cast<u32>(height));
    NewLine();
    static const char* const kBootModes[] = {"　　　[ Normal Boot ]", "　　　[ Safe Mode ]",
                                             "　　　[ Safe Mode with Network ]"};
    const int mode = info.CleanBoot();
    // The mode indexes kBootModes, so a value outside 0 to 2 drops both the caption and the text.
    if (mode >= 0 && mode < 3) {
        Write("　OS Boot Mode");
        NewLine();
        Write("%s", kBootModes[mode]);
        NewLine();
    }
    NewLine();
}
