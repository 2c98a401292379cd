// Skinned and animated models read by the engine's own .x reader.
//
// Every model has a slot of its own (models are not shared by name). A slot
// owns a frame tree (frames with their mesh containers), the list of the
// file's animations (each with one track per animated frame) and two tables
// of pointers into the tree in walk order: a frame records itself (or its
// mesh containers, in list order), then visits its next sibling, then its
// first child. The records live in engine memory, zero-filled; the ones
// that hold matrices are constructed in place so that their matrices point
// at their own storage.
#pragma once

#include "KestHitShapes.h"
#include "KestMatrix.h"
#include "KestShaderFx.h"
#include "KestTransform.h"
#include "KestTypes.h"
#include "platform/gpu/PlatGpu.h"

namespace plat {
class XBuffer;
class XFileData;
class XFileDocument;
class XMesh;
class XSkinInfo;
class GpuVertexDeclaration;
struct XAttributeRange;
struct XMaterial;
}  // namespace plat

// Room for names (with the terminator) and for the animations of one model.
inline constexpr u32 KEST_MODELEX_NAME_SIZE = 256;
inline constexpr u32 KEST_MODELEX_MAX_ANIMATIONS = 256;
// Matrices of one skinned draw at most.
inline constexpr u32 KEST_MODELEX_MAX_PALETTE = 32;

// The kept vertex: every part any vertex type can hold, laid out as type 7.
struct KestModelExVertex {
    f32 position[3];
    f32 normal[3];
    f32 position1[3];
    f32 normal1[3];
    f32 blendWeights[3];
    u8 blendIndices[4];
    u32 colour;  // D3DCOLOR
    f32 u, v;
};
static_assert(sizeof(KestModelExVertex) == 76, "the kept vertex is the 76-byte layout of type 7");

// The eight vertex layouts of the vertex buffers.
enum KestModelExVertexType : u32 {
    KEST_MODELEX_VERTEX_STATIC = 0,       // 36 bytes
    KEST_MODELEX_VERTEX_MORPH = 1,        // 60
    KEST_MODELEX_VERTEX_SKIN2 = 2,        // 44, one or two influences
    KEST_MODELEX_VERTEX_SKIN3 = 3,        // 48
    KEST_MODELEX_VERTEX_SKIN4 = 4,        // 52
    KEST_MODELEX_VERTEX_MORPH_SKIN2 = 5,  // 68
    KEST_MODELEX_VERTEX_MORPH_SKIN3 = 6,  // 72
    KEST_MODELEX_VERTEX_MORPH_SKIN4 = 7,  // 76
    KEST_MODELEX_VERTEX_TYPE_COUNT = 8,
};

struct KestModelExMaterial {
    plat::GpuMaterial material;
    KestHandle textures[4];  // stages 0 to 3, KEST_NONE for none
};

struct KestModelExVectorKey {
    u32 time;
    f32 x, y, z;
};

struct KestModelExRotationKey {
    u32 time;
    f32 x, y, z, w;
};

struct KestModelExMatrixKey {
    KestModelExMatrixKey() { matrix.Identity(); }
    u32 time = 0;
    KestMatrix matrix;
};

// The keys of one frame in one animation (one .x Animation).
struct KestModelExTrack {
    KestModelExTrack();
    char name[KEST_MODELEX_NAME_SIZE] = {};  // the animated frame
    u32 scaleKeyCount = 0;
    u32 rotationKeyCount = 0;
    u32 positionKeyCount = 0;
    u32 matrixKeyCount = 0;
    KestModelExVectorKey* scaleKeys = nullptr;
    KestModelExRotationKey* rotationKeys = nullptr;
    KestModelExVectorKey* positionKeys = nullptr;
    KestModelExMatrixKey* matrixKeys = nullptr;
    // Curves (KestAnimation handles), KEST_NONE until they are built.
    KestHandle scaleCurves[3];
    KestHandle positionCurves[3];
    KestHandle rotationStepCurve;    // key index, read stepped
    KestHandle rotationLinearCurve;  // key index, read linearly
    KestHandle matrixCurve;          // key index, read stepped
    // What the last evaluation at draw time gave.
    f32 position[3] = {};
    f32 scale[3] = {};
    f32 rotation[4] = {};  // quaternion x, y, z, w
    KestMatrix matrix;
    KestModelExTrack* next = nullptr;
};

