/*
 * Logs a manager's start-up texts and allocates its slot table, whose zero fill marks every slot
 * as free.
 */
#include "KestSlotTable.h"

void* KestSlotTable_Allocate(u32 count, std::size_t recordSize, const KestSlotTexts& texts, const char* file, i32 line)
{
    KestLog::WriteHeading("%s", texts.heading);
    KestLog::NewLine();
    if (texts.allocLine) {
        KestLog::WriteBold("%s", texts.allocLine);
        KestLog::NewLine();
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    KestLog::Write(texts.countFormat, count);
#pragma GCC diagnostic pop
    KestLog::NewLine();
    // Multiplied in 64 bits, so an oversized table takes the failure path below instead of
    // wrapping to a small allocation.
    const u64 bytes = u64(count) * recordSize;
    void* table = bytes <= 0xFFFFFFF0u
                      ? KestMemory::AllocClear(static_cast<u32>(bytes), KEST_MEMORY_TAG_ENGINE, file, line)
                      : nullptr;
    if (!table) {
        KestLog::WriteRed("%s", texts.failLine);
        KestLog::NewLine();
    }
    return table;
}
