// KestModelEx meshes: the loaded mesh turned into kept vertices (the
// 76-byte record) and indices, with its box and sphere, and the device
// buffers and vertex declaration of its vertex type built from those
// copies (at load, after a device reset, after a morph switch).
#include <cmath>
#include <cstring>

#include "Kest3D.h"
#include "KestLog.h"
#include "KestModelEx.h"
#include "KestModelExInternal.h"
#include "platform/d3dx/PlatMesh.h"
#include "platform/d3dx/PlatSkin.h"
#include "platform/gpu/PlatVertexDeclaration.h"

using namespace kest_modelex;

namespace {

// Formats read back from the loaded mesh.
constexpr u32 kStaticFvf = 0x152;    // position, normal, colour, u v
constexpr u32 kSkinnedFvf = 0x115C;  // position, three weights, four index bytes, normal, colour, u v
constexpr u32 kOptimiseVertexCache = 0x4000000;
constexpr u32 kUsageSoftwareProcessing = 0x10;
constexpr f32 kFlatPad = 0.001f;

// Where each part of the kept record starts.
constexpr u32 kKeptNormal = 12, kKeptPosition1 = 24, kKeptNormal1 = 36, kKeptWeights = 48, kKeptIndices = 60,
              kKeptColour = 64, kKeptUv = 68;

// Vertex type from the greatest influence count indexed blending reports.
constexpr u32 kTypeOfInfluences[plat::kMaxBlendInfluences + 1] = {KEST_MODELEX_VERTEX_STATIC, KEST_MODELEX_VERTEX_SKIN2,
                                                                  KEST_MODELEX_VERTEX_SKIN2, KEST_MODELEX_VERTEX_SKIN3,
                                                                  KEST_MODELEX_VERTEX_SKIN4};

// Relies on the order of the type values: the skinned morph types must be the last ones, with
// nothing else numbered after them.
bool IsMorph(u32 type)
{
    return type == KEST_MODELEX_VERTEX_MORPH || type >= KEST_MODELEX_VERTEX_MORPH_SKIN2;
}

// Blend weights a type holds (0 for the unskinned ones).
u32 WeightsOf(u32 type)
{
    // One weight fewer than the influences, because the last is what remains of 1. Weights 0.5 and
    // 0.3 leave 0.2 for a third bone.
    switch (type) {
        case KEST_MODELEX_VERTEX_SKIN2:
        case KEST_MODELEX_VERTEX_MORPH_SKIN2:
            return 1;
        case KEST_MODELEX_VERTEX_SKIN3:
        case KEST_MODELEX_VERTEX_MORPH_SKIN3:
            return 2;
        case KEST_MODELEX_VERTEX_SKIN4:
        case KEST_MODELEX_VERTEX_MORPH_SKIN4:
            return 3;
        default:
            return 0;
    }
}

// One element of a layout and the part of the kept record it comes from.
struct Part {
    plat::GpuVertexElement element;
    u32 kept;
};

// The parts of a vertex type in buffer order, with the end marker; the
// count of parts (without the marker) in *count.
void PartsOf(u32 type, Part* out, u32* count)
{
    u32 n = 0, at = 0;
    // Each part starts where the one before ended, so the vertex has no gaps. A static vertex puts
    // its parts at 0, 12, 24 and 28 and ends at 36, which the type's vertex size must equal.
    auto add = [&](u8 declType, u8 usage, u8 index, u32 kept) {
        out[n++] = {{0, u16(at), declType, plat::kDeclMethodDefault, usage, index}, kept};
        at += plat::GpuDeclTypeSize(declType);
    };
    add(plat::kDeclFloat3, plat::kDeclUsagePosition, 0, 0);
    add(plat::kDeclFloat3, plat::kDeclUsageNormal, 0, kKeptNormal);
    if (IsMorph(type)) {
        // Usage index 1 tells the second position and normal apart from the first pair in the
        // shader.
        add(plat::kDeclFloat3, plat::kDeclUsagePosition, 1, kKeptPosition1);
        add(plat::kDeclFloat3, plat::kDeclUsageNormal, 1, kKeptNormal1);
    }
    if (const u32 w = WeightsOf(type)) {
        // Counts on the float types being numbered in a row: three weights give kDeclFloat1 + 2,
        // the three-float type.
        add(u8(plat::kDeclFloat1 + (w - 1)), plat::kDeclUsageBlendWeight, 0, kKeptWeights);
        // The four index bytes travel as a colour element, so the shader receives them as colour
        // components and has to turn them back into indices.
        add(plat::kDeclColor, plat::kDeclUsageBlendIndices, 0, kKeptIndices);
    }
    add(plat::kDeclColor, plat::kDeclUsageColor, 0, kKeptColour);
    add(plat::kDeclFloat2, plat::kDeclUsageTexCoord, 0, kKeptUv);
    // The marker is not counted. At most eight parts and the marker are written, so the callers'
    // arrays of 12 have room.
    out[n] = {plat::kDeclEnd, 0};
    *count = n;
}

// Returns false so that a caller can log and leave in one statement. The format must hold a single
// %s for the error text.
bool Fail(const char* format, plat::GpuResult r)
{
    KestLog::WriteRed(format, Kest3D::GetErrorText(r));
    KestLog::NewLine();
    return false;
}

// The line is passed as an argument and not as the format, so a percent sign in it does no harm.
bool FailLine(const char* line)
{
    KestLog::WriteRed("%s", line);
    KestLog::NewLine();
    return false;
}

// Takes the pointer by reference and clears it, so a second call does nothing and later code
// cannot meet a released object.
template <class T>
void ReleaseObject(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

// Vertex and index counts of the mesh and the kept arrays for them.
bool AllocateKept(KestModelExMeshContainer* c)
{
    // Counts come from the current mesh, so this has to run after blending or optimising, which
    // may change the number of vertices.
    c->vertexCount = c->mesh->GetNumVertices();
    c->indexCount = 3 * c->mesh->GetNumFaces();
    FreeRecord(c->vertices);
    FreeRecord(c->indices);
    // Cleared at once, so a failed allocation below leaves null and not a pointer to freed memory.
    c->vertices = nullptr;
    c->indices = nullptr;
    c->vertices =
        static_cast<KestModelExVertex*>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(KestModelExVertex)) * c->vertexCount));
    if (!c->vertices) return FailLine("頂点用メモリの確保に失敗");
    c->indices = static_cast<u16*>(KEST_ALLOC_QUIET_CLEAR(2 * c->indexCount));
    if (!c->indices) return FailLine("インデックス用メモリの確保に失敗");
    return true;
}