// One .x AnimationSet.
struct KestModelExAnimation {
    char name[KEST_MODELEX_NAME_SIZE];
    u8 wholeMatrix;  // played whole (by greatest weight), not blended
    u32 length;      // greatest key time of its tracks, in file ticks
    KestModelExTrack* firstTrack;
    u8 enabled;
    f32 weight;
    KestModelExAnimation* next;
};

struct KestModelExMeshContainer {
    KestModelExMeshContainer();
    char name[KEST_MODELEX_NAME_SIZE] = {};
    plat::GpuVertexDeclaration* declaration = nullptr;
    plat::GpuVertexBuffer* vertexBuffer = nullptr;
    plat::GpuIndexBuffer* indexBuffer = nullptr;
    KestModelExVertex* vertices = nullptr;  // kept: the source of every buffer rebuild
    u16* indices = nullptr;                 // kept
    u32 vertexSize = 0;
    u32 vertexCount = 0;
    u32 indexCount = 0;
    u32 maxInfluences = 0;
    u32 boneCombinationCount = 0;
    u32 paletteSize = 0;
    u32 vertexType = KEST_MODELEX_VERTEX_STATIC;
    plat::XSkinInfo* skinInfo = nullptr;
    plat::XMesh* mesh = nullptr;
    plat::XBuffer* effectInstances = nullptr;
    plat::XBuffer* boneCombinations = nullptr;
    plat::XBuffer* adjacency = nullptr;
    // Per bone: the combined matrix of the frame it names, and its offset.
    KestMatrix** boneMatrices = nullptr;
    KestMatrix* boneOffsets = nullptr;
    u32 boneCount = 0;  // entries of both bone arrays
    plat::XAttributeRange* attributes = nullptr;
    u32 attributeCount = 0;
    KestModelExMaterial* materials = nullptr;
    u32 materialCount = 0;
    u16 vertexShaderMajor = 0;
    u16 vertexShaderMinor = 0;
    u8 skinned = 0;
    KestMatrix world;
    f32 sphereRadius = 0;
    f32 sphereCentre[3] = {};
    f32 boxMin[3] = {};
    f32 boxMax[3] = {};
    KestBox worldBox = {};
    f32 vertexExtrusion = 0;
    f32 morphWeight = 0;
    f32 slideU = 0;
    f32 slideV = 0;
    KestShaderParamHandle parameters[KEST_SHADER_PARAMETER_COUNT] = {};
    KestHandle effect = KEST_NONE;
    u32 parameterMask = 0;  // KestShaderParameterMask
    u8 visible = 0;
    KestModelExMeshContainer* next = nullptr;
};

struct KestModelExFrame {
    KestModelExFrame();
    char name[KEST_MODELEX_NAME_SIZE] = {};
    KestMatrix combined;  // world matrix of the last update
    KestMatrix user;      // applied before the file matrix when not animated
    KestMatrix file;      // FrameTransformMatrix, identity when the file has none
    KestModelExTrack* tracks[KEST_MODELEX_MAX_ANIMATIONS] = {};  // entry i: the track in animation i, or null
    u32 trackCount = 0;
    KestMatrix* precompute = nullptr;  // precomputed step count matrices
    KestModelExMeshContainer* firstMesh = nullptr;
    KestModelExFrame* sibling = nullptr;
    KestModelExFrame* child = nullptr;
};

