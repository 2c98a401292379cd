// kestpack: makes and reads the engine's PACK archives and LZSS files.
//
//   kestpack create ARCHIVE DIR [--store PATTERN]... [--no-default-store]
//   kestpack list ARCHIVE
//   kestpack extract ARCHIVE DIR
//   kestpack lzss pack|unpack IN OUT
//
// `create` packs every regular file under DIR. Entry keys are the engine's
// (the CRC-32 of the normalised path relative to DIR, e.g. TEXTURE\A.PNG).
// An entry is LZSS-packed only where that makes it smaller and where the
// engine unpacks it, on whole-file loads; files opened as streams must stay
// raw: they match a --store pattern (by default *.ogg and *.kag; matched
// without regard to case against the relative path and the file name).
//
// The 64-byte name area, which the engine never reads, holds the relative
// path as written (Shift-JIS, backslashes, at most 62 bytes) and a zero;
// its last byte is 1 when kestpack packed the entry, so that `extract`
// gives back the files exactly.
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "KestFile.h"
#include "KestLZSS.h"
#include "KestPack.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatText.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 kNameLimit = KEST_PACK_NAME_SIZE - 2;
constexpr u32 kPackedFlag = KEST_PACK_NAME_SIZE - 1;
const char* const kDefaultStore[] = {"*.ogg", "*.kag"};

using Bytes = std::vector<u8>;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestpack: %s\n", message.c_str());
    return 1;
}

bool ReadWhole(const fs::path& path, Bytes* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    out->resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return out->empty() || static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), size));
}

// Writes through a temporary file and a rename, so a failed run leaves no
// half-written output behind.
bool WriteWhole(const fs::path& path, const u8* data, std::size_t size)
{
    const fs::path temp = path.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

bool StartEngineParts()
{
    if (!KestSystem::ReserveWorkArea()) return false;
    return KestLZSS::Initialize(&g_workArea->lzss);
}

bool Matches(const std::vector<std::string>& patterns, const std::string& relative)
{
    const std::string name = fs::path(relative).filename().string();
    for (const std::string& p : patterns) {
        if (fnmatch(p.c_str(), relative.c_str(), FNM_CASEFOLD) == 0) return true;
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

// The LZSS form of `data` when it is smaller than the data; empty otherwise.
Bytes PackSmaller(const Bytes& data)
{
    if (data.size() < 2 || (data.size() >= 4 && std::memcmp(data.data(), "LZSS", 4) == 0)) return {};
    Bytes packed(data.size() * 2);
    u32 packedSize = 0;
    if (!KestLZSS::Encode(data.data(), packed.data(), static_cast<u32>(data.size()), &packedSize)) return {};
    if (packedSize >= data.size()) return {};
    packed.resize(packedSize);
    return packed;
}

// The engine unpacks LZSS data; sizes and stream are checked first.
bool Unpack(const Bytes& packed, Bytes* out)
{
    if (packed.size() > 0xFFFFFFFFu) return false;
    const u32 packedSize = static_cast<u32>(packed.size());
    const i64 size = KestLZSS::GetOriginalSize(packed.data(), packedSize);
    if (size < 0 || !KestLZSS::CanUnpackTo(packedSize, static_cast<u64>(size))) return false;
    out->resize(static_cast<std::size_t>(size));
    return KestLZSS::Decode(packed.data(), packedSize, out->data(), static_cast<u32>(size));
}

// Whether `path` (normalised) lies inside the folder `root`.
bool Inside(const fs::path& root, const fs::path& path)
{
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

struct Source {
    std::string engineName;  // Shift-JIS, backslashes
    fs::path path;
};

int Create(const fs::path& archive, const fs::path& folder, const std::vector<std::string>& store)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return Fail("not a folder: " + folder.string());

    std::vector<Source> sources;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink()) {
            std::fprintf(stderr, "kestpack: skipping the link %s\n", it->path().c_str());
            continue;
        }
        if (it->is_directory()) continue;
        if (!it->is_regular_file()) {
            std::fprintf(stderr, "kestpack: skipping %s (not a regular file)\n", it->path().c_str());
            continue;
        }
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        const std::string sjis = plat::Utf8ToCp932(relative);
        if (plat::Cp932ToUtf8(sjis) != relative) return Fail("no Shift-JIS spelling for " + relative);
        std::string engineName = plat::ToEnginePath(relative);
        if (engineName.size() > kNameLimit)
            return Fail("name longer than " + std::to_string(kNameLimit) + " bytes: " + relative);
        sources.push_back({engineName, it->path()});
    }
    if (ec) return Fail("cannot read " + folder.string() + ": " + ec.message());
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.engineName < b.engineName; });
    if (sources.size() > 0x7FFFFFFF / KEST_PACK_ENTRY_SIZE) return Fail("too many files");

    // Two names with one key would leave the second unreachable.
    std::map<u32, std::string> keys;
    for (const Source& s : sources) {
        const u32 key = KestPack_Key(s.engineName.c_str());
        auto [at, added] = keys.emplace(key, s.engineName);
        if (!added) {
            return Fail("the names " + plat::Cp932ToUtf8(at->second) + " and " + plat::Cp932ToUtf8(s.engineName) +
                        " share one key");
        }
    }

    const u64 directoryEnd = KEST_PACK_HEADER_SIZE + static_cast<u64>(sources.size()) * KEST_PACK_ENTRY_SIZE;
    Bytes out(directoryEnd);
    KestPack_WriteHeader(out.data(), static_cast<i32>(sources.size()));
    u32 packedCount = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        Bytes data;
        if (!ReadWhole(s.path, &data)) return Fail("cannot read " + s.path.string());
        if (data.size() > 0x7FFFFFFFu) return Fail("file too large: " + s.path.string());
        const std::string relative = plat::Cp932ToUtf8(s.engineName);
        Bytes packed = Matches(store, fs::path(relative).generic_string()) ? Bytes{} : PackSmaller(data);
        const Bytes& stored = packed.empty() ? data : packed;
        if (out.size() + stored.size() > 0xFFFFFFFFu) return Fail("the archive would pass 4 GiB");

        KestPackEntry entry{};
        std::memcpy(entry.name, s.engineName.data(), s.engineName.size());
        entry.name[kPackedFlag] = packed.empty() ? 0 : 1;
        entry.key = KestPack_Key(s.engineName.c_str());
        entry.dataCrc = KestFile::Crc32(stored.data(), static_cast<i32>(stored.size()));
        entry.offset = static_cast<u32>(out.size());
        entry.size = static_cast<u32>(stored.size());
        KestPack_EncodeEntry(entry, out.data() + KEST_PACK_HEADER_SIZE + i * KEST_PACK_ENTRY_SIZE);
        out.insert(out.end(), stored.begin(), stored.end());
        if (!packed.empty()) ++packedCount;
    }
    if (!WriteWhole(archive, out.data(), out.size())) return Fail("cannot write " + archive.string());
    std::printf("%zu entries (%u LZSS-packed), %zu bytes\n", sources.size(), packedCount, out.size());
    return 0;
}

