// label: graphics3d
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KestFileFixture.h"
#include "KestGlCameraEnv.h"
#include "KestManagerStart.h"
#include "KestXFixtures.h"

#include "KestLight.h"
#include "KestModel.h"

namespace {

// A lit, textured square of side 2 facing the camera at z = 0.
const char kLitSquare[] = R"(xof 0303txt 0032
Frame Square {
 Mesh SquareMesh {
  4;
  -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;;
  1;
  4;0,1,2,3;;
  MeshNormals { 1; 0.0;0.0;-1.0;; 1; 4;0,0,0,0;; }
  MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }
  MeshMaterialList {
   1; 1; 0;;
   Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "lit.png"; } }
  }
 }
}
)";

// Models through the test camera.
class KestModelGl : public KestGlCameraEnv {
protected:
    void SetUp() override
    {
        KestGlCameraEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestLight::Initialize));
        ASSERT_TRUE(KestStartManager(KestModel::Initialize));
    }
    void TearDown() override
    {
        KestModel::Finalize();
        KestLight::Finalize();
        KestGlCameraEnv::TearDown();
    }
    static KestHandle Load(const std::string& image)
    {
        return KestModel::CreateFromMemory(image.data(), u32(image.size()));
    }
    static void Place(KestHandle h, f32 x, f32 y, f32 z)
    {
        KestModel::TransformReset(h);
        KestModel::SetPosition(h, x, y, z);
        KestModel::TransformUpdate(h, 0.0f);
    }
    // The textured square at the origin, with the device's lighting on and
    // its ambient at a quarter.
    KestHandle LitSquare()
    {
        const u32 texel[4] = {0xFFC08040, 0xFFC08040, 0xFFC08040, 0xFFC08040};
        WriteFile("data/texture/lit.png", "");
        if (!plat::GpuWritePng(TempPath("data/texture/lit.png"), texel, 2, 2)) return KEST_NONE;
        const KestHandle h = Load(kLitSquare);
        if (h == KEST_NONE) return h;
        Place(h, 0, 0, 0);
        Kest3D::SetRenderState(KestRS::Lighting, 1);
        Kest3D::SetRenderState(KestRS::Ambient, 0xFF404040);
        return h;
    }
    // One frame of the models, drawn in the order given.
    void Frame(std::initializer_list<KestHandle> models)
    {
        KestGlCameraEnv::Frame([&] {
            for (KestHandle h : models) KestModel::Rendering(h);
        });
    }
};

TEST_F(KestModelGl, ALitTexturedModelShowsTextureTimesLight)
{
    const KestHandle h = LitSquare();
    ASSERT_NE(h, KEST_NONE);
    KestLight::SetType(0, 0);
    const KestVector3 along(0, 0, 1);
    KestLight::SetDirection(0, &along);
    KestLight::SetDiffuse(0, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Kest3D::SetLightEnable(0, 1), 0u);
    Frame({h});
    Shot("lit.png");
    // texture x (light 0.5 x diffuse 1 + material ambient 0.25 x (light
    // ambient 1 + device ambient 0.25)) = texture x 0.8125
    ExpectNear(At(320, 240), 0x9C6834, 3, "lit centre");
    // The square spans 2 / 5 / tan 30 of the half height: about 83 pixels.
    ExpectNear(At(320 + 75, 240 - 75), 0x9C6834, 3, "lit corner");
    ExpectNear(At(320 + 95, 240), kClear & 0xFFFFFF, 0, "outside");
}

