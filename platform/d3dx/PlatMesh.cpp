/*
 * Holds triangle meshes in system memory and mirrors their vertices and indices into device
 * buffers for drawing. A vertex layout comes from an FVF code or a vertex declaration, and cloning
 * converts vertices from one layout to another part by part. Callers lock the system copies, and
 * the unlock after a writing lock uploads them. Faces draw only through the attribute table, so
 * SortByAttribute has to run once attributes are set and before a subset is drawn. Free functions
 * compute normals and then tangents, which are made perpendicular to those normals, or measure
 * bounds over raw vertex memory.
 */
#include "platform/d3dx/PlatMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

// Walks the parts in the fixed order FVF vertices store them, adding each size to a running
// offset. A position, a normal and one two-float texture set give normal at 12, the set at 24 and
// a size of 32. The caller's layout is written only on success.
bool FvfDescribe(std::uint32_t fvf, FvfLayout* layout)
{
    FvfLayout l;
    switch (fvf & kFvfPositionMask) {
        case kFvfXyz:
            l.positionSize = 12;
            break;
        case 0x006:
            l.positionSize = 16;
            break;
        case 0x008:
            l.positionSize = 20;
            break;
        case 0x00A:
            l.positionSize = 24;
            break;
        case 0x00C:
            l.positionSize = 28;
            break;
        case 0x00E:
            l.positionSize = 32;
            break;
        default:
            return false;  // none, pre-transformed or with w
    }
    std::uint32_t at = l.positionSize;
    if (fvf & kFvfNormal) {
        l.normal = std::int32_t(at);
        at += 12;
    }
    // The point size takes its four bytes so that later offsets come out right, but the layout
    // keeps no offset for it.
    if (fvf & kFvfPSize) at += 4;
    if (fvf & kFvfDiffuse) {
        l.diffuse = std::int32_t(at);
        at += 4;
    }
    if (fvf & kFvfSpecular) {
        l.specular = std::int32_t(at);
        at += 4;
    }
    l.texCount = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    // The count field can hold more than eight, so this has to come before the loop that indexes
    // tex and texSize.
    if (l.texCount > 8) return false;
    // Each set has a two-bit code from bit 16 up, and the codes do not follow the float count: 0
    // means two floats, 1 three, 2 four and 3 one. An FVF that leaves these bits clear therefore
    // gets two-float sets of 8 bytes.
    static const std::uint32_t kSetFloats[4] = {2, 3, 4, 1};
    for (std::uint32_t i = 0; i < l.texCount; ++i) {
        l.tex[i] = std::int32_t(at);
        l.texSize[i] = 4 * kSetFloats[(fvf >> (16 + 2 * i)) & 3];
        at += l.texSize[i];
    }
    l.size = at;
    *layout = l;
    return true;
}

GpuResult XMesh::Create(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options, std::uint32_t fvf,
                        GpuDevice* device, XMesh** out)
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    FvfLayout layout;
    if (!FvfDescribe(fvf, &layout)) return kGpuErrInvalidCall;
    return CreateWithLayout(faces, vertices, options, fvf, layout, device, out);
}

