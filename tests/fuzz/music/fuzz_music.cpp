// Feeds arbitrary bytes to the music layer as a file image: the loader
// takes it as a standard MIDI file or a PCM wave, and what it takes is
// played on one audio path (its synthesizer and sound font kept from input
// to input) through the manual sink: from the start, looped, paused and
// resumed from the kept position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/music/PlatMusic.h"
#include "platform/os/PlatClock.h"
#include "platform/sound/PlatSound.h"

namespace {

constexpr std::uint32_t kMixFrames = 2048;

struct Stage {
    plat::MusicPerformance* performance;
    plat::MusicPath* path;
};

Stage& TheStage()
{
    static Stage stage = [] {
        plat::SetManualSink(true);
        plat::SetVirtualClock(true);
        Stage s{plat::MusicPerformance::Create(), nullptr};
        if (!s.performance->InitAudio(nullptr) || !s.performance->CreateAudioPath(&s.path)) abort();
        return s;
    }();
    return stage;
}

void Mix()
{
    static std::int16_t out[2 * kMixFrames];
    plat::PullManualSink(out, kMixFrames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Stage& stage = TheStage();
    if (size > (1u << 20)) return 0;
    plat::MusicSegment* segment = plat::CreateSegmentFromMemory(bytes, static_cast<std::uint32_t>(size));
    if (!segment) return 0;
    if (!stage.performance->Download(segment)) abort();
    plat::SetSegmentRepeats(segment, true);
    if (plat::MusicSegmentState* state = stage.performance->PlaySegment(segment, stage.path)) {
        Mix();
        Mix();
        const std::uint32_t at = state->SeekPosition();
        stage.performance->Stop(state);
        state->Release();
        plat::SetSegmentStartPoint(segment, at);
        if (plat::MusicSegmentState* resumed = stage.performance->PlaySegment(segment, stage.path)) {
            Mix();
            stage.performance->Stop(resumed);
            resumed->Release();
        }
    }
    plat::ReleaseSegment(segment);
    return 0;
}
