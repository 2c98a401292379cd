// Feeds arbitrary bytes to the session layer as one search datagram: the
// first byte chooses the reader (even: a host taking it as an ask, whose
// answer must never be larger than the ask; odd: a searcher taking it as an
// answer, which the session class lists). The list stays within its cap and
// lets go of everything when the search stops.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "KestWorkArea.h"
#include "net/net_env.h"
#include "platform/net/PlatSession.h"

namespace {

const plat::Guid kApplication = {0x12345678, 0x1234, 0x5678, {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const u32 baseline = netfuzz::Start();
    if (size == 0) return 0;
    const bool host = (bytes[0] & 1) == 0;
    const std::size_t answer =
        plat::FeedDatagram(KestNetwork::OnMessage, nullptr, kApplication, host, bytes + 1, size - 1);
    if (answer > size - 1) {
        std::fprintf(stderr, "an ask of %zu bytes earned an answer of %zu\n", size - 1, answer);
        abort();
    }
    if (KestNetwork::GetHostCount() > KEST_NET_MAX_HOSTS) {
        std::fprintf(stderr, "%u sessions listed\n", KestNetwork::GetHostCount());
        abort();
    }
    // Every few inputs the search ends, which frees the list.
    static unsigned inputs = 0;
    if (++inputs % 128 == 0) {
        g_workArea->network.searching = 1;
        KestNetwork::StopSearch();
        netfuzz::ExpectHeapAt(baseline, "search list");
    }
    return 0;
}
