// Kest3D screen projection through the active camera.
#include "Kest3D.h"
#include "Kest3DSceneHooks.h"
#include "KestMatrix.h"
#include "KestVector2.h"
#include "KestVector3.h"

namespace {

// Integer halves of the kept viewport, as floats.
void Halves(f32* hw, f32* hh)
{
    *hw = f32(g_kest3D->viewport.width >> 1);
    *hh = f32(g_kest3D->viewport.height >> 1);
}

// Turns pixel x, y and depth s[2] into clip coordinates, then through m. With a viewport at x 0
// and 640 wide, s[0] = 480 gives (480 - 320) / 320 = 0.5; y is negated because screen rows count
// downwards. The halves are divisors, so the viewport must be at least 2 pixels each way.
void Unproject(KestVector3* out, const f32* s, const KestMatrix* m)
{
    const plat::GpuViewport& v = g_kest3D->viewport;
    f32 hw, hh;
    Halves(&hw, &hh);
    out->x = (s[0] - (f32(v.x) + hw)) / hw;
    out->y = -((s[1] - (f32(v.y) + hh)) / hh);
    out->z = s[2];
    out->TransformCoord(m);
}

}  // namespace

// The point is transformed in place, so the caller's world position is overwritten.
void Kest3D::WorldToScreen(KestVector3* point, KestVector2* screen)
{
    KestMatrix viewProjection;
    Kest3DSceneHooks::GetCameraMatrices(nullptr, nullptr, &viewProjection, nullptr);
    point->TransformCoord(&viewProjection);
    const plat::GpuViewport& v = g_kest3D->viewport;
    f32 hw, hh;
    Halves(&hw, &hh);
    screen->x = f32(v.x) + hw + hw * point->x;
    screen->y = (f32(v.y) + hh) - hh * point->y;
}

void Kest3D::ScreenToWorld(KestVector3* out, const f32* screen)
{
    KestMatrix inverse;
    Kest3DSceneHooks::GetCameraMatrices(nullptr, nullptr, nullptr, &inverse);
    Unproject(out, screen, &inverse);
}

void Kest3D::ScreenToView(KestVector3* out, const f32* screen)
{
    KestMatrix projection;
    Kest3DSceneHooks::GetCameraMatrices(&projection, nullptr, nullptr, nullptr);
    // Only the projection is undone, so the result stays in camera space.
    projection.Inverse();
    Unproject(out, screen, &projection);
}
