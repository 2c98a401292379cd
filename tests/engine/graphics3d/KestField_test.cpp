// label: graphics3d
#include <cmath>
#include <string>
#include <vector>

#include "KestFieldFixtures.h"
#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestXFixtures.h"

#include "KestCamera.h"
#include "KestField.h"
#include "KestFieldGrid.h"
#include "KestLight.h"
#include "KestMemory.h"
#include "KestShaderFx.h"
#include "KestSystemBlock.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

// Two passes writing white; the parameters a field hands over by its mask.
const char kFx[] = R"(effect 1
parameter float4x4 mTransform;
parameter float4x4 mWorld;
parameter float4x4 mWorldView;
parameter float4 vCameraPos;
parameter float2 FogParameter;
parameter float4 FogTransform;
parameter bool LightIsUse[4];
parameter float4 LightParameter[4];
parameter texture TextureStage0;
parameter texture TextureStage1;
vertex V { in vec4 a_position; void main() { gl_Position = mTransform * vec4(a_position.xyz, 1.0); } }
fragment F { out vec4 c; void main() { c = vec4(1.0); } }
technique T { pass A { vertex V; fragment F; } pass B { vertex V; fragment F; } }
)";

// Fields on the null device with what they use: textures ("grass.png" and
// "rock.png" in the texture folder), cameras, lights, effects.
class KestFieldTest : public KestNullDeviceEnv {
protected:
    KestFieldTest() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        const u32 green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
        const u32 grey[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
        WriteFile("data/texture/grass.png", "");
        WriteFile("data/texture/rock.png", "");
        ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/grass.png"), green, 2, 2));
        ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/rock.png"), grey, 2, 2));
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
        ASSERT_TRUE(KestStartManager(KestLight::Initialize));
        ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
        ASSERT_TRUE(KestStartManager(KestField::Initialize));
        camera_ = KestCamera::Create();
        KestCamera::CreateProjection(camera_, 1.0471976f, 1.0f, 1000.0f, 1.3333334f);
        Look(KestVector3(1, 2, 1), KestVector3(1, 0, 1.01f));
        heapBefore_ = KestMemory::GetBlock()->used;
    }
    void TearDown() override
    {
        KestField::Finalize();
        KestShaderFx::Finalize();
        KestLight::Finalize();
        KestCamera::Finalize();
        KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    void Look(const KestVector3& eye, const KestVector3& target)
    {
        KestCamera::TransformReset(camera_);
        KestCamera::LookAt(camera_, &eye, &target, nullptr);
        KestCamera::Update(camera_);
        Kest3D::SetCamera(camera_);
    }
    static KestHandle Load(const std::string& image, i32 levels, i32 size = -1, u8 useTangent = 1)
    {
        return KestField::CreateFromMemory(image.data(), u32(image.size()), levels, size, 1, useTangent);
    }
    static KestFieldSlot& Slot(KestHandle h) { return g_workArea->field.table[h]; }
    static KestFieldBlock& Block(KestHandle h, i32 x, i32 z) { return Slot(h).blocks[z * Slot(h).divideCount + x]; }
    // The drawn flags, row by row, as '#' and '.'.
    static std::string Flags(KestHandle h)
    {
        std::string out;
        const i32 n = i32(KestField::GetDivideCount(h));
        for (i32 z = n - 1; z >= 0; --z) {
            for (i32 x = 0; x < n; ++x) out += KestField::IsBlockDrawn(h, x, z) ? '#' : '.';
            out += '\n';
        }
        return out;
    }

    KestHandle camera_ = KEST_NONE;
    u32 heapBefore_ = 0;
};

TEST_F(KestFieldTest, AGroundLoadsIntoBlocksWithTheirCopiesRangesAndQuadtree)
{
    StartLog();
    const KestHandle h = Load(Ground(true), 3);
    ASSERT_NE(h, KEST_NONE);
    const KestFieldSlot& slot = Slot(h);
    EXPECT_EQ(KestField::GetDivideCount(h), 4u);
    EXPECT_EQ(slot.materialCount, 2);
    EXPECT_EQ(slot.effect, KEST_NONE);
    // Stage 0 of each material from its file's last path component.
    EXPECT_EQ(slot.materials[0].textures[0], KestTexture::FindByName("grass.png"));
    EXPECT_EQ(slot.materials[1].textures[0], KestTexture::FindByName("rock.png"));
    EXPECT_NE(slot.materials[1].textures[0], KEST_NONE);
    EXPECT_EQ(slot.materials[0].textures[1], KEST_NONE);

    // Every square falls into its own block: four welded corners, two
    // triangles of one material, white (the file has no colours), facing up.
    for (i32 z = 0; z < 4; ++z) {
        for (i32 x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "block " << x << ", " << z);
            const KestFieldBlock& b = Block(h, x, z);
            if (x >= 2 && z >= 2) {
                EXPECT_EQ(b.vertexCount, 0);
                EXPECT_EQ(b.vertexBuffer, nullptr);
                EXPECT_EQ(b.declaration, nullptr);
                continue;
            }
            ASSERT_EQ(b.vertexCount, 4);
            ASSERT_EQ(b.indexCount, 6);
            EXPECT_NE(b.vertexBuffer, nullptr);
            EXPECT_NE(b.indexBuffer, nullptr);
            EXPECT_NE(b.declaration, nullptr);
            EXPECT_FLOAT_EQ(b.min[0], f32(x));
            EXPECT_FLOAT_EQ(b.max[2], f32(z + 1));
            const u32 m = x < 2 ? 0 : 1;
            EXPECT_EQ(b.ranges[m].first, 0u);
            EXPECT_EQ(b.ranges[m].count, 6u);
            EXPECT_EQ(b.ranges[1 - m].count, 0u);
            EXPECT_EQ(b.vertices[0].colour, 0xFFFFFFFFu);
            for (i32 t = 0; t < 2; ++t) EXPECT_NEAR(b.faceNormals[t][1], 1.0f, 1e-6f);
        }
    }

