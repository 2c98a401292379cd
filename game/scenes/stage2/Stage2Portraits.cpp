// The portrait tables of stage 2's talks: one picture per line, by
// character, at one of its placings.
#include "Stage2Portraits.h"

#include "GameColours.h"
#include "GameState.h"
#include "KestTexture.h"
#include "Stage.h"
#include "Stage2Talk.h"

namespace {

const KestRect kFullPicture{0.0f, 0.0f, 512.0f, 512.0f};

// The talk's portraits: one per line, by character (entry numbers of the
// character's family, 1 first) and placing.
enum PortraitPlace : i32 { LEFT_HALF_A, RIGHT_HALF_A, B, C };
// One line's picture: the entry counts from 1, so the draw subtracts 1 to index the handles, and 0
// must not appear in a table.
struct Portrait {
    i32 entry;
    PortraitPlace place;
};
// Used when CharaNo is neither 1 nor 2; the digits in the three table names run one ahead of
// CharaNo.
const Portrait kChara1Portraits[5] = {
    {2, LEFT_HALF_A}, {2, LEFT_HALF_A}, {1, RIGHT_HALF_A}, {2, LEFT_HALF_A}, {1, RIGHT_HALF_A}};
const Portrait kChara2Portraits[7] = {{4, B}, {3, B},           {5, LEFT_HALF_A}, {5, LEFT_HALF_A},
                                      {3, B}, {5, LEFT_HALF_A}, {5, LEFT_HALF_A}};
const Portrait kChara3Portraits[5] = {{6, C}, {3, C}, {3, C}, {3, C}, {8, C}};
// Each placing has the same size as its source rectangle, so pictures are drawn unscaled; change
// both together.
const KestRect kPlaceA{205.0f, 80.0f, 230.0f, 512.0f};
const KestRect kPlaceB{160.0f, 80.0f, 320.0f, 512.0f};
const KestRect kSourceB{0.0f, 0.0f, 320.0f, 512.0f};
const KestRect kPlaceC{64.0f, 0.0f, 512.0f, 512.0f};
const KestRect kLeftHalf{0.0f, 0.0f, 230.0f, 512.0f};
const KestRect kRightHalf{230.0f, 0.0f, 230.0f, 512.0f};

}  // namespace

void Stage2Portraits_Draw(i32 line)
{
    const Portrait* table = CharaNo == 1 ? kChara2Portraits : CharaNo == 2 ? kChara3Portraits : kChara1Portraits;
    // The bound is the talk's line count, not the table's length, so each table needs at least
    // that many entries.
    if (line < 0 || line >= Stage2Talk_LineCount(CharaNo)) return;
    const Portrait& p = table[line];
    const KestHandle texture = CurrentStage.charaPortraits[p.entry - 1];
    const KestRect* destination = &kPlaceA;
    const KestRect* source = &kLeftHalf;
    switch (p.place) {
        case RIGHT_HALF_A:
            source = &kRightHalf;
            break;
        case B:
            destination = &kPlaceB;
            source = &kSourceB;
            break;
        case C:
            destination = &kPlaceC;
            source = &kFullPicture;
            break;
        // LEFT_HALF_A keeps the rectangles set before the switch.
        default:
            break;
    }
    KestTexture::Blt(texture, destination, source, kWhite);
}
