// Meshes made from a few numbers instead of a file: a box, a sphere, a
// regular polygon and extruded text. Every mesh has positions and normals
// (XYZ | NORMAL), lives in the managed pool, and its triangles turn
// clockwise seen from outside, the front faces of the device's default
// culling.
#pragma once

#include <cstdint>

#include "platform/d3dx/PlatMesh.h"
#include "platform/gdi/PlatFont.h"

namespace plat {

// A box centred on the origin, width along x, height along y, depth along
// z: 24 vertices (4 a side, each with its side's normal) and 12 faces.
GpuResult XCreateBox(GpuDevice* device, float width, float height, float depth, XMesh** out);

// A sphere about the origin with its poles on the z axis: slices around the
// axis (at least 2), stacks from pole to pole (at least 2).
GpuResult XCreateSphere(GpuDevice* device, float radius, std::uint32_t slices, std::uint32_t stacks, XMesh** out);

// A regular polygon in the xy plane about the origin, sides of the given
// length (at least 3 sides), facing -z: a centre vertex and one a corner.
GpuResult XCreatePolygon(GpuDevice* device, float length, std::uint32_t sides, XMesh** out);

// Text (UTF-8) in the font selected into dc, laid out along +x from the
// origin on the baseline, one em high per unit, its outlines flattened to
// within deviation em (0: one design unit), extruded by extrusion along -z:
// the face at z = -extrusion faces -z. Fails without a font, for text with
// no ink, and when the mesh would need more vertices than 16-bit indices
// reach.
GpuResult XCreateText(GpuDevice* device, GdiDc* dc, const char* utf8, float deviation, float extrusion, XMesh** out);

}  // namespace plat
