// label: graphics3d
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KestXFixtures.h"
#include "platform/d3dx/PlatFrame.h"
#include "platform/d3dx/PlatXFile.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

using namespace plat;

// Plain records; counts what is alive so that a test sees leaks.
class CountingAllocator : public XAllocateHierarchy {
public:
    // Starts each frame as an identity transform with its own copy of the name, so DestroyFrame
    // can free that name whatever the reader does with its text. A null name stays null, which
    // free accepts.
    GpuResult CreateFrame(const char* name, XFrame** out) override
    {
        auto* f = new XFrame{};
        f->name = name ? strdup(name) : nullptr;
        // The indexes divisible by five are 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, so a
        // frame without a transform of its own leaves its children in place.
        for (int i = 0; i < 16; ++i) f->transformationMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        ++frames;
        *out = f;
        return kGpuOk;
    }
    // Copies what the reader passes in and takes a reference on the mesh and the skin, so the
    // container outlives the reader's own hold on them. DestroyMeshContainer gives back exactly
    // these copies and references. The out pointer is cleared first, so a refusal leaves null
    // behind.
    GpuResult CreateMeshContainer(const char* name, const XMeshData* data, const XMaterial* materials, const void*,
                                  std::uint32_t count, const std::uint32_t*, XSkinInfo* skin,
                                  XMeshContainer** out) override
    {
        *out = nullptr;
        // A negative limit turns the failure off. The limit is compared with the containers now
        // alive: at 1, the first call sees 0 and passes, the second sees 1 and is refused before
        // anything is allocated.
        if (failContainersAfter >= 0 && containers >= failContainersAfter) return kGpuErrOutOfMemory;
        auto* c = new XMeshContainer{};
        c->name = name ? strdup(name) : nullptr;
        c->meshData = *data;
        data->mesh->AddRef();
        c->numMaterials = count;
        // At least one element is allocated, so the array pointer is not null even for a mesh
        // without materials; numMaterials still says 0.
        c->materials = new XMaterial[count ? count : 1]{};
        for (std::uint32_t i = 0; i < count; ++i) {
            c->materials[i] = materials[i];
            // The assignment above copied the pointer to the reader's string. It is replaced by an
            // own copy, because DestroyMeshContainer frees it. A material without a texture keeps
            // its null.
            if (materials[i].textureFilename) c->materials[i].textureFilename = strdup(materials[i].textureFilename);
        }
        c->skinInfo = skin;
        if (skin) skin->AddRef();
        ++containers;
        *out = c;
        return kGpuOk;
    }
    // Frees this one frame and does not follow its children, siblings or mesh container; walking
    // the tree is left to XFrameDestroy.
    GpuResult DestroyFrame(XFrame* f) override
    {
        free(f->name);
        delete f;
        --frames;
        return kGpuOk;
    }
    // Undoes CreateMeshContainer step by step. The texture names have to go before the array that
    // holds their pointers, and the mesh and skin are released rather than deleted, since others
    // may still hold references.
    GpuResult DestroyMeshContainer(XMeshContainer* c) override
    {
        for (std::uint32_t i = 0; i < c->numMaterials; ++i) free(c->materials[i].textureFilename);
        delete[] c->materials;
        c->meshData.mesh->Release();
        if (c->skinInfo) c->skinInfo->Release();
        free(c->name);
        delete c;
        --containers;
        return kGpuOk;
    }
    // Objects alive now, not objects ever made: creation adds one and destruction takes one away,
    // so both are back at 0 once a test has cleaned up.
    int frames = 0, containers = 0;
    // Number of live containers at which CreateMeshContainer starts to fail; -1 means it does not
    // fail.
    int failContainersAfter = -1;
};

