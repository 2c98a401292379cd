// The sound mixer's cost per second of audio with 32 voices playing, and
// the Ogg Vorbis driver's decode speed, each beside the real-time figure
// (one second of audio per second). "x_realtime" is how many seconds of
// audio one second of processor time gives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KestOggDriver.h"
#include "KestSoundFixtures.h"
#include "platform/os/PlatLibrary.h"
#include "platform/sound/PlatSound.h"

namespace {

constexpr std::uint32_t kBlock = 1024;

void MixVoices(benchmark::State& state)
{
    plat::SetManualSink(true);
    plat::SoundDevice* device = plat::CreateSoundDevice();
    std::vector<plat::SoundBuffer*> voices;
    for (int i = 0; i < 32; ++i) {
        // Mixed formats and rates, as effects and voices come.
        const std::uint16_t channels = static_cast<std::uint16_t>(1 + i % 2);
        const std::uint32_t rate = i % 3 == 0 ? 22050 : 44100;
        const plat::SoundFormat format = {
            1, channels, rate, rate * channels * 2u, static_cast<std::uint16_t>(channels * 2), 16};
        const std::uint32_t bytes = rate * channels * 2u;
        plat::SoundBuffer* b = nullptr;
        device->CreateBuffer({plat::kBufferVolume | plat::kBufferPan, bytes, &format}, &b);
        void* p;
        std::uint32_t n;
        b->Lock(0, bytes, &p, &n, nullptr, nullptr);
        for (std::uint32_t k = 0; k < n / 2; ++k) static_cast<std::int16_t*>(p)[k] = static_cast<std::int16_t>(k * 31);
        b->SetVolume(-600);
        b->SetPan((i - 16) * 100);
        b->Play(true);
        voices.push_back(b);
    }
    std::vector<std::int16_t> out(2 * kBlock);
    for (auto _ : state) {
        plat::MixDevice(device, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / plat::kMixRate,
                                                      benchmark::Counter::kIsRate);
    for (plat::SoundBuffer* b : voices) b->Release();
    device->Release();
}
BENCHMARK(MixVoices);

void* Alloc(std::uint32_t size, const char*, std::uint32_t)
{
    return ::operator new(size);
}

void Free(void* block)
{
    ::operator delete(block);
}

// Decoding through the driver library as the game loads it, looping one
// ten-second clip; the mixer pulls the decoded samples.
void DecodeOgg(benchmark::State& state)
{
    plat::SetManualSink(true);
    plat::SoundDevice* device = plat::CreateSoundDevice();
    plat::Library library = plat::LoadLibrary("Virel.dll");
    if (!library) {
        state.SkipWithError("libVirel.so is not beside the benchmark");
        device->Release();
        return;
    }
    auto initialize = reinterpret_cast<KestOggInitialize>(plat::GetProcAddress(library, "Initialize"));
    auto uninitialize = reinterpret_cast<KestOggUninitialize>(plat::GetProcAddress(library, "Uninitialize"));
    auto fromMemory =
        reinterpret_cast<KestOggCreateFromMemory>(plat::GetProcAddress(library, "CreateInstanceFromMemory"));
    initialize(0, &device, Alloc, Free);
    const std::string clip = KestMakeOggClip(441000);
    KestOggInstance* music = fromMemory(clip.data(), static_cast<std::uint32_t>(clip.size()));
    music->operations->loopPlay(music);
    std::vector<std::int16_t> out(2 * kBlock);
    for (auto _ : state) {
        plat::MixDevice(device, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / plat::kMixRate,
                                                      benchmark::Counter::kIsRate);
    music->operations->release(music);
    uninitialize();
    plat::FreeLibrary(library);
    device->Release();
}
BENCHMARK(DecodeOgg);

}  // namespace

BENCHMARK_MAIN();
