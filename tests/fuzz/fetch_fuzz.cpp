// Feeds arbitrary bytes to the document fetch's reader as a server's
// answer: the first byte says how the answer ends (even: the server closes,
// odd: a receive error), each later byte pair gives the size of the next
// chunk the socket hands over (1 to 4096 bytes) until the answer's bytes
// are used up. What is kept must be the answer whole, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestSocket.h"
#include "KestSystem.h"
#include "KestWorkArea.h"

namespace {

struct Answer {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
    bool fails;
    std::uint32_t shape;
};

int Receive(void* source, void* buffer, int count)
{
    Answer& a = *static_cast<Answer*>(source);
    if (a.at >= a.size) {
        if (!a.fails) return 0;
        plat::SetLastSocketError(10054);
        return -1;
    }
    a.shape = a.shape * 1103515245u + 12345u;
    std::size_t n = 1 + (a.shape >> 16) % 4096;
    if (n > static_cast<std::size_t>(count)) n = static_cast<std::size_t>(count);
    if (n > a.size - a.at) n = a.size - a.at;
    std::memcpy(buffer, a.bytes + a.at, n);
    a.at += n;
    return static_cast<int>(n);
}

u32 Start()
{
    static const u32 baseline = [] {
        if (!KestSystem::ReserveWorkArea()) abort();
        KestSystem::WriteDefaults(nullptr);
        if (!KestStartManager(KestMemory::Initialize) || !KestMemory::SetWorkArea(64u << 20, true)) abort();
        return KestMemory::GetBlock()->used;
    }();
    return baseline;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const u32 baseline = Start();
    if (size < 2) return 0;
    Answer answer{bytes + 2, size - 2, 0, (bytes[0] & 1) != 0, bytes[1]};
    KestSocketHead head;
    KestSocketShared::Clear(&head);
    u8* kept = nullptr;
    u32 keptSize = 0;
    const bool whole = KestSocketShared::ReadToClose(&head, Receive, &answer, &kept, &keptSize);
    if (whole != !answer.fails || (whole && (keptSize != answer.size || std::memcmp(kept, answer.bytes, keptSize))) ||
        (!whole && (kept || keptSize))) {
        std::fprintf(stderr, "kept %u bytes of an answer of %zu (%s)\n", keptSize, answer.size,
                     answer.fails ? "cut by an error" : "whole");
        abort();
    }
    KestMemory::FreeQuiet(kept);
    if (KestMemory::GetBlock()->used != baseline || !KestMemory::CheckGuard()) abort();
    KestMemory::MergeFreeBlocks();
    return 0;
}
