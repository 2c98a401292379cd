// label: surface
// Surfaces on the OpenGL device, headless.
#include "KestGlDeviceEnv.h"

#include <string>

#include "KestTestPictures.h"

namespace {

using KestSurfaceGl = KestGlDeviceEnv;

TEST_F(KestSurfaceGl, APictureSurfaceIsCopiedOntoTheBackBufferAndStaysAfterAReset)
{
    WriteFile("data/texture/sky.tga", KestTestTga(8, 4, 0xFF336699));
    const KestHandle picture = KestSurface::CreateFromFile("sky.tga", 0, 0);
    const KestHandle back = KestSurface::GetBackBuffer();
    ASSERT_NE(picture, KEST_NONE);
    ASSERT_NE(back, KEST_NONE);
    // Twice the size, with the nearest texel.
    const KestWinRect at{100, 50, 116, 58};
    ASSERT_TRUE(KestSurface::Copy(back, &at, picture, nullptr));
    ReadFrame();
    EXPECT_EQ(At(100, 50), 0x336699u);
    EXPECT_EQ(At(115, 57), 0x336699u);
    EXPECT_EQ(At(116, 57), kBackground & 0xFFFFFF);
    EXPECT_EQ(At(100, 58), kBackground & 0xFFFFFF);

    // After a reset the picture is loaded again and the back buffer's slot
    // points at the new back buffer.
    Kest3D::ResetDevice(1);
    ASSERT_TRUE(Kest3D::Clear(KestClear::Target, kBackground, 1.0f, 0, nullptr));
    const KestWinRect again{0, 0, 8, 4};
    ASSERT_TRUE(KestSurface::Copy(back, &again, picture, nullptr));
    ReadFrame();
    EXPECT_EQ(At(7, 3), 0x336699u);
    EXPECT_EQ(At(8, 3), kBackground & 0xFFFFFF);
}

}  // namespace
