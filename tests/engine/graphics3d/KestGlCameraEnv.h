// The gl device seen through a camera at (0, 0, -5) looking at the origin
// (60-degree field, 4:3), with a depth buffer and the game's depth and
// culling states, for tests that look at the pixels of 3D draws. At the
// origin's distance one world unit is about 83 pixels.
#pragma once

#include <functional>

#include "../graphics/KestGlDeviceEnv.h"

#include "Kest3DConstants.h"
#include "KestCamera.h"
#include "KestManagerStart.h"
#include "KestSystemBlock.h"
#include "platform/gpu/PlatGpuShot.h"

constexpr u32 kClear = 0xFF000000;

class KestGlCameraEnv : public KestGlDeviceEnv {
protected:
    void SetUp() override
    {
        KestGlDeviceEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
        plat::GpuDevice* device = Kest3D::GetDevice();
        ASSERT_EQ(device->CreateDepthStencilSurface(640, 480, plat::kFmtD24S8, 0, 0, false, &depth_), plat::kGpuOk);
        device->SetDepthStencilSurface(depth_);
        camera_ = KestCamera::Create();
        KestCamera::CreateProjection(camera_, 1.0471976f, 1.0f, 1000.0f, 1.3333334f);
        LookFrom(-5);
        Kest3D::SetRenderState(KestRS::ZEnable, 1);
        Kest3D::SetRenderState(KestRS::ZWriteEnable, 1);
        Kest3D::SetRenderState(KestRS::CullMode, KestCull::CCW);
    }
    void TearDown() override
    {
        KestCamera::Finalize();
        Kest3D::GetDevice()->SetDepthStencilSurface(nullptr);
        if (depth_) depth_->Release();
        KestGlDeviceEnv::TearDown();
    }
    // The camera on the z axis at z, looking at the origin.
    void LookFrom(f32 z)
    {
        KestCamera::TransformReset(camera_);
        const KestVector3 eye(0, 0, z), target(0, 0, 0);
        KestCamera::LookAt(camera_, &eye, &target, nullptr);
        KestCamera::Update(camera_);
        Kest3D::SetCamera(camera_);
    }
    // One frame: clear, the draws inside the scene, then the pixels read.
    void Frame(const std::function<void()>& draws)
    {
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, kClear, 1.0f, 0, nullptr));
        ASSERT_TRUE(Kest3D::BeginScene());
        draws();
        Kest3D::EndScene();
        ReadFrame();
    }
    void Shot(const char* name)
    {
        plat::GpuWritePng(TempPath(name), frame_.data(), width_, u32(frame_.size() / width_));
    }
    plat::GpuSurface* depth_ = nullptr;
    KestHandle camera_ = KEST_NONE;
};
