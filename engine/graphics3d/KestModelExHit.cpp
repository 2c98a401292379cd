// KestModelEx collision: segments (and lines of sight through a screen
// point) against the kept triangles of a model's meshes, with the results
// in the manager block, and one mesh against another by sphere or box.
#include <algorithm>
#include <cstring>

#include "Kest3D.h"
#include "KestMath.h"
#include "KestModelEx.h"
#include "KestModelExInternal.h"

using namespace kest_modelex;

namespace {

// Tests segments, screen points and pairs of meshes for contact. HitSegment clears the results in
// the manager block, runs HitSegmentMesh on the chosen meshes and lists those that were hit;
// HitScreenPoint turns a screen point into such a segment. The block holds the results of one
// test, shared by all models, so the GetHit functions must be called before the next segment test.
// The box test under a screen point and the mesh-to-mesh tests return their answer directly and
// leave the block alone.
enum : u32 { kBySphere = 0, kByBox = 1, kByWorldBox = 2 };

KestVector3 PositionOf(const KestModelExVertex& v)
{
    return KestVector3(v.position[0], v.position[1], v.position[2]);
}

// The point of depth z under a viewport point.
KestVector3 Unproject(f32 x, f32 y, f32 z)
{
    const f32 screen[3] = {x, y, z};
    KestVector3 out;
    Kest3D::ScreenToWorld(&out, screen);
    return out;
}

// True when all three values lie below lo or all above hi.
bool Outside(f32 a, f32 b, f32 c, f32 lo, f32 hi)
{
    // Comparisons are strict, so touching a limit does not exclude. With limits 0 and 10, the
    // values -1, -2, -3 are outside; -1, 12, 12 are not, since a triangle with such corners may
    // cross the range.
    return (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi);
}

KestModelExMeshContainer* MeshAt(KestHandle model, i32 mesh)
{
    KestModelExSlot* slot = LoadedSlot(model);
    return slot && mesh >= 0 && mesh < slot->meshCount ? slot->meshTable[mesh] : nullptr;
}

// Record k and entry j of the last test, when they were filled.
const KestModelExHitRecord* RecordAt(u32 k, u32 j)
{
    const KestModelExBlock* b = Manager::GetBlock();
    // k counts the meshes that were hit, not the model's meshes. It is checked before hits[k] is
    // read.
    if (!b || k >= u32(b->hitMeshCount) || j >= b->hits[k].hitCount) return nullptr;
    return &b->hits[k];
}

}  // namespace

bool KestModelEx::HitSegment(KestHandle model, i32 mesh, const KestVector3* start, const KestVector3* end, u8 normals)
{
    KestModelExBlock* b = Manager::GetBlock();
    KestModelExSlot* slot = LoadedSlot(model);
    if (!b || !slot || !start || !end) return false;
    // Cleared only after the arguments were accepted: a call that returns above leaves the results
    // of the earlier test in place.
    b->hitMeshCount = 0;
    std::memset(b->hitMeshes, 0, sizeof b->hitMeshes);
    std::memset(static_cast<void*>(b->hits), 0, sizeof b->hits);
    const bool one = mesh >= 0 && mesh < slot->meshCount;
    for (i32 i = one ? mesh : 0; i < (one ? mesh + 1 : slot->meshCount); ++i) {
        // The list holds so many meshes; the rest of the model is not tested.
        if (u32(b->hitMeshCount) >= KEST_MODELEX_MAX_HITS) break;
        // HitSegmentMesh fills the record at hitMeshCount, and the count moves on only after a
        // hit, which keeps hitMeshes and hits in step. If meshes 1 and 4 are hit, the list holds
        // 1, 4 and their records are 0 and 1. A mesh without a hit leaves its record empty for the
        // next one.
        if (HitSegmentMesh(slot->meshTable[i], start, end, normals)) b->hitMeshes[b->hitMeshCount++] = u32(i);
    }
    return b->hitMeshCount > 0;
}

