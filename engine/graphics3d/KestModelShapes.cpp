// Models made from generated meshes: a box, a sphere, a regular polygon and
// extruded text. Each gets the one-frame hierarchy a loaded model would
// have, with one container and one solid-colour material, so every other
// model operation works on it unchanged.
#include <cstring>
#include <string>

#include "Kest3D.h"
#include "Kest3DManager.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestModel.h"
#include "KestSystemCore.h"
#include "platform/d3dx/PlatMeshShapes.h"
#include "platform/os/PlatText.h"

namespace {

using Manager = Kest3DManager<KestModelBlock>;

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr f32 kAmbientOfDiffuse = 0.3f;
// The cell height of the font whose outlines make a text mesh; outlines
// come in em units, so it does not change the mesh.
constexpr i32 kTextFontHeight = 12;
// The text is cut to what 260 UTF-16 units with their terminator hold.
constexpr std::size_t kTextUnits = 259;

struct Colour {
    f32 r, g, b, a;
};

plat::XMaterial Material(const Colour& c)
{
    plat::XMaterial m{};
    m.material.diffuse = {c.r, c.g, c.b, c.a};
    m.material.ambient = {c.r * kAmbientOfDiffuse, c.g * kAmbientOfDiffuse, c.b * kAmbientOfDiffuse, 1.0f};
    m.material.specular = {1.0f, 1.0f, 1.0f, 1.0f};
    m.material.emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    m.material.power = 30.0f;
    m.textureFilename = nullptr;
    return m;
}

template <class T>
T* Cleared(u32 count = 1)
{
    return static_cast<T*>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(T)) * count));
}

// The root frame and its container for kind, with the material and no
// texture; false when memory runs out (what was made hangs from the slot,
// whose release frees it).
bool MakeHierarchy(KestModelSlot& slot, const char* kind, const plat::XMaterial& material,
                   KestModelMeshContainer** out)
{
    auto* frame = Cleared<KestModelFrame>();
    if (!frame) return false;
    slot.root = frame;
    std::memcpy(frame->transformationMatrix, kIdentity, sizeof kIdentity);
    std::memcpy(frame->combined, kIdentity, sizeof kIdentity);
    auto* c = Cleared<KestModelMeshContainer>();
    if (!c) return false;
    frame->meshContainer = c;
    c->meshData.type = plat::kMeshTypeMesh;
    std::memcpy(c->world, kIdentity, sizeof kIdentity);
    c->materials = Cleared<plat::XMaterial>();
    c->textures = Cleared<KestHandle>();
    if (!c->materials || !c->textures) return false;
    c->numMaterials = 1;
    c->materials[0] = material;
    c->textures[0] = KEST_NONE;
    if (!KestModelSub::AllocateName(&frame->name, kind) || !KestModelSub::AllocateName(&c->name, kind)) return false;
    *out = c;
    return true;
}

// Shift-JIS text as the UTF-8 the text mesh is made from, no longer than
// 259 UTF-16 units.
std::string TextOf(const char* sjis)
{
    const std::string utf8 = plat::Cp932ToUtf8(sjis ? sjis : "");
    std::size_t units = 0, end = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        units += n == 4 ? 2 : 1;
        if (units > kTextUnits) break;
        i += n;
        end = i < utf8.size() ? i : utf8.size();
    }
    return utf8.substr(0, end);
}

