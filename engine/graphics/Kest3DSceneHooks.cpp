/*
 * Keeps the function pointers registered for camera and light work and forwards calls to them. The
 * two camera pointers are replaced together, the light pointer by itself. Every forwarder tests
 * its pointer first, so before registration matrix outputs stay untouched and the light switch
 * answers 0.
 */
#include "Kest3DSceneHooks.h"

namespace {

Kest3DSceneHooks::CameraToDevice s_cameraToDevice = nullptr;
Kest3DSceneHooks::CameraMatrices s_cameraMatrices = nullptr;
Kest3DSceneHooks::LightEnable s_lightEnable = nullptr;

}  // namespace

void Kest3DSceneHooks::SetCameraServices(CameraToDevice toDevice, CameraMatrices matrices)
{
    s_cameraToDevice = toDevice;
    s_cameraMatrices = matrices;
}

void Kest3DSceneHooks::SetLightService(LightEnable enable)
{
    s_lightEnable = enable;
}

void Kest3DSceneHooks::SendCamera(KestHandle camera)
{
    if (s_cameraToDevice) s_cameraToDevice(camera);
}

void Kest3DSceneHooks::GetCameraMatrices(KestMatrix* projection, KestMatrix* view, KestMatrix* viewProjection,
                                         KestMatrix* inverseViewProjection)
{
    if (s_cameraMatrices) s_cameraMatrices(projection, view, viewProjection, inverseViewProjection);
}

u32 Kest3DSceneHooks::EnableLight(u32 index, u8 enable)
{
    return s_lightEnable ? s_lightEnable(index, enable) : 0;
}
