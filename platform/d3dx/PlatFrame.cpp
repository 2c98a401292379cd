/*
 * Turns the objects of a parsed X file into meshes, skins, frame trees and an animation
 * controller. BuildMesh converts one Mesh object into a MeshBuild, which owns the results until a
 * caller takes them or its destructor releases them. Three loaders share it: one returns that mesh
 * directly, one passes it to the caller's allocator while HierarchyLoader builds the frames, and
 * one flattens all placed meshes into a single joined mesh. In the hierarchy path the frames must
 * be loaded before the animations, because the controller is registered with the named frames met
 * on the way. The remaining functions destroy, search and measure a finished frame tree.
 */
#include "platform/d3dx/PlatFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3dx/PlatXFile.h"

namespace plat {

namespace {

// Bounds of one hierarchy, so that walking it stays shallow and short.
constexpr std::uint32_t kMaxFrames = 4096;
constexpr std::uint32_t kMaxMeshes = 4096;
// This is 4194304. BuildMesh uses it a second time as the cap on bone influences after positions
// have been split.
constexpr std::uint64_t kMaxTriangles = 1u << 22;
// Fills vertexNormal when a mesh has no normals, so that it keeps the length of vertexPosition. It
// is not used as an index, since normals are read only under hasNormals.
constexpr std::uint32_t kNoNormal = 0xFFFFFFFFu;
constexpr std::uint32_t kTracks = 2;  // tracks of a loaded controller

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What one Mesh object turns into before the allocator sees it.
struct MeshBuild {
    XMesh* mesh = nullptr;
    XSkinInfo* skin = nullptr;
    std::vector<XMaterial> materials;
    // A deque, because the materials hold raw pointers into these strings. Appending to a deque
    // leaves existing elements where they are, while a growing vector would move short strings and
    // leave the pointers dangling.
    std::deque<std::string> textureNames;
    std::vector<std::uint32_t> adjacency;
    // Releases whatever is still held, which covers every early error return. A caller that wants
    // to keep the mesh or skin must set the member to null, as XLoadSkinMeshFromXof does by
    // swapping.
    ~MeshBuild()
    {
        if (mesh) mesh->Release();
        if (skin) skin->Release();
    }
};

// Packs four floats in r, g, b, a order into a 32-bit value with alpha in the top byte. For
// example {1, 0.5, 0, 1} gives 0xFFFF8000, as 0.5 * 255 + 0.5 is 128.
std::uint32_t PackColour(const float* rgba)
{
    auto c = [](float v) {
        // Written as a negated test so that NaN also ends up as 0. A plain v <= 0 would let NaN
        // through to the integer conversion, which is undefined for it.
        if (!(v > 0)) return 0u;
        if (v >= 1) return 255u;
        return std::uint32_t(v * 255.0f + 0.5f);
    };
    return c(rgba[3]) << 24 | c(rgba[0]) << 16 | c(rgba[1]) << 8 | c(rgba[2]);
}

// Appends one material to the build, reading eleven floats in file order: four diffuse, one power,
// three specular, three emissive. The braced lists matter here, since they guarantee left-to-right
// evaluation of the reads. The first known TextureFilename child ends the search, even if its name
// is dropped.
GpuResult ReadMaterial(const XFileData* m, MeshBuild& build)
{
    XCursor c(m);
    XMaterial out{};
    GpuMaterial& g = out.material;
    g.diffuse = {c.F32(), c.F32(), c.F32(), c.F32()};
    g.power = c.F32();
    g.specular = {c.F32(), c.F32(), c.F32(), 1.0f};
    g.emissive = {c.F32(), c.F32(), c.F32(), 1.0f};
    if (!c.ok) return kXErrBadFile;
    for (std::size_t i = 0; i < m->GetChildren(); ++i) {
        const XFileData* t = m->GetChild(i)->Resolve();
        if (t->GetType() != "TextureFilename" || !t->IsKnown()) continue;
        XCursor tc(t);
        const char* name = tc.Str();
        if (!tc.ok) return kXErrBadFile;
        // Exporters often write the absolute path they found the picture
        // at: such a name, or one that climbs out of the data, is read as
        // its file part alone, and the texture is left out when even that
        // is no name.
        if (!XIsSafeTextureName(name)) {
            // Moves name past the last separator or colon, so "C:\art\skin.bmp" becomes
            // "skin.bmp". A relative name such as "art/skin.bmp" passes the test above and keeps
            // its folder.
            for (const char* p = name; *p; ++p) {
                if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
            }
            if (!XIsSafeTextureName(name) || std::strcmp(name, "..") == 0 || std::strcmp(name, ".") == 0) name = "";
        }
        if (*name) {
            build.textureNames.emplace_back(name);
            out.textureFilename = build.textureNames.back().data();
        }
        break;
    }
    build.materials.push_back(out);
    return kGpuOk;
}

// Reads the position and face tables first, because the child objects are checked against their
// counts. It then gathers the children into per-position or per-corner arrays, works out the final
// vertices, and writes the vertex, index and attribute buffers. The skin comes last, as it needs
// the mapping from positions to vertices. On failure the partial results stay in build, whose
// destructor frees them.
GpuResult BuildMesh(const XFileData* object, std::uint32_t options, GpuDevice* device, MeshBuild& build)
{
    XCursor c(object);
    const std::uint32_t positionCount = c.U32();
    // The count is checked at 12 bytes per position before the vector is sized by it, so a bogus
    // count is refused before it can cause a huge allocation. The other counted lists below follow
    // the same order.
    if (!c.ok || !c.Has(positionCount, 12)) return kXErrBadFile;
    std::vector<float> positions(std::size_t(positionCount) * 3);
    for (float& f : positions) f = c.F32();
    const std::uint32_t faceCount = c.U32();
    if (!c.ok || !c.Has(faceCount, 4)) return kXErrBadFile;
    // The corners of all faces lie in one flat list and faceStart holds where each face begins,
    // with one extra entry for the end. Faces of 3 and 4 corners give starts 0, 3, 7, so
    // faceSize(1) is 7 - 3 = 4.
    std::vector<std::uint32_t> faceStart(faceCount + 1u), corners;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const std::uint32_t n = c.U32();
        if (!c.ok || !c.Has(n, 4)) return kXErrBadFile;
        faceStart[f] = std::uint32_t(corners.size());
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = c.U32();
            if (i >= positionCount) return kXErrBadFile;
            corners.push_back(i);
        }
    }
    faceStart[faceCount] = std::uint32_t(corners.size());
    if (!c.ok) return kXErrBadFile;
    auto faceSize = [&](std::uint32_t f) { return faceStart[f + 1] - faceStart[f]; };

