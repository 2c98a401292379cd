// LZSS unpacking and the binary-tree encoder.
#include "KestLZSS.h"

#include <cstring>

#include "KestBytes.h"

namespace {

constexpr i32 N = KEST_LZSS_RING;
constexpr i32 F = KEST_LZSS_LOOKAHEAD;
constexpr i32 NIL = N;
constexpr i32 THRESHOLD = 2;  // matches shorter than 3 are sent as literals
constexpr i32 START = N - F;  // first write position of the ring

KestLZSSBlock* g_lzss = nullptr;

bool HasMagic(const void* packed, u32 packedSize)
{
    return packed && packedSize >= KEST_LZSS_HEADER_SIZE && std::memcmp(packed, "LZSS", 4) == 0;
}

}  // namespace

bool KestLZSS::Initialize(KestLZSSBlock* block)
{
    g_lzss = block;
    return true;
}

// The block goes with the work area at the engine's end: an encoding after
// it finds no work block and fails.
void KestLZSS::Finalize()
{
    g_lzss = nullptr;
}

i64 KestLZSS::GetOriginalSize(const void* packed, u32 packedSize)
{
    if (!HasMagic(packed, packedSize)) return -1;
    return KestReadU32LE(static_cast<const u8*>(packed) + 4);
}

bool KestLZSS::CanUnpackTo(u32 packedSize, u64 size)
{
    if (packedSize < KEST_LZSS_HEADER_SIZE) return false;
    return size <= static_cast<u64>(packedSize - KEST_LZSS_HEADER_SIZE) * 9;
}

bool KestLZSS::Decode(const void* packed, u32 packedSize, void* destination, u32 destinationSize)
{
    const i64 size = GetOriginalSize(packed, packedSize);
    if (size < 0 || static_cast<u64>(size) > destinationSize) return false;
    return DecodeStream(static_cast<const u8*>(packed) + KEST_LZSS_HEADER_SIZE, packedSize - KEST_LZSS_HEADER_SIZE,
                        static_cast<u8*>(destination), static_cast<u32>(size));
}

namespace {

// The ring holds exactly the last 4096 bytes written, so a match at ring
// position p is the output `distance` bytes back, where distance is how far
// p lies behind the write position (a match at the write position itself
// reads the byte 4096 back). Bytes before the output's start are the
// ring's initial zeros. Copying from the output already written gives the
// same bytes as the ring, byte for byte, overlap included.
u32 MatchDistance(u32 out, u32 position)
{
    const u32 distance = (START + out - position) & (N - 1);
    return distance == 0 ? N : distance;
}

// A match of `length` bytes, byte by byte: the general case (overlapping
// runs, or a match that starts before the output does).
void CopyMatch(u8* destination, u32 out, u32 distance, u32 length)
{
    u8* to = destination + out;
    if (distance > out) {
        const u32 zeros = distance - out < length ? distance - out : length;
        std::memset(to, 0, zeros);
        to += zeros;
        length -= zeros;
    }
    const u8* from = to - distance;
    for (u32 k = 0; k < length; ++k) to[k] = from[k];
}

constexpr u32 kLongestMatch = 0x0F + THRESHOLD + 1;
constexpr u32 kPacketItems = 8;

}  // namespace

bool KestLZSS::DecodeStream(const u8* stream, u32 streamSize, u8* destination, u32 size)
{
    u32 in = 0;
    u32 out = 0;
    while (out < size) {
        if (in >= streamSize) return false;
        u32 flags = stream[in++];
        // A whole packet with room to spare on both sides: no bounds checks,
        // and a far match is copied as one block of the longest length (the
        // bytes past its own length are written again by what follows).
        if (streamSize - in >= 2 * kPacketItems && size - out >= kPacketItems * kLongestMatch) {
            for (u32 item = 0; item < kPacketItems; ++item, flags >>= 1) {
                if (flags & 1) {
                    destination[out++] = stream[in++];
                    continue;
                }
                const u32 b1 = stream[in + 1];
                const u32 distance = MatchDistance(out, stream[in] | ((b1 & 0xF0) << 4));
                const u32 length = (b1 & 0x0F) + THRESHOLD + 1;
                in += 2;
                if (distance >= kLongestMatch && distance <= out) {
                    std::memcpy(destination + out, destination + out - distance, kLongestMatch);
                } else {
                    CopyMatch(destination, out, distance, length);
                }
                out += length;
            }
            continue;
        }
        for (u32 item = 0; item < kPacketItems && out < size; ++item, flags >>= 1) {
            if (flags & 1) {
                if (in >= streamSize) return false;
                destination[out++] = stream[in++];
                continue;
            }
            if (streamSize - in < 2) return false;
            const u32 b1 = stream[in + 1];
            const u32 distance = MatchDistance(out, stream[in] | ((b1 & 0xF0) << 4));
            u32 length = (b1 & 0x0F) + THRESHOLD + 1;
            in += 2;
            if (length > size - out) length = size - out;
            CopyMatch(destination, out, distance, length);
            out += length;
        }
    }
    return true;
}