// Shared by the FVF and declaration paths. Both check `out` for null before calling, as it is
// written here at once.
GpuResult XMesh::CreateWithLayout(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options, std::uint32_t fvf,
                                  const FvfLayout& layout, GpuDevice* device, XMesh** out)
{
    *out = nullptr;
    // 16-bit indices only: every vertex must be reachable by one.
    if (!device || faces == 0 || vertices == 0 || vertices > kMaxMeshVertices || (options & kMesh32Bit) ||
        faces > 0x7FFFFFFFu / 3 || layout.size == 0) {
        return kGpuErrInvalidCall;
    }
    // The face limit above keeps faces * 3 within 31 bits, so the index buffer's byte size, twice
    // that, still fits the 32-bit argument below.
    XMesh* m = new XMesh;
    m->fvf_ = fvf;
    m->options_ = options;
    m->faces_ = faces;
    m->vertexCount_ = vertices;
    m->layout_ = layout;
    m->device_ = device;
    // The zero fill matters to CopyInto: parts the source mesh lacks are not written there and
    // stay zero.
    m->vertices_.assign(std::size_t(vertices) * layout.size, 0);
    m->indices_.assign(std::size_t(faces) * 3, 0);
    m->attributes_.assign(faces, 0);
    // All bits of kMeshManaged have to be set; with only some of them both buffers go to system
    // memory.
    const std::uint32_t pool = (options & kMeshManaged) == kMeshManaged ? kPoolManaged : kPoolSystemMem;
    GpuResult r = device->CreateVertexBuffer(std::uint32_t(m->vertices_.size()), 0, fvf, pool, &m->vb_);
    if (!GpuFailed(r)) {
        r = device->CreateIndexBuffer(std::uint32_t(m->indices_.size() * 2), 0, kFmtIndex16, pool, &m->ib_);
    }
    if (GpuFailed(r)) {
        // Release leads to the destructor, which skips whichever buffer was not made.
        m->Release();
        return r;
    }
    *out = m;
    return kGpuOk;
}

XMesh::~XMesh()
{
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    if (declaration_) declaration_->Release();
}

