// Handle lists.
#include "KestList.h"

#include <cstring>

#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

// Shared by every handle-taking method here: ListOf yields null while it is unset, so those calls
// end as no-ops, nulls or zeros. Methods that take a data pointer never consult it; they work from
// the header in front of the record.
KestListBlock* s_block = nullptr;

const KestSlotTexts kTexts = {
    "KestListクラスの初期化",
    "リスト用メモリ確保",
    "　　　最大リスト数 [ %u ]",
    "　　　リスト用メモリの確保に失敗",
};

KestListSlot* ListOf(KestHandle handle)
{
    if (!s_block) return nullptr;
    return KestSlots_Get(s_block->slots, s_block->slotCount, handle);
}

// Record and header are one allocation, header first, so stepping back by the header size recovers
// the node. The pointer must be exactly one that AddData returned.
KestListNode* NodeOf(void* data)
{
    return reinterpret_cast<KestListNode*>(static_cast<u8*>(data) - sizeof(KestListNode));
}

void* DataOf(KestListNode* node)
{
    return node ? reinterpret_cast<u8*>(node) + sizeof(KestListNode) : nullptr;
}

// Overrides references still held through AddRef, so the Collect that follows frees every record
// and outstanding data pointers die.
void DropAll(KestListSlot* list)
{
    for (KestListNode* n = list->top; n; n = n->next) n->references = 0;
}

}  // namespace

bool KestList::Initialize(KestListBlock* block)
{
    s_block = block;
    return KestSlots_Create(s_block->slots, s_block->slotCount, kTexts);
}

void KestList::Finalize()
{
    KestLog::WriteHeading("KestListクラスの解放");
    KestLog::NewLine();
    // A handle is the slot's own index, so the index passes straight to Release. Release needs the
    // block, which is why it is reset only afterwards.
    if (s_block) KestSlots_Destroy(s_block->slots, s_block->slotCount, [](u32 i) { Release(i); });
    // The block goes with the work area at the engine's end: a call after
    // it finds no list class and does nothing.
    s_block = nullptr;
}

KestHandle KestList::Create()
{
    if (!s_block) return KEST_NONE;
    const KestHandle handle = KestSlots_Take(s_block->slots, s_block->slotCount);
    if (handle == KEST_NONE) return KEST_NONE;
    KestListSlot* list = &s_block->slots[handle];
    KestSlots_Clear(list);
    list->used = 1;
    return handle;
}

bool KestList::Release(KestHandle handle)
{
    KestListSlot* list = ListOf(handle);
    if (!list) return false;
    DropAll(list);
    Collect(handle);
    // Comes after Collect, which finds the nodes through this slot's top pointer; clearing first
    // would leak them.
    KestSlots_Clear(list);
    return true;
}

bool KestList::Clear(KestHandle handle)
{
    KestListSlot* list = ListOf(handle);
    if (!list) return false;
    DropAll(list);
    Collect(handle);
    return true;
}

void KestList::Collect(KestHandle handle)
{
    KestListSlot* list = ListOf(handle);
    if (!list) return;
    KestListNode* node = list->top;
    while (node) {
        // Saved first because the node may be freed below.
        KestListNode* next = node->next;
        if (node->references < 1) {
            if (node->previous) node->previous->next = node->next;
            else list->top = node->next;
            if (node->next) node->next->previous = node->previous;
            else list->end = node->previous;
            --list->count;
            // Runs once the record is unlinked and uncounted, but while its memory is still valid.
            if (node->destructor) node->destructor(DataOf(node));
            KestMemory::FreeQuiet(node);
        }
        node = next;
    }
}

void* KestList::AddData(KestHandle handle, u32 size, i32 where, void (*destructor)(void*))
{
    KestListSlot* list = ListOf(handle);
    // Keeps header plus size within 32 bits. With a 32-byte header the largest accepted size is
    // 0xFFFFFFDF; one more would wrap the sum to 0 and allocate too little.
    if (!list || size > 0xFFFFFFFFu - sizeof(KestListNode)) return nullptr;
    auto* node = static_cast<KestListNode*>(KEST_ALLOC_QUIET(static_cast<u32>(sizeof(KestListNode) + size)));
    if (!node) return nullptr;
    node->list = static_cast<i32>(handle);
    // The creator holds this first reference, so one ReleaseData makes the record due for Collect.
    node->references = 1;
    node->previous = nullptr;
    node->next = nullptr;
    node->destructor = destructor;
    ++list->count;
    if (!list->top) {
        list->top = list->end = node;
    } else if (where == 0) {
        node->next = list->top;
        list->top->previous = node;
        list->top = node;
    } else {
        node->previous = list->end;
        list->end->next = node;
        list->end = node;
    }
    return DataOf(node);
}

void* KestList::AddDataZero(KestHandle handle, u32 size, i32 where, void (*destructor)(void*))
{
    void* data = AddData(handle, size, where, destructor);
    if (data) std::memset(data, 0, size);
    return data;
}

i32 KestList::GetCount(KestHandle handle)
{
    KestListSlot* list = ListOf(handle);
    // Includes released records that Collect has not yet removed.
    return list ? static_cast<i32>(list->count) : 0;
}

void* KestList::GetTop(KestHandle handle)
{
    KestListSlot* list = ListOf(handle);
    return list ? DataOf(list->top) : nullptr;
}

void* KestList::GetEnd(KestHandle handle)
{
    KestListSlot* list = ListOf(handle);
    return list ? DataOf(list->end) : nullptr;
}

void* KestList::GetData(KestHandle handle, i32 index)
{
    KestListSlot* list = ListOf(handle);
    if (!list || index < 0) return nullptr;
    KestListNode* node = list->top;
    // Walks from the top, so cost grows with the index: index 2 follows two links. Running off the
    // end leaves null, which DataOf passes on.
    for (i32 i = 0; node && i < index; ++i) node = node->next;
    return DataOf(node);
}

void* KestList::GetPrev(void* data)
{
    return data ? DataOf(NodeOf(data)->previous) : nullptr;
}

void* KestList::GetNext(void* data)
{
    return data ? DataOf(NodeOf(data)->next) : nullptr;
}

void KestList::ReleaseData(void* data)
{
    // Only lowers the count; the record stays linked and readable until Collect, and an AddRef
    // before then can keep it alive (1 to 0, back to 1).
    if (data) --NodeOf(data)->references;
}

void KestList::AddRef(void* data)
{
    if (data) ++NodeOf(data)->references;
}

i32 KestList::GetRefCount(void* data)
{
    return data ? NodeOf(data)->references : 0;
}
