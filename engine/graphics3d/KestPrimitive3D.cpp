#include "KestPrimitive3D.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestPrimitive3DBlock>;

const Kest3DManagerTexts kTexts{{"KestPrimitive3Dクラスの初期化", "プリミティブ用メモリ確保",
                                 "　　　最大プリミティブ数 [ %u ]", "　　　プリミティブ用メモリの確保に失敗"},
                                "KestPrimitive3Dクラスの解放",
                                "Primitive3D"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestPrimitive3DSlot& slot)
{
    // pending the device: the slot's vertex buffer is released here.
    if (slot.kept) KestMemory::Free(slot.kept);
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestPrimitive3D::Initialize(KestPrimitive3DBlock* block)
{
    return Manager::Start(block, kTexts,
                          {KEST3D_PRIMITIVE3D, &KestPrimitive3D::OnLostDevice, &KestPrimitive3D::OnResetDevice});
}

void KestPrimitive3D::Finalize()
{
    Manager::Stop(kTexts, [](KestPrimitive3DSlot& slot, KestHandle) { ReleaseSlot(slot); });
}

void KestPrimitive3D::OnLostDevice()
{
    // pending the device: every slot's vertex buffer is released (the kept copy stays).
}

void KestPrimitive3D::OnResetDevice()
{
    // pending the device: every slot with a kept copy gets its vertex buffer back
    // ("頂点バッファのリストアに失敗 [ %s ]" when that fails).
}
