#include "KestFontSprite3D.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestFontSprite3DBlock>;

const Kest3DManagerTexts kTexts{
    {"KestFontSprite3Dクラスの初期化", "フォントスプライト用メモリ確保", "　　　最大フォントスプライト数 [ %u ]",
     "　　　フォントスプライト用メモリの確保に失敗"},
    "KestFontSprite3Dクラスの解放",
    "FontSprite"};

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
    if (!Manager::Start(block, kTexts)) return false;
    for (u32 i = 0; i < block->count; ++i) {
        for (KestHandle& h : block->table[i].sheetTextures) h = KEST_NONE;
        for (KestHandle& h : block->table[i].sheetSprites) h = KEST_NONE;
    }
    return true;
}

void KestFontSprite3D::Finalize()
{
    Manager::Stop(kTexts, [](KestFontSprite3DSlot& slot, KestHandle) { ReleaseSlot(slot); });
}
