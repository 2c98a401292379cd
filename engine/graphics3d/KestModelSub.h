// The frame-hierarchy allocator of the model class.
//
// The .x hierarchy loader asks it for every frame and mesh container of a
// file; it builds the engine's records, which add to the loader's ones a
// combined matrix per frame and, per container, the material textures as
// texture handles, the software-skinning data, bounds, a world matrix and a
// world-space box. It counts what it made for the load log. One object
// lives for one load or one destruction.
#pragma once

#include "KestHitShapes.h"
#include "KestTypes.h"
#include "platform/d3dx/PlatFrame.h"

struct KestModelMeshContainer;

struct KestModelFrame : plat::XFrame {
    f32 combined[16];  // local x all parents x the model's world
};

// A run of consecutive faces of one material of a mesh, with the box of the
// vertices they use (the mesh's own space): the faces of a run whose box
// lies wholly outside the view cannot touch a pixel and are not drawn.
struct KestModelChunk {
    u32 attribId, faceStart, faceCount;
    f32 lo[3], hi[3];
};

struct KestModelMeshContainer : plat::XMeshContainer {
    plat::XMesh* bindPoseMesh;  // skinned only: the mesh as loaded
    plat::XAttributeRange* attributeTable;
    u32 attributeCount;
    const f32** boneMatrixPointers;  // each bone's frame combined matrix
    f32* boneMatrices;               // 16 per bone, per draw
    f32* boneOffsets;                // 16 per bone
    u32 boneCount;
    KestHandle* textures;  // one per material
    f32 sphereRadius;
    f32 sphereCentre[3];
    f32 boxMin[3];
    f32 boxMax[3];
    KestBox worldBox;
    u32 vertexCount;
    u32 faceCount;
    f32 world[16];
    // Unskinned meshes: every material's faces cut into runs, in the order
    // of the attribute table (null when the mesh could not be read).
    KestModelChunk* chunks;
    u32 chunkCount;
};

class KestModelSub : public plat::XAllocateHierarchy {
public:
    KestModelSub() = default;
    virtual ~KestModelSub() = default;
    u32 GetMeshCount() const { return meshCount; }
    u32 GetFrameCount() const { return frameCount; }

    plat::GpuResult CreateFrame(const char* name, plat::XFrame** out) override;
    plat::GpuResult CreateMeshContainer(const char* name, const plat::XMeshData* meshData,
                                        const plat::XMaterial* materials, const void* effects, u32 materialCount,
                                        const u32* adjacency, plat::XSkinInfo* skinInfo,
                                        plat::XMeshContainer** out) override;
    plat::GpuResult DestroyFrame(plat::XFrame* frame) override;
    plat::GpuResult DestroyMeshContainer(plat::XMeshContainer* container) override;

    // A copy of name in engine memory (null stays null); false without memory.
    static bool AllocateName(char** out, const char* name);
    // Gives the container's mesh normals (a copy with computed ones when it
    // has none), counts its vertices and faces and logs them.
    static plat::GpuResult GiveNormals(KestModelMeshContainer* container);
    // Scales every vertex position of mesh by scale and measures the
    // container's box and sphere, logging both. A mesh that cannot be locked
    // keeps zero bounds (no failure); a failed measure is returned.
    static plat::GpuResult MeasureMesh(KestModelMeshContainer* container, plat::XMesh* mesh, f32 scale);
    // The container's chunks from the mesh's faces and vertices (none for a
    // skinned mesh or without vertices); the old ones are freed.
    static void MakeChunks(KestModelMeshContainer* container, plat::XMesh* mesh, const u8* vertices, u32 stride);

private:
    u32 frameCount = 0;
    u32 meshCount = 0;
};
