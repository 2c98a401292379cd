// The PACK archive: its CRC-32, the directory search, whole-entry loads and
// handles over one entry.
#include "KestPack.h"

#include <cstring>

#include "KestBytes.h"

#include "KestFile.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSjis.h"
#include "KestSystemCore.h"

namespace {

// The reflected table of polynomial 0xEDB88320, one entry per byte value.
struct CrcTable {
    u32 entry[256];
    constexpr CrcTable() : entry()
    {
        // Each entry is what eight single-bit steps make of that byte value. For 128, seven shifts
        // bring the set bit down to 1, and the eighth step shifts it out and leaves 0xEDB88320.
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            entry[i] = c;
        }
    }
};
constexpr CrcTable kCrc;

// The usual CRC-32: it starts from all ones and inverts the result, so "123456789" gives
// 0xCBF43926. The 64-bit length lets LoadFromPack check entries too long for the i32 of Crc32.
u32 CrcOf(const u8* p, u64 length)
{
    u32 crc = 0xFFFFFFFFu;
    for (u64 i = 0; i < length; ++i) crc = kCrc.entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return length == 0 ? 0 : ~crc;
}

// Opens the archive relative to the program's folder, as every loose file:
// for reading, or, for a handle that may be written through, read-write
// where the archive allows it.
plat::FileHandle OpenArchive(const char* packFile, bool forHandle = false)
{
    KestSystemCore::ResetCurrentDirectory();
    return forHandle ? plat::OpenExistingForUpdate(packFile) : plat::OpenExisting(packFile);
}

}  // namespace

bool KestPack_ReadHeader(const u8* header, u64 fileSize, u32* count)
{
    if (std::memcmp(header, "PACK", 4) != 0) return false;
    const i32 stored = static_cast<i32>(KestReadU32LE(header + 4));
    // The count is read as signed; zero or a negative value is accepted as an empty archive.
    if (stored <= 0) {
        *count = 0;
        return true;
    }
    // The number of whole records that fit behind the header. A file shorter than the header gives
    // 0 instead of wrapping round in the unsigned subtraction.
    const u64 room = fileSize < KEST_PACK_HEADER_SIZE ? 0 : (fileSize - KEST_PACK_HEADER_SIZE) / KEST_PACK_ENTRY_SIZE;
    if (static_cast<u64>(stored) > room) return false;
    *count = static_cast<u32>(stored);
    return true;
}

void KestPack_WriteHeader(u8* header, i32 count)
{
    std::memcpy(header, "PACK", 4);
    KestWriteU32LE(header + 4, static_cast<u32>(count));
}

// The record holds the name in front and four little-endian words at 64, 68, 72 and 76. The name
// is copied raw, with no terminator added. KestPack_EncodeEntry writes the same layout, so the two
// must change together.
void KestPack_DecodeEntry(const u8* record, KestPackEntry* entry)
{
    std::memcpy(entry->name, record, KEST_PACK_NAME_SIZE);
    entry->key = KestReadU32LE(record + 64);
    entry->dataCrc = KestReadU32LE(record + 68);
    entry->offset = KestReadU32LE(record + 72);
    entry->size = KestReadU32LE(record + 76);
}

void KestPack_EncodeEntry(const KestPackEntry& entry, u8* record)
{
    std::memcpy(record, entry.name, KEST_PACK_NAME_SIZE);
    KestWriteU32LE(record + 64, entry.key);
    KestWriteU32LE(record + 68, entry.dataCrc);
    KestWriteU32LE(record + 72, entry.offset);
    KestWriteU32LE(record + 76, entry.size);
}

// Compares only the key at byte 64, not the name: of several records with the same key the first
// wins, and two paths with equal CRCs cannot be told apart.
u32 KestPack_Search(const u8* directory, u32 count, u32 key)
{
    for (u32 i = 0; i < count; ++i) {
        // The index is widened first so that the byte offset cannot overflow 32 bits.
        if (KestReadU32LE(directory + static_cast<u64>(i) * KEST_PACK_ENTRY_SIZE + 64) == key) return i;
    }
    return KEST_NONE;
}

// Must normalize and hash just as the lookups do, or an entry stored under this key would not be
// found.
u32 KestPack_Key(const char* path)
{
    char normalized[KEST_PATH_SIZE] = {};
    PathNormalize(normalized, path);
    return KestFile::Crc32(normalized, static_cast<i32>(std::strlen(normalized)));
}

u32 KestFile::Crc32(const void* bytes, i32 length)
{
    // A negative length would turn into a huge unsigned one in the cast below.
    if (length <= 0) return 0;
    return CrcOf(static_cast<const u8*>(bytes), static_cast<u64>(length));
}

