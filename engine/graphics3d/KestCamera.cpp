#include "KestCamera.h"

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestCameraBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestCameraクラスの初期化", "カメラ用メモリ確保", "　　　最大カメラ数 [ %u ]",
                           "　　　カメラ用メモリの確保に失敗"};

// A cleared camera: all zero, its transform reset and its view the identity.
void ClearSlot(KestCameraSlot& slot)
{
    KestSlots_Clear(&slot);
    // pending KestTransform and KestMatrix: transform reset, view = identity.
}

}  // namespace

bool KestCamera::Initialize(KestCameraBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    for (u32 i = 0; i < block->count; ++i) ClearSlot(block->table[i]);
    // pending KestMatrix: the block's four matrices are aligned and set to identity.
    return true;
}

void KestCamera::Finalize()
{
    KestLog::WriteHeading("KestCameraクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
        ClearSlot(s_block->table[i]);
        KestLog::Write("Camera Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
}
