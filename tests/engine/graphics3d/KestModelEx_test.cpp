// label: graphics3d
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KestManagerStart.h"
#include "KestModelExFixtures.h"
#include "KestNullDeviceEnv.h"
#include "KestXFixtures.h"

#include "KestAnimation.h"
#include "KestCamera.h"
#include "KestModelEx.h"
#include "KestShaderFx.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatMesh.h"
#include "platform/d3dx/PlatSkin.h"
#include "platform/gpu/PlatGpuShot.h"
#include "platform/gpu/PlatVertexDeclaration.h"

namespace {

class KestModelExTest : public KestModelExEnv {
protected:
    static KestModelExSlot& Slot(KestHandle h) { return g_workArea->modelEx.table[h]; }
    static std::vector<std::string> FrameNames(KestHandle h)
    {
        std::vector<std::string> out;
        for (i32 i = 0; i < Slot(h).frameCount; ++i) out.emplace_back(Slot(h).frameTable[i]->name);
        return out;
    }
    static KestModelExFrame* Frame(KestHandle h, const char* name)
    {
        return KestModelEx::FindFrame(Slot(h).root, name);
    }
    static KestModelExAnimation* Animation(KestHandle h, i32 n)
    {
        KestModelExAnimation* a = Slot(h).firstAnimation;
        while (a && n-- > 0) a = a->next;
        return a;
    }
    static void ExpectMatrix(const KestMatrix& m, const std::vector<f32>& want, f32 tolerance = 1e-5f)
    {
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.Get()[i], want[i], tolerance) << "element " << i;
    }
    // Curves of the animation class in use.
    static u32 CurvesInUse()
    {
        u32 n = 0;
        for (u32 i = 0; i < g_workArea->animation.slotCount; ++i) n += g_workArea->animation.slots[i].used;
        return n;
    }
    u32 HeapUsed() const { return KestMemory::GetBlock()->used - heapBefore_; }
};

TEST_F(KestModelExTest, LoadsFramesMeshesMaterialsAndBonesInWalkOrder)
{
    StartLog();
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE) << Log();
    // Siblings before children: Arm and Tail, then Hand.
    EXPECT_EQ(FrameNames(h), (std::vector<std::string>{"Root", "Arm", "Tail", "Hand"}));
    ASSERT_EQ(Slot(h).meshCount, 2);
    EXPECT_STREQ(Slot(h).meshTable[0]->name, "Body");
    EXPECT_STREQ(Slot(h).meshTable[1]->name, "Extra");
    EXPECT_FLOAT_EQ(Frame(h, "Root")->file.At(3, 2), 3.0f);
    EXPECT_FLOAT_EQ(Frame(h, "Hand")->file.At(3, 1), 0.0f);

    const KestModelExMeshContainer& body = *Slot(h).meshTable[0];
    EXPECT_EQ(body.skinned, 1);
    EXPECT_EQ(body.paletteSize, 2u);
    EXPECT_EQ(body.vertexType, u32(KEST_MODELEX_VERTEX_SKIN2));
    EXPECT_EQ(body.vertexSize, 44u);
    EXPECT_EQ(body.vertexShaderMajor, 1);
    ASSERT_NE(body.boneMatrices, nullptr);
    EXPECT_EQ(body.boneMatrices[0], &Frame(h, "Root")->combined);
    EXPECT_EQ(body.boneMatrices[1], &Frame(h, "Arm")->combined);
    EXPECT_FLOAT_EQ(body.boneOffsets[1].At(3, 1), -1.0f);
    // The texture is found by the part after the last backslash and
    // whitens the diffuse colour; the ambient is 0.3 of it.
    ASSERT_EQ(body.materialCount, 1u);
    const plat::GpuMaterial& m = body.materials[0].material;
    EXPECT_NE(body.materials[0].textures[0], KEST_NONE);
    EXPECT_FLOAT_EQ(m.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.diffuse.b, 1.0f);
    EXPECT_FLOAT_EQ(m.diffuse.a, 0.8f);
    EXPECT_FLOAT_EQ(m.ambient.g, 0.3f);
    EXPECT_EQ(body.materials[0].textures[1], KEST_NONE);

    // Without normals in the file the mesh gets them; no colours keeps white;
    // the flat triangle's box is padded in y; the model box reaches the origin.
    const KestModelExMeshContainer& extra = *Slot(h).meshTable[1];
    EXPECT_EQ(extra.skinned, 0);
    ASSERT_EQ(extra.vertexCount, 3u);
    EXPECT_NEAR(std::fabs(extra.vertices[0].normal[1]), 1.0f, 1e-5f);
    EXPECT_EQ(extra.vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(extra.boxMin[1], -0.001f);
    EXPECT_FLOAT_EQ(extra.boxMax[1], 0.001f);
    EXPECT_FLOAT_EQ(Slot(h).boxMax[2], 4.0f);
    EXPECT_FLOAT_EQ(Slot(h).boxMin[0], 0.0f);
    EXPECT_EQ(extra.visible, 1);
    // A freshly loaded model is unscaled until its first reset.
    EXPECT_FLOAT_EQ(Slot(h).scale[0], 0.0f);

    const std::string log = Log();
    EXPECT_NE(log.find("} MESH [ 2 ] : FRAME [ 4 ] : "), std::string::npos);
    EXPECT_NE(log.find("LoadMesh -> Bone [2]"), std::string::npos);
    // Two loads of one image are two models.
    const KestHandle again = Load(kXModelEx);
    EXPECT_NE(again, KEST_NONE);
    EXPECT_NE(again, h);
}

