// KestModelEx drawing: every mesh through its own effect, static meshes
// by attribute range, skinned meshes by bone combination with a shared
// palette; the bounding-box outline and the timing of a draw.
#include "Kest3D.h"
#include "KestCamera.h"
#include "KestModelEx.h"
#include "KestModelExInternal.h"
#include "KestSimple.h"
#include "KestSystemCore.h"
#include "platform/d3dx/PlatMesh.h"
#include "platform/d3dx/PlatSkin.h"
#include "platform/gpu/PlatVertexDeclaration.h"

using namespace kest_modelex;

namespace {

// Draws a model by walking its frame tree and returns the number of faces drawn, counted once per
// effect pass. Rendering starts at the root; DrawFrame and DrawMeshList recurse through frames and
// mesh chains and send each mesh to DrawMesh or DrawSkinnedMesh. Both call BeginMesh first, which
// hands over the mesh's effect values and binds its buffers, and then DrawRange for each face
// range, which relies on that state. Skinned meshes fill one static palette just before each
// range, so two draws must not run at the same time.
constexpr u32 kStages = 4;

// The palette every skinned draw fills; entries a combination does not use
// keep what an earlier draw left.
KestMatrix s_palette[KEST_MODELEX_MAX_PALETTE];
// The same matrices as s_palette in plain floats, 16 to a row, because SetMatrixArray is given one
// unbroken block of floats.
f32 s_paletteValues[KEST_MODELEX_MAX_PALETTE][16];

// One range of faces with one material.
struct Range {
    // The fields an attribute range and a bone combination have in common, so that DrawRange
    // serves both. faceStart counts triangles, not indices.
    u32 attribId, faceStart, faceCount, vertexStart, vertexCount;
};

// Material values and stage textures of a range, then its passes; the
// faces drawn over all passes.
u32 DrawRange(KestModelExMeshContainer& c, const Range& r)
{
    // A range whose material the mesh does not have is not drawn.
    if (!c.materials || r.attribId >= c.materialCount) return 0;
    const KestModelExMaterial& m = c.materials[r.attribId];
    const KestShaderParamHandle* p = c.parameters;
    if (c.parameterMask & KEST_SHADER_MASK_MATERIAL) {
        const plat::GpuMaterial& g = m.material;
        const f32 diffuse[4] = {g.diffuse.r, g.diffuse.g, g.diffuse.b, g.diffuse.a};
        // Emissive light is added to the ambient colour, as it gets no parameter of its own:
        // ambient red 0.2 with emissive red 0.1 is sent as 0.3. Alpha is fixed at 1 here, while
        // the diffuse vector keeps the material's alpha.
        const f32 ambient[4] = {g.ambient.r + g.emissive.r, g.ambient.g + g.emissive.g, g.ambient.b + g.emissive.b,
                                1.0f};
        KestShaderFx::SetVector(c.effect, p[KEST_SHADER_MATERIAL_DIFFUSE], diffuse);
        KestShaderFx::SetVector(c.effect, p[KEST_SHADER_MATERIAL_AMBIENT], ambient);
    }
    if (c.parameterMask & KEST_SHADER_MASK_TEXTURE_STAGES) {
        for (u32 s = 0; s < kStages; ++s)
            KestShaderFx::SetTexture(c.effect, p[KEST_SHADER_TEXTURE_STAGE0 + s], m.textures[s]);
    }
    // The device stages are set whatever the mask says, so an effect without texture parameters
    // can still sample the range's textures.
    for (u32 s = 0; s < kStages; ++s) Kest3D::SetTexture(i32(s), m.textures[s]);
    KestShaderFx::CommitChanges(c.effect);
    u32 passes = 0;
    // When Begin fails no pass was opened, so the function leaves without calling End.
    if (!KestShaderFx::Begin(c.effect, &passes)) return 0;
    u32 total = 0;
    plat::GpuDevice* device = Kest3D::GetDevice();
    for (u32 pass = 0; pass < passes; ++pass) {
        KestShaderFx::BeginPass(c.effect, pass);
        if (device) {
            // Three indices make a triangle, so faceStart 10 begins at index 30. The base vertex
            // is 0: indices count from the start of the mesh's own vertex buffer.
            device->DrawIndexedPrimitive(plat::kPtTriangleList, 0, r.vertexStart, r.vertexCount, r.faceStart * 3,
                                         r.faceCount);
        }
        // Faces count once per pass: a range of 100 faces in an effect of two passes adds 200.
        total += r.faceCount;
        KestShaderFx::EndPass(c.effect);
    }
    KestShaderFx::End(c.effect);
    return total;
}

// A skinned mesh gets identity for its world matrices because the bone palette already carries its
// vertices to world space; using c.world as well would move them twice. For such a mesh, mesh
// space and world space are the same in the effect.
void FillMatrices(KestModelExDrawMatrices* m, const KestModelExMeshContainer& c, bool skinned)
{
    KestCamera::GetMatrices(nullptr, &m->view, &m->viewProjection, nullptr);
    if (skinned) {
        m->world.Identity();
        m->worldViewProjection.Assign(&m->viewProjection);
        m->worldView.Assign(&m->view);
        m->normal.Identity();
        m->inverseWorld.Identity();
    } else {
        m->world.Assign(&c.world);
        m->worldViewProjection.Multiply(&m->world, &m->viewProjection);
        m->worldView.Multiply(&m->world, &m->view);
        m->inverseWorld.Identity();
        m->inverseWorld.InverseFrom(&m->world);
        // The normal matrix is the inverse of the world matrix without its translation, so it
        // takes a world direction into mesh space; SetLights uses it that way. Translation is
        // cleared before inverting because a direction must not be shifted.
        m->normal.Assign(&m->world);
        m->normal.At(3, 0) = m->normal.At(3, 1) = m->normal.At(3, 2) = 0;
        m->normal.Inverse();
    }
    m->extrusion = c.vertexExtrusion;
    m->morphWeight = c.morphWeight;
    m->slideU = c.slideU;
    m->slideV = c.slideV;
}

// What every mesh draw starts with: the effect's values and the device's
// vertex declaration, stream and indices; false for a mesh that is not
// drawn (no effect, or culled).
bool BeginMesh(KestModelExMeshContainer* c, bool skinned)
{
    if (c->effect == KEST_NONE || !c->visible) return false;
    // Buffer creation chose the memory pool by this same shader version, so the processing mode
    // has to be set from it before the buffers are used.
    Kest3D::SetSoftwareVertexProcessing(c->vertexShaderMajor, c->vertexShaderMinor);
    KestModelExDrawMatrices m;
    FillMatrices(&m, *c, skinned);
    KestModelEx::SetEffectParameters(c, &m);
    if (plat::GpuDevice* device = Kest3D::GetDevice()) {
        device->SetVertexDeclaration(c->declaration);
        // The stride must match the declaration bound above; CreateVertexBuffer derives both from
        // the mesh's vertex type.
        device->SetStreamSource(0, c->vertexBuffer, 0, c->vertexSize);
        device->SetIndices(c->indexBuffer);
    }
    return true;
}

}  // namespace

