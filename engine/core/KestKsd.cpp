// KSD data files.
#include "KestKsd.h"

#include <cstdio>
#include <cstring>

#include "KestBytes.h"
#include "KestSystemCore.h"
#include "platform/os/PlatPath.h"

namespace {

// The terminating zero belongs to the mark; all four bytes are written and compared.
constexpr char kMagic[4] = {'K', 'S', 'D', 0};
// Four bytes of mark and four of little-endian block length.
constexpr u32 kHeaderSize = 8;

// Its own inverse, so both directions share it: 0x3A becomes 0xA3 and back.
u8 SwapNibbles(u8 b)
{
    return static_cast<u8>((b << 4) | (b >> 4));
}

}  // namespace

// Encodes through a small buffer so the caller's block stays unchanged. An existing file is
// emptied on opening, and a failed write leaves a partial file behind.
bool WriteKsdFile(const char* path, const void* block, u32 length)
{
    std::FILE* file = std::fopen(plat::ToOsPath(path).c_str(), "wb");
    if (!file) return false;
    u8 header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    KestWriteU32LE(header + 4, length);
    bool ok = std::fwrite(header, 1, kHeaderSize, file) == kHeaderSize;
    const u8* data = static_cast<const u8*>(block);
    u8 chunk[4096];
    for (u32 done = 0; ok && done < length;) {
        const u32 n = length - done < sizeof chunk ? length - done : static_cast<u32>(sizeof chunk);
        for (u32 i = 0; i < n; ++i) {
            // The key is the low byte of the length plus the index in the whole block, not in the
            // chunk, as the reader expects. With length 16, byte 3 has key 0x13: 0x41 becomes
            // 0x52, stored as 0x25.
            const u8 key = static_cast<u8>(length + done + i);
            chunk[i] = SwapNibbles(static_cast<u8>(data[done + i] ^ key));
        }
        ok = std::fwrite(chunk, 1, n, file) == n;
        done += n;
    }
    // A file that could not be written whole reports the failure.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

bool ReadKsdFile(const char* path, void* block, u32 expectedLength)
{
    KestSystemCore::ResetCurrentDirectory();
    std::FILE* file = std::fopen(plat::ToOsPath(path).c_str(), "rb");
    if (!file) return false;
    u8 header[kHeaderSize];
    bool ok = std::fread(header, 1, kHeaderSize, file) == kHeaderSize && std::memcmp(header, kMagic, 4) == 0;
    const u32 length = KestReadU32LE(header + 4);
    // The caller must know the exact size; any other stored length fails.
    ok = ok && length == expectedLength;
    // The whole block must be there before the caller's block is touched.
    if (ok) {
        long end = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
        // The header was read, so the subtraction cannot wrap. A block of 100 needs a file of at
        // least 108 bytes; extra bytes are ignored.
        ok = end >= 0 && static_cast<u64>(end) - kHeaderSize >= length && std::fseek(file, kHeaderSize, SEEK_SET) == 0;
    }
    if (ok) {
        u8* data = static_cast<u8*>(block);
        ok = std::fread(data, 1, length, file) == length;
        // Decodes in place, undoing the writer's steps in reverse: swap first, then XOR. After a
        // short read this is skipped, and the block may hold bytes still encoded.
        for (u32 i = 0; ok && i < length; ++i)
            data[i] = static_cast<u8>(SwapNibbles(data[i]) ^ static_cast<u8>(length + i));
    }
    std::fclose(file);
    return ok;
}