// The name must already be normalized, since it is hashed as it stands. Each output pointer may be
// null, and on a miss none is written.
bool KestFile::FindInPack(plat::FileHandle archive, const char* normalizedName, u32* offset, u32* size, u32* dataCrc)
{
    u8 header[KEST_PACK_HEADER_SIZE];
    u32 count = 0;
    // Reading the header also leaves the file position at the first directory record, where the
    // chunk loop goes on.
    if (!plat::SetFilePosition(archive, 0) || plat::ReadFile(archive, header, sizeof header) != sizeof header ||
        !KestPack_ReadHeader(header, plat::GetFileSize(archive), &count) || count == 0) {
        plat::SetFilePosition(archive, 0);
        return false;
    }

    // The directory is read in fixed chunks on the stack: a lookup takes
    // nothing from the engine heap, so lookups neither fragment it between
    // frames nor fail for want of room. The header check above has bounded
    // the count by the file's size.
    constexpr u32 kChunk = 64;
    u8 records[kChunk * KEST_PACK_ENTRY_SIZE];
    const u32 key = Crc32(normalizedName, static_cast<i32>(std::strlen(normalizedName)));
    bool found = false;
    for (u32 done = 0; done < count && !found;) {
        // The last chunk may be shorter: 150 entries are read as 64, 64 and 22.
        const u32 n = count - done < kChunk ? count - done : kChunk;
        const u32 bytes = n * KEST_PACK_ENTRY_SIZE;
        // A short read ends the search as not found.
        if (plat::ReadFile(archive, records, bytes) != bytes) break;
        const u32 index = KestPack_Search(records, n, key);
        if (index != KEST_NONE) {
            KestPackEntry entry;
            KestPack_DecodeEntry(records + index * KEST_PACK_ENTRY_SIZE, &entry);
            if (offset) *offset = entry.offset;
            if (size) *size = entry.size;
            if (dataCrc) *dataCrc = entry.dataCrc;
            found = true;
        }
        done += n;
    }
    // The position goes back to the start, so callers must seek to the entry's offset themselves.
    plat::SetFilePosition(archive, 0);
    return found;
}

// On success the caller owns the heap block in *buffer. If the archive or the entry is not found,
// *buffer and *size stay untouched.
bool KestFile::LoadFromPack(const char* name, const char* packFile, void** buffer, u32* size)
{
    KestSystemCore::ResetCurrentDirectory();
    char normalized[KEST_PATH_SIZE] = {};
    PathNormalize(normalized, name);

    const plat::FileHandle archive = OpenArchive(packFile);
    if (archive == plat::kInvalidFile) return false;

    u32 offset = 0;
    u32 stored = 0;
    u32 dataCrc = 0;
    if (!FindInPack(archive, normalized, &offset, &stored, &dataCrc)) {
        plat::CloseFile(archive);
        return false;
    }

    *size = stored;
    *buffer = KEST_ALLOC_QUIET_CLEAR(stored);
    if (!*buffer) {
        LogAllocationFailure();
        plat::CloseFile(archive);
        return false;
    }
    // Bytes past the end of the file stay zero; the data CRC decides.
    if (plat::SetFilePosition(archive, offset)) plat::ReadFile(archive, *buffer, stored);
    // The CRC covers the bytes as stored, so it must be checked before Decode. An empty entry
    // still gets a block, and passes only if its stored CRC is 0.
    if (CrcOf(static_cast<const u8*>(*buffer), stored) != dataCrc) {
        KestMemory::FreeQuiet(*buffer);
        *buffer = nullptr;
        LogFailure("　　ファイルのCRCが一致しません");
        plat::CloseFile(archive);
        return false;
    }
    // Decode receives both by address, so the block and size the caller sees are those it leaves
    // there.
    const bool unpacked = Decode(buffer, size);
    plat::CloseFile(archive);
    return unpacked;
}

// Gives access to the stored bytes in place: nothing is loaded, checked against the CRC or
// decoded.
KestFileHandle* KestFile::OpenInPack(const char* name, const char* packFile)
{
    char normalized[KEST_PATH_SIZE] = {};
    PathNormalize(normalized, name);
    const plat::FileHandle archive = OpenArchive(packFile, true);
    if (archive == plat::kInvalidFile) return nullptr;

    // These are the times of the whole archive; a directory record has none of its own.
    plat::FileTimes times{};
    plat::GetFileTimes(archive, &times);
    u32 offset = 0;
    u32 size = 0;
    KestFileHandle* handle = nullptr;
    if (FindInPack(archive, normalized, &offset, &size, nullptr)) {
        handle = static_cast<KestFileHandle*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestFileHandle)));
    }
    // Reached both for a missing entry and for a failed allocation; the archive is closed in
    // either case.
    if (!handle) {
        plat::CloseFile(archive);
        return nullptr;
    }
    plat::SetFilePosition(archive, offset);
    *handle = KestFileHandle{archive, 1, offset, size, times.creation, times.lastAccess, times.lastWrite};
    // The archive stays open, and the returned handle now carries it.
    return handle;
}
