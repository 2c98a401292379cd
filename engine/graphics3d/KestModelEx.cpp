/*
 * Manages the storage of extended models: slots that own a tree of frames with mesh containers and
 * a list of animations with tracks. The Add methods append zeroed or constructed records to these
 * linked lists, and the Free methods take them apart again, releasing the textures, curves,
 * effects and device objects they hold. ReleaseSlot ties the freeing together for Release,
 * ReleaseQuiet and Finalize. Around a device reset, the vertex and index buffers are dropped and
 * then rebuilt from copies kept in memory.
 */
#include "KestModelEx.h"

#include <cstring>

#include "KestAnimation.h"
#include "KestLog.h"
#include "KestModelExInternal.h"
#include "KestTexture.h"
#include "platform/d3dx/PlatFrame.h"
#include "platform/d3dx/PlatMesh.h"
#include "platform/d3dx/PlatSkin.h"
#include "platform/gpu/PlatVertexDeclaration.h"

using namespace kest_modelex;

namespace {

const Kest3DManagerTexts kTexts{{"KestModelExクラスの初期化", "モデル用メモリ確保", "　　　最大モデル数 [ %u ]",
                                 "　　　モデル用メモリの確保に失敗"},
                                "KestModelExクラスの解放",
                                "Model"};

// Indexed by vertex type, so the order must match the type numbers. A type added to the count
// without an entry here would silently get size 0.
constexpr u32 kVertexSizes[KEST_MODELEX_VERTEX_TYPE_COUNT] = {36, 60, 44, 48, 52, 68, 72, 76};

// The pointer is cleared as well, so a second call does nothing. That lets a container be freed
// after OnLostDevice has already released its buffers.
template <class T>
void ReleaseObject(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

// Gives back everything a slot holds and clears it; true when it held a model.
bool ReleaseSlot(KestHandle index)
{
    // Looks the slot up by index whether or not it holds a model, so the remains of a failed load
    // are reached too.
    KestModelExSlot* slot = Manager::At(index);
    if (!slot) return false;
    // A load that failed before it had a root may still have read
    // animations: whatever the slot holds goes.
    const bool held = slot->root != nullptr;
    KestModelEx::FreeFrameTree(slot->root);
    KestModelEx::FreeAnimationList(slot->firstAnimation);
    FreeRecord(slot->frameTable);
    // The mesh table is only an array of pointers to containers that went with the frame tree
    // above, so just the array is left to free.
    FreeRecord(slot->meshTable);
    // Comes last because it wipes the pointers the steps above free through.
    KestModelEx::ClearSlot(index);
    return held;
}

}  // namespace

namespace kest_modelex {

void CopyName(char* field, const char* name)
{
    // strncpy leaves no terminator when the name fills the field, so the last byte is set
    // separately; longer names are cut. A null name becomes an empty one.
    std::strncpy(field, name ? name : "", KEST_MODELEX_NAME_SIZE - 1);
    field[KEST_MODELEX_NAME_SIZE - 1] = '\0';
}

// A slot that is taken but has no root yet, as during a load, counts as not loaded.
KestModelExSlot* LoadedSlot(KestHandle model)
{
    KestModelExSlot* slot = Manager::Used(model);
    return slot && slot->root ? slot : nullptr;
}

}  // namespace kest_modelex

// FreeTrackList passes every curve handle to KestAnimation::Release whether it was set or not, so
// unset ones have to read as none and not as some other curve.
KestModelExTrack::KestModelExTrack()
    : scaleCurves{KEST_NONE, KEST_NONE, KEST_NONE},
      positionCurves{KEST_NONE, KEST_NONE, KEST_NONE},
      rotationStepCurve(KEST_NONE),
      rotationLinearCurve(KEST_NONE),
      matrixCurve(KEST_NONE)
{
    matrix.Identity();
}

KestModelExMeshContainer::KestModelExMeshContainer()
{
    world.Identity();
}

// Identity matrices leave a product unchanged, so a frame that is never given a matrix of its own
// does not disturb its children.
KestModelExFrame::KestModelExFrame()
{
    combined.Identity();
    user.Identity();
    file.Identity();
}

bool KestModelEx::Initialize(KestModelExBlock* block)
{
    if (!Manager::Start(block, kTexts, {KEST3D_MODELEX, &KestModelEx::OnLostDevice, &KestModelEx::OnResetDevice}))
        return false;
    // FindFreeSlot does no preparation of its own, so each slot gets its reset transform and
    // aligned world matrix here, and again whenever it is released.
    for (u32 i = 0; i < block->count; ++i) ClearSlot(i);
    return true;
}

void KestModelEx::Finalize()
{
    Manager::Stop(kTexts, [](KestModelExSlot&, KestHandle i) { return ReleaseSlot(i); });
}

void KestModelEx::SetMaxCount(u32 count)
{
    Manager::SetCount(count);
}

// The device cannot be reset while such buffers exist. Only the device buffers go; the kept vertex
// and index copies stay in the containers for OnResetDevice.
void KestModelEx::OnLostDevice()
{
    KestModelExBlock* block = Manager::GetBlock();
    if (!block || !block->table) return;
    for (u32 s = 0; s < block->count; ++s) {
        const KestModelExSlot& slot = block->table[s];
        // Slots without a mesh table have no finished meshes to visit.
        if (!slot.meshTable) continue;
        for (i32 i = 0; i < slot.meshCount; ++i) {
            ReleaseObject(slot.meshTable[i]->vertexBuffer);
            ReleaseObject(slot.meshTable[i]->indexBuffer);
        }
    }
}

void KestModelEx::OnResetDevice()
{
    KestModelExBlock* block = Manager::GetBlock();
    if (!block || !block->table) return;
    for (u32 s = 0; s < block->count; ++s) {
        const KestModelExSlot& slot = block->table[s];
        if (!slot.meshTable) continue;
        for (i32 i = 0; i < slot.meshCount; ++i) {
            // A mesh that never got kept copies has nothing to rebuild.
            if (!slot.meshTable[i]->vertices) continue;
            CreateVertexBuffer(slot.meshTable[i]);
            CreateIndexBuffer(slot.meshTable[i]);
        }
    }
}

// There is no reference count here, unlike in KestModel: one call frees the model. The log line
// appears only when the slot held one.
void KestModelEx::Release(KestHandle model)
{
    if (!ReleaseSlot(model)) return;
    KestLog::WriteRed("KestModelEx::Release");
    KestLog::Write(" : [ No.%u ]", model);
    KestLog::NewLine();
}

// False means the slot had no root; anything else it held has still been freed.
bool KestModelEx::ReleaseQuiet(KestHandle model)
{
    return ReleaseSlot(model);
}

// Frees nothing, so a slot that still owns records must go through ReleaseSlot or they are leaked.
// The transform and the matrix are set up after the wipe, which would otherwise undo them.
void KestModelEx::ClearSlot(KestHandle index)
{
    KestModelExSlot* slot = Manager::At(index);
    if (!slot) return;
    KestSlots_Clear(slot);
    slot->transform.Reset();
    slot->world.Align();
}

KestHandle KestModelEx::FindFreeSlot()
{
    return Manager::Take();
}

namespace {

// Puts record (when there is one) at the end of the list that starts at
// *head and runs through the member next.
template <class T>
T* Append(T** head, T* T::*next, T* record)
{
    // A failed allocation arrives here as null and is passed on, with the list left as it was.
    if (!record) return nullptr;
    while (*head) head = &((*head)->*next);
    *head = record;
    // Records stay in the order they were added. Because head points at a link and not at a
    // record, an empty list needs no case of its own.
    return record;
}

}  // namespace

KestModelExFrame* KestModelEx::AddChildFrame(KestModelExFrame* frame)
{
    return Append(&frame->child, &KestModelExFrame::sibling, NewRecord<KestModelExFrame>());
}

KestModelExMeshContainer* KestModelEx::AddMeshContainer(KestModelExFrame* frame)
{
    return Append(&frame->firstMesh, &KestModelExMeshContainer::next, NewRecord<KestModelExMeshContainer>());
}

KestModelExAnimation* KestModelEx::AddAnimation(KestHandle index)
{
    KestModelExSlot* slot = Manager::At(index);
    if (!slot) return nullptr;
    // Unlike the other records, an animation is allocated as zeroed memory instead of through
    // NewRecord, so all zeros must remain a valid empty state for it, with null list pointers.
    return Append(&slot->firstAnimation, &KestModelExAnimation::next,
                  static_cast<KestModelExAnimation*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestModelExAnimation))));
}

