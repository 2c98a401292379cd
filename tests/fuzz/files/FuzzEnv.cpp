#include "FuzzEnv.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "KestFile.h"
#include "KestLZSS.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/os/PlatPath.h"

const std::string& FuzzStartEngine()
{
    static std::string folder;
    if (!folder.empty()) return folder;
    char pattern[] = "/tmp/kest-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || !KestSystem::ReserveWorkArea()) abort();
    folder = pattern;
    KestSystem::WriteDefaults(nullptr);
    std::snprintf(g_system->moduleFolder, sizeof g_system->moduleFolder, "%s", plat::ToEnginePath(folder).c_str());
    KestSystem::ResetCurrentDirectory();
    if (!KestStartManager(KestMemory::Initialize) || !KestMemory::SetWorkArea(4u << 20, true)) abort();
    KestStartManager(KestFile::Initialize);
    KestStartManager(KestLZSS::Initialize);
    return folder;
}

void FuzzWriteFile(const char* path, const std::uint8_t* data, std::size_t size)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

void FuzzCheckHeap()
{
    if (KestMemory::GetBlock()->used != 0 || !KestMemory::CheckGuard()) {
        std::fprintf(stderr, "engine heap: %u bytes left in use or a guard broken\n", KestMemory::GetBlock()->used);
        abort();
    }
    // What a frame would do: free blocks join again.
    KestMemory::MergeFreeBlocks();
}
