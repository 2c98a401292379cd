// The file layer: folders, the lookup order, whole loads with the LZSS
// hook, handles bounded to one file or archive entry, temporary copies.
#include "KestFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "KestLZSS.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSjis.h"
#include "KestSystemCore.h"
#include "KestUtility.h"
#include "platform/os/PlatPath.h"

namespace {

KestFileBlock* g_file = nullptr;

constexpr u32 kCopyChunk = 256;

// Stores a folder string: the path, and a backslash after it unless it is
// empty or already ends in one. A path too long for the field is cut at a
// character boundary, leaving room for the backslash.
void StoreFolder(char* field, const char* path)
{
    field[0] = 0;
    if (!path) return;
    u32 n = 0;
    bool endsInBackslash = false;
    for (const char* p = path; *p;) {
        const u32 step = (SjisIsLeadByte(static_cast<u8>(*p)) && p[1]) ? 2 : 1;
        if (n + step > KEST_FILE_PATH_SIZE - 2) break;
        std::memcpy(field + n, p, step);
        endsInBackslash = step == 1 && *p == '\\';
        n += step;
        p += step;
    }
    if (n > 0 && !endsInBackslash) field[n++] = '\\';
    field[n] = 0;
}

void StoreText(char* field, const char* text)
{
    field[0] = 0;
    if (!text) return;
    const std::size_t n = std::strlen(text);
    if (n >= KEST_FILE_PATH_SIZE) return;
    std::memcpy(field, text, n + 1);
}

// Plain concatenation into a path buffer; false when it does not fit (that
// lookup step then finds nothing).
bool JoinPath(char* out, const char* a, const char* b, const char* c = "")
{
    const std::size_t la = std::strlen(a);
    const std::size_t lb = std::strlen(b);
    const std::size_t lc = std::strlen(c);
    if (la + lb + lc >= KEST_FILE_PATH_SIZE) return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    std::memcpy(out + la + lb, c, lc + 1);
    return true;
}

// The sub-folder of a kind; null for a kind the table has no room for.
const char* SubFolder(u32 kind)
{
    return kind < KestFileKind::Count ? g_file->subFolder[kind] : nullptr;
}

// A handle lives in the engine heap: once the memory class has ended (at
// the engine's end) a handle a holder kept went with the heap, and is none.
bool HeapHolds(const KestFileHandle* handle)
{
    return handle && KestMemory::GetBlock();
}

bool ValidHandle(const KestFileHandle* handle)
{
    return HeapHolds(handle) && handle->osHandle != plat::kInvalidFile;
}

// Bytes left between the OS position and the end of the entry.
u32 BytesLeft(const KestFileHandle* handle)
{
    const u64 position = plat::GetFilePosition(handle->osHandle);
    const u64 end = static_cast<u64>(handle->start) + handle->size;
    if (position < handle->start || position >= end) return 0;
    return static_cast<u32>(end - position);
}

// The places a file is looked for, and the order they are tried in: the
// loose file under the base folder, its pack entry, the loose file in the
// kind's sub-folder, its pack entry, a resource, the bare name.
enum class Place : u32 { Loose = 1, Pack = 2, Resource = 4 };
enum class Root : u32 { Base, SubFolder, Bare };
struct SearchStep {
    Place place;
    Root root;
};
constexpr SearchStep kSearchOrder[] = {
    {Place::Loose, Root::Base},     {Place::Pack, Root::Base},          {Place::Loose, Root::SubFolder},
    {Place::Pack, Root::SubFolder}, {Place::Resource, Root::SubFolder}, {Place::Loose, Root::Bare},
};
constexpr u32 kEverywhere = u32(Place::Loose) | u32(Place::Pack) | u32(Place::Resource);

// Walks the search order over the given places: each step's path is built
// into `path` (KEST_FILE_PATH_SIZE bytes) and handed to tryStep(place,
// path, sub-folder) until one answers true. Loose paths lie in the data
// folder; a resource is named by the name alone, of the sub-folder's type.
// A path that does not fit, or a kind without a sub-folder, skips its step.
template <class Try>
bool Search(u32 kind, const char* name, u32 places, char* path, Try tryStep)
{
    const KestFileBlock& b = *g_file;
    const char* sub = SubFolder(kind);
    for (const SearchStep& step : kSearchOrder) {
        if ((places & u32(step.place)) == 0) continue;
        if (step.root == Root::SubFolder && !sub) continue;
        bool built = false;
        if (step.root == Root::Bare || step.place == Place::Resource) {
            built = JoinPath(path, name, "");
        } else {
            const char* folder = step.root == Root::Base ? b.baseFolder : sub;
            built = JoinPath(path, step.place == Place::Loose ? b.dataFolder : "", folder, name);
        }
        if (built && tryStep(step.place, path, sub)) return true;
    }
    return false;
}

bool FoundInPack(const char* path)
{
    char normalized[KEST_PATH_SIZE] = {};
    PathNormalize(normalized, path);
    KestSystemCore::ResetCurrentDirectory();
    const plat::FileHandle archive = plat::OpenExisting(g_file->packFile);
    if (archive == plat::kInvalidFile) return false;
    const bool found = KestFile::FindInPack(archive, normalized, nullptr, nullptr, nullptr);
    plat::CloseFile(archive);
    return found;
}

}  // namespace

