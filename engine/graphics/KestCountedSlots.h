// The slot tables of the managers whose objects are counted by their
// holders and shared by name (textures, surfaces, sheets): the start and
// end of the table, taking a slot with one reference, sharing a used slot
// by its name, the creators' loading by file name and by KAG entry, and
// dropping references down to the release of the object.
//
// A slot record starts with the used byte and the reference count and has a
// NUL-terminated `name`; ReleaseObject gives back the device object a slot
// holds (if any) and clears the slot's pointer to it.
#pragma once

#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestKagLoader.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

template <class Slot, void (*ReleaseObject)(Slot&)>
struct KestCountedSlots {
    // The start of a class whose objects the device loses: the table in the
    // class's own words (false after its red line), then its lost and
    // reset hooks at its place in the device's order.
    static bool Start(Slot*& table, u32 count, const KestSlotTexts& texts, Kest3DClient client, void (*onLost)(),
                      void (*onReset)())
    {
        if (!KestSlots_Create(table, count, texts)) return false;
        Kest3DLinks& links = Kest3D::Links();
        links.onLostDevice[client] = onLost;
        links.onResetDevice[client] = onReset;
        return true;
    }

    // The end of a class after its heading: with a kept block and its
    // table, every used slot destroyed (as Destroy). The block is let go: it
    // lives in the work area, which the engine frees at its end, so a call
    // after the end (a holder releasing late) finds no class and does
    // nothing.
    template <class Block>
    static void End(Block*& block, const char* kind)
    {
        if (block && block->table) Destroy(block->table, block->count, kind);
        block = nullptr;
    }

    // The end of a class whose objects the device loses: as End, and with
    // a table the hooks taken out again.
    template <class Block>
    static void Stop(Block*& block, const char* kind, Kest3DClient client)
    {
        const bool started = block && block->table;
        End(block, kind);
        if (!started) return;
        Kest3DLinks& links = Kest3D::Links();
        links.onLostDevice[client] = nullptr;
        links.onResetDevice[client] = nullptr;
    }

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

    // The creators by file name: a name that does not fit the name field is
    // refused rather than cut, so two long names can never be taken for
    // one; a used slot of that name is shared; else the file (texture
    // kind) goes through make(data, size), which logs and takes a slot of
    // its own, and the slot made takes the name. The file's bytes are freed
    // whatever the result.
    template <class Make>
    static KestHandle CreateFromNamedFile(Slot* table, u32 count, const char* name, Make make)
    {
        if (std::strlen(name) >= sizeof table->name) {
            KestLog::WriteRed("ファイルの読み込みに失敗しました");
            return KEST_NONE;
        }
        const KestHandle shared = Share(table, count, name);
        if (shared != KEST_NONE) return shared;
        void* data = nullptr;
        u32 size = 0;
        if (!KestFile::Load(KestFileKind::Texture, name, &data, &size)) {
            KestLog::WriteRed("ファイルの読み込みに失敗しました");
            return KEST_NONE;
        }
        const KestHandle h = make(static_cast<const void*>(data), size);
        KestMemory::FreeQuiet(data);
        if (h != KEST_NONE) std::snprintf(table[h].name, sizeof table[h].name, "%s", name);
        return h;
    }

    // The creators by KAG entry: the key is the archive and the entry as
    // passed, "archive:entry", refused when it does not fit the name field;
    // a used slot of that key is shared; else the entry's DDS image goes
    // through make(data, size) and the slot made takes the key. A loader
    // error goes to loadFailed(text), which writes the class's own lines.
    template <class Make, class LoadFailed>
    static KestHandle CreateFromKagEntry(Slot* table, u32 count, const char* archive, const char* entry, Make make,
                                         LoadFailed loadFailed)
    {
        KestKagLoader loader;
        char key[sizeof table->name];
        const int length = std::snprintf(key, sizeof key, "%s:%s", archive, entry);
        if (length < 0 || static_cast<u32>(length) >= sizeof key) {
            KestLog::WriteRed("ファイルの読み込みに失敗しました");
            return KEST_NONE;
        }
        const KestHandle shared = Share(table, count, key);
        if (shared != KEST_NONE) return shared;
        if (const char* error = loader.Load(archive, entry)) {
            loadFailed(error);
            loader.Release();
            return KEST_NONE;
        }
        const KestHandle h = make(static_cast<const void*>(loader.GetData()), loader.GetSize());
        loader.Release();
        if (h != KEST_NONE) std::snprintf(table[h].name, sizeof table[h].name, "%s", key);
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
