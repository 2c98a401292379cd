// Buffers of 3D triangles with a colour and up to four texture pairs per
// vertex, drawn in world space as triangle lists.
//
// The vertex type (0-4) is the number of texture pairs each vertex keeps.
// A push unit is a whole triangle, refused when it does not fit (so a
// buffer fills exactly); every triangle looked at counts three requested
// vertices. Texture stages are the caller's to bind. The operations are the
// shared 3D buffer body (KestBuffer3D.h).
#pragma once

#include "KestBuffer3D.h"
#include "KestMatrix.h"
#include "KestTransform.h"
#include "KestTypes.h"

struct KestPrimitive3DSlot {
    u8 used;
    plat::GpuVertexBuffer* vertexBuffer;  // none while the device is lost
    u8* kept;                             // the vertices in engine memory, the source of every rebuild
    u32 type;
    u32 fvf;
    u32 bufferBytes;
    u32 vertexSize;
    u32 capacity;
    u32 count;
    u32 bytes;
    u32 requested;
    KestTransform transform;
    KestMatrix world;
};

struct KestPrimitive3DBlock {
    KestPrimitive3DSlot* table;
    u32 count;
};

inline constexpr u32 KEST_PRIMITIVE3D_TYPES = 5;

struct KestPrimitive3DTraits {
    using Slot = KestPrimitive3DSlot;
    using Block = KestPrimitive3DBlock;
    static constexpr u32 kClient = KEST3D_PRIMITIVE3D;
    static constexpr u32 kPrimitive = plat::kPtTriangleList;
    static constexpr u32 kUnit = 3;
    static constexpr u32 kSpare = 0;
    static constexpr bool kTriangles = true;
    static constexpr KestBuffer3DTexts kTexts{
        {{"KestPrimitive3Dクラスの初期化", "プリミティブ用メモリ確保", "　　　最大プリミティブ数 [ %u ]",
          "　　　プリミティブ用メモリの確保に失敗"},
         "KestPrimitive3Dクラスの解放",
         "Primitive3D"},
        "KestPrimitive3D::Create",
        "KestPrimitive3D::Release",
        "空きプリミティブが見つかりませんでした。"};
};

class KestPrimitive3D : public KestBuffer3D<KestPrimitive3DTraits> {
public:
    // A buffer for capacity vertices of a type 0-4; another type is
    // refused (KEST_NONE, as every failure).
    static KestHandle Create(u32 capacity, u32 type);
    static u32 GetRequestedCount(KestHandle buffer);
};