bool KestFile::Initialize(KestFileBlock* block)
{
    KestLog::WriteHeading("KestFileクラスの初期化");
    g_file = block;
    StoreFolder(block->baseFolder, "");
    StoreFolder(block->dataFolder, "data");
    StoreText(block->packFile, "data.bin");
    for (u32 i = 0; i < KestFileKind::Count; ++i) StoreFolder(block->subFolder[i], KestSubFolderNames[i]);
    block->tempCounter = 0;
    return true;
}

void KestFile::Finalize()
{
    KestLog::WriteHeading("KestFileクラスの解放");
    // The block goes with the work area at the engine's end: a call after
    // it finds no file class and does nothing.
    g_file = nullptr;
}

void KestFile::SetBaseFolder(const char* path)
{
    if (g_file) StoreFolder(g_file->baseFolder, path);
}

void KestFile::SetDataFolder(const char* folder, const char* packFile)
{
    if (!g_file) return;
    StoreFolder(g_file->dataFolder, folder);
    StoreText(g_file->packFile, packFile);
}

void KestFile::SetSubFolder(u32 index, const char* name)
{
    if (!g_file || index == 0 || index >= KestFileKind::Count) return;
    StoreFolder(g_file->subFolder[index], name);
}

bool KestFile::IsSafeName(const char* name)
{
    if (!name || name[0] == '\\' || name[0] == '/') return false;
    // Walk the components; a trail byte 0x5C of a two-byte character is no
    // separator.
    const char* component = name;
    for (const char* p = name;; ++p) {
        const bool end = *p == 0;
        if (!end && SjisIsLeadByte(static_cast<u8>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (end || *p == '\\' || *p == '/') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            component = p + 1;
        }
        if (end) break;
    }
    // The same on the path the OS is given: a lead byte before a byte that
    // cannot end a character becomes '?' there and leaves that byte (a '/')
    // a separator of its own.
    const std::string os = plat::ToOsPath(name);
    if (!os.empty() && os[0] == '/') return false;
    for (std::size_t at = 0; at <= os.size();) {
        std::size_t cut = os.find('/', at);
        if (cut == std::string::npos) cut = os.size();
        if (cut - at == 2 && os.compare(at, 2, "..") == 0) return false;
        at = cut + 1;
    }
    return true;
}

void KestFile::LogFailure(const char* message)
{
    KestLog::Write(" {");
    KestLog::NewLine();
    KestLog::WriteRed("%s", message);
    KestLog::NewLine();
    KestLog::Write("} ");
    KestLog::NewLine();
}

void KestFile::LogAllocationFailure()
{
    char message[128];
    std::snprintf(message, sizeof message, "　　ファイル展開用メモリ確保に失敗 [%.5lfKB]",
                  static_cast<double>(KestMemory::GetLastRequestSize()) / 1024.0);
    LogFailure(message);
}

bool KestFile::Load(u32 kind, const char* name, void** buffer, u32* size)
{
    if (!g_file || !buffer || !size || !IsSafeName(name)) return false;
    char path[KEST_FILE_PATH_SIZE];
    return Search(kind, name, kEverywhere, path, [&](Place place, const char* at, const char* sub) {
        if (place == Place::Pack) return LoadFromPack(at, g_file->packFile, buffer, size);
        if (place == Place::Resource) return LoadFromResource(at, sub, buffer, size);
        return LoadLooseFile(at, buffer, size);
    });
}

bool KestFile::LoadLooseFile(const char* path, void** buffer, u32* size)
{
    KestSystemCore::ResetCurrentDirectory();
    const plat::FileHandle file = plat::OpenExisting(path);
    if (file == plat::kInvalidFile) return false;
    if (!buffer) {
        plat::CloseFile(file);
        return true;
    }
    *size = plat::GetFileSize(file);
    *buffer = KEST_ALLOC_QUIET_CLEAR(*size);
    if (!*buffer) {
        LogAllocationFailure();
        plat::CloseFile(file);
        return false;
    }
    plat::ReadFile(file, *buffer, *size);
    const bool decoded = Decode(buffer, size);
    plat::CloseFile(file);
    return decoded;
}

bool KestFile::LoadFromResource(const char*, const char*, void**, u32*)
{
    // The program carries no resources of its own.
    return false;
}

bool KestFile::Decode(void** buffer, u32* size)
{
    if (!buffer || !*buffer || !size) return false;
    if (*size < 4 || std::memcmp(*buffer, "LZSS", 4) != 0) return true;

    // A header the stream could never fill is damage, found before any
    // allocation is sized by it.
    const i64 original = KestLZSS::GetOriginalSize(*buffer, *size);
    if (original < 0 || !KestLZSS::CanUnpackTo(*size, static_cast<u64>(original))) {
        KestMemory::FreeQuiet(*buffer);
        *buffer = nullptr;
        *size = 0;
        LogFailure("　　ファイルのデコードに失敗");
        return false;
    }
    void* unpacked = KEST_ALLOC_QUIET_CLEAR(static_cast<u32>(original));
    if (!unpacked) {
        KestMemory::FreeQuiet(*buffer);
        *buffer = nullptr;
        *size = 0;
        LogAllocationFailure();
        return false;
    }
    if (!KestLZSS::Decode(*buffer, *size, unpacked, static_cast<u32>(original))) {
        KestMemory::FreeQuiet(unpacked);
        KestMemory::FreeQuiet(*buffer);
        *buffer = nullptr;
        *size = 0;
        LogFailure("　　ファイルのデコードに失敗");
        return false;
    }
    KestMemory::FreeQuiet(*buffer);
    *buffer = unpacked;
    *size = static_cast<u32>(original);
    return true;
}

KestFileHandle* KestFile::Open(u32 kind, const char* name)
{
    if (!g_file || !IsSafeName(name)) return nullptr;
    char path[KEST_FILE_PATH_SIZE];
    KestFileHandle* handle = nullptr;
    Search(kind, name, u32(Place::Loose) | u32(Place::Pack), path, [&](Place place, const char* at, const char*) {
        handle = place == Place::Pack ? OpenInPack(at, g_file->packFile) : OpenLooseFile(at);
        return handle != nullptr;
    });
    return handle;
}

KestFileHandle* KestFile::OpenLooseFile(const char* path)
{
    KestSystemCore::ResetCurrentDirectory();
    const plat::FileHandle file = plat::OpenExistingForUpdate(path);
    if (file == plat::kInvalidFile) return nullptr;
    plat::FileTimes times{};
    plat::GetFileTimes(file, &times);
    auto* handle = static_cast<KestFileHandle*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestFileHandle)));
    if (!handle) {
        plat::CloseFile(file);
        return nullptr;
    }
    *handle = KestFileHandle{file, 0, 0, plat::GetFileSize(file), times.creation, times.lastAccess, times.lastWrite};
    return handle;
}