struct KestModelExSlot {
    u8 used;
    KestModelExFrame* root;
    KestModelExAnimation* firstAnimation;
    KestModelExFrame** frameTable;
    KestModelExMeshContainer** meshTable;
    i32 frameCount;
    i32 meshCount;
    i32 precomputedSteps;
    f32 precomputeStep;
    f32 boxMin[3];
    f32 boxMax[3];
    f32 scale[3];
    KestTransform transform;
    KestMatrix world;
};

// Hits of one mesh in the last segment test.
inline constexpr u32 KEST_MODELEX_MAX_HITS = 256;
struct KestModelExHitRecord {
    u32 hitCount;
    u32 triangles[KEST_MODELEX_MAX_HITS];  // index position / 3 in the kept indices
    KestVector3 localPositions[KEST_MODELEX_MAX_HITS];
    KestVector3 worldPositions[KEST_MODELEX_MAX_HITS];
    KestVector3 localNormals[KEST_MODELEX_MAX_HITS];
    KestVector3 worldNormals[KEST_MODELEX_MAX_HITS];
};

struct KestModelExBlock {
    KestModelExSlot* table;
    u32 count;
    u32 textureFormat;        // KestFormatCode of the next load's textures
    u32 vertexShaderVersion;  // minor in the low byte, major in the next
    // The last segment test: the meshes hit (mesh-table indices, in test
    // order) and record k for the k-th of them.
    i32 hitMeshCount;
    u32 hitMeshes[KEST_MODELEX_MAX_HITS];
    KestModelExHitRecord hits[KEST_MODELEX_MAX_HITS];
};

// What a mesh draw hands its effect (a x b applies a first).
struct KestModelExDrawMatrices {
    KestMatrix world;
    KestMatrix viewProjection;
    KestMatrix worldViewProjection;
    KestMatrix worldView;
    KestMatrix normal;  // world without its translation, inverted
    KestMatrix inverseWorld;
    f32 extrusion, morphWeight, slideU, slideV;
    KestMatrix view;
};

class KestModelEx {
public:
    static bool Initialize(KestModelExBlock* block);
    static void Finalize();
    static void SetMaxCount(u32 count);
    static void OnLostDevice();
    static void OnResetDevice();

    static KestHandle CreateFromMemory(const void* image, u32 size, u16 vsMajor, u16 vsMinor, u32 formatCode);
    static KestHandle CreateFromFile(const char* name, u16 vsMajor, u16 vsMinor);
    static void Release(KestHandle model);
    static bool ReleaseQuiet(KestHandle model);

    // Per-mesh settings: a mesh index outside 0 .. mesh count - 1 means every mesh.
    static bool SetEffectFromMemory(KestHandle model, const void* data, u32 size, i32 mesh);
    static bool SetEffectFromFile(KestHandle model, const char* name, i32 mesh);
    static void AttachEffect(KestHandle model, KestHandle effect, i32 mesh);
    static void SetParameterMask(KestHandle model, u32 mask, i32 mesh);
    static void SetVertexShaderVersion(KestHandle model, u16 major, u16 minor, i32 mesh);
    static void UpdateVisibility(KestHandle model, u8 useFrustum);
    static void SetEffectParameters(KestModelExMeshContainer* container, const KestModelExDrawMatrices* matrices);
    static void SetTexture(KestHandle model, u32 stage, KestHandle texture, i32 mesh, i32 material);
    static void SetVertexExtrusion(KestHandle model, f32 value, i32 mesh);
    static void SetMorphWeight(KestHandle model, f32 value, i32 mesh);
    static void SetSlideTextureU(KestHandle model, f32 value, i32 mesh);
    static void SetSlideTextureV(KestHandle model, f32 value, i32 mesh);
    static bool SetMorphTarget(KestHandle model, i32 mesh, KestHandle source, i32 sourceMesh);
    static bool SetMeshMorphTarget(KestModelExMeshContainer* destination, const KestModelExMeshContainer* source);
    static u8 IsMeshVisible(KestHandle model, i32 mesh);
    static i32 GetMeshCount(KestHandle model);
    static i32 GetFrameIndex(KestHandle model, const char* name);
    static i32 GetMeshIndex(KestHandle model, const char* name);
    static bool GetMeshMatrix(KestHandle model, KestMatrix* out, i32 mesh);
    static void CopyMeshMatrix(KestHandle model, i32 mesh, KestMatrix* out);
    static bool GetFrameMatrix(KestHandle model, KestMatrix* out, i32 frame);
    static void CopyFrameMatrix(KestHandle model, i32 frame, KestMatrix* out);
    static bool SetFrameMatrix(KestHandle model, const KestMatrix* matrix, i32 frame);
    static bool GetTransform(KestHandle model, KestTransform* out);
    static bool SetTransform(KestHandle model, const KestTransform* transform);
    static void GetBoundingBox(KestHandle model, i32 mesh, KestVector3* min, KestVector3* max);

