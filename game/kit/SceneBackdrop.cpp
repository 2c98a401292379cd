/*
 * Lays a grid of one repeated texture tile into a sprite in the move and renders it in the draw.
 * The drifting grid takes its offset from the shared TileScroll, the still one stands at 0, 0.
 */
#include "SceneBackdrop.h"

#include "GameColours.h"
#include "KestSprite.h"
#include "KestTexture.h"

KestVector2 TileScroll{0.0f, 0.0f};

namespace {

constexpr u32 kSpriteVertices = 1024;
constexpr u32 kVertexTypeOneTexture = 1;
constexpr f32 kTileWidth = 96.0f;
constexpr f32 kTileHeight = 64.0f;
constexpr f32 kDrift = 0.5f;
const KestRect kTile{0.0f, 232.0f, kTileWidth, kTileHeight};
constexpr KestColor kGrey = 0xFFC8C8C8;
void LayGrid(KestHandle sprite, i32 columns, i32 rows, f32 x, f32 y, KestColor colour)
{
    KestSprite::ResetBuffer(sprite);
    for (i32 i = 0; i < columns; ++i) {
        for (i32 j = 0; j < rows; ++j) {
            const KestRect at{kTileWidth * static_cast<f32>(i) + x, kTileHeight * static_cast<f32>(j) + y, kTileWidth,
                              kTileHeight};
            KestSprite::DrawSquareRotateXYZ(sprite, &at, kDepth, &kTile, colour, 0, 0, 0, 1);
        }
    }
    KestSprite::Update(sprite);
}

}  // namespace

KestHandle SceneBackdrop_Create(KestHandle interTexture)
{
    const KestHandle sprite = KestSprite::Create(kSpriteVertices, kVertexTypeOneTexture, 1);
    KestSprite::AttachTexture(sprite, 0, interTexture);
    return sprite;
}

void SceneBackdrop_Release(KestHandle* sprite)
{
    KestSprite::Release(*sprite);
    *sprite = KEST_NONE;
}

void SceneBackdrop_Move(KestHandle sprite)
{
    TileScroll.x -= kDrift;
    TileScroll.y -= kDrift;
    // All tiles are alike, so a jump of one whole tile cannot be seen: x goes from 0 down to
    // -95.5, and the next step, -96, becomes 0.
    if (TileScroll.x <= -kTileWidth) TileScroll.x += kTileWidth;
    if (TileScroll.y <= -kTileHeight) TileScroll.y += kTileHeight;
    // Even at the largest shift, -95.5 and -63.5, eight columns reach x 672.5 and nine rows y
    // 512.5, so no gap opens at the right or bottom of a 640 x 480 screen.
    LayGrid(sprite, 8, 9, TileScroll.x, TileScroll.y, kGrey);
}

void SceneBackdrop_MoveStill(KestHandle sprite)
{
    LayGrid(sprite, 6, 8, 0.0f, 0.0f, kWhite);
}

void SceneBackdrop_Draw(KestHandle sprite, KestHandle interTexture, bool stretch)
{
    if (stretch) KestTexture::Blt(interTexture, &kScreen, &kTile, kWhite);
    KestSprite::Rendering(sprite);
}