void KestFile::Close(KestFileHandle* handle)
{
    if (!HeapHolds(handle)) return;
    if (handle->osHandle != plat::kInvalidFile) {
        plat::SetFileTimes(handle->osHandle,
                           plat::FileTimes{handle->creationTime, handle->lastAccessTime, handle->lastWriteTime});
        plat::CloseFile(handle->osHandle);
    }
    KestMemory::FreeQuiet(handle);
}

u32 KestFile::GetSize(const KestFileHandle* handle)
{
    return ValidHandle(handle) ? handle->size : 0;
}

u32 KestFile::GetPosition(const KestFileHandle* handle)
{
    if (!ValidHandle(handle)) return 0;
    return static_cast<u32>(plat::GetFilePosition(handle->osHandle) - handle->start);
}

u32 KestFile::Read(KestFileHandle* handle, u32 count, void* buffer)
{
    if (!ValidHandle(handle) || !buffer) return 0;
    const u32 left = BytesLeft(handle);
    return plat::ReadFile(handle->osHandle, buffer, count < left ? count : left);
}

u32 KestFile::Write(KestFileHandle* handle, u32 count, const void* buffer)
{
    if (!ValidHandle(handle) || !buffer) return 0;
    const u32 left = BytesLeft(handle);
    return plat::WriteFile(handle->osHandle, buffer, count < left ? count : left);
}

