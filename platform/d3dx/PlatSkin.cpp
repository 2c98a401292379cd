#include "platform/d3dx/PlatSkin.h"

#include <cmath>
#include <cstring>

#include "platform/d3dx/PlatMesh.h"

namespace plat {

XSkinInfo* XSkinInfo::Create(std::uint32_t vertexCount, std::uint32_t fvf)
{
    FvfLayout l;
    if (!FvfDescribe(fvf, &l)) return nullptr;
    auto* s = new XSkinInfo;
    s->vertexCount_ = vertexCount;
    s->fvf_ = fvf;
    return s;
}

std::uint32_t XSkinInfo::Release()
{
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

const char* XSkinInfo::GetBoneName(std::uint32_t bone) const
{
    return bone < bones_.size() ? bones_[bone].name.c_str() : nullptr;
}

const float* XSkinInfo::GetBoneOffsetMatrix(std::uint32_t bone) const
{
    return bone < bones_.size() ? bones_[bone].offset : nullptr;
}

GpuResult XSkinInfo::SetFVF(std::uint32_t fvf)
{
    FvfLayout l;
    if (!FvfDescribe(fvf, &l)) return kGpuErrInvalidCall;
    fvf_ = fvf;
    return kGpuOk;
}

GpuResult XSkinInfo::AddBone(const char* name, const float* offset16, const std::uint32_t* vertices,
                             const float* weights, std::uint32_t count)
{
    Bone b;
    b.name = name ? name : "";
    std::memcpy(b.offset, offset16, sizeof b.offset);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (vertices[i] >= vertexCount_) return kGpuErrInvalidCall;
    }
    b.vertices.assign(vertices, vertices + count);
    b.weights.assign(weights, weights + count);
    bones_.push_back(std::move(b));
    return kGpuOk;
}

GpuResult XSkinInfo::UpdateSkinnedMesh(const float* boneTransforms, const float* boneInvTransposes, const void* src,
                                       void* dst) const
{
    FvfLayout l;
    if (!boneTransforms || !src || !dst || !FvfDescribe(fvf_, &l)) return kGpuErrInvalidCall;
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    const std::size_t bytes = std::size_t(vertexCount_) * l.size;
    // Moved vertices are summed from zero; the rest keep the source.
    std::vector<float> sums(std::size_t(vertexCount_) * 6, 0.0f);
    std::vector<std::uint8_t> moved(vertexCount_, 0);
    for (std::size_t b = 0; b < bones_.size(); ++b) {
        const float* m = boneTransforms + b * 16;
        const float* n = boneInvTransposes ? boneInvTransposes + b * 16 : m;
        const Bone& bone = bones_[b];
        for (std::size_t i = 0; i < bone.vertices.size(); ++i) {
            const std::uint32_t v = bone.vertices[i];
            const float w = bone.weights[i];
            const std::uint8_t* sv = s + std::size_t(v) * l.size;
            float p[3];
            std::memcpy(p, sv, 12);
            float* sum = &sums[std::size_t(v) * 6];
            for (int c = 0; c < 3; ++c) sum[c] += w * (p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c]);
            if (l.normal >= 0) {
                std::memcpy(p, sv + l.normal, 12);
                for (int c = 0; c < 3; ++c) sum[3 + c] += w * (p[0] * n[c] + p[1] * n[4 + c] + p[2] * n[8 + c]);
            }
            moved[v] = 1;
        }
    }
    if (s != d) std::memmove(d, s, bytes);
    for (std::uint32_t v = 0; v < vertexCount_; ++v) {
        if (!moved[v]) continue;
        std::uint8_t* dv = d + std::size_t(v) * l.size;
        float* sum = &sums[std::size_t(v) * 6];
        std::memcpy(dv, sum, 12);
        if (l.normal >= 0) {
            const float len = std::sqrt(sum[3] * sum[3] + sum[4] * sum[4] + sum[5] * sum[5]);
            if (len > 0) {
                for (int c = 3; c < 6; ++c) sum[c] /= len;
            }
            std::memcpy(dv + l.normal, sum + 3, 12);
        }
    }
    return kGpuOk;
}

}  // namespace plat
