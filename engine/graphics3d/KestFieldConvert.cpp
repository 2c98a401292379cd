// KestField conversion: the loaded ground cloned into the 60-byte vertex,
// sorted by material, given normals and tangents, handed to the grid as
// faces and copied back cell by cell into the field's blocks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kest3D.h"
#include "KestFieldGrid.h"
#include "KestFieldInternal.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "platform/d3dx/PlatMesh.h"

using namespace kest_field;

namespace {

// Passing the line through "%s" prints a percent sign in it as it stands. The constant false lets
// a caller log and fail in one return statement.
bool FailLine(const char* line)
{
    KestLog::WriteRed("%s", line);
    KestLog::Write(" : ");
    return false;
}

// A zero-filled engine block of count records; the request's size in
// bytes in *bytes.
template <class T>
T* AllocArray(u64 count, u64* bytes)
{
    *bytes = u64(sizeof(T)) * (count ? count : 1);
    // The size is computed in 64 bits and held to 31, so the cast below loses nothing: with
    // 60-byte records 35,791,394 pass and one more gives null. A count of 0 asks for one record,
    // which leaves null to mean failure. *bytes is already set, so callers can log the size that
    // failed.
    if (*bytes > 0x7FFFFFFFu) return nullptr;
    return static_cast<T*>(KEST_ALLOC_QUIET_CLEAR(u32(*bytes)));
}

// v must point at a vertex in the 60-byte layout, as in the clone ConvertMesh locks. The packed
// colour becomes four floats from 0 to 1: 0xFF804000 gives a = 1, r = 128/255, g = 64/255 and b =
// 0.
void FillWorkVertex(KestFieldWorkVertex& w, const u8* v)
{
    const auto& f = *reinterpret_cast<const KestFieldVertex*>(v);
    std::memcpy(w.position, f.position, 12);
    std::memcpy(w.normal, f.normal, 12);
    std::memcpy(w.tangent, f.tangent, 12);
    std::memcpy(w.binormal, f.binormal, 12);
    w.a = f32((f.colour >> 24) & 0xFF) / 255.0f;
    w.r = f32((f.colour >> 16) & 0xFF) / 255.0f;
    w.g = f32((f.colour >> 8) & 0xFF) / 255.0f;
    w.b = f32(f.colour & 0xFF) / 255.0f;
    w.u = f.u;
    w.v = f.v;
}

// One colour part back to a byte, truncated toward zero.
u32 Channel(f32 c)
{
    const f32 v = c * 255.0f;
    // The negated test also catches NaN, which like a negative value would make the cast
    // undefined. An input of 0.5 becomes 127.5 and then 127.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : u32(v);
}

// A cell's mesh into its block; false when a copy cannot be made.
bool CopyCell(KestFieldBlock& block, const KestFieldGridCell& cell, i32 materialCount, bool colours)
{
    std::memcpy(block.min, cell.min, sizeof block.min);
    std::memcpy(block.max, cell.max, sizeof block.max);
    u64 bytes = 0;
    // Made before the early return for empty cells, so an empty block has ranges too. They start
    // zeroed, and the draw skips a range whose count is 0.
    block.ranges = AllocArray<KestFieldMaterialRange>(u64(materialCount), &bytes);
    if (!block.ranges) {
        KestLog::WriteRed("Out of memory error [ pMaterial ] %dKB", i32(bytes / 1024));
        KestLog::Write(" : ");
        return false;
    }
    const i32 vertexCount = cell.vertexCount, indexCount = cell.indexCount;
    // A cell the grid left empty (or could not fill) keeps an empty block.
    if (vertexCount <= 0 || indexCount <= 0 || !cell.vertices || !cell.indices) return true;
    // A u16 index reaches 65535, so a block can address at most 65536 vertices. False here fails
    // the whole conversion, not just this block.
    if (vertexCount > 0x10000 || indexCount % 3 != 0) return false;
    for (i32 i = 0; i < indexCount; ++i) {
        // The face normals below and the hit tests follow these indices without checking them, so
        // a bad one has to be stopped here.
        if (cell.indices[i] >= vertexCount) return false;
    }
    for (i32 m = 0; m < materialCount; ++m) {
        if (m >= cell.materialCount || !cell.ranges) continue;
        const KestFieldMaterialRange& r = cell.ranges[m];
        // A range past the index list would draw outside it.
        if (u64(r.first) + r.count <= u64(indexCount)) block.ranges[m] = r;
    }
    block.vertices = AllocArray<KestFieldVertex>(u64(vertexCount), &bytes);
    block.indices = AllocArray<u16>(u64(indexCount), &bytes);
    // Three floats per triangle come to one per index: 12 indices make 4 triangles and 12 floats.
    block.faceNormals = reinterpret_cast<f32(*)[3]>(AllocArray<f32>(u64(indexCount), &bytes));
    if (!block.vertices || !block.indices || !block.faceNormals) return false;
    // The counts are set only once all three arrays exist. The hit tests take an indexCount above
    // 0 as proof that vertices, indices and face normals can be read.
    block.vertexCount = vertexCount;
    block.indexCount = indexCount;
    for (i32 i = 0; i < vertexCount; ++i) {
        const KestFieldWorkVertex& w = cell.vertices[i];
        KestFieldVertex& v = block.vertices[i];
        std::memcpy(v.position, w.position, 12);
        std::memcpy(v.normal, w.normal, 12);
        std::memcpy(v.tangent, w.tangent, 12);
        std::memcpy(v.binormal, w.binormal, 12);
        v.colour = colours ? Channel(w.a) << 24 | Channel(w.r) << 16 | Channel(w.g) << 8 | Channel(w.b) : 0xFFFFFFFFu;
        v.u = w.u;
        v.v = w.v;
    }
    std::memcpy(block.indices, cell.indices, std::size_t(indexCount) * 2);
    for (i32 t = 0; t < indexCount / 3; ++t) {
        const f32* a = block.vertices[block.indices[t * 3]].position;
        const f32* b = block.vertices[block.indices[t * 3 + 1]].position;
        const f32* c = block.vertices[block.indices[t * 3 + 2]].position;
        KestVector3 ab(b[0] - a[0], b[1] - a[1], b[2] - a[2]), ac(c[0] - a[0], c[1] - a[1], c[2] - a[2]), n;
        // The winding decides which side the normal points to: corners (0,0,0), (0,0,1), (1,0,0)
        // give (0,1,0), straight up. These flat normals serve the hit tests and are separate from
        // the vertex normals.
        n.Cross(&ab, &ac);
        n.Normalize();
        block.faceNormals[t][0] = n.x;
        block.faceNormals[t][1] = n.y;
        block.faceNormals[t][2] = n.z;
    }
    return true;
}

// Everything a conversion holds until its end, given back on success and
// failure alike.
struct Conversion {
    KestFieldGrid* grid = nullptr;
    plat::XMesh* clone = nullptr;
    bool vertexLocked = false, indexLocked = false;
    KestFieldFace* faces = nullptr;
    plat::XAttributeRange* table = nullptr;
    // Runs on every return from ConvertMesh. The buffers are unlocked before the mesh is released,
    // and the flags keep a lock that failed from being undone. The grid can go because CopyCell
    // has copied its cells.
    ~Conversion()
    {
        if (clone) {
            if (indexLocked) clone->UnlockIndexBuffer();
            if (vertexLocked) clone->UnlockVertexBuffer();
            clone->Release();
        }
        if (faces) KestMemory::FreeQuiet(faces);
        if (table) KestMemory::FreeQuiet(table);
        delete grid;
    }
};

}  // namespace

