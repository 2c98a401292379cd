/*
 * Measures how far a captured frame is from a reference PNG and turns that share into a pass or a
 * failure of the running test. The check either writes the shot out or compares it, and only a
 * failed comparison leaves a copy behind. A reference that cannot be used counts as wholly
 * different, so it fails like a wrong picture.
 */
#include "GameReference.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/d3dx/PlatImage.h"

std::string TestSourcePath(const std::string& relative)
{
    return std::string(KEST_TESTS_SOURCE_DIR) + "/" + relative;
}

std::string E2eReferenceFolder()
{
    return TestSourcePath("e2e/references");
}

double GameShotDiffering(const GameShot& shot, const std::string& referencePath, int tolerance)
{
    std::ifstream in(referencePath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    plat::Image reference;
    if (data.empty() || plat::DecodeImageFromFileInMemory(data.data(), data.size(), &reference, nullptr) != plat::kOk)
        return 1.0;
    // Equal widths and equal pixel totals imply equal heights; refusing an empty shot keeps the
    // division at the end from being by zero.
    if (reference.width != shot.width || reference.pixels.size() != shot.pixels.size() || shot.pixels.empty())
        return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        const u32 a = shot.pixels[i], b = reference.pixels[i];
        // Shifts 0, 8 and 16 leave the top byte out. With tolerance 48, 0x40 against 0x10 passes
        // (48) and 0x41 counts (49); the break counts a pixel once.
        for (u32 s = 0; s < 24; s += 8) {
            const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
            if (d > tolerance || d < -tolerance) {
                ++off;
                break;
            }
        }
    }
    return static_cast<double>(off) / static_cast<double>(shot.pixels.size());
}

namespace {

// A folder of the failing test's own in the temporary folder, which no
// other run (a concurrent one, or the same test again) writes into, and
// the shot's path in it; empty when no folder could be made.
std::string KeptShotPath(const std::string& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string label = test ? std::string(test->test_suite_name()) + "." + test->name() : "shot";
    // Parameterised tests have slashes in their names, which would name parent folders that
    // mkdtemp does not create.
    std::replace(label.begin(), label.end(), '/', '_');
    std::string pattern = (std::filesystem::temp_directory_path() / ("orvellis-shots-" + label + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder.
    if (!mkdtemp(pattern.data())) return {};
    return pattern + "/" + name;
}

}  // namespace

void ExpectLooksLike(const GameShot& shot, const std::string& folder, const std::string& name)
{
    if (const char* dir = std::getenv("KEST_WRITE_REFERENCES")) {
        EXPECT_TRUE(shot.SavePng(std::string(dir) + "/" + name)) << name;
        return;
    }
    const double share = GameShotDiffering(shot, folder + "/" + name, 48);
    // Exactly 2% already fails.
    if (share >= 0.02) {
        const std::string kept = KeptShotPath(name);
        if (!kept.empty()) shot.SavePng(kept);
        ADD_FAILURE() << name << ": " << share * 100 << "% of the pixels differ; the shot is kept as " << kept;
    }
}