// Box and sphere of the kept positions; an axis without extent gets a
// little, so that a flat mesh still has a box.
void BoundKept(KestModelExMeshContainer* c)
{
    // Only the stride is passed, so the position must stay at the start of the kept record.
    plat::XComputeBoundingBox(c->vertices, c->vertexCount, sizeof(KestModelExVertex), c->boxMin, c->boxMax);
    for (int k = 0; k < 3; ++k) {
        // A floor with y 5 throughout gets the limits 4.999 and 5.001. The sphere below is
        // computed from the points and ignores this padding.
        if (c->boxMin[k] == c->boxMax[k]) {
            c->boxMin[k] -= kFlatPad;
            c->boxMax[k] += kFlatPad;
        }
    }
    plat::XComputeBoundingSphere(c->vertices, c->vertexCount, sizeof(KestModelExVertex), c->sphereCentre,
                                 &c->sphereRadius);
}

bool CopyIndices(KestModelExMeshContainer* c, plat::XMesh* mesh)
{
    void* ip = nullptr;
    const plat::GpuResult r = mesh->LockIndexBuffer(plat::kLockReadOnly, &ip);
    if (plat::GpuFailed(r)) return Fail("インデックスバッファのロックに失敗 [%s]", r);
    // The size comes from the container's count, with two bytes an index, so mesh must have the
    // same faces as the mesh that was counted.
    std::memcpy(c->indices, ip, 2u * c->indexCount);
    mesh->UnlockIndexBuffer();
    return true;
}

bool CreateBuffers(KestModelExMeshContainer* c)
{
    return KestModelEx::CreateVertexBuffer(c) && KestModelEx::CreateIndexBuffer(c);
}

}  // namespace