    // Root, four inner nodes, sixteen leaves; the empty corner's leaves
    // are -1 and its inner node keeps zero bounds.
    const KestFieldNode* root = slot.root;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->blockIndex, KEST_FIELD_NODE_INNER);
    EXPECT_FLOAT_EQ(root->max[0], 4.0f);
    const KestFieldNode* upper = root->children[3];
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->blockIndex, KEST_FIELD_NODE_INNER);
    for (const KestFieldNode* leaf : upper->children) EXPECT_EQ(leaf->blockIndex, KEST_FIELD_NODE_EMPTY);
    EXPECT_FLOAT_EQ(upper->max[0], 0.0f);
    const KestFieldNode* second = root->children[1];  // blocks x 2-3, z 0-1
    EXPECT_EQ(second->children[0]->blockIndex, 2);
    EXPECT_EQ(second->children[3]->blockIndex, 7);
    EXPECT_EQ(second->children[3]->children[0], nullptr);

    // One level: one block holding everything, the root a leaf.
    const KestHandle one = Load(Ground(), 1);
    ASSERT_NE(one, KEST_NONE);
    EXPECT_EQ(KestField::GetDivideCount(one), 1u);
    EXPECT_EQ(Slot(one).root->blockIndex, 0);
    EXPECT_EQ(Block(one, 0, 0).vertexCount, 25);
    EXPECT_EQ(Block(one, 0, 0).indexCount, 96);
    const std::string log = Log();
    EXPECT_NE(log.find("KestField::CreateFromMemory"), std::string::npos);
    EXPECT_NE(log.find("ConvertTime ["), std::string::npos);
    EXPECT_NE(log.find("Success"), std::string::npos);
}

