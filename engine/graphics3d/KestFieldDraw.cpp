// KestField per frame and per question: the effect and the values it is
// handed, the blocks flagged by the quadtree against the view frustum, the
// draw of the flagged blocks material by material, the block under a point
// and the segment, ground and line hits against the ground's triangles.
#include <cstring>

#include "Kest3D.h"
#include "KestCamera.h"
#include "KestFieldGrid.h"
#include "KestFieldInternal.h"
#include "KestLight.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestSystemCore.h"
#include "KestTexture.h"
#include "platform/gpu/PlatVertexDeclaration.h"

using namespace kest_field;

namespace {

// Starting value for the nearest-hit search. A hit at this parameter or beyond is ignored, and a
// search without hits leaves it positive, so the callers' test for below 0 fails.
constexpr f32 kFarAway = 1e10f;

// Disabled lights still take their place in the arrays, so index i means the same light in each
// one. Their use flag is 0 and their parameter stays all zero. For an enabled light the parameter
// holds a direction or a position, told apart by the directional flag, with the fourth part left
// at 0.
void SetLights(const KestFieldSlot& slot)
{
    KestShaderLightData lights;
    KestLight::GetShaderLightData(&lights);
    const KestShaderParamHandle* p = slot.parameters;
    i32 use[KEST_LIGHTS], directional[KEST_LIGHTS];
    f32 parameters[KEST_LIGHTS][4] = {};
    for (u32 i = 0; i < KEST_LIGHTS; ++i) {
        use[i] = i32(lights.enabled[i]);
        directional[i] = i32(lights.directional[i]);
        if (!lights.enabled[i]) continue;
        // A field's coordinates are the world's: the lights go over as they are.
        const f32* v = lights.directional[i] ? lights.direction[i] : lights.position[i];
        std::memcpy(parameters[i], v, 3 * sizeof(f32));
    }
    KestShaderFx::SetBoolArray(slot.effect, p[KEST_SHADER_LIGHT_IS_USE], use, KEST_LIGHTS);
    KestShaderFx::SetBoolArray(slot.effect, p[KEST_SHADER_LIGHT_IS_DIRECTIONAL], directional, KEST_LIGHTS);
    KestShaderFx::SetFloatArray(slot.effect, p[KEST_SHADER_LIGHT_ATTENUATION], lights.attenuation, KEST_LIGHTS);
    KestShaderFx::SetVectorArray(slot.effect, p[KEST_SHADER_LIGHT_COLOR], &lights.diffuse[0][0], KEST_LIGHTS);
    KestShaderFx::SetVectorArray(slot.effect, p[KEST_SHADER_LIGHT_PARAMETER], &parameters[0][0], KEST_LIGHTS);
}

// The values the mask names; the world is the identity.
void SetEffectParameters(const KestFieldSlot& slot, const KestMatrix& view, const KestMatrix& viewProjection)
{
    const KestHandle fx = slot.effect;
    const KestShaderParamHandle* p = slot.parameters;
    const u32 mask = slot.parameterMask;
    if (mask & KEST_SHADER_MASK_FOG) {
        KestShaderFx::SetFog(fx, p[KEST_SHADER_FOG_PARAMETER], p[KEST_SHADER_FOG_TRANSFORM], view.Get());
    }
    if (mask & KEST_SHADER_MASK_CAMERA_POS) {
        KestVector3 eye;
        KestCamera::GetPosition(KEST_NONE, &eye);
        const f32 v[4] = {eye.x, eye.y, eye.z, 0.0f};
        KestShaderFx::SetVector(fx, p[KEST_SHADER_CAMERA_POS], v);
    }
    if (mask & KEST_SHADER_MASK_TRANSFORM) KestShaderFx::SetMatrix(fx, p[KEST_SHADER_TRANSFORM], viewProjection.Get());
    if (mask & KEST_SHADER_MASK_WORLD) {
        KestMatrix identity;
        identity.Identity();
        KestShaderFx::SetMatrix(fx, p[KEST_SHADER_WORLD], identity.Get());
    }
    if (mask & KEST_SHADER_MASK_WORLD_VIEW) KestShaderFx::SetMatrix(fx, p[KEST_SHADER_WORLD_VIEW], view.Get());
    if (mask & KEST_SHADER_MASK_LIGHTS) SetLights(slot);
}

// A node outside the view ends the descent, so none of the blocks below it are flagged. This only
// ever sets flags to 1, so the list must be cleared first. An empty leaf has a negative index and
// null children, and so flags nothing.
void VisitNode(const KestFieldNode* node, u8* drawList)
{
    if (!node || !KestCamera::IsVisible(&node->box)) return;
    if (node->blockIndex >= 0) {
        drawList[node->blockIndex] = 1;
        return;
    }
    for (const KestFieldNode* child : node->children) VisitNode(child, drawList);
}

// Only x and z are compared; the height of the point plays no part. The bounds include their
// edges, so a point on the border of two blocks goes to the first child that contains it. An empty
// leaf yields -1 through its null children, and the search moves on to the next sibling.
i32 FindBlockInNode(const KestFieldNode* node, const f32* point)
{
    if (!node) return -1;
    if (!(node->min[0] <= point[0] && point[0] <= node->max[0] && node->min[2] <= point[2] &&
          point[2] <= node->max[2])) {
        return -1;
    }
    if (node->blockIndex >= 0) return node->blockIndex;
    for (const KestFieldNode* child : node->children) {
        const i32 found = FindBlockInNode(child, point);
        if (found != -1) return found;
    }
    return -1;
}

// The block of a point with triangles to test; null for none.
const KestFieldBlock* BlockUnder(const KestFieldSlot* slot, const f32* point)
{
    if (!slot || !slot->blocks || !point) return nullptr;
    const i32 i = FindBlockInNode(slot->root, point);
    if (i < 0 || i >= slot->divideCount * slot->divideCount) return nullptr;
    const KestFieldBlock& block = slot->blocks[i];
    return block.indexCount > 0 ? &block : nullptr;
}

// t must be below indexCount / 3. Triangle 2, for example, uses indices 6, 7 and 8.
void Corners(const KestFieldBlock& block, i32 t, KestVector3* tri)
{
    for (i32 k = 0; k < 3; ++k) {
        const f32* p = block.vertices[block.indices[t * 3 + k]].position;
        tri[k] = KestVector3(p[0], p[1], p[2]);
    }
}

// What a line hit gives back; each pointer may be null.
struct HitOut {
    f32* position;
    f32* normal;
    f32* distance;
};

// The hits of the line with the block's triangles in index order: each
// nearer (smaller t) than best becomes best and is written out. True when
// any hit was.
bool NearestHit(const KestFieldBlock& block, const KestSegment3D& line, f32* best, const HitOut& out)
{
    bool hit = false;
    for (i32 t = 0; t < block.indexCount / 3; ++t) {
        KestVector3 tri[3];
        Corners(block, t, tri);
        f32 d = 0, u = 0, v = 0;
        // The comparison is signed, so a hit at -5 replaces one at 2. Written as a negation, it
        // also rejects a NaN distance.
        if (!KestMath::HitRayTriangle(&line, tri, &d, &u, &v) || !(d < *best)) continue;
        *best = d;
        hit = true;
        if (out.position) {
            // u and v weigh the second and third corner, and the first gets the rest: u = 0.25 and
            // v = 0.5 give a quarter of corner 0, a quarter of corner 1 and half of corner 2.
            const KestVector3 at = tri[0] + (tri[1] - tri[0]) * u + (tri[2] - tri[0]) * v;
            out.position[0] = at.x;
            out.position[1] = at.y;
            out.position[2] = at.z;
        }
        if (out.normal) std::memcpy(out.normal, block.faceNormals[t], 3 * sizeof(f32));
        if (out.distance) *out.distance = d;
    }
    return hit;
}

// The second point is one whole vector away from the start, so the vector's length is kept and not
// normalized.
KestSegment3D LineFrom(const f32* point, const f32* vector)
{
    const KestVector3 start(point[0], point[1], point[2]);
    return {start, start + KestVector3(vector[0], vector[1], vector[2])};
}

}  // namespace

