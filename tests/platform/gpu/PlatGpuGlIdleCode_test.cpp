// label: device
// The code generator's code let go of while it idles: the resident pages of
// a library's code go, the code still runs (mapped back on its use), and the
// process's own data beside its code keeps every byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gpu/gl/PlatGpuGlIdleCode.h"

namespace {

// The resident kB of the code mappings of files whose path holds `name`.
std::uint64_t ResidentCodeKb(const std::string& name)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool code = false;
    std::uint64_t kb = 0;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) == 3 && line.find(':') > line.find(' ')) {
            code = std::string(perms) == "r-xp" && line.find(name) != std::string::npos;
        } else if (code && line.rfind("Rss:", 0) == 0) {
            kb += std::strtoull(line.c_str() + 4, nullptr, 10);
        }
    }
    return kb;
}

int g_written = 0;  // data of this program's own, beside its code

std::string ThisProgram()
{
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

}  // namespace

TEST(GlIdleCode, CodeLeavesTheResidentMemoryAndStillRuns)
{
    volatile double angle = 0.5;
    const double before = std::cos(angle) + std::exp(angle);
    ASSERT_GT(ResidentCodeKb("libm"), 0u);
    EXPECT_GT(plat::gl::GlDropIdleCode("libm"), 0u);
    EXPECT_LT(ResidentCodeKb("libm"), 64u);  // at most what the check itself mapped back
    EXPECT_EQ(std::cos(angle) + std::exp(angle), before);
}

TEST(GlIdleCode, DataBesideTheCodeKeepsItsBytes)
{
    const std::string self = ThisProgram();
    ASSERT_FALSE(self.empty());
    g_written = 0x5eed;
    static std::string kept(5000, 'k');  // on the heap, written at the start
    EXPECT_GT(plat::gl::GlDropIdleCode(self), 0u);
    EXPECT_EQ(g_written, 0x5eed);
    EXPECT_EQ(kept, std::string(5000, 'k'));
    EXPECT_EQ(plat::gl::GlDropIdleCode("no library of that name"), 0u);
}