// Prepares the loaded mesh for drawing: adds normals where they are lacking, then takes one of two
// ways. With bones it becomes an indexed blended mesh with bone combinations; without them it is
// optimised and its attribute ranges are read. Both end in a Build function that fills the kept
// arrays and creates the device buffers. False means a step failed and was logged.
bool KestModelEx::ConvertMesh(KestModelExMeshContainer* c)
{
    const u32 version = Manager::GetBlock()->vertexShaderVersion;
    // The version holds major and minor in its two low bytes: 0x0201 gives 2 and 1. Bits above
    // them are cut off.
    c->vertexShaderMajor = u16(version >> 8 & 0xFF);
    c->vertexShaderMinor = u16(version & 0xFF);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!(c->mesh->GetFVF() & plat::kFvfNormal)) {
        plat::XMesh* withNormals = nullptr;
        const plat::GpuResult r =
            c->mesh->CloneMeshFVF(c->mesh->GetOptions(), c->mesh->GetFVF() | plat::kFvfNormal, device, &withNormals);
        ReleaseObject(c->mesh);
        // The new mesh is stored before the result is checked, so the container does not keep the
        // one just released.
        c->mesh = withNormals;
        if (plat::GpuFailed(r)) return Fail("メッシュのコンバートに失敗 [%s]", r);
        // The clone merely has room for normals; they still have to be computed from the faces.
        const plat::GpuResult n = plat::XComputeNormals(c->mesh);
        if (plat::GpuFailed(n)) return Fail("メッシュの法線算出に失敗 [%s]", n);
    }
    const u32* adjacency = c->adjacency ? static_cast<const u32*>(c->adjacency->GetBufferPointer()) : nullptr;

    const u32 bones = c->skinInfo ? c->skinInfo->GetNumBones() : 0;
    if (bones > 0) {
        c->skinned = 1;
        FreeRecord(c->boneOffsets);
        c->boneOffsets = NewArray<KestMatrix>(bones);
        if (!c->boneOffsets) return FailLine("メモリの確保に失敗");
        c->boneCount = bones;
        for (u32 b = 0; b < bones; ++b) c->boneOffsets[b].Set(c->skinInfo->GetBoneOffsetMatrix(b));
        // With more bones than the palette holds, the conversion splits the faces into
        // combinations that each need no more than paletteSize bones.
        c->paletteSize = bones < KEST_MODELEX_MAX_PALETTE ? bones : KEST_MODELEX_MAX_PALETTE;
        KestLog::Write("LoadMesh -> Bone [%d]", i32(c->paletteSize));
        KestLog::NewLine();
        plat::XMesh* blended = nullptr;
        ReleaseObject(c->boneCombinations);
        const plat::GpuResult r = c->skinInfo->ConvertToIndexedBlendedMesh(
            c->mesh, plat::kMeshManaged | kOptimiseVertexCache, c->paletteSize, adjacency, nullptr, nullptr, nullptr,
            &c->maxInfluences, &c->boneCombinationCount, &c->boneCombinations, &blended);
        // Released only now, because the conversion above reads it.
        ReleaseObject(c->mesh);
        c->mesh = blended;
        if (plat::GpuFailed(r)) return Fail("インデックスブレンディングメッシュへの変換に失敗 [%s]", r);
        // The type table covers up to four influences; the conversion gives no more.
        if (c->maxInfluences > plat::kMaxBlendInfluences) c->maxInfluences = plat::kMaxBlendInfluences;
        // One influence shares the two-influence type and 0 gives the static type; 3 and 4 have
        // types of their own.
        c->vertexType = kTypeOfInfluences[c->maxInfluences];
        c->vertexSize = GetVertexSize(c->vertexType);
        // Has to follow the conversion, which can duplicate vertices, and precede
        // BuildSkinnedVertices, which writes into the arrays.
        if (!AllocateKept(c)) return false;
        return BuildSkinnedVertices(c);
    }

    c->skinned = 0;
    plat::XMesh* optimised = nullptr;
    const plat::GpuResult r = c->mesh->Optimize(kOptimiseVertexCache | plat::kMeshSystemMem, adjacency, &optimised);
    ReleaseObject(c->mesh);
    c->mesh = optimised;
    if (plat::GpuFailed(r)) return Fail("メッシュの最適化に失敗 [%s]", r);
    if (!AllocateKept(c)) return false;
    u32 ranges = 0;
    // Asked twice: first without a table for the number of ranges, then with an array of that
    // size. Both calls use the optimised mesh, whose face order the ranges must match.
    plat::GpuResult t = c->mesh->GetAttributeTable(nullptr, &ranges);
    if (plat::GpuFailed(t)) return Fail("属性テーブルのサイズの取得に失敗 [%s]", t);
    FreeRecord(c->attributes);
    c->attributes = NewArray<plat::XAttributeRange>(ranges);
    if (!c->attributes) return FailLine("メモリの確保に失敗");
    t = c->mesh->GetAttributeTable(c->attributes, &ranges);
    if (plat::GpuFailed(t)) return Fail("属性テーブルの取得に失敗 [%s]", t);
    c->attributeCount = ranges;
    c->vertexType = KEST_MODELEX_VERTEX_STATIC;
    c->vertexSize = GetVertexSize(c->vertexType);
    return BuildStaticVertices(c);
}

