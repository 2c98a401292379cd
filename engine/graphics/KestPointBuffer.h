// The shared body of the 2D point and line buffers.
//
// A buffer is a slot with a store of the pushed vertices in engine memory
// (20 bytes each: position, depth, rhw, colour) and a dynamic, write-only
// vertex buffer of the default pool. A push transforms copies of the
// caller's records with the class's own Kest2DState, lets the class shape
// them (the clip test of a point, the clip of a line) and appends what is
// left while room remains: a buffer holds at most capacity - 1 vertices.
// Update copies the store into the device buffer and Rendering draws it in
// one call. A lost device takes the device buffers; the reset makes and
// refills them from the stores, and a buffer that could not be made again
// is neither locked nor drawn until a later reset gives it one.
//
// Each class supplies its traits: its block type, its places in the
// device's hook order and the 2D settings' order, its primitive type, the
// records per push unit, its log texts and Shape (records of one unit in,
// the vertices to keep out, their count).
#pragma once

#include <cstring>

#include "Kest2DTransform.h"
#include "Kest3D.h"
#include "Kest3DManager.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemCore.h"
#include "KestSystemBlock.h"
#include "KestTypes.h"
#include "KestVertex2D.h"
#include "platform/gpu/PlatGpu.h"

// The stored and drawn vertex: the leading 20 bytes of a KestVertex2D.
inline constexpr u32 KEST_POINT_VERTEX_SIZE = 20;
inline constexpr u32 KEST_POINT_FVF = 0x44;

struct KestPointSlot {
    u8 used;
    plat::GpuVertexBuffer* vertexBuffer;  // none while the device is lost
    u8* store;                            // everything pushed since the last ResetBuffer
    u32 vertexType;                       // always 0, the 20-byte type
    u32 fvf;
    u32 bufferSize;  // capacity x 20
    u32 vertexSize;
    u32 capacity;  // the vertex count given to Create
    u32 count;
    u32 writeOffset;  // count x 20
};

struct KestPointBlock {
    KestPointSlot* table;
    u32 count;
    Kest2DState state;
};

struct KestLineBlock {
    KestPointSlot* table;
    u32 count;
    Kest2DState state;
};

struct KestPointBufferTexts {
    Kest3DManagerTexts manager;
    const char* createName;
    const char* releaseName;
    const char* tableFull;
};

template <class Traits>
class KestPointBuffer {
public:
    using Block = typename Traits::Block;
    using Manager = Kest3DManager<Block>;

    static bool Initialize(Block* block)
    {
        if (!Manager::Start(block, Traits::kTexts.manager, {Traits::kClient, &OnLostDevice, &OnResetDevice})) {
            KestLog::NewLine();
            return false;
        }
        // Perspective and zoom off about the screen's centre; the second
        // boot phase hands over the engine's own settings through Kest3D.
        i32 width = 0, height = 0;
        bool windowed = false;
        KestSystemCore::GetScreenInfo(&width, &height, &windowed);
        const f32 cx = static_cast<f32>(width) * 0.5f, cy = static_cast<f32>(height) * 0.5f;
        block->state = {};
        Kest2D_SetPerspective(block->state, 0, cx, cy, 5.0f);
        Kest2D_SetZoom(block->state, 0, cx, cy, 1.0f);
        Kest3DLinks& links = Kest3D::Links();
        links.setPerspective[Traits::kRenderer] = &SetPerspective;
        links.setZoom[Traits::kRenderer] = &SetZoom;
        links.setClipRect[Traits::kRenderer] = &SetClipRect;
        KestLog::NewLine();
        return true;
    }

    static void Finalize()
    {
        Kest3DLinks& links = Kest3D::Links();
        links.onLostDevice[Traits::kClient] = nullptr;
        links.onResetDevice[Traits::kClient] = nullptr;
        links.setPerspective[Traits::kRenderer] = nullptr;
        links.setZoom[Traits::kRenderer] = nullptr;
        links.setClipRect[Traits::kRenderer] = nullptr;
        Manager::Stop(Traits::kTexts.manager, [](KestPointSlot& slot, KestHandle) { FreeSlot(slot); });
        KestLog::NewLine();
    }

    static KestHandle Create(u32 vertexCount)
    {
        const KestHandle h =
            KestVertexBuffers_Take(Traits::kTexts.createName, Traits::kTexts.tableFull, [] { return Manager::Take(); });
        if (h == KEST_NONE) return KEST_NONE;
        KestPointSlot& slot = *Manager::At(h);
        const u64 bytes = u64(vertexCount) * KEST_POINT_VERTEX_SIZE;
        slot.fvf = KEST_POINT_FVF;
        slot.bufferSize = static_cast<u32>(bytes);
        const plat::GpuResult r =
            bytes > 0xFFFFFFF0u ? plat::GpuResult(plat::kGpuErrOutOfVideoMemory) : MakeVertexBuffer(slot);
        slot.store = KestVertexBuffers_MakeStore(r, slot.bufferSize);
        if (!slot.store) {
            FreeSlot(slot);
            return KEST_NONE;
        }
        slot.vertexType = 0;
        slot.vertexSize = KEST_POINT_VERTEX_SIZE;
        slot.capacity = vertexCount;
        slot.count = 0;
        slot.writeOffset = 0;
        KestVertexBuffers_LogMade(vertexCount, KEST_POINT_VERTEX_SIZE);
        return h;
    }

    static void Release(KestHandle h)
    {
        if (!ReleaseQuiet(h)) return;
        KestLog::WriteRed("%s", Traits::kTexts.releaseName);
        KestLog::Write(" : [ No.%u ]", h);
        KestLog::NewLine();
    }

