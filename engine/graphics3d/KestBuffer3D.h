// The shared body of the 3D vertex-buffer managers (points, lines,
// triangles).
//
// A buffer is a slot with a kept copy of its vertices in engine memory and
// a dynamic, write-only vertex buffer of the default pool. Pushes append
// the leading bytes of KestVertex3D records to the kept copy, Update
// copies them into the device buffer, and Rendering draws them with the
// slot's own world matrix. A lost device takes the device buffers; the
// reset makes them again from the kept copies, so the vertices survive it.
//
// Each class supplies its traits: its slot and block types, its device
// client (whose hooks Initialize installs), primitive type, vertices per push unit, the capacity its room
// test leaves unused, whether it counts requested vertices and locks only
// the bytes in use (triangles), and its log texts.
#pragma once

#include <cstring>

#include "Kest3D.h"
#include "Kest3DManager.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemCore.h"
#include "KestVertex3D.h"

struct KestBuffer3DTexts {
    Kest3DManagerTexts manager;
    const char* createName;
    const char* releaseName;
    const char* tableFull;
};

inline constexpr u32 KEST_BUFFER3D_USAGE = plat::kUsageWriteOnly | plat::kUsageDynamic;

template <class Traits>
class KestBuffer3D {
public:
    using Slot = typename Traits::Slot;
    using Block = typename Traits::Block;
    using Manager = Kest3DManager<Block>;

    static bool Initialize(Block* block)
    {
        if (!Manager::Start(block, Traits::kTexts.manager,
                            {Traits::kClient, &KestBuffer3D::OnLostDevice, &KestBuffer3D::OnResetDevice})) {
            return false;
        }
        for (u32 i = 0; i < block->count; ++i) ResetSlot(block->table[i]);
        return true;
    }

    static void Finalize()
    {
        Manager::Stop(Traits::kTexts.manager, [](Slot& slot, KestHandle) { FreeSlot(slot); });
    }

    static void OnLostDevice() { Manager::ReleaseVertexBuffers(); }

    static void OnResetDevice()
    {
        Manager::RestoreVertexBuffers([](const Slot& slot) { return slot.kept != nullptr; }, MakeVertexBuffer,
                                      CopyToDevice);
    }

    static void Release(KestHandle h)
    {
        if (!ReleaseQuiet(h)) return;
        KestLog::WriteRed("%s", Traits::kTexts.releaseName);
        KestLog::Write(" : [ No.%u ]", h);
        KestLog::NewLine();
    }

    static bool ReleaseQuiet(KestHandle h)
    {
        Slot* slot = Used(h);
        if (!slot) return false;
        FreeSlot(*slot);
        return true;
    }

    static KestHandle CreateSlot() { return Manager::Take(); }

    static void ClearSlot(KestHandle h)
    {
        if (Slot* slot = Manager::At(h)) ResetSlot(*slot);
    }

    // Kept for the next start: the table in use is not resized.
    static void SetSlotCount(u32 count) { Manager::SetCount(count); }

    // Appends whole units (Traits::kUnit consecutive records each) while
    // the room test passes; false at the first unit refused, with the
    // earlier ones kept.
    static bool Push(KestHandle h, const KestVertex3D* records, u32 units)
    {
        Slot* slot = Used(h);
        if (!slot) return false;
        if (units == 0) return true;
        if (!records || !slot->kept) return false;
        for (u32 u = 0; u < units; ++u) {
            if constexpr (Traits::kTriangles) slot->requested += Traits::kUnit;
            if (u64(slot->count) + Traits::kUnit + Traits::kSpare > slot->capacity) return false;
            for (u32 k = 0; k < Traits::kUnit; ++k) {
                std::memcpy(slot->kept + slot->bytes, &records[u * Traits::kUnit + k], slot->vertexSize);
                slot->bytes += slot->vertexSize;
                ++slot->count;
            }
        }
        return true;
    }

    static void ResetCount(KestHandle h)
    {
        if (Slot* slot = Used(h)) {
            slot->count = 0;
            slot->bytes = 0;
            if constexpr (Traits::kTriangles) slot->requested = 0;
        }
    }

    static void Update(KestHandle h)
    {
        if (Slot* slot = Used(h); slot && slot->vertexBuffer) CopyToDevice(*slot);
    }

    static void Rendering(KestHandle h)
    {
        Slot* slot = Used(h);
        if (!slot || slot->count == 0) return;
        plat::GpuDevice* device = Kest3D::GetDevice();
        if (!device) return;
        const u32 primitives = slot->count / Traits::kUnit;
        Kest3D::SetSoftwareVertexProcessing(0, 0);
        device->SetTransform(plat::kTsWorld, slot->world.Get());
        device->SetFVF(slot->fvf);
        device->SetStreamSource(0, slot->vertexBuffer, 0, slot->vertexSize);
        device->DrawPrimitive(Traits::kPrimitive, 0, primitives);
        KestSystemCore::AddPolygonCount3D(primitives);
    }