    // Drawing, through each mesh's effect.
    static u32 Rendering(KestHandle model);
    static f64 RenderingTime(KestHandle model);
    static u32 DrawFrame(KestModelExFrame* frame);
    static u32 DrawMeshList(KestModelExMeshContainer* first);
    static u32 DrawMesh(KestModelExMeshContainer* container);
    static u32 DrawSkinnedMesh(KestModelExMeshContainer* container);
    static void DrawBoundingBox(KestHandle model, KestColor colour);
    static void DrawFrameBoundingBoxes(KestModelExFrame* frame, KestColor colour);

    // Collision.
    static bool HitSegment(KestHandle model, i32 mesh, const KestVector3* start, const KestVector3* end, u8 normals);
    static bool HitSegmentMesh(KestModelExMeshContainer* container, const KestVector3* start, const KestVector3* end,
                               u8 normals);
    static bool HitScreenPoint(KestHandle model, i32 mesh, f32 x, f32 y, u8 normals);
    static bool HitScreenPointBox(KestHandle model, i32 mesh, f32 x, f32 y);
    static bool HitMeshMesh(u32 mode, KestHandle a, i32 meshA, KestHandle b, i32 meshB, f32 radiusScale);
    static i32 GetHitMeshList(u32* table);
    static i32 GetHitFaceList(u32 record, u32* table);
    static void GetHitPosition(u32 record, u32 hit, KestVector3* local, KestVector3* world);
    static void GetHitNormal(u32 record, u32 hit, KestVector3* local, KestVector3* world);

    // Transforms (all ignore the none handle and a slot without a model).
    static void TransformReset(KestHandle model);
    static void TransformUpdate(KestHandle model, f32 time, u8 animate);
    static void TransformUpdateByMatrix(KestHandle model, const KestMatrix* world, f32 time, u8 animate);
    static void TransformPreComputeAnimation(KestHandle model, i32 steps, f32 timeStep);
    static void TransformUpdatePreComputed(KestHandle model, f32 time);
    static bool GetMeshScreenPosition(KestHandle model, KestVector3* out, i32 mesh);
    static void RotationX(KestHandle model, i32 angle);
    static void RotationY(KestHandle model, i32 angle);
    static void RotationZ(KestHandle model, i32 angle);
    static void LocalRotationX(KestHandle model, i32 angle);
    static void LocalRotationY(KestHandle model, i32 angle);
    static void LocalRotationZ(KestHandle model, i32 angle);
    static void SetRotationQuaternion(KestHandle model, const f32* quaternion);
    static void SetPosition(KestHandle model, f32 x, f32 y, f32 z);
    static void LookAt(KestHandle model, const KestVector3* eye, const KestVector3* target, const KestVector3* up);
    static void SetScale(KestHandle model, f32 x, f32 y, f32 z);

    // Animation controls; n counts from the first animation.
    static i32 GetAnimationIndex(KestHandle model, const char* name);
    static u32 GetAnimationLength(KestHandle model, i32 n);
    static void SetAnimationEnable(KestHandle model, i32 n, u8 enabled);
    static void SetAnimationWeight(KestHandle model, i32 n, f32 weight);