    // Runs parallel to corners: entry j is the normal index of corner j. Being empty is what marks
    // the mesh as having no normals.
    std::vector<std::uint32_t> normalCorners;  // per corner, or empty
    std::vector<float> normals, uvs;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint32_t> faceMaterials(faceCount, 0);
    std::uint32_t materialCount = 0;
    struct Weights {
        const char* frame;
        std::vector<std::uint32_t> vertices;
        std::vector<float> weights;
        float offset[16];
    };
    std::vector<Weights> bones;

    for (std::size_t i = 0; i < object->GetChildren(); ++i) {
        const XFileData* d = object->GetChild(i)->Resolve();
        if (!d->IsKnown()) continue;
        XCursor k(d);
        const std::string& type = d->GetType();
        if (type == "MeshNormals") {
            const std::uint32_t n = k.U32();
            if (!k.ok || !k.Has(n, 12)) return kXErrBadFile;
            normals.resize(std::size_t(n) * 3);
            for (float& f : normals) f = k.F32();
            // The normal faces must repeat the position faces exactly, in number and in corners
            // per face. Otherwise faceStart could not address both lists.
            if (k.U32() != faceCount || !k.ok) return kXErrBadFile;
            normalCorners.resize(corners.size());
            for (std::uint32_t f = 0; f < faceCount; ++f) {
                if (k.U32() != faceSize(f) || !k.ok) return kXErrBadFile;
                for (std::uint32_t j = 0; j < faceSize(f); ++j) {
                    const std::uint32_t ni = k.U32();
                    if (ni >= n || !k.ok) return kXErrBadFile;
                    normalCorners[faceStart[f] + j] = ni;
                }
            }
        } else if (type == "MeshTextureCoords") {
            // Texture coordinates are stored per position, not per corner, so the count has to
            // match and they take no part in splitting vertices.
            if (k.U32() != positionCount || !k.ok) return kXErrBadFile;
            uvs.resize(std::size_t(positionCount) * 2);
            for (float& f : uvs) f = k.F32();
            if (!k.ok) return kXErrBadFile;
        } else if (type == "MeshVertexColors") {
            const std::uint32_t n = k.U32();
            if (!k.ok || !k.Has(n, 20)) return kXErrBadFile;
            // Positions that the list does not mention stay opaque white. If a position is listed
            // twice, the later colour wins.
            colours.assign(positionCount, 0xFFFFFFFFu);
            for (std::uint32_t j = 0; j < n; ++j) {
                const std::uint32_t v = k.U32();
                const float rgba[4] = {k.F32(), k.F32(), k.F32(), k.F32()};
                if (v >= positionCount || !k.ok) return kXErrBadFile;
                colours[v] = PackColour(rgba);
            }
        } else if (type == "MeshMaterialList") {
            materialCount = k.U32();
            const std::uint32_t n = k.U32();
            if (!k.ok || !k.Has(n, 4)) return kXErrBadFile;
            std::uint32_t last = 0;
            for (std::uint32_t j = 0; j < n; ++j) {
                const std::uint32_t m = k.U32();
                if (m >= materialCount) return kXErrBadFile;
                // Entries beyond the face count are still range checked but otherwise ignored.
                // With an empty list, last stays 0 and every face gets material 0.
                if (j < faceCount) faceMaterials[j] = m;
                last = m;
            }
            // A shorter list repeats its last index.
            for (std::uint32_t j = n; j < faceCount; ++j) faceMaterials[j] = last;
            for (std::size_t j = 0; j < d->GetChildren() && build.materials.size() < materialCount; ++j) {
                const XFileData* m = d->GetChild(j)->Resolve();
                if (m->GetType() != "Material" || !m->IsKnown()) continue;
                const GpuResult r = ReadMaterial(m, build);
                if (GpuFailed(r)) return r;
            }
            // The materials found must match the declared count, since the face indices were
            // checked against that count and later index the material array.
            if (build.materials.size() != materialCount) return kXErrBadFile;
        } else if (type == "SkinWeights") {
            // The frame name is a borrowed pointer from the cursor, while the vertex and weight
            // lists are copied. Vertex numbers here still refer to file positions and are mapped
            // to mesh vertices further down.
            Weights w;
            w.frame = k.Str();
            const std::uint32_t n = k.U32();
            if (!k.ok || !k.Has(n, 8)) return kXErrBadFile;
            w.vertices.resize(n);
            w.weights.resize(n);
            for (std::uint32_t& v : w.vertices) {
                v = k.U32();
                if (v >= positionCount) return kXErrBadFile;
            }
            for (float& f : w.weights) f = k.F32();
            for (float& f : w.offset) f = k.F32();
            if (!k.ok) return kXErrBadFile;
            bones.push_back(std::move(w));
        }
    }

    // Vertices: one per (position, normal) pair the corners use.
    const bool hasNormals = !normalCorners.empty();
    std::vector<std::uint32_t> cornerVertex(corners.size());
    std::vector<std::uint32_t> vertexPosition, vertexNormal;
    if (hasNormals) {
        // Maps a pair, position in the high 32 bits and normal in the low 32, to its vertex
        // number. Two corners with position 5 and normal 2 share a vertex, while position 5 with
        // normal 3 gets a new one. A cube with 8 positions and a normal per side thus grows to 24
        // vertices.
        std::unordered_map<std::uint64_t, std::uint32_t> pairs;
        for (std::size_t j = 0; j < corners.size(); ++j) {
            const std::uint64_t key = std::uint64_t(corners[j]) << 32 | normalCorners[j];
            // The size before the push is the number the new vertex will get. If the pair is
            // already known, emplace leaves the map alone and returns the earlier number.
            const auto [it, added] = pairs.emplace(key, std::uint32_t(vertexPosition.size()));
            if (added) {
                if (vertexPosition.size() >= kMaxMeshVertices) return kXErrBadFile;
                vertexPosition.push_back(corners[j]);
                vertexNormal.push_back(normalCorners[j]);
            }
            cornerVertex[j] = it->second;
        }
    } else {
        // Without normals nothing needs splitting, so vertices match positions one to one,
        // including positions that no face uses. In the branch above, unused positions disappear.
        if (positionCount > kMaxMeshVertices) return kXErrBadFile;
        for (std::uint32_t v = 0; v < positionCount; ++v) {
            vertexPosition.push_back(v);
            vertexNormal.push_back(kNoNormal);
        }
        cornerVertex = corners;
    }