KestModelExTrack* KestModelEx::AddTrack(KestModelExAnimation* animation)
{
    return Append(&animation->firstTrack, &KestModelExTrack::next, NewRecord<KestModelExTrack>());
}

void KestModelEx::FreeFrameTree(KestModelExFrame* frame)
{
    // Siblings in a loop, children by recursion: the reader bounds the
    // depth, not the number of siblings.
    while (frame) {
        // Read before the frame is freed, since the link lives inside it. A null frame is simply
        // an empty tree.
        KestModelExFrame* sibling = frame->sibling;
        FreeMeshContainerList(frame->firstMesh);
        FreeFrameTree(frame->child);
        FreeRecord(frame->precompute);
        FreeRecord(frame);
        frame = sibling;
    }
}

// Frees a whole list of containers. Textures are released while the material array still exists,
// and the device objects may be null, as they are after a lost device or an unfinished load.
void KestModelEx::FreeMeshContainerList(KestModelExMeshContainer* c)
{
    while (c) {
        KestModelExMeshContainer* next = c->next;
        for (u32 m = 0; c->materials && m < c->materialCount; ++m) {
            for (KestHandle t : c->materials[m].textures) KestTexture::Release(t);
        }
        ReleaseObject(c->declaration);
        ReleaseObject(c->vertexBuffer);
        ReleaseObject(c->indexBuffer);
        ReleaseObject(c->skinInfo);
        ReleaseObject(c->mesh);
        ReleaseObject(c->effectInstances);
        ReleaseObject(c->boneCombinations);
        ReleaseObject(c->adjacency);
        FreeRecord(c->vertices);
        FreeRecord(c->indices);
        FreeRecord(c->attributes);
        FreeRecord(c->materials);
        FreeRecord(c->boneOffsets);
        FreeRecord(c->boneMatrices);
        KestShaderFx::Release(c->effect);
        FreeRecord(c);
        c = next;
    }
}

