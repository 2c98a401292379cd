/*
 * Collects facts about the machine from uname, sysinfo and the environment, and puts them into the
 * form the engine expects. Callers go through SystemInfo, which picks the replacement provider if
 * one is set and the built-in one otherwise. The screen size comes from a separately registered
 * function, and folders pass through ToEnginePath.
 */
#include "platform/os/PlatSystemInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/os/PlatPath.h"

namespace plat {
namespace {

std::atomic<DisplaySizeSource> g_displaySize{nullptr};

// This system reports itself as the NT line with the kernel's version
// numbers; the service-pack text names the kernel.
class OwnSystemInfo : public SystemInfoProvider {
public:
    bool GetVersion(OsVersion* out, bool /*extended*/) override
    {
        utsname name;
        if (uname(&name) != 0) return false;
        unsigned major = 0, minor = 0, patch = 0;
        // A release of "6.8.0-45-generic" gives 6, 8 and 0; parts that cannot be read stay 0.
        std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch);
        out->platformId = 2;
        out->major = major;
        out->minor = minor;
        out->build = patch;
        out->servicePack = std::string(name.sysname) + " " + name.release;
        return true;
    }

    std::uint32_t LogicalDrives() override { return 1u << 2; }  // the root as C:

    // Matches LogicalDrives: C is a fixed disk, any other letter has no root folder.
    std::uint32_t DriveType(const char* name) override { return (name[0] == 'C') ? 3 : 1; }

    MemoryStatus GetMemoryStatus() override
    {
        MemoryStatus status;
        struct sysinfo info;
        if (sysinfo(&info) != 0) return status;
        // The kernel counts memory in blocks of mem_unit bytes; 0 is taken as single bytes.
        const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        status.totalPhysical = info.totalram * unit;
        status.freePhysical = (info.freeram + info.bufferram) * unit;
        status.totalPageFile = info.totalswap * unit;
        status.freePageFile = info.freeswap * unit;
        // Virtual memory is reported as physical memory plus swap.
        status.totalVirtual = status.totalPhysical + status.totalPageFile;
        status.freeVirtual = status.freePhysical + status.freePageFile;
        // Guards the division. With 8000 bytes in total and 2000 free, the load is 6000 * 100 /
        // 8000 = 75.
        if (status.totalPhysical)
            status.loadPercent =
                static_cast<std::uint32_t>((status.totalPhysical - status.freePhysical) * 100 / status.totalPhysical);
        return status;
    }

    std::string SystemFolder() override { return ToEnginePath("/usr/lib"); }
    std::string WindowsFolder() override { return ToEnginePath("/usr"); }

    std::string TempFolder() override
    {
        const char* tmp = std::getenv("TMPDIR");
        return ToEnginePath(tmp && tmp[0] == '/' ? tmp : "/tmp");
    }

    void ScreenSize(int* width, int* height) override
    {
        *width = *height = 0;
        // Loaded once into a local, so the pointer tested is the one called even if another thread
        // changes the source.
        if (const DisplaySizeSource source = g_displaySize.load()) source(width, height);
    }

    int CleanBoot() override { return 0; }
};

OwnSystemInfo g_own;
// Not owned: a replacement must live until it is taken out again.
SystemInfoProvider* g_provider = nullptr;

}  // namespace

SystemInfoProvider& SystemInfo()
{
    return g_provider ? *g_provider : g_own;
}

void SetSystemInfoProvider(SystemInfoProvider* provider)
{
    g_provider = provider;
}

void SetDisplaySizeSource(DisplaySizeSource source)
{
    g_displaySize.store(source);
}

}  // namespace plat
