// Stage 2's boss death flash: a white disc closing on each of the head and
// the two hands, then a disc and a ring growing from each far past the
// screen, drawn additively.
//
// The discs are lit only in their round middles, so they are drawn as their
// lit tiles of 4 x 4 texels (the grids read from the texture once) and
// their black corners shade nothing. The three parts' flashes come one
// after another in the frame's draw, each over the ones before it: where
// those already make the field white, a flash can change no pixel and its
// tiles there are left out.
#include <algorithm>

#include "GameColours.h"
#include "GameState.h"
#include "KestSystemCore.h"
#include "KestTexture.h"
#include "SoundTable.h"
#include "Stage2Boss.h"
#include "Stage2Timeline.h"

namespace {

constexpr KestRect kDiscSource{0.0f, 128.0f, 192.0f, 192.0f};
constexpr KestRect kRingSource{192.0f, 128.0f, 176.0f, 176.0f};
KestTileMask s_disc{}, s_ring{};
KestHandle s_tilesOf = KEST_NONE;

// The lit tiles of the source, or one lit tile when the texture's texels
// cannot be read.
void ReadTiles(KestHandle texture, const KestRect& source, u32 tiles, KestTileMask* mask)
{
    if (KestTexture::FindLitTiles(texture, &source, tiles, tiles, mask)) return;
    *mask = {};
    mask->source = source;
    mask->columns = mask->rows = mask->lit[0] = 1;
}

// The layers the frame's flashes have drawn so far, and the parts they
// belong to: a part seen again, or a new frame, starts the list afresh.
constexpr u32 kFlashParts = 3;
KestTileLayer s_layers[2 * kFlashParts];
const BossPart* s_parts[kFlashParts];
u32 s_layerCount = 0, s_partCount = 0, s_frame = 0;

void StartLayers(const BossPart* part)
{
    const u32 frame = KestSystemCore::GetFrameCount();
    if (frame != s_frame || s_partCount == kFlashParts ||
        std::find(s_parts, s_parts + s_partCount, part) != s_parts + s_partCount) {
        s_layerCount = s_partCount = 0;
        s_frame = frame;
    }
    s_parts[s_partCount++] = part;
}

void Flash(KestHandle texture, f32 cx, f32 cy, f32 side, const KestTileMask& tiles, i32 alpha)
{
    const KestRect destination{cx - side / 2.0f, cy - side / 2.0f, side, side};
    const KestColor colour = WhiteWithAlpha(std::clamp(alpha, 0, 255));
    KestTexture::BltLitTiles(texture, &destination, &tiles, colour, s_layers, s_layerCount);
    s_layers[s_layerCount++] = {destination, &tiles, colour};
}

}  // namespace

void Stage2Boss_DrawDeathFlash(i32 slot, const BossPart* part)
{
    const i32 t = part->stateTimer;
    const KestHandle texture = SceneTexture(slot);
    const HitBox& r = part->hitRects[0];
    const f32 cx = (r.left + r.right) / 2.0f, cy = (r.top + r.bottom) / 2.0f;
    if (s_tilesOf != texture) {
        ReadTiles(texture, kDiscSource, 48, &s_disc);
        ReadTiles(texture, kRingSource, 44, &s_ring);
        s_tilesOf = texture;
    }
    StartLayers(part);
    if (t == kStage2BossFlashGrow) PlaySe(SE_BOSS_BURST2);
    if (t > kStage2BossFlashStart && t < kStage2BossFlashGrow) {
        Flash(texture, cx, cy, static_cast<f32>(1000 - 10 * (t - kStage2BossFlashStart)), s_disc, 2 * t - 200);
    } else if (t >= kStage2BossFlashGrow && t <= kStage2BossFlashLast) {
        const f32 side = static_cast<f32>(20 * (t - kStage2BossFlashGrow));
        Flash(texture, cx, cy, side, s_disc, 655 - 2 * t);
        Flash(texture, cx, cy, side, s_ring, 655 - 2 * t);
    }
}