// The polygon counter is raised here, once for the whole tree, and not in the recursive functions,
// which would count faces twice.
u32 KestModelEx::Rendering(KestHandle model)
{
    KestModelExSlot* slot = Manager::At(model);
    if (!slot) return 0;
    const u32 total = slot->root ? DrawFrame(slot->root) : 0;
    KestSystemCore::AddPolygonCount3D(total);
    return total;
}

// Performs a real draw, polygon count included, and gives seconds: 20000 ticks at a frequency of
// 10000000 are 0.002. It measures the time spent in the calls; the device may still be working
// when they return.
f64 KestModelEx::RenderingTime(KestHandle model)
{
    const i64 t0 = KestSystemCore::GetSystemTime();
    Rendering(model);
    const i64 t1 = KestSystemCore::GetSystemTime();
    const i64 frequency = KestSystemCore::GetTimerFrequency();
    return frequency > 0 ? f64(t1 - t0) / f64(frequency) : 0.0;
}

u32 KestModelEx::DrawFrame(KestModelExFrame* frame)
{
    // A frame's meshes, then its sibling subtree, then its children.
    u32 total = frame->firstMesh ? DrawMeshList(frame->firstMesh) : 0;
    if (frame->sibling) total += DrawFrame(frame->sibling);
    if (frame->child) total += DrawFrame(frame->child);
    return total;
}

