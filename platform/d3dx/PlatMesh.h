// Meshes of the platform layer: a vertex buffer in a flexible vertex
// format, 16-bit triangle indices, one attribute (material id) per face and
// an attribute table, drawn subset by subset on the device.
//
// A mesh keeps its vertices and indices in memory and mirrors them into a
// managed-pool device buffer, which lives through a device reset. Locks
// hand out the memory copy; an unlock that may have written sends it to the
// device again. Reference-counted: Release to zero frees it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/PlatVertexDeclaration.h"

namespace plat {

// Mesh options (documented values).
inline constexpr std::uint32_t kMesh32Bit = 0x001;
inline constexpr std::uint32_t kMeshSystemMem = 0x110;
inline constexpr std::uint32_t kMeshManaged = 0x220;
inline constexpr std::uint32_t kMeshTypeMesh = 1;
inline constexpr std::uint32_t kLockReadOnly = 0x10;
inline constexpr std::uint32_t kMaxMeshVertices = 0xFFFF;
inline constexpr std::uint32_t kMeshOptionMask = 0x00FFFFFF;  // below the optimisation flags

// Faces of one attribute: faces faceStart .. + faceCount, and the range of
// vertices their indices use.
struct XAttributeRange {
    std::uint32_t attribId, faceStart, faceCount, vertexStart, vertexCount;
};

// A reference-counted block of bytes a loader hands out (adjacency,
// materials with their texture names, effect instances).
class XBuffer {
public:
    static XBuffer* Create(std::uint32_t size);
    std::uint32_t AddRef() { return ++refs_; }
    std::uint32_t Release();
    void* GetBufferPointer() { return bytes_.data(); }
    std::uint32_t GetBufferSize() const { return std::uint32_t(bytes_.size()); }

private:
    XBuffer() = default;
    std::uint32_t refs_ = 1;
    std::vector<std::uint8_t> bytes_;
};

// Byte offsets of the parts of a vertex format (or of a declaration); -1
// where absent.
struct FvfLayout {
    std::uint32_t size = 0;
    std::int32_t normal = -1, diffuse = -1, specular = -1;
    std::int32_t tangent = -1, binormal = -1;  // declarations only
    std::uint32_t texCount = 0;
    std::int32_t tex[8] = {};
    std::uint32_t texSize[8] = {};  // bytes
    std::uint32_t positionSize = 0;
};
// False for formats a mesh cannot hold (pre-transformed, none).
bool FvfDescribe(std::uint32_t fvf, FvfLayout* layout);

class XMesh {
public:
    // An empty mesh (zeroed vertices, indices and attributes).
    static GpuResult Create(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options, std::uint32_t fvf,
                            GpuDevice* device, XMesh** out);

    std::uint32_t AddRef() { return ++refs_; }
    std::uint32_t Release();

    std::uint32_t GetFVF() const { return fvf_; }
    std::uint32_t GetOptions() const { return options_; }
    std::uint32_t GetNumFaces() const { return faces_; }
    std::uint32_t GetNumVertices() const { return vertexCount_; }
    std::uint32_t GetNumBytesPerVertex() const { return layout_.size; }
    GpuDevice* GetDevice() const { return device_; }
    const FvfLayout& GetLayout() const { return layout_; }

    GpuResult LockVertexBuffer(std::uint32_t flags, void** data);
    GpuResult UnlockVertexBuffer();
    GpuResult LockIndexBuffer(std::uint32_t flags, void** data);
    GpuResult UnlockIndexBuffer();
    GpuResult LockAttributeBuffer(std::uint32_t flags, std::uint32_t** data);
    GpuResult UnlockAttributeBuffer();

    // The table (null to ask for the count only).
    GpuResult GetAttributeTable(XAttributeRange* table, std::uint32_t* count) const;
    // Sorts the faces by attribute (keeping their order inside one
    // attribute) and builds the attribute table.
    GpuResult SortByAttribute();

    // A copy in another vertex format: parts both formats have are copied,
    // parts only the new one has come out zero; faces, attributes and the
    // attribute table are kept.
    GpuResult CloneMeshFVF(std::uint32_t options, std::uint32_t fvf, GpuDevice* device, XMesh** out) const;
    // The same into the layout of a vertex declaration (FVF 0). The
    // declaration takes stream 0 only, with the position as FLOAT3 at offset
    // 0; parts copied are normal, colours 0 and 1, texture sets, tangent and
    // binormal (usage index 0, FLOAT3). Other elements come out zero.
    GpuResult CloneMesh(std::uint32_t options, const GpuVertexElement* declaration, GpuDevice* device,
                        XMesh** out) const;

    // The mesh made ready for drawing, in new options (flags carry the
    // optimisation bits above the options): the same vertices and faces,
    // faces sorted by attribute with the attribute table. Vertex-cache
    // reordering is left out; the adjacency is not needed.
    GpuResult Optimize(std::uint32_t flags, const std::uint32_t* adjacencyIn, XMesh** out) const;

    // Draws the faces of one attribute with the device's current world,
    // material and textures; an attribute without faces draws nothing.
    GpuResult DrawSubset(std::uint32_t attribId);
    // The same for the faces [faceStart, faceStart + faceCount) of the mesh,
    // which lie inside the attribute's range.
    GpuResult DrawSubsetFaces(std::uint32_t attribId, std::uint32_t faceStart, std::uint32_t faceCount);

private:
    XMesh() = default;
    ~XMesh();
    static GpuResult CreateWithLayout(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options,
                                      std::uint32_t fvf, const FvfLayout& layout, GpuDevice* device, XMesh** out);
    GpuResult CopyInto(XMesh* m) const;
    GpuResult Upload(bool vertices, bool indices);

    std::uint32_t refs_ = 1;
    std::uint32_t fvf_ = 0, options_ = 0, faces_ = 0, vertexCount_ = 0;
    FvfLayout layout_;
    std::vector<std::uint8_t> vertices_;
    std::vector<std::uint16_t> indices_;
    std::vector<std::uint32_t> attributes_;
    std::vector<XAttributeRange> table_;
    GpuDevice* device_ = nullptr;
    GpuVertexBuffer* vb_ = nullptr;
    GpuIndexBuffer* ib_ = nullptr;
    GpuVertexDeclaration* declaration_ = nullptr;  // meshes made from a declaration
    bool vertexLockWrites_ = false, indexLockWrites_ = false;
};

// Vertex normals from the faces (each face's normal weighted by its area),
// written into the mesh's normals; fails for a mesh without normals.
GpuResult XComputeNormals(XMesh* mesh);
// Tangents and binormals (usage index tangentIndex / binormalIndex) from
// the texture coordinates of set texStage: per face the directions in which
// u and v grow, summed per vertex, made perpendicular to the vertex normal
// and unit length. Fails (kGpuErrInvalidCall) for a mesh without those
// parts, or when no face has a texture mapping to follow (every face's
// coordinates degenerate, as when the mesh has none). Faces keep their own
// coordinate differences (wrap is taken, not needed for them); adjacency
// is not needed.
GpuResult XComputeTangent(XMesh* mesh, std::uint32_t texStage, std::uint32_t tangentIndex, std::uint32_t binormalIndex,
                          bool wrap, const std::uint32_t* adjacency);
// Box and sphere of count positions, stride bytes apart. The sphere's centre
// is the mean of the positions, its radius the greatest distance from it.
GpuResult XComputeBoundingBox(const void* first, std::uint32_t count, std::uint32_t stride, float* min3, float* max3);
GpuResult XComputeBoundingSphere(const void* first, std::uint32_t count, std::uint32_t stride, float* centre3,
                                 float* radius);

}  // namespace plat