// Gives each test a device on the null backend and a counting allocator. Load sends images through
// the hierarchy loader with both, and TearDown turns a frame or container left alive into a
// failure of the test that left it.
class XReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGpuBackend("null");
        NullGpuReset();
        library_ = GpuLoadLibrary("d3d9.dll");
        system_ = GpuGetProcAddress(library_, "Direct3DCreate9")(32);
        GpuPresentParameters pp{640, 480, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
        ASSERT_EQ(system_->CreateDevice(0, kDevTypeHal, nullptr, 0x54, &pp, &device_), kGpuOk);
    }
    void TearDown() override
    {
        // Checked for each test, so a test that loads a tree has to hand it to XFrameDestroy with
        // this same allocator before it ends.
        EXPECT_EQ(allocator_.frames, 0);
        EXPECT_EQ(allocator_.containers, 0);
        // Released in the reverse order of creation: the device came from the system object, and
        // that came from the library.
        device_->Release();
        system_->Release();
        GpuFreeLibrary(library_);
        NullGpuReset();
    }
    // Loads an image from memory into the fixture's allocator. The size is passed along because
    // binary and packed images contain zero bytes, so no terminator could mark their end. Tests
    // that don't care about animation leave the controller out, and the loader then gets null for
    // it.
    GpuResult Load(const std::string& image, XFrame** root, XAnimationController** controller = nullptr)
    {
        return XLoadMeshHierarchyFromMemory(image.data(), std::uint32_t(image.size()), kMeshManaged, device_,
                                            &allocator_, nullptr, root, controller);
    }
    // A void member rather than part of the test body: an ASSERT that fails inside it returns from
    // this function alone, so the calling loop still tries the remaining forms.
    void LoadSkinned(const std::string& image);
    CountingAllocator allocator_;
    GpuLibrary* library_ = nullptr;
    GpuSystem* system_ = nullptr;
    GpuDevice* device_ = nullptr;
};

// Looks at the parsed tree itself, before frames or meshes are built from it.
TEST_F(XReader, TheTreeHoldsObjectsByTemplateWithReferencesResolved)
{
    XFileDocument doc;
    ASSERT_TRUE(doc.Parse(kXTwoFrames, std::strlen(kXTwoFrames))) << doc.Error();
    ASSERT_EQ(doc.GetCount(), 4u);
    EXPECT_EQ(doc.Get(0)->GetType(), "Material");
    EXPECT_EQ(doc.Get(0)->GetName(), "Red");
    // The file's own template lays out its object: DWORD, STRING, 2 FLOAT.
    const XFileData* note = doc.Get(1);
    // The cursor needs a known layout to read fields by type, so the test stops here if the
    // template was not applied.
    ASSERT_TRUE(note->IsKnown());
    XCursor c(note);
    EXPECT_EQ(c.U32(), 7u);
    EXPECT_STREQ(c.Str(), "skip me");
    EXPECT_EQ(c.F32(), 0.5f);
    EXPECT_EQ(c.F32(), 1.5f);
    // The four fields are used up, so this fifth read runs past the end. Its value is ignored;
    // what counts is that the cursor records the overrun in ok instead of reading on.
    c.U32();
    EXPECT_FALSE(c.ok);
    // An object whose template is unknown is kept as a node and counts among the four top-level
    // objects, so the indexes of those after it don't shift.
    EXPECT_FALSE(doc.Get(2)->IsKnown());
    const XFileData* mesh = doc.Get(3)->GetChild(1);
    ASSERT_EQ(mesh->GetType(), "Mesh");
    const XFileData* list = mesh->GetChild(2);
    ASSERT_EQ(list->GetType(), "MeshMaterialList");
    // A reference remains a child of its own kind in the list. Resolve leads to the very node of
    // the top-level material, compared here by address, not to a copy.
    EXPECT_TRUE(list->GetChild(0)->IsReference());
    EXPECT_EQ(list->GetChild(0)->Resolve(), doc.Get(0));
}