// A light given only a kind the engine does not know has no type; switched
// on, it must leave the model as unlit as before, not light it with the
// device's default white light along +z.
// An exporter's square of two triangles with a material each: the first
// textured through a folder path with a backslash, a space and upper case
// (the files on disk spelled in lower case), the second plain white; no
// normals. The frame scales it by 2 and moves it right by 0.5 and back by
// 0.1, in numbers without a leading digit or with an exponent.
const char kExporterSquare[] = R"(xof 0303txt 0032
# two materials, one textured
Frame Hull {
 FrameTransformMatrix { 2.0E0,0,0,0, 0,2,0,0, 0,0,2,0, .5,0,1e-1,1;; }
 Mesh HullMesh {
  4;
  -.5;-.5;0;, -.5;.5;0;, .5;.5;0;, .5;-.5;0;;
  2;
  3;0,1,2;, 3;0,2,3;;
  MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }
  MeshMaterialList {
   2; 2; 0, 1;;
   Material { 1.0;1.0;1.0;1.0;; 1.2e+1; .5;.5;.5;; 0.;0.;0.;; TextureFilename { "Art\\Red Half.PNG"; } }
   Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
  }
 }
}
)";

TEST_F(KestModelGl, AnExportersSquareDrawsEachFaceWithItsMaterial)
{
    const u32 texel[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    WriteFile("data/texture/art/red half.png", "");
    ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/art/red half.png"), texel, 2, 2));
    const KestHandle h = Load(kExporterSquare);
    ASSERT_NE(h, KEST_NONE);
    Place(h, 0, 0, 0);
    Frame({h});
    Shot("exporter.png");
    // The square spans x 0.5 +- 1 and y +-1: about 83 pixels a unit.
    ExpectNear(At(320 + 41 - 41, 240 - 41), 0xFF0000, 2, "textured upper-left triangle");
    ExpectNear(At(320 + 41 + 41, 240 + 41), 0xFFFFFF, 2, "plain lower-right triangle");
    ExpectNear(At(320 - 83, 240), kClear & 0xFFFFFF, 0, "left of the square");
}

TEST_F(KestModelGl, ALightOfAnUnknownKindLeavesTheModelUnlit)
{
    const KestHandle h = LitSquare();
    ASSERT_NE(h, KEST_NONE);
    Frame({h});
    const u32 unlit = At(320, 240);
    KestLight::SetType(0, 2);
    KestLight::SetDiffuse(0, 1.0f, 1.0f, 1.0f);
    EXPECT_NE(Kest3D::SetLightEnable(0, 1), 0u);
    Frame({h});
    ExpectNear(At(320, 240), unlit, 0, "centre");
}

TEST_F(KestModelGl, TheNearFaceCoversTheFarOneAndCulledModelsDrawNothing)
{
    const KestHandle nearCube = Load(KestXCube(0.5f, 0xFFFF0000));
    const KestHandle farCube = Load(KestXCube(2.0f, 0xFF0000FF));
    Place(nearCube, 0, 0, -1);
    Place(farCube, 0, 0, 3);
    Frame({nearCube, farCube});
    Shot("depth.png");
    ExpectNear(At(320, 240), 0xFF0000, 2, "near cube");
    ExpectNear(At(320 + 100, 240), 0x0000FF, 2, "far cube");
    ExpectNear(At(320 + 200, 240), 0x000000, 0, "background");

    // Behind the camera: culled, not drawn and not counted.
    Place(farCube, 0, 0, -20);
    g_system->polygons3DThisSecond = 0;
    Frame({farCube});
    EXPECT_EQ(g_system->polygons3DThisSecond, 0u);
    ExpectNear(At(320, 240), 0x000000, 0, "nothing");
}

TEST_F(KestModelGl, ADeviceResetLeavesModelsDrawingTheSamePixels)
{
    const KestHandle nearCube = Load(KestXCube(0.5f, 0xFFFF0000));
    const KestHandle farCube = Load(KestXCube(2.0f, 0xFF0000FF));
    KestModel::TransformReset(nearCube);
    KestModel::RotationY(nearCube, 6000);
    KestModel::RotationX(nearCube, 3000);
    KestModel::SetPosition(nearCube, 0, 0, -1);
    KestModel::TransformUpdate(nearCube, 0);
    Place(farCube, 0, 0, 3);
    Frame({nearCube, farCube});
    const std::vector<u32> before = frame_;
    // The test's own depth buffer is a default-pool resource: it goes
    // before the reset and comes back after it.
    Kest3D::GetDevice()->SetDepthStencilSurface(nullptr);
    depth_->Release();
    depth_ = nullptr;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);  // lost and at once reset
    ASSERT_EQ(Kest3D::GetDevice()->TestCooperativeLevel(), plat::kGpuOk);
    ASSERT_EQ(Kest3D::GetDevice()->CreateDepthStencilSurface(640, 480, plat::kFmtD24S8, 0, 0, false, &depth_),
              plat::kGpuOk);
    Kest3D::GetDevice()->SetDepthStencilSurface(depth_);
    Frame({nearCube, farCube});
    EXPECT_TRUE(frame_ == before);
    ExpectNear(At(320, 240), 0xFF0000, 2, "near cube after the reset");
}

