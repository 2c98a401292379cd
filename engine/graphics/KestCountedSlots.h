// The slot tables of the managers whose objects are counted by their
// holders and shared by name (textures, surfaces): taking a slot with one
// reference, sharing a used slot by its name, dropping references down to
// the release of the object, and the end of the table.
//
// A slot record starts with the used byte and the reference count and has a
// NUL-terminated `name`; ReleaseObject gives back the device object a slot
// holds (if any) and clears the slot's pointer to it.
#pragma once

#include <cstring>

#include "KestLog.h"
#include "KestSlotTable.h"

template <class Slot, void (*ReleaseObject)(Slot&)>
struct KestCountedSlots {
    // One reference less; at zero the object goes and the slot is all zero
    // again. Returns the count after the drop.
    static u32 Drop(Slot& slot)
    {
        if (!slot.used) return 0;
        if (slot.refCount > 0) --slot.refCount;
        if (slot.refCount > 0) return slot.refCount;
        ReleaseObject(slot);
        KestSlots_Clear(&slot);
        return 0;
    }

    // The first free slot, used with one reference; none (after the class's
    // red line) when the table is full.
    static KestHandle Take(Slot* table, u32 count, const char* fullLine)
    {
        const KestHandle h = KestSlots_Take(table, count);
        if (h == KEST_NONE) {
            KestLog::WriteRed("%s", fullLine);
            return KEST_NONE;
        }
        table[h].refCount = 1;
        return h;
    }

    // The first used slot whose name is the text exactly.
    static KestHandle FindByName(const Slot* table, u32 count, const char* name)
    {
        if (!table || !name) return KEST_NONE;
        for (u32 i = 0; i < count; ++i) {
            if (table[i].used && std::strcmp(table[i].name, name) == 0) return i;
        }
        return KEST_NONE;
    }

    // A used slot of that name with one more reference (logged), else none.
    static KestHandle Share(Slot* table, u32 count, const char* key)
    {
        const KestHandle h = FindByName(table, count, key);
        if (h == KEST_NONE) return KEST_NONE;
        ++table[h].refCount;
        KestLog::Write("[ No.%u ] : Already Existed : ", h);
        KestLog::WriteGreen("Success");
        return h;
    }

    // One more reference, whether the slot is used or not.
    static void AddRef(Slot* table, u32 count, KestHandle handle)
    {
        Slot* slot = KestSlots_At(table, count, handle);
        if (slot) ++slot->refCount;
    }

    // Zeroes a slot without giving back its object.
    static void ClearSlot(Slot* table, u32 count, KestHandle handle)
    {
        Slot* slot = KestSlots_At(table, count, handle);
        if (slot) KestSlots_Clear(slot);
    }

    // Drops a reference of a used slot; the class's red line and the count
    // left are logged. Nothing for none or a free slot.
    static void Release(Slot* table, u32 count, KestHandle handle, const char* line)
    {
        Slot* slot = KestSlots_Get(table, count, handle);
        if (!slot) return;
        const u32 left = Drop(*slot);
        KestLog::WriteRed("%s", line);
        KestLog::Write(" : [ No.%u ] [Reference %u]", handle, left);
        KestLog::NewLine();
    }

    static bool ReleaseQuiet(Slot* table, u32 count, KestHandle handle)
    {
        Slot* slot = KestSlots_Get(table, count, handle);
        if (!slot) return false;
        Drop(*slot);
        return true;
    }

    // The end of the table: every used slot goes whatever its count, one
    // line ("<kind> Destroy [ No.%u ]") each; then the table itself.
    static void Destroy(Slot*& table, u32 count, const char* kind)
    {
        Slot* slots = table;
        KestSlots_Destroy(table, count, [slots, kind](u32 i) {
            slots[i].refCount = 1;
            Drop(slots[i]);
            KestLog::Write("%s Destroy [ No.%u ]", kind, i);
            KestLog::NewLine();
        });
    }
};
