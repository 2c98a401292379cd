#include "KestModelEx.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestModelExBlock>;

const Kest3DManagerTexts kTexts{{"KestModelExクラスの初期化", "モデル用メモリ確保", "　　　最大モデル数 [ %u ]",
                                 "　　　モデル用メモリの確保に失敗"},
                                "KestModelExクラスの解放",
                                "Model"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestModelExSlot& slot)
{
    // pending the class's loader: what the slot's records hold is released here.
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestModelEx::Initialize(KestModelExBlock* block)
{
    if (!Manager::Start(block, kTexts, {KEST3D_MODELEX, &KestModelEx::OnLostDevice, &KestModelEx::OnResetDevice}))
        return false;
    // A clear slot has its transform reset and its world matrix aligned.
    for (u32 i = 0; i < block->count; ++i) {
        block->table[i].transform.Reset();
        block->table[i].world.Align();
    }
    return true;
}

void KestModelEx::Finalize()
{
    Manager::Stop(kTexts, [](KestModelExSlot& slot, KestHandle) {
        const bool held = slot.root != nullptr;
        ReleaseSlot(slot);
        return held;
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