bool KestModelEx::BuildStaticVertices(KestModelExMeshContainer* c)
{
    // Asked of the original mesh, because the clone's format has a colour in any case and would
    // hide that none was loaded.
    const bool hasColours = (c->mesh->GetFVF() & plat::kFvfDiffuse) != 0;
    plat::XMesh* temp = nullptr;
    // Cloning to a fixed format puts each part at a known offset, whatever the loaded mesh had.
    // The clone is temporary and must be released on each way out.
    plat::GpuResult r = c->mesh->CloneMeshFVF(c->mesh->GetOptions(), kStaticFvf, Kest3D::GetDevice(), &temp);
    if (plat::GpuFailed(r)) return Fail("メッシュのコンバートに失敗 [%s]", r);
    void* vp = nullptr;
    r = temp->LockVertexBuffer(plat::kLockReadOnly, &vp);
    if (plat::GpuFailed(r)) {
        temp->Release();
        return Fail("頂点データのロックに失敗 [%s]", r);
    }
    const auto* src = static_cast<const u8*>(vp);
    // A vertex takes 36 bytes: position 12, normal 12, colour 4 and texture coordinates 8, read at
    // 0, 12, 24 and 28.
    for (u32 v = 0; v < c->vertexCount; ++v, src += 36) {
        KestModelExVertex& k = c->vertices[v];
        std::memcpy(k.position, src, 12);
        // The second shape starts as a copy of the first, so blending between them changes nothing
        // until a morph target is set.
        std::memcpy(k.position1, src, 12);
        std::memcpy(k.normal, src + 12, 12);
        std::memcpy(k.normal1, src + 12, 12);
        if (hasColours) {
            std::memcpy(&k.colour, src + 24, 4);
        } else {
            // White leaves the material's colours unchanged where the shader multiplies by the
            // vertex colour.
            k.colour = 0xFFFFFFFFu;
        }
        std::memcpy(&k.u, src + 28, 4);
        std::memcpy(&k.v, src + 32, 4);
    }
    temp->UnlockVertexBuffer();
    BoundKept(c);
    // Indices are copied before the buffers are created, as CreateIndexBuffer reads the kept copy
    // and not the mesh.
    const bool ok = CopyIndices(c, temp) && CreateBuffers(c);
    temp->Release();
    return ok;
}

// Works like BuildStaticVertices on the blended format, but the clone replaces the container's
// mesh instead of being temporary.
bool KestModelEx::BuildSkinnedVertices(KestModelExMeshContainer* c)
{
    plat::XMesh* clone = nullptr;
    plat::GpuResult r = c->mesh->CloneMeshFVF(c->mesh->GetOptions(), kSkinnedFvf, Kest3D::GetDevice(), &clone);
    if (plat::GpuFailed(r)) return Fail("メッシュのコンバートに失敗 [%s]", r);
    c->mesh->Release();
    c->mesh = clone;
    void* vp = nullptr;
    r = c->mesh->LockVertexBuffer(plat::kLockReadOnly, &vp);
    if (plat::GpuFailed(r)) return Fail("頂点データのロックに失敗 [%s]", r);
    const auto* src = static_cast<const u8*>(vp);
    // A vertex takes 52 bytes: position at 0, three weights at 12, index bytes at 24, normal at
    // 28, colour at 40, texture coordinates at 44.
    for (u32 v = 0; v < c->vertexCount; ++v, src += 52) {
        KestModelExVertex& k = c->vertices[v];
        std::memcpy(k.position, src, 12);
        std::memcpy(k.position1, src, 12);
        std::memcpy(k.blendWeights, src + 12, 12);
        std::memcpy(k.blendIndices, src + 24, 4);
        f32 n[3];
        std::memcpy(n, src + 28, 12);
        const f32 len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Brings the normal to unit length: 0, 3, 4 becomes 0, 0.6, 0.8. A zero normal stays zero
        // instead of being divided by zero.
        for (f32& f : n) f = len > 0 ? f / len : 0.0f;
        std::memcpy(k.normal, n, 12);
        std::memcpy(k.normal1, n, 12);
        std::memcpy(&k.colour, src + 40, 4);
        std::memcpy(&k.u, src + 44, 4);
        std::memcpy(&k.v, src + 48, 4);
    }
    c->mesh->UnlockVertexBuffer();
    BoundKept(c);
    return CopyIndices(c, c->mesh) && CreateBuffers(c);
}

