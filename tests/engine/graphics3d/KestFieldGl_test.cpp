// label: graphics3d
#include <string>

#include "KestFieldFixtures.h"
#include "KestGlCameraEnv.h"

#include "KestField.h"
#include "KestLight.h"
#include "KestManagerStart.h"
#include "KestShaderFx.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

// The ground's texture of device stage 0 at its coordinates.
const char kGroundFx[] = R"(effect 1
parameter float4x4 mTransform;
sampler Ground stage 0;
vertex V {
in vec4 a_position;
in vec2 a_texcoord0;
out vec2 uv;
void main() { gl_Position = mTransform * vec4(a_position.xyz, 1.0); uv = a_texcoord0; }
}
fragment F { in vec2 uv; out vec4 c; void main() { c = texture(Ground, uv); } }
technique T { pass P { vertex V; fragment F; } }
)";

// A field on the gl device seen from six units above its middle: one
// world unit is about 69 pixels, +x to the right, +z up the screen.
class KestFieldGl : public KestGlCameraEnv {
protected:
    void SetUp() override
    {
        KestGlCameraEnv::SetUp();
        // A failed ASSERT in the base only returns from the base's own SetUp, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // Each picture has one colour throughout, so filtering and the exact texture coordinate
        // cannot change what a probe reads.
        const u32 green[4] = {0xFF00C000, 0xFF00C000, 0xFF00C000, 0xFF00C000};
        const u32 grey[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
        WriteFile("data/texture/grass.png", "");
        ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/grass.png"), green, 2, 2));
        // The mesh names this texture "maps\rock.png", but the file lies directly in data/texture,
        // so the field has to find it without the folder.
        ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/rock.png"), grey, 2, 2));
        ASSERT_TRUE(KestStartManager(KestLight::Initialize));
        ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
        ASSERT_TRUE(KestStartManager(KestField::Initialize));
        KestCamera::TransformReset(camera_);
        // The 0.01 in z tilts the view slightly off the vertical, so that up on the screen follows
        // from the view. It moves the picture by under a pixel.
        const KestVector3 eye(2, 6, 2), target(2, 0, 2.01f);
        KestCamera::LookAt(camera_, &eye, &target, nullptr);
        KestCamera::Update(camera_);
        Kest3D::SetCamera(camera_);
    }
    void TearDown() override
    {
        // The managers end in the reverse order of their start, and before the base's environment.
        KestField::Finalize();
        KestShaderFx::Finalize();
        KestLight::Finalize();
        KestGlCameraEnv::TearDown();
    }
    // World (2, 2) is the middle pixel (320, 240), and rows count downwards, so z is subtracted.
    // For example (3.5, 0.5) gives pixel (423, 343). Points left of x = -2.6 or above z = 5.4
    // would turn negative before the cast to u32.
    u32 AtWorld(f32 x, f32 z) const { return At(u32(320 + (x - 2) * 69.3f), u32(240 - (z - 2) * 69.3f)); }
};

TEST_F(KestFieldGl, TheGroundShowsItsMaterialsTexturesAndItsHole)
{
    const std::string image = Ground(true);
    const KestHandle h = KestField::CreateFromMemory(image.data(), u32(image.size()), 3, -1, 1, 1);
    ASSERT_NE(h, KEST_NONE);
    // The size leaves out the string's closing zero.
    const KestHandle fx = KestShaderFx::CreateFromMemory(kGroundFx, u32(sizeof kGroundFx - 1));
    ASSERT_NE(fx, KEST_NONE);
    KestField::SetShader(h, fx);
    // mTransform is the only parameter the effect declares.
    KestField::SetParameterMask(h, KEST_SHADER_MASK_TRANSFORM);
    KestField::UpdateDrawList(h);
    u32 drawn = 0;
    Frame([&] { drawn = KestField::Rendering(h); });
    Shot("field.png");
    EXPECT_EQ(drawn, 24u);
    struct Probe {
        f32 x, z;
        u32 colour;
        const char* what;
    };
    // Each probe lies at least half a unit, about 35 pixels, from the nearest change of colour, so
    // rounding and the tilt cannot move it across an edge.
    for (const Probe& p :
         {Probe{0.5f, 0.5f, 0x00C000, "grass, near left"}, Probe{1.5f, 3.5f, 0x00C000, "grass, far left"},
          Probe{3.5f, 0.5f, 0x808080, "rock, near right"}, Probe{2.5f, 1.5f, 0x808080, "rock"},
          Probe{3.0f, 3.0f, 0x000000, "the hole"}, Probe{-0.5f, 2.0f, 0x000000, "beside the ground"},
          Probe{2.0f, 4.5f, 0x000000, "beyond the ground"}}) {
        ExpectNear(AtWorld(p.x, p.z), p.colour, 3, p.what);
    }
    // The field goes first, as it was given the effect's handle.
    KestField::Release(h);
    KestShaderFx::Release(fx);
}

}  // namespace
