// The engine's .x models, loaded as frame hierarchies.
//
// A slot owns a hierarchy of frames with mesh containers (made by the
// allocator KestModelSub), an optional animation controller, a model-space
// bounding sphere, an orientation frame and a world matrix. Models load
// from a file (the model sub-folder, loose or in the pack) or from memory,
// pose (transform, animation time, frame matrices, per-container world
// boxes), draw with per-container frustum culling and software skinning,
// and offer bounding-sphere hits and animation-track setters. Meshes are in
// the managed pool, so a device reset leaves them alone.
#pragma once

#include "KestMatrix.h"
#include "KestModelSub.h"
#include "KestTransform.h"
#include "KestTypes.h"
#include "KestVector3.h"

struct KestModelSlot {
    u8 used;
    u32 refCount;
    plat::XAnimationController* controller;
    KestModelFrame* root;
    f32 radius;
    f32 centre[3];
    KestTransform transform;
    KestMatrix world;
};

struct KestModelBlock {
    KestModelSlot* table;
    u32 count;
};

class KestModel {
public:
    static bool Initialize(KestModelBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();

    static KestHandle CreateFromFile(const char* name);
    static KestHandle CreateFromMemory(const void* data, u32 size);
    // Models of a generated mesh with one solid material (colours 0 to 1,
    // ambient 0.3 of the colour, no texture): a box centred on the origin,
    // a sphere with its poles on z, a regular polygon in the xy plane, and
    // text of a font face extruded by depth along -z, size units to the em.
    static KestHandle CreateBox(f32 width, f32 height, f32 depth, f32 r, f32 g, f32 b, f32 a);
    static KestHandle CreateSphere(f32 radius, u32 slices, u32 stacks, f32 r, f32 g, f32 b, f32 a);
    static KestHandle CreatePolygon(f32 length, u32 sides, f32 r, f32 g, f32 b, f32 a);
    static KestHandle CreateText(const char* face, const char* text, f32 deviation, f32 depth, f32 size, f32 r, f32 g,
                                 f32 b, f32 a);
    // Finishes a generated container: normals when its mesh has none, the
    // counts, every position times scale, and its box and sphere.
    static bool PrepareSimpleMesh(KestModelMeshContainer* container, f32 scale);
    static void Release(KestHandle model);
    static bool ReleaseQuiet(KestHandle model);
    static KestHandle CreateSlot();
    static void ClearSlot(KestHandle model);
    // The slot count Initialize allocates; kept once the table exists.
    static void SetSlotCount(u32 count);

    static void TransformReset(KestHandle model);
    static void RotationX(KestHandle model, i32 angle);
    static void RotationY(KestHandle model, i32 angle);
    static void RotationZ(KestHandle model, i32 angle);
    static void LocalRotationX(KestHandle model, i32 angle);
    static void LocalRotationY(KestHandle model, i32 angle);
    static void LocalRotationZ(KestHandle model, i32 angle);
    static void SetRotationQuaternion(KestHandle model, const f32* quaternion);
    static void SetPosition(KestHandle model, f32 x, f32 y, f32 z);
    static void LookAt(KestHandle model, const KestVector3* eye, const KestVector3* target, const KestVector3* up);
    // Poses the model at an animation time in seconds.
    static void TransformUpdate(KestHandle model, f32 time);
    static void Rendering(KestHandle model);

    static bool HitRay(KestHandle model, const KestVector3* position, const KestVector3* direction);
    static bool HitSphere(KestHandle a, KestHandle b);
    static void GetBoundingSphere(KestHandle model, KestVector3* centre, f32* radius);
    static bool SetTrackEnable(KestHandle model, u32 track, bool enable);
    static bool SetTrackSpeed(KestHandle model, u32 track, f32 speed);
    static bool SetTrackWeight(KestHandle model, u32 track, f32 weight);

    // The root of a model's hierarchy (null for none), for its users' looks.
    static const KestModelFrame* GetRoot(KestHandle model);

private:
    static KestHandle LoadFromMemory(const void* data, u32 size);
    static void UpdateFrameMatrices(KestModelFrame* frame, const f32* parent, const KestMatrix* world);
    static void DrawFrame(const KestModelFrame* frame);
    static void DrawMeshContainer(KestModelMeshContainer* container);
};