TEST_F(XReader, TextAndBinaryFormsLoadTheSameHierarchy)
{
    // Packed in small blocks, so that later blocks refer back into earlier ones.
    for (const std::string& image : {std::string(kXTwoFrames), KestXBinaryFromText(kXTwoFrames),
                                     KestXPack(kXTwoFrames, 100), KestXPack(KestXBinaryFromText(kXTwoFrames), 100)}) {
        // Characters 8 to 11 follow "xof 0303" and name the form, "txt " for plain text, so a
        // failure tells which of the images it came from.
        SCOPED_TRACE(image.substr(8, 4));
        XFrame* root = nullptr;
        XAnimationController* controller = nullptr;
        ASSERT_EQ(Load(image, &root, &controller), kGpuOk);
        // A file without animation still loads successfully and gives a null controller, so
        // callers have to check the pointer and not just the result.
        EXPECT_EQ(controller, nullptr);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->name, "Root");
        // Elements 12, 13 and 14 hold the x, y and z translation, so these two checks read x = 1
        // and z = 3.
        EXPECT_EQ(root->transformationMatrix[12], 1.0f);
        EXPECT_EQ(root->transformationMatrix[14], 3.0f);
        EXPECT_EQ(root->frameSibling, nullptr);

        // The 4-gon and the triangle: fanned to three triangles; the two
        // shared corners carry another normal in the triangle, so split.
        const XMeshContainer* quad = root->meshContainer;
        ASSERT_NE(quad, nullptr);
        EXPECT_STREQ(quad->name, "Quad");
        XMesh* m = quad->meshData.mesh;
        EXPECT_EQ(m->GetFVF(), kFvfXyz | kFvfNormal | 0x100u);
        // The two polygons have five distinct corners between them. The two shared ones are stored
        // twice because of their normals, which makes 4 + 3 = 7.
        EXPECT_EQ(m->GetNumVertices(), 7u);
        EXPECT_EQ(m->GetNumFaces(), 3u);
        XAttributeRange table[4];
        std::uint32_t n = 0;
        m->GetAttributeTable(table, &n);
        ASSERT_EQ(n, 2u);
        // Faces are grouped by material. Material 0 covers faces 0 and 1 with vertices 0 to 3, the
        // quad; material 1 covers face 2 with vertices 4 to 6, the triangle.
        EXPECT_EQ(table[0].attribId, 0u);
        EXPECT_EQ(table[0].faceCount, 2u);
        EXPECT_EQ(table[0].vertexCount, 4u);
        EXPECT_EQ(table[1].attribId, 1u);
        EXPECT_EQ(table[1].faceStart, 2u);
        EXPECT_EQ(table[1].vertexStart, 4u);
        EXPECT_EQ(table[1].vertexCount, 3u);
        ASSERT_EQ(quad->numMaterials, 2u);
        EXPECT_EQ(quad->materials[0].material.diffuse.r, 1.0f);
        EXPECT_EQ(quad->materials[0].material.power, 20.0f);
        EXPECT_STREQ(quad->materials[0].textureFilename, "quad.png");
        EXPECT_EQ(quad->materials[1].material.diffuse.g, 1.0f);
        // A material without a texture has a null name, not an empty string.
        EXPECT_EQ(quad->materials[1].textureFilename, nullptr);
        EXPECT_EQ(quad->skinInfo, nullptr);
        EXPECT_EQ(quad->nextMeshContainer, nullptr);

        const XFrame* child = root->frameFirstChild;
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->name, "Child");
        EXPECT_EQ(child->transformationMatrix[14], 5.0f);
        const XMeshContainer* tri = child->meshContainer;
        ASSERT_NE(tri, nullptr);
        EXPECT_EQ(tri->meshData.mesh->GetFVF(), kFvfXyz | kFvfDiffuse);
        EXPECT_EQ(tri->numMaterials, 0u);
        void* v = nullptr;
        tri->meshData.mesh->LockVertexBuffer(kLockReadOnly, &v);
        std::uint32_t colour;
        // The format is position and diffuse colour, so the colour follows three floats, at byte
        // 12. It is copied out with memcpy because the buffer is raw bytes.
        std::memcpy(&colour, static_cast<std::uint8_t*>(v) + 12, 4);
        tri->meshData.mesh->UnlockVertexBuffer();
        EXPECT_EQ(colour, 0xFFFF0000u);
        EXPECT_EQ(XFrameFind(root, "Child"), child);
        EXPECT_EQ(XFrameFind(root, "Nobody"), nullptr);
        // Done inside the loop, since each form builds a tree of its own and root is about to go
        // out of scope.
        XFrameDestroy(root, &allocator_);
    }
}

TEST_F(XReader, AnAnimatedSkinnedModelBringsItsControllerAndBones)
{
    for (const std::string& image :
         {std::string(kXSkinned), KestXBinaryFromText(kXSkinned), KestXPack(KestXBinaryFromText(kXSkinned))}) {
        SCOPED_TRACE(image.substr(8, 4));
        LoadSkinned(image);
    }
}