std::uint32_t XMesh::Release()
{
    // The count is kept in a local because the member is gone once the object deletes itself.
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Copies the whole of the chosen arrays to the device, however little of them changed. Vertices go
// first, so a failed index lock leaves the new vertices already uploaded.
GpuResult XMesh::Upload(bool vertices, bool indices)
{
    void* p = nullptr;
    if (vertices && vb_) {
        const auto n = std::uint32_t(vertices_.size());
        if (GpuFailed(vb_->Lock(0, n, &p, 0))) return kGpuErrInvalidCall;
        std::memcpy(p, vertices_.data(), n);
        vb_->Unlock();
    }
    if (indices && ib_) {
        const auto n = std::uint32_t(indices_.size() * 2);
        if (GpuFailed(ib_->Lock(0, n, &p, 0))) return kGpuErrInvalidCall;
        std::memcpy(p, indices_.data(), n);
        ib_->Unlock();
    }
    return kGpuOk;
}

// Hands out the system copy without touching the device buffer. The write flag is overwritten by
// each lock, so the latest one decides whether the unlock uploads; lock pairs on the same buffer
// should not be nested.
GpuResult XMesh::LockVertexBuffer(std::uint32_t flags, void** data)
{
    if (!data) return kGpuErrInvalidCall;
    *data = vertices_.data();
    vertexLockWrites_ = (flags & kLockReadOnly) == 0;
    return kGpuOk;
}

GpuResult XMesh::UnlockVertexBuffer()
{
    const bool wrote = vertexLockWrites_;
    vertexLockWrites_ = false;
    return wrote ? Upload(true, false) : kGpuOk;
}

// The pointer is good until SortByAttribute, which swaps in a new index array.
GpuResult XMesh::LockIndexBuffer(std::uint32_t flags, void** data)
{
    if (!data) return kGpuErrInvalidCall;
    *data = indices_.data();
    indexLockWrites_ = (flags & kLockReadOnly) == 0;
    return kGpuOk;
}

GpuResult XMesh::UnlockIndexBuffer()
{
    const bool wrote = indexLockWrites_;
    indexLockWrites_ = false;
    // Indices past the vertex count would read outside the vertices.
    for (std::uint16_t& i : indices_) {
        // This runs after read-only locks too, and before the upload, so the device gets the
        // corrected values. With 100 vertices an index of 100 becomes 0: the face stays, with a
        // different corner. XComputeNormals and XComputeTangent index vertices without a check of
        // their own and rely on this.
        if (i >= vertexCount_) i = 0;
    }
    return wrote ? Upload(false, true) : kGpuOk;
}

GpuResult XMesh::LockAttributeBuffer(std::uint32_t, std::uint32_t** data)
{
    if (!data) return kGpuErrInvalidCall;
    *data = attributes_.data();
    return kGpuOk;
}

// Attributes have no device copy, so there is nothing to upload. The attribute table is not
// rebuilt here either; draws follow the old ranges until SortByAttribute runs.
GpuResult XMesh::UnlockAttributeBuffer()
{
    return kGpuOk;
}

// Callers ask twice: with a null table for the count, then with an array that has room for that
// many ranges. The count passed in is not read as a capacity.
GpuResult XMesh::GetAttributeTable(XAttributeRange* table, std::uint32_t* count) const
{
    if (!count) return kGpuErrInvalidCall;
    if (table) std::copy(table_.begin(), table_.end(), table);
    *count = std::uint32_t(table_.size());
    return kGpuOk;
}

// Groups faces by attribute and rebuilds the table with one range per attribute, in ascending
// order. Attributes 1, 0, 1, 0 give the face order 1, 3, 0, 2 and two ranges of two faces each.
GpuResult XMesh::SortByAttribute()
{
    std::vector<std::uint32_t> order(faces_);
    for (std::uint32_t f = 0; f < faces_; ++f) order[f] = f;
    // A stable sort keeps faces of the same attribute in their earlier order, so sorting an
    // already sorted mesh changes nothing.
    std::stable_sort(order.begin(), order.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return attributes_[a] < attributes_[b]; });
    std::vector<std::uint16_t> indices(indices_.size());
    std::vector<std::uint32_t> attributes(faces_);
    for (std::uint32_t f = 0; f < faces_; ++f) {
        // Six bytes are the three 16-bit indices of one face.
        std::memcpy(&indices[std::size_t(f) * 3], &indices_[std::size_t(order[f]) * 3], 6);
        attributes[f] = attributes_[order[f]];
    }
    indices_.swap(indices);
    attributes_.swap(attributes);
    table_.clear();
    for (std::uint32_t f = 0; f < faces_; ++f) {
        if (table_.empty() || table_.back().attribId != attributes_[f]) {
            // The vertex start begins at the largest value so that the first index replaces it in
            // the minimum below.
            table_.push_back({attributes_[f], f, 0, 0xFFFFFFFFu, 0});
        }
        XAttributeRange& r = table_.back();
        ++r.faceCount;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t v = indices_[std::size_t(f) * 3 + k];
            // The range grows to span the lowest to the highest vertex used. Indices 5, 3, 9 give
            // start 5 count 1, then start 3 count 3, then start 3 count 7. An empty range has end
            // 0, as adding to its placeholder start would be meaningless.
            const std::uint32_t end = r.vertexCount ? r.vertexStart + r.vertexCount : 0;
            const std::uint32_t lo = std::min(r.vertexStart, v);
            const std::uint32_t hi = std::max(end, v + 1);
            r.vertexStart = lo;
            r.vertexCount = hi - lo;
        }
    }
    // Vertices were neither moved nor renumbered, so only the indices need uploading.
    return Upload(false, true);
}

GpuResult XMesh::CloneMeshFVF(std::uint32_t options, std::uint32_t fvf, GpuDevice* device, XMesh** out) const
{
    if (!out) return kGpuErrInvalidCall;
    XMesh* m = nullptr;
    const GpuResult r = Create(faces_, vertexCount_, options, fvf, device, &m);
    if (GpuFailed(r)) {
        *out = nullptr;
        return r;
    }
    // CopyInto releases the new mesh itself when it fails, so here only the caller's pointer is
    // cleared.
    const GpuResult c = CopyInto(m);
    *out = GpuFailed(c) ? nullptr : m;
    return c;
}

