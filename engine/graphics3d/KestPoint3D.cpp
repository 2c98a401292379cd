#include "KestPoint3D.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestPoint3DBlock>;

const Kest3DManagerTexts kTexts{{"KestPoint3Dクラスの初期化", "ポイント用メモリ確保", "　　　最大ポイント数 [ %u ]",
                                 "　　　ポイント用メモリの確保に失敗"},
                                "KestPoint3Dクラスの解放",
                                "Point"};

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
    return Manager::Start(block, kTexts, {KEST3D_POINT3D, &KestPoint3D::OnLostDevice, &KestPoint3D::OnResetDevice});
}

void KestPoint3D::Finalize()
{
    Manager::Stop(kTexts, [](KestPoint3DSlot& slot, KestHandle) { ReleaseSlot(slot); });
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