// Reads an archive and its directory; false with a message on damage.
bool OpenArchive(const fs::path& archive, Bytes* bytes, std::vector<KestPackEntry>* entries)
{
    if (!ReadWhole(archive, bytes)) {
        Fail("cannot read " + archive.string());
        return false;
    }
    u32 count = 0;
    if (bytes->size() < KEST_PACK_HEADER_SIZE || !KestPack_ReadHeader(bytes->data(), bytes->size(), &count)) {
        Fail("not a PACK archive, or its directory is damaged: " + archive.string());
        return false;
    }
    entries->resize(count);
    for (u32 i = 0; i < count; ++i) {
        KestPack_DecodeEntry(bytes->data() + KEST_PACK_HEADER_SIZE + static_cast<u64>(i) * KEST_PACK_ENTRY_SIZE,
                             &(*entries)[i]);
    }
    return true;
}

std::string EntryName(const KestPackEntry& entry)
{
    return std::string(entry.name, strnlen(entry.name, kPackedFlag));
}

int List(const fs::path& archive)
{
    Bytes bytes;
    std::vector<KestPackEntry> entries;
    if (!OpenArchive(archive, &bytes, &entries)) return 1;
    for (const KestPackEntry& e : entries) {
        std::printf("%s\t%u\t%08X", plat::Cp932ToUtf8(EntryName(e)).c_str(), e.size, e.dataCrc);
        if (e.name[kPackedFlag] == 1 && e.size >= KEST_LZSS_HEADER_SIZE &&
            static_cast<u64>(e.offset) + e.size <= bytes.size()) {
            std::printf("\tlzss %lld",
                        static_cast<long long>(KestLZSS::GetOriginalSize(bytes.data() + e.offset, e.size)));
        }
        std::printf("\n");
    }
    return 0;
}