// Takes the segment into mesh space with the inverse world matrix, which costs two transforms
// instead of one for each vertex. It writes to the record at hitMeshCount but does not advance
// that count; HitSegment does.
bool KestModelEx::HitSegmentMesh(KestModelExMeshContainer* c, const KestVector3* start, const KestVector3* end,
                                 u8 normals)
{
    KestModelExBlock* b = Manager::GetBlock();
    if (!b || u32(b->hitMeshCount) >= KEST_MODELEX_MAX_HITS) return false;
    KestModelExHitRecord& r = b->hits[b->hitMeshCount];
    KestMatrix inverse;
    inverse.Identity();
    inverse.InverseFrom(&c->world);
    KestVector3 a, e;
    a.TransformFrom(start, &inverse);
    e.TransformFrom(end, &inverse);
    // The box around the segment, used below to skip most distant triangles before the costlier
    // ray test.
    const KestVector3 lo(std::min(a.x, e.x), std::min(a.y, e.y), std::min(a.z, e.z));
    const KestVector3 hi(std::max(a.x, e.x), std::max(a.y, e.y), std::max(a.z, e.z));
    KestVector3 d = e - a;
    const f32 length = d.Length();
    KestVector3 unit = d;
    unit.Normalize();
    const KestSegment3D ray{a, e};
    for (u32 t = 0; c->vertices && c->indices && t < c->indexCount / 3; ++t) {
        const u16* idx = &c->indices[t * 3];
        // A triangle naming a vertex the kept array does not have is skipped, which keeps the
        // reads inside the array.
        if (idx[0] >= c->vertexCount || idx[1] >= c->vertexCount || idx[2] >= c->vertexCount) continue;
        const KestVector3 p[3] = {PositionOf(c->vertices[idx[0]]), PositionOf(c->vertices[idx[1]]),
                                  PositionOf(c->vertices[idx[2]])};
        if (Outside(p[0].x, p[1].x, p[2].x, lo.x, hi.x) || Outside(p[0].y, p[1].y, p[2].y, lo.y, hi.y) ||
            Outside(p[0].z, p[1].z, p[2].z, lo.z, hi.z))
            continue;
        f32 distance = 0, u = 0, v = 0;
        // The ray goes on past the segment's end, so hits beyond its length are dropped. Both
        // values are in mesh units; the position is carried to world space afterwards.
        if (!KestMath::HitRayTriangle(&ray, p, &distance, &u, &v) || distance < 0 || distance > length) continue;
        const u32 n = r.hitCount;
        r.triangles[n] = t;
        r.localPositions[n] = a + unit * distance;
        r.worldPositions[n].TransformFrom(&r.localPositions[n], &c->world);
        if (normals) {
            // The cross product of two edges gives the face normal, and its side follows from the
            // order of the triangle's indices.
            const KestVector3 e1 = p[1] - p[0], e2 = p[2] - p[0];
            r.localNormals[n].Cross(&e1, &e2);
            r.localNormals[n].Normalize();
            r.worldNormals[n].TransformNormalFrom(&r.localNormals[n], &c->world);
        }
        // A full record ends the search. Hits stand in triangle order, not by distance, so a
        // caller that wants the nearest has to compare them.
        if (++r.hitCount >= KEST_MODELEX_MAX_HITS) break;
    }
    return r.hitCount > 0;
}

bool KestModelEx::HitScreenPoint(KestHandle model, i32 mesh, f32 x, f32 y, u8 normals)
{
    // Depth 0 lies on the near plane and depth 1 on the far plane, so the segment spans the
    // visible depth under the point.
    const KestVector3 nearPoint = Unproject(x, y, 0.0f), farPoint = Unproject(x, y, 1.0f);
    return HitSegment(model, mesh, &nearPoint, &farPoint, normals);
}

