// The model tests' fixture.
#pragma once

#include <string>

#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestXFixtures.h"

#include "Kest3D.h"
#include "KestCamera.h"
#include "KestLight.h"
#include "KestModel.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpuShot.h"

// Models with their textures and the game's camera on the null device.
class KestModelTest : public KestNullDeviceEnv {
protected:
    // Set in the constructor so that the value is already there when SetUp calls the base.
    KestModelTest() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        const u32 texel[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        WriteFile("data/texture/quad.png", "");
        ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/quad.png"), texel, 2, 2));
        WriteFile("data/model/two.x", kXTwoFrames);
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
        ASSERT_TRUE(KestStartManager(KestLight::Initialize));
        // Must come before Initialize. A derived test sets modelSlots_ before this SetUp runs; 0
        // skips the call.
        if (modelSlots_) KestModel::SetSlotCount(modelSlots_);
        ASSERT_TRUE(KestStartManager(KestModel::Initialize));
        camera_ = KestCamera::Create();
        // 1.0471976 is pi / 3, a 60-degree angle, and 1.3333334 is a 4:3 aspect.
        KestCamera::CreateProjection(camera_, 1.0471976f, 1.0f, 1000.0f, 1.3333334f);
        KestCamera::TransformReset(camera_);
        const KestVector3 eye(0, 10, -7), target(0, 0, 0);
        KestCamera::LookAt(camera_, &eye, &target, nullptr);
        KestCamera::Update(camera_);
        Kest3D::SetCamera(camera_);
    }
    void TearDown() override
    {
        // Reverse of the order in SetUp. GoogleTest also runs this after a fatal failure in SetUp,
        // so some managers may not have been started.
        KestModel::Finalize();
        KestLight::Finalize();
        KestCamera::Finalize();
        KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    static KestHandle Load(const std::string& image)
    {
        return KestModel::CreateFromMemory(image.data(), u32(image.size()));
    }
    static const KestModelMeshContainer* Container(const plat::XFrame* f)
    {
        // The cast is unchecked: the frame must be non-null and its container really of this type.
        // A null container stays null.
        return static_cast<const KestModelMeshContainer*>(f->meshContainer);
    }
    // Resets first, so poses replace each other instead of adding up; the update comes last to
    // take in the new position.
    static void Pose(KestHandle h, f32 x, f32 y, f32 z, f32 time = 0.0f)
    {
        KestModel::TransformReset(h);
        KestModel::SetPosition(h, x, y, z);
        KestModel::TransformUpdate(h, time);
    }
    u32 modelSlots_ = 0;
    KestHandle camera_ = KEST_NONE;
};
