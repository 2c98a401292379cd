// label: graphics3d
#include <cmath>
#include <cstring>
#include <string>

#include "KestManagerStart.h"
#include "KestModelFixture.h"

#include "Kest3D.h"
#include "KestCamera.h"
#include "KestField.h"
#include "KestLight.h"
#include "KestLine3D.h"
#include "KestModel.h"
#include "KestModelEx.h"
#include "KestPoint3D.h"
#include "KestPrimitive3D.h"
#include "KestShaderFx.h"
#include "KestSprite3D.h"
#include "KestSystemBlock.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

// The first model loaded takes slot 0, and the rest of the test reads through that handle. The
// checks go from the log to the frame tree: the quad hangs on the root frame and the triangle on
// the root's first child.
TEST_F(KestModelTest, AFileLoadsIntoFramesContainersMaterialsAndTextures)
{
    StartLog();
    const KestHandle h = KestModel::CreateFromFile("two.x");
    ASSERT_EQ(h, 0u);
    const std::string log = Log();
    // Each search starts at the beginning of the log, so the lines must be present but their order
    // is not checked.
    for (const char* line : {"KestModel::CreateFromFile", " : [ two.x ] : ", "[ No.0 ] : START LOAD X FILE {",
                             "POLYGON [ 3 ] : VERTEX [ 7 ] : ", "POLYGON [ 1 ] : VERTEX [ 3 ] : ",
                             "} MESH [ 2 ] : FRAME [ 2 ] : ", "Success"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    const KestModelFrame* root = KestModel::GetRoot(h);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "Root");
    const KestModelMeshContainer* quad = Container(root);
    ASSERT_EQ(quad->numMaterials, 2u);
    EXPECT_FLOAT_EQ(quad->materials[0].material.ambient.r, 0.25f);
    EXPECT_FLOAT_EQ(quad->materials[1].material.ambient.g, 0.25f);
    // After loading, a texture is known by its handle in textures, which runs parallel to
    // materials. The name pointer in the material itself is null even for the textured one.
    EXPECT_EQ(quad->materials[0].textureFilename, nullptr);
    EXPECT_NE(quad->textures[0], KEST_NONE);
    EXPECT_EQ(quad->textures[1], KEST_NONE);
    EXPECT_FLOAT_EQ(quad->boxMin[0], -1.0f);
    EXPECT_FLOAT_EQ(quad->boxMax[0], 3.0f);
    // The triangle had no normals: its mesh is a copy with them, and its
    // one material is the grey default.
    const KestModelMeshContainer* tri = Container(root->frameFirstChild);
    EXPECT_EQ(tri->meshData.mesh->GetFVF(), plat::kFvfXyz | plat::kFvfNormal | plat::kFvfDiffuse);
    ASSERT_EQ(tri->numMaterials, 1u);
    EXPECT_FLOAT_EQ(tri->materials[0].material.diffuse.r, 0.5f);
    EXPECT_EQ(tri->textures[0], KEST_NONE);

    // A second copy shares the texture; releasing both gives it back.
    const KestHandle second = KestModel::CreateFromFile("two.x");
    // The handle is copied out while the first model is still alive, since quad points into that
    // model and must not be read once it is released.
    const KestHandle texture = quad->textures[0];
    EXPECT_EQ(KestTexture::GetRefCount(texture), 2u);
    KestModel::Release(h);
    KestModel::Release(second);
    // The second model is released twice on purpose. Two loads gave two references, so the third
    // release must change nothing and the count still ends at 0.
    KestModel::Release(second);
    EXPECT_EQ(KestTexture::GetRefCount(texture), 0u);
    EXPECT_EQ(KestModel::GetRoot(h), nullptr);
}

// A model as outside exporters write it: the standard templates declared
// again inline, '#' and '//' comments, numbers with exponents or without a
// leading digit, a texture path with a backslash, a space and upper case, a
// referenced and an inline material, and a mesh with neither normals nor
// texture coordinates.
const char kXExporter[] = R"(xof 0303txt 0032
# written by an exporter
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}
Header { 1; 0; 1; }
Material Shiny_Mat {
 1.0;1.0;1.0;1.0;;
 1.2e+1;
 .5;.5;.5;;
 0.;0.;0.;;
 TextureFilename { "Textures\\My Hull.PNG"; }
}
Frame Scene_Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Hull {
  FrameTransformMatrix { 2.0E0,0,0,0, 0,2,0,0, 0,0,2,0, -.5,0,1e-1,1;; }
  Mesh HullMesh {
   4;
   -1;-1;0;, -1;1;0;, 1;1;0;, 1;-1;0;;
   2;
   3;0,1,2;, 3;0,2,3;;
   MeshMaterialList { 2; 2; 0, 1;; {Shiny_Mat} Material Plain { 0.0;0.5;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
  }
 }
}
)";