TEST_F(KestFieldTest, SizeScalesTheGroundAndTangentsFollowTheTextureMapping)
{
    // Eight units for a ground four wide: every coordinate doubles, y too.
    const KestHandle h = Load(Ground(false, true, 0.5f), 2, 8);
    ASSERT_NE(h, KEST_NONE);
    const KestFieldBlock& b = Block(h, 1, 1);
    EXPECT_FLOAT_EQ(b.min[0], 4.0f);
    EXPECT_FLOAT_EQ(b.max[0], 8.0f);
    EXPECT_FLOAT_EQ(b.max[2], 8.0f);
    EXPECT_FLOAT_EQ(b.min[1], 1.0f);
    // u grows with x and v with z: tangent +x, binormal +z.
    EXPECT_EQ(Slot(h).useTangent, 1);
    EXPECT_NEAR(b.vertices[0].tangent[0], 1.0f, 1e-5f);
    EXPECT_NEAR(b.vertices[0].binormal[2], 1.0f, 1e-5f);

    // A ground without texture coordinates has no mapping for tangents:
    // it still loads, in the 36-byte form.
    StartLog();
    const KestHandle plain = Load(Ground(false, false), 1);
    ASSERT_NE(plain, KEST_NONE);
    EXPECT_EQ(Slot(plain).useTangent, 0);
    EXPECT_NE(Log().find("ERROR ::D3DXComputeTangent"), std::string::npos);
    const KestHandle fx = KestShaderFx::CreateFromMemory(kFx, u32(sizeof kFx - 1));
    KestField::SetShader(plain, fx);
    KestField::UpdateDrawList(plain);
    ClearCalls();
    EXPECT_EQ(KestField::Rendering(plain), 64u);
    EXPECT_EQ(Calls("SetStreamSource(0, buffer, 0, 36)").size(), 4u);
    EXPECT_EQ(Calls("SetVertexDeclaration(36)").size(), 4u);
    KestShaderFx::Release(fx);

    // Meshes in frames join where their frames put them; vertex colours
    // are kept; a texture that is not there leaves its stage empty.
    const KestHandle framed = Load(kXTwoFrames, 1);
    ASSERT_NE(framed, KEST_NONE);
    EXPECT_EQ(Slot(framed).materials[0].textures[0], KEST_NONE);
    const KestFieldBlock& all = Block(framed, 0, 0);
    EXPECT_FLOAT_EQ(all.max[2], 8.0f);
    u32 red = 0, white = 0;
    for (i32 i = 0; i < all.vertexCount; ++i) {
        red += all.vertices[i].colour == 0xFFFF0000u;
        white += all.vertices[i].colour == 0xFFFFFFFFu;
    }
    EXPECT_EQ(red, 1u);
    EXPECT_GT(white, 0u);
}