// Builds the buffer and its declaration from the kept vertices, picking the parts the vertex type
// needs. It does not touch the loaded mesh, so it can be called again after a device reset or a
// change of type. The old objects go first; after a failure the mesh has no complete set.
bool KestModelEx::CreateVertexBuffer(KestModelExMeshContainer* c)
{
    ReleaseObject(c->vertexBuffer);
    ReleaseObject(c->declaration);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device || !c->vertices) return false;
    const bool software = Kest3D::IsSoftwareVertexShader(c->vertexShaderMajor, c->vertexShaderMinor);
    const u32 usage =
        software ? plat::kUsageWriteOnly | kUsageSoftwareProcessing : plat::kUsageWriteOnly | plat::kUsageDynamic;
    // The default pool is lost on a device reset and has to be filled again from the kept copy;
    // software processing reads the vertices from system memory.
    const u32 pool = software ? plat::kPoolSystemMem : plat::kPoolDefault;
    c->vertexSize = GetVertexSize(c->vertexType);
    const u64 bytes = u64(c->vertexSize) * c->vertexCount;
    // The size is computed in 64 bits, so a product too large for the call becomes an error and
    // not a small wrapped size.
    plat::GpuResult r = bytes > 0xFFFFFFFFu ? plat::kGpuErrInvalidCall
                                            : device->CreateVertexBuffer(u32(bytes), usage, 0, pool, &c->vertexBuffer);
    if (plat::GpuFailed(r)) return Fail("頂点バッファの生成に失敗 [%s]", r);
    Part parts[12];
    u32 count = 0;
    PartsOf(c->vertexType, parts, &count);
    void* p = nullptr;
    r = c->vertexBuffer->Lock(0, 0, &p, 0);
    if (plat::GpuFailed(r)) return Fail("頂点バッファのロックに失敗 [%s]", r);
    auto* out = static_cast<u8*>(p);
    for (u32 v = 0; v < c->vertexCount; ++v, out += c->vertexSize) {
        const auto* kept = reinterpret_cast<const u8*>(&c->vertices[v]);
        for (u32 i = 0; i < count; ++i) {
            const plat::GpuVertexElement& e = parts[i].element;
            // The element's type sets how much is copied: a three-influence vertex stores two
            // floats, so 8 bytes are taken from offset 48 and the third kept weight is left out.
            std::memcpy(out + e.offset, kept + parts[i].kept, plat::GpuDeclTypeSize(e.type));
        }
    }
    c->vertexBuffer->Unlock();
    plat::GpuVertexElement elements[12];
    // Runs up to and including count, because the end marker behind the last part must be in the
    // declaration.
    for (u32 i = 0; i <= count; ++i) elements[i] = parts[i].element;
    r = plat::GpuVertexDeclaration::Create(device, elements, &c->declaration);
    if (plat::GpuFailed(r)) return Fail("頂点シェーダ宣言の生成に失敗 [%s]", r);
    return true;
}

// Indices do not depend on the vertex type, so a morph switch leaves this buffer alone. It follows
// the same pool choice as the vertices and is likewise refilled from the kept copy.
bool KestModelEx::CreateIndexBuffer(KestModelExMeshContainer* c)
{
    ReleaseObject(c->indexBuffer);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device || !c->indices) return false;
    const bool software = Kest3D::IsSoftwareVertexShader(c->vertexShaderMajor, c->vertexShaderMinor);
    plat::GpuResult r =
        device->CreateIndexBuffer(2 * c->indexCount, plat::kUsageWriteOnly, plat::kFmtIndex16,
                                  software ? plat::kPoolSystemMem : plat::kPoolDefault, &c->indexBuffer);
    if (plat::GpuFailed(r)) return Fail("インデックスバッファの生成に失敗 [%s]", r);
    void* p = nullptr;
    r = c->indexBuffer->Lock(0, 0, &p, 0);
    if (plat::GpuFailed(r)) return Fail("インデックスバッファのロックに失敗 [%s]", r);
    std::memcpy(p, c->indices, 2u * c->indexCount);
    c->indexBuffer->Unlock();
    return true;
}
