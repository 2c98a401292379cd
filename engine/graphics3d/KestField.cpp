#include "KestField.h"

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestFieldBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestFieldクラスの初期化", "フィールド用メモリ確保", "　　　最大フィールド数 [ %u ]",
                           "　　　フィールド用メモリの確保に失敗"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestFieldSlot& slot)
{
    // pending the class's loader: what the slot's records hold is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestField::Initialize(KestFieldBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_FIELD] = &KestField::OnLostDevice;
    links.onResetDevice[KEST3D_FIELD] = &KestField::OnResetDevice;
    return true;
}

void KestField::Finalize()
{
    KestLog::WriteHeading("KestFieldクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        ReleaseSlot(s_block->table[i]);
        KestLog::Write("Field Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}

void KestField::OnLostDevice()
{
    // pending the device: every block's vertex and index buffers are released.
}

void KestField::OnResetDevice()
{
    // pending the device: every block's buffers are rebuilt from the kept copies.
}
