// datagen: writes the game's whole data set.
//
//   datagen OUT [--only NAME] [--contact DIR]
//
// Runs every registered step in the order of its rank (or only the step
// NAME), each writing under OUT ("OUT/data/..." for the data folder,
// "OUT/ed/..." for the stage and score files), then packs OUT/data into the
// archive "OUT/data.bin" the file layer reads. `--contact DIR` also writes
// one review sheet per picture into DIR, with every rectangle the game draws
// from outlined and named, and a page of all portraits and sprites.
// The exit code is 0 only when every step and the packing succeeded.
#include <fnmatch.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DatagenCanvas.h"
#include "DatagenOutput.h"
#include "DatagenRegistry.h"
#include "KestFile.h"
#include "KestLZSS.h"
#include "KestPack.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatText.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<u8>;

// Files opened as streams must stay raw in the archive.
const char* const kStoredRaw[] = {"*.ogg", "*.kag"};

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "datagen: %s\n", message.c_str());
    return false;
}

bool ReadWhole(const fs::path& path, Bytes* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool StoredRaw(const std::string& name)
{
    for (const char* pattern : kStoredRaw) {
        if (fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

// The LZSS form of `data` when it is smaller; empty otherwise.
Bytes PackSmaller(const Bytes& data)
{
    if (data.size() < 2 || data.size() > 0x7FFFFFFFu) return {};
    Bytes packed(data.size() * 2);
    u32 packedSize = 0;
    if (!KestLZSS::Encode(data.data(), packed.data(), static_cast<u32>(data.size()), &packedSize)) return {};
    if (packedSize >= data.size()) return {};
    packed.resize(packedSize);
    return packed;
}

// Pictures hold deflated data already: packing them again only costs time.
bool WorthPacking(const std::string& name)
{
    return fnmatch("*.png", name.c_str(), FNM_CASEFOLD) != 0;
}

// Packs every file under `folder` into `archive` in the engine's PACK
// layout: entries sorted by name, keyed by the CRC-32 of the normalised
// path relative to the folder, LZSS-packed where that is smaller (the name
// area holds the path and, in its last byte, whether the entry was packed,
// as the archive tool writes it).
bool PackFolder(const fs::path& folder, const fs::path& archive)
{
    struct Source {
        std::string engineName;
        fs::path path;
    };
    std::vector<Source> sources;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A link is never followed into the archive (as the archive tool
        // does), nor is a temporary a run left.
        if (it->is_symlink() || !it->is_regular_file() || it->path().extension() == ".part") continue;
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        const std::string engineName = plat::ToEnginePath(plat::Utf8ToCp932(relative));
        if (engineName.size() > KEST_PACK_NAME_SIZE - 2) return Fail("name too long for the archive: " + relative);
        sources.push_back({engineName, it->path()});
    }
    if (ec) return Fail("cannot read " + folder.string() + ": " + ec.message());
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.engineName < b.engineName; });

    std::map<u32, std::string> keys;
    for (const Source& s : sources) {
        if (!keys.emplace(KestPack_Key(s.engineName.c_str()), s.engineName).second)
            return Fail("two names share one archive key: " + s.engineName);
    }

    Bytes out(KEST_PACK_HEADER_SIZE + sources.size() * KEST_PACK_ENTRY_SIZE);
    KestPack_WriteHeader(out.data(), static_cast<i32>(sources.size()));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        Bytes data;
        if (!ReadWhole(s.path, &data)) return Fail("cannot read " + s.path.string());
        const std::string name = s.path.filename().string();
        const Bytes packed = (StoredRaw(name) || !WorthPacking(name)) ? Bytes{} : PackSmaller(data);
        const Bytes& stored = packed.empty() ? data : packed;
        if (out.size() + stored.size() > 0xFFFFFFFFu) return Fail("the archive would pass 4 GiB");

        KestPackEntry entry{};
        std::memcpy(entry.name, s.engineName.data(), s.engineName.size());
        entry.name[KEST_PACK_NAME_SIZE - 1] = packed.empty() ? 0 : 1;
        entry.key = KestPack_Key(s.engineName.c_str());
        entry.dataCrc = KestFile::Crc32(stored.data(), static_cast<i32>(stored.size()));
        entry.offset = static_cast<u32>(out.size());
        entry.size = static_cast<u32>(stored.size());
        KestPack_EncodeEntry(entry, out.data() + KEST_PACK_HEADER_SIZE + i * KEST_PACK_ENTRY_SIZE);
        out.insert(out.end(), stored.begin(), stored.end());
    }

    if (!datagen::SaveFile(archive.string(), out.data(), out.size())) return false;
    std::printf("datagen: %s: %zu entries, %zu bytes\n", archive.filename().c_str(), sources.size(), out.size());
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: datagen OUT [--only NAME] [--contact DIR]\n");
    return 2;
}

// <chrono> does not build with a CP932 execution character set.
double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out, only, contact;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--contact" && i + 1 < argc) {
            contact = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            return Usage();
        }
    }
    if (out.empty()) return Usage();

    std::vector<datagen::Step> steps = datagen::Steps();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const datagen::Step& a, const datagen::Step& b) { return a.rank < b.rank; });
    if (!only.empty()) {
        steps.erase(std::remove_if(steps.begin(), steps.end(), [&](const datagen::Step& s) { return only != s.name; }),
                    steps.end());
        if (steps.empty()) {
            std::fprintf(stderr, "datagen: no step named %s; the steps are:", only.c_str());
            for (const datagen::Step& s : datagen::Steps()) std::fprintf(stderr, " %s", s.name);
            std::fprintf(stderr, "\n");
            return 2;
        }
    }

    if (!KestSystem::ReserveWorkArea() || !KestLZSS::Initialize(&g_workArea->lzss)) {
        Fail("cannot reserve the engine's work area");
        return 1;
    }
    const double started = Now();
    // A whole run starts from an empty data folder, so that nothing a former
    // version wrote lingers in it or in the archive (the "ed" folder keeps
    // the player's scores).
    if (only.empty()) {
        std::error_code ec;
        fs::remove_all(fs::path(out) / "data", ec);
        if (ec) {
            Fail("cannot clear " + out + "/data: " + ec.message());
            return 1;
        }
    }
    bool ok = datagen::MakeFolder(out + "/data") && datagen::MakeFolder(out + "/ed");
    if (ok && !contact.empty()) {
        ok = datagen::MakeFolder(contact);
        datagen::SetContactFolder(contact);
    }
    for (const datagen::Step& step : steps) {
        if (!ok) break;
        const double at = Now();
        if (!step.run(out)) {
            std::fprintf(stderr, "datagen: the step %s failed\n", step.name);
            ok = false;
            break;
        }
        std::printf("datagen: %-10s %6.2f s\n", step.name, Now() - at);
    }
    if (ok) ok = datagen::WriteReviewPage();
    if (ok) ok = PackFolder(out + "/data", out + "/data.bin");
    datagen::StopFonts();
    KestSystem::ReleaseWorkArea();
    if (!ok) return 1;
    std::printf("datagen: done in %.2f s\n", Now() - started);
    return 0;
}