    // Triangles: every face of three or more corners fanned from its first.
    std::uint64_t triangles = 0;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        if (faceSize(f) >= 3) triangles += faceSize(f) - 2;
    }
    if (triangles == 0 || triangles > kMaxTriangles || vertexPosition.empty()) return kXErrBadFile;

    // The vertex format contains just what the file supplied. The offsets that FvfDescribe derives
    // from it decide where each attribute is written below.
    std::uint32_t fvf = kFvfXyz;
    if (hasNormals) fvf |= kFvfNormal;
    if (!colours.empty()) fvf |= kFvfDiffuse;
    if (!uvs.empty()) fvf |= 1u << kFvfTexCountShift;
    const auto vertexCount = std::uint32_t(vertexPosition.size());
    GpuResult r = XMesh::Create(std::uint32_t(triangles), vertexCount, options, fvf, device, &build.mesh);
    if (GpuFailed(r)) return r;
    FvfLayout l;
    FvfDescribe(fvf, &l);
    void* vp = nullptr;
    void* ip = nullptr;
    std::uint32_t* attributes = nullptr;
    build.mesh->LockVertexBuffer(0, &vp);
    build.mesh->LockIndexBuffer(0, &ip);
    build.mesh->LockAttributeBuffer(0, &attributes);
    auto* vertices = static_cast<std::uint8_t*>(vp);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        std::uint8_t* out = vertices + std::size_t(v) * l.size;
        // Colours and texture coordinates are looked up by the original position, so all vertices
        // split from it get the same values. Only the normal differs between them.
        const std::uint32_t p = vertexPosition[v];
        std::memcpy(out, &positions[std::size_t(p) * 3], 12);
        if (hasNormals) std::memcpy(out + l.normal, &normals[std::size_t(vertexNormal[v]) * 3], 12);
        if (l.diffuse >= 0) std::memcpy(out + l.diffuse, &colours[p], 4);
        if (l.texCount) std::memcpy(out + l.tex[0], &uvs[std::size_t(p) * 2], 8);
    }
    auto* indices = static_cast<std::uint16_t*>(ip);
    std::size_t t = 0;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        // A quad with corners a, b, c, d yields (a, b, c) for j = 2 and (a, c, d) for j = 3. This
        // loop must emit exactly the number of triangles counted above, because the buffers were
        // sized from that count. The casts to 16 bits rely on the vertex limit checked earlier.
        for (std::uint32_t j = 2; j < faceSize(f); ++j, ++t) {
            indices[t * 3 + 0] = std::uint16_t(cornerVertex[faceStart[f]]);
            indices[t * 3 + 1] = std::uint16_t(cornerVertex[faceStart[f] + j - 1]);
            indices[t * 3 + 2] = std::uint16_t(cornerVertex[faceStart[f] + j]);
            attributes[t] = faceMaterials[f];
        }
    }
    build.mesh->UnlockAttributeBuffer();
    build.mesh->UnlockIndexBuffer();
    r = build.mesh->UnlockVertexBuffer();
    // Sorting comes after the unlocks because it works on the finished buffers, and after the
    // attributes are filled in because they are its key.
    if (!GpuFailed(r)) r = build.mesh->SortByAttribute();
    if (GpuFailed(r)) return r;
    // Neighbours are not computed: each of the three edges of a triangle is marked as having none.
    // As all entries are equal, the table also holds for any face order the sort produces.
    build.adjacency.assign(std::size_t(triangles) * 3, 0xFFFFFFFFu);

    if (!bones.empty()) {
        // The file's weights name original positions; every vertex split
        // from a position moves with it.
        std::vector<std::vector<std::uint32_t>> split(positionCount);
        for (std::uint32_t v = 0; v < vertexCount; ++v) split[vertexPosition[v]].push_back(v);
        build.skin = XSkinInfo::Create(vertexCount, fvf);
        if (!build.skin) return kGpuErrOutOfMemory;
        // One weight in the file turns into as many influences as its position has vertices, and
        // many bones may name the same position. The running total is therefore checked before
        // each expansion, not after the lists have grown.
        std::uint64_t influences = 0;
        for (const Weights& w : bones) {
            std::vector<std::uint32_t> vs;
            std::vector<float> ws;
            for (std::size_t j = 0; j < w.vertices.size(); ++j) {
                influences += split[w.vertices[j]].size();
                if (influences > kMaxTriangles) return kXErrBadFile;
                for (std::uint32_t v : split[w.vertices[j]]) {
                    vs.push_back(v);
                    ws.push_back(w.weights[j]);
                }
            }
            r = build.skin->AddBone(w.frame, w.offset, vs.data(), ws.data(), std::uint32_t(vs.size()));
            if (GpuFailed(r)) return r;
        }
    }
    return kGpuOk;
}

// Appends at the tail so that siblings keep the order of the file. The walk starts at the link
// itself, so an empty list needs no special case.
void AppendChild(XFrame* parent, XFrame* child)
{
    XFrame** at = &parent->frameFirstChild;
    while (*at) at = &(*at)->frameSibling;
    *at = child;
}

// Same tail insertion as AppendChild, which lets a frame hold several meshes in file order.
void AppendContainer(XFrame* frame, XMeshContainer* container)
{
    XMeshContainer** at = &frame->meshContainer;
    while (*at) at = &(*at)->nextMeshContainer;
    *at = container;
}

// Maps an empty name to null, so the allocator sees an unnamed object as unnamed. The pointer is
// borrowed from d.
const char* NameOrNull(const XFileData* d)
{
    return d->GetName().empty() ? nullptr : d->GetName().c_str();
}

// Carries what one load shares across the recursion: the allocator, the running counts that
// enforce the limits, and the list of named frames. Use one instance per document, and call
// LoadAnimations after all frames are in.
class HierarchyLoader {
public:
    HierarchyLoader(std::uint32_t options, GpuDevice* device, XAllocateHierarchy* allocator)
        : options_(options), device_(device), allocator_(allocator)
    {
    }