// A mesh of count vertices in rows of 300, one triangle per three of them.
std::string XManyVertices(unsigned count)
{
    // The text has one unnamed mesh outside any frame, so the loader has to supply the root frame
    // that the caller then asks for.
    std::string s = "xof 0303txt 0032\nMesh Big {\n" + std::to_string(count) + ";\n";
    for (unsigned i = 0; i < count; ++i) {
        // Vertex i sits at x = i % 300, y = i / 300, so i = 301 is written as "1;1;0;" plus a
        // separator. The separator is a comma between vertices and a second semicolon after the
        // last, which closes the array.
        s += std::to_string(i % 300) + ";" + std::to_string(i / 300) + ";0;" + (i + 1 == count ? ";\n" : ",\n");
    }
    // The division drops a remainder, so one or two vertices may stay outside all faces. For 65535
    // nothing is left over: 21845 faces use each vertex once.
    const unsigned faces = count / 3;
    s += std::to_string(faces) + ";\n";
    for (unsigned f = 0; f < faces; ++f) {
        // Face f takes vertices 3f to 3f + 2, so face 1 is "3;3,4,5;". No vertex is shared, and
        // the highest index written stays below count.
        s += "3;" + std::to_string(f * 3) + "," + std::to_string(f * 3 + 1) + "," + std::to_string(f * 3 + 2) +
             (f + 1 == faces ? ";;\n" : ";,\n");
    }
    return s + "}\n";
}

// Changes the first occurrence only, in a copy, so the caller's text stays whole for the next
// case. The searched text must occur: otherwise find gives npos and replace throws
// std::out_of_range.
std::string Replaced(std::string s, const std::string& from, const std::string& to)
{
    return s.replace(s.find(from), from.size(), to);
}

