/*
 * Builds and frees the frames and mesh containers of a model hierarchy and prepares their meshes
 * for drawing. CreateMeshContainer takes its own reference to the given mesh, passes it through
 * GiveNormals, fills the materials and textures, splits off a bind pose when there is a skin, and
 * ends in MeasureMesh, which hands its locked vertices on to MakeChunks. GiveNormals has to run
 * before MeasureMesh, because it sets the vertex count the measuring loops over. Records start out
 * cleared, which lets DestroyMeshContainer take back a half-built container as well as a finished
 * one.
 */
#include "KestModelSub.h"

#include <algorithm>
#include <cstring>

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestTexture.h"

namespace {

constexpr f32 kAmbientOfDiffuse = 0.25f;
constexpr plat::GpuResult kFail = plat::kGpuErrFail;
constexpr plat::GpuResult kOutOfMemory = plat::kGpuErrOutOfMemory;

// Faces per chunk: about half a row of the stage grounds' grid, so that the
// rows before and behind the view and the sides out of it are left out.
constexpr u32 kChunkFaces = 32;

const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

template <class T>
T* AllocArray(u32 count)
{
    // A count of zero still allocates one element, so a null result means only that memory ran
    // out, even for a skin without bones or a mesh without faces.
    return static_cast<T*>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(T)) * (count ? count : 1)));
}

}  // namespace

bool KestModelSub::AllocateName(char** out, const char* name)
{
    *out = nullptr;
    // A null name succeeds and leaves *out null, so callers must test the returned bool and not
    // the pointer.
    if (!name) return true;
    const u32 n = u32(std::strlen(name)) + 1;
    *out = static_cast<char*>(KEST_ALLOC_QUIET_CLEAR(n));
    if (!*out) return false;
    std::memcpy(*out, name, n);
    return true;
}

plat::GpuResult KestModelSub::CreateFrame(const char* name, plat::XFrame** out)
{
    *out = nullptr;
    auto* frame = static_cast<KestModelFrame*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestModelFrame)));
    if (!frame) return kOutOfMemory;
    // Until the name exists the frame owns nothing else, so freeing the record alone undoes
    // everything.
    if (!AllocateName(&frame->name, name)) {
        KestMemory::FreeQuiet(frame);
        return kOutOfMemory;
    }
    std::memcpy(frame->transformationMatrix, kIdentity, sizeof kIdentity);
    *out = frame;
    // Counted only once the frame is complete; the failure paths above leave the count alone.
    ++frameCount;
    return plat::kGpuOk;
}

// May replace c->meshData.mesh, so a mesh pointer read before the call must be read again
// afterwards.
plat::GpuResult KestModelSub::GiveNormals(KestModelMeshContainer* c)
{
    plat::XMesh* given = c->meshData.mesh;
    // A mesh without normals is replaced by a copy with computed ones.
    if ((given->GetFVF() & plat::kFvfNormal) == 0) {
        plat::XMesh* clone = nullptr;
        const plat::GpuResult r =
            given->CloneMeshFVF(given->GetOptions(), given->GetFVF() | plat::kFvfNormal, Kest3D::GetDevice(), &clone);
        // On failure the container still holds the original mesh, and its normal destruction
        // releases it.
        if (plat::GpuFailed(r)) return r;
        // The container's reference moves from the old mesh to the clone; releasing only after the
        // clone succeeded keeps a valid mesh in the container throughout.
        given->Release();
        c->meshData.mesh = clone;
        plat::XComputeNormals(clone);
    }
    // Read after the possible swap, so the counts belong to the mesh the container now holds.
    c->vertexCount = c->meshData.mesh->GetNumVertices();
    c->faceCount = c->meshData.mesh->GetNumFaces();
    KestLog::Write("POLYGON [ %u ] : VERTEX [ %u ] : ", c->faceCount, c->vertexCount);
    return plat::kGpuOk;
}