    // Creates a frame without linking it. *out is set only on success, so callers can test the
    // frame alone and must then link it, or nothing will destroy it.
    GpuResult NewFrame(const char* name, XFrame** out)
    {
        *out = nullptr;
        if (++frames_ > kMaxFrames) return kXErrBadFile;
        XFrame* f = nullptr;
        const GpuResult r = allocator_->CreateFrame(name, &f);
        if (GpuFailed(r)) return r;
        if (!f) return kGpuErrOutOfMemory;
        *out = f;
        // Tests the name the allocator stored on the frame, not the one passed in. Frames left
        // without a name cannot be matched by an animation and are not registered.
        if (f->name) named_.push_back(f);
        return kGpuOk;
    }

    GpuResult LoadMesh(const XFileData* object, XFrame* frame)
    {
        if (++meshes_ > kMaxMeshes) return kXErrBadFile;
        MeshBuild build;
        GpuResult r = BuildMesh(object, options_, device_, build);
        if (GpuFailed(r)) return r;
        // The build drops its references to mesh and skin when this method returns, so an
        // allocator that keeps either must add its own reference. The material, texture name and
        // adjacency pointers likewise last only for the duration of the call.
        const XMeshData data{kMeshTypeMesh, build.mesh};
        XMeshContainer* container = nullptr;
        r = allocator_->CreateMeshContainer(NameOrNull(object), &data, build.materials.data(), nullptr,
                                            std::uint32_t(build.materials.size()), build.adjacency.data(), build.skin,
                                            &container);
        if (GpuFailed(r)) return r;
        if (container) AppendContainer(frame, container);
        return kGpuOk;
    }

    // The children of a Frame object into the frame.
    GpuResult LoadFrame(const XFileData* object, XFrame* frame)
    {
        for (std::size_t i = 0; i < object->GetChildren(); ++i) {
            const XFileData* child = object->GetChild(i);
            const XFileData* d = child->Resolve();
            if (!d->IsKnown()) continue;
            const std::string& type = d->GetType();
            GpuResult r = kGpuOk;
            // A matrix counts only when it is nested in this frame, not when it is referenced. It
            // is read into a temporary first, so a truncated one leaves the frame's matrix
            // untouched. If there are several, the last one wins.
            if (type == "FrameTransformMatrix" && !child->IsReference()) {
                XCursor c(d);
                float m[16];
                for (float& f : m) f = c.F32();
                if (!c.ok) return kXErrBadFile;
                std::memcpy(frame->transformationMatrix, m, sizeof m);
            } else if (type == "Mesh") {
                // Meshes may be references, so one Mesh object can be used by several frames. Each
                // use builds its own mesh and counts towards the limit.
                r = LoadMesh(d, frame);
            } else if (type == "Frame" && !child->IsReference()) {
                XFrame* f = nullptr;
                r = NewFrame(NameOrNull(d), &f);
                if (f) {
                    // The child is linked before its contents are loaded. If LoadFrame then fails,
                    // the caller's DestroyTree still reaches it from the root.
                    AppendChild(frame, f);
                    r = LoadFrame(d, f);
                }
            }
            if (GpuFailed(r)) return r;
        }
        return kGpuOk;
    }