TEST_F(KestModelTest, ExporterSpellingsLoadTheirFramesMaterialsAndTexture)
{
    const u32 texel[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    WriteFile("data/texture/Textures/My Hull.PNG", "");
    // The picture has to be on disk before the load, because the material's texture is looked up
    // then. The backslash in the model's path must act as a folder separator below data/texture,
    // with the space and the upper case kept.
    ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/Textures/My Hull.PNG"), texel, 2, 2));
    const KestHandle h = Load(kXExporter);
    ASSERT_NE(h, KEST_NONE);
    const KestModelFrame* root = KestModel::GetRoot(h);
    ASSERT_STREQ(root->name, "Scene_Root");
    const plat::XFrame* hull = root->frameFirstChild;
    ASSERT_STREQ(hull->name, "Hull");
    // The matrix is stored row by row, so elements 12 to 14 are the translation. The three values
    // checked are written as 2.0E0, -.5 and 1e-1 in the text, one for each odd spelling of a
    // number.
    EXPECT_FLOAT_EQ(hull->transformationMatrix[0], 2.0f);
    EXPECT_FLOAT_EQ(hull->transformationMatrix[12], -0.5f);
    EXPECT_FLOAT_EQ(hull->transformationMatrix[14], 0.1f);
    const KestModelMeshContainer* mesh = Container(hull);
    EXPECT_EQ(mesh->meshData.mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->meshData.mesh->GetNumFaces(), 2u);
    ASSERT_EQ(mesh->numMaterials, 2u);
    // Materials keep the order of the list: the one referenced by name comes first, with its power
    // 1.2e+1 read as 12, and the inline one second, without a texture.
    EXPECT_FLOAT_EQ(mesh->materials[0].material.power, 12.0f);
    EXPECT_FLOAT_EQ(mesh->materials[0].material.specular.r, 0.5f);
    EXPECT_FLOAT_EQ(mesh->materials[1].material.diffuse.g, 0.5f);
    EXPECT_NE(mesh->textures[0], KEST_NONE);
    EXPECT_EQ(mesh->textures[1], KEST_NONE);
    KestModel::Release(h);
    // Its binary twin reads the same numbers.
    const KestHandle binary = Load(KestXBinaryFromText(kXExporter));
    ASSERT_NE(binary, KEST_NONE);
    EXPECT_FLOAT_EQ(KestModel::GetRoot(binary)->frameFirstChild->transformationMatrix[14], 0.1f);
    EXPECT_FLOAT_EQ(Container(KestModel::GetRoot(binary)->frameFirstChild)->materials[0].material.power, 12.0f);
    KestModel::Release(binary);

    // The most vertices 16-bit indices reach.
    const KestHandle big = Load(XManyVertices(65535));
    ASSERT_NE(big, KEST_NONE);
    EXPECT_EQ(Container(KestModel::GetRoot(big))->meshData.mesh->GetNumVertices(), 65535u);
    KestModel::Release(big);
}

// Damage as outside files carry it: each fails the model with the reader's
// line; cuts of a skinned, animated file load or fail, and leave the table
// usable.
TEST_F(KestModelTest, DamagedExporterFilesFailWithTheirLine)
{
    const std::string ex = kXExporter;
    const std::string skin = kXSkinned;
    // Every case changes one thing in a text that otherwise loads. The mesh has 4 vertices, so
    // index 4 is the first one out of range, and with 2 materials so is index 2. A count raised to
    // 40 or 20 makes the reader run into data that is not a vertex or a face.
    const struct {
        const char* what;
        std::string image;
    } cases[] = {
        {"a negative index", Replaced(ex, "3;0,2,3;;", "3;0,2,-1;;")},
        {"an index past the vertices", Replaced(ex, "3;0,2,3;;", "3;0,2,4;;")},
        {"a material index past the list", Replaced(ex, "2; 0, 1;;", "2; 0, 2;;")},
        {"more vertices than given", Replaced(ex, "   4;\n", "   40;\n")},
        {"more faces than given", Replaced(ex, "   2;\n", "   20;\n")},
        {"a text cut inside a mesh", ex.substr(0, ex.find("MeshMaterialList"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartLog();
        EXPECT_EQ(Load(c.image), KEST_NONE);
        EXPECT_NE(Log().find("ファイルの読み込みに失敗 [ "), std::string::npos);
    }
    // The cuts grow by 7 bytes, starting with an empty image and stopping short of the complete
    // file. Either outcome is accepted, but a model that does load is released at once so that it
    // does not use up a slot.
    for (std::size_t n = 0; n + 1 < skin.size(); n += 7) {
        const KestHandle h = Load(skin.substr(0, n));
        if (h != KEST_NONE) KestModel::Release(h);
    }
    // Handle 0 can only be given out if slot 0 is free, so this also shows that the failed loads
    // above did not keep it.
    EXPECT_EQ(Load(kXTwoFrames), 0u);
}

// A model as the common exporters write it: every template it uses declared
// first, with nested member types, open and restricted templates, and floats
// written as floats.
const char kXDeclared[] = R"(xof 0303txt 0032
template Vector {
 <3d82ab5e-62da-11cf-ab39-0020af71e433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
template MeshFace {
 <3d82ab5f-62da-11cf-ab39-0020af71e433>
 DWORD nFaceVertexIndices;
 array DWORD faceVertexIndices[nFaceVertexIndices];
}
template Mesh {
 <3d82ab44-62da-11cf-ab39-0020af71e433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}
template Coords2d {
 <f6f23f44-7686-11cf-8f52-0040333594a3>
 FLOAT u;
 FLOAT v;
}
template MeshTextureCoords {
 <f6f23f40-7686-11cf-8f52-0040333594a3>
 DWORD nTextureCoords;
 array Coords2d textureCoords[nTextureCoords];
}
template ColorRGBA {
 <35ff44e0-6c7c-11cf-8f52-0040333594a3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
 FLOAT alpha;
}
template ColorRGB {
 <d3e16e81-7835-11cf-8f52-0040333594a3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
}
template Material {
 <3d82ab4d-62da-11cf-ab39-0020af71e433>
 ColorRGBA faceColor;
 FLOAT power;
 ColorRGB specularColor;
 ColorRGB emissiveColor;
 [...]
}
template MeshMaterialList {
 <f6f23f42-7686-11cf-8f52-0040333594a3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 array DWORD faceIndexes[nFaceIndexes];
 [Material <3d82ab4d-62da-11cf-ab39-0020af71e433>]
}
template Matrix4x4 {
 <f6f23f45-7686-11cf-8f52-0040333594a3>
 array FLOAT matrix[16];
}
template FrameTransformMatrix {
 <f6f23f41-7686-11cf-8f52-0040333594a3>
 Matrix4x4 frameMatrix;
}
template Frame {
 <3d82ab46-62da-11cf-ab39-0020af71e433>
 [...]
}
Frame Body {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,4.5,0.0,1.0;; }
 Mesh BodyMesh {
  4;
  -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;;
  2;
  3;0,1,2;, 3;0,2,3;;
  MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 0.25;0.75;; }
  MeshMaterialList {
   2; 2; 0, 1;;
   Material { 1.0;0.0;0.0;1.0;; 8.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
   Material { 0.0;0.0;1.0;1.0;; 8.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
  }
 }
}
)";

// Read in every form, the declared templates lay the data out as the known
// ones do: the same frame, vertices, coordinates and materials.
TEST_F(KestModelTest, AFileDeclaringItsTemplatesLoadsTheSameInEveryForm)
{
    // All four images come from the same text, so one set of expected values serves for each of
    // them. The doubles test that a number's width in the file does not shift the fields that
    // follow.
    const struct {
        const char* what;
        std::string image;
    } forms[] = {
        {"text", kXDeclared},
        {"binary", KestXBinaryFromText(kXDeclared)},
        {"binary with doubles", KestXBinaryFromText(kXDeclared, true)},
        {"packed binary with doubles", KestXPack(KestXBinaryFromText(kXDeclared, true))},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        const KestHandle h = Load(f.image);
        // A failed assertion here leaves the whole test, so the forms after it are not tried. The
        // trace names the form that failed.
        ASSERT_NE(h, KEST_NONE);
        const KestModelFrame* body = KestModel::GetRoot(h);
        ASSERT_STREQ(body->name, "Body");
        EXPECT_FLOAT_EQ(body->transformationMatrix[13], 4.5f);
        const KestModelMeshContainer* mesh = Container(body);
        plat::XMesh* m = mesh->meshData.mesh;
        ASSERT_EQ(m->GetNumVertices(), 4u);
        // The number of texture coordinate sets is a bit field inside the vertex format. It is
        // masked out and compared with 1 shifted into place: one set, from MeshTextureCoords.
        EXPECT_EQ(m->GetFVF() & plat::kFvfTexCountMask, 1u << plat::kFvfTexCountShift);
        void* v = nullptr;
        ASSERT_EQ(m->LockVertexBuffer(plat::kLockReadOnly, &v), plat::kGpuOk);
        // The last vertex: position, the normal made for the file, then u, v.
        const auto* last = reinterpret_cast<const float*>(static_cast<const u8*>(v) + 3 * m->GetNumBytesPerVertex());
        EXPECT_FLOAT_EQ(last[0], 1.0f);
        EXPECT_FLOAT_EQ(last[1], -1.0f);
        EXPECT_FLOAT_EQ(last[6], 0.25f);
        EXPECT_FLOAT_EQ(last[7], 0.75f);
        // The values are read before this call, since the pointer from the lock is not valid after
        // it.
        m->UnlockVertexBuffer();
        ASSERT_EQ(mesh->numMaterials, 2u);
        EXPECT_FLOAT_EQ(mesh->materials[0].material.diffuse.r, 1.0f);
        EXPECT_FLOAT_EQ(mesh->materials[1].material.diffuse.b, 1.0f);
        EXPECT_FLOAT_EQ(mesh->materials[1].material.power, 8.0f);
        KestModel::Release(h);
    }
}

class KestModelFullTable : public KestModelTest {
protected:
    // The count is set in the constructor because googletest calls SetUp after it, so any set-up
    // done there already sees a table of one slot.
    KestModelFullTable() { modelSlots_ = 1; }
};

// The first load takes the only slot. The same good file must then fail for lack of room, which
// the logged line tells apart from a reading error.
TEST_F(KestModelFullTable, AFullTableLoadsNothing)
{
    ASSERT_EQ(Load(kXTwoFrames), 0u);
    StartLog();
    EXPECT_EQ(Load(kXTwoFrames), KEST_NONE);
    EXPECT_NE(Log().find("空きモデルが見つかりませんでした。"), std::string::npos);
}

TEST_F(KestModelTest, RenderingDrawsEachVisibleContainerBySubset)
{
    const KestHandle h = Load(kXTwoFrames);
    Pose(h, 0, 0, 0);
    ClearCalls();
    // Rendering adds to this counter, so it is cleared before each drawing that is measured.
    g_system->polygons3DThisSecond = 0;
    KestModel::Rendering(h);
    // Containers of a frame, then its children; per material a subset.
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)",
                                                                       "DrawIndexedPrimitive(4, 0, 4, 3, 6, 1)",
                                                                       "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)"}));
    EXPECT_EQ(Calls("SetMaterial").size(), 3u);
    // State 256 is the world matrix in Direct3D 9. It is set once per container and not per
    // subset, hence two calls for three draws. The last row shows the parent chain: the child lies
    // 5 further along z than the root, at 8 instead of 3.
    const auto worlds = Calls("SetTransform(256");
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_NE(worlds[0].find("1 2 3 1)"), std::string::npos) << worlds[0];
    EXPECT_NE(worlds[1].find("1 2 8 1)"), std::string::npos) << worlds[1];
    EXPECT_EQ(g_system->polygons3DThisSecond, 4u);

    // Behind the camera: nothing drawn, nothing counted.
    Pose(h, 0, 0, -100);
    ClearCalls();
    g_system->polygons3DThisSecond = 0;
    KestModel::Rendering(h);
    EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());
    EXPECT_EQ(g_system->polygons3DThisSecond, 0u);
}

