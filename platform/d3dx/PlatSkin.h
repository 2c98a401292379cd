// Skin information of a mesh: bones by frame name, each with its offset
// matrix and the vertices it moves with their weights, and the software
// skinning that blends a mesh's positions and normals by them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/PlatGpu.h"

namespace plat {

class XBuffer;
class XMesh;

inline constexpr std::uint32_t kMaxBlendInfluences = 4;
inline constexpr std::uint32_t kNoBone = 0xFFFFFFFFu;

// Faces of one attribute drawn with one palette of bones: boneId[j] is the
// bone whose matrix palette entry j takes (kNoBone for none); it points into
// the same buffer as the records.
struct XBoneCombination {
    std::uint32_t attribId, faceStart, faceCount, vertexStart, vertexCount;
    std::uint32_t* boneId;
};

class XSkinInfo {
public:
    // Skin information for a mesh of vertexCount vertices in a vertex format.
    static XSkinInfo* Create(std::uint32_t vertexCount, std::uint32_t fvf);
    std::uint32_t AddRef() { return ++refs_; }
    std::uint32_t Release();

    std::uint32_t GetNumBones() const { return std::uint32_t(bones_.size()); }
    const char* GetBoneName(std::uint32_t bone) const;
    // The 16 floats of a bone's offset matrix; null past the last bone.
    const float* GetBoneOffsetMatrix(std::uint32_t bone) const;
    std::uint32_t GetFVF() const { return fvf_; }
    // The layout UpdateSkinnedMesh reads and writes.
    GpuResult SetFVF(std::uint32_t fvf);

    // Adds a bone; every vertex index must be below the vertex count.
    GpuResult AddBone(const char* name, const float* offset16, const std::uint32_t* vertices, const float* weights,
                      std::uint32_t count);

    // dst = src with each moved vertex's position (and normal) replaced by
    // the weighted sum of it through each bone's matrix (16 floats per
    // bone, bone order). The inverse-transpose matrices may be null; then
    // the bone matrices turn the normals too. src and dst hold the vertex
    // count in the skin's layout and may be the same memory.
    GpuResult UpdateSkinnedMesh(const float* boneTransforms, const float* boneInvTransposes, const void* src,
                                void* dst) const;

    // The mesh for drawing with a palette of paletteSize matrices: faces in
    // attribute order are split into bone combinations of at most that many
    // bones, each with vertices of its own whose blend indices name palette
    // entries. The new mesh has the format position with three weights and
    // four index bytes (XYZB4 with LASTBETA_UBYTE4), then the normal,
    // colour and texture coordinates the mesh has. Each vertex keeps its
    // four greatest weights, scaled to sum to 1; a vertex no bone moves
    // follows palette entry 0 fully. Refused for a palette below 12 bones
    // (one triangle can name 12) unless the skin has fewer, for a mesh of
    // another vertex count, or when the new vertices pass 16-bit indices.
    GpuResult ConvertToIndexedBlendedMesh(XMesh* mesh, std::uint32_t options, std::uint32_t paletteSize,
                                          const std::uint32_t* adjacencyIn, std::uint32_t* adjacencyOut,
                                          std::uint32_t* faceRemap, XBuffer** vertexRemap, std::uint32_t* maxInfluences,
                                          std::uint32_t* combinationCount, XBuffer** combinations, XMesh** out) const;

private:
    XSkinInfo() = default;
    struct Bone {
        std::string name;
        float offset[16];
        std::vector<std::uint32_t> vertices;
        std::vector<float> weights;
    };
    std::uint32_t refs_ = 1;
    std::uint32_t vertexCount_ = 0, fvf_ = 0;
    std::vector<Bone> bones_;
};

}  // namespace plat