// The steps every generated model shares: a slot, its hierarchy, the mesh
// from make, its preparation at scale, the bounds and the first pose.
template <class Make>
KestHandle CreateGenerated(const char* kind, const char* meshError, const Colour& colour, f32 scale, Make make)
{
    const plat::XMaterial material = Material(colour);
    KestLog::WriteBlue("KestModel::CreateFromPack");
    KestLog::Write(" : [ %s ] : ", kind);
    const KestHandle h = KestModel::CreateSlot();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きモデルが見つかりませんでした。");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestLog::Write("[ No.%u ] : ", h);
    auto fail = [h] {
        KestLog::NewLine();
        KestModel::ReleaseQuiet(h);
        return KEST_NONE;
    };
    KestModelSlot& slot = *Manager::At(h);
    KestModelMeshContainer* c = nullptr;
    if (!MakeHierarchy(slot, kind, material, &c)) {
        KestLog::WriteRed("MEMORY INSUFFICIENT");
        return fail();
    }
    plat::XMesh* mesh = nullptr;
    const plat::GpuResult r = make(&mesh);
    c->meshData.mesh = mesh;
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed(meshError, Kest3D::GetErrorText(r));
        return fail();
    }
    if (!KestModel::PrepareSimpleMesh(c, scale)) {
        KestLog::WriteRed("メッシュのコンバートに失敗");
        return fail();
    }
    const plat::GpuResult b = plat::XFrameCalculateBoundingSphere(slot.root, slot.centre, &slot.radius);
    if (plat::GpuFailed(b)) {
        KestLog::WriteRed("バウンディングスフィアの算出に失敗 [ %s ]", Kest3D::GetErrorText(b));
        return fail();
    }
    slot.transform.Reset();
    slot.world.Identity();
    KestModel::TransformUpdate(h, 0.0f);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

}  // namespace

bool KestModel::PrepareSimpleMesh(KestModelMeshContainer* container, f32 scale)
{
    if (!container || !container->meshData.mesh) return false;
    if (plat::GpuFailed(KestModelSub::GiveNormals(container))) return false;
    return !plat::GpuFailed(KestModelSub::MeasureMesh(container, container->meshData.mesh, scale));
}

KestHandle KestModel::CreateBox(f32 width, f32 height, f32 depth, f32 r, f32 g, f32 b, f32 a)
{
    return CreateGenerated("CUBE", "ボックスの生成に失敗 [ %s ]", {r, g, b, a}, 1.0f, [&](plat::XMesh** mesh) {
        return plat::XCreateBox(Kest3D::GetDevice(), width, height, depth, mesh);
    });
}

KestHandle KestModel::CreateSphere(f32 radius, u32 slices, u32 stacks, f32 r, f32 g, f32 b, f32 a)
{
    return CreateGenerated("SPHERE", "スフィアの生成に失敗 [ %s ]", {r, g, b, a}, 1.0f, [&](plat::XMesh** mesh) {
        return plat::XCreateSphere(Kest3D::GetDevice(), radius, slices, stacks, mesh);
    });
}

KestHandle KestModel::CreatePolygon(f32 length, u32 sides, f32 r, f32 g, f32 b, f32 a)
{
    return CreateGenerated("POLYGON", "ポリゴンの生成に失敗 [ %s ]", {r, g, b, a}, 1.0f, [&](plat::XMesh** mesh) {
        return plat::XCreatePolygon(Kest3D::GetDevice(), length, sides, mesh);
    });
}

KestHandle KestModel::CreateText(const char* face, const char* text, f32 deviation, f32 depth, f32 size, f32 r,
                                 f32 g, f32 b, f32 a)
{
    // Extruded by depth / size, then scaled by size: the outlines grow by
    // size and the extrusion becomes depth.
    return CreateGenerated("SPHERE", "スフィアの生成に失敗 [ %s ]", {r, g, b, a}, size, [&](plat::XMesh** mesh) {
        void* window = KestSystemCore::GetWindowHandle();
        plat::GdiDc* dc = plat::GdiGetDc(window);
        plat::GdiFontRequest request;
        request.height = kTextFontHeight;
        request.face = face ? face : "";
        plat::GdiFont* font = plat::GdiCreateFont(request);
        plat::GdiFont* previous = plat::GdiSelectFont(dc, font);
        const plat::GpuResult result =
            font ? plat::XCreateText(Kest3D::GetDevice(), dc, TextOf(text).c_str(), deviation,
                                     size != 0.0f ? depth / size : 0.0f, mesh)
                 : plat::kGpuErrFail;
        plat::GdiSelectFont(dc, previous);
        plat::GdiDeleteFont(font);
        plat::GdiReleaseDc(window, dc);
        return result;
    });
}
