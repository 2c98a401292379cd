// The LZSS unpacker: the input is packed data ("LZSS", size, stream). It is
// unpacked by the class and by the file layer's hook, and the bare stream
// by the decoder the image archives use; none may crash or read past the
// input, and the bare stream must unpack exactly as through the format's
// ring. The input is also packed and unpacked again: that must give it
// back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzEnv.h"
#include "KestFile.h"
#include "KestLZSS.h"
#include "KestLzssReference.h"
#include "KestMemory.h"

namespace {

constexpr u32 kLargest = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartEngine();
    if (size > kLargest) return 0;
    const u32 n = static_cast<u32>(size);

    // The class's decoder into an exactly sized output.
    const i64 original = KestLZSS::GetOriginalSize(data, n);
    if (original >= 0 && static_cast<u64>(original) <= kLargest) {
        std::unique_ptr<u8[]> out(new u8[static_cast<size_t>(original) + 1]);
        KestLZSS::Decode(data, n, out.get(), static_cast<u32>(original));
    }

    // The file layer's hook on a heap copy of the input.
    if (void* buffer = KEST_ALLOC_QUIET(n)) {
        if (n) std::memcpy(buffer, data, n);
        u32 bufferSize = n;
        if (KestFile::Decode(&buffer, &bufferSize)) KestMemory::FreeQuiet(buffer);
    }

    // The bare stream, for a size taken from the first two bytes.
    if (n >= 2) {
        const u32 wanted = static_cast<u32>(data[0]) | static_cast<u32>(data[1]) << 8;
        std::unique_ptr<u8[]> out(new u8[wanted + 1]);
        const bool decoded = KestLZSS::DecodeStream(data + 2, n - 2, out.get(), wanted);
        // Byte for byte what the format's ring gives, and the same verdict.
        std::vector<uint8_t> expected;
        if (kest_test::DecodeLzssThroughRing(data + 2, n - 2, wanted, &expected) != decoded) abort();
        if (decoded && wanted && std::memcmp(out.get(), expected.data(), wanted) != 0) abort();
    }

    // Packing round trip.
    if (n > 0) {
        std::unique_ptr<u8[]> packed(new u8[static_cast<size_t>(n) * 2]);
        u32 packedSize = 0;
        if (KestLZSS::Encode(data, packed.get(), n, &packedSize)) {
            if (packedSize >= 2 * static_cast<u64>(n)) abort();
            std::unique_ptr<u8[]> back(new u8[n]);
            if (!KestLZSS::Decode(packed.get(), packedSize, back.get(), n) || std::memcmp(back.get(), data, n) != 0)
                abort();
        }
    }
    FuzzCheckHeap();
    return 0;
}
