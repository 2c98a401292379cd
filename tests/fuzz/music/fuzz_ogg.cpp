// Feeds arbitrary bytes to the Ogg Vorbis driver as a music file: streamed
// from the file and read whole during the create; whatever opens is played
// a little through the manual sink, looped past its end, and released. The
// engine heap must come back empty and whole after every input.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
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
u32 g_baseline = 0;

void Start()
{
    if (!g_folder.empty()) return;
    char pattern[] = "/tmp/kest-fuzz-ogg-XXXXXX";
    if (!mkdtemp(pattern) || !KestSystem::ReserveWorkArea()) abort();
    g_folder = pattern;
    KestSystem::WriteDefaults(nullptr);
    std::snprintf(g_system->moduleFolder, sizeof g_system->moduleFolder, "%s", plat::ToEnginePath(g_folder).c_str());
    KestSystem::ResetCurrentDirectory();
    if (!KestStartManager(KestMemory::Initialize) || !KestMemory::SetWorkArea(64u << 20, true)) abort();
    KestStartManager(KestFile::Initialize);
    plat::SetManualSink(true);
    if (!KestStartManager(KestSound::Initialize)) abort();
    // The driver beside the target, as beside the program.
    if (!KestSound::LoadOggDriver("Virel.dll")) abort();
    std::atexit([] { KestSound::Finalize(); });
    mkdir((g_folder + "/data").c_str(), 0700);
    mkdir((g_folder + "/data/sound").c_str(), 0700);
    g_baseline = KestMemory::GetBlock()->used;
}

void PlayALittle(KestHandle h)
{
    if (h == KEST_NONE) return;
    std::int16_t out[2 * 4096];
    KestSound::LoopPlay(h);
    for (int i = 0; i < 4; ++i) plat::PullManualSink(out, 4096);
    KestSound::Pause(h);
    KestSound::Pause(h);
    KestSound::Play(h);
    plat::PullManualSink(out, 512);
    KestSound::Release(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Start();
    if (size > (1u << 20)) return 0;
    FILE* f = std::fopen((g_folder + "/data/sound/f.ogg").c_str(), "wb");
    if (!f) abort();
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
    PlayALittle(KestSound::CreateOggVorbisStreamFromFile("f.ogg"));
    PlayALittle(KestSound::CreateOggVorbisFromFile("f.ogg"));
    if (KestMemory::GetBlock()->used != g_baseline || !KestMemory::CheckGuard()) {
        std::fprintf(stderr, "engine heap: %u bytes left in use or a guard broken\n", KestMemory::GetBlock()->used);
        abort();
    }
    KestMemory::MergeFreeBlocks();
    return 0;
}

// The decoder library keeps a few bytes of a damaged stream's serial
// numbers when its open fails (its own leak, nothing the driver holds).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}
