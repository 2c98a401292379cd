/*
 * Keeps, for one mesh, which vertices each bone moves and by what weight, and uses that in two
 * ways. UpdateSkinnedMesh blends positions and normals on the CPU, while
 * ConvertToIndexedBlendedMesh builds a new mesh whose vertices carry weights and palette slots.
 * Both walk bones_, which AddBone fills, and a bone's place in that list is its number everywhere:
 * in the transform arrays, in the influences and in the palette ids. The stored vertex format
 * decides where UpdateSkinnedMesh finds the normal and how far apart vertices lie.
 */
#include "platform/d3dx/PlatSkin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/d3dx/PlatMesh.h"

namespace plat {

// The format is tested before anything is allocated, so a refused one costs nothing. The new
// object starts with one reference, which belongs to the caller and is given back through Release.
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
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// The pointer looks into the bones_ entry. A later AddBone may reallocate that vector, so don't
// hold the pointer across one.
const char* XSkinInfo::GetBoneName(std::uint32_t bone) const
{
    return bone < bones_.size() ? bones_[bone].name.c_str() : nullptr;
}

const float* XSkinInfo::GetBoneOffsetMatrix(std::uint32_t bone) const
{
    return bone < bones_.size() ? bones_[bone].offset : nullptr;
}

// A refused format leaves the old one in place. The bones need no change, since they name vertices
// by index and not by byte offset.
GpuResult XSkinInfo::SetFVF(std::uint32_t fvf)
{
    FvfLayout l;
    if (!FvfDescribe(fvf, &l)) return kGpuErrInvalidCall;
    fvf_ = fvf;
    return kGpuOk;
}

// The bone is built in a local and appended last, so a refusal leaves the skin as it was. The
// offset matrix is only stored: UpdateSkinnedMesh does not apply it, so the caller's bone
// transforms must already include it where it is wanted.
GpuResult XSkinInfo::AddBone(const char* name, const float* offset16, const std::uint32_t* vertices,
                             const float* weights, std::uint32_t count)
{
    Bone b;
    b.name = name ? name : "";
    std::memcpy(b.offset, offset16, sizeof b.offset);
    // This test is what lets both skinning methods index their per-vertex arrays by these numbers
    // without testing again.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (vertices[i] >= vertexCount_) return kGpuErrInvalidCall;
    }
    b.vertices.assign(vertices, vertices + count);
    b.weights.assign(weights, weights + count);
    bones_.push_back(std::move(b));
    return kGpuOk;
}

// Works in two passes: all source vertices are read into sums first, and only then is dst written.
// That order is what allows src and dst to be the same memory. Weights are used as given, not
// scaled to 1. With x = 2, weight 0.25 on an identity matrix and 0.75 on one that shifts x by 4,
// the result is 0.25 * 2 + 0.75 * 6 = 5.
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
    // A flag of its own is needed because a sum of zero can be a real result, such as a vertex
    // moved to the origin.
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
            // Points are row vectors, so the translation sits in elements 12 to 14 and is scaled
            // by the weight like the rest.
            for (int c = 0; c < 3; ++c) sum[c] += w * (p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c]);
            if (l.normal >= 0) {
                std::memcpy(p, sv + l.normal, 12);
                // A normal is a direction, so the translation row is left out. The sum is not of
                // unit length in general and is scaled in the last pass.
                for (int c = 0; c < 3; ++c) sum[3 + c] += w * (p[0] * n[c] + p[1] * n[4 + c] + p[2] * n[8 + c]);
            }
            moved[v] = 1;
        }
    }
    // Must come after the summing, since it may overwrite src where the two ranges overlap;
    // memmove copes with such an overlap.
    if (s != d) std::memmove(d, s, bytes);
    for (std::uint32_t v = 0; v < vertexCount_; ++v) {
        if (!moved[v]) continue;
        std::uint8_t* dv = d + std::size_t(v) * l.size;
        float* sum = &sums[std::size_t(v) * 6];
        std::memcpy(dv, sum, 12);
        if (l.normal >= 0) {
            const float len = std::sqrt(sum[3] * sum[3] + sum[4] * sum[4] + sum[5] * sum[5]);
            // Normals that cancel out give length 0 and are stored as zero instead of being
            // divided. Otherwise (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
            if (len > 0) {
                for (int c = 3; c < 6; ++c) sum[c] /= len;
            }
            std::memcpy(dv + l.normal, sum + 3, 12);
        }
    }
    return kGpuOk;
}

