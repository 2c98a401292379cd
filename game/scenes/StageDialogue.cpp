#include "StageDialogue.h"

#include "GameColours.h"
#include "GameState.h"
#include "Kest3D.h"
#include "KestFontSprite.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "Player.h"
#include "SceneText.h"

i32 strNo = 0;
i32 DemoDelay = 0;

namespace {

constexpr i32 kFontSize = 20;
constexpr i32 kTextX = 110;
constexpr i32 kTextY = 360;
constexpr KestColor kTextColour = 0xFFFFFFFF;
const KestRect kWindowDestination{90.0f, 320.0f, 460.0f, 129.0f};
const KestRect kWindowSource{0.0f, 103.0f, 460.0f, 129.0f};
constexpr KestColor kWindowColour = 0xC8FFFFFF;

bool LineShown(i32 line, i32 lineCount)
{
    return line >= 0 && line < lineCount;
}

}  // namespace

KestHandle StageDialogue_Create(const TalkRow* rows, i32 lineCount, i32 bufferBytes)
{
    return SceneText_Create(rows[0], sizeof(TalkRow), static_cast<u32>(lineCount), kFontSize,
                            static_cast<u32>(bufferBytes), static_cast<u32>(bufferBytes));
}

void StageDialogue_Release(KestHandle* text)
{
    SceneText_Release(text);
}

void StageDialogue_Step(KestHandle text, const TalkRow* rows, i32 lineCount)
{
    const i32 line = strNo;
    ++DemoDelay;
    PlayFrames = 0;
    Player_Animate(&Player);
    KestFontSprite::Begin(text);
    if (LineShown(line, lineCount)) KestFontSprite::DrawString(text, rows[line], kTextX, kTextY, kDepth, kTextColour);
    KestFontSprite::End(text);
}

void StageDialogue_ReadKeys(void (*skip)(), void (*turn)())
{
    if (!bDemo || DemoDelay < kTalkDelay) return;
    const i32 line = strNo;
    if (KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_BOMB)) skip();
    const bool skipped = strNo != line || !bDemo;
    if (!skipped && KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_SHOT)) turn();
}

void StageDialogue_Draw(KestHandle text, i32 lineCount, i32 windowSlot, void (*portraits)(i32 line))
{
    const i32 line = strNo;
    if (LineShown(line, lineCount)) {
        if (portraits) portraits(line);
        KestTexture::Blt(SceneTexture(windowSlot), &kWindowDestination, &kWindowSource, kWindowColour);
    }
    KestFontSprite::Rendering(text);
}