TEST_F(KestFieldTest, CullingFlagsTheBlocksInViewAndTheDrawFollowsThem)
{
    const KestHandle h = Load(Ground(), 3);
    ASSERT_NE(h, KEST_NONE);
    EXPECT_EQ(Flags(h), "....\n....\n....\n....\n");

    // Without an effect (and none current) nothing but the software
    // vertex setting reaches the device.
    KestField::UpdateDrawList(h);
    ClearCalls();
    EXPECT_EQ(KestField::Rendering(h), 0u);
    EXPECT_EQ(plat::NullGpuCalls(), std::vector<std::string>{"SetSoftwareVertexProcessing(0)"});

    // Two metres above (1, 1), looking down: x and z up to about 2.5 are seen.
    EXPECT_EQ(Flags(h), "....\n###.\n###.\n###.\n");
    const KestHandle fx = KestShaderFx::CreateFromMemory(kFx, u32(sizeof kFx - 1));
    KestField::SetShader(h, fx);
    KestField::SetShader(h, fx);
    EXPECT_EQ(KestShaderFx::GetRefCount(fx), 2u);
    KestField::SetParameterMask(h, KEST_SHADER_MASK_TEXTURE_STAGES | KEST_SHADER_MASK_TRANSFORM);
    const u32 before = g_system->polygons3DThisSecond;
    ClearCalls();
    // Nine blocks, each of one material, once per pass: 9 x 2 draws of two triangles.
    EXPECT_EQ(KestField::Rendering(h), 36u);
    EXPECT_EQ(g_system->polygons3DThisSecond, before + 36);
    const std::vector<std::string> draws = Calls("DrawIndexedPrimitive");
    EXPECT_EQ(draws.size(), 18u);
    EXPECT_EQ(draws[0], "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)");
    EXPECT_EQ(Calls("SetStreamSource(0, buffer, 0, 60)").size(), 18u);
    // Both materials bind their stage textures in each pass.
    EXPECT_EQ(Calls("SetTexture(0, texture)").size(), 4u);
    EXPECT_EQ(Calls("Effect.Upload(TextureStage0").size(), 2u);

    // A field without an effect goes through the current one, with none
    // of its values handed over.
    const KestHandle bare = Load(Ground(), 3);
    KestField::UpdateDrawList(bare);
    const KestHandle current = KestShaderFx::CreateFromMemory(kFx, u32(sizeof kFx - 1));
    KestShaderFx::SetCurrent(current);
    KestField::SetParameterMask(bare, KEST_SHADER_MASK_TEXTURE_STAGES);
    ClearCalls();
    EXPECT_EQ(KestField::Rendering(bare), 36u);
    EXPECT_EQ(Calls("Effect.Upload(TextureStage0 = null)").size(), 2u);
    EXPECT_TRUE(Calls("Effect.Upload(TextureStage0 = texture)").empty());
    KestShaderFx::SetCurrent(KEST_NONE);
    KestShaderFx::Release(current);
    KestField::Release(bare);

    // Looking away from the whole ground: nothing flagged, nothing drawn.
    Look(KestVector3(2, 1, -5), KestVector3(2, 1, -10));
    KestField::UpdateDrawList(h);
    EXPECT_EQ(Flags(h), "....\n....\n....\n....\n");
    ClearCalls();
    EXPECT_EQ(KestField::Rendering(h), 0u);
    EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());
    KestField::Release(h);
    EXPECT_EQ(KestShaderFx::GetRefCount(fx), 1u);
    KestShaderFx::Release(fx);
}

