// What the system says about itself, for the engine's system report. The
// answers come from a provider: the system's own by default, a fake one in
// tests. Texts are in engine form (Shift-JIS, folders with backslashes).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The version record: platform 0 (oldest), 1 (the 9x line), 2 (the NT
// line); the build number and the service-pack text as the system gives them.
struct OsVersion {
    std::uint32_t platformId = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::string servicePack;
};

struct MemoryStatus {
    std::uint32_t loadPercent = 0;
    std::uint64_t totalPhysical = 0, freePhysical = 0;
    std::uint64_t totalPageFile = 0, freePageFile = 0;
    std::uint64_t totalVirtual = 0, freeVirtual = 0;
};

// Drive types: 0 unknown, 1 no root folder, 2 removable, 3 fixed, 4 remote,
// 5 CD-ROM, 6 RAM disk.
class SystemInfoProvider {
public:
    virtual ~SystemInfoProvider() = default;
    // The extended record first; false when the system refuses that form.
    virtual bool GetVersion(OsVersion* out, bool extended) = 0;
    // One bit per drive letter, A: lowest.
    virtual std::uint32_t LogicalDrives() = 0;
    virtual std::uint32_t DriveType(const char* name) = 0;
    // The volume label of a drive's disc ("E:\\"); false (label untouched)
    // when it has none to read.
    virtual bool VolumeLabel(const char* root, std::string* label)
    {
        static_cast<void>(root);
        static_cast<void>(label);
        return false;
    }
    virtual MemoryStatus GetMemoryStatus() = 0;
    virtual std::string SystemFolder() = 0;
    virtual std::string WindowsFolder() = 0;
    virtual std::string TempFolder() = 0;
    virtual void ScreenSize(int* width, int* height) = 0;
    // 0 normal, 1 safe mode, 2 safe mode with network.
    virtual int CleanBoot() = 0;
};

SystemInfoProvider& SystemInfo();
// Replaces the provider (null: the system's own again).
void SetSystemInfoProvider(SystemInfoProvider* provider);

// The system's own provider takes the screen size from the window part,
// which sits above this one and hands its measure over here. Without one
// the size is 0 x 0.
using DisplaySizeSource = void (*)(int* width, int* height);
void SetDisplaySizeSource(DisplaySizeSource source);

}  // namespace plat
