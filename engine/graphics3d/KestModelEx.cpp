#include "KestModelEx.h"

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestModelExBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestModelExクラスの初期化", "モデル用メモリ確保", "　　　最大モデル数 [ %u ]",
                           "　　　モデル用メモリの確保に失敗"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestModelExSlot& slot)
{
    // pending the class's loader: what the slot's records hold is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestModelEx::Initialize(KestModelExBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_MODELEX] = &KestModelEx::OnLostDevice;
    links.onResetDevice[KEST3D_MODELEX] = &KestModelEx::OnResetDevice;
    return true;
}

void KestModelEx::Finalize()
{
    KestLog::WriteHeading("KestModelExクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        KestModelExSlot& slot = s_block->table[i];
        const bool held = slot.root != nullptr;
        ReleaseSlot(slot);
        if (!held) return;
        KestLog::Write("Model Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}

void KestModelEx::OnLostDevice()
{
    // pending the device: every mesh container's vertex and index buffers are released.
}

void KestModelEx::OnResetDevice()
{
    // pending the device: every mesh container's buffers are rebuilt from the kept copies.
}
