// KestModelEx per-mesh settings: the effect of each mesh and the values it
// is handed before a draw, stage textures, the per-mesh floats, morph
// targets, visibility, and the lookups of names, matrices and boxes.
#include <cstring>

#include "Kest3D.h"
#include "KestCamera.h"
#include "KestLight.h"
#include "KestModelEx.h"
#include "KestModelExInternal.h"
#include "KestTexture.h"

using namespace kest_modelex;

namespace {

// Keeps the settings of each mesh and passes them to its effect at draw time. Most setters go
// through ForMeshes and just store a value in the mesh container; a draw later gathers the values
// with its matrices and calls SetEffectParameters, which sends the groups chosen by the parameter
// mask. An effect has to be attached before a mesh can be drawn, because attaching also looks up
// the parameter handles used here. Morph targets differ from the other settings: they change the
// vertex layout and rebuild the vertex buffer.
constexpr u32 kStages = 4;

// Calls apply on the mesh of the index, or on every mesh when the index is
// outside the model's meshes.
template <class Apply>
void ForMeshes(KestHandle model, i32 mesh, Apply apply)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !slot->meshTable) return;
    // With three meshes, 0 to 2 pick one mesh, while -1 and 3 both reach all three.
    if (mesh >= 0 && mesh < slot->meshCount) {
        apply(*slot->meshTable[mesh]);
        return;
    }
    for (i32 i = 0; i < slot->meshCount; ++i) apply(*slot->meshTable[i]);
}

// The mesh of an index inside the model's meshes; null otherwise.
KestModelExMeshContainer* MeshAt(KestHandle model, i32 mesh)
{
    KestModelExSlot* slot = LoadedSlot(model);
    // Unlike ForMeshes, an index out of range is not widened to the whole model, so callers must
    // handle null.
    return slot && mesh >= 0 && mesh < slot->meshCount ? slot->meshTable[mesh] : nullptr;
}

bool SetEffect(KestHandle model, KestHandle effect, i32 mesh)
{
    if (effect == KEST_NONE) return false;
    KestModelEx::AttachEffect(model, effect, mesh);
    // AttachEffect took one reference for each mesh it reached, so the reference from creation is
    // given up here and the meshes alone keep the effect alive.
    KestShaderFx::Release(effect);
    return true;
}

// The morph type of a vertex type: the same parts with a second position
// and normal.
u32 MorphTypeOf(u32 type)
{
    switch (type) {
        case KEST_MODELEX_VERTEX_STATIC:
            return KEST_MODELEX_VERTEX_MORPH;
        case KEST_MODELEX_VERTEX_SKIN2:
            return KEST_MODELEX_VERTEX_MORPH_SKIN2;
        case KEST_MODELEX_VERTEX_SKIN3:
            return KEST_MODELEX_VERTEX_MORPH_SKIN3;
        case KEST_MODELEX_VERTEX_SKIN4:
            return KEST_MODELEX_VERTEX_MORPH_SKIN4;
        // A type that is already a morph type stays as it is, so setting a second target replaces
        // the first without changing the layout.
        default:
            return type;
    }
}

// Converts the enabled lights to mesh space and sends them as arrays of KEST_LIGHTS entries.
// Lighting in mesh space spares the shader from transforming each normal. For a skinned mesh both
// matrices used here are identity, so the lights stay in world space, where the palette puts the
// vertices.
void SetLights(const KestModelExMeshContainer& c, const KestModelExDrawMatrices& m)
{
    KestShaderLightData lights;
    KestLight::GetShaderLightData(&lights);
    const KestShaderParamHandle* p = c.parameters;
    i32 use[KEST_LIGHTS], directional[KEST_LIGHTS];
    f32 parameters[KEST_LIGHTS][4] = {};
    for (u32 i = 0; i < KEST_LIGHTS; ++i) {
        use[i] = i32(lights.enabled[i]);
        directional[i] = i32(lights.directional[i]);
        // A disabled light keeps the zeros of its parameter entry; its use flag, already stored,
        // tells the effect to leave it out.
        if (!lights.enabled[i]) continue;
        // Lights in the mesh's own space.
        KestVector3 v;
        if (lights.directional[i]) {
            const KestVector3 d(lights.direction[i][0], lights.direction[i][1], lights.direction[i][2]);
            v.TransformNormalFrom(&d, &m.normal);
            // The inverse of a scaled world matrix changes the length: a mesh scaled by 2 would
            // give a direction half as long, and so half the light.
            v.Normalize();
        } else {
            const KestVector3 pos(lights.position[i][0], lights.position[i][1], lights.position[i][2]);
            // A position needs the full inverse with its translation, unlike a direction.
            v.TransformFrom(&pos, &m.inverseWorld);
        }
        parameters[i][0] = v.x;
        parameters[i][1] = v.y;
        parameters[i][2] = v.z;
    }
    KestShaderFx::SetBoolArray(c.effect, p[KEST_SHADER_LIGHT_IS_USE], use, KEST_LIGHTS);
    KestShaderFx::SetBoolArray(c.effect, p[KEST_SHADER_LIGHT_IS_DIRECTIONAL], directional, KEST_LIGHTS);
    KestShaderFx::SetFloatArray(c.effect, p[KEST_SHADER_LIGHT_ATTENUATION], lights.attenuation, KEST_LIGHTS);
    KestShaderFx::SetVectorArray(c.effect, p[KEST_SHADER_LIGHT_COLOR], &lights.diffuse[0][0], KEST_LIGHTS);
    KestShaderFx::SetVectorArray(c.effect, p[KEST_SHADER_LIGHT_PARAMETER], &parameters[0][0], KEST_LIGHTS);
}

}  // namespace