TEST_F(KestModelExTest, LinksEveryFrameToItsTrackInEveryAnimation)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    EXPECT_EQ(KestModelEx::GetAnimationIndex(h, "Sway"), 2);
    EXPECT_EQ(KestModelEx::GetAnimationIndex(h, "sway"), -1);
    const struct {
        const char* frame;
        const char* tracks[3];  // the frame named by its track in Walk, Pose, Sway; null for none
    } cases[] = {
        {"Root", {nullptr, "Root", "Root"}},
        {"Arm", {"Arm", nullptr, "Arm"}},
        {"Tail", {nullptr, nullptr, "Tail"}},
        {"Hand", {nullptr, nullptr, "Hand"}},
    };
    for (const auto& c : cases) {
        const KestModelExFrame* f = Frame(h, c.frame);
        ASSERT_EQ(f->trackCount, 3u) << c.frame;
        for (int a = 0; a < 3; ++a) {
            if (!c.tracks[a]) {
                EXPECT_EQ(f->tracks[a], nullptr) << c.frame << " " << a;
            } else {
                ASSERT_NE(f->tracks[a], nullptr) << c.frame << " " << a;
                EXPECT_STREQ(f->tracks[a]->name, c.tracks[a]);
            }
        }
    }
    // The first of two tracks naming Hand wins.
    EXPECT_FLOAT_EQ(Frame(h, "Hand")->tracks[2]->positionKeys[0].z, 1.0f);
    // Walk leaves frames without a track and Pose carries matrix keys: both
    // play whole; Sway animates every frame and blends.
    const struct {
        u8 whole;
        u32 length;
    } animations[] = {{1, 20}, {1, 30}, {0, 8}};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(Animation(h, a)->wholeMatrix, animations[a].whole) << a;
        EXPECT_EQ(KestModelEx::GetAnimationLength(h, a), animations[a].length) << a;
        EXPECT_EQ(Animation(h, a)->enabled, 0);
    }
    EXPECT_EQ(KestModelEx::GetAnimationLength(h, 3), 0u);
    EXPECT_EQ(KestModelEx::GetAnimationLength(KEST_NONE, 0), KEST_NONE);
    // The track of a frame that does not exist is kept.
    const KestModelExTrack* ghost = KestModelEx::FindTrack(Animation(h, 2)->firstTrack, "Ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->positionKeyCount, 0u);
}

