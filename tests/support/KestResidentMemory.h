// The resident memory of this process, for tests and benchmarks that see
// memory go back to the system or stay.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>

// The resident memory of this process in kilobytes; 0 when it cannot be read.
inline std::uint64_t KestResidentKb()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 1024;
}