// Works in two passes over the attribute table: the first adds up how many chunks are needed to
// size the array, the second fills them in. vertices must be the locked vertex data of this same
// mesh, with the position in the first 12 bytes of each stride.
void KestModelSub::MakeChunks(KestModelMeshContainer* c, plat::XMesh* mesh, const u8* vertices, u32 stride)
{
    if (c->chunks) KestMemory::FreeQuiet(c->chunks);
    c->chunks = nullptr;
    c->chunkCount = 0;
    // Skinned vertices move every frame: their mesh is drawn whole.
    if (c->skinInfo || !vertices) return;
    u32 ranges = 0;
    // With a null table the call only reports the number of ranges; the second call fills the
    // table.
    mesh->GetAttributeTable(nullptr, &ranges);
    auto* table = AllocArray<plat::XAttributeRange>(ranges);
    if (!table) return;
    mesh->GetAttributeTable(table, &ranges);
    u32 count = 0;
    // Rounds up per range, since a chunk never spans two materials: 70 faces give (70 + 31) / 32 =
    // 3 chunks, of 32, 32 and 6 faces.
    for (u32 t = 0; t < ranges; ++t) count += (table[t].faceCount + kChunkFaces - 1) / kChunkFaces;
    void* locked = nullptr;
    if (count == 0 || plat::GpuFailed(mesh->LockIndexBuffer(plat::kLockReadOnly, &locked))) {
        KestMemory::FreeQuiet(table);
        return;
    }
    const auto* indices = static_cast<const u16*>(locked);
    c->chunks = AllocArray<KestModelChunk>(count);
    // Without memory the chunks stay null with a count of zero, and control still reaches the
    // unlock and the free below.
    if (c->chunks) {
        const u32 vertexCount = mesh->GetNumVertices();
        for (u32 t = 0; t < ranges; ++t) {
            const plat::XAttributeRange& r = table[t];
            for (u32 first = 0; first < r.faceCount; first += kChunkFaces) {
                // chunkCount doubles as the write position; it ends equal to count because both
                // passes cut the ranges the same way.
                KestModelChunk& k = c->chunks[c->chunkCount++];
                k = {r.attribId, r.faceStart + first, std::min(kChunkFaces, r.faceCount - first), {}, {}};
                bool any = false;
                // Three indices per face: a chunk with faceStart 64 and faceCount 6 reads indices
                // 192 to 209.
                for (u32 i = 3 * k.faceStart; i < 3 * (k.faceStart + k.faceCount); ++i) {
                    // An index past the last vertex would read outside the locked buffer, so it is
                    // left out of the box.
                    if (indices[i] >= vertexCount) continue;
                    f32 p[3];
                    std::memcpy(p, vertices + std::size_t(indices[i]) * stride, sizeof p);
                    for (int a = 0; a < 3; ++a) {
                        // The first vertex seeds both corners; starting from the zeroed box would
                        // stretch it to include the origin. A chunk with no usable index keeps the
                        // zero box.
                        k.lo[a] = any ? std::min(k.lo[a], p[a]) : p[a];
                        k.hi[a] = any ? std::max(k.hi[a], p[a]) : p[a];
                    }
                    any = true;
                }
            }
        }
    }
    mesh->UnlockIndexBuffer();
    KestMemory::FreeQuiet(table);
}

plat::GpuResult KestModelSub::MeasureMesh(KestModelMeshContainer* c, plat::XMesh* mesh, f32 scale)
{
    void* vertices = nullptr;
    // A mesh that cannot be locked keeps zero bounds.
    if (plat::GpuFailed(mesh->LockVertexBuffer(0, &vertices))) {
        // Null vertices make this free the old chunks and build none.
        MakeChunks(c, mesh, nullptr, 0);
        return plat::kGpuOk;
    }
    const u32 stride = mesh->GetNumBytesPerVertex();
    // Positions are scaled in place, so a second call with the same scale would multiply them
    // again. It comes before the chunks and bounds so that these describe the scaled mesh.
    if (scale != 1.0f) {
        auto* v = static_cast<u8*>(vertices);
        for (u32 i = 0; i < c->vertexCount; ++i, v += stride) {
            f32 position[3];
            std::memcpy(position, v, sizeof position);
            for (f32& p : position) p *= scale;
            std::memcpy(v, position, sizeof position);
        }
    }
    MakeChunks(c, mesh, static_cast<const u8*>(vertices), stride);
    plat::GpuResult r = plat::XComputeBoundingBox(vertices, c->vertexCount, stride, c->boxMin, c->boxMax);
    if (!plat::GpuFailed(r)) {
        KestLog::Write("BOX [ (%.3lf,%.3lf,%.3lf)-(%.3lf,%.3lf,%.3lf) ] : ", c->boxMin[0], c->boxMin[1], c->boxMin[2],
                       c->boxMax[0], c->boxMax[1], c->boxMax[2]);
        r = plat::XComputeBoundingSphere(vertices, c->vertexCount, stride, c->sphereCentre, &c->sphereRadius);
    }
    // r holds the sphere's result, or the box's failure if the sphere was never tried; either way
    // the buffer is unlocked before it is returned.
    if (!plat::GpuFailed(r)) {
        KestLog::Write("SPHERE [ %.3lf (%.3lf,%.3lf.%.3lf) ] : ", c->sphereRadius, c->sphereCentre[0],
                       c->sphereCentre[1], c->sphereCentre[2]);
    }
    mesh->UnlockVertexBuffer();
    return r;
}