bool KestModelEx::SetEffectFromMemory(KestHandle model, const void* data, u32 size, i32 mesh)
{
    // Checked before the effect is created, so that no effect is made for a handle that cannot
    // take it.
    if (model == KEST_NONE) return false;
    return SetEffect(model, KestShaderFx::CreateFromMemory(data, size), mesh);
}

bool KestModelEx::SetEffectFromFile(KestHandle model, const char* name, i32 mesh)
{
    if (model == KEST_NONE) return false;
    return SetEffect(model, KestShaderFx::CreateFromFile(name), mesh);
}

// Besides swapping the effect, this looks up each known parameter by name once and keeps the
// handles, so draws need no name search. The handles belong to this effect, which is why they are
// renewed together with it. The caller keeps its own reference.
void KestModelEx::AttachEffect(KestHandle model, KestHandle effect, i32 mesh)
{
    ForMeshes(model, mesh, [effect](KestModelExMeshContainer& c) {
        KestShaderFx::Release(c.effect);
        c.effect = effect;
        KestShaderFx::AddRef(effect);
        for (u32 p = 0; p < KEST_SHADER_PARAMETER_COUNT; ++p)
            c.parameters[p] = KestShaderFx::GetParameterByName(effect, KestShaderParameterNames[p]);
    });
}

// The mask decides which values SetEffectParameters, DrawRange and DrawSkinnedMesh send. A value
// whose bit is missing stays in the container but does not reach the effect.
void KestModelEx::SetParameterMask(KestHandle model, u32 mask, i32 mesh)
{
    ForMeshes(model, mesh, [mask](KestModelExMeshContainer& c) { c.parameterMask = mask; });
}

void KestModelEx::SetVertexShaderVersion(KestHandle model, u16 major, u16 minor, i32 mesh)
{
    ForMeshes(model, mesh, [major, minor](KestModelExMeshContainer& c) {
        c.vertexShaderMajor = major;
        c.vertexShaderMinor = minor;
    });
}

// Tests the world box, so it has to run after the boxes were brought up to date for the current
// pose. With useFrustum 0 each mesh becomes visible again. The result holds until the next call
// and is read by BeginMesh.
void KestModelEx::UpdateVisibility(KestHandle model, u8 useFrustum)
{
    ForMeshes(model, -1, [useFrustum](KestModelExMeshContainer& c) {
        c.visible = useFrustum ? u8(KestCamera::IsVisible(&c.worldBox)) : 1;
    });
}

