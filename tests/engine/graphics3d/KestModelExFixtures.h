// A small skinned and animated model for the tests of the skinned model
// class, in the text form of the .x format.
#pragma once

#include <string>

#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"

#include "KestAnimation.h"
#include "KestCamera.h"
#include "KestLight.h"
#include "KestMemory.h"
#include "KestModelEx.h"
#include "KestShaderFx.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpuShot.h"

// A skinned, animated model. "Root" (moved by 1, 2, 3) holds the skinned
// quad "Body" (textured, corners 0 and 1 on Root, 2 and 3 on Arm) and, read
// after the frame, the top-level triangle "Extra" without normals; its
// children are "Arm" (moved up by 1, with the child "Hand") and "Tail".
// "Walk" animates Arm only (position x 0, 10, 0 at ticks 0, 10, 20;
// rotation from identity to a quarter turn about y at 0 and 10); "Pose"
// gives Root one matrix key at tick 30; "Sway" has a track for every frame,
// two for Hand and one for a frame that does not exist (named by a named
// key object, whose keys are then not read).
inline constexpr char kXModelEx[] = R"(xof 0303txt 0032
Material Skin {
 1.0;0.5;0.25;0.8;;
 10.0;
 0.0;0.0;0.0;;
 0.0;0.0;0.0;;
 TextureFilename { "maps\skin.png"; }
}
Frame Root {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 1.0,2.0,3.0,1.0;; }
 Mesh Body {
  4;
  0.0;0.0;0.0;, 0.0;2.0;0.0;, 1.0;2.0;0.0;, 1.0;0.0;0.0;;
  2;
  3;0,1,2;,
  3;0,2,3;;
  MeshNormals { 1; 0.0;0.0;-1.0;; 2; 3;0,0,0;, 3;0,0,0;; }
  MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }
  MeshMaterialList { 1; 2; 0,0;; { Skin } }
  XSkinMeshHeader { 1; 1; 2; }
  SkinWeights { "Root"; 2; 0,3; 1.0,1.0; 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
  SkinWeights { "Arm"; 2; 1,2; 1.0,1.0; 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,-1.0,0.0,1.0;; }
 }
 Frame Arm {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,1.0,0.0,1.0;; }
  Frame Hand { }
 }
 Frame Tail { }
}
Mesh Extra {
 3;
 0.0;0.0;0.0;, 0.0;0.0;4.0;, 2.0;0.0;0.0;;
 1;
 3;0,1,2;;
}
AnimationSet Walk {
 Animation {
  { Arm }
  AnimationKey { 2; 3; 0;3;0.0,0.0,0.0;;, 10;3;10.0,0.0,0.0;;, 20;3;0.0,0.0,0.0;;; }
  AnimationKey { 0; 2; 0;4;1.0,0.0,0.0,0.0;;, 10;4;0.7071068,0.0,0.7071068,0.0;;; }
 }
}
AnimationSet Pose {
 Animation {
  { Root }
  AnimationKey { 4; 1; 30;16;2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,2.0,0.0, 5.0,0.0,0.0,1.0;;; }
 }
}
AnimationSet Sway {
 Animation { { Root } AnimationKey { 1; 1; 0;3;1.0,1.0,1.0;;; } }
 Animation { { Arm } AnimationKey { 2; 2; 0;3;0.0,0.0,0.0;;, 8;3;0.0,4.0,0.0;;; } }
 Animation { { Tail } }
 Animation { { Hand } AnimationKey { 2; 1; 0;3;0.0,0.0,1.0;;; } }
 Animation { { Hand } AnimationKey { 2; 1; 0;3;0.0,0.0,9.0;;; } }
 Animation { AnimationKey Ghost { 2; 1; 0;3;0.0,0.0,0.0;;; } }
}
)";

// The skinned model class on the null device with what it uses (curves,
// textures with "skin.png" in the texture folder, cameras, lights,
// effects); a derived fixture may set slots_ in its constructor.
class KestModelExEnv : public KestNullDeviceEnv {
protected:
    KestModelExEnv() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        const u32 texel[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        WriteFile("data/texture/skin.png", "");
        ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/skin.png"), texel, 2, 2));
        ASSERT_TRUE(KestStartManager(KestAnimation::Initialize));
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
        ASSERT_TRUE(KestStartManager(KestLight::Initialize));
        ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
        if (slots_ != KEST_NONE) KestModelEx::SetMaxCount(slots_);
        ASSERT_TRUE(KestStartManager(KestModelEx::Initialize));
        heapBefore_ = KestMemory::GetBlock()->used;
    }
    void TearDown() override
    {
        KestModelEx::Finalize();
        KestShaderFx::Finalize();
        KestLight::Finalize();
        KestCamera::Finalize();
        KestTexture::Finalize();
        KestAnimation::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    static KestHandle Load(const std::string& image)
    {
        return KestModelEx::CreateFromMemory(image.data(), u32(image.size()), 1, 1, 1);
    }

    u32 slots_ = KEST_NONE;
    u32 heapBefore_ = 0;
};
