// Frame hierarchies of .x models: the frame and mesh-container records, the
// allocator interface through which the caller makes and destroys them, the
// loader that builds a hierarchy (with its meshes, materials, skin
// information and animation controller) from an .x image, and the frame
// functions (find, bounding sphere, destroy).
//
// The loader takes what .x files commonly hold: Frame with
// FrameTransformMatrix, Mesh with MeshNormals, MeshTextureCoords,
// MeshVertexColors, MeshMaterialList (Material with TextureFilename, inline
// or referenced), SkinWeights, and top-level AnimTicksPerSecond and
// AnimationSet / Animation / AnimationKey. Other objects are skipped.
// Meshes get the vertex format of the parts present (position, normal,
// diffuse, one texture set), n-gon faces fanned into triangles, vertices
// split where one position carries several normals, faces sorted by
// material with an attribute table, and 16-bit indices.
//
// One top-level frame (with no top-level mesh) is the root. Otherwise an
// unnamed root frame is made that holds the top-level frames as children
// and the top-level meshes as its containers, in file order. A frame's
// containers and children keep file order.
//
// Model files are outside input: every count and index is checked, texture
// names must be relative paths inside the data (no absolute path, no ".."
// component, shorter than 256 bytes), and any failure, the allocator's own
// included, destroys through the allocator what was built and leaves both
// outputs null.
#pragma once

#include <cstdint>

#include "platform/d3dx/PlatAnimation.h"
#include "platform/d3dx/PlatMesh.h"
#include "platform/d3dx/PlatSkin.h"
#include "platform/gpu/PlatGpu.h"

namespace plat {

inline constexpr GpuResult kXErrParse = 0x88760B5Au;    // damaged or unsupported .x image
inline constexpr GpuResult kXErrBadFile = 0x88760B5Bu;  // counts or indices that do not fit
inline constexpr std::uint32_t kXMaxTextureName = 255;

struct XMaterial {
    GpuMaterial material;
    char* textureFilename;  // null for none
};

struct XMeshData {
    std::uint32_t type;  // kMeshTypeMesh
    XMesh* mesh;
};

struct XMeshContainer {
    char* name;
    XMeshData meshData;
    XMaterial* materials;
    void* effects;
    std::uint32_t numMaterials;
    std::uint32_t* adjacency;
    XSkinInfo* skinInfo;
    XMeshContainer* nextMeshContainer;
};

struct XFrame {
    char* name;
    float transformationMatrix[16];
    XMeshContainer* meshContainer;
    XFrame* frameSibling;
    XFrame* frameFirstChild;
};

// Made by the caller; the loader hands it every frame and mesh it reads.
// CreateMeshContainer gets the mesh, the materials (texture names as the
// file spells them, except that a name which leaves the data comes as its
// file part, or as none), 3 adjacency words per face and the skin information
// (null for a mesh without bones); it takes its own references on what it
// keeps.
class XAllocateHierarchy {
public:
    virtual GpuResult CreateFrame(const char* name, XFrame** out) = 0;
    virtual GpuResult CreateMeshContainer(const char* name, const XMeshData* meshData, const XMaterial* materials,
                                          const void* effects, std::uint32_t numMaterials,
                                          const std::uint32_t* adjacency, XSkinInfo* skinInfo,
                                          XMeshContainer** out) = 0;
    virtual GpuResult DestroyFrame(XFrame* frame) = 0;
    virtual GpuResult DestroyMeshContainer(XMeshContainer* container) = 0;

protected:
    ~XAllocateHierarchy() = default;
};

GpuResult XLoadMeshHierarchyFromMemory(const void* data, std::uint32_t size, std::uint32_t options, GpuDevice* device,
                                       XAllocateHierarchy* allocator, void* userDataLoader, XFrame** root,
                                       XAnimationController** controller);
GpuResult XFrameDestroy(XFrame* root, XAllocateHierarchy* allocator);
XFrame* XFrameFind(XFrame* root, const char* name);
// The sphere around the containers' spheres, each moved by the frames'
// local matrices down from the root; zero when no container has vertices.
GpuResult XFrameCalculateBoundingSphere(const XFrame* root, float* centre3, float* radius);

class XFileData;

// One Mesh data object of a parsed image, for readers that walk the data
// objects themselves: the mesh as the hierarchy loader builds it, 3
// adjacency words per face, the materials (XMaterial records whose texture
// names point into the same buffer), no effect instances (null) and the
// skin information (null for a mesh without bones). On failure every
// output is null.
GpuResult XLoadSkinMeshFromXof(const XFileData* meshData, std::uint32_t options, GpuDevice* device, XBuffer** adjacency,
                               XBuffer** materials, XBuffer** effectInstances, std::uint32_t* numMaterials,
                               XSkinInfo** skinInfo, XMesh** mesh);

// The single-mesh load: every Mesh of an image (top-level ones as they
// are, those inside frames moved by the frames' matrices down from the top,
// normals turned with them) joined into one mesh in file order, its
// vertex format the union of the parts' (colours of a part without them
// white), its faces sorted by material with an attribute table. The
// materials of all parts follow each other, a part without a material list
// getting one plain white material without a texture. 3 adjacency words
// per face; no effect instances (null). A joined mesh keeps 16-bit indices:
// more than 65535 vertices in all fails. On failure every output is null.
GpuResult XLoadMeshFromXInMemory(const void* data, std::uint32_t size, std::uint32_t options, GpuDevice* device,
                                 XBuffer** adjacency, XBuffer** materials, XBuffer** effectInstances,
                                 std::uint32_t* numMaterials, XMesh** mesh);

// True for a texture name that stays inside the data: relative, no ".."
// component, no drive, shorter than 256 bytes.
bool XIsSafeTextureName(const char* name);

}  // namespace plat