TEST_F(KestModelExTest, TracksEvaluateAtATime)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    const KestModelExTrack* walk = Frame(h, "Arm")->tracks[0];
    // Position: linear between keys, each curve looping over its last key time.
    const struct {
        f32 time, x;
    } positions[] = {{0, 0}, {5, 5}, {15, 5}, {20, 0}, {25, 5}};
    for (const auto& p : positions) {
        f32 x, y, z;
        KestModelEx::GetTrackPosition(walk, p.time, &x, &y, &z);
        EXPECT_NEAR(x, p.x, 1e-4f) << p.time;
    }
    // Rotation: the slerp of the conjugated keys; the two-key curve wraps at
    // 10, so 12 is 2.
    const f32 s = std::sin(0.25f * 3.14159265f * 0.5f), c = std::cos(0.25f * 3.14159265f * 0.5f);
    const struct {
        f32 time;
        f32 q[4];
    } rotations[] = {
        {0, {0, 0, 0, 1}},
        {5, {0, -s, 0, c}},
        {12, {0, -std::sin(0.1f * 3.14159265f * 0.5f), 0, std::cos(0.1f * 3.14159265f * 0.5f)}},
    };
    for (const auto& r : rotations) {
        f32 q[4];
        KestModelEx::GetTrackRotation(walk, r.time, q);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], r.q[i], 1e-4f) << r.time << " " << i;
    }
    // Matrix keys are taken whole; scale keys linearly.
    KestMatrix m;
    KestModelEx::GetTrackMatrix(Frame(h, "Root")->tracks[1], 31, &m);
    EXPECT_FLOAT_EQ(m.At(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(m.At(3, 0), 5.0f);
    f32 x, y, z;
    KestModelEx::GetTrackScale(Frame(h, "Root")->tracks[2], 3, &x, &y, &z);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // A kind without keys turns nothing (no read past the keys).
    f32 q[4];
    KestModelEx::GetTrackRotation(Frame(h, "Tail")->tracks[2], 4, q);
    EXPECT_FLOAT_EQ(q[3], 1.0f);
}

TEST_F(KestModelExTest, FramesAnimateByWeight)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    KestModelEx::TransformReset(h);
    KestModelExFrame* arm = Frame(h, "Arm");
    KestModelExFrame* root = Frame(h, "Root");
    // Sway alone, blended: scale 1, Arm's position at time 4 is (0, 2, 0).
    KestModelEx::SetAnimationEnable(h, 2, 1);
    KestModelEx::SetAnimationWeight(h, 2, 1.0f);
    KestMatrix out;
    KestModelEx::AnimateFrame(arm, Slot(h).firstAnimation, 4, &out);
    ExpectMatrix(out, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1});
    // At weight 0.5 the scale and the translation are halved.
    KestModelEx::SetAnimationWeight(h, 2, 0.5f);
    KestModelEx::AnimateFrame(arm, Slot(h).firstAnimation, 4, &out);
    ExpectMatrix(out, {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 1, 0, 1});
    // Walk whole with no track for Root: Root keeps its file matrix with the
    // user translation added; with Walk and Pose at equal weight, Walk (the
    // first) decides.
    KestModelEx::SetAnimationEnable(h, 0, 1);
    KestModelEx::SetAnimationWeight(h, 0, 0.3f);
    KestModelEx::SetAnimationEnable(h, 1, 1);
    KestModelEx::SetAnimationWeight(h, 1, 0.3f);
    root->user.Translation(0, 0, 1);
    KestModelEx::AnimateFrame(root, Slot(h).firstAnimation, 0, &out);
    ExpectMatrix(out, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 4, 1});
    KestModelEx::SetAnimationWeight(h, 1, 0.4f);
    KestModelEx::AnimateFrame(root, Slot(h).firstAnimation, 0, &out);
    ExpectMatrix(out, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1});
    // The tree update: a frame with no track in the first animation keeps
    // user x file x parent even while others play.
    root->user.Identity();
    KestModelEx::TransformUpdate(h, 0, 1);
    ExpectMatrix(root->combined, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    ExpectMatrix(Frame(h, "Tail")->combined, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    ExpectMatrix(Slot(h).meshTable[1]->world, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
}

TEST_F(KestModelExTest, TransformsPlaceTheModel)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    KestModelEx::TransformReset(h);
    KestModelEx::SetScale(h, 2, 2, 2);
    KestModelEx::SetPosition(h, 1, 2, 3);
    KestModelEx::TransformUpdate(h, 0, 0);
    ExpectMatrix(Slot(h).world, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
    // Arm: its file matrix, then Root's, then the model's world.
    ExpectMatrix(Frame(h, "Arm")->combined, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 8, 9, 1});

    // A mesh centre on the camera's axis lands in the middle of the screen.
    const KestHandle camera = KestCamera::Create();
    KestCamera::CreateProjection(camera, 1.0471976f, 1.0f, 1000.0f, 1.3333334f);
    KestCamera::TransformReset(camera);
    const KestVector3 eye(0, 10, -7), target(0, 0, 0);
    KestCamera::LookAt(camera, &eye, &target, nullptr);
    KestCamera::Update(camera);
    Kest3D::SetCamera(camera);
    const KestModelExMeshContainer& extra = *Slot(h).meshTable[1];
    KestMatrix toOrigin;
    toOrigin.Translation(-extra.sphereCentre[0] - 1, -extra.sphereCentre[1] - 2, -extra.sphereCentre[2] - 3);
    KestModelEx::TransformUpdateByMatrix(h, &toOrigin, 0, 0);
    KestVector3 screen;
    ASSERT_TRUE(KestModelEx::GetMeshScreenPosition(h, &screen, 1));
    EXPECT_NEAR(screen.x, 320.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 240.0f, 1e-3f);
    EXPECT_FALSE(KestModelEx::GetMeshScreenPosition(h, &screen, 2));
    EXPECT_FALSE(KestModelEx::GetMeshScreenPosition(h, &screen, -1));
}

TEST_F(KestModelExTest, PrecomputedPlaybackGivesTheLiveMatrices)
{
    StartLog();
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    KestModelEx::TransformReset(h);
    KestModelEx::SetAnimationEnable(h, 2, 1);
    KestModelEx::SetAnimationWeight(h, 2, 1.0f);
    KestModelEx::TransformPreComputeAnimation(h, 60, 10.0f);
    // A second precomputation replaces the first without keeping it.
    const u32 used = KestMemory::GetBlock()->used;
    KestModelEx::TransformPreComputeAnimation(h, 60, 10.0f);
    EXPECT_EQ(KestMemory::GetBlock()->used, used);
    const std::string figure = " : Matrix Buffer [" + std::to_string(4 * 60 * sizeof(KestMatrix) / 1024.0).substr(0, 7);
    EXPECT_NE(Log().find(figure), std::string::npos) << figure;

    // Steps: 595 is step 59, 600 and 605 step 0, 615 step 1; the scale is not used.
    KestModelEx::SetScale(h, 2, 2, 2);
    const struct {
        f32 time;
        f32 step;
    } cases[] = {{595, 59}, {600, 0}, {605, 0}, {615, 1}, {-5, 0}, {-15, 59}};
    KestModelExFrame* arm = Frame(h, "Arm");
    for (const auto& c : cases) {
        KestModelEx::TransformUpdatePreComputed(h, c.time);
        KestMatrix played(arm->combined);
        KestModelEx::TransformReset(h);
        KestModelEx::TransformUpdate(h, c.step * 10.0f, 1);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(played.Get()[i], arm->combined.Get()[i], 1e-5f) << c.time;
        KestModelEx::SetScale(h, 2, 2, 2);
    }
}

TEST_F(KestModelExTest, DamagedOrEmptyFilesFailCleanly)
{
    const std::string model = kXModelEx;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = model;
        return s.replace(s.find(from), from.size(), to);
    };
    const struct {
        const char* what;
        std::string image;
    } cases[] = {
        {"not an .x image", "hello"},
        {"cut short", model.substr(0, model.size() / 2)},
        {"a face index past the vertices", with("3;0,2,3;;", "3;0,2,9;;")},
        {"a negative face index", with("3;0,2,3;;", "3;0,2,-1;;")},
        {"a material index past the list", with("1; 2; 0,0;;", "1; 2; 0,1;;")},
        {"a skin weight past the vertices", with("2; 1,2; 1.0", "2; 1,7; 1.0")},
        {"more skin weights than given", with("\"Arm\"; 2;", "\"Arm\"; 200;")},
        {"more keys than given", with("2; 3; 0;3;", "2; 30; 0;3;")},
        {"a key with more values than given", with("0;4;1.0,0.0,0.0,0.0", "0;400;1.0,0.0,0.0,0.0")},
        {"animation sets only",
         "xof 0303txt 0032\nAnimationSet A { Animation { AnimationKey X { 2; 1; 0;3;0.0,0.0,0.0;;; } } }\n"},
    };
    StartLog();
    for (const auto& c : cases) {
        const u32 heap = KestMemory::GetBlock()->used;
        const u32 curves = CurvesInUse();
        // A damaged mesh fails the model as a whole.
        EXPECT_EQ(Load(c.image), KEST_NONE) << c.what;
        EXPECT_EQ(g_workArea->modelEx.table[0].used, 0) << c.what;
        EXPECT_EQ(KestMemory::GetBlock()->used, heap) << c.what;
        EXPECT_EQ(CurvesInUse(), curves) << c.what;
    }
    EXPECT_EQ(Log().find("Success"), std::string::npos);
}