bool KestModelEx::HitScreenPointBox(KestHandle model, i32 mesh, f32 x, f32 y)
{
    KestModelExSlot* slot = LoadedSlot(model);
    if (!slot) return false;
    // An index outside the meshes selects the box of the whole model.
    const KestModelExMeshContainer* c = MeshAt(model, mesh);
    const f32* lo = c ? c->boxMin : slot->boxMin;
    const f32* hi = c ? c->boxMax : slot->boxMax;
    const KestVector3 min(lo[0], lo[1], lo[2]), max(hi[0], hi[1], hi[2]);
    KestBox box;
    KestMath::CreateBox(&box, &min, &max, &slot->transform.world);
    const KestSegment3D segment{Unproject(x, y, 0.0f), Unproject(x, y, 1.0f)};
    return KestMath::HitSegmentBox(&segment, &box);
}

bool KestModelEx::HitMeshMesh(u32 mode, KestHandle modelA, i32 meshA, KestHandle modelB, i32 meshB, f32 scale)
{
    const KestModelExMeshContainer* a = MeshAt(modelA, meshA);
    const KestModelExMeshContainer* b = MeshAt(modelB, meshB);
    if (!a || !b) return false;
    KestVector3 ca(a->sphereCentre[0], a->sphereCentre[1], a->sphereCentre[2]);
    KestVector3 cb(b->sphereCentre[0], b->sphereCentre[1], b->sphereCentre[2]);
    ca.Transform(&a->world);
    cb.Transform(&b->world);
    switch (mode) {
        case kBySphere: {
            // The scale applies to both radii: 0.5 with radii 2 and 4 gives 3. Squared values are
            // compared to avoid a root, so the centres must be less than 9 apart squared; spheres
            // that just touch do not count.
            const f32 r = scale * b->sphereRadius + scale * a->sphereRadius;
            return (ca - cb).LengthSq() < r * r;
        }
        case kByBox:
            for (int k = 0; k < 3; ++k) {
                const f32 pa = k == 0 ? ca.x : k == 1 ? ca.y : ca.z;
                const f32 pb = k == 0 ? cb.x : k == 1 ? cb.y : cb.z;
                if (a->boxMax[k] + pa < b->boxMin[k] + pb || a->boxMin[k] + pa > b->boxMax[k] + pb) return false;
            }
            return true;
        case kByWorldBox:
            return KestMath::HitBoxBoxEx(&a->worldBox, &b->worldBox);
        default:
            return false;
    }
}

// With a null table only the count is returned, so a caller can ask for the size first. The table
// needs room for that many entries.
i32 KestModelEx::GetHitMeshList(u32* table)
{
    const KestModelExBlock* b = Manager::GetBlock();
    if (!b) return 0;
    if (table) std::memcpy(table, b->hitMeshes, sizeof(u32) * u32(b->hitMeshCount));
    return b->hitMeshCount;
}

i32 KestModelEx::GetHitFaceList(u32 k, u32* table)
{
    const KestModelExBlock* b = Manager::GetBlock();
    if (!b || k >= u32(b->hitMeshCount)) return 0;
    const KestModelExHitRecord& r = b->hits[k];
    if (table) std::memcpy(table, r.triangles, sizeof(u32) * r.hitCount);
    return i32(r.hitCount);
}

void KestModelEx::GetHitPosition(u32 k, u32 j, KestVector3* local, KestVector3* world)
{
    const KestModelExHitRecord* r = RecordAt(k, j);
    if (!r) return;
    if (local) *local = r->localPositions[j];
    if (world) *world = r->worldPositions[j];
}

// Normals are zero when the test was run without them, because HitSegment clears the records.
// Outputs are left as they were when k or j names no hit.
void KestModelEx::GetHitNormal(u32 k, u32 j, KestVector3* local, KestVector3* world)
{
    const KestModelExHitRecord* r = RecordAt(k, j);
    if (!r) return;
    if (local) *local = r->localNormals[j];
    if (world) *world = r->worldNormals[j];
}