plat::GpuResult KestModelSub::CreateMeshContainer(const char* name, const plat::XMeshData* meshData,
                                                  const plat::XMaterial* materials, const void*, u32 materialCount,
                                                  const u32* adjacency, plat::XSkinInfo* skinInfo,
                                                  plat::XMeshContainer** out)
{
    KestLog::Write("　　LOAD MESH : ");
    *out = nullptr;
    // This check and the two after it return directly, because no container exists yet that would
    // need destroying.
    if (meshData->type != plat::kMeshTypeMesh) {
        KestLog::Write("TYPE NOT MESH");
        KestLog::NewLine();
        return kFail;
    }
    plat::XMesh* given = meshData->mesh;
    if (given->GetFVF() == 0) {
        KestLog::WriteRed("FVF is 0");
        KestLog::NewLine();
        return kFail;
    }
    auto* c = static_cast<KestModelMeshContainer*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestModelMeshContainer)));
    if (!c) {
        KestLog::WriteRed("MEMORY INSUFFICIENT");
        KestLog::NewLine();
        return kOutOfMemory;
    }
    // Every failure below gives back what this container already holds.
    auto fail = [this, c](plat::GpuResult r) {
        DestroyMeshContainer(c);
        KestLog::NewLine();
        return r;
    };
    if (!AllocateName(&c->name, name)) {
        KestLog::WriteRed("MEMORY INSUFFICIENT");
        return fail(kOutOfMemory);
    }
    const u32 faces = given->GetNumFaces();
    c->meshData.type = plat::kMeshTypeMesh;
    std::memcpy(c->world, kIdentity, sizeof kIdentity);

    // The container needs a reference of its own: GiveNormals may release it in exchange for a
    // clone, and DestroyMeshContainer releases whatever is left.
    given->AddRef();
    c->meshData.mesh = given;
    if (const plat::GpuResult r = GiveNormals(c); plat::GpuFailed(r)) return fail(r);
    plat::XMesh* mesh = c->meshData.mesh;

    // At least one entry, so a mesh without materials gets the default grey one below.
    const u32 count = materialCount > 0 ? materialCount : 1;
    c->textures = AllocArray<KestHandle>(count);
    c->materials = AllocArray<plat::XMaterial>(count);
    c->adjacency = AllocArray<u32>(3 * faces);
    if (!c->textures || !c->materials || !c->adjacency) {
        KestLog::Write("MEMORY INSUFFICIENT");
        return fail(kOutOfMemory);
    }
    // Set only once the arrays exist. While it is still zero, DestroyMeshContainer releases no
    // textures, even if the texture array was allocated.
    c->numMaterials = count;
    for (u32 i = 0; i < count; ++i) c->textures[i] = KEST_NONE;
    if (adjacency) std::memcpy(c->adjacency, adjacency, sizeof(u32) * 3 * faces);

    if (materialCount > 0) {
        for (u32 i = 0; i < materialCount; ++i) {
            plat::XMaterial& m = c->materials[i];
            m = materials[i];
            // The loaded ambient colour is replaced by a quarter of the diffuse one: a diffuse red
            // of 0.8 gives 0.2. Its alpha stays as loaded.
            m.material.ambient.r = m.material.diffuse.r * kAmbientOfDiffuse;
            m.material.ambient.g = m.material.diffuse.g * kAmbientOfDiffuse;
            m.material.ambient.b = m.material.diffuse.b * kAmbientOfDiffuse;
            if (materials[i].textureFilename) {
                KestLog::Write(" {");
                KestLog::NewLine();
                KestLog::Write("　　");
                // The handle is stored unchecked, so a texture that fails to load does not fail
                // the mesh.
                c->textures[i] =
                    KestTexture::CreateFromFile(materials[i].textureFilename, KestFormatCode::AlphaTexture, 0);
                KestLog::Write("} : ");
            }
            // The struct copy brought along a pointer to the loader's string, which the container
            // does not own.
            m.textureFilename = nullptr;
        }
    } else {
        plat::GpuMaterial& m = c->materials[0].material;
        m.diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
        m.specular = m.diffuse;
    }

    if (skinInfo) {
        c->bindPoseMesh = mesh;
        // The reference has moved to bindPoseMesh. Were the pointer left here too, a failed clone
        // would make DestroyMeshContainer release the same mesh twice.
        c->meshData.mesh = nullptr;
        skinInfo->AddRef();
        c->skinInfo = skinInfo;
        // Skinning reads and writes the meshes this container holds, whose
        // layout may have gained normals above.
        skinInfo->SetFVF(c->bindPoseMesh->GetFVF());
        plat::XMesh* target = nullptr;
        const plat::GpuResult r =
            c->bindPoseMesh->CloneMeshFVF(plat::kMeshManaged, c->bindPoseMesh->GetFVF(), Kest3D::GetDevice(), &target);
        if (plat::GpuFailed(r)) return fail(r);
        c->meshData.mesh = target;
        mesh = target;
        target->GetAttributeTable(nullptr, &c->attributeCount);
        c->attributeTable = AllocArray<plat::XAttributeRange>(c->attributeCount);
        if (!c->attributeTable) return fail(kOutOfMemory);
        target->GetAttributeTable(c->attributeTable, &c->attributeCount);
        c->boneCount = skinInfo->GetNumBones();
        KestLog::Write("BONE [ %u ] : ", c->boneCount);
        c->boneMatrices = AllocArray<f32>(16 * c->boneCount);
        c->boneMatrixPointers = AllocArray<const f32*>(c->boneCount);
        c->boneOffsets = AllocArray<f32>(16 * c->boneCount);
        if (!c->boneMatrices || !c->boneMatrixPointers || !c->boneOffsets) return fail(kOutOfMemory);
        for (u32 b = 0; b < c->boneCount; ++b) {
            // Offsets lie end to end, 16 floats per bone, so bone 2 starts at float 32.
            std::memcpy(c->boneOffsets + 16 * b, skinInfo->GetBoneOffsetMatrix(b), 16 * sizeof(f32));
        }
    }

    // Scale 1.0 leaves the positions as loaded. For a skinned mesh this measures the clone, which
    // still holds the bind pose, and skinInfo is already set, so no chunks are made.
    if (const plat::GpuResult r = MeasureMesh(c, mesh, 1.0f); plat::GpuFailed(r)) return fail(r);
    *out = c;
    ++meshCount;
    KestLog::NewLine();
    return plat::kGpuOk;
}

