// Buffers of untextured 2D lines drawn as line lists: the twin of
// KestPoint, whose push unit is a pair of records. With the clip on, each
// line is cut to its visible part (both end points, with depth, rhw and
// colour interpolated) or dropped.
#pragma once

#include "KestPointBuffer.h"

struct KestLineTraits {
    using Block = KestLineBlock;
    static constexpr u32 kClient = KEST3D_LINE;
    static constexpr u32 kRenderer = KEST2D_LINE;
    static constexpr u32 kPrimitive = plat::kPtLineList;
    static constexpr u32 kUnit = 2;
    static constexpr KestPointBufferTexts kTexts{{{"KestLineクラスの初期化", "ライン用メモリ確保",
                                                   "　　　最大ライン数 [ %u ]", "　　　ライン用メモリの確保に失敗"},
                                                  "KestLineクラスの解放",
                                                  "Line"},
                                                 "KestLine::Create",
                                                 "KestLine::Release",
                                                 "空きラインが見つかりませんでした。"};
    static u32 Shape(const Kest2DState& state, const KestVertex2D* in, KestVertex2D* out)
    {
        if (state.clipOn) return Kest2D_ClipLine(state, in, out);
        out[0] = in[0];
        out[1] = in[1];
        return 2;
    }
};

class KestLine : public KestPointBuffer<KestLineTraits> {};
