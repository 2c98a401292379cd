// Feeds arbitrary bytes to the sound class as a WAV image in memory, as a
// WAV file to stream, and as a KSD sound pack; whatever it accepts is played
// a little through the manual sink and released. The engine heap must come
// back empty and whole after every input.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestSound.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/os/PlatPath.h"
#include "platform/sound/PlatSound.h"

namespace {

std::string g_folder;
u32 g_baseline = 0;  // the slot table

void Start()
{
    if (!g_folder.empty()) return;
    char pattern[] = "/tmp/kest-fuzz-wav-XXXXXX";
    if (!mkdtemp(pattern) || !KestSystem::ReserveWorkArea()) abort();
    g_folder = pattern;
    KestSystem::WriteDefaults(nullptr);
    std::snprintf(g_system->moduleFolder, sizeof g_system->moduleFolder, "%s", plat::ToEnginePath(g_folder).c_str());
    KestSystem::ResetCurrentDirectory();
    if (!KestStartManager(KestMemory::Initialize) || !KestMemory::SetWorkArea(64u << 20, true)) abort();
    KestStartManager(KestFile::Initialize);
    plat::SetManualSink(true);
    if (!KestStartManager(KestSound::Initialize)) abort();
    std::atexit([] { KestSound::Finalize(); });
    std::string sound = g_folder + "/data/sound";
    std::string data = g_folder + "/data";
    mkdir(data.c_str(), 0700);
    mkdir(sound.c_str(), 0700);
    g_baseline = KestMemory::GetBlock()->used;
}

void WriteAll(const std::string& path, const std::uint8_t* bytes, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

void PlayALittle(KestHandle h)
{
    if (h == KEST_NONE) return;
    std::int16_t out[2 * 512];
    KestSound::LoopPlay(h);
    plat::PullManualSink(out, 512);
    KestSound::Pause(h);
    KestSound::Pause(h);
    plat::PullManualSink(out, 512);
    KestSound::Release(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Start();
    if (size > (1u << 20)) return 0;
    const u32 n = static_cast<u32>(size);
    const u8* data = nullptr;
    KestWaveFormat format{};
    KestSound::ParseWave(bytes, n, &data, &format);
    PlayALittle(KestSound::CreateFromMemory(bytes, n));

    WriteAll(g_folder + "/data/sound/f.wav", bytes, size);
    PlayALittle(KestSound::CreateFromFileForStream("f.wav"));
    PlayALittle(KestSound::CreateFromFile("f.wav"));

    std::string ksd("KSD\0", 4);
    ksd.append(reinterpret_cast<const char*>(bytes), size);
    WriteAll(g_folder + "/f.ksd", reinterpret_cast<const std::uint8_t*>(ksd.data()), ksd.size());
    PlayALittle(KestSound::CreateFromKSD("f.ksd", "a"));

    if (KestMemory::GetBlock()->used != g_baseline || !KestMemory::CheckGuard()) {
        std::fprintf(stderr, "engine heap: %u bytes left in use or a guard broken\n", KestMemory::GetBlock()->used);
        abort();
    }
    KestMemory::MergeFreeBlocks();
    return 0;
}