namespace {

// The layout a declaration gives the parts a mesh converts; false for a
// declaration a mesh cannot hold.
bool DescribeDeclaration(const GpuVertexDeclaration* d, FvfLayout* layout)
{
    std::uint32_t count = 0;
    const GpuVertexElement* e = d->GetDeclaration(&count);
    FvfLayout l;
    bool position = false;
    // The last element is the declaration's end marker and is left out; writing the test as i + 1
    // also copes with a count of 0.
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        if (e[i].stream != 0) return false;
        const auto at = std::int32_t(e[i].offset);
        const bool float3 = e[i].type == kDeclFloat3;
        switch (e[i].usage) {
            case kDeclUsagePosition:
                if (e[i].usageIndex == 0) {
                    // The position has to be three floats at offset 0, because CopyInto and the
                    // compute functions read it from the start of the vertex.
                    if (!float3 || at != 0) return false;
                    position = true;
                    l.positionSize = 12;
                }
                break;
            case kDeclUsageNormal:
                if (e[i].usageIndex == 0 && float3) l.normal = at;
                break;
            case kDeclUsageTangent:
                if (e[i].usageIndex == 0 && float3) l.tangent = at;
                break;
            case kDeclUsageBinormal:
                if (e[i].usageIndex == 0 && float3) l.binormal = at;
                break;
            case kDeclUsageColor:
                if (e[i].type == kDeclColor && e[i].usageIndex < 2) (e[i].usageIndex ? l.specular : l.diffuse) = at;
                break;
            case kDeclUsageTexCoord:
                // Only the float types, one to four floats, are taken. Sets may have gaps: with
                // sets 0 and 2 the count becomes 3 and set 1 keeps no size, which CopyInto tests
                // for.
                if (e[i].usageIndex < 8 && e[i].type <= kDeclFloat4) {
                    l.tex[e[i].usageIndex] = at;
                    l.texSize[e[i].usageIndex] = GpuDeclTypeSize(e[i].type);
                    l.texCount = std::max(l.texCount, std::uint32_t(e[i].usageIndex) + 1);
                }
                break;
            default:
                break;
        }
    }
    // The stride comes from the declaration, so elements the layout does not record still have
    // their room in each vertex.
    l.size = d->GetStreamSize(0);
    if (!position || l.size < 12) return false;
    *layout = l;
    return true;
}

}  // namespace

// Like CloneMeshFVF, but the new mesh keeps the declaration, has an FVF of 0 and is drawn by that
// declaration. This is the way to a mesh with tangents and binormals, which FvfDescribe never lays
// out.
GpuResult XMesh::CloneMesh(std::uint32_t options, const GpuVertexElement* declaration, GpuDevice* device,
                           XMesh** out) const
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    if (!declaration || !device) return kGpuErrInvalidCall;
    GpuVertexDeclaration* d = nullptr;
    GpuResult r = GpuVertexDeclaration::Create(device, declaration, &d);
    if (GpuFailed(r)) return r;
    FvfLayout layout;
    if (!DescribeDeclaration(d, &layout)) {
        d->Release();
        return kGpuErrInvalidCall;
    }
    XMesh* m = nullptr;
    r = CreateWithLayout(faces_, vertexCount_, options, 0, layout, device, &m);
    if (GpuFailed(r)) {
        d->Release();
        return r;
    }
    // From here the mesh owns the declaration, so a failing CopyInto releases both together. The
    // earlier exits have to release it themselves.
    m->declaration_ = d;
    r = CopyInto(m);
    if (!GpuFailed(r)) *out = m;
    return r;
}

