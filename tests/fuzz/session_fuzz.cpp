// Feeds arbitrary bytes to the session layer as one connection's stream:
// the first byte chooses the reader (even: a host reading a player, odd: a
// player whose join is under way reading its host), the rest is the stream.
// The events reach the session class; once the connection is dropped every
// player it brought has left, so the engine heap is back where it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "net/net_env.h"
#include "platform/net/PlatSession.h"

namespace {

const plat::Guid kApplication = {0x12345678, 0x1234, 0x5678, {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const u32 baseline = netfuzz::Start();
    if (size == 0) return 0;
    plat::FeedStream(KestNetwork::OnMessage, nullptr, kApplication, (bytes[0] & 1) == 0, bytes + 1, size - 1);
    if (KestNetwork::GetPlayerCount() != 0) {
        std::fprintf(stderr, "players left behind: %d\n", KestNetwork::GetPlayerCount());
        abort();
    }
    KestNetMessage m;
    while (KestNetwork::GetMessage(&m)) {
    }
    netfuzz::ExpectHeapAt(baseline, "session stream");
    return 0;
}