// Sends the values that are the same for all ranges of a mesh, each group only when its mask bit
// is set. BeginMesh calls it after FillMatrices; material, texture and bone values follow later,
// as they change from range to range.
void KestModelEx::SetEffectParameters(KestModelExMeshContainer* c, const KestModelExDrawMatrices* m)
{
    const KestHandle fx = c->effect;
    const KestShaderParamHandle* p = c->parameters;
    const u32 mask = c->parameterMask;
    if (mask & KEST_SHADER_MASK_FOG)
        KestShaderFx::SetFog(fx, p[KEST_SHADER_FOG_PARAMETER], p[KEST_SHADER_FOG_TRANSFORM], m->worldView.Get());
    if (mask & KEST_SHADER_MASK_SLIDE_TEXTURE) {
        KestShaderFx::SetFloat(fx, p[KEST_SHADER_SLIDE_TEXTURE_U], m->slideU);
        KestShaderFx::SetFloat(fx, p[KEST_SHADER_SLIDE_TEXTURE_V], m->slideV);
    }
    if (mask & KEST_SHADER_MASK_VERTEX_EXTRUSION)
        KestShaderFx::SetFloat(fx, p[KEST_SHADER_VERTEX_EXTRUSION], m->extrusion);
    if (mask & KEST_SHADER_MASK_MORPH_WEIGHT) KestShaderFx::SetFloat(fx, p[KEST_SHADER_MORPH_WEIGHT], m->morphWeight);
    if (mask & KEST_SHADER_MASK_CAMERA_POS) {
        KestVector3 eye;
        KestCamera::GetPosition(KEST_NONE, &eye);
        // The eye is moved into mesh space to match the untransformed vertices: a mesh shifted by
        // 10 along x and a camera at x 12 give an eye at x 2.
        eye.Transform(&m->inverseWorld);
        const f32 v[4] = {eye.x, eye.y, eye.z, 0.0f};
        KestShaderFx::SetVector(fx, p[KEST_SHADER_CAMERA_POS], v);
    }
    if (mask & KEST_SHADER_MASK_TRANSFORM)
        KestShaderFx::SetMatrix(fx, p[KEST_SHADER_TRANSFORM], m->worldViewProjection.Get());
    if (mask & KEST_SHADER_MASK_WORLD) KestShaderFx::SetMatrix(fx, p[KEST_SHADER_WORLD], m->world.Get());
    if (mask & KEST_SHADER_MASK_WORLD_VIEW) KestShaderFx::SetMatrix(fx, p[KEST_SHADER_WORLD_VIEW], m->worldView.Get());
    if (mask & KEST_SHADER_MASK_LIGHTS) SetLights(*c, *m);
}

void KestModelEx::SetTexture(KestHandle model, u32 stage, KestHandle texture, i32 mesh, i32 material)
{
    if (stage >= kStages) return;
    ForMeshes(model, mesh, [stage, texture, material](KestModelExMeshContainer& c) {
        for (u32 i = 0; c.materials && i < c.materialCount; ++i) {
            // An index inside the mesh's materials picks that one; another value picks all. With
            // three materials, 1 changes the second, while -1 and 5 change all three.
            if (material >= 0 && u32(material) < c.materialCount && u32(material) != i) continue;
            KestTexture::Release(c.materials[i].textures[stage]);
            c.materials[i].textures[stage] = texture;
            // Each material that takes the texture holds a reference of its own, so the caller's
            // stays with the caller.
            KestTexture::AddRef(texture);
        }
    });
}

// This value and the three below wait in the container; FillMatrices copies them at the next draw,
// and they reach the effect if its mask has the matching bit.
void KestModelEx::SetVertexExtrusion(KestHandle model, f32 value, i32 mesh)
{
    ForMeshes(model, mesh, [value](KestModelExMeshContainer& c) { c.vertexExtrusion = value; });
}

void KestModelEx::SetMorphWeight(KestHandle model, f32 value, i32 mesh)
{
    ForMeshes(model, mesh, [value](KestModelExMeshContainer& c) { c.morphWeight = value; });
}

void KestModelEx::SetSlideTextureU(KestHandle model, f32 value, i32 mesh)
{
    ForMeshes(model, mesh, [value](KestModelExMeshContainer& c) { c.slideU = value; });
}

void KestModelEx::SetSlideTextureV(KestHandle model, f32 value, i32 mesh)
{
    ForMeshes(model, mesh, [value](KestModelExMeshContainer& c) { c.slideV = value; });
}

// Uses the base shape of s as the second shape of d. Vertices are paired by index, so both meshes
// need the same vertex count and the same vertex order; only the count is checked. The source's
// own second shape is not used.
bool KestModelEx::SetMeshMorphTarget(KestModelExMeshContainer* d, const KestModelExMeshContainer* s)
{
    if (!d || !s || d->vertexCount != s->vertexCount || !d->vertices || !s->vertices) return false;
    for (u32 i = 0; i < d->vertexCount; ++i) {
        std::memcpy(d->vertices[i].position1, s->vertices[i].position, sizeof d->vertices[i].position1);
        std::memcpy(d->vertices[i].normal1, s->vertices[i].normal, sizeof d->vertices[i].normal1);
    }
    // The type has to change before the buffer is built, because the layout follows from it. The
    // second position and normal add 24 bytes to each vertex: a static vertex grows from 36 to 60.
    d->vertexType = MorphTypeOf(d->vertexType);
    d->vertexSize = GetVertexSize(d->vertexType);
    return CreateVertexBuffer(d);
}