// The vertices part by part, the faces, attributes and table into a new
// mesh of the same counts; releases it when the copy cannot reach the device.
GpuResult XMesh::CopyInto(XMesh* m) const
{
    const FvfLayout& a = layout_;
    const FvfLayout& b = m->layout_;
    // A negative offset marks a part that a layout lacks; such a part is skipped on either side.
    auto part = [](std::uint8_t* d, std::int32_t dOff, const std::uint8_t* s, std::int32_t sOff, std::uint32_t n) {
        if (dOff >= 0 && sOff >= 0) std::memcpy(d + dOff, s + sOff, n);
    };
    for (std::uint32_t v = 0; v < vertexCount_; ++v) {
        const std::uint8_t* s = vertices_.data() + std::size_t(v) * a.size;
        std::uint8_t* d = m->vertices_.data() + std::size_t(v) * b.size;
        std::memcpy(d, s, 12);
        // Data after the first 12 position bytes is copied only between equal position sizes. From
        // 28 bytes to 12 only x, y and z go over.
        if (a.positionSize == b.positionSize) std::memcpy(d, s, a.positionSize);
        part(d, b.normal, s, a.normal, 12);
        part(d, b.diffuse, s, a.diffuse, 4);
        part(d, b.specular, s, a.specular, 4);
        part(d, b.tangent, s, a.tangent, 12);
        part(d, b.binormal, s, a.binormal, 12);
        for (std::uint32_t t = 0; t < std::min(a.texCount, b.texCount); ++t) {
            // The smaller set size is copied: a two-float set going into a three-float one fills 8
            // bytes and leaves the third float zero.
            if (a.texSize[t] && b.texSize[t]) part(d, b.tex[t], s, a.tex[t], std::min(a.texSize[t], b.texSize[t]));
        }
    }
    m->indices_ = indices_;
    m->attributes_ = attributes_;
    m->table_ = table_;
    const GpuResult u = m->Upload(true, true);
    if (GpuFailed(u)) m->Release();
    return u;
}

// The bytes start as zeros, and the caller gives the buffer back through Release.
XBuffer* XBuffer::Create(std::uint32_t size)
{
    auto* b = new XBuffer;
    b->bytes_.resize(size);
    return b;
}

std::uint32_t XBuffer::Release()
{
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Builds a sorted copy and leaves this mesh as it is. The attribute sort is the only optimization
// done: flags outside kMeshOptionMask have no effect, and the second argument is ignored. The copy
// is made from the FVF, so the mesh needs one that FvfDescribe accepts.
GpuResult XMesh::Optimize(std::uint32_t flags, const std::uint32_t*, XMesh** out) const
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    XMesh* m = nullptr;
    GpuResult r = CloneMeshFVF(flags & kMeshOptionMask, fvf_, device_, &m);
    if (GpuFailed(r)) return r;
    r = m->SortByAttribute();
    if (GpuFailed(r)) {
        m->Release();
        return r;
    }
    *out = m;
    return kGpuOk;
}

GpuResult XMesh::DrawSubset(std::uint32_t attribId)
{
    return DrawSubsetFaces(attribId, 0, 0xFFFFFFFFu);
}

// Draws the part of an attribute's range that overlaps the given faces, which are counted from the
// start of the mesh and not of the subset. For a range of 20 faces from 10, asking for 10 faces
// from 25 gives end 30 and start 25, so 5 faces are drawn from index 75. An unknown attribute or
// an empty overlap draws nothing and still succeeds.
GpuResult XMesh::DrawSubsetFaces(std::uint32_t attribId, std::uint32_t faceStart, std::uint32_t faceCount)
{
    // The range is taken by value because its faces are narrowed below; the table itself must stay
    // whole.
    for (XAttributeRange r : table_) {
        if (r.attribId != attribId) continue;
        // Kept inside the range: the whole of it for DrawSubset.
        const std::uint64_t end =
            std::min(std::uint64_t(r.faceStart) + r.faceCount, std::uint64_t(faceStart) + std::uint64_t(faceCount));
        const std::uint32_t start = std::max(r.faceStart, faceStart);
        if (end <= start) return kGpuOk;
        r.faceStart = start;
        r.faceCount = std::uint32_t(end - start);
        if (declaration_) {
            device_->SetVertexDeclaration(declaration_);
        } else {
            device_->SetFVF(fvf_);
        }
        device_->SetStreamSource(0, vb_, 0, layout_.size);
        device_->SetIndices(ib_);
        // The vertex span stays that of the whole range, which also covers any part of its faces.
        return device_->DrawIndexedPrimitive(kPtTriangleList, 0, r.vertexStart, r.vertexCount, r.faceStart * 3,
                                             r.faceCount);
    }
    return kGpuOk;
}

namespace {

// A byte copy, since a position inside raw vertex memory need not be aligned for floats.
void ReadVector(const std::uint8_t* p, float* v)
{
    std::memcpy(v, p, 12);
}

}  // namespace