// Checks one form of the skinned model from loading to playback. The controller and the tree are
// two separate results, and both have to be given back here.
void XReader::LoadSkinned(const std::string& image)
{
    XFrame* root = nullptr;
    XAnimationController* controller = nullptr;
    ASSERT_EQ(Load(image, &root, &controller), kGpuOk);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetMaxNumAnimationSets(), 1u);
    XSkinInfo* skin = root->meshContainer->skinInfo;
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetNumBones(), 2u);
    EXPECT_STREQ(skin->GetBoneName(1), "Bone1");
    // Element 12 is the x translation of the matrix stored with the bone.
    EXPECT_EQ(skin->GetBoneOffsetMatrix(1)[12], -1.0f);
    // Track 0 plays the set: half a second is tick 5, Bone1 lifted by 1.
    controller->AdvanceTime(0.5, nullptr);
    const XFrame* bone1 = XFrameFind(root, "Bone1");
    EXPECT_FLOAT_EQ(bone1->transformationMatrix[12], 1.0f);
    EXPECT_FLOAT_EQ(bone1->transformationMatrix[13], 1.0f);
    // The controller goes first, as it writes to the frames that the next line destroys.
    controller->Release();
    XFrameDestroy(root, &allocator_);
}

// Puts the 16-character text header and a line break before the objects, so a case only has to
// spell out its body.
std::string Image(const std::string& body)
{
    return "xof 0303txt 0032\n" + body;
}

// A complete mesh of three vertices and one triangle, with extra objects placed inside it. The
// mesh alone is sound, so a failure points at what was inserted.
std::string MeshWith(const std::string& inside)
{
    return Image("Mesh M { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; " + inside + " }");
}

// Wraps a sound mesh in the given number of frames, with as many closing braces as opening ones,
// so that depth is the sole thing wrong with a very deep image.
std::string Nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i) s += "Frame F" + std::to_string(i) + " { ";
    s += "Mesh M { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; }";
    for (int i = 0; i < depth; ++i) s += " }";
    return Image(s);
}

// One triangle with one material whose texture has the given name. The name goes between the
// quotes unchanged, so a backslash has to be doubled in the file already; "C:\\\\code" in the
// source puts two of them there.
std::string Textured(const std::string& name)
{
    return MeshWith(
        "MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; "
        "TextureFilename { \"" +
        name + "\"; } } }");
}

