// The file layer's speed: LZSS unpacking of a 4 MiB mixed input beside
// zlib's inflate of the same data (level 6) and a plain memcpy, and the time
// to find and load 1,000 small entries of a PACK archive the way textures
// are loaded (kind 1: loose and archive steps in the lookup order).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "KestFile.h"
#include "KestLZSS.h"
#include "KestMemory.h"
#include "KestPack.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/os/PlatPath.h"

namespace {

using Bytes = std::vector<u8>;
constexpr std::size_t kMixedSize = 4u << 20;
// The archive holds this many entries and one pass of the load benchmark asks for each of them
// once.
constexpr int kEntries = 1000;

// The engine started once: work area, heap, file layer and LZSS, with the
// program's folder in a temporary folder of its own.
struct Engine {
    // Set once the temporary folder exists. WriteArchive puts data.bin here and the destructor
    // deletes the whole tree.
    std::string folder;
    Engine()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and is copied into
        // folder only after the call.
        char pattern[] = "/tmp/kest-bench-XXXXXX";
        if (!mkdtemp(pattern) || !KestSystem::ReserveWorkArea()) std::abort();
        folder = pattern;
        KestSystem::WriteDefaults(nullptr);
        std::snprintf(g_system->moduleFolder, sizeof g_system->moduleFolder, "%s", plat::ToEnginePath(folder).c_str());
        KestSystem::ResetCurrentDirectory();
        if (!KestMemory::Initialize(&g_workArea->memory) || !KestMemory::SetWorkArea(64u << 20, false)) std::abort();
        KestFile::Initialize(&g_workArea->file);
        KestLZSS::Initialize(&g_workArea->lzss);
    }
    ~Engine()
    {
        // The heap was initialised with state inside the work area, so it is finalised before that
        // area is released.
        KestMemory::Finalize();
        KestSystem::ReleaseWorkArea();
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Built at the first call and destroyed at exit, so every benchmark that needs the engine shares
// one start of it.
Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

// Game-like data: text, runs, tables of small numbers and some noise.
Bytes MixedInput()
{
    // The fixed seed gives repeated runs of the same build the same input.
    std::mt19937 random(11);
    const char* words[] = {"texture", "sprite", "enemy", "bullet", "stage", "boss", "score", "player", "item"};
    Bytes out;
    out.reserve(kMixedSize);
    // Each turn appends one whole block of a random sort, so the last may overshoot. The resize
    // after the loop cuts the result to exactly kMixedSize.
    while (out.size() < kMixedSize) {
        switch (random() % 4) {
            case 0:
                for (int i = 0; i < 200; ++i) {
                    const std::string w =
                        std::string(words[random() % 9]) + " " + std::to_string(random() % 100) + "\n";
                    out.insert(out.end(), w.begin(), w.end());
                }
                break;
            case 1:
                out.insert(out.end(), 64 + random() % 512, static_cast<u8>(random()));
                break;
            case 2:
                for (int i = 0; i < 512; ++i) {
                    // A rising table with jitter, low byte first: i = 100 gives 300 to 303. The
                    // largest value is 511 * 3 + 3 = 1536, so the high byte changes slowly and
                    // stays small.
                    const u16 v = static_cast<u16>(i * 3 + random() % 4);
                    out.push_back(static_cast<u8>(v));
                    out.push_back(static_cast<u8>(v >> 8));
                }
                break;
            default:
                for (int i = 0; i < 256; ++i) out.push_back(static_cast<u8>(random()));
                break;
        }
    }
    out.resize(kMixedSize);
    return out;
}

struct Packed {
    Bytes source;
    Bytes lzss;
    Bytes zlib;
};

const Packed& MixedPacked()
{
    // The static's initialiser packs the data once, outside the timed loops. The engine must be up
    // first, because Encode needs the LZSS layer initialised.
    static const Packed packed = [] {
        TheEngine();
        Packed p;
        p.source = MixedInput();
        p.lzss.resize(p.source.size() * 2);
        u32 size = 0;
        if (!KestLZSS::Encode(p.source.data(), p.lzss.data(), static_cast<u32>(p.source.size()), &size)) std::abort();
        p.lzss.resize(size);
        // zsize goes into compress2 as the buffer's capacity, here zlib's worst case, and comes
        // back as the packed length.
        uLongf zsize = compressBound(p.source.size());
        p.zlib.resize(zsize);
        if (compress2(p.zlib.data(), &zsize, p.source.data(), p.source.size(), 6) != Z_OK) std::abort();
        p.zlib.resize(zsize);
        return p;
    }();
    return packed;
}

void BM_LzssUnpack(benchmark::State& state)
{
    const Packed& p = MixedPacked();
    // Allocated once before the loop, so the timing leaves it out. The comparison after the loop
    // is untimed too and sees the last pass's output.
    Bytes out(p.source.size());
    for (auto _ : state) {
        if (!KestLZSS::Decode(p.lzss.data(), static_cast<u32>(p.lzss.size()), out.data(), static_cast<u32>(out.size())))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != p.source) state.SkipWithError("wrong output");
    // Counts unpacked bytes, as the zlib and memcpy benchmarks do, so the three rates compare
    // directly.
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * p.source.size()));
    state.counters["ratio"] = static_cast<double>(p.lzss.size()) / static_cast<double>(p.source.size());
}
BENCHMARK(BM_LzssUnpack)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateLevel6(benchmark::State& state)
{
    const Packed& p = MixedPacked();
    Bytes out(p.source.size());
    for (auto _ : state) {
        // Set again on every pass, because uncompress reads it as the capacity and overwrites it
        // with the length produced.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, p.zlib.data(), p.zlib.size()) != Z_OK) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != p.source) state.SkipWithError("wrong output");
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * p.source.size()));
    state.counters["ratio"] = static_cast<double>(p.zlib.size()) / static_cast<double>(p.source.size());
}
BENCHMARK(BM_ZlibInflateLevel6)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const Packed& p = MixedPacked();
    Bytes out(p.source.size());
    for (auto _ : state) {
        std::memcpy(out.data(), p.source.data(), p.source.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * p.source.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// An archive of 1,000 entries of 200 to 2,000 bytes under "texture\",
// every third LZSS-packed.
void WriteArchive()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count; the archive is written only on the first.
    static bool written = false;
    if (written) return;
    written = true;
    Engine& engine = TheEngine();
    std::mt19937 random(5);
    std::vector<Bytes> bodies;
    for (int i = 0; i < kEntries; ++i) {
        Bytes body(200 + random() % 1800);
        // Nearly equal bytes in groups of seven, which pack well: at k = 70 the value is 10 xor 0,
        // 1 or 2, giving 10, 11 or 8.
        for (std::size_t k = 0; k < body.size(); ++k) body[k] = static_cast<u8>((k / 7) ^ (random() % 3));
        if (i % 3 == 0) {
            Bytes packed(body.size() * 2);
            u32 size = 0;
            // An entry that fails to encode stays in its plain form.
            if (KestLZSS::Encode(body.data(), packed.data(), static_cast<u32>(body.size()), &size)) {
                packed.resize(size);
                body = packed;
            }
        }
        bodies.push_back(body);
    }
    // Room for the header and the entry table comes first and the bodies are appended behind it,
    // so archive.size() is always the next body's offset.
    Bytes archive(KEST_PACK_HEADER_SIZE + kEntries * KEST_PACK_ENTRY_SIZE);
    KestPack_WriteHeader(archive.data(), kEntries);
    for (int i = 0; i < kEntries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "texture\\e%04d.png", i);
        KestPackEntry e{};
        // The terminator is not copied; the zeroed entry supplies it.
        std::memcpy(e.name, name, std::strlen(name));
        e.key = KestPack_Key(name);
        // Checksum and size describe the body as stored, after any packing.
        e.dataCrc = KestFile::Crc32(bodies[i].data(), static_cast<i32>(bodies[i].size()));
        e.offset = static_cast<u32>(archive.size());
        e.size = static_cast<u32>(bodies[i].size());
        KestPack_EncodeEntry(e, archive.data() + KEST_PACK_HEADER_SIZE + i * KEST_PACK_ENTRY_SIZE);
        archive.insert(archive.end(), bodies[i].begin(), bodies[i].end());
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first load.
    std::ofstream(engine.folder + "/data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
}

void BM_FindAndLoad1000Entries(benchmark::State& state)
{
    WriteArchive();
    // Bare names, formatted before the timing starts; the archive's own entries carry the
    // "texture\" folder.
    char names[kEntries][16];
    for (int i = 0; i < kEntries; ++i) std::snprintf(names[i], sizeof names[i], "e%04d.png", i);
    for (auto _ : state) {
        for (int i = 0; i < kEntries; ++i) {
            void* buffer = nullptr;
            u32 size = 0;
            if (!KestFile::Load(1, names[i], &buffer, &size)) {
                state.SkipWithError("entry not found");
                return;
            }
            // Freed at once so that repeated loads do not fill the heap; the timing includes this.
            KestMemory::FreeQuiet(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FindAndLoad1000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