void KestField::SetShader(KestHandle field, KestHandle effect)
{
    KestFieldSlot* slot = field == KEST_NONE || effect == KEST_NONE ? nullptr : SlotAt(field);
    if (!slot) return;
    // The new reference is taken before the old one is dropped, so setting the effect already in
    // use cannot release its last reference in between.
    KestShaderFx::AddRef(effect);
    KestShaderFx::Release(slot->effect);
    slot->effect = effect;
    // Parameter handles belong to one effect, so they are all looked up again whenever it changes.
    for (u32 i = 0; i < KEST_SHADER_PARAMETER_COUNT; ++i)
        slot->parameters[i] = KestShaderFx::GetParameterByName(effect, KestShaderParameterNames[i]);
}

void KestField::SetParameterMask(KestHandle field, u32 mask)
{
    if (KestFieldSlot* slot = SlotAt(field)) slot->parameterMask = mask;
}

void KestField::SetTexture(KestHandle field, u32 stage, KestHandle texture, i32 material)
{
    KestFieldSlot* slot = SlotAt(field);
    // Only the four stages exist.
    if (!slot || !slot->materials || stage >= KEST_FIELD_STAGES) return;
    // A material index outside the list, such as -1, means all materials. With 3 materials, 1
    // changes only the second, while -1 or 3 changes all three.
    const bool one = material >= 0 && material < slot->materialCount;
    for (i32 m = one ? material : 0; m < (one ? material + 1 : slot->materialCount); ++m) {
        // Each material holds its own reference to the texture. Adding before releasing keeps it
        // alive when the same texture is set again.
        KestTexture::AddRef(texture);
        KestTexture::Release(slot->materials[m].textures[stage]);
        slot->materials[m].textures[stage] = texture;
    }
}