// Frees each animation's tracks before the animation itself, as it holds the only link to them
// here.
void KestModelEx::FreeAnimationList(KestModelExAnimation* a)
{
    while (a) {
        KestModelExAnimation* next = a->next;
        FreeTrackList(a->firstTrack);
        FreeRecord(a);
        a = next;
    }
}

// The curve handles are stored in the track, so they are released before its record goes, along
// with the raw key arrays.
void KestModelEx::FreeTrackList(KestModelExTrack* t)
{
    while (t) {
        KestModelExTrack* next = t->next;
        for (KestHandle h : t->scaleCurves) KestAnimation::Release(h);
        for (KestHandle h : t->positionCurves) KestAnimation::Release(h);
        KestAnimation::Release(t->rotationStepCurve);
        KestAnimation::Release(t->rotationLinearCurve);
        KestAnimation::Release(t->matrixCurve);
        FreeRecord(t->matrixKeys);
        FreeRecord(t->rotationKeys);
        FreeRecord(t->scaleKeys);
        FreeRecord(t->positionKeys);
        FreeRecord(t);
        t = next;
    }
}

// The range check turns an unknown type into 0 instead of a read past the table: type 3 gives 48,
// type 8 gives 0. Callers can take 0 as a sign of a bad type.
u32 KestModelEx::GetVertexSize(u32 type)
{
    return type < KEST_MODELEX_VERTEX_TYPE_COUNT ? kVertexSizes[type] : 0;
}
