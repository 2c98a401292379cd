#include "KestModel.h"

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestModelBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestModelクラスの初期化", "モデル用メモリ確保", "　　　最大モデル数 [ %u ]",
                           "　　　モデル用メモリの確保に失敗"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestModelSlot& slot)
{
    // pending the class's loader: what the slot's records hold is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestModel::Initialize(KestModelBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    return true;
}

void KestModel::Finalize()
{
    KestLog::WriteHeading("KestModelクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        ReleaseSlot(s_block->table[i]);
        KestLog::Write("Model Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}

void KestModel::OnLostDevice()
{
    // Model meshes live in the managed pool: nothing to do.
}

void KestModel::OnResetDevice()
{
    // Model meshes live in the managed pool: nothing to do.
}
