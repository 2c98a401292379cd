// The file layer: the only way the engine reads its data. A file is named
// by a kind (a sub-folder number) and a name, and looked for in this order:
//   1 loose: data folder + base folder + name
//   2 pack:  base folder + name, in the pack file
//   3 loose: data folder + sub-folder[kind] + name
//   4 pack:  sub-folder[kind] + name, in the pack file
//   5 a resource of the program (Load only; this build has none)
//   6 loose: the bare name
// All paths are relative to the program's folder. Letter case does not
// matter in either place: pack keys are kept in upper case, and a loose
// name that does not exist as spelt finds the file whose name is the same
// ignoring ASCII letter case (the spelling on disk wins where both exist),
// so one name finds the same file loose and packed. Whole loads come back
// unpacked when they begin with "LZSS"; handles stream the bytes as stored.
//
// Names must stay inside the data folder and the program's folder: a name
// that starts with a separator or has a ".." component is found nowhere.
#pragma once

#include "KestTypes.h"
#include "platform/os/PlatFile.h"

inline constexpr u32 KEST_FILE_PATH_SIZE = 256;

// File kinds: the number of the sub-folder a file is looked for in. None
// looks in no sub-folder.
namespace KestFileKind {
enum : u32 {
    None = 0,
    Texture = 1,
    Model = 2,
    Shader = 3,
    Font = 4,
    Sound = 5,
    Music = 6,
    Audio = 7,
    Media = 8,
    Data = 9,
    Count = 10,
};
}  // namespace KestFileKind

// The sub-folder name of each kind, as the file layer starts and as the
// game configures it.
inline constexpr const char* KestSubFolderNames[KestFileKind::Count] = {
    "", "texture", "model", "shader", "font", "sound", "music", "audio", "media", "data",
};

// Every folder string ends in a backslash unless it is empty; the pack file
// name is kept as given.
struct KestFileBlock {
    char baseFolder[KEST_FILE_PATH_SIZE];
    char dataFolder[KEST_FILE_PATH_SIZE];
    char packFile[KEST_FILE_PATH_SIZE];
    char subFolder[KestFileKind::Count][KEST_FILE_PATH_SIZE];
    u32 tempCounter;  // numbers the temporary copies from 0000
};

// An open file: a loose file, or an entry of the pack file. Reads, writes
// and seeks stay inside [start, start + size) of the OS file.
struct KestFileHandle {
    plat::FileHandle osHandle;  // plat::kInvalidFile when none
    u32 inPack;
    u32 start;
    u32 size;
    i64 creationTime;  // the file's times at open, put back at Close
    i64 lastAccessTime;
    i64 lastWriteTime;
};

// Seek origins (not the C runtime's numbering).
namespace KestSeekOrigin {
enum : u32 {
    Current = 0,
    Start = 1,
    End = 2,
};
}  // namespace KestSeekOrigin

class KestFile {
public:
    static bool Initialize(KestFileBlock* block);
    static void Finalize();

    // Configuration.
    static void SetBaseFolder(const char* path);
    static void SetDataFolder(const char* folder, const char* packFile);
    static void SetSubFolder(u32 index, const char* name);

    // Whole files; the caller frees the buffer with KestMemory::FreeQuiet.
    // When nothing is found the outputs keep what the caller put in them.
    static bool Load(u32 kind, const char* name, void** buffer, u32* size);
    // With a null buffer pointer only tests that the file opens.
    static bool LoadLooseFile(const char* path, void** buffer, u32* size);
    static bool LoadFromResource(const char* name, const char* type, void** buffer, u32* size);
    // The "LZSS" hook: a buffer that begins with it is replaced by its
    // unpacked form (the packed block is freed); any other comes back as is.
    static bool Decode(void** buffer, u32* size);

    // Handles.
    static KestFileHandle* Open(u32 kind, const char* name);
    static KestFileHandle* OpenLooseFile(const char* path);
    static void Close(KestFileHandle* handle);
    static u32 GetSize(const KestFileHandle* handle);
    static u32 GetPosition(const KestFileHandle* handle);
    static u32 Read(KestFileHandle* handle, u32 count, void* buffer);
    static u32 Write(KestFileHandle* handle, u32 count, const void* buffer);
    static bool Seek(KestFileHandle* handle, i32 offset, u32 origin);

    // Existence. ExistsLoose leaves the path tried last in `path`
    // (KEST_FILE_PATH_SIZE bytes).
    static bool ExistsLoose(u32 kind, char* path, const char* name);
    static bool ExistsInPack(u32 kind, const char* name);

    // Copies the file to the process's temporary folder as
    // "<folder>\NNNN_<name>" (the name's last component) and returns that
    // path (KEST_FILE_PATH_SIZE bytes). The caller deletes the copy.
    static bool ExtractToTemp(u32 kind, const char* name, char* path);

    // The PACK archive.
    static u32 Crc32(const void* bytes, i32 length);
    static bool FindInPack(plat::FileHandle archive, const char* normalizedName, u32* offset, u32* size, u32* dataCrc);
    static bool LoadFromPack(const char* name, const char* packFile, void** buffer, u32* size);
    static KestFileHandle* OpenInPack(const char* name, const char* packFile);

    // Whether a name from data stays inside the folder it is looked up in.
    static bool IsSafeName(const char* name);

    // The failure block of this layer: " {", the red message, "} ".
    static void LogFailure(const char* message);
    static void LogAllocationFailure();
};
