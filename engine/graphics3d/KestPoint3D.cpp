#include "KestPoint3D.h"

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestPoint3DBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestPoint3Dクラスの初期化", "ポイント用メモリ確保", "　　　最大ポイント数 [ %u ]",
                           "　　　ポイント用メモリの確保に失敗"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestPoint3DSlot& slot)
{
    // pending the device: the slot's vertex buffer is released here.
    if (slot.kept) KestMemory::Free(slot.kept);
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestPoint3D::Initialize(KestPoint3DBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_POINT3D] = &KestPoint3D::OnLostDevice;
    links.onResetDevice[KEST3D_POINT3D] = &KestPoint3D::OnResetDevice;
    return true;
}

void KestPoint3D::Finalize()
{
    KestLog::WriteHeading("KestPoint3Dクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        ReleaseSlot(s_block->table[i]);
        KestLog::Write("Point Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}

void KestPoint3D::OnLostDevice()
{
    // pending the device: every slot's vertex buffer is released (the kept copy stays).
}

void KestPoint3D::OnResetDevice()
{
    // pending the device: every slot with a kept copy gets its vertex buffer back
    // ("頂点バッファのリストアに失敗 [ %s ]" when that fails).
}
