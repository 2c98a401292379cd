// Buffers of untextured 2D points drawn as point lists.
//
// A push takes KestVertex2D records in virtual-screen pixels with a 2D
// depth, applies the class's own 2D state (perspective, zoom), scales them
// to back-buffer pixels, skips those outside the clip rectangle and keeps
// the leading 20 bytes of each (position, rhw, colour). Per frame a buffer
// runs ResetBuffer, pushes, Update and Rendering; a lost device takes the
// device buffer and the reset refills it from the kept vertices. The
// operations are the body the points share with the lines
// (KestPointBuffer.h).
#pragma once

#include "KestPointBuffer.h"

struct KestPointTraits {
    using Block = KestPointBlock;
    static constexpr u32 kClient = KEST3D_POINT;
    static constexpr u32 kRenderer = KEST2D_POINT;
    static constexpr u32 kPrimitive = plat::kPtPointList;
    static constexpr u32 kUnit = 1;
    static constexpr KestPointBufferTexts kTexts{{{"KestPointクラスの初期化", "ポイント用メモリ確保",
                                                   "　　　最大ポイント数 [ %u ]", "　　　ポイント用メモリの確保に失敗"},
                                                  "KestPointクラスの解放",
                                                  "Point"},
                                                 "KestPoint::Create",
                                                 "KestPoint::Release",
                                                 "空きポイントが見つかりませんでした。"};
    // A point is kept when the clip is off or it lies in the rectangle.
    static u32 Shape(const Kest2DState& state, const KestVertex2D* in, KestVertex2D* out)
    {
        if (state.clipOn && !Kest2D_PointInside(state, in[0])) return 0;
        out[0] = in[0];
        return 1;
    }
};

class KestPoint : public KestPointBuffer<KestPointTraits> {};