u32 KestModelEx::DrawMeshList(KestModelExMeshContainer* c)
{
    if (!c) return 0;
    // Recursing before drawing means the chain is drawn from its end: A, B, C in the list come out
    // as C, B, A.
    u32 total = DrawMeshList(c->next);
    total += c->skinned ? DrawSkinnedMesh(c) : DrawMesh(c);
    return total;
}

u32 KestModelEx::DrawMesh(KestModelExMeshContainer* c)
{
    if (!BeginMesh(c, false)) return 0;
    u32 total = 0;
    for (u32 i = 0; c->attributes && i < c->attributeCount; ++i) {
        const plat::XAttributeRange& a = c->attributes[i];
        total += DrawRange(*c, {a.attribId, a.faceStart, a.faceCount, a.vertexStart, a.vertexCount});
    }
    return total;
}

u32 KestModelEx::DrawSkinnedMesh(KestModelExMeshContainer* c)
{
    if (!BeginMesh(c, true) || !c->boneCombinations) return 0;
    const auto* combinations = static_cast<const plat::XBoneCombination*>(c->boneCombinations->GetBufferPointer());
    // The clamp keeps j inside the two static palette arrays.
    const u32 palette = c->paletteSize < KEST_MODELEX_MAX_PALETTE ? c->paletteSize : KEST_MODELEX_MAX_PALETTE;
    u32 total = 0;
    for (u32 i = 0; i < c->boneCombinationCount; ++i) {
        const plat::XBoneCombination& b = combinations[i];
        if (c->parameterMask & KEST_SHADER_MASK_BONES) {
            for (u32 j = 0; j < palette; ++j) {
                const u32 bone = b.boneId[j];
                // Ids the bone arrays do not hold leave the entry as it was.
                if (bone >= c->boneCount || !c->boneMatrices || !c->boneMatrices[bone]) continue;
                // The offset matrix comes first: it takes a vertex from mesh space to the bone's
                // space, and the bone's matrix then carries it to its posed place. Swapping the
                // factors would break the pose.
                s_palette[j].Multiply(&c->boneOffsets[bone], c->boneMatrices[bone]);
                s_palette[j].CopyTo(s_paletteValues[j]);
            }
            // The palette has to reach the effect before DrawRange begins it, since each
            // combination maps the same vertex indices to other bones.
            KestShaderFx::SetMatrixArray(c->effect, c->parameters[KEST_SHADER_BONE_MATRIX_ARRAY],
                                         &s_paletteValues[0][0], palette);
            // One less than the influences, as the last weight is what remains of 1: four
            // influences give 3, the number of weights stored in a four-influence vertex.
            KestShaderFx::SetInt(c->effect, c->parameters[KEST_SHADER_BONE_WEIGHT_COUNT], i32(c->maxInfluences) - 1);
        }
        total += DrawRange(*c, {b.attribId, b.faceStart, b.faceCount, b.vertexStart, b.vertexCount});
    }
    return total;
}

void KestModelEx::DrawBoundingBox(KestHandle model, KestColor colour)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return;
    DrawFrameBoundingBoxes(slot->root, colour);
}

void KestModelEx::DrawFrameBoundingBoxes(KestModelExFrame* frame, KestColor colour)
{
    if (!frame) return;
    if (const KestModelExMeshContainer* c = frame->firstMesh) {
        if (c->visible) {
            const KestVector3 lo(c->boxMin[0], c->boxMin[1], c->boxMin[2]);
            const KestVector3 hi(c->boxMax[0], c->boxMax[1], c->boxMax[2]);
            // The corners are in mesh space and the world matrix places them, so the outline turns
            // with the mesh.
            KestSimple::DrawBox3D(lo, hi, c->world, colour);
        }
    }
    DrawFrameBoundingBoxes(frame->sibling, colour);
    DrawFrameBoundingBoxes(frame->child, colour);
}