// Runs in stages: rank the influences, order the faces by attribute, split them greedily into
// combinations while copying vertices, then create the mesh and the table. The new mesh's size is
// known only after the split, so everything is gathered in vectors first.
GpuResult XSkinInfo::ConvertToIndexedBlendedMesh(XMesh* mesh, std::uint32_t options, std::uint32_t paletteSize,
                                                 const std::uint32_t*, std::uint32_t*, std::uint32_t*, XBuffer**,
                                                 std::uint32_t* maxInfluences, std::uint32_t* combinationCount,
                                                 XBuffer** combinations, XMesh** out) const
{
    // Cleared before the checks, so a caller that passed both pointers finds null after any
    // failure.
    if (out) *out = nullptr;
    if (combinations) *combinations = nullptr;
    if (!mesh || !out || !combinations || mesh->GetNumVertices() != vertexCount_ || bones_.empty())
        return kGpuErrInvalidCall;
    const auto boneCount = std::uint32_t(bones_.size());
    // Three corners of four influences can name 12 bones, so a palette of that size holds any
    // single face. A skin of 8 bones gets by with 8.
    if (paletteSize == 0 || paletteSize < std::min<std::uint32_t>(boneCount, 12)) return kGpuErrInvalidCall;
    // The clamped size is also the length of each boneId row in the table, so readers must not
    // step by the size they asked for.
    paletteSize = std::min(paletteSize, boneCount);

    // The greatest four influences of every vertex, strongest first.
    struct Influence {
        std::uint32_t bone;
        float weight;
    };
    std::vector<std::vector<Influence>> influences(vertexCount_);
    for (std::uint32_t b = 0; b < boneCount; ++b) {
        const Bone& bone = bones_[b];
        for (std::size_t i = 0; i < bone.vertices.size(); ++i) {
            // Dropping weights of zero or less means a list that isn't empty has a positive sum,
            // which the division below relies on.
            if (bone.weights[i] > 0) influences[bone.vertices[i]].push_back({b, bone.weights[i]});
        }
    }
    std::uint32_t most = 0;
    for (auto& list : influences) {
        // Bones were added in rising order, so the stable sort puts the lower bone first among
        // equal weights.
        std::stable_sort(list.begin(), list.end(),
                         [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
        if (list.size() > kMaxBlendInfluences) list.resize(kMaxBlendInfluences);
        float sum = 0;
        for (const Influence& i : list) sum += i.weight;
        // Makes up for influences cut off above. Weights 0.4, 0.3, 0.1, 0.1, 0.1 lose the last
        // one, sum to 0.9 and become about 0.444, 0.333, 0.111, 0.111.
        for (Influence& i : list) i.weight /= sum;
        most = std::max(most, std::uint32_t(list.size()));
    }
    if (most == 0) most = 1;

    FvfLayout in;
    FvfDescribe(mesh->GetFVF(), &in);
    const std::uint32_t fvf =
        0x00C | kFvfLastBetaUByte4 | (mesh->GetFVF() & (kFvfNormal | kFvfDiffuse | kFvfTexCountMask));
    FvfLayout o;
    if (!FvfDescribe(fvf, &o)) return kGpuErrInvalidCall;

    void* vp = nullptr;
    void* ip = nullptr;
    std::uint32_t* attributes = nullptr;
    mesh->LockVertexBuffer(kLockReadOnly, &vp);
    mesh->LockIndexBuffer(kLockReadOnly, &ip);
    mesh->LockAttributeBuffer(kLockReadOnly, &attributes);
    const auto* vertices = static_cast<const std::uint8_t*>(vp);
    const auto* indices = static_cast<const std::uint16_t*>(ip);
    const std::uint32_t faces = mesh->GetNumFaces();
    std::vector<std::uint32_t> order(faces);
    for (std::uint32_t f = 0; f < faces; ++f) order[f] = f;
    // Sorts face numbers, as the attribute buffer is locked for reading only. Faces of one
    // attribute become neighbours, which a combination needs because it is described by a start
    // and a count.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return attributes[a] < attributes[b]; });

    // Faces of one attribute join a combination while its palette has room.
    struct Combination {
        // The order of bones is the palette order. Bones are only appended, so slots already
        // written into vertices stay right as the palette grows.
        std::uint32_t attrib, faceStart, faceCount = 0, vertexStart, vertexCount = 0;
        std::vector<std::uint32_t> bones;
    };
    std::vector<Combination> list;
    std::vector<std::uint8_t> newVertices;
    std::vector<std::uint16_t> newIndices;
    std::vector<std::uint32_t> newAttributes;
    std::map<std::uint32_t, std::uint16_t> copies;  // vertex of the mesh -> vertex of this combination
    GpuResult result = kGpuOk;
    auto bonesOf = [&](std::uint32_t v, std::vector<std::uint32_t>& out) {
        if (influences[v].empty()) {
            out.push_back(0);
            return;
        }
        for (const Influence& i : influences[v]) out.push_back(i.bone);
    };
    for (std::uint32_t k = 0; k < faces && !GpuFailed(result); ++k) {
        const std::uint32_t f = order[k];
        std::vector<std::uint32_t> need;
        for (int c = 0; c < 3; ++c) bonesOf(indices[f * 3 + c], need);
        const bool open = !list.empty() && list.back().attrib == attributes[f];
        // A trial copy: the combination's own list changes only once the face is known to fit.
        std::vector<std::uint32_t> joined = open ? list.back().bones : std::vector<std::uint32_t>{};
        for (std::uint32_t b : need) {
            if (std::find(joined.begin(), joined.end(), b) == joined.end()) joined.push_back(b);
        }
        // With a palette of 12 and 10 bones in it, a face that brings 3 new ones would make 13, so
        // it opens a new combination holding just its own bones.
        if (!open || joined.size() > paletteSize) {
            Combination c;
            c.attrib = attributes[f];
            c.faceStart = std::uint32_t(newIndices.size() / 3);
            c.vertexStart = std::uint32_t(newVertices.size() / o.size);
            list.push_back(c);
            // Vertices are not shared between combinations, because the same bone may have another
            // slot in the next palette.
            copies.clear();
            joined.clear();
            for (std::uint32_t b : need) {
                if (std::find(joined.begin(), joined.end(), b) == joined.end()) joined.push_back(b);
            }
        }
        Combination& c = list.back();
        c.bones = joined;
        for (int corner = 0; corner < 3; ++corner) {
            const std::uint32_t v = indices[f * 3 + corner];
            auto it = copies.find(v);
            if (it == copies.end()) {
                const std::size_t at = newVertices.size() / o.size;
                // The limit covers the whole new mesh and not one combination, since indices count
                // from the start of the vertex buffer and are 16 bits wide.
                if (at >= kMaxMeshVertices) {
                    result = kGpuErrInvalidCall;
                    break;
                }
                newVertices.resize(newVertices.size() + o.size, 0);
                // Taken after the resize, which may move the storage.
                std::uint8_t* d = &newVertices[at * o.size];
                const std::uint8_t* s = vertices + std::size_t(v) * in.size;
                std::memcpy(d, s, 12);
                float w[3] = {0, 0, 0};
                std::uint8_t slot[4] = {0, 0, 0, 0};
                if (influences[v].empty()) w[0] = 1.0f;
                for (std::size_t i = 0; i < influences[v].size(); ++i) {
                    // Only three weights are stored; the fourth is what they leave of 1. Its slot
                    // is still written below.
                    if (i < 3) w[i] = influences[v][i].weight;
                    const auto p = std::find(c.bones.begin(), c.bones.end(), influences[v][i].bone);
                    slot[i] = std::uint8_t(p - c.bones.begin());
                }
                std::memcpy(d + 12, w, 12);
                std::memcpy(d + 24, slot, 4);
                if (o.normal >= 0 && in.normal >= 0) std::memcpy(d + o.normal, s + in.normal, 12);
                if (o.diffuse >= 0 && in.diffuse >= 0) std::memcpy(d + o.diffuse, s + in.diffuse, 4);
                if (o.texCount && in.texCount)
                    std::memcpy(d + o.tex[0], s + in.tex[0], std::min(o.texSize[0], in.texSize[0]));
                it = copies.emplace(v, std::uint16_t(at)).first;
                ++c.vertexCount;
            }
            newIndices.push_back(it->second);
        }
        ++c.faceCount;
        newAttributes.push_back(attributes[f]);
    }
    // The locks are released before the result is looked at, so the failing path gives them back
    // too.
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    if (GpuFailed(result)) return result;

    XMesh* m = nullptr;
    result = XMesh::Create(faces, std::uint32_t(newVertices.size() / o.size), options & kMeshOptionMask, fvf,
                           mesh->GetDevice(), &m);
    if (GpuFailed(result)) return result;
    void* dv = nullptr;
    void* di = nullptr;
    std::uint32_t* da = nullptr;
    m->LockVertexBuffer(0, &dv);
    m->LockIndexBuffer(0, &di);
    m->LockAttributeBuffer(0, &da);
    std::memcpy(dv, newVertices.data(), newVertices.size());
    std::memcpy(di, newIndices.data(), newIndices.size() * 2);
    std::memcpy(da, newAttributes.data(), newAttributes.size() * 4);
    m->UnlockAttributeBuffer();
    m->UnlockIndexBuffer();
    result = m->UnlockVertexBuffer();
    if (!GpuFailed(result)) result = m->SortByAttribute();
    if (GpuFailed(result)) {
        // The new mesh is still owned here and has not reached the caller, so a late failure must
        // release it.
        m->Release();
        return result;
    }

    // The records, then every palette's bone ids.
    const std::size_t records = list.size() * sizeof(XBoneCombination);
    // One buffer holds both parts, so the ids live exactly as long as the records pointing at
    // them. Two combinations with a palette of 12 need 2 * 12 * 4 = 96 bytes after the records.
    XBuffer* table = XBuffer::Create(std::uint32_t(records + list.size() * paletteSize * 4));
    auto* rec = static_cast<XBoneCombination*>(table->GetBufferPointer());
    auto* ids = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(table->GetBufferPointer()) + records);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Combination& c = list[i];
        rec[i] = {c.attrib, c.faceStart, c.faceCount, c.vertexStart, c.vertexCount, ids + i * paletteSize};
        for (std::uint32_t j = 0; j < paletteSize; ++j) rec[i].boneId[j] = j < c.bones.size() ? c.bones[j] : kNoBone;
    }
    // Written past the last failure, so the counts are left alone when the call fails.
    if (maxInfluences) *maxInfluences = most;
    if (combinationCount) *combinationCount = std::uint32_t(list.size());
    *combinations = table;
    *out = m;
    return kGpuOk;
}

}  // namespace plat
