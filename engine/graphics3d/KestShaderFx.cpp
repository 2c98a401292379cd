#include "KestShaderFx.h"

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestShaderFxBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestShaderFxクラスの初期化", "エフェクト用メモリ確保", "　　　最大エフェクト数 [ %u ]",
                           "　　　エフェクト用メモリの確保に失敗"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestShaderFxSlot& slot)
{
    // pending the class's loader: what the slot's records hold is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestShaderFx::Initialize(KestShaderFxBlock* block)
{
    s_block = block;
    block->current = KEST_NONE;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    Kest3DLinks& links = Kest3D::Links();
    links.onLostDevice[KEST3D_SHADERFX] = &KestShaderFx::OnLostDevice;
    links.onResetDevice[KEST3D_SHADERFX] = &KestShaderFx::OnResetDevice;
    return true;
}

void KestShaderFx::Finalize()
{
    KestLog::WriteHeading("KestShaderFxクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        ReleaseSlot(s_block->table[i]);
        KestLog::Write("エフェクト Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}

void KestShaderFx::OnLostDevice()
{
    // pending the device: every effect object is told the device is lost.
}

void KestShaderFx::OnResetDevice()
{
    // pending the device: every effect object is told the device is back.
}