// Frees the name and the record only; a mesh container, child or sibling still linked to the frame
// is not touched.
plat::GpuResult KestModelSub::DestroyFrame(plat::XFrame* frame)
{
    if (!frame) return plat::kGpuOk;
    KestMemory::FreeQuiet(frame->name);
    frame->name = nullptr;
    KestMemory::FreeQuiet(frame);
    return plat::kGpuOk;
}

plat::GpuResult KestModelSub::DestroyMeshContainer(plat::XMeshContainer* container)
{
    auto* c = static_cast<KestModelMeshContainer*>(container);
    if (!c) return plat::kGpuOk;
    if (c->textures) {
        // Has to come before the array itself is freed below, and relies on numMaterials matching
        // the array's length.
        for (u32 i = 0; i < c->numMaterials; ++i) KestTexture::Release(c->textures[i]);
    }
    if (c->meshData.mesh) c->meshData.mesh->Release();
    if (c->skinInfo) c->skinInfo->Release();
    if (c->bindPoseMesh) c->bindPoseMesh->Release();
    c->meshData.mesh = nullptr;
    c->skinInfo = nullptr;
    c->bindPoseMesh = nullptr;
    for (void* p : {static_cast<void*>(c->name), static_cast<void*>(c->textures), static_cast<void*>(c->adjacency),
                    static_cast<void*>(c->materials), static_cast<void*>(c->attributeTable),
                    static_cast<void*>(c->boneMatrices), static_cast<void*>(c->boneOffsets),
                    static_cast<void*>(c->boneMatrixPointers), static_cast<void*>(c->chunks)}) {
        if (p) KestMemory::FreeQuiet(p);
    }
    KestMemory::FreeQuiet(c);
    return plat::kGpuOk;
}