    // Builds the animation sets and a controller that drives the named frames. A document without
    // sets succeeds and leaves *out as it was, which is null for the caller here.
    GpuResult LoadAnimations(const XFileDocument& doc, XAnimationController** out)
    {
        double ticks = kDefaultTicksPerSecond;
        std::vector<XAnimationSet*> sets;
        // Releases the loader's reference to each set on every way out. It refers to the vector
        // rather than copying it, so sets added later are covered too. After success the
        // controller's own references keep the sets alive.
        struct SetList {
            std::vector<XAnimationSet*>& v;
            ~SetList()
            {
                for (XAnimationSet* s : v) s->Release();
            }
        } guard{sets};
        // A separate pass, since the tick rate may stand after the sets in the file and is needed
        // when each set is constructed. A rate of zero is ignored, and the last valid one wins.
        for (std::size_t i = 0; i < doc.GetCount(); ++i) {
            const XFileData* d = doc.Get(i);
            if (d->GetType() == "AnimTicksPerSecond" && d->IsKnown()) {
                XCursor c(d);
                const std::uint32_t t = c.U32();
                if (c.ok && t > 0) ticks = t;
            }
        }
        for (std::size_t i = 0; i < doc.GetCount(); ++i) {
            const XFileData* d = doc.Get(i);
            if (d->GetType() != "AnimationSet" || !d->IsKnown()) continue;
            auto* set = new XAnimationSet(d->GetName(), ticks);
            sets.push_back(set);
            for (std::size_t a = 0; a < d->GetChildren(); ++a) {
                const XFileData* anim = d->GetChild(a)->Resolve();
                if (anim->GetType() != "Animation") continue;
                XAnimationKeys keys;
                const GpuResult r = ReadAnimation(anim, keys);
                if (GpuFailed(r)) return r;
                // Keys without a target frame name have nothing to drive and are dropped.
                if (!keys.frame.empty()) set->Add(std::move(keys));
            }
        }
        if (sets.empty()) return kGpuOk;
        const auto setCount = std::uint32_t(sets.size());
        // The output count is raised to at least 1, so a tree without named frames still gets a
        // controller.
        auto* c =
            new XAnimationController(std::max<std::uint32_t>(1, std::uint32_t(named_.size())), setCount, kTracks, 0);
        // Each frame's own matrix array is handed over, not a copy made here, which ties the
        // controller to frames that are already complete.
        for (XFrame* f : named_) c->RegisterAnimationOutput(f->name, f->transformationMatrix);
        for (XAnimationSet* s : sets) c->RegisterAnimationSet(s);
        // Track 0 plays the first set.
        c->SetTrackAnimationSet(0, sets[0]);
        const XTrackDesc desc{kPriorityHigh, 1.0f, 1.0f, 0.0, true};
        c->SetTrackDesc(0, &desc);
        *out = c;
        return kGpuOk;
    }

private:
    // Collects the target frame and the key lists of one Animation object. The target is given by
    // a reference to a Frame, and the first such reference wins.
    static GpuResult ReadAnimation(const XFileData* anim, XAnimationKeys& keys)
    {
        for (std::size_t i = 0; i < anim->GetChildren(); ++i) {
            const XFileData* child = anim->GetChild(i);
            if (child->IsReference() && child->GetType() == "Frame") {
                if (keys.frame.empty()) keys.frame = child->GetName();
                continue;
            }
            if (child->GetType() != "AnimationKey" || !child->IsKnown()) continue;
            XCursor c(child);
            const std::uint32_t type = c.U32();
            const std::uint32_t n = c.U32();
            if (!c.ok || !c.Has(n, 8)) return kXErrBadFile;
            // Floats per key, indexed by key type: 4 for rotation, 3 for scale, 3 for position, 16
            // for a matrix. Type 3 has a 0 and, like types of 5 and above, is parsed and then
            // skipped.
            static const std::uint32_t kValues[5] = {4, 3, 3, 0, 16};
            const std::uint32_t want = type < 5 ? kValues[type] : 0;
            struct Key {
                std::uint32_t time;
                float v[16];
            };
            std::vector<Key> list;
            for (std::uint32_t k = 0; k < n; ++k) {
                Key key{};
                key.time = c.U32();
                const std::uint32_t count = c.U32();
                if (!c.ok || !c.Has(count, 4)) return kXErrBadFile;
                // Known types must have exactly the expected number of values, because the flat
                // arrays below rely on a fixed stride.
                if (want && count != want) return kXErrBadFile;
                for (std::uint32_t j = 0; j < count; ++j) {
                    const float f = c.F32();
                    // For a skipped type count may exceed 16. The extra floats are still read to
                    // move the cursor on, but not stored.
                    if (j < 16) key.v[j] = f;
                }
                list.push_back(key);
            }
            if (!want) continue;  // key kinds without a meaning here
            // Puts the keys in time order even if the file does not. The sort is stable, so keys
            // with equal times keep their file order: times 10, 0, 10 become 0, 10, 10 with the
            // first 10 still ahead.
            std::stable_sort(list.begin(), list.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
            std::vector<std::uint32_t>& times = type == 0   ? keys.rotationTimes
                                                : type == 1 ? keys.scaleTimes
                                                : type == 2 ? keys.positionTimes
                                                            : keys.matrixTimes;
            std::vector<float>& values = type == 0   ? keys.rotations
                                         : type == 1 ? keys.scales
                                         : type == 2 ? keys.positions
                                                     : keys.matrices;
            // A later AnimationKey of the same type replaces the earlier one instead of adding to
            // it. Values are stored back to back, so position key 2 occupies values[6] to
            // values[8].
            times.clear();
            values.clear();
            for (const Key& key : list) {
                times.push_back(key.time);
                values.insert(values.end(), key.v, key.v + want);
            }
        }
        return kGpuOk;
    }

    std::uint32_t options_;
    GpuDevice* device_;
    XAllocateHierarchy* allocator_;
    std::uint32_t frames_ = 0, meshes_ = 0;
    std::vector<XFrame*> named_;
};

// Destroys the frame, its later siblings and everything below them. Both next pointers are read
// before the object that holds them is destroyed, and children go before their parent. Null is
// accepted and does nothing.
void DestroyTree(XFrame* frame, XAllocateHierarchy* allocator)
{
    while (frame) {
        XFrame* next = frame->frameSibling;
        for (XMeshContainer* c = frame->meshContainer; c;) {
            XMeshContainer* n = c->nextMeshContainer;
            allocator->DestroyMeshContainer(c);
            c = n;
        }
        DestroyTree(frame->frameFirstChild, allocator);
        allocator->DestroyFrame(frame);
        frame = next;
    }
}

// Row-major product a * b for row vectors, with translation in elements 12 to 14, so a is applied
// first. The temporary allows out to be the same array as a or b.
void Multiply(const float* a, const float* b, float* out)
{
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[i * 4 + j] =
                a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
        }
    }
    std::memcpy(out, r, sizeof r);
}

struct Sphere {
    double c[3] = {0, 0, 0};
    // A negative radius tells an empty sphere apart from a single point of radius 0.
    double r = -1;  // none yet
};

// Grows s to the smallest sphere around both. If one already contains the other, the larger one is
// the answer. Otherwise the new sphere spans the far ends of both along the line between their
// centres.
void Unite(Sphere& s, const double* c, double r)
{
    if (s.r < 0) {
        std::copy(c, c + 3, s.c);
        s.r = r;
        return;
    }
    const double d[3] = {c[0] - s.c[0], c[1] - s.c[1], c[2] - s.c[2]};
    const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (dist + r <= s.r) return;
    if (dist + s.r <= r) {
        std::copy(c, c + 3, s.c);
        s.r = r;
        return;
    }
    // dist cannot be 0 here, because concentric spheres leave through one of the two tests above.
    // For radius 1 at x = 0 and radius 1 at x = 4, nr is 3 and k is (3 - 1) / 4 = 0.5, which puts
    // the centre at x = 2 and covers -1 to 5.
    const double nr = (dist + s.r + r) / 2;
    const double k = (nr - s.r) / dist;
    for (int i = 0; i < 3; ++i) s.c[i] += d[i] * k;
    s.r = nr;
}

// Visits the frame, its later siblings and all their children, uniting the sphere of each mesh in
// root space. Siblings share the parent matrix, while children get this frame's combined one.
void SphereOf(const XFrame* frame, const float* parent, Sphere& s)
{
    for (; frame; frame = frame->frameSibling) {
        float m[16];
        Multiply(frame->transformationMatrix, parent, m);
        for (const XMeshContainer* c = frame->meshContainer; c; c = c->nextMeshContainer) {
            XMesh* mesh = c->meshData.mesh;
            if (!mesh || mesh->GetNumVertices() == 0) continue;
            void* v = nullptr;
            mesh->LockVertexBuffer(kLockReadOnly, &v);
            float centre[3], radius = 0;
            XComputeBoundingSphere(v, mesh->GetNumVertices(), mesh->GetNumBytesPerVertex(), centre, &radius);
            mesh->UnlockVertexBuffer();
            const double wc[3] = {centre[0] * m[0] + centre[1] * m[4] + centre[2] * m[8] + m[12],
                                  centre[0] * m[1] + centre[1] * m[5] + centre[2] * m[9] + m[13],
                                  centre[0] * m[2] + centre[1] * m[6] + centre[2] * m[10] + m[14]};
            // The radius is scaled by the longest of the three axis rows, so with scales of 2, 1
            // and 1 a radius of 3 becomes 6. Taking the longest row accounts for the widest axis
            // of a non-uniform scale.
            double scale = 0;
            for (int row = 0; row < 3; ++row) {
                const double len = std::sqrt(double(m[row * 4]) * m[row * 4] + double(m[row * 4 + 1]) * m[row * 4 + 1] +
                                             double(m[row * 4 + 2]) * m[row * 4 + 2]);
                scale = std::max(scale, len);
            }
            Unite(s, wc, radius * scale);
        }
        SphereOf(frame->frameFirstChild, m, s);
    }
}