    // Records.
    static void ClearSlot(KestHandle slot);
    static KestHandle FindFreeSlot();
    static KestModelExFrame* AddChildFrame(KestModelExFrame* frame);
    static KestModelExMeshContainer* AddMeshContainer(KestModelExFrame* frame);
    static KestModelExAnimation* AddAnimation(KestHandle slot);
    static KestModelExTrack* AddTrack(KestModelExAnimation* animation);
    static void FreeFrameTree(KestModelExFrame* frame);
    static void FreeMeshContainerList(KestModelExMeshContainer* first);
    static void FreeAnimationList(KestModelExAnimation* first);
    static void FreeTrackList(KestModelExTrack* first);
    static u32 GetVertexSize(u32 type);

    // The reader.
    static KestHandle LoadFromMemory(const void* image, u32 size);
    static bool ReadTopLevel(KestHandle slot, const plat::XFileDocument* document);
    static bool ReadFrame(const plat::XFileData* data, KestModelExFrame* frame);
    static bool ReadFrameMatrix(const plat::XFileData* data, KestModelExFrame* frame);
    static bool ReadMesh(const plat::XFileData* data, KestModelExMeshContainer* container);
    static bool ReadMaterials(KestModelExMeshContainer* container, u32 count, plat::XBuffer* materials);
    static void LinkBonesInTree(KestModelExFrame* frame, KestModelExFrame* root);
    static void LinkBones(KestModelExMeshContainer* first, KestModelExFrame* root);
    static KestModelExFrame* FindFrame(KestModelExFrame* frame, const char* name);

    // Animations and tracks.
    static bool ReadAnimationSet(const plat::XFileData* data, KestModelExAnimation* animation);
    static bool ReadAnimation(const plat::XFileData* data, KestModelExTrack* track);
    static bool LinkTracks(KestModelExFrame* frame, KestModelExTrack* first);
    static void LinkAnimationList(KestModelExAnimation* animation, KestModelExFrame* root);
    static bool AttachTrack(KestModelExFrame* frame, KestModelExTrack* track);
    static KestModelExTrack* FindTrack(KestModelExTrack* first, const char* name);
    static void BuildAnimationCurves(KestModelExAnimation* first);
    static void GetTrackScale(const KestModelExTrack* track, f32 time, f32* x, f32* y, f32* z);
    static void GetTrackPosition(const KestModelExTrack* track, f32 time, f32* x, f32* y, f32* z);
    static void GetTrackRotation(const KestModelExTrack* track, f32 time, f32* quaternion);
    static void GetTrackMatrix(const KestModelExTrack* track, f32 time, KestMatrix* out);

    // Mesh conversion and the device buffers.
    static bool ConvertMesh(KestModelExMeshContainer* container);
    static bool BuildStaticVertices(KestModelExMeshContainer* container);
    static bool BuildSkinnedVertices(KestModelExMeshContainer* container);
    static bool CreateVertexBuffer(KestModelExMeshContainer* container);
    static bool CreateIndexBuffer(KestModelExMeshContainer* container);

    // The frame tree.
    static void UpdateFrames(KestModelExSlot* slot, KestModelExFrame* frame, const KestMatrix* parent, f32 time,
                             u8 animate);
    static void AnimateFrame(KestModelExFrame* frame, KestModelExAnimation* first, f32 time, KestMatrix* out);
    static void UpdateMeshMatrices(KestModelExMeshContainer* first, const KestMatrix* matrix);
    static void ResetFrameMatrices(KestModelExFrame* frame);
    static void ResetMeshMatrices(KestModelExMeshContainer* first);
    static u32 ListFrames(KestModelExFrame* frame, u32 index, KestModelExFrame** table);
    static u32 ListMeshContainers(KestModelExFrame* frame, u32 index, KestModelExMeshContainer** table);
};
