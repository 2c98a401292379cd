// label: graphics3d
#include <string>

#include "../graphics/KestGlDeviceEnv.h"
#include "KestManagerStart.h"
#include "KestXFixtures.h"

#include "Kest3DConstants.h"
#include "KestAnimation.h"
#include "KestCamera.h"
#include "KestLight.h"
#include "KestModelEx.h"
#include "KestShaderFx.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

constexpr u32 kClear = 0xFF000000;

// Two-bone skinning: the blend indices arrive as a colour (bytes read
// blue, green, red, alpha), so the first index is the blue channel.
const char kSkinFx[] = R"(effect 1
parameter float4x4 mTransform;
parameter float4x4 mBoneMatrixArray[32];
vertex Skin {
in vec4 a_position;
in float a_blendWeight;
in vec4 a_blendIndices;
void main() {
    ivec4 i = ivec4(a_blendIndices.zyxw * 255.0 + 0.5);
    vec4 p = vec4(a_position.xyz, 1.0);
    vec4 w = (mBoneMatrixArray[i.x] * p) * a_blendWeight + (mBoneMatrixArray[i.y] * p) * (1.0 - a_blendWeight);
    gl_Position = mTransform * w;
}
}
fragment Red { out vec4 c; void main() { c = vec4(1.0, 0.0, 0.0, 1.0); } }
technique T { pass P { vertex Skin; fragment Red; } }
)";

// Skinned models through their effect on the gl device, seen from
// (0, 0, -5) with a 60-degree field: a unit at z = 0 spans about 83 pixels.
class KestModelExGl : public KestGlDeviceEnv {
protected:
    void SetUp() override
    {
        KestGlDeviceEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestAnimation::Initialize));
        ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
        ASSERT_TRUE(KestStartManager(KestLight::Initialize));
        ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
        ASSERT_TRUE(KestStartManager(KestModelEx::Initialize));
        const KestHandle camera = KestCamera::Create();
        KestCamera::CreateProjection(camera, 1.0471976f, 1.0f, 1000.0f, 1.3333334f);
        KestCamera::TransformReset(camera);
        const KestVector3 eye(0, 0, -5), target(0, 0, 0);
        KestCamera::LookAt(camera, &eye, &target, nullptr);
        KestCamera::Update(camera);
        Kest3D::SetCamera(camera);
        Kest3D::SetRenderState(KestRS::CullMode, KestCull::CCW);
    }
    void TearDown() override
    {
        KestModelEx::Finalize();
        KestShaderFx::Finalize();
        KestLight::Finalize();
        KestCamera::Finalize();
        KestAnimation::Finalize();
        KestGlDeviceEnv::TearDown();
    }
    // The screen pixel of a point at z = 0.
    u32 AtWorld(f32 x, f32 y) const { return At(u32(320 + x * 83.14f), u32(240 - y * 83.14f)); }
    void Frame(KestHandle h)
    {
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target, kClear, 1.0f, 0, nullptr));
        ASSERT_TRUE(Kest3D::BeginScene());
        drawn_ = KestModelEx::Rendering(h);
        Kest3D::EndScene();
        ReadFrame();
    }
    u32 drawn_ = 0;
};

TEST_F(KestModelExGl, BonesBendTheSkinnedStrip)
{
    const std::string image = kXSkinned;
    const KestHandle h = KestModelEx::CreateFromMemory(image.data(), u32(image.size()), 1, 1, 1);
    ASSERT_NE(h, KEST_NONE);
    ASSERT_TRUE(KestModelEx::SetEffectFromMemory(h, kSkinFx, u32(sizeof kSkinFx - 1), -1));
    KestModelEx::SetParameterMask(h, KEST_SHADER_MASK_TRANSFORM | KEST_SHADER_MASK_BONES, -1);

    // At rest the strip lies from x 0 to 2, y 0 to 1.
    KestModelEx::TransformReset(h);
    KestModelEx::TransformUpdate(h, 0, 0);
    Frame(h);
    EXPECT_EQ(drawn_, 4u);
    plat::GpuWritePng(TempPath("rest.png"), frame_.data(), width_, u32(frame_.size() / width_));
    ExpectNear(AtWorld(0.2f, 0.5f), 0xFF0000, 2, "rest, left end");
    ExpectNear(AtWorld(1.8f, 0.2f), 0xFF0000, 2, "rest, right end low");
    ExpectNear(AtWorld(1.8f, 1.5f), 0x000000, 0, "rest, above the right end");

    // Half way through the lift Bone1 is up by 1: the right end rises, the
    // middle by half of it, the left end stays.
    KestModelEx::SetAnimationEnable(h, 0, 1);
    KestModelEx::SetAnimationWeight(h, 0, 1.0f);
    KestModelEx::TransformReset(h);
    KestModelEx::TransformUpdate(h, 5, 1);
    Frame(h);
    plat::GpuWritePng(TempPath("bent.png"), frame_.data(), width_, u32(frame_.size() / width_));
    ExpectNear(AtWorld(0.2f, 0.5f), 0xFF0000, 2, "bent, left end");
    ExpectNear(AtWorld(1.8f, 1.5f), 0xFF0000, 2, "bent, right end high");
    ExpectNear(AtWorld(1.8f, 0.2f), 0x000000, 0, "bent, below the right end");
    ExpectNear(AtWorld(1.0f, 1.3f), 0xFF0000, 2, "bent, middle");
}

}  // namespace