// The material records, then every texture name they point at, in one buffer.
XBuffer* PackMaterials(const std::vector<XMaterial>& list)
{
    // Two records where one has the texture "a.bmp" need 2 * sizeof(XMaterial) + 6 bytes, counting
    // the terminator. The records come first, which keeps them aligned at the start of the buffer.
    std::size_t bytes = list.size() * sizeof(XMaterial);
    for (const XMaterial& m : list) {
        if (m.textureFilename) bytes += std::strlen(m.textureFilename) + 1;
    }
    XBuffer* buffer = XBuffer::Create(std::uint32_t(bytes));
    auto* out = static_cast<XMaterial*>(buffer->GetBufferPointer());
    char* names = reinterpret_cast<char*>(out + list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        out[i] = list[i];
        if (!out[i].textureFilename) continue;
        const std::size_t n = std::strlen(out[i].textureFilename) + 1;
        std::memcpy(names, out[i].textureFilename, n);
        // Repoints the record at the copy inside this buffer, because the original string belongs
        // to a MeshBuild that is about to go. Copying the records elsewhere still leaves them
        // pointing into this buffer, so it must stay alive as long as they are used.
        out[i].textureFilename = names;
        names += n;
    }
    return buffer;
}

// The Mesh objects of a frame's subtree with the matrices that place them.
struct PlacedMesh {
    // Borrowed from the document, which has to outlive the list.
    const XFileData* object;
    float matrix[16];
};

// Appends the meshes below one frame, each with its matrix to root space. The frames counter is
// shared by all calls for a document, so the limit applies to the whole file and also bounds the
// recursion depth.
GpuResult CollectMeshes(const XFileData* frame, const float* parent, std::vector<PlacedMesh>& out,
                        std::uint32_t& frames)
{
    if (++frames > kMaxFrames) return kXErrBadFile;
    float local[16];
    // Stands for a frame that has no matrix of its own. If it has several, the last one read wins,
    // as in LoadFrame.
    std::memcpy(local, kIdentity, sizeof local);
    for (std::size_t i = 0; i < frame->GetChildren(); ++i) {
        const XFileData* child = frame->GetChild(i);
        const XFileData* d = child->Resolve();
        if (d->GetType() != "FrameTransformMatrix" || !d->IsKnown() || child->IsReference()) continue;
        XCursor c(d);
        for (float& f : local) f = c.F32();
        if (!c.ok) return kXErrBadFile;
    }
    float m[16];
    Multiply(local, parent, m);
    // A second pass, because the matrix may stand after the meshes and child frames it applies to.
    for (std::size_t i = 0; i < frame->GetChildren(); ++i) {
        const XFileData* child = frame->GetChild(i);
        const XFileData* d = child->Resolve();
        if (!d->IsKnown()) continue;
        if (d->GetType() == "Mesh") {
            if (out.size() >= kMaxMeshes) return kXErrBadFile;
            out.push_back({d, {}});
            std::memcpy(out.back().matrix, m, sizeof m);
        } else if (d->GetType() == "Frame" && !child->IsReference()) {
            const GpuResult r = CollectMeshes(d, m, out, frames);
            if (GpuFailed(r)) return r;
        }
    }
    return kGpuOk;
}

// One part of a joined mesh, moved by its matrix, into the joined vertices
// from vertex base on and faces from face base on.
void JoinPart(XMesh* part, const float* m, std::uint32_t materialBase, XMesh* joined, std::uint32_t vertexBase,
              std::uint32_t faceBase)
{
    // The two layouts can differ, since the joined format is the union of all parts' formats. Each
    // attribute is therefore copied by its own offset on either side, not as a whole vertex.
    const FvfLayout& a = part->GetLayout();
    const FvfLayout& b = joined->GetLayout();
    void *sv = nullptr, *si = nullptr, *dv = nullptr, *di = nullptr;
    std::uint32_t *sa = nullptr, *da = nullptr;
    part->LockVertexBuffer(kLockReadOnly, &sv);
    part->LockIndexBuffer(kLockReadOnly, &si);
    part->LockAttributeBuffer(kLockReadOnly, &sa);
    joined->LockVertexBuffer(0, &dv);
    joined->LockIndexBuffer(0, &di);
    joined->LockAttributeBuffer(0, &da);
    for (std::uint32_t v = 0; v < part->GetNumVertices(); ++v) {
        const auto* s = static_cast<const std::uint8_t*>(sv) + std::size_t(v) * a.size;
        auto* d = static_cast<std::uint8_t*>(dv) + std::size_t(vertexBase + v) * b.size;
        float p[3], q[3];
        std::memcpy(p, s, 12);
        for (int j = 0; j < 3; ++j) q[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
        std::memcpy(d, q, 12);
        if (a.normal >= 0 && b.normal >= 0) {
            std::memcpy(p, s + a.normal, 12);
            double len = 0;
            for (int j = 0; j < 3; ++j) {
                // Normals leave out the translation, as they are directions. They are then brought
                // back to unit length: (0, 1, 0) under a scale of 2 becomes (0, 2, 0) and then (0,
                // 1, 0) again. A zero normal stays zero instead of being divided by 0.
                q[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j];
                len += double(q[j]) * q[j];
            }
            len = std::sqrt(len);
            for (float& f : q) f = len > 0 ? float(f / len) : 0.0f;
            std::memcpy(d + b.normal, q, 12);
        }
        if (b.diffuse >= 0) {
            // A part without colours gets opaque white when another part gave the joined mesh a
            // colour field, matching the default in BuildMesh.
            const std::uint32_t white = 0xFFFFFFFFu;
            std::memcpy(d + b.diffuse, a.diffuse >= 0 ? s + a.diffuse : reinterpret_cast<const std::uint8_t*>(&white),
                        4);
        }
        if (a.texCount && b.texCount) std::memcpy(d + b.tex[0], s + a.tex[0], 8);
    }
    const auto* sIdx = static_cast<const std::uint16_t*>(si);
    auto* dIdx = static_cast<std::uint16_t*>(di);
    for (std::uint32_t f = 0; f < part->GetNumFaces(); ++f) {
        for (int k = 0; k < 3; ++k) {
            // Indices move by the vertices already placed: with a vertexBase of 100, index 2
            // becomes 102. The attributes below shift the same way into the joined material list.
            dIdx[std::size_t(faceBase + f) * 3 + k] = std::uint16_t(sIdx[std::size_t(f) * 3 + k] + vertexBase);
        }
        da[faceBase + f] = sa[f] + materialBase;
    }
    part->UnlockAttributeBuffer();
    part->UnlockIndexBuffer();
    part->UnlockVertexBuffer();
    joined->UnlockAttributeBuffer();
    joined->UnlockIndexBuffer();
    joined->UnlockVertexBuffer();
}

}  // namespace

