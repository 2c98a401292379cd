// The sprite manager: slots, buffers and the per-frame cycle. The drawing
// operations are in KestSpriteDraw.cpp.
#include "KestSprite.h"

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestPrimitive.h"
#include "KestSlotTable.h"

namespace {

KestSpriteBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestSpriteクラスの初期化", "スプライト用メモリ確保", "　　　最大スプライト数 [ %u ]",
                           "　　　スプライト用メモリの確保に失敗"};

// Checks the block and the handle but not the slot's used flag; Release, which depends on it,
// tests it itself.
KestSpriteSlot* At(KestHandle sprite)
{
    return s_block ? KestSlots_At(s_block->table, s_block->count, sprite) : nullptr;
}

// A slot given back: zero-filled, with no buffer.
void Clear(KestSpriteSlot& slot)
{
    KestSlots_Clear(&slot);
    // The zero fill alone would leave the handle 0, which ReleaseSlot would take for a buffer to
    // release.
    slot.primitive = KEST_NONE;
}

void ReleaseSlot(KestSpriteSlot& slot)
{
    if (slot.primitive != KEST_NONE) KestPrimitive::Release(slot.primitive);
    Clear(slot);
}

}  // namespace

bool KestSprite::Initialize(KestSpriteBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    for (u32 i = 0; i < block->count; ++i) block->table[i].primitive = KEST_NONE;
    KestLog::NewLine();
    return true;
}

void KestSprite::Finalize()
{
    KestLog::WriteHeading("KestSpriteクラスの解放");
    KestLog::NewLine();
    if (s_block) {
        // The callback reads s_block itself, so the pointer must stay set until the table is
        // destroyed. Each slot it is given returns its buffer to KestPrimitive.
        KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
            ReleaseSlot(s_block->table[i]);
            KestLog::Write("Sprite Destroy [ No.%u ]", i);
            KestLog::NewLine();
        });
    }
    KestLog::NewLine();
    // The block goes with the work area at the engine's end: a call after
    // it finds no sprite class and does nothing.
    s_block = nullptr;
}

KestHandle KestSprite::Create(u32 vertexCount, u32 vertexType, u8 sort)
{
    KestLog::WriteBlue("KestSprite::Create");
    const KestHandle h = s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きスプライトが見つかりませんでした。");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestSpriteSlot& slot = s_block->table[h];
    KestLog::Write("[ No.%u ] : ", h);
    KestLog::Write("スプライト用プリミティブ取得 {");
    KestLog::NewLine();
    KestLog::Write("　　");
    const KestHandle primitive = KestPrimitive::Create(vertexCount, vertexType, sort);
    if (primitive == KEST_NONE) {
        KestLog::WriteRed("空きプリミティブが見つかりませんでした。");
        KestLog::NewLine();
        // The slot goes back: a sprite without a buffer is no sprite.
        Clear(slot);
        return KEST_NONE;
    }
    KestLog::Write(" } : ");
    slot.primitive = primitive;
    slot.vertexType = vertexType;
    slot.vertexCount = vertexCount;
    // A zero would read as a texture handle; KEST_NONE makes Rendering unbind the stage until
    // AttachTexture fills it.
    for (KestHandle& t : slot.textures) t = KEST_NONE;
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

void KestSprite::Release(KestHandle sprite)
{
    KestSpriteSlot* slot = At(sprite);
    // The used test makes a second release of the same sprite do nothing, as long as the slot has
    // not been handed out again.
    if (!slot || !slot->used) return;
    ReleaseSlot(*slot);
    KestLog::WriteRed("KestSprite::Release");
    KestLog::Write(" : [ No.%u ]", sprite);
    KestLog::NewLine();
}

void KestSprite::AttachTexture(KestHandle sprite, i32 stage, KestHandle texture)
{
    KestSpriteSlot* slot = At(sprite);
    if (!slot || stage < 0 || stage >= static_cast<i32>(KEST_SPRITE_STAGES)) return;
    // Only the handle is kept, and the one stored before is overwritten without being released.
    // Attach before the drawing operations, not just before Rendering: DrawTriangleRotate, for
    // one, turns texels into UVs with the texture attached at that moment.
    slot->textures[stage] = texture;
}

KestHandle KestSprite::GetPrimitive(KestHandle sprite)
{
    const KestSpriteSlot* slot = At(sprite);
    return slot ? slot->primitive : KEST_NONE;
}

void KestSprite::ResetBuffer(KestHandle sprite)
{
    if (const KestSpriteSlot* slot = At(sprite)) KestPrimitive::ResetBuffer(slot->primitive);
}

void KestSprite::Update(KestHandle sprite)
{
    if (const KestSpriteSlot* slot = At(sprite)) KestPrimitive::Update(slot->primitive);
}

void KestSprite::Rendering(KestHandle sprite)
{
    const KestSpriteSlot* slot = At(sprite);
    if (!slot) return;
    // All four stages are bound right before the draw, empty ones too, so textures left by other
    // drawing do not carry over.
    for (u32 stage = 0; stage < KEST_SPRITE_STAGES; ++stage) {
        Kest3D::SetTexture(static_cast<i32>(stage), slot->textures[stage]);
    }
    KestPrimitive::Rendering(slot->primitive);
}

void KestSprite::SetSlotCount(KestSpriteBlock* block, u32 count)
{
    // Takes the block as a parameter because s_block is not set until Initialize, which builds the
    // table with this count; changing it later would leave count and table out of step.
    block->count = count;
}

KestHandle KestSprite::FindFreeSlot()
{
    return s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
}

void KestSprite::ClearSlot(KestHandle sprite)
{
    // Forgets the buffer handle without releasing the buffer; Release is the call that gives both
    // back.
    if (KestSpriteSlot* slot = At(sprite)) Clear(*slot);
}

const KestSpriteSlot* KestSprite::GetSlot(KestHandle sprite)
{
    return At(sprite);
}