// Sums the face normals at each vertex and scales the sums to unit length. Vertices are joined by
// index alone, so two at the same place with different indices get separate normals.
GpuResult XComputeNormals(XMesh* mesh)
{
    if (!mesh || mesh->GetLayout().normal < 0) return kGpuErrInvalidCall;
    const FvfLayout& l = mesh->GetLayout();
    void* vp = nullptr;
    void* ip = nullptr;
    mesh->LockVertexBuffer(0, &vp);
    mesh->LockIndexBuffer(kLockReadOnly, &ip);
    auto* vertices = static_cast<std::uint8_t*>(vp);
    const auto* indices = static_cast<const std::uint16_t*>(ip);
    const std::uint32_t n = mesh->GetNumVertices();
    std::vector<float> sums(std::size_t(n) * 3, 0.0f);
    for (std::uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        const std::uint16_t* t = indices + std::size_t(f) * 3;
        float p[3][3];
        for (int k = 0; k < 3; ++k) ReadVector(vertices + std::size_t(t[k]) * l.size, p[k]);
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // The cross product is left unscaled: its length is twice the triangle's area, so large
        // faces weigh more. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and the reverse
        // winding gives (0,0,-1).
        const float c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 3; ++j) sums[std::size_t(t[k]) * 3 + j] += c[j];
        }
    }
    for (std::uint32_t v = 0; v < n; ++v) {
        float* s = &sums[std::size_t(v) * 3];
        const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        // A vertex that no face uses, or whose faces cancel out, gets a zero normal instead of a
        // division by zero.
        if (len > 0) {
            for (int j = 0; j < 3; ++j) s[j] /= len;
        }
        std::memcpy(vertices + std::size_t(v) * l.size + l.normal, s, 12);
    }
    mesh->UnlockIndexBuffer();
    return mesh->UnlockVertexBuffer();
}

// Derives, per face, the directions in which the texture's u and v grow, sums them at the vertices
// and makes them unit length. The mesh needs normal, tangent and binormal parts and at least two
// floats in the chosen set; the last two arguments are ignored.
GpuResult XComputeTangent(XMesh* mesh, std::uint32_t texStage, std::uint32_t tangentIndex, std::uint32_t binormalIndex,
                          bool, const std::uint32_t*)
{
    if (!mesh || texStage >= 8 || tangentIndex != 0 || binormalIndex != 0) return kGpuErrInvalidCall;
    const FvfLayout& l = mesh->GetLayout();
    if (l.tangent < 0 || l.binormal < 0 || l.normal < 0 || texStage >= l.texCount || l.texSize[texStage] < 8) {
        return kGpuErrInvalidCall;
    }
    void* vp = nullptr;
    void* ip = nullptr;
    // Read-only at first, so that leaving early through the unlock uploads nothing.
    mesh->LockVertexBuffer(kLockReadOnly, &vp);
    mesh->LockIndexBuffer(kLockReadOnly, &ip);
    auto* vertices = static_cast<std::uint8_t*>(vp);
    const auto* indices = static_cast<const std::uint16_t*>(ip);
    const std::uint32_t n = mesh->GetNumVertices();
    std::vector<double> tangents(std::size_t(n) * 3, 0.0), binormals(std::size_t(n) * 3, 0.0);
    bool mapped = false;
    for (std::uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        const std::uint16_t* t = indices + std::size_t(f) * 3;
        float p[3][3], uv[3][2];
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t* v = vertices + std::size_t(t[k]) * l.size;
            ReadVector(v, p[k]);
            std::memcpy(uv[k], v + l.tex[texStage], 8);
        }
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
        const double du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
        // Each edge is du times the tangent plus dv times the binormal, and det is the determinant
        // of those two equations. With uv (0,0), (1,0), (0,1) on corners (0,0,0), (2,0,0),
        // (0,2,0), det is 1, the tangent (2,0,0) and the binormal (0,2,0).
        const double det = du1 * dv2 - du2 * dv1;
        // Faces with no area in the texture are skipped; written as a negation, the test also
        // catches NaN.
        if (!(std::fabs(det) > 1e-12)) continue;
        mapped = true;
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 3; ++j) {
                tangents[std::size_t(t[k]) * 3 + j] += (e1[j] * dv2 - e2[j] * dv1) / det;
                binormals[std::size_t(t[k]) * 3 + j] += (e2[j] * du1 - e1[j] * du2) / det;
            }
        }
    }
    mesh->UnlockIndexBuffer();
    // When no face is usable the call fails with the vertices untouched.
    if (!mapped) {
        mesh->UnlockVertexBuffer();
        return kGpuErrInvalidCall;
    }
    // Locking again sets the write flag, so the final unlock uploads. The pointer from the first
    // lock still holds, as the vertex array has not been reallocated.
    mesh->LockVertexBuffer(0, &vp);
    // Each direction with its part along the normal taken away, unit length.
    auto perpendicular = [](double* d, const float* normal, std::uint8_t* out) {
        // The normal has to be of unit length for this to remove the whole part along it: (1,0,1)
        // against (0,0,1) leaves (1,0,0). A direction with nothing left becomes zero.
        const double along = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2];
        float r[3];
        double len = 0;
        for (int j = 0; j < 3; ++j) {
            d[j] -= along * normal[j];
            len += d[j] * d[j];
        }
        len = std::sqrt(len);
        for (int j = 0; j < 3; ++j) r[j] = len > 0 ? float(d[j] / len) : 0.0f;
        std::memcpy(out, r, 12);
    };
    for (std::uint32_t v = 0; v < n; ++v) {
        std::uint8_t* out = vertices + std::size_t(v) * l.size;
        float normal[3];
        ReadVector(out + l.normal, normal);
        perpendicular(&tangents[std::size_t(v) * 3], normal, out + l.tangent);
        perpendicular(&binormals[std::size_t(v) * 3], normal, out + l.binormal);
    }
    return mesh->UnlockVertexBuffer();
}