// Each case breaks one thing and has to end in an error, with null outputs and nothing left in the
// allocator.
TEST_F(XReader, DamagedFilesFailCleanly)
{
    const struct {
        const char* what;
        std::string image;
    } cases[] = {
        {"no objects", Image("")},
        {"not an .x image", "xof 0303abc 0032 Frame F { }"},
        {"compressed garbage", "xof 0303tzip0032 garbage"},
        {"packed block without its signature",
         [] {
             std::string s = KestXPack(kXTwoFrames);
             // Overwrites the first byte of the block's signature; the packed data after it is
             // untouched.
             s[24] = 'X';
             return s;
         }()},
        {"packed blocks short of the size given",
         [] {
             std::string s = KestXPack(kXTwoFrames);
             // The unpacked size is stored right after the 16-character header. Raising its first
             // byte by one makes it ask for more than the blocks give.
             s[16] = char(s[16] + 1);
             return s;
         }()},
        {"packed stream damaged",
         [] {
             std::string s = KestXPack(kXTwoFrames, 4096);
             // Starts at byte 26, just behind the signature, so the block is still recognised and
             // the error has to come from unpacking its data.
             for (std::size_t i = 26; i < 40; ++i) s[i] = char(0xFF);
             return s;
         }()},
        {"short header", "xof 03"},
        {"index past the vertex count", Image("Mesh M { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,5;; }")},
        {"fewer vertices than counted", Image("Mesh M { 5; 0.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }")},
        {"huge vertex count", Image("Mesh M { 4294967295; 0.0;0.0;0.0;; 0; }")},
        {"huge face size", Image("Mesh M { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 4000000000;0,1,2;; }")},
        {"no triangles", Image("Mesh M { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 2;0,1;; }")},
        {"too deep", Nested(80)},
        {"unterminated", Image("Frame F { Mesh M { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;;")},
        {"missing reference", MeshWith("MeshMaterialList { 1; 1; 0;; { Nothing } }")},
        {"material index past the count", MeshWith("MeshMaterialList { 1; 1; 3;; Material { 1.0;1.0;1.0;1.0;; "
                                                   "0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }")},
        {"fewer materials than counted", MeshWith("MeshMaterialList { 2; 1; 0;; }")},
        {"normals for other faces", MeshWith("MeshNormals { 1; 0.0;0.0;-1.0;; 2; 3;0,0,0;, 3;0,0,0;; }")},
        {"normal index past the count", MeshWith("MeshNormals { 1; 0.0;0.0;-1.0;; 1; 3;0,1,0;; }")},
        {"texture coordinates for other vertices", MeshWith("MeshTextureCoords { 2; 0.0;0.0;, 1.0;1.0;; }")},
        {"colour of a missing vertex", MeshWith("MeshVertexColors { 1; 9;1.0;1.0;1.0;1.0;;; }")},
        {"skin weight of a missing vertex",
         MeshWith("SkinWeights { \"B\"; 1; 7; 1.0; 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
                  "0.0,0.0,0.0,1.0;; }")},
        {"string where a number goes", Image("Mesh M { \"three\"; }")},
        {"bad template", Image("template T { QWORD x; } Frame F { }")},
        {"animation key of the wrong size",
         Image("Frame F { Mesh M { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; } } "
               "AnimationSet S { Animation { { F } AnimationKey { 2; 1; 0;2;1.0,2.0;;; } } }")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both pointers start as a non-null dummy that is never dereferenced. Finding null
        // afterwards proves that the failing load wrote its outputs; starting from null would
        // prove nothing.
        XFrame* root = reinterpret_cast<XFrame*>(0x1);
        XAnimationController* controller = reinterpret_cast<XAnimationController*>(0x1);
        EXPECT_TRUE(GpuFailed(Load(c.image, &root, &controller)));
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(controller, nullptr);
        // Counted after each case and not just in TearDown, so a leak is reported under the name
        // of the case that caused it.
        EXPECT_EQ(allocator_.frames, 0);
        EXPECT_EQ(allocator_.containers, 0);
    }
}

// Names as exporters write them: a path that leaves the data is read as its
// file part, and a name with nothing safe left leaves the texture out; the
// mesh loads either way. The template's name is matched without case.
TEST_F(XReader, TextureNamesFromExportersKeepTheMesh)
{
    // A relative path that stays inside is kept whole, as in "maps/quad.png". A drive, a leading
    // slash or a ".." cuts the name down to its last part: "a/../../b.png" gives "b.png". For
    // "/etc/.." that last part is ".." itself, so no texture remains.
    const struct {
        std::string name;
        const char* want;  // null: no texture
    } cases[] = {
        {"quad.png", "quad.png"},
        {"maps/quad.png", "maps/quad.png"},
        {"C:\\\\code\\\\game\\\\bottom.tga", "bottom.tga"},
        {"C:bottom.tga", "bottom.tga"},
        {"/home/artist/quad.png", "quad.png"},
        {"../secret.png", "secret.png"},
        {"a/../../b.png", "b.png"},
        {"/etc/..", nullptr},
        {"C:\\\\", nullptr},
        {std::string(300, 'a'), nullptr},
    };
    for (const auto& c : cases) {
        for (const char* spelling : {"TextureFilename", "TextureFileName", "texturefilename"}) {
            SCOPED_TRACE(c.name + " in " + spelling);
            std::string text = Textured(c.name);
            // "TextureFilename" has 15 characters, and its first occurrence is the object's type,
            // which stands before the quoted name. The binary form is made from the changed text,
            // so it carries the same spelling.
            text.replace(text.find("TextureFilename"), 15, spelling);
            for (const std::string& image : {text, KestXBinaryFromText(text)}) {
                XFrame* root = nullptr;
                ASSERT_EQ(Load(image, &root), kGpuOk);
                const XMeshContainer* m = root->meshContainer;
                ASSERT_NE(m, nullptr);
                // The triangle has to survive even when the name was dropped.
                EXPECT_EQ(m->meshData.mesh->GetNumFaces(), 1u);
                ASSERT_EQ(m->numMaterials, 1u);
                if (c.want) {
                    EXPECT_STREQ(m->materials[0].textureFilename, c.want);
                } else {
                    EXPECT_EQ(m->materials[0].textureFilename, nullptr);
                }
                XFrameDestroy(root, &allocator_);
            }
        }
    }
}

// Edits the bytes of a binary image by hand to try both widths of terminator after a string, and a
// wrong token in the same place.
TEST_F(XReader, BinaryStringsTakeEitherTerminatorForm)
{
    // The terminator as the token it is (two bytes), and as the DWORD one
    // description of the form gives it.
    const std::string word = KestXBinaryFromText(Textured("quad.png"));
    std::string dword = word;
    // The name is 8 characters long, so this is the first byte of the terminator behind it.
    const std::size_t at = dword.find("quad.png") + 8;
    // Two zero bytes behind the two-byte token widen it to a DWORD of the same value, as the low
    // byte comes first. The string is built by count, because a literal of zeros would be taken as
    // empty.
    dword.insert(at + 2, std::string(2, '\0'));
    std::string wrong = word;
    wrong[at] = 11;  // a '}' where the terminator goes
    // The cast gives both pointers the same type, without which the list's element type could not
    // be deduced.
    for (const std::string* image : {&word, static_cast<const std::string*>(&dword)}) {
        XFrame* root = nullptr;
        ASSERT_EQ(Load(*image, &root), kGpuOk);
        EXPECT_STREQ(root->meshContainer->materials[0].textureFilename, "quad.png");
        XFrameDestroy(root, &allocator_);
    }
    XFrame* root = nullptr;
    EXPECT_TRUE(GpuFailed(Load(wrong, &root)));
}

// Cuts each image at every third length and asks that the load either fails or yields something
// that can be destroyed normally, with nothing left over in both cases.
TEST_F(XReader, EveryTruncationOfEveryFormFailsAndLeaksNothing)
{
    for (const std::string& image : {std::string(kXTwoFrames), KestXBinaryFromText(kXTwoFrames), std::string(kXSkinned),
                                     KestXBinaryFromText(kXSkinned), KestXPack(kXSkinned)}) {
        // The longest cut is still three bytes short of the full image, so the complete file is
        // not among the lengths tried.
        for (std::size_t n = 0; n < image.size() - 2; n += 3) {
            XFrame* root = nullptr;
            XAnimationController* controller = nullptr;
            const GpuResult r = Load(image.substr(0, n), &root, &controller);
            if (!GpuFailed(r)) {
                // Cut between two top-level objects: a whole file.
                EXPECT_TRUE(n > image.size() - 8 || image.find("AnimationSet") != std::string::npos) << n;
                // A cut may have removed the animation and left the model, so a successful load
                // can come without a controller.
                if (controller) controller->Release();
                XFrameDestroy(root, &allocator_);
            }
            // Stops at the first leak, since the counts would stay wrong for each later length.
            ASSERT_EQ(allocator_.frames, 0) << n;
            ASSERT_EQ(allocator_.containers, 0) << n;
        }
    }
}

TEST_F(XReader, AFailingAllocatorUndoesWhatWasBuilt)
{
    // The model has two meshes: the first container is made, the second refused. The loader has to
    // pass on the allocator's own error code and destroy what it built, which TearDown confirms by
    // its counts.
    allocator_.failContainersAfter = 1;
    XFrame* root = nullptr;
    EXPECT_EQ(Load(kXTwoFrames, &root), kGpuErrOutOfMemory);
    EXPECT_EQ(root, nullptr);
}

}  // namespace

