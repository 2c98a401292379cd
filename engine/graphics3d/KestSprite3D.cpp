#include "KestSprite3D.h"

#include "Kest3DManager.h"
#include "KestMemory.h"

namespace {

using Manager = Kest3DManager<KestSprite3DBlock>;

const Kest3DManagerTexts kTexts{{"KestSprite3Dクラスの初期化", "スプライト用メモリ確保",
                                 "　　　最大スプライト数 [ %u ]", "　　　スプライト用メモリの確保に失敗"},
                                "KestSprite3Dクラスの解放",
                                "Sprite3D"};

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestSprite3DSlot& slot)
{
    // pending KestPrimitive3D::Release: KestPrimitive3D::Release(slot.buffer);
    KestSlots_Clear(&slot);
}

}  // namespace

bool KestSprite3D::Initialize(KestSprite3DBlock* block)
{
    return Manager::Start(block, kTexts);
}

void KestSprite3D::Finalize()
{
    Manager::Stop(kTexts, [](KestSprite3DSlot& slot, KestHandle) { ReleaseSlot(slot); });
}