// An exporter's absolute texture path, the other spelling of the template,
// and the binary and packed forms: the model loads with its geometry, and
// the texture is found by the name's file part.
TEST_F(KestModelExTest, ExporterFilesLoadWithTheirTextures)
{
    std::string text = kXModelEx;
    text.replace(text.find("maps\\skin.png"), 13, "C:\\\\art\\\\skin.png");
    text.replace(text.find("TextureFilename"), 15, "TextureFileName");
    for (const std::string& image : {text, KestXBinaryFromText(text), KestXPack(text)}) {
        SCOPED_TRACE(image.substr(8, 4));
        const KestHandle h = Load(image);
        ASSERT_NE(h, KEST_NONE);
        const KestModelExMeshContainer* body = Slot(h).meshTable[0];
        EXPECT_STREQ(body->name, "Body");
        EXPECT_NE(body->vertices, nullptr);
        EXPECT_NE(body->materials[0].textures[0], KEST_NONE);
        EXPECT_EQ(Slot(h).frameCount, 4);
        EXPECT_NE(Animation(h, 2), nullptr);
        KestModelEx::Release(h);
    }
}

TEST_F(KestModelExTest, ReaderRules)
{
    // Top-level meshes only: a root named FRAME_ROOT holds them in file order.
    const KestHandle meshes = Load(R"(xof 0303txt 0032
Mesh A { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }
Mesh B { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }
)");
    ASSERT_NE(meshes, KEST_NONE);
    EXPECT_EQ(FrameNames(meshes), std::vector<std::string>{"FRAME_ROOT"});
    EXPECT_STREQ(Slot(meshes).meshTable[0]->name, "A");
    EXPECT_STREQ(Slot(meshes).meshTable[1]->name, "B");
    // Two top-level frames both stay, the second after the first; a set
    // inside a frame is not read; a name longer than the field is cut.
    const std::string longName(300, 'n');
    const KestHandle frames = Load("xof 0303txt 0032\nFrame F1 { AnimationSet Inner { } }\nFrame " + longName +
                                   " { }\nMesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }\n");
    ASSERT_NE(frames, KEST_NONE);
    EXPECT_EQ(FrameNames(frames), (std::vector<std::string>{"F1", longName.substr(0, 255)}));
    EXPECT_EQ(Slot(frames).firstAnimation, nullptr);
    EXPECT_STREQ(Slot(frames).root->firstMesh->name, "M");
    // A bone without its frame follows the root.
    std::string bones = kXModelEx;
    bones.replace(bones.find("\"Arm\""), 5, "\"Nobody\"");
    const KestHandle lost = Load(bones);
    ASSERT_NE(lost, KEST_NONE);
    EXPECT_EQ(Slot(lost).meshTable[0]->boneMatrices[1], &Slot(lost).root->combined);
}