namespace {

// Uses the loader that returns one mesh instead of a tree. The fixture's allocator takes no part;
// the results are reference-counted objects released at the end.
TEST_F(XReader, TheSingleMeshLoadJoinsEveryMeshWhereItsFramesPutIt)
{
    XBuffer* materials = nullptr;
    XBuffer* adjacency = nullptr;
    std::uint32_t count = 0;
    XMesh* mesh = nullptr;
    ASSERT_EQ(XLoadMeshFromXInMemory(kXTwoFrames, std::uint32_t(std::strlen(kXTwoFrames)), kMeshSystemMem, device_,
                                     &adjacency, &materials, nullptr, &count, &mesh),
              kGpuOk);
    // Quad's seven vertices (split where its normals differ) and three
    // triangles, then Tri's; Quad's two materials, then a plain one for Tri.
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumVertices(), 10u);
    EXPECT_EQ(mesh->GetNumFaces(), 4u);
    // The joined format is the union of both meshes: normals and texture coordinates from Quad,
    // colours from Tri. A vertex therefore takes 12 + 12 + 4 + 8 = 36 bytes, the stride used
    // below.
    EXPECT_EQ(mesh->GetFVF(), kFvfXyz | kFvfNormal | kFvfDiffuse | (1u << kFvfTexCountShift));
    ASSERT_EQ(count, 3u);
    // Points into the buffer, so it can be used until materials is released.
    const auto* m = static_cast<const XMaterial*>(materials->GetBufferPointer());
    EXPECT_STREQ(m[0].textureFilename, "quad.png");
    EXPECT_EQ(m[1].textureFilename, nullptr);
    EXPECT_EQ(m[2].textureFilename, nullptr);
    EXPECT_EQ(m[2].material.diffuse.r, 1.0f);
    std::uint32_t ranges = 0;
    // With a null table the call just reports the number of ranges; the second call fills a table
    // of that size.
    mesh->GetAttributeTable(nullptr, &ranges);
    std::vector<XAttributeRange> table(ranges);
    mesh->GetAttributeTable(table.data(), &ranges);
    ASSERT_EQ(ranges, 3u);
    EXPECT_EQ(table[0].faceCount, 2u);
    // Tri's material comes after Quad's two and its face after Quad's three, hence number 2 and
    // start 3.
    EXPECT_EQ(table[2].attribId, 2u);
    EXPECT_EQ(table[2].faceStart, 3u);
    // Four faces with three edges each and a 4-byte entry per edge: 48 bytes.
    EXPECT_EQ(adjacency->GetBufferSize(), 4u * 3 * 4);

