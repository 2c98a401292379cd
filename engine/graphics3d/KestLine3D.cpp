#include "KestLine3D.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestLine3DBlock>;

const Kest3DManagerTexts kTexts{
    {"KestLine3Dクラスの初期化", "ライン用メモリ確保", "　　　最大ライン数 [ %u ]", "　　　ライン用メモリの確保に失敗"},
    "KestLine3Dクラスの解放",
    "Line3D"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestPoint3DSlot& slot)
{
    // pending the device: the slot's vertex buffer is released here.
    if (slot.kept) KestMemory::Free(slot.kept);
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestLine3D::Initialize(KestLine3DBlock* block)
{
    return Manager::Start(block, kTexts, {KEST3D_LINE3D, &KestLine3D::OnLostDevice, &KestLine3D::OnResetDevice});
}

void KestLine3D::Finalize()
{
    Manager::Stop(kTexts, [](KestPoint3DSlot& slot, KestHandle) { ReleaseSlot(slot); });
}

void KestLine3D::OnLostDevice()
{
    // pending the device: every slot's vertex buffer is released (the kept copy stays).
}

void KestLine3D::OnResetDevice()
{
    // pending the device: every slot with a kept copy gets its vertex buffer back
    // ("頂点バッファのリストアに失敗 [ %s ]" when that fails).
}