TEST_F(KestModelExTest, ReleaseGivesEverythingBack)
{
    StartLog();
    const u32 curves = CurvesInUse();
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    KestModelEx::TransformReset(h);
    KestModelEx::TransformPreComputeAnimation(h, 4, 1.0f);
    KestModelEx::Release(h);
    EXPECT_EQ(HeapUsed(), 0u);
    EXPECT_EQ(CurvesInUse(), curves);
    const KestModelExSlot& s = Slot(h);
    EXPECT_EQ(s.used, 0);
    EXPECT_EQ(s.root, nullptr);
    EXPECT_FLOAT_EQ(s.scale[0], 0.0f);
    EXPECT_FLOAT_EQ(s.transform.world.At(3, 0), 0.0f);
    EXPECT_FLOAT_EQ(s.transform.world.At(0, 0), 1.0f);
    // Releasing a free slot logs nothing; Finalize releases what is left.
    KestModelEx::Release(h);
    const KestHandle kept = Load(kXModelEx);
    KestModelEx::Finalize();
    const std::string log = Log();
    EXPECT_EQ(log.find("KestModelEx::Release"), log.rfind("KestModelEx::Release"));
    EXPECT_NE(log.find("Model Destroy [ No." + std::to_string(kept) + " ]"), std::string::npos);
    ASSERT_TRUE(KestStartManager(KestModelEx::Initialize));
    EXPECT_EQ(HeapUsed(), 0u);
}

