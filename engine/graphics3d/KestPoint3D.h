// Buffers of coloured 3D points drawn in world space as point lists.
//
// Per frame: ResetCount, Push (one vertex per unit), Update, then inside
// the scene TransformUpdate and Rendering. A push is refused once the
// count would reach the capacity (one vertex of it stays unused). The
// operations are the shared 3D buffer body (KestBuffer3D.h).
#pragma once

#include "KestBuffer3D.h"
#include "KestMatrix.h"
#include "KestTransform.h"
#include "KestTypes.h"

// One slot of the point and line buffers.
struct KestPoint3DSlot {
    u8 used;
    plat::GpuVertexBuffer* vertexBuffer;  // none while the device is lost
    u8* kept;                             // the vertices in engine memory, the source of every rebuild
    u32 count;
    u32 fvf;
    u32 bufferBytes;
    u32 vertexSize;
    u32 capacity;
    u32 bytes;
    KestTransform transform;
    KestMatrix world;
};

struct KestPoint3DBlock {
    KestPoint3DSlot* table;
    u32 count;
};

// Position and colour: 16 bytes.
inline constexpr u32 KEST_POINT3D_FVF = plat::kFvfXyz | plat::kFvfDiffuse;
inline constexpr u32 KEST_POINT3D_VERTEX_SIZE = 16;

struct KestPoint3DTraits {
    using Slot = KestPoint3DSlot;
    using Block = KestPoint3DBlock;
    static constexpr u32 kClient = KEST3D_POINT3D;
    static constexpr u32 kPrimitive = plat::kPtPointList;
    static constexpr u32 kUnit = 1;
    static constexpr u32 kSpare = 1;
    static constexpr bool kTriangles = false;
    static constexpr KestBuffer3DTexts kTexts{{{"KestPoint3Dクラスの初期化", "ポイント用メモリ確保",
                                                "　　　最大ポイント数 [ %u ]", "　　　ポイント用メモリの確保に失敗"},
                                               "KestPoint3Dクラスの解放",
                                               "Point"},
                                              "KestPoint3D::Create",
                                              "KestPoint3D::Release",
                                              "空きポイントが見つかりませんでした。"};
};

class KestPoint3D : public KestBuffer3D<KestPoint3DTraits> {
public:
    // A buffer for capacity vertices; KEST_NONE on failure.
    static KestHandle Create(u32 capacity)
    {
        return CreateBuffer(capacity, KEST_POINT3D_VERTEX_SIZE, KEST_POINT3D_FVF);
    }
};