TEST_F(KestFieldTest, HitsMeetTheGroundAtKnownPoints)
{
    const KestHandle h = Load(Ground(true), 3);
    ASSERT_NE(h, KEST_NONE);
    f32 at[3] = {9, 9, 9}, normal[3] = {9, 9, 9}, d = 9;

    // Blocks under points; on a shared edge the first in child order wins.
    struct Case {
        f32 x, z;
        i32 block;
    };
    for (const Case& c : {Case{0.5f, 0.5f, 0}, Case{1.0f, 0.5f, 0}, Case{2.0f, 2.0f, 5}, Case{3.5f, 1.5f, 7},
                          Case{3.0f, 3.0f, -1}, Case{5.0f, 0.5f, -1}}) {
        const f32 p[3] = {c.x, 7.0f, c.z};
        EXPECT_EQ(KestField::GetBlockIndex(h, p), c.block) << c.x << ", " << c.z;
    }

    // Five above the ground: not under it, distance 5 down to y 0.
    const f32 above[3] = {0.5f, 5.0f, 0.5f};
    EXPECT_FALSE(KestField::HitGround(h, above, at, normal, &d));
    EXPECT_FLOAT_EQ(d, 5.0f);
    EXPECT_FLOAT_EQ(at[1], 0.0f);
    EXPECT_FLOAT_EQ(at[0], 0.5f);
    EXPECT_FLOAT_EQ(normal[1], 1.0f);
    const f32 below[3] = {1.5f, -5.0f, 2.5f};
    EXPECT_TRUE(KestField::HitGround(h, below, at, nullptr, &d));
    EXPECT_FLOAT_EQ(d, -5.0f);
    EXPECT_FLOAT_EQ(at[2], 2.5f);
    // Over the hole and beside the ground nothing is written.
    d = 9;
    const f32 hole[3] = {3.0f, 5.0f, 3.0f}, beside[3] = {-1.0f, 5.0f, 1.0f};
    EXPECT_FALSE(KestField::HitGround(h, hole, at, normal, &d));
    EXPECT_FALSE(KestField::HitGround(h, beside, at, normal, &d));
    EXPECT_FLOAT_EQ(d, 9.0f);

    // A line slanting down meets the ground ahead (false); the same line
    // the other way meets it behind the point (true).
    const f32 from[3] = {3.5f, 1.0f, 0.5f}, down[3] = {0.0f, -1.0f, 1.0f}, up[3] = {0.0f, 1.0f, -1.0f};
    EXPECT_FALSE(KestField::HitRay(h, from, down, at, normal, &d));
    EXPECT_NEAR(d, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(at[2], 1.5f, 1e-5f);
    EXPECT_TRUE(KestField::HitRay(h, from, up, at, normal, &d));
    EXPECT_NEAR(d, -std::sqrt(2.0f), 1e-5f);
    const f32 flat[3] = {1.0f, 0.0f, 0.0f};
    d = 9;
    EXPECT_FALSE(KestField::HitRay(h, from, flat, at, normal, &d));
    EXPECT_FLOAT_EQ(d, 9.0f);

    // A segment through the ground crosses it where it passes; one that
    // stops short does not.
    const f32 top[3] = {0.5f, 1.0f, 0.25f}, through[3] = {0.5f, -1.0f, 0.55f}, short_[3] = {0.5f, 0.5f, 0.25f};
    EXPECT_TRUE(KestField::HitSegment(h, top, through, at));
    EXPECT_FLOAT_EQ(at[1], 0.0f);
    EXPECT_NEAR(at[2], 0.4f, 1e-6f);
    EXPECT_FALSE(KestField::HitSegment(h, top, short_, at));
    EXPECT_FALSE(KestField::HitSegment(KEST_NONE, top, through, at));
}

TEST_F(KestFieldTest, ALostDeviceIsResetWithTheBlocksBuffersRebuiltFromTheirCopies)
{
    const KestHandle h = Load(Ground(), 2);
    ASSERT_NE(h, KEST_NONE);
    const KestHandle fx = KestShaderFx::CreateFromMemory(kFx, u32(sizeof kFx - 1));
    KestField::SetShader(h, fx);
    Look(KestVector3(2, 10, 2), KestVector3(2, 0, 2.01f));
    KestField::UpdateDrawList(h);
    EXPECT_EQ(Flags(h), "##\n##\n");
    EXPECT_EQ(KestField::Rendering(h), 64u);
    const std::vector<u8> vertices = plat::NullGpu().lastVertices;
    const std::vector<u8> indices = plat::NullGpu().lastIndices;
    ASSERT_FALSE(vertices.empty());

    // The device refuses its reset while a default-pool buffer lives, so a
    // clean reset shows every block gave its buffers back.
    plat::GpuForceDeviceLost();
    Kest3D::ResetDevice(1);
    EXPECT_TRUE(Calls("MessageBox").empty());
    for (i32 i = 0; i < 4; ++i) {
        EXPECT_NE(Slot(h).blocks[i].vertexBuffer, nullptr);
        EXPECT_NE(Slot(h).blocks[i].indexBuffer, nullptr);
    }
    plat::NullGpu().lastVertices.clear();
    plat::NullGpu().lastIndices.clear();
    EXPECT_EQ(KestField::Rendering(h), 64u);
    EXPECT_EQ(plat::NullGpu().lastVertices, vertices);
    EXPECT_EQ(plat::NullGpu().lastIndices, indices);
    KestShaderFx::Release(fx);
}

TEST_F(KestFieldTest, ReleaseGivesBackTexturesAndEffectAndTexturesAreSetPerMaterial)
{
    StartLog();
    const KestHandle h = Load(Ground(), 2);
    ASSERT_NE(h, KEST_NONE);
    const KestHandle grass = Slot(h).materials[0].textures[0];
    const KestHandle extra = KestTexture::CreateFromFile("grass.png", 1, 0);
    EXPECT_EQ(extra, grass);
    EXPECT_EQ(KestTexture::GetRefCount(grass), 2u);

    // Material -1: stage 1 of every material, one reference each.
    KestField::SetTexture(h, 1, extra, -1);
    EXPECT_EQ(KestTexture::GetRefCount(grass), 4u);
    KestField::SetTexture(h, 1, KEST_NONE, 1);
    EXPECT_EQ(KestTexture::GetRefCount(grass), 3u);
    KestField::SetTexture(h, 7, extra, -1);  // no such stage
    EXPECT_EQ(KestTexture::GetRefCount(grass), 3u);

    const KestHandle fx = KestShaderFx::CreateFromMemory(kFx, u32(sizeof kFx - 1));
    KestField::SetShader(h, fx);
    EXPECT_EQ(KestShaderFx::GetRefCount(fx), 2u);
    KestField::Release(h);
    EXPECT_EQ(KestTexture::GetRefCount(grass), 1u);
    EXPECT_EQ(KestShaderFx::GetRefCount(fx), 1u);
    EXPECT_FALSE(Slot(h).used);
    EXPECT_FALSE(KestField::ReleaseQuiet(h));
    KestTexture::Release(extra);
    KestShaderFx::Release(fx);
    EXPECT_EQ(KestMemory::GetBlock()->used, heapBefore_);
    EXPECT_NE(Log().find("KestField::Release"), std::string::npos);
}

TEST_F(KestFieldTest, ADamagedGroundFailsCleanly)
{
    const std::string good = Ground();
    std::string badIndex = good;
    badIndex.replace(badIndex.find("4;0,5,6,1;"), 10, "4;0,5,99,1;");
    std::string badMaterial = good;
    badMaterial.replace(badMaterial.find("MeshMaterialList { 2; 16; 0"), 27, "MeshMaterialList { 2; 16; 5");
    std::string flat = "xof 0303txt 0032\nMesh M { 3; 1.0;0.0;1.0;, 1.0;2.0;1.0;, 1.0;3.0;1.0;; 1; 3;0,1,2;; }\n";
    struct Case {
        const char* what;
        std::string image;
        i32 levels, size;
        const char* line;
    };
    const Case cases[] = {
        {"not an .x image", "hello", 1, -1, "Ｘファイルの読み込みに失敗しました"},
        {"cut short", good.substr(0, good.size() / 2), 1, -1, "Ｘファイルの読み込みに失敗しました"},
        {"a face index past the vertices", badIndex, 1, -1, "Ｘファイルの読み込みに失敗しました"},
        {"a material index past the list", badMaterial, 1, -1, "Ｘファイルの読み込みに失敗しました"},
        {"no extent to scale", flat, 1, 100, "フィールドデータへのコンバートに失敗しました"},
        {"more blocks than the grid takes", good, 8, -1, "フィールドデータへのコンバートに失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLog();
        EXPECT_EQ(Load(c.image, c.levels, c.size), KEST_NONE);
        EXPECT_NE(Log().find(c.line), std::string::npos);
        EXPECT_EQ(KestMemory::GetBlock()->used, heapBefore_);
        EXPECT_EQ(KestTexture::FindByName("grass.png"), KEST_NONE);
    }
    // Every failure gave its slot back.
    EXPECT_EQ(Load(good, 1), 0u);

    // A full table refuses the next field.
    const u32 slots = g_workArea->field.count;
    KestField::Finalize();
    g_workArea->field.count = 1;
    ASSERT_TRUE(KestStartManager(KestField::Initialize));
    StartLog();
    EXPECT_EQ(Load(good, 1), 0u);
    EXPECT_EQ(Load(good, 1), KEST_NONE);
    EXPECT_NE(Log().find("空きフィールドが見つかりませんでした"), std::string::npos);
    KestField::Finalize();
    g_workArea->field.count = slots;
    ASSERT_TRUE(KestStartManager(KestField::Initialize));
}

}  // namespace