    static void TransformReset(KestHandle h)
    {
        if (Slot* s = Used(h)) {
            s->transform.Reset();
            s->world.Identity();
        }
    }
    static void TransformUpdate(KestHandle h)
    {
        if (Slot* s = Used(h)) {
            s->transform.Update();
            s->world.Assign(&s->transform.world);
        }
    }
    static void RotationX(KestHandle h, i32 angle)
    {
        if (Slot* s = Used(h)) s->transform.RotationX(angle);
    }
    static void RotationY(KestHandle h, i32 angle)
    {
        if (Slot* s = Used(h)) s->transform.RotationY(angle);
    }
    static void RotationZ(KestHandle h, i32 angle)
    {
        if (Slot* s = Used(h)) s->transform.RotationZ(angle);
    }
    static void LocalRotationX(KestHandle h, i32 angle)
    {
        if (Slot* s = Used(h)) s->transform.LocalRotationX(angle);
    }
    static void LocalRotationY(KestHandle h, i32 angle)
    {
        if (Slot* s = Used(h)) s->transform.LocalRotationY(angle);
    }
    static void LocalRotationZ(KestHandle h, i32 angle)
    {
        if (Slot* s = Used(h)) s->transform.LocalRotationZ(angle);
    }
    static void SetPosition(KestHandle h, f32 x, f32 y, f32 z)
    {
        if (Slot* s = Used(h)) s->transform.SetPosition(x, y, z);
    }
    static void LookAt(KestHandle h, const KestVector3* eye, const KestVector3* target, const KestVector3* up)
    {
        if (Slot* s = Used(h)) s->transform.LookAt(eye, target, up);
    }

    // The slot of a used handle (null otherwise), for looks at the kept copy.
    static const Slot* GetSlot(KestHandle h) { return Used(h); }

protected:
    // Create with a vertex size and format. A failed creation gives back
    // the slot and whatever it had taken.
    static KestHandle CreateBuffer(u32 capacity, u32 vertexSize, u32 fvf)
    {
        const KestHandle h = KestVertexBuffers_Take(Traits::kTexts.createName, Traits::kTexts.tableFull, CreateSlot);
        if (h == KEST_NONE) return KEST_NONE;
        Slot& slot = *Manager::At(h);
        ResetSlot(slot);
        slot.used = 1;
        slot.fvf = fvf;
        slot.vertexSize = vertexSize;
        slot.capacity = capacity;
        const u64 bytes = u64(capacity) * vertexSize;
        slot.bufferBytes = bytes <= 0x7FFFFFFFu ? u32(bytes) : 0;
        const plat::GpuResult r = slot.bufferBytes ? MakeVertexBuffer(slot) : plat::kGpuErrInvalidCall;
        slot.kept = KestVertexBuffers_MakeStore(r, slot.bufferBytes);
        if (!slot.kept) {
            FreeSlot(slot);
            return KEST_NONE;
        }
        KestVertexBuffers_LogMade(capacity, vertexSize);
        return h;
    }

    static Slot* Used(KestHandle h) { return Manager::Used(h); }

private:
    // Zeroed, with an identity world and a reset frame.
    static void ResetSlot(Slot& slot)
    {
        KestSlots_Clear(&slot);
        slot.transform.Reset();
        slot.world.Align();
        slot.world.Identity();
    }

    static void FreeSlot(Slot& slot)
    {
        if (slot.kept) KestMemory::Free(slot.kept);
        if (slot.vertexBuffer) slot.vertexBuffer->Release();
        ResetSlot(slot);
    }

    static plat::GpuResult MakeVertexBuffer(Slot& slot)
    {
        plat::GpuDevice* device = Kest3D::GetDevice();
        if (!device) return plat::kGpuErrInvalidCall;
        return device->CreateVertexBuffer(slot.bufferBytes, KEST_BUFFER3D_USAGE, slot.fvf, plat::kPoolDefault,
                                          &slot.vertexBuffer);
    }

    // One discard lock: the whole buffer, or for triangles only the bytes
    // in use; a failed lock copies nothing.
    static void CopyToDevice(Slot& slot)
    {
        void* data = nullptr;
        const u32 size = Traits::kTriangles ? slot.bytes : 0;
        if (plat::GpuFailed(slot.vertexBuffer->Lock(0, size, &data, plat::kLockDiscard)) || !data) return;
        std::memcpy(data, slot.kept, slot.bytes);
        slot.vertexBuffer->Unlock();
    }
};
