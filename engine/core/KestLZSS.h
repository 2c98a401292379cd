// The engine's LZSS packed data: the header "LZSS", the unpacked size, then
// an LZSS stream over a 4096-byte ring (write position starting at 4080,
// ring zero-filled). Packets are a flag byte and up to eight items, least
// significant bit first: 1 = a literal byte, 0 = a two-byte match (12-bit
// absolute ring position, length 3-18). There is no end code.
#pragma once

#include "KestTypes.h"

inline constexpr i32 KEST_LZSS_RING = 4096;
inline constexpr i32 KEST_LZSS_LOOKAHEAD = 16;
inline constexpr u32 KEST_LZSS_HEADER_SIZE = 8;

// The encoder's work buffer: the search trees (NIL = 4096; right children
// 4097-4352 are the roots of the 256 trees, one per first byte), the result
// of the last insertion, and the ring with its first 15 bytes mirrored after
// it so that a 16-byte comparison never wraps.
struct KestLZSSBlock {
    i32 parent[KEST_LZSS_RING + 1];
    i32 left[KEST_LZSS_RING + 1];
    i32 right[KEST_LZSS_RING + 257];
    i32 matchPosition;
    i32 matchLength;
    u8 ring[KEST_LZSS_RING + KEST_LZSS_LOOKAHEAD - 1];
};

class KestLZSS {
public:
    static bool Initialize(KestLZSSBlock* block);
    static void Finalize();

    // The unpacked size from the header; -1 when the data is shorter than
    // the header or does not begin with "LZSS".
    static i64 GetOriginalSize(const void* packed, u32 packedSize);

    // Whether a packed block of packedSize bytes (header included) could
    // hold a stream that unpacks to `size` bytes: each stream byte yields at
    // most 9 (a two-byte match of 18). Lets callers refuse a damaged header
    // before sizing an allocation by it.
    static bool CanUnpackTo(u32 packedSize, u64 size);

    // Unpacks header + stream into a destination of at least the unpacked
    // size. False when the magic is missing, the destination is too small or
    // the stream ends before the unpacked size is reached. Never reads past
    // packedSize bytes nor writes past the unpacked size.
    static bool Decode(const void* packed, u32 packedSize, void* destination, u32 destinationSize);

    // The bare stream (no header), for formats that store it so: unpacks
    // exactly `size` bytes. False when the stream ends first.
    static bool DecodeStream(const u8* stream, u32 streamSize, u8* destination, u32 size);

    // Packs `size` bytes into a destination of 2 x size bytes. True with the
    // packed size when the packed form stays below twice the source size;
    // false for an empty source, when that limit is reached (store the data
    // raw then) or without a work buffer. Nothing is written at or past the
    // limit.
    static bool Encode(const void* source, void* destination, u32 size, u32* packedSize);

    // The encoder's binary search trees.
    static void InitTree();
    static void InsertNode(i32 r);
    static void DeleteNode(i32 p);
};