void KestLZSS::InitTree()
{
    KestLZSSBlock& w = *g_lzss;
    for (i32 i = N + 1; i <= N + 256; ++i) w.right[i] = NIL;
    for (i32 i = 0; i < N; ++i) w.parent[i] = NIL;
}

void KestLZSS::InsertNode(i32 r)
{
    KestLZSSBlock& w = *g_lzss;
    const u8* key = &w.ring[r];
    i32 cmp = 1;
    i32 p = N + 1 + key[0];
    w.right[r] = w.left[r] = NIL;
    w.matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (w.right[p] != NIL) {
                p = w.right[p];
            } else {
                w.right[p] = r;
                w.parent[r] = p;
                return;
            }
        } else {
            if (w.left[p] != NIL) {
                p = w.left[p];
            } else {
                w.left[p] = r;
                w.parent[r] = p;
                return;
            }
        }
        i32 i = 1;
        for (; i < F; ++i) {
            cmp = static_cast<i32>(key[i]) - static_cast<i32>(w.ring[p + i]);
            if (cmp != 0) break;
        }
        if (i > w.matchLength) {
            w.matchPosition = p;
            w.matchLength = i;
            if (i >= F) break;
        }
    }
    // A full match: r takes p's place in the tree.
    w.parent[r] = w.parent[p];
    w.left[r] = w.left[p];
    w.right[r] = w.right[p];
    w.parent[w.left[p]] = r;
    w.parent[w.right[p]] = r;
    if (w.right[w.parent[p]] == p)
        w.right[w.parent[p]] = r;
    else
        w.left[w.parent[p]] = r;
    w.parent[p] = NIL;
}

void KestLZSS::DeleteNode(i32 p)
{
    KestLZSSBlock& w = *g_lzss;
    if (w.parent[p] == NIL) return;
    i32 q;
    if (w.right[p] == NIL) {
        q = w.left[p];
    } else if (w.left[p] == NIL) {
        q = w.right[p];
    } else {
        q = w.left[p];
        if (w.right[q] != NIL) {
            do {
                q = w.right[q];
            } while (w.right[q] != NIL);
            w.right[w.parent[q]] = w.left[q];
            w.parent[w.left[q]] = w.parent[q];
            w.left[q] = w.left[p];
            w.parent[w.left[p]] = q;
        }
        w.right[q] = w.right[p];
        w.parent[w.right[p]] = q;
    }
    w.parent[q] = w.parent[p];
    if (w.right[w.parent[p]] == p)
        w.right[w.parent[p]] = q;
    else
        w.left[w.parent[p]] = q;
    w.parent[p] = NIL;
}

bool KestLZSS::Encode(const void* source, void* destination, u32 size, u32* packedSize)
{
    if (packedSize) *packedSize = 0;
    if (!g_lzss || !source || !destination || size == 0) return false;
    // The packed form must stay below twice the source; a source too small to
    // hold even the header within that is not packed at all.
    const u64 limit = static_cast<u64>(size) * 2;
    if (limit <= KEST_LZSS_HEADER_SIZE) return false;

    const u8* src = static_cast<const u8*>(source);
    u8* dst = static_cast<u8*>(destination);
    KestLZSSBlock& w = *g_lzss;
    std::memcpy(dst, "LZSS", 4);
    KestWriteU32LE(dst + 4, size);
    u64 packed = KEST_LZSS_HEADER_SIZE;

    InitTree();
    // The whole ring is cleared (not only the part before the start) so that
    // the output depends on the source alone.
    std::memset(w.ring, 0, sizeof w.ring);
    u8 packet[17];
    packet[0] = 0;
    u32 packetLength = 1;
    u8 mask = 1;
    i32 s = 0;
    i32 r = START;
    u32 next = 0;

    i32 len = 0;
    while (len < F && next < size) w.ring[r + len++] = src[next++];
    for (i32 i = 1; i <= F; ++i) InsertNode(r - i);
    InsertNode(r);

    do {
        if (w.matchLength > len) w.matchLength = len;
        if (w.matchLength <= THRESHOLD) {
            w.matchLength = 1;
            packet[0] |= mask;
            packet[packetLength++] = w.ring[r];
        } else {
            packet[packetLength++] = static_cast<u8>(w.matchPosition);
            packet[packetLength++] =
                static_cast<u8>(((w.matchPosition >> 4) & 0xF0) | (w.matchLength - (THRESHOLD + 1)));
        }
        mask = static_cast<u8>(mask << 1);
        if (mask == 0) {
            if (packed + packetLength >= limit) return false;
            std::memcpy(dst + packed, packet, packetLength);
            packed += packetLength;
            packet[0] = 0;
            packetLength = 1;
            mask = 1;
        }
        const i32 consumed = w.matchLength;
        i32 i = 0;
        for (; i < consumed && next < size; ++i) {
            const u8 c = src[next++];
            DeleteNode(s);
            w.ring[s] = c;
            if (s < F - 1) w.ring[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        while (i++ < consumed) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) InsertNode(r);
        }
    } while (len > 0);

    if (packetLength > 1) {
        if (packed + packetLength >= limit) return false;
        std::memcpy(dst + packed, packet, packetLength);
        packed += packetLength;
    }
    if (packedSize) *packedSize = static_cast<u32>(packed);
    return true;
}
