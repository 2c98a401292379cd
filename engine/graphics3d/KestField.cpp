#include "KestField.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestFieldBlock>;

const Kest3DManagerTexts kTexts{{"KestFieldクラスの初期化", "フィールド用メモリ確保", "　　　最大フィールド数 [ %u ]",
                                 "　　　フィールド用メモリの確保に失敗"},
                                "KestFieldクラスの解放",
                                "Field"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestFieldSlot& slot)
{
    // pending the class's loader: what the slot's records hold is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestField::Initialize(KestFieldBlock* block)
{
    return Manager::Start(block, kTexts, {KEST3D_FIELD, &KestField::OnLostDevice, &KestField::OnResetDevice});
}

void KestField::Finalize()
{
    Manager::Stop(kTexts, [](KestFieldSlot& slot, KestHandle) { ReleaseSlot(slot); });
}

void KestField::OnLostDevice()
{
    // pending the device: every block's vertex and index buffers are released.
}

void KestField::OnResetDevice()
{
    // pending the device: every block's buffers are rebuilt from the kept copies.
}
