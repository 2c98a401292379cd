#include "KestFontSprite3D.h"

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestFontSprite3DBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestFontSprite3Dクラスの初期化", "フォントスプライト用メモリ確保",
                           "　　　最大フォントスプライト数 [ %u ]", "　　　フォントスプライト用メモリの確保に失敗"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestFontSprite3DSlot& slot)
{
    if (slot.glyphs) KestMemory::Free(slot.glyphs);
    // pending KestTexture and KestSprite3D: every sheet texture and sheet sprite is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestFontSprite3D::Initialize(KestFontSprite3DBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    for (u32 i = 0; i < block->count; ++i) {
        for (KestHandle& h : block->table[i].sheetTextures) h = KEST_NONE;
        for (KestHandle& h : block->table[i].sheetSprites) h = KEST_NONE;
    }
    return true;
}

void KestFontSprite3D::Finalize()
{
    KestLog::WriteHeading("KestFontSprite3Dクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        ReleaseSlot(s_block->table[i]);
        KestLog::Write("FontSprite Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}