void KestField::UpdateDrawList(KestHandle field)
{
    KestFieldSlot* slot = SlotAt(field);
    if (!slot || !slot->drawList) return;
    // VisitNode never clears a flag, so without this the blocks seen in earlier frames would stay
    // in the list.
    std::memset(slot->drawList, 0, std::size_t(slot->divideCount) * std::size_t(slot->divideCount));
    VisitNode(slot->root, slot->drawList);
}

// Draws what the last UpdateDrawList flagged, so a stale list gives stale blocks. Materials form
// the outer loop and blocks the inner one, so textures are set once per material and pass instead
// of once per block. If the effect does not begin, nothing is drawn and the result is 0.
u32 KestField::Rendering(KestHandle field)
{
    const KestFieldSlot* slot = SlotAt(field);
    if (!slot) return 0;
    Kest3D::SetSoftwareVertexProcessing(slot->shaderMajor, slot->shaderMinor);
    KestMatrix view, viewProjection;
    KestCamera::GetMatrices(nullptr, &view, &viewProjection, nullptr);
    SetEffectParameters(*slot, view, viewProjection);
    u32 passes = 0, count = 0;
    if (KestShaderFx::Begin(slot->effect, &passes)) {
        plat::GpuDevice* device = Kest3D::GetDevice();
        const i32 blocks = slot->blocks && slot->drawList ? slot->divideCount * slot->divideCount : 0;
        // The stride has to match the layout the block's vertex buffer and declaration were made
        // with, or the device would read vertices from the wrong offsets.
        const u32 stride = slot->useTangent ? kTangentStride : kPlainStride;
        for (u32 pass = 0; pass < passes; ++pass) {
            KestShaderFx::BeginPass(slot->effect, pass);
            for (i32 m = 0; slot->materials && m < slot->materialCount; ++m) {
                const KestHandle* textures = slot->materials[m].textures;
                if (slot->parameterMask & KEST_SHADER_MASK_TEXTURE_STAGES) {
                    for (u32 s = 0; s < KEST_FIELD_STAGES; ++s)
                        KestShaderFx::SetTexture(slot->effect, slot->parameters[KEST_SHADER_TEXTURE_STAGE0 + s],
                                                 textures[s]);
                }
                for (u32 s = 0; s < KEST_FIELD_STAGES; ++s) Kest3D::SetTexture(i32(s), textures[s]);
                for (i32 b = 0; device && b < blocks; ++b) {
                    const KestFieldBlock& block = slot->blocks[b];
                    // A block without triangles of this material is skipped before any device
                    // state is set for it.
                    if (!slot->drawList[b] || !block.ranges || block.ranges[m].count == 0) continue;
                    if (!block.declaration || !block.vertexBuffer || !block.indexBuffer) continue;
                    const KestFieldMaterialRange& r = block.ranges[m];
                    device->SetVertexDeclaration(block.declaration);
                    device->SetStreamSource(0, block.vertexBuffer, 0, stride);
                    device->SetIndices(block.indexBuffer);
                    // The range is kept in indices while the device wants triangles: a count of 36
                    // draws 12, starting at index r.first.
                    device->DrawIndexedPrimitive(plat::kPtTriangleList, 0, 0, u32(block.vertexCount), r.first,
                                                 r.count / 3);
                    // Triangles are counted once per pass, so 100 triangles under a two-pass
                    // effect add 200.
                    count += r.count / 3;
                }
            }
            KestShaderFx::EndPass(slot->effect);
        }
        KestShaderFx::End(slot->effect);
    }
    KestSystemCore::AddPolygonCount3D(count);
    return count;
}

