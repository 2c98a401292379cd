// The PACK archive format, shared by the file layer (which reads archives)
// and the data tools (which write them). Little-endian:
//   0  "PACK"
//   4  i32 entry count (0 or less: no entries)
//   8  count x 80-byte entries: name area (64, never read by the engine),
//      key = CRC-32 of the normalised path, CRC-32 of the stored data,
//      data offset from the file start, stored size
//   the entries' data anywhere after, at the offsets the directory gives.
// The first entry with a matching key wins.
#pragma once

#include "KestTypes.h"

inline constexpr u32 KEST_PACK_HEADER_SIZE = 8;
inline constexpr u32 KEST_PACK_ENTRY_SIZE = 80;
inline constexpr u32 KEST_PACK_NAME_SIZE = 64;

struct KestPackHeader {
    char magic[4];
    i32 count;
};

struct KestPackEntry {
    char name[KEST_PACK_NAME_SIZE];
    u32 key;
    u32 dataCrc;
    u32 offset;
    u32 size;
};
static_assert(sizeof(KestPackHeader) == KEST_PACK_HEADER_SIZE);
static_assert(sizeof(KestPackEntry) == KEST_PACK_ENTRY_SIZE);

// The number of directory entries of an archive of fileSize bytes whose
// first 8 bytes are `header`. False for a wrong magic or a directory that
// does not fit in the file (so a hostile count never sizes an allocation).
bool KestPack_ReadHeader(const u8* header, u64 fileSize, u32* count);
void KestPack_WriteHeader(u8* header, i32 count);

// One 80-byte directory record to and from its little-endian form.
void KestPack_DecodeEntry(const u8* record, KestPackEntry* entry);
void KestPack_EncodeEntry(const KestPackEntry& entry, u8* record);

// The index of the first record of `directory` (count x 80 bytes) whose
// key is `key`; KEST_NONE when none.
u32 KestPack_Search(const u8* directory, u32 count, u32 key);

// The key of a path relative to the data folder (e.g. "texture/a.png").
u32 KestPack_Key(const char* path);
