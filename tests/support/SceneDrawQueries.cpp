/*
 * Answers questions about one frame's recorded draws by scanning the list, and writes a plain grey
 * picture for tests that need a texture on disk.
 */
#include "SceneDrawQueries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gpu/PlatGpuShot.h"

int FadeSquareAlpha(const std::vector<GameDraw>& draws)
{
    // Goes from the last draw to the first, so of several full-screen squares the latest one
    // answers. A colour of 0x80000000 gives 128.
    for (auto d = draws.rbegin(); d != draws.rend(); ++d) {
        if (d->handle == KEST_NONE && d->screen && d->position.w >= 640.0f && d->position.h >= 480.0f)
            return static_cast<int>(d->colour >> 24);
    }
    return -1;
}

std::vector<GameDraw> DrawsOf(const std::vector<GameDraw>& draws, const std::string& texture)
{
    std::vector<GameDraw> found;
    for (const GameDraw& d : draws)
        if (d.texture == texture) found.push_back(d);
    return found;
}

bool AnyPictureOnScreen(const std::vector<GameDraw>& draws)
{
    // A picture that merely touches an edge does not count: x = -32 with w = 32 ends at 0.
    for (const GameDraw& d : draws)
        if (d.handle != KEST_NONE && d.position.x < 640.0f && d.position.x + d.position.w > 0.0f) return true;
    return false;
}

void WriteTestPicture(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<u32> picture(16 * 16, 0xFF808080);
    // A failed assertion returns from this helper only, so the caller carries on unless it checks
    // for a fatal failure.
    ASSERT_TRUE(plat::GpuWritePng(path, picture.data(), 16, 16)) << path;
}
