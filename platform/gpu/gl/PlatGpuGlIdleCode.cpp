// The code generator's idle code (see PlatGpuGlIdleCode.h).
#include "platform/gpu/gl/PlatGpuGlIdleCode.h"

#include <sys/mman.h>

#include <cstdio>
#include <fstream>

namespace plat::gl {

std::size_t GlDropIdleCode(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::size_t dropped = 0;
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        // Only code (read and execute, never written, not shared): data and
        // read-only data after relocation hold the process's own bytes.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3) continue;
        if (std::string(perms) != "r-xp" || line.find(library) == std::string::npos) continue;
        if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) dropped += to - from;
    }
    return dropped;
}

}  // namespace plat::gl