// Builds one mesh from an already parsed object, which may be a reference to a Mesh. All outputs
// are cleared before the arguments are checked, so a failed call leaves them null or zero.
// effectInstances is not filled in and stays null.
GpuResult XLoadSkinMeshFromXof(const XFileData* meshData, std::uint32_t options, GpuDevice* device, XBuffer** adjacency,
                               XBuffer** materials, XBuffer** effectInstances, std::uint32_t* numMaterials,
                               XSkinInfo** skinInfo, XMesh** mesh)
{
    for (XBuffer** b : {adjacency, materials, effectInstances}) {
        if (b) *b = nullptr;
    }
    if (numMaterials) *numMaterials = 0;
    if (skinInfo) *skinInfo = nullptr;
    if (mesh) *mesh = nullptr;
    if (!meshData || !device || !mesh) return kGpuErrInvalidCall;
    meshData = meshData->Resolve();
    if (meshData->GetType() != "Mesh" || !meshData->IsKnown()) return kGpuErrInvalidCall;
    MeshBuild build;
    const GpuResult r = BuildMesh(meshData, options, device, build);
    if (GpuFailed(r)) return r;

    if (adjacency) {
        const auto bytes = std::uint32_t(build.adjacency.size() * sizeof(std::uint32_t));
        *adjacency = XBuffer::Create(bytes);
        std::memcpy((*adjacency)->GetBufferPointer(), build.adjacency.data(), bytes);
    }
    if (materials) *materials = PackMaterials(build.materials);
    if (numMaterials) *numMaterials = std::uint32_t(build.materials.size());
    // Swapping hands over the reference and leaves null in the build, so its destructor does not
    // release the object. If the caller does not ask for the skin, the destructor frees it.
    if (skinInfo && build.skin) std::swap(*skinInfo, build.skin);
    std::swap(*mesh, build.mesh);
    return kGpuOk;
}

