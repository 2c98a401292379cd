#include "KestSprite3D.h"

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestSprite3DBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestSprite3Dクラスの初期化", "スプライト用メモリ確保", "　　　最大スプライト数 [ %u ]",
                           "　　　スプライト用メモリの確保に失敗"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestSprite3DSlot& slot)
{
    // pending KestPrimitive3D::Release: KestPrimitive3D::Release(slot.buffer);
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestSprite3D::Initialize(KestSprite3DBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    return true;
}

void KestSprite3D::Finalize()
{
    KestLog::WriteHeading("KestSprite3Dクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        ReleaseSlot(s_block->table[i]);
        KestLog::Write("Sprite3D Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}