TEST_F(KestModelGl, AModelFromTheArchiveDraws)
{
    WriteFile("data.bin", BuildPack({{"model/Cube.x", KestXCube(1.0f, 0xFF00FF00)}}));
    const KestHandle h = KestModel::CreateFromFile("Cube.x");
    ASSERT_NE(h, KEST_NONE);
    KestModel::TransformReset(h);
    KestModel::RotationY(h, 8192);
    KestModel::RotationX(h, 4096);
    KestModel::TransformUpdate(h, 0);
    Frame({h});
    Shot("archive.png");
    ExpectNear(At(320, 240), 0x00FF00, 2, "cube");
    ExpectNear(At(20, 20), 0x000000, 0, "background");
}

TEST_F(KestModelGl, AGeneratedSphereCoversItsDisc)
{
    // Radius 1 at distance 5 under a 60-degree field: tan(asin 0.2) / tan 30
    // of the half height, about 85 pixels.
    const KestHandle h = KestModel::CreateSphere(1.0f, 32, 16, 1, 1, 1, 1);
    ASSERT_NE(h, KEST_NONE);
    Place(h, 0, 0, 0);
    Kest3D::SetRenderState(KestRS::Lighting, 1);
    Kest3D::SetRenderState(KestRS::Ambient, 0xFF000000);
    KestLight::SetType(0, 0);
    const KestVector3 along(0, 0, 1);
    KestLight::SetDirection(0, &along);
    KestLight::SetDiffuse(0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Kest3D::SetLightEnable(0, 1), 0u);
    Frame({h});
    Shot("sphere.png");
    // Lit head-on at its centre (light 1 x diffuse 1, plus ambient 0.3 x
    // the light's ambient 1), darker towards its rim, nothing outside.
    ExpectNear(At(320, 240), 0xFFFFFF, 3, "centre");
    for (const auto& p :
         {std::pair{320 + 78, 240}, std::pair{320 - 78, 240}, std::pair{320, 240 + 78}, std::pair{320, 240 - 78}}) {
        EXPECT_NE(At(u32(p.first), u32(p.second)) & 0xFFFFFF, kClear & 0xFFFFFF) << p.first << "," << p.second;
    }
    for (const auto& p : {std::pair{320 + 92, 240}, std::pair{320, 240 - 92}, std::pair{320 + 66, 240 + 66}}) {
        ExpectNear(At(u32(p.first), u32(p.second)), kClear & 0xFFFFFF, 0, "outside");
    }
    // Brighter where it faces the light.
    EXPECT_GT(At(320, 240) & 0xFF, At(320 + 70, 240) & 0xFF);
}

}  // namespace