// The setters only collect the pose, and TransformUpdate works it out for the frames. The expected
// matrix is built by hand from the same angles, so the test does not depend on how large an angle
// unit is.
TEST_F(KestModelTest, TheTransformFamilyPosesEveryFrame)
{
    const KestHandle h = Load(kXTwoFrames);
    KestModel::TransformReset(h);
    KestModel::RotationX(h, 4096);
    KestModel::RotationY(h, 16384);
    KestModel::SetPosition(h, 10, 0, 0);
    KestModel::TransformUpdate(h, 0);
    KestMatrix rx, ry, local, expected;
    rx.RotationX(4096);
    ry.RotationY(16384);
    local.Identity();
    local.At(3, 0) = 1;
    local.At(3, 1) = 2;
    local.At(3, 2) = 3;
    expected.Multiply(&rx, &ry);
    // A product of two rotations has no translation, so writing this one element gives the whole
    // position (10, 0, 0).
    expected.At(3, 0) = 10;
    // The frame's own matrix comes first and the model's second, so the offset (1, 2, 3) is turned
    // by the model's rotation before 10 is added to x. In the other order it would stay unturned
    // and give (11, 2, 3). The target is also an operand, so Multiply has to cope with that.
    expected.Multiply(&local, &expected);
    const f32* world = Container(KestModel::GetRoot(h))->world;
    for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(world[i], expected.Get()[i], 1e-5f) << i;
}