// Fills the slot's blocks and draw list, and returns false at the first fatal step. What is
// already attached to the slot by then stays there and is not freed here. slot.materialCount must
// be set beforehand, since it sizes each block's ranges.
bool kest_field::ConvertMesh(KestFieldSlot& slot, plat::XMesh* mesh, i32 levels, i32 size)
{
    Conversion c;
    c.grid = new KestFieldGrid;
    slot.shaderMajor = slot.shaderMinor = 1;

    plat::GpuResult r = mesh->CloneMesh(0, kTangentDeclaration, Kest3D::GetDevice(), &c.clone);
    if (plat::GpuFailed(r)) return FailLine("ERROR CloneMesh");
    // D3DX keeps an attribute table for a mesh sorted by attribute, and the face loop below
    // depends on that table.
    if (plat::GpuFailed(c.clone->SortByAttribute())) return FailLine("ERROR OptimizeInplace");
    if (plat::GpuFailed(plat::XComputeNormals(c.clone))) return FailLine("ERROR ::D3DXComputeNormals");
    if (plat::GpuFailed(plat::XComputeTangent(c.clone, 0, 0, 0, true, nullptr))) {
        FailLine("ERROR ::D3DXComputeTangent");
        // Missing tangents are not fatal: the field goes on with the plain device layout, while
        // the vertices in memory keep 60 bytes.
        slot.useTangent = 0;
    }

    void* ip = nullptr;
    void* vp = nullptr;
    if (plat::GpuFailed(c.clone->LockIndexBuffer(plat::kLockReadOnly, &ip))) return FailLine("ERROR LockIndexBuffer");
    c.indexLocked = true;
    if (plat::GpuFailed(c.clone->LockVertexBuffer(plat::kLockReadOnly, &vp))) {
        return FailLine("ERROR LockVertexBuffer");
    }
    c.vertexLocked = true;
    u32 entries = 0;
    // The first call, with a null table, only asks for the number of entries; the second one fills
    // the array.
    c.clone->GetAttributeTable(nullptr, &entries);
    u64 bytes = 0;
    c.table = AllocArray<plat::XAttributeRange>(entries, &bytes);
    if (!c.table) return FailLine("ERROR GetAttributeTable");
    c.clone->GetAttributeTable(c.table, &entries);

    const u32 faceCount = c.clone->GetNumFaces();
    c.faces = AllocArray<KestFieldFace>(faceCount, &bytes);
    if (!c.faces) {
        KestLog::WriteRed("Out of memory error [ pFace ] %.3lfKB", f64(bytes) / 1024.0);
        KestLog::Write(" : ");
        return false;
    }
    const auto* indices = static_cast<const u16*>(ip);
    const auto* vertices = static_cast<const u8*>(vp);
    const u32 vertexCount = c.clone->GetNumVertices();
    u32 filled = 0;
    for (u32 e = 0; e < entries; ++e) {
        const plat::XAttributeRange& a = c.table[e];
        // Both the face read and the slot written are held below faceCount, so overlapping or
        // overlong table entries cannot run past either array. Each corner gets its own vertex
        // copy, so shared vertices are repeated.
        for (u32 f = a.faceStart; f < a.faceStart + a.faceCount && f < faceCount && filled < faceCount; ++f) {
            KestFieldFace& face = c.faces[filled++];
            face.attribute = a.attribId;
            for (u32 k = 0; k < 3; ++k) {
                const u32 i = indices[f * 3 + k];
                if (i >= vertexCount) return FailLine("ERROR LockIndexBuffer");
                FillWorkVertex(face.corners[k], vertices + std::size_t(i) * kTangentStride);
            }
        }
    }

    // The grid refuses sides beyond its limit; the shift stays defined for any levels.
    const i32 d = levels <= 1 ? 1 : 1 << std::min(levels - 1, 30);
    const f64 seconds = c.grid->Build(c.faces, i32(filled), d, size);
    if (seconds < 0.0) return FailLine("ERROR KestFieldGrid::Build");
    KestLog::Write("ConvertTime [%.3lf秒] : ", seconds);
    // The side is taken from the grid rather than from d, and checked before n * n sizes the
    // arrays.
    const i32 n = c.grid->GetDivideCount();
    if (n < 1 || n > KEST_FIELD_GRID_MAX_DIVIDE) return FailLine("ERROR KestFieldGrid::Build");

    slot.blocks = AllocArray<KestFieldBlock>(u64(n) * u64(n), &bytes);
    if (!slot.blocks) {
        KestLog::WriteRed("Out of memory error [ pMeshData ] %dKB", i32(bytes / 1024));
        KestLog::Write(" : ");
        return false;
    }
    slot.divideCount = n;
    slot.drawList = AllocArray<u8>(u64(n) * u64(n), &bytes);
    if (!slot.drawList) {
        KestLog::WriteRed("Out of memory error [ pIsDrawList ] %dKB", i32(bytes / 1024));
        KestLog::Write(" : ");
        return false;
    }
    // Asked of the source mesh, because the clone's layout has a colour field whether or not the
    // file supplied colours.
    const bool colours = (mesh->GetFVF() & plat::kFvfDiffuse) != 0;
    for (i32 z = 0; z < n; ++z) {
        for (i32 x = 0; x < n; ++x) {
            const KestFieldGridCell* cell = c.grid->GetCell(x, z);
            if (!cell) return FailLine("ERROR KestFieldGrid::GetCell");
            if (!CopyCell(slot.blocks[z * n + x], *cell, slot.materialCount, colours)) return false;
        }
    }
    return true;
}