// Either one mesh takes one source mesh, or, with both indices negative, whole models are paired
// mesh by mesh. When just one index is negative, or the models' mesh counts differ, nothing is
// changed and the result is still true.
bool KestModelEx::SetMorphTarget(KestHandle model, i32 mesh, KestHandle source, i32 sourceMesh)
{
    if (model == KEST_NONE || source == KEST_NONE) return false;
    if (mesh >= 0) {
        if (sourceMesh < 0) return true;
        KestModelExMeshContainer* d = MeshAt(model, mesh);
        const KestModelExMeshContainer* s = MeshAt(source, sourceMesh);
        // A mesh index past either model's meshes names nothing to morph.
        return d && s && SetMeshMorphTarget(d, s);
    }
    if (sourceMesh >= 0) return true;
    const KestModelExSlot* a = LoadedSlot(model);
    const KestModelExSlot* b = LoadedSlot(source);
    if (!a || !b || a->meshCount != b->meshCount) return true;
    for (i32 i = 0; i < a->meshCount; ++i) {
        // Stops at the first pair that fails; pairs before it keep their new target.
        if (!SetMeshMorphTarget(a->meshTable[i], b->meshTable[i])) return false;
    }
    return true;
}

u8 KestModelEx::IsMeshVisible(KestHandle model, i32 mesh)
{
    const KestModelExMeshContainer* c = MeshAt(model, mesh);
    return c ? c->visible : 0;
}

i32 KestModelEx::GetMeshCount(KestHandle model)
{
    const KestModelExSlot* slot = LoadedSlot(model);
    return slot ? slot->meshCount : 0;
}

// Gives the first frame with exactly this name, case included. The result is -1 when the name is
// null or not found, but 0 when the handle holds no model.
i32 KestModelEx::GetFrameIndex(KestHandle model, const char* name)
{
    const KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return 0;
    for (i32 i = 0; name && i < slot->frameCount; ++i) {
        if (std::strcmp(slot->frameTable[i]->name, name) == 0) return i;
    }
    return -1;
}

// The same results as GetFrameIndex: -1 for an unknown or null name, 0 without a model, the first
// match for duplicates.
i32 KestModelEx::GetMeshIndex(KestHandle model, const char* name)
{
    const KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return 0;
    for (i32 i = 0; name && i < slot->meshCount; ++i) {
        if (std::strcmp(slot->meshTable[i]->name, name) == 0) return i;
    }
    return -1;
}

bool KestModelEx::GetMeshMatrix(KestHandle model, KestMatrix* out, i32 mesh)
{
    const KestModelExMeshContainer* c = MeshAt(model, mesh);
    if (!c || !out) return false;
    out->Assign(&c->world);
    return true;
}

// Drops the result of GetMeshMatrix, so out keeps its old content when the mesh does not exist.
void KestModelEx::CopyMeshMatrix(KestHandle model, i32 mesh, KestMatrix* out)
{
    GetMeshMatrix(model, out, mesh);
}

bool KestModelEx::GetFrameMatrix(KestHandle model, KestMatrix* out, i32 frame)
{
    const KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !out || frame >= slot->frameCount) return false;
    // A negative index means the root. This reads the combined matrix, whereas SetFrameMatrix
    // writes the user matrix.
    out->Assign(frame < 0 ? &slot->root->combined : &slot->frameTable[frame]->combined);
    return true;
}

void KestModelEx::CopyFrameMatrix(KestHandle model, i32 frame, KestMatrix* out)
{
    GetFrameMatrix(model, out, frame);
}

bool KestModelEx::SetFrameMatrix(KestHandle model, const KestMatrix* matrix, i32 frame)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !matrix) return false;
    if (frame < 0) {
        slot->root->user.Assign(matrix);
        // The root's change is carried through the tree at once, starting from the model's world
        // matrix.
        UpdateFrames(slot, slot->root, &slot->world, 0, 0);
        return true;
    }
    if (frame >= slot->frameCount) return false;
    // Other frames just store the matrix; the combined matrices are not recomputed here, so
    // several frames can be set before one update.
    slot->frameTable[frame]->user.Assign(matrix);
    return true;
}

bool KestModelEx::GetTransform(KestHandle model, KestTransform* out)
{
    const KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !out) return false;
    out->Set(&slot->transform);
    return true;
}

// Stores the transform without updating the frames.
bool KestModelEx::SetTransform(KestHandle model, const KestTransform* transform)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !transform) return false;
    slot->transform.Set(transform);
    return true;
}

// An index outside the meshes gives the box of the whole model. A mesh's box is in mesh space.
// Both outputs stay untouched when the model is not loaded or either pointer is null.
void KestModelEx::GetBoundingBox(KestHandle model, i32 mesh, KestVector3* min, KestVector3* max)
{
    const KestModelExSlot* slot = LoadedSlot(model);
    if (!slot || !min || !max) return;
    const KestModelExMeshContainer* c = MeshAt(model, mesh);
    const f32* lo = c ? c->boxMin : slot->boxMin;
    const f32* hi = c ? c->boxMax : slot->boxMax;
    *min = KestVector3(lo[0], lo[1], lo[2]);
    *max = KestVector3(hi[0], hi[1], hi[2]);
}
