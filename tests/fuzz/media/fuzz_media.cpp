// Fuzzes the media open path: the input as a movie (its head, the video
// decoder, a few frames onto the surface) and as an audio file (its sound
// decoded and resampled into a buffer of a manual-sink device).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/media/PlatMedia.h"
#include "platform/os/PlatClock.h"
#include "platform/sound/PlatSound.h"

namespace {

constexpr const char* kInput = "media_input.bin";
constexpr int kFrames = 8;
constexpr std::uint32_t kMixFrames = 4096;

plat::SoundDevice* Device()
{
    static plat::SoundDevice* device = [] {
        plat::SetManualSink(true);
        plat::SetVirtualClock(true);
        return plat::CreateSoundDevice();
    }();
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::SoundDevice* device = Device();
    std::FILE* file = std::fopen(kInput, "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    {
        plat::MovieStream movie;
        if (movie.OpenFile(kInput) && movie.CreateSample(device)) {
            if (movie.Width() <= 0 || movie.Height() <= 0 || !movie.Surface()) __builtin_trap();
            movie.SetRunning(true);
            for (int i = 0; i < kFrames; ++i) {
                plat::AdvanceVirtualClock(plat::CounterFrequency() / 10);
                movie.Update();
                movie.GetTime();
                movie.Duration();
            }
            std::vector<std::int16_t> mix(kMixFrames * 2);
            plat::PullManualSink(mix.data(), kMixFrames);
            movie.Seek0();
            movie.Update();
        }
    }
    {
        plat::AudioGraph audio;
        if (audio.RenderFile(kInput, device)) {
            audio.HasVideo();
            audio.Run();
            std::vector<std::int16_t> mix(kMixFrames * 2);
            plat::PullManualSink(mix.data(), kMixFrames);
            audio.SetRate(2.0);
            plat::PullManualSink(mix.data(), kMixFrames);
            std::int32_t code;
            while (audio.GetEvent(&code)) {
            }
            audio.Stop();
            audio.SetPosition0();
        }
    }
    std::remove(kInput);
    return 0;
}