GpuResult XComputeBoundingBox(const void* first, std::uint32_t count, std::uint32_t stride, float* min3, float* max3)
{
    if (!first || !min3 || !max3 || count == 0 || stride < 12) return kGpuErrInvalidCall;
    const auto* p = static_cast<const std::uint8_t*>(first);
    float v[3];
    ReadVector(p, v);
    // Starting from the first point avoids made-up extremes; a single point gives a box of no
    // size.
    for (int j = 0; j < 3; ++j) min3[j] = max3[j] = v[j];
    for (std::uint32_t i = 1; i < count; ++i) {
        ReadVector(p + std::size_t(i) * stride, v);
        for (int j = 0; j < 3; ++j) {
            min3[j] = std::min(min3[j], v[j]);
            max3[j] = std::max(max3[j], v[j]);
        }
    }
    return kGpuOk;
}

// Centres the sphere on the average of the points and reaches to the farthest one, which need not
// be the smallest sphere. Points at x 0, 0 and 3 give centre 1 and radius 2, where 1.5 would do.
GpuResult XComputeBoundingSphere(const void* first, std::uint32_t count, std::uint32_t stride, float* centre3,
                                 float* radius)
{
    if (!first || !centre3 || !radius || count == 0 || stride < 12) return kGpuErrInvalidCall;
    const auto* p = static_cast<const std::uint8_t*>(first);
    double c[3] = {0, 0, 0};
    float v[3];
    for (std::uint32_t i = 0; i < count; ++i) {
        ReadVector(p + std::size_t(i) * stride, v);
        for (int j = 0; j < 3; ++j) c[j] += v[j];
    }
    for (int j = 0; j < 3; ++j) centre3[j] = float(c[j] / count);
    // Distances are measured from the centre as rounded to float, the one the caller receives, and
    // compared squared so that one square root is enough.
    float r2 = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        ReadVector(p + std::size_t(i) * stride, v);
        const float dx = v[0] - centre3[0], dy = v[1] - centre3[1], dz = v[2] - centre3[2];
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    *radius = std::sqrt(r2);
    return kGpuOk;
}

}  // namespace plat
