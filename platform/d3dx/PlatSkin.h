// Skin information of a mesh: bones by frame name, each with its offset
// matrix and the vertices it moves with their weights, and the software
// skinning that blends a mesh's positions and normals by them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/PlatGpu.h"

namespace plat {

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