    // Transforms, shapes and stores each unit in order; false for the none
    // handle and at the first unit that does not fit (earlier ones kept).
    static bool Push(KestHandle h, const KestVertex2D* records, u32 units)
    {
        if (h == KEST_NONE) return false;
        if (units == 0) return true;
        KestPointSlot* slot = Manager::Used(h);
        Block* block = Manager::GetBlock();
        if (!slot || !slot->store || !records) return false;
        const Kest2DTransform t = Kest2D_Transform(block->state, true);
        KestVertex2D shaped[Traits::kUnit];
        for (u32 u = 0; u < units; ++u) {
            KestVertex2D in[Traits::kUnit];
            for (u32 k = 0; k < Traits::kUnit; ++k) {
                in[k] = records[u * Traits::kUnit + k];
                Kest2D_TransformVertex(t, in[k]);
            }
            const u32 n = Traits::Shape(block->state, in, shaped);
            if (n == 0) continue;
            if (u64(slot->count) + n >= slot->capacity) return false;
            for (u32 k = 0; k < n; ++k) {
                std::memcpy(slot->store + slot->writeOffset, &shaped[k], KEST_POINT_VERTEX_SIZE);
                slot->writeOffset += KEST_POINT_VERTEX_SIZE;
                ++slot->count;
            }
        }
        return true;
    }

    static void ResetBuffer(KestHandle h)
    {
        if (KestPointSlot* slot = Manager::Used(h)) {
            slot->count = 0;
            slot->writeOffset = 0;
        }
    }

    // Copies the store into the device buffer: the unlock's result, a
    // failed lock's own, 0xFFFFFFFF for the none handle; a buffer left
    // without a device buffer by a failed reset is not locked.
    static plat::GpuResult Update(KestHandle h)
    {
        KestPointSlot* slot = Manager::Used(h);
        if (!slot) return 0xFFFFFFFFu;
        if (!slot->vertexBuffer) return plat::kGpuErrInvalidCall;
        return CopyToDevice(*slot);
    }

    static void Rendering(KestHandle h)
    {
        KestPointSlot* slot = Manager::Used(h);
        if (!slot || slot->count == 0 || !slot->vertexBuffer) return;
        plat::GpuDevice* device = Kest3D::GetDevice();
        if (!device) return;
        const u32 primitives = slot->count / Traits::kUnit;
        Kest3D::SetSoftwareVertexProcessing(0, 0);
        device->SetFVF(slot->fvf);
        device->SetStreamSource(0, slot->vertexBuffer, 0, slot->vertexSize);
        device->DrawPrimitive(Traits::kPrimitive, 0, primitives);
        KestSystemCore::AddPolygonCount(primitives);
    }

    static void OnLostDevice() { Manager::ReleaseVertexBuffers(); }

    static void OnResetDevice()
    {
        Manager::RestoreVertexBuffers([](const KestPointSlot& slot) { return slot.store != nullptr; }, MakeVertexBuffer,
                                      CopyToDevice);
    }

    static void SetPerspective(u8 on, f32 x, f32 y, f32 factor)
    {
        if (Block* block = Manager::GetBlock()) Kest2D_SetPerspective(block->state, on, x, y, factor);
    }
    static void SetZoom(u8 on, f32 x, f32 y, f32 scale)
    {
        if (Block* block = Manager::GetBlock()) Kest2D_SetZoom(block->state, on, x, y, scale);
    }
    static void SetClipRect(u8 on, i32* rect)
    {
        if (Block* block = Manager::GetBlock()) Kest2D_SetClipRect(block->state, on, rect);
    }

    // The slot functions: the count the next start allocates, the first
    // free slot taken, one slot zeroed, one released without its line
    // (true when it was used).
    static void SetSlotCount(u32 count) { Manager::SetCount(count); }
    static KestHandle GetFreeSlot() { return Manager::Take(); }
    static void ClearSlot(KestHandle h) { Manager::Clear(h); }
    static bool ReleaseQuiet(KestHandle h)
    {
        KestPointSlot* slot = Manager::Used(h);
        if (!slot) return false;
        FreeSlot(*slot);
        return true;
    }

    // The 2D state the pushes apply (tests and tools).
    static const Kest2DState* GetState()
    {
        Block* block = Manager::GetBlock();
        return block ? &block->state : nullptr;
    }

private:
    static plat::GpuResult MakeVertexBuffer(KestPointSlot& slot)
    {
        plat::GpuDevice* device = Kest3D::GetDevice();
        if (!device) return plat::kGpuErrInvalidCall;
        plat::GpuVertexBuffer* buffer = nullptr;
        const plat::GpuResult r = device->CreateVertexBuffer(
            slot.bufferSize, plat::kUsageDynamic | plat::kUsageWriteOnly, slot.fvf, plat::kPoolDefault, &buffer);
        if (plat::GpuFailed(r) || !buffer) {
            if (buffer) buffer->Release();
            return plat::GpuFailed(r) ? r : plat::kGpuErrInvalidCall;
        }
        slot.vertexBuffer = buffer;
        return plat::kGpuOk;
    }

    static plat::GpuResult CopyToDevice(KestPointSlot& slot)
    {
        void* data = nullptr;
        const plat::GpuResult r = slot.vertexBuffer->Lock(0, slot.bufferSize, &data, plat::kLockDiscard);
        if (plat::GpuFailed(r) || !data) return plat::GpuFailed(r) ? r : plat::kGpuErrInvalidCall;
        std::memcpy(data, slot.store, slot.writeOffset);
        return slot.vertexBuffer->Unlock();
    }

    // Frees what a slot holds and zero-fills it.
    static void FreeSlot(KestPointSlot& slot)
    {
        if (slot.store) KestMemory::Free(slot.store);
        if (slot.vertexBuffer) slot.vertexBuffer->Release();
        KestSlots_Clear(&slot);
    }
};