// The x, y of the drawn vertices (position first in each record).
std::vector<std::pair<f32, f32>> DrawnXY(u32 stride)
{
    // These are the raw bytes of the last draw only. The stride must match the vertex size of that
    // draw and be at least 8, the size of the two floats copied. An incomplete record at the end
    // is left out.
    const std::vector<u8>& bytes = plat::NullGpu().lastVertices;
    std::vector<std::pair<f32, f32>> out;
    for (std::size_t at = 0; at + stride <= bytes.size(); at += stride) {
        f32 p[2];
        // Copying the bytes avoids reading floats through a pointer that may not be aligned for
        // them.
        std::memcpy(p, bytes.data() + at, 8);
        out.emplace_back(p[0], p[1]);
    }
    return out;
}

TEST_F(KestModelTest, ASkinnedAnimatedModelPosesAtTheTimeGiven)
{
    const KestHandle h = Load(kXSkinned);
    ASSERT_NE(h, KEST_NONE);
    // Vertex pairs at x = 0, 1, 2; Bone1 is lifted 2 per second, and x = 1
    // follows it by half.
    const struct {
        f32 time;
        // The lift is twice the time. The times go back from 0.5 to 0.25 and forward again, so a
        // pose must depend on the time given and not on the poses before it.
        f32 lift;
    } poses[] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}};
    for (const auto& pose : poses) {
        SCOPED_TRACE(pose.time);
        Pose(h, 0, 0, 0, pose.time);
        KestModel::Rendering(h);
        const auto xy = DrawnXY(24);
        ASSERT_EQ(xy.size(), 6u);
        for (u32 v = 0; v < 6; ++v) {
            // Vertex v stands at x = v / 2 and y = v % 2. The weight of the bone is x / 2, so at
            // time 0.5 vertex 3, at (1, 1), is expected at y = 1 + 1 * 1 / 2 = 1.5, while the pair
            // at x = 0 does not move.
            const f32 x = f32(v / 2), y = f32(v % 2);
            EXPECT_NEAR(xy[v].first, x, 1e-5f);
            EXPECT_NEAR(xy[v].second, y + pose.lift * x / 2, 1e-5f);
        }
    }
    EXPECT_TRUE(KestModel::SetTrackEnable(h, 0, false));
    EXPECT_TRUE(KestModel::SetTrackSpeed(h, 0, 2.0f));
    EXPECT_TRUE(KestModel::SetTrackWeight(h, 0, 0.5f));
    // A track the model does not have is refused, and so is track 0 on a model without animation,
    // as the last check shows.
    EXPECT_FALSE(KestModel::SetTrackEnable(h, 9, true));
    const KestHandle still = Load(kXTwoFrames);
    EXPECT_FALSE(KestModel::SetTrackEnable(still, 0, true));
}

