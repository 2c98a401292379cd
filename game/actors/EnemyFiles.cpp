// The stage's spawn and image files: outside input, read with bounds.
#include <algorithm>

#include "Enemy.h"
#include "KestBytes.h"
#include "KestPlatformSeam.h"
#include "KestSystem.h"

namespace {

constexpr size_t kSpawnRecordBytes = sizeof(EnemySpawnRecord);
constexpr size_t kImageEntryBytes = sizeof(EnemyImageEntry);
constexpr size_t kSpawnFileBytes = kSpawnRecordBytes * kEnemyTableRows;
constexpr size_t kImageFileBytes = kImageEntryBytes * kEnemyTableRows;

// No image row may describe more than this picture: its corner, its frame
// size and its run of frames stay inside it, so that no product of a
// frame index and a width can overflow.
constexpr i32 kLargestPicture = 4096;

i32 ReadI32(const u8* p)
{
    return static_cast<i32>(KestReadU32LE(p));
}

void FitRow(EnemyImageEntry* row, i32 width, i32 height)
{
    row->x = std::clamp(row->x, 0, width);
    row->y = std::clamp(row->y, 0, height);
    row->w = std::clamp(row->w, 0, width - row->x);
    row->h = std::clamp(row->h, 0, height - row->y);
    const i32 fit = row->w > 0 ? (width - row->x) / row->w : 0;
    row->frames = std::clamp(row->frames, 0, fit);
}

// Reads at most `limit` bytes of the file. Only a regular file opens: a
// folder, a FIFO (never waited for) or a device in its place does not.
size_t ReadAtMost(const char* path, u8* buffer, size_t limit, bool* opened)
{
    size_t total = 0;
    *opened = KestSeam::ReadOutsideFile(path, buffer, limit, &total) == 0;
    return total;
}

void ReportUnreadable(const char* caption)
{
    KestSystem::MessageBox(KestSeam::kBoxOk, caption, "%s", "読み込み不能");
}

}  // namespace

i32 Enemy_ReadSpawnTable(const u8* data, size_t size, EnemySpawnRecord* table)
{
    const i32 rows = static_cast<i32>(std::min(size / kSpawnRecordBytes, size_t(kEnemyTableRows)));
    for (i32 r = 0; r < rows; ++r) {
        const u8* p = data + static_cast<size_t>(r) * kSpawnRecordBytes;
        EnemySpawnRecord& record = table[r];
        for (i32 i = 0; i < kEnemyPoolSize; ++i) {
            record.x[i] = ReadI32(p + 4 * i);
            record.t[i] = ReadI32(p + 4 * (kEnemyPoolSize + i));
        }
        record.count = std::clamp(ReadI32(p + 8 * kEnemyPoolSize), 0, kEnemyPoolSize);
    }
    return rows;
}

i32 Enemy_ReadImageTable(const u8* data, size_t size, EnemyImageEntry* table)
{
    const i32 rows = static_cast<i32>(std::min(size / kImageEntryBytes, size_t(kEnemyTableRows)));
    for (i32 r = 0; r < rows; ++r) {
        const u8* p = data + static_cast<size_t>(r) * kImageEntryBytes;
        EnemyImageEntry& row = table[r];
        row = {ReadI32(p), ReadI32(p + 4), ReadI32(p + 8), ReadI32(p + 12), ReadI32(p + 16)};
        FitRow(&row, kLargestPicture, kLargestPicture);
    }
    return rows;
}

bool Enemy_LoadSpawnFile(const char* path, EnemySpawnRecord* table)
{
    static u8 buffer[kSpawnFileBytes];
    bool opened = false;
    const size_t size = ReadAtMost(path, buffer, sizeof(buffer), &opened);
    if (!opened) {
        ReportUnreadable(".emd");
        return false;
    }
    Enemy_ReadSpawnTable(buffer, size, table);
    return true;
}

bool Enemy_LoadImageFile(const char* path, EnemyImageEntry* table)
{
    static u8 buffer[kImageFileBytes];
    bool opened = false;
    const size_t size = ReadAtMost(path, buffer, sizeof(buffer), &opened);
    if (!opened) {
        ReportUnreadable(".ei");
        return false;
    }
    Enemy_ReadImageTable(buffer, size, table);
    return true;
}

void Enemy_FitImageTable(EnemyImageEntry* table, i32 pictureWidth, i32 pictureHeight)
{
    const i32 width = std::clamp(pictureWidth, 0, kLargestPicture);
    const i32 height = std::clamp(pictureHeight, 0, kLargestPicture);
    for (i32 r = 0; r < kEnemyTableRows; ++r) FitRow(&table[r], width, height);
}
