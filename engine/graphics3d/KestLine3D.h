// Buffers of coloured 3D lines drawn in world space as line lists.
//
// The twin of KestPoint3D: a push unit is one line of two consecutive
// records, refused once count + 2 would reach the capacity.
#pragma once

#include "KestPoint3D.h"
#include "KestTypes.h"

struct KestLine3DBlock {
    KestPoint3DSlot* table;
    u32 count;
};

struct KestLine3DTraits {
    using Slot = KestPoint3DSlot;
    using Block = KestLine3DBlock;
    static constexpr u32 kClient = KEST3D_LINE3D;
    static constexpr u32 kPrimitive = plat::kPtLineList;
    static constexpr u32 kUnit = 2;
    static constexpr u32 kSpare = 1;
    static constexpr bool kTriangles = false;
    static constexpr KestBuffer3DTexts kTexts{{{"KestLine3Dクラスの初期化", "ライン用メモリ確保",
                                                "　　　最大ライン数 [ %u ]", "　　　ライン用メモリの確保に失敗"},
                                               "KestLine3Dクラスの解放",
                                               "Line3D"},
                                              "KestLine3D::Create",
                                              "KestLine3D::Release",
                                              "空きラインが見つかりませんでした。"};
};

class KestLine3D : public KestBuffer3D<KestLine3DTraits> {
public:
    static KestHandle Create(u32 capacity)
    {
        return CreateBuffer(capacity, KEST_POINT3D_VERTEX_SIZE, KEST_POINT3D_FVF);
    }
};