TEST_F(KestModelTest, LoadFailuresLogTheirLineAndFreeTheSlot)
{
    std::string noBone = kXSkinned;
    // The 7 characters include the quotes, so the match is a quoted mention of the bone and not
    // the frame's own name, which a .x file writes without quotes. The file stays readable but
    // names a bone that no frame has.
    noBone.replace(noBone.find("\"Bone1\""), 7, "\"Nobody\"");
    // The first two images already fail in the reader. The third passes it and fails when bones
    // are joined to frames, by which time more has been built that must be given back, so it has
    // its own line.
    const struct {
        const char* what;
        std::string image;
        const char* line;
    } cases[] = {
        {"damaged", std::string(kXTwoFrames).substr(0, 400), "ファイルの読み込みに失敗 [ "},
        {"not .x", "hello", "ファイルの読み込みに失敗 [ "},
        {"bone without a frame", noBone, "ボーンの接続に失敗"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartLog();
        EXPECT_EQ(Load(c.image), KEST_NONE);
        EXPECT_NE(Log().find(c.line), std::string::npos);
        EXPECT_EQ(Load(kXTwoFrames), 0u);  // the slot is free again
        // Slot 0 is emptied again because the next case also expects its good load to get handle
        // 0.
        KestModel::Release(0);
    }
    StartLog();
    // A file that cannot be found has a line of its own, without the bracket that follows the
    // message for a damaged one.
    EXPECT_EQ(KestModel::CreateFromFile("missing.x"), KEST_NONE);
    EXPECT_NE(Log().find("ファイルの読み込みに失敗しました"), std::string::npos);
}

// Exporters write the path they found the picture at, in either form and
// under either spelling of the template: the model loads with its texture,
// found by the name's file part in the texture folder.
TEST_F(KestModelTest, ExporterFilesLoadWithTheirTextures)
{
    std::string text = kXTwoFrames;
    // Each pair of backslashes in the literal is one in the file, so the text holds two per
    // separator, the escaped form of a single one. Only "quad.png" at the end of the path can be
    // found in the texture folder.
    text.replace(text.find("quad.png"), 8, "C:\\\\code\\\\game\\\\quad.png");
    text.replace(text.find("TextureFilename"), 15, "TextureFileName");
    for (const std::string& image : {text, KestXBinaryFromText(text), KestXPack(KestXBinaryFromText(text))}) {
        // Characters 8 to 11 of a .x header name its format, such as "txt ", so they tell the
        // three forms apart in a failure.
        SCOPED_TRACE(image.substr(8, 4));
        const KestHandle h = Load(image);
        ASSERT_NE(h, KEST_NONE);
        const KestModelMeshContainer* quad = Container(KestModel::GetRoot(h));
        EXPECT_EQ(quad->meshData.mesh->GetNumFaces(), 3u);
        EXPECT_NE(quad->textures[0], KEST_NONE);
        KestModel::Release(h);
    }
}

TEST_F(KestModelTest, ModelsDrawTheSameAfterADeviceReset)
{
    const KestHandle h = Load(kXTwoFrames);
    Pose(h, 0, 0, 0);
    ClearCalls();
    KestModel::Rendering(h);
    // The recorded draw calls serve as the reference: the same pose must give exactly the same
    // list after the reset.
    const auto before = Calls("Draw");
    plat::GpuForceDeviceLost();
    Kest3D::ResetDevice(1);
    // This makes sure that the device really went through a reset. Without it the comparison below
    // would also hold if nothing had happened.
    EXPECT_TRUE(Calls("Reset(").size() >= 1u);
    EXPECT_TRUE(Calls("MessageBox").empty());
    ClearCalls();
    KestModel::Rendering(h);
    EXPECT_EQ(Calls("Draw"), before);
    // The last draw is the triangle: three vertices of 28 bytes, that is 12 for the position, 12
    // for the normal and 4 for the colour. Its vertex data must be there again and not just the
    // call.
    EXPECT_EQ(plat::NullGpu().lastVertices.size(), 3u * 28u);
}

TEST_F(KestModelTest, EveryThreeDClassHasItsDeviceHooksInTheResetSequence)
{
    // The classes enter their hooks in the table when they start, so they have to be started
    // before it is read. They are ended below in the reverse order.
    ASSERT_TRUE(KestStartManager(KestPoint3D::Initialize));
    ASSERT_TRUE(KestStartManager(KestLine3D::Initialize));
    ASSERT_TRUE(KestStartManager(KestPrimitive3D::Initialize));
    ASSERT_TRUE(KestStartManager(KestModelEx::Initialize));
    ASSERT_TRUE(KestStartManager(KestField::Initialize));
    ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
    const Kest3DLinks& links = Kest3D::Links();
    const struct {
        Kest3DClient client;
        void (*lost)();
        void (*reset)();
    } hooks[] = {
        {KEST3D_PRIMITIVE3D, &KestPrimitive3D::OnLostDevice, &KestPrimitive3D::OnResetDevice},
        {KEST3D_LINE3D, &KestLine3D::OnLostDevice, &KestLine3D::OnResetDevice},
        {KEST3D_POINT3D, &KestPoint3D::OnLostDevice, &KestPoint3D::OnResetDevice},
        {KEST3D_MODEL, &KestModel::OnLostDevice, &KestModel::OnResetDevice},
        {KEST3D_MODELEX, &KestModelEx::OnLostDevice, &KestModelEx::OnResetDevice},
        {KEST3D_FIELD, &KestField::OnLostDevice, &KestField::OnResetDevice},
        {KEST3D_SHADERFX, &KestShaderFx::OnLostDevice, &KestShaderFx::OnResetDevice},
    };
    // Client and functions are compared slot by slot, so two classes that swapped their entries
    // would be noticed as well as a missing one.
    for (const auto& h : hooks) {
        EXPECT_EQ(links.onLostDevice[h.client], h.lost) << h.client;
        EXPECT_EQ(links.onResetDevice[h.client], h.reset) << h.client;
    }
    // With all the classes running, this calls the registered hooks for real, here mostly on
    // tables without any entries.
    Kest3D::ResetDevice(1);
    KestShaderFx::Finalize();
    KestField::Finalize();
    KestModelEx::Finalize();
    KestPrimitive3D::Finalize();
    KestLine3D::Finalize();
    KestPoint3D::Finalize();
}

// The blocks live in the work area, which the engine frees at its end; a
// holder that releases late (a game object going after the shutdown) must
// find the class gone and do nothing. The block is filled with garbage to
// stand for the freed memory.
TEST_F(KestModelTest, AReleaseAfterTheEndDoesNothing)
{
    ASSERT_TRUE(KestStartManager(KestModelEx::Initialize));
    ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
    ASSERT_TRUE(KestStartManager(KestSprite3D::Initialize));
    ASSERT_TRUE(KestStartManager(KestPoint3D::Initialize));
    // Something is put into the classes first, so that handle 0 would name a used slot if a class
    // still looked into its block after its end.
    ASSERT_EQ(Load(kXTwoFrames), 0u);
    ASSERT_EQ(KestModelEx::FindFreeSlot(), 0u);
    ASSERT_EQ(KestShaderFx::TakeFreeSlot(), 0u);
    ASSERT_EQ(KestSprite3D::AllocSlot(), 0u);
    ASSERT_NE(KestPoint3D::Create(16), KEST_NONE);
    const struct {
        void (*end)();
        void* block;
        size_t size;
        void (*release)(KestHandle);
        const char* line;
    } classes[] = {
        {KestModel::Finalize, &g_workArea->model, sizeof g_workArea->model, KestModel::Release, "KestModel::Release"},
        {KestModelEx::Finalize, &g_workArea->modelEx, sizeof g_workArea->modelEx, KestModelEx::Release,
         "KestModelEx::Release"},
        {KestShaderFx::Finalize, &g_workArea->shaderFx, sizeof g_workArea->shaderFx, KestShaderFx::Release,
         "KestShaderFx::Release"},
        {KestSprite3D::Finalize, &g_workArea->sprite3D, sizeof g_workArea->sprite3D, KestSprite3D::Release,
         "KestSprite3D::Release"},
        {KestPoint3D::Finalize, &g_workArea->point3D, sizeof g_workArea->point3D, KestPoint3D::Release,
         "KestPoint3D::Release"},
        {KestCamera::Finalize, &g_workArea->camera, sizeof g_workArea->camera, KestCamera::Release,
         "KestCamera::Release"},
    };
    for (const auto& c : classes) {
        c.end();
        // The string serves as a plain byte buffer. The size is passed along, so zero bytes inside
        // the block are copied too.
        const std::string kept(static_cast<const char*>(c.block), c.size);
        std::memset(c.block, 0xA5, c.size);
        StartLog();
        c.release(0);
        // The line is looked for because a release that goes ahead logs its name. Its absence
        // shows that the call returned before doing any work.
        EXPECT_EQ(Log().find(c.line), std::string::npos) << c.line;
        // The block is put back before the next class is ended, so the garbage is in place for
        // this one release only and later code finds the bytes that Finalize left.
        std::memcpy(c.block, kept.data(), c.size);
    }
    EXPECT_EQ(KestModel::GetRoot(0), nullptr);
    EXPECT_FALSE(KestModel::ReleaseQuiet(0));
    EXPECT_FALSE(KestModelEx::ReleaseQuiet(0));
    EXPECT_FALSE(KestCamera::ReleaseQuiet(0));
}

TEST_F(KestModelTest, HitsAreBySphere)
{
    const KestHandle a = Load(kXSkinned);
    const KestHandle b = Load(kXSkinned);
    KestVector3 centre;
    f32 radius = 0;
    // The vertices span x from 0 to 2 and y from 0 to 1. That gives the centre (1, 0.5), and the
    // distance from there to a corner is the square root of 1 + 0.25.
    KestModel::GetBoundingSphere(a, &centre, &radius);
    EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    EXPECT_NEAR(radius, std::sqrt(1.25f), 1e-5f);
    // Apart by exactly the two radii: no hit; a little less: a hit.
    Pose(a, 0, 0, 0);
    // Both models have the same sphere, so moving one by 2 * radius makes the spheres just touch.
    // The comparison must be strict for this to count as a miss.
    Pose(b, 2 * radius, 0, 0);
    EXPECT_FALSE(KestModel::HitSphere(a, b));
    Pose(b, 2 * radius - 0.01f, 0, 0);
    EXPECT_TRUE(KestModel::HitSphere(a, b));
    EXPECT_FALSE(KestModel::HitSphere(a, KEST_NONE));
    // The start lies 10 in front of the centre on z. Both directions are on the same line through
    // the sphere, so the second one shows that hits behind the start do not count.
    const KestVector3 from(1, 0.5f, -10), ahead(0, 0, 1), away(0, 0, -1);
    EXPECT_TRUE(KestModel::HitRay(a, &from, &ahead));
    EXPECT_FALSE(KestModel::HitRay(a, &from, &away));
}

TEST_F(KestModelTest, LightsReachTheDeviceAndTheEffectsBlock)
{
    KestShaderLightData data;
    // The filler makes any byte the call leaves unwritten show up in the comparison with zeros.
    // All lights are still off here, so the whole block must come back as zero.
    std::memset(&data, 0xAB, sizeof data);
    KestLight::GetShaderLightData(&data);
    const KestShaderLightData zero{};
    EXPECT_EQ(std::memcmp(&data, &zero, sizeof data), 0);

    KestLight::SetType(1, 0);
    KestLight::SetType(1, 2);  // unknown kind: the type stays
    // The direction has length 2 on purpose: the device and the effects' block must both receive
    // it as (0, 0, 1).
    const KestVector3 direction(0, 0, 2), position(1, 2, 3);
    KestLight::SetDirection(1, &direction);
    KestLight::SetPosition(1, &position);
    KestLight::SetDiffuse(1, 0.5f, 0.25f, 1.0f);
    KestLight::SetAttenuation(1, 0.125f);
    KestLight::GetShaderLightData(&data);
    EXPECT_EQ(data.enabled[1], 0u);
    EXPECT_EQ(data.directional[1], 0u);  // only while enabled

    ClearCalls();
    EXPECT_EQ(Kest3D::SetLightEnable(1, 1), 0u);
    // The setters' values arrive together in one call. Type 0 has become the device's directional
    // type 3, the diffuse colour has gained an alpha of 1, and the attenuation is the middle of
    // the three factors, the linear one.
    EXPECT_EQ(Calls("SetLight(1, 3, 0.5 0.25 1 1, 1 2 3, 0 0 1, 100, 0 0.125 0)").size(), 1u);
    const auto calls = plat::NullGpuCalls();
    // Exactly two calls are expected, with the light's data sent before it is switched on.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "LightEnable(1, 1)");
    KestLight::GetShaderLightData(&data);
    EXPECT_EQ(data.enabled[1], 1u);
    EXPECT_EQ(data.directional[1], 1u);
    EXPECT_EQ(data.attenuation[1], 0.125f);
    EXPECT_EQ(data.direction[1][2], 1.0f);
    EXPECT_EQ(data.direction[1][3], 1.0f);
    EXPECT_EQ(data.position[1][0], 1.0f);
    EXPECT_EQ(data.diffuse[1][3], 1.0f);
    EXPECT_EQ(data.enabled[0], 0u);

    // A light that only had an unknown kind has no type: the device refuses
    // it and is not told to switch it on, so it keeps no light there.
    ClearCalls();
    KestLight::SetType(2, 2);
    KestLight::SetDiffuse(2, 1.0f, 1.0f, 1.0f);
    // Zero means success and any other value a refusal. Switching the same light off still works
    // and reaches the device, as the next checks show.
    EXPECT_NE(KestLight::SetEnable(2, 1), 0u);
    EXPECT_TRUE(Calls("LightEnable(2, 1)").empty());
    EXPECT_EQ(KestLight::SetEnable(2, 0), 0u);
    EXPECT_EQ(Calls("LightEnable(2, 0)").size(), 1u);

    ClearCalls();
    // An index past the lights is turned down before the device is called, so not a single call
    // may be recorded.
    EXPECT_NE(KestLight::SetEnable(4, 1), 0u);
    EXPECT_TRUE(plat::NullGpuCalls().empty());
}

}  // namespace