// Really draws the field and adds to the polygon count, so it replaces a call of Rendering. The
// result covers the time spent in the call, not the device's own work on the queued draws.
f64 KestField::RenderingTime(KestHandle field)
{
    const i64 t0 = KestSystemCore::GetSystemTime();
    Rendering(field);
    const i64 t1 = KestSystemCore::GetSystemTime();
    const i64 frequency = KestSystemCore::GetTimerFrequency();
    return frequency > 0 ? f64(t1 - t0) / f64(frequency) : 0.0;
}

// An unknown field gives KEST_NONE, not 0, so callers must test for it before using the result as
// a size.
u32 KestField::GetDivideCount(KestHandle field)
{
    const KestFieldSlot* slot = SlotAt(field);
    return slot ? u32(slot->divideCount) : KEST_NONE;
}

bool KestField::IsBlockDrawn(KestHandle field, i32 x, i32 z)
{
    const KestFieldSlot* slot = SlotAt(field);
    if (!slot || !slot->drawList || x < 0 || z < 0 || x >= slot->divideCount || z >= slot->divideCount) return false;
    // Blocks are stored row by row along x: with 8 per side, x = 3 and z = 2 is entry 19.
    return slot->drawList[z * slot->divideCount + x] != 0;
}

// Returns -1 for no block. A block without triangles can still be returned if its leaf carries an
// index, whereas the hit tests filter such blocks out in BlockUnder.
i32 KestField::GetBlockIndex(KestHandle field, const f32* point)
{
    const KestFieldSlot* slot = SlotAt(field);
    return slot && point ? FindBlockInNode(slot->root, point) : -1;
}

// Tests only the block under start, and returns at the first triangle hit in index order, which
// need not be the nearest. out is written at each plane crossing, before the triangle test, so it
// is meaningful only when the result is true.
bool KestField::HitSegment(KestHandle field, const f32* start, const f32* end, f32* out)
{
    const KestFieldBlock* block = BlockUnder(SlotAt(field), start);
    if (!block || !end) return false;
    const KestSegment3D segment{KestVector3(start[0], start[1], start[2]), KestVector3(end[0], end[1], end[2])};
    for (i32 t = 0; t < block->indexCount / 3; ++t) {
        KestVector3 tri[3];
        Corners(*block, t, tri);
        const f32* n = block->faceNormals[t];
        const KestVector3 normal(n[0], n[1], n[2]);
        KestPlane plane;
        KestMath::PlaneFromPointNormal(&plane, &tri[0], &normal);
        KestVector3 crossing;
        if (!KestMath::HitSegmentPlane(&crossing, &plane, &segment.start, &segment.end)) continue;
        if (out) {
            out[0] = crossing.x;
            out[1] = crossing.y;
            out[2] = crossing.z;
        }
        f32 d = 0, u = 0, v = 0;
        if (KestMath::HitRayTriangle(&segment, tri, &d, &u, &v)) return true;
    }
    return false;
}

bool KestField::HitGround(KestHandle field, const f32* point, f32* position, f32* normal, f32* distance)
{
    const KestFieldBlock* block = BlockUnder(SlotAt(field), point);
    if (!block) return false;
    // Length 1, so the hit parameter is a distance in world units.
    const f32 down[3] = {0.0f, -1.0f, 0.0f};
    f32 best = kFarAway;
    // The outputs are filled for any hit found, even when the result is false because the ground
    // lies below the point.
    NearestHit(*block, LineFrom(point, down), &best, {position, normal, distance});
    // The nearest hit above the point (t < 0) means the point is under the ground.
    return best < 0.0f;
}

bool KestField::HitRay(KestHandle field, const f32* point, const f32* vector, f32* position, f32* normal, f32* distance)
{
    const KestFieldSlot* slot = SlotAt(field);
    if (!slot || !slot->blocks || !point || !vector) return false;
    const KestSegment3D line = LineFrom(point, vector);
    f32 best = kFarAway;
    // The line may cross any block, so all are tested without the quadtree. Sharing best across
    // them stops a later block from overwriting the outputs with a hit of larger parameter.
    for (i32 b = 0; b < slot->divideCount * slot->divideCount; ++b) {
        if (slot->blocks[b].indexCount > 0) NearestHit(slot->blocks[b], line, &best, {position, normal, distance});
    }
    return best < 0.0f;
}