    // Quad moved by Root (1, 2, 3) in white; Tri by Child and Root (1, 2, 8)
    // in its own colours.
    void* v = nullptr;
    mesh->LockVertexBuffer(kLockReadOnly, &v);
    const auto* bytes = static_cast<const std::uint8_t*>(v);
    auto position = [&](std::uint32_t i, int k) {
        float f;
        std::memcpy(&f, bytes + i * 36 + 4 * k, 4);
        return f;
    };
    // Position and normal take the first 24 bytes of a vertex, so the colour starts there.
    auto colour = [&](std::uint32_t i) {
        std::uint32_t c;
        std::memcpy(&c, bytes + i * 36 + 24, 4);
        return c;
    };
    EXPECT_EQ(position(0, 0), 0.0f);
    EXPECT_EQ(position(0, 1), 1.0f);
    EXPECT_EQ(position(0, 2), 3.0f);
    EXPECT_EQ(colour(0), 0xFFFFFFFFu);
    // Vertices 0 to 6 are Quad's, so 7 is Tri's first. Its z is 3 from Root plus 5 from Child,
    // which shows that the parent's transform is applied as well.
    EXPECT_EQ(position(7, 0), 1.0f);
    EXPECT_EQ(position(7, 2), 8.0f);
    EXPECT_EQ(colour(7), 0xFFFF0000u);
    mesh->UnlockVertexBuffer();
    mesh->Release();
    materials->Release();
    adjacency->Release();

    // Nothing to join, or a damaged image: every output null.
    const char empty[] = "xof 0303txt 0032\nFrame F { }\n";
    // The size leaves out the literal's closing zero. mesh, materials and count still hold the
    // values of the first load, so the checks below show that a failure overwrites them. Null is
    // passed for the adjacency, which isn't wanted here.
    EXPECT_NE(XLoadMeshFromXInMemory(empty, std::uint32_t(sizeof empty - 1), kMeshSystemMem, device_, nullptr,
                                     &materials, nullptr, &count, &mesh),
              kGpuOk);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
