// The services of the 3D layer that the device calls on: handing a camera
// to the device, reading the active camera's matrices, switching a light.
// The camera and light classes stand above the device (engine/graphics3d)
// and register their functions here when they start; the device calls
// through this class only, so the graphics layer never names a class of
// the layer above it. A service nobody registered does nothing.
#pragma once

#include "KestTypes.h"

class KestMatrix;

class Kest3DSceneHooks {
public:
    using CameraToDevice = void (*)(KestHandle camera);
    using CameraMatrices = void (*)(KestMatrix* projection, KestMatrix* view, KestMatrix* viewProjection,
                                    KestMatrix* inverseViewProjection);
    using LightEnable = u32 (*)(u32 index, u8 enable);

    // The camera class's start registers its two services.
    static void SetCameraServices(CameraToDevice toDevice, CameraMatrices matrices);
    // The light class's start registers its switch, its end takes it back
    // (null).
    static void SetLightService(LightEnable enable);

    // The camera `camera` becomes the device's (nothing without a camera class).
    static void SendCamera(KestHandle camera);
    // The active camera's matrices into the non-null outputs (left as they
    // are without a camera class).
    static void GetCameraMatrices(KestMatrix* projection, KestMatrix* view, KestMatrix* viewProjection,
                                  KestMatrix* inverseViewProjection);
    // Light `index` on or off: the light class's result, 0 without it.
    static u32 EnableLight(u32 index, u8 enable);
};
