// Fuzzes the pad input-recording file (PAD): the input is the file, loaded
// into pad 0's tracks, played back into the pad by the input refresh for
// more frames than it holds, saved and loaded again. A header that claims
// more frames than the file holds is taken only up to 4 MB of frames (the
// rest of a short file is zero); a loaded file saves back to the same
// tracks; nothing reads outside a track or leaves heap blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzEnv.h"
#include "KestInput.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestWorkArea.h"
#include "platform/input/PlatInput.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

u32 s_baseline = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStartEngine();
    plat::SetFakeInput(true);
    if (!KestStartManager(KestInput::Initialize)) std::abort();
    std::atexit([] { KestInput::Finalize(); });
    s_baseline = KestMemory::GetBlock()->used;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWriteFile("fuzz.pad", data, size);
    KestInput::LoadRecord(0, "fuzz.pad");
    const KestInputRecord& r = g_workArea->input.records[0];
    Check(r.trackCount >= 0 && static_cast<u32>(r.trackCount) <= KEST_MAX_TRACKS);
    // The frames taken fit the file, or a short file's bounded claim.
    if (r.trackCount > 0) {
        const u64 claimed = static_cast<u64>(r.trackCount) * static_cast<u32>(r.frameCount) * 16;
        Check(r.frameCount >= 0 && (claimed <= size || claimed <= (u64{4} << 20)));
    }

    for (u32 t = 0; t < 4; ++t) KestInput::StartPlay(0, t, t == 0);
    for (int frame = 0; frame < 40; ++frame) KestInput::Refresh();
    KestInput::StartRecord(0, 1, true);
    for (int frame = 0; frame < 3; ++frame) KestInput::Refresh();

    // Saved and loaded again: the same tracks come back.
    KestInput::SaveRecord(0, "again.pad");
    const i32 tracks = r.trackCount, frames = r.frameCount;
    KestInput::LoadRecord(0, "again.pad");
    if (tracks > 0 && frames > 0) Check(r.trackCount == tracks && r.frameCount == frames);
    // No tracks: every buffer goes back to the heap.
    KestInput::SetupRecord(0, 0, 0);
    std::memset(&g_workArea->input.records[0], 0, sizeof(KestInputRecord));
    if (KestMemory::GetBlock()->used != s_baseline || !KestMemory::CheckGuard()) std::abort();
    KestMemory::MergeFreeBlocks();
    return 0;
}