int Extract(const fs::path& archive, const fs::path& folder)
{
    Bytes bytes;
    std::vector<KestPackEntry> entries;
    if (!OpenArchive(archive, &bytes, &entries)) return 1;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return Fail("cannot make " + folder.string());

    for (const KestPackEntry& e : entries) {
        // Names come from the file: they must stay inside the folder.
        const std::string name = EntryName(e);
        if (name.empty() || !KestFile::IsSafeName(name.c_str()) || name.back() == '\\' || name.back() == '/')
            return Fail("unsafe entry name: " + plat::Cp932ToUtf8(name));
        const fs::path target = (root / plat::ToOsPath(name.c_str())).lexically_normal();
        if (!Inside(root, target)) return Fail("unsafe entry name: " + plat::Cp932ToUtf8(name));

        if (static_cast<u64>(e.offset) + e.size > bytes.size())
            return Fail("entry past the end of the archive: " + plat::Cp932ToUtf8(name));
        const Bytes stored(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size);
        if (KestFile::Crc32(stored.data(), static_cast<i32>(std::min<std::size_t>(stored.size(), 0x7FFFFFFF))) !=
            e.dataCrc)
            return Fail("CRC mismatch: " + plat::Cp932ToUtf8(name));
        Bytes data;
        if (e.name[kPackedFlag] == 1) {
            if (!Unpack(stored, &data)) return Fail("damaged LZSS data: " + plat::Cp932ToUtf8(name));
        } else {
            data = stored;
        }
        fs::create_directories(target.parent_path(), ec);
        // A link inside the folder must not carry the file elsewhere.
        if (ec || !Inside(root, fs::weakly_canonical(target.parent_path(), ec)))
            return Fail("cannot make the folder of " + target.string());
        if (!WriteWhole(target, data.data(), data.size())) return Fail("cannot write " + target.string());
    }
    std::printf("%zu entries\n", entries.size());
    return 0;
}

int Lzss(const std::string& mode, const fs::path& in, const fs::path& out)
{
    Bytes data;
    if (!ReadWhole(in, &data)) return Fail("cannot read " + in.string());
    Bytes result;
    if (mode == "pack") {
        if (data.size() > 0x7FFFFFFFu) return Fail("file too large: " + in.string());
        result.resize(std::max<std::size_t>(data.size() * 2, KEST_LZSS_HEADER_SIZE));
        u32 packedSize = 0;
        if (!KestLZSS::Encode(data.data(), result.data(), static_cast<u32>(data.size()), &packedSize))
            return Fail("does not pack below twice its size: " + in.string());
        result.resize(packedSize);
    } else if (mode == "unpack") {
        if (!Unpack(data, &result)) return Fail("not LZSS data, or damaged: " + in.string());
    } else {
        return Fail("lzss takes pack or unpack");
    }
    if (!WriteWhole(out, result.data(), result.size())) return Fail("cannot write " + out.string());
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: kestpack create ARCHIVE DIR [--store PATTERN]... [--no-default-store]\n"
                 "       kestpack list ARCHIVE\n"
                 "       kestpack extract ARCHIVE DIR\n"
                 "       kestpack lzss pack|unpack IN OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    if (!StartEngineParts()) return Fail("cannot reserve the engine's work area");
    int result = 2;
    const std::string& command = args[0];
    if (command == "create" && args.size() >= 3) {
        std::vector<std::string> store;
        bool defaults = true;
        bool usage = false;
        for (std::size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--store" && i + 1 < args.size()) {
                store.push_back(args[++i]);
            } else if (args[i] == "--no-default-store") {
                defaults = false;
            } else {
                usage = true;
            }
        }
        if (defaults) store.insert(store.end(), std::begin(kDefaultStore), std::end(kDefaultStore));
        result = usage ? Usage() : Create(args[1], args[2], store);
    } else if (command == "list" && args.size() == 2) {
        result = List(args[1]);
    } else if (command == "extract" && args.size() == 3) {
        result = Extract(args[1], args[2]);
    } else if (command == "lzss" && args.size() == 4) {
        result = Lzss(args[1], args[2], args[3]);
    } else {
        result = Usage();
    }
    KestSystem::ReleaseWorkArea();
    return result;
}