namespace {

// A floor of 1 x 1 squares at y = -1 from (-20, -10) to (20, 60) in x and z,
// two triangles each, rows of faces alternating between two materials, as
// a .x image and as the plain lists the device draws.
struct Floor {
    std::vector<f32> positions;
    std::vector<u16> indices;
    std::string image;
};

Floor MakeFloor()
{
    constexpr int kColumns = 40, kRows = 70;
    Floor f;
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            f.positions.insert(f.positions.end(), {f32(c - 20), -1.0f, f32(r - 10)});
        }
    }
    std::string faces, materials;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const u16 a = u16(r * (kColumns + 1) + c), b = u16(a + 1), d = u16(a + kColumns + 1), e = u16(d + 1);
            const u16 tris[2][3] = {{a, d, e}, {a, e, b}};
            for (const auto& t : tris) {
                f.indices.insert(f.indices.end(), {t[0], t[1], t[2]});
                faces += (faces.empty() ? "" : ", ") + std::string("3;") + std::to_string(t[0]) + "," +
                         std::to_string(t[1]) + "," + std::to_string(t[2]) + ";";
                materials += (materials.empty() ? "" : ", ") + std::to_string(r & 1);
            }
        }
    }
    std::string vertices;
    for (std::size_t i = 0; i < f.positions.size(); i += 3) {
        vertices += (i ? ", " : "") + std::to_string(f.positions[i]) + ";" + std::to_string(f.positions[i + 1]) + ";" +
                    std::to_string(f.positions[i + 2]) + ";";
    }
    const std::size_t faceCount = f.indices.size() / 3;
    f.image = "xof 0303txt 0032\nFrame Floor {\n Mesh FloorMesh {\n  " + std::to_string(f.positions.size() / 3) +
              ";\n  " + vertices + ";\n  " + std::to_string(faceCount) + ";\n  " + faces +
              ";\n  MeshMaterialList {\n   2; " + std::to_string(faceCount) + "; " + materials +
              ";;\n   Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
              "   Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n  }\n }\n}\n";
    return f;
}

}  // namespace

// Faces out of the view are left out of the draws, and the picture is
// exactly the one of every face drawn: views that cut the floor at each
// side, with the floor running behind the camera and far ahead.
TEST_F(KestModelGl, LeavingOutFacesBeyondTheViewKeepsEveryPixel)
{
    const Floor floor = MakeFloor();
    const KestHandle h = Load(floor.image);
    ASSERT_NE(h, KEST_NONE);
    Place(h, 0, 0, 0);
    Kest3D::SetRenderState(KestRS::Lighting, 0);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::None);
    const struct {
        KestVector3 eye, target;
    } views[] = {
        {{0, 0, -5}, {0, 0, 0}},     // ahead along the floor
        {{3, 2, 10}, {-6, -1, 14}},  // down and to the left, the rest of the floor behind and right
        {{0, 12, 20}, {0, -1, 21}},  // straight down onto a patch
        {{-15, 0.5f, 50}, {5, -1, 30}},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::to_string(v.eye.x) + "," + std::to_string(v.eye.y) + "," + std::to_string(v.eye.z));
        KestCamera::TransformReset(camera_);
        KestCamera::LookAt(camera_, &v.eye, &v.target, nullptr);
        KestCamera::Update(camera_);
        Kest3D::SetCamera(camera_);
        Frame({h});
        const std::vector<u32> culled = frame_;
        // Every face straight to the device with the model's world.
        Frame({});
        plat::GpuDevice* device = Kest3D::GetDevice();
        KestMatrix world;
        world.Identity();
        device->SetTransform(plat::kTsWorld, world.Get());
        Kest3D::SetTexture(0, KEST_NONE);
        device->SetFVF(plat::kFvfXyz);
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, kClear, 1.0f, 0, nullptr));
        ASSERT_TRUE(Kest3D::BeginScene());
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(plat::kPtTriangleList, 0, u32(floor.positions.size() / 3),
                                                 u32(floor.indices.size() / 3), floor.indices.data(), plat::kFmtIndex16,
                                                 floor.positions.data(), 12),
                  plat::kGpuOk);
        Kest3D::EndScene();
        ReadFrame();
        const auto lit = std::count_if(frame_.begin(), frame_.end(), [](u32 p) { return (p & 0xFFFFFF) != 0; });
        EXPECT_GT(lit, 1000);
        EXPECT_TRUE(culled == frame_);
    }
}