TEST_F(KestModelExTest, PerMeshSettersTakeOneMeshOrAll)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    const struct {
        i32 mesh;
        u32 first, second;
    } cases[] = {{-1, 7, 7}, {2, 7, 7}, {0, 7, 0}, {1, 0, 7}};
    for (const auto& c : cases) {
        KestModelEx::SetParameterMask(h, 0, -1);
        KestModelEx::SetParameterMask(h, 7, c.mesh);
        EXPECT_EQ(Slot(h).meshTable[0]->parameterMask, c.first) << c.mesh;
        EXPECT_EQ(Slot(h).meshTable[1]->parameterMask, c.second) << c.mesh;
    }
    KestModelEx::SetVertexShaderVersion(h, 2, 0, 1);
    EXPECT_EQ(Slot(h).meshTable[1]->vertexShaderMajor, 2);
    EXPECT_EQ(Slot(h).meshTable[1]->vertexShaderMinor, 0);
    EXPECT_EQ(Slot(h).meshTable[0]->vertexShaderMajor, 1);
    EXPECT_FALSE(KestModelEx::SetEffectFromMemory(KEST_NONE, "", 0, -1));
}

TEST_F(KestModelExTest, BuffersHoldTheirTypeLayoutAndSurviveAReset)
{
    const KestHandle h = Load(kXModelEx);
    ASSERT_NE(h, KEST_NONE);
    auto bytesOf = [](KestModelExMeshContainer* c) {
        void* p = nullptr;
        EXPECT_EQ(c->vertexBuffer->Lock(0, 0, &p, 0), plat::kGpuOk);
        std::vector<u8> out(static_cast<u8*>(p), static_cast<u8*>(p) + c->vertexSize * c->vertexCount);
        c->vertexBuffer->Unlock();
        return out;
    };
    // Every type packs the parts of the kept record at its offsets.
    KestModelExMeshContainer* c = Slot(h).meshTable[1];
    KestModelExVertex& k = c->vertices[0];
    for (int i = 0; i < 3; ++i) {
        k.position[i] = 1.0f + i;
        k.normal[i] = 4.0f + i;
        k.position1[i] = 7.0f + i;
        k.normal1[i] = 10.0f + i;
        k.blendWeights[i] = 13.0f + i;
    }
    std::memcpy(k.blendIndices, "\x01\x02\x03\x04", 4);
    k.colour = 0x11223344u;
    k.u = 16.0f;
    k.v = 17.0f;
    const struct {
        u32 type;
        u32 size;
        std::vector<std::pair<u32, f32>> floats;  // offset, value
        u32 indices, colour;                      // offsets, 0 for none
    } layouts[] = {
        {0, 36, {{0, 1}, {12, 4}, {28, 16}, {32, 17}}, 0, 24},
        {1, 60, {{24, 7}, {36, 10}, {52, 16}}, 0, 48},
        {2, 44, {{24, 13}, {36, 16}}, 28, 32},
        {3, 48, {{24, 13}, {28, 14}, {40, 16}}, 32, 36},
        {4, 52, {{32, 15}, {44, 16}}, 36, 40},
        {5, 68, {{24, 7}, {48, 13}, {60, 16}}, 52, 56},
        {6, 72, {{52, 14}, {64, 16}}, 56, 60},
        {7, 76, {{56, 15}, {68, 16}, {72, 17}}, 60, 64},
    };
    for (const auto& l : layouts) {
        c->vertexType = l.type;
        ASSERT_TRUE(KestModelEx::CreateVertexBuffer(c)) << l.type;
        EXPECT_EQ(KestModelEx::GetVertexSize(l.type), l.size);
        EXPECT_EQ(c->declaration->GetStreamSize(0), l.size) << l.type;
        const std::vector<u8> bytes = bytesOf(c);
        for (const auto& [offset, value] : l.floats) {
            f32 f;
            std::memcpy(&f, &bytes[offset], 4);
            EXPECT_FLOAT_EQ(f, value) << l.type << " at " << offset;
        }
        u32 word;
        std::memcpy(&word, &bytes[l.colour], 4);
        EXPECT_EQ(word, 0x11223344u) << l.type;
        if (l.indices) {
            EXPECT_EQ(std::memcmp(&bytes[l.indices], "\x01\x02\x03\x04", 4), 0) << l.type;
        }
    }

    // A device loss drops the buffers; the reset rebuilds the same bytes.
    KestModelExMeshContainer* body = Slot(h).meshTable[0];
    const std::vector<u8> before = bytesOf(body);
    Kest3D::ResetDevice(1);
    ASSERT_NE(body->vertexBuffer, nullptr);
    ASSERT_NE(body->indexBuffer, nullptr);
    EXPECT_EQ(bytesOf(body), before);
    EXPECT_TRUE(Calls("MessageBox").empty());
}

class KestModelExNoSlotsTest : public KestModelExTest {
protected:
    KestModelExNoSlotsTest() { slots_ = 0; }
};

TEST_F(KestModelExNoSlotsTest, NoSlotNoModel)
{
    StartLog();
    EXPECT_EQ(Load(kXModelEx), KEST_NONE);
    EXPECT_NE(Log().find("空きモデルが見つかりませんでした"), std::string::npos);
}

}  // namespace
