// The LZSS stream decoded the way the format describes it: every byte
// produced goes through a 4096-byte ring that starts cleared, with the write
// position at 4080. The engine's decoder copies from its output instead; a
// test or fuzz target compares the two byte for byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kest_test {

// False when the stream ends before `size` bytes; `out` then holds what was
// produced so far.
inline bool DecodeLzssThroughRing(const uint8_t* stream, uint32_t streamSize, uint32_t size, std::vector<uint8_t>* out)
{
    uint8_t ring[4096];
    std::memset(ring, 0, sizeof ring);
    uint32_t r = 4080;
    uint32_t flags = 0;
    uint32_t in = 0;
    out->clear();
    out->reserve(size);
    while (out->size() < size) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (in >= streamSize) return false;
            flags = 0xFF00u | stream[in++];
        }
        if (flags & 1) {
            if (in >= streamSize) return false;
            out->push_back(stream[in]);
            ring[r] = stream[in++];
            r = (r + 1) & 4095;
            continue;
        }
        if (streamSize - in < 2) return false;
        const uint32_t position = stream[in] | ((stream[in + 1] & 0xF0u) << 4);
        const uint32_t length = (stream[in + 1] & 0x0Fu) + 3;
        in += 2;
        for (uint32_t k = 0; k < length && out->size() < size; ++k) {
            const uint8_t c = ring[(position + k) & 4095];
            out->push_back(c);
            ring[r] = c;
            r = (r + 1) & 4095;
        }
    }
    return true;
}

}  // namespace kest_test