// Accepts relative names up to kXMaxTextureName long, and also null, which means no texture. It
// refuses a leading slash or backslash, a colon as second character, and ".." as a whole path
// component.
bool XIsSafeTextureName(const char* name)
{
    if (!name) return true;
    const std::size_t n = std::strlen(name);
    if (n > kXMaxTextureName) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (n >= 2 && name[1] == ':') return false;
    // No component of "..".
    std::size_t start = 0;
    // Runs up to and including the terminator so that the last component is tested too. In
    // "a/../b" the component starting at 2 and ending at 4 is "..", so the name is refused,
    // whereas "a..b" is one longer component and passes.
    for (std::size_t i = 0; i <= n; ++i) {
        if (i == n || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

// Loads a whole file as a frame tree made by the caller's allocator, plus a controller if one is
// asked for. *root is written only after everything has succeeded, so on failure it remains null.
GpuResult XLoadMeshHierarchyFromMemory(const void* data, std::uint32_t size, std::uint32_t options, GpuDevice* device,
                                       XAllocateHierarchy* allocator, void*, XFrame** root,
                                       XAnimationController** controller)
{
    if (root) *root = nullptr;
    if (controller) *controller = nullptr;
    if (!data || !device || !allocator || !root) return kGpuErrInvalidCall;
    // The document lives only for this call, so the allocator must copy any name it wants to keep.
    XFileDocument doc;
    if (!doc.Parse(data, size)) return kXErrParse;

    std::vector<const XFileData*> frames, meshes;
    for (std::size_t i = 0; i < doc.GetCount(); ++i) {
        const XFileData* d = doc.Get(i);
        if (!d->IsKnown()) continue;
        if (d->GetType() == "Frame") frames.push_back(d);
        if (d->GetType() == "Mesh") meshes.push_back(d);
    }
    if (frames.empty() && meshes.empty()) return kXErrBadFile;

    HierarchyLoader loader(options, device, allocator);
    XFrame* top = nullptr;
    GpuResult r;
    // A single top-level frame becomes the root itself. In other cases, for example one frame and
    // one loose mesh, an unnamed root is created to hold them all in file order.
    if (frames.size() == 1 && meshes.empty()) {
        r = loader.NewFrame(NameOrNull(frames[0]), &top);
        if (top) r = loader.LoadFrame(frames[0], top);
    } else {
        r = loader.NewFrame(nullptr, &top);
        for (std::size_t i = 0; top && !GpuFailed(r) && i < doc.GetCount(); ++i) {
            const XFileData* d = doc.Get(i);
            if (!d->IsKnown()) continue;
            if (d->GetType() == "Mesh") {
                r = loader.LoadMesh(d, top);
            } else if (d->GetType() == "Frame") {
                XFrame* f = nullptr;
                r = loader.NewFrame(NameOrNull(d), &f);
                if (f) {
                    AppendChild(top, f);
                    r = loader.LoadFrame(d, f);
                }
            }
        }
    }
    XAnimationController* animation = nullptr;
    // Runs after all frames exist, as it registers the named ones collected by the loader. It is
    // skipped when the caller wants no controller.
    if (!GpuFailed(r) && controller) r = loader.LoadAnimations(doc, &animation);
    if (GpuFailed(r)) {
        // The partial tree is returned through the allocator that made it. This works because each
        // frame and container was linked as soon as it was created.
        if (top) DestroyTree(top, allocator);
        return r;
    }
    *root = top;
    if (controller) *controller = animation;
    return kGpuOk;
}

// Frees a tree from XLoadMeshHierarchyFromMemory and needs an allocator that can destroy what the
// loading one created. Siblings of root are destroyed as well, and a null root counts as success.
GpuResult XFrameDestroy(XFrame* root, XAllocateHierarchy* allocator)
{
    if (!allocator) return kGpuErrInvalidCall;
    DestroyTree(root, allocator);
    return kGpuOk;
}

// Searches depth first, each frame before its children and the children before the next sibling,
// so the first match in that order wins among duplicates. Siblings of root are searched too.
// Unnamed frames are passed over, and a null name finds nothing.
XFrame* XFrameFind(XFrame* root, const char* name)
{
    for (XFrame* f = root; f; f = f->frameSibling) {
        if (f->name && name && std::strcmp(f->name, name) == 0) return f;
        if (XFrame* found = XFrameFind(f->frameFirstChild, name)) return found;
    }
    return nullptr;
}

// Measures all meshes in root space. A null root, or a tree without vertices, gives a radius of 0
// at the origin.
GpuResult XFrameCalculateBoundingSphere(const XFrame* root, float* centre3, float* radius)
{
    if (!centre3 || !radius) return kGpuErrInvalidCall;
    Sphere s;
    SphereOf(root, kIdentity, s);
    if (s.r < 0) s.r = 0;
    for (int i = 0; i < 3; ++i) centre3[i] = float(s.c[i]);
    *radius = float(s.r);
    return kGpuOk;
}

// Flattens all meshes of a file into one, with the frame matrices baked into the vertices. It
// first lists the placed meshes, then builds each part and sums the sizes, and finally creates the
// joined mesh and copies the parts in. Skin data is released along with the parts.
GpuResult XLoadMeshFromXInMemory(const void* data, std::uint32_t size, std::uint32_t options, GpuDevice* device,
                                 XBuffer** adjacency, XBuffer** materials, XBuffer** effectInstances,
                                 std::uint32_t* numMaterials, XMesh** mesh)
{
    for (XBuffer** b : {adjacency, materials, effectInstances}) {
        if (b) *b = nullptr;
    }
    if (numMaterials) *numMaterials = 0;
    if (mesh) *mesh = nullptr;
    if (!data || !device || !mesh) return kGpuErrInvalidCall;
    XFileDocument doc;
    if (!doc.Parse(data, size)) return kXErrParse;

    std::vector<PlacedMesh> placed;
    std::uint32_t frames = 0;
    for (std::size_t i = 0; i < doc.GetCount(); ++i) {
        const XFileData* d = doc.Get(i);
        if (!d->IsKnown()) continue;
        GpuResult r = kGpuOk;
        if (d->GetType() == "Mesh") {
            if (placed.size() >= kMaxMeshes) return kXErrBadFile;
            placed.push_back({d, {}});
            std::memcpy(placed.back().matrix, kIdentity, sizeof kIdentity);
        } else if (d->GetType() == "Frame") {
            r = CollectMeshes(d, kIdentity, placed, frames);
        }
        if (GpuFailed(r)) return r;
    }
    if (placed.empty()) return kXErrBadFile;

    // A deque, because MeshBuild releases its pointers in the destructor and must not be copied
    // when the container grows. The parts stay in the same order as placed and materialBase, which
    // are indexed together below.
    std::deque<MeshBuild> parts;
    std::uint64_t vertices = 0, faces = 0;
    std::uint32_t fvf = kFvfXyz;
    std::vector<XMaterial> list;
    std::vector<std::uint32_t> materialBase;
    for (const PlacedMesh& p : placed) {
        parts.emplace_back();
        MeshBuild& b = parts.back();
        // The parts are temporary sources for copying, so they use system memory. The caller's
        // options apply to the joined mesh alone.
        const GpuResult r = BuildMesh(p.object, kMeshSystemMem, device, b);
        if (GpuFailed(r)) return r;
        // Every part needs at least one material, or its faces with attribute 0 would pick up the
        // first material of the next part. Parts with 2, 0 and 3 materials get bases 0, 2 and 3 in
        // a list of 6.
        if (b.materials.empty()) {
            XMaterial plain{};
            plain.material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            b.materials.push_back(plain);
        }
        materialBase.push_back(std::uint32_t(list.size()));
        list.insert(list.end(), b.materials.begin(), b.materials.end());
        vertices += b.mesh->GetNumVertices();
        faces += b.mesh->GetNumFaces();
        // Collects the union of the formats, so an attribute found in one part has room in the
        // joined vertex.
        fvf |= b.mesh->GetFVF() & (kFvfNormal | kFvfDiffuse | kFvfTexCountMask);
    }
    // The sums are 64-bit, so they are compared with the limits before being narrowed for
    // XMesh::Create. The limits hold for the joined mesh, not just for each part.
    if (vertices > kMaxMeshVertices || faces > kMaxTriangles) return kXErrBadFile;

    XMesh* joined = nullptr;
    GpuResult r = XMesh::Create(std::uint32_t(faces), std::uint32_t(vertices), options, fvf, device, &joined);
    if (GpuFailed(r)) return r;
    std::uint32_t vertexBase = 0, faceBase = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        XMesh* part = parts[i].mesh;
        JoinPart(part, placed[i].matrix, materialBase[i], joined, vertexBase, faceBase);
        vertexBase += part->GetNumVertices();
        faceBase += part->GetNumFaces();
    }
    r = joined->SortByAttribute();
    if (GpuFailed(r)) {
        // No MeshBuild owns the joined mesh, so it has to be released by hand on this path.
        joined->Release();
        return r;
    }
    if (adjacency) {
        const auto bytes = std::uint32_t(faces * 3 * sizeof(std::uint32_t));
        *adjacency = XBuffer::Create(bytes);
        // Marks every edge as having no neighbour, as BuildMesh does.
        std::memset((*adjacency)->GetBufferPointer(), 0xFF, bytes);
    }
    // The list still points at texture names held by parts, so the copy must be made before parts
    // goes out of scope.
    if (materials) *materials = PackMaterials(list);
    if (numMaterials) *numMaterials = std::uint32_t(list.size());
    *mesh = joined;
    return kGpuOk;
}

}  // namespace plat
