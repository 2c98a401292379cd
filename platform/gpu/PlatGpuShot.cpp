/*
 * Decides which presented frames are captured and writes their pixels as PNG. A plan is parsed
 * from text once, on first use, and kept in a function-local static, which every GpuShotDue call
 * steps by one frame. SetGpuShotPlan replaces the whole plan, and with it the frame count.
 */
#include "platform/gpu/PlatGpuShot.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/os/PlatPath.h"

namespace plat {

namespace {

struct ShotPlan {
    std::string folder;
    std::set<std::uint64_t> frames;
    std::uint64_t frame = 0;
};

ShotPlan Parse(const char* plan)
{
    ShotPlan p;
    if (!plan) return p;
    const std::string text = plan;
    // The last colon splits the text, so the folder may itself contain colons.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return p;
    p.folder = FromStartFolder(text.substr(0, colon));
    const char* cursor = text.c_str() + colon + 1;
    while (*cursor) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(cursor, &end, 10);
        // Text that is not a number ends the list and keeps the frames read so far: "3,7,x" gives
        // 3 and 7.
        if (end == cursor) break;
        p.frames.insert(n);
        cursor = *end == ',' ? end + 1 : end;
    }
    return p;
}

ShotPlan& Plan()
{
    static ShotPlan plan = Parse(std::getenv("KEST_SHOT"));
    return plan;
}

}  // namespace

void SetGpuShotPlan(const char* plan)
{
    Plan() = Parse(plan);
}

bool GpuShotDue(std::string* path)
{
    ShotPlan& p = Plan();
    // Counting comes before the test, so the first call is frame 1.
    ++p.frame;
    if (p.folder.empty() || p.frames.count(p.frame) == 0) return false;
    char name[32];
    std::snprintf(name, sizeof name, "/shot_%06llu.png", static_cast<unsigned long long>(p.frame));
    *path = p.folder + name;
    return true;
}

bool GpuWritePng(const std::string& path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
        rgb[i * 3] = std::uint8_t(pixels[i] >> 16);
        rgb[i * 3 + 1] = std::uint8_t(pixels[i] >> 8);
        rgb[i * 3 + 2] = std::uint8_t(pixels[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

}  // namespace plat
