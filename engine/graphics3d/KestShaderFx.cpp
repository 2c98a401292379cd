#include "KestShaderFx.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestShaderFxBlock>;

const Kest3DManagerTexts kTexts{{"KestShaderFxクラスの初期化", "エフェクト用メモリ確保",
                                 "　　　最大エフェクト数 [ %u ]", "　　　エフェクト用メモリの確保に失敗"},
                                "KestShaderFxクラスの解放",
                                "エフェクト"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestShaderFxSlot& slot)
{
    // pending the class's loader: what the slot's records hold is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestShaderFx::Initialize(KestShaderFxBlock* block)
{
    block->current = KEST_NONE;
    return Manager::Start(block, kTexts, {KEST3D_SHADERFX, &KestShaderFx::OnLostDevice, &KestShaderFx::OnResetDevice});
}

void KestShaderFx::Finalize()
{
    Manager::Stop(kTexts, [](KestShaderFxSlot& slot, KestHandle) { ReleaseSlot(slot); });
}

void KestShaderFx::OnLostDevice()
{
    // pending the device: every effect object is told the device is lost.
}

void KestShaderFx::OnResetDevice()
{
    // pending the device: every effect object is told the device is back.
}