bool KestFile::Seek(KestFileHandle* handle, i32 offset, u32 origin)
{
    if (!ValidHandle(handle)) return false;
    const i64 current = static_cast<i64>(plat::GetFilePosition(handle->osHandle));
    const i64 start = handle->start;
    const i64 end = start + handle->size;
    i64 target = current;
    switch (origin) {
        case KestSeekOrigin::Current:
            target = current + offset;
            break;
        case KestSeekOrigin::Start:
            target = start + offset;
            break;
        case KestSeekOrigin::End:
            target = end + offset;
            break;
        default:
            break;
    }
    if (target < start || target > end) return false;
    return plat::SetFilePosition(handle->osHandle, static_cast<u64>(target));
}

bool KestFile::ExistsLoose(u32 kind, char* path, const char* name)
{
    path[0] = 0;
    if (!g_file || !IsSafeName(name)) return false;
    return Search(kind, name, u32(Place::Loose), path,
                  [](Place, const char* at, const char*) { return LoadLooseFile(at, nullptr, nullptr); });
}

bool KestFile::ExistsInPack(u32 kind, const char* name)
{
    if (!g_file || !IsSafeName(name)) return false;
    char path[KEST_FILE_PATH_SIZE];
    return Search(kind, name, u32(Place::Pack), path,
                  [](Place, const char* at, const char*) { return FoundInPack(at); });
}

bool KestFile::ExtractToTemp(u32 kind, const char* name, char* path)
{
    KestFileHandle* source = Open(kind, name);
    if (!source) return false;

    // The copy goes into the process's own temporary folder under the
    // name's last component, so no name can place it anywhere else.
    char folder[KEST_FILE_PATH_SIZE] = {};
    const std::string temp = plat::TempFolder();
    if (!temp.empty() && temp.size() < KEST_FILE_PATH_SIZE) ExpandLongPathName(temp.c_str(), folder);
    if (!folder[0]) std::strcpy(folder, ".\\");
    const char* separator = PathFindLastSeparator(name, true);
    const char* bare = separator ? separator + 1 : name;

    const int written = std::snprintf(path, KEST_FILE_PATH_SIZE, "%s\\%04u_%s", folder, g_file->tempCounter, bare);
    ++g_file->tempCounter;
    if (written < 0 || static_cast<u32>(written) >= KEST_FILE_PATH_SIZE || !bare[0]) {
        path[0] = 0;
        Close(source);
        return false;
    }
    const plat::FileHandle copy = plat::CreateAlways(path);
    if (copy == plat::kInvalidFile) {
        Close(source);
        return false;
    }
    u8 chunk[kCopyChunk];
    bool copied = true;
    for (;;) {
        const u32 n = Read(source, kCopyChunk, chunk);
        if (n == 0) break;
        if (plat::WriteFile(copy, chunk, n) != n) {
            copied = false;
            break;
        }
    }
    plat::CloseFile(copy);
    Close(source);
    // A copy that could not be written whole is no copy.
    if (!copied) plat::DeleteFile(path);
    return copied;
}
