#include "Game3D.h"

#include "GameColours.h"
#include "Kest3D.h"
#include "KestCamera.h"
#include "KestSurface.h"

namespace {

// A 16-bit depth surface the size of the screen, depth test and write on,
// counter-clockwise faces culled, and the one camera.
constexpr u32 kDepthWidth = static_cast<u32>(kScreen.w);
constexpr u32 kDepthHeight = static_cast<u32>(kScreen.h);
constexpr f32 kCameraFov = 1.0471976f;
constexpr f32 kCameraNear = 1.0f;
constexpr f32 kCameraFar = 1000.0f;
constexpr f32 kCameraAspect = 4.0f / 3.0f;

}  // namespace

KestHandle GameDepthSurface = KEST_NONE;
KestHandle GameCamera = KEST_NONE;
KestVector3 CameraEye;
KestVector3 CameraTarget;

void Game_Setup3D()
{
    // A stage start makes the set-up again; the previous depth surface and
    // camera are given back first so that stages do not pile up slots.
    KestSurface::Release(GameDepthSurface);
    KestCamera::Release(GameCamera);
    GameCamera = KEST_NONE;
    GameDepthSurface = KEST_NONE;

    GameDepthSurface = KestSurface::CreateDepthStencil(kDepthWidth, kDepthHeight, KestFormatCode::Depth16);
    Kest3D::SetDepthStencilSurface(GameDepthSurface);

    Kest3D::SetRenderState(KestRS::ZEnable, KestZB::True);
    Kest3D::SetRenderState(KestRS::ZWriteEnable, 1);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::CCW);

    GameCamera = KestCamera::Create();
    KestCamera::CreateProjection(GameCamera, kCameraFov, kCameraNear, kCameraFar, kCameraAspect);
    KestCamera::TransformReset(GameCamera);

    CameraEye = kRestEye;
    CameraTarget.Set(0.0f, 0.0f, 0.0f);
    KestCamera::LookAt(GameCamera, &CameraEye, &CameraTarget, nullptr);
    KestCamera::Update(GameCamera);
    Kest3D::SetCamera(GameCamera);
}
