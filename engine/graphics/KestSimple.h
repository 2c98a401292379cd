// Immediate 2D drawing: every call fills the class's one dynamic vertex
// buffer and draws it at once, without batching, depth, the 2D perspective,
// zoom or clip rectangle. It is the road of the texture class's Blt: every
// textured quad the game shows is drawn here.
//
// Positions are virtual-screen pixels (y downwards) and are shifted by half
// a pixel and scaled to the back buffer here; texture coordinates are given
// in texels of each texture's source image and turned into 0-1 here.
#pragma once

#include "KestTypes.h"
#include "KestVertex2D.h"
#include "platform/gpu/PlatGpu.h"

struct KestVector2;
struct KestVector3;
class KestMatrix;

struct KestSimpleBlock {
    plat::GpuVertexBuffer* buffer;
};

// What one draw holds: the buffer's vertices, and one texture for each of
// the four u/v pairs of the vertex record.
inline constexpr u32 KEST_SIMPLE_VERTICES = 256;
inline constexpr u32 KEST_SIMPLE_TEXTURES = 4;

class KestSimple {
public:
    static bool Initialize(KestSimpleBlock* block);
    static void Finalize();
    static void OnLostDevice();
    static void OnResetDevice();

    // Texels to UV, half-pixel shift and screen scale in the caller's array
    // (in place), then one triangle fan of n - 2 triangles.
    static void DrawPolygon(KestVertex2D* vertices, u32 count, const KestHandle* textures, u32 textureCount);
    // Binds the textures and draws what the buffer holds as a fan.
    static void DrawFan(u32 count, const KestHandle* textures, u32 textureCount);
    // As DrawPolygon, but n / 3 separate triangles: many small quads in one
    // draw.
    static void DrawTriangleList(KestVertex2D* vertices, u32 count, const KestHandle* textures, u32 textureCount);
    // The quad of a Blt: rect turned by angle about its centre; one source
    // rect per texture.
    static void DrawRectRotate(const KestRect& rect, i32 angle, const KestRect* sources, KestColor colour,
                               const KestHandle* textures, u32 textureCount);
    // Three corners at radius r, the first straight up for angle 0; six
    // texel floats per texture (vertex 0, 1, 2).
    static void DrawTriangle(const KestVector2& centre, f32 radius, i32 angle, const f32* texels, KestColor colour,
                             const KestHandle* textures, u32 textureCount);
    // A filled ellipse of 128 triangles; the picture inside turns by angle.
    static void DrawCircle(const KestVector2& centre, f32 radiusX, f32 radiusY, i32 angle, const KestRect* sources,
                           KestColor colour, const KestHandle* textures, u32 textureCount);

    // Untextured outlines as line strips.
    static void DrawLineStrip(KestVertex2D* vertices, u32 count);
    static void DrawTriangleFrame(const KestVector2& centre, f32 radius, i32 angle, KestColor colour);
    static void DrawRectRotateFrame(const KestRect& rect, i32 angle, KestColor colour);
    static void DrawCircleFrame(const KestVector2& centre, f32 radiusX, f32 radiusY, KestColor colour);
    static void DrawLineStripUntextured(u32 count);

    // The twelve edges of the box between a and b, placed by world.
    static void DrawBox3D(const KestVector3& a, const KestVector3& b, const KestMatrix& world, KestColor colour);

    // The buffer itself: count x stride bytes from the start, discarded.
    static void* Lock(u32 count, u32 stride);
    static void Unlock();
    static void ConvertTexelsToUV(KestVertex2D* vertices, u32 count, const KestHandle* textures, u32 textureCount);
};
