// The game's configuration, its main function with the frame loop, and the
// hook the engine's window procedure offers every message to.
#include "Game.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Game3D.h"
#include "GameColours.h"
#include "GameKeys.h"
#include "HighScore.h"
#include "Kest3D.h"
#include "KestDebug.h"
#include "KestFile.h"
#include "KestInput.h"
#include "KestPack.h"
#include "KestPlatformSeam.h"
#include "KestSound.h"
#include "KestSystem.h"
#include "Scene.h"
#include "Scenes.h"

namespace {

constexpr u32 kHeapSize = 0x4000000;
constexpr u32 kUseFlags = KEST_USE_DIRECT3D | KEST_USE_INPUT | KEST_USE_SOUND | KEST_USE_MUSIC;
constexpr i32 kFrameRate = 60;

// Bit 30 of a key-down's lParam marks a repeat of a key held down.
constexpr i64 kKeyRepeatBit = i64{1} << 30;

constexpr const char* kDataFolder = "data";
constexpr const char* kPackFile = "data.bin";

// Whether one directory record names data that lies in the file, after
// the directory.
bool EntryFits(const u8* record, u32 count, u64 fileSize)
{
    KestPackEntry entry;
    KestPack_DecodeEntry(record, &entry);
    const u64 dataStart = KEST_PACK_HEADER_SIZE + u64{count} * KEST_PACK_ENTRY_SIZE;
    return entry.offset >= dataStart && u64{entry.offset} + entry.size <= fileSize;
}

// Whether the pack file opens as an archive whose directory names at least
// one entry and reads whole, every entry's data inside the file: a head
// kept over a damaged directory finds nothing the game loads.
bool PackIsThere()
{
    const KestSeam::FileHandle file = KestSeam::OpenExisting(kPackFile);
    if (file == KestSeam::kInvalidFile) return false;
    const u64 fileSize = KestSeam::GetFileSize(file);
    u8 header[KEST_PACK_HEADER_SIZE];
    u32 count = 0;
    bool read = KestSeam::ReadFile(file, header, sizeof header) == sizeof header &&
                KestPack_ReadHeader(header, fileSize, &count) && count > 0;
    // The directory in chunks on the stack; the header check has bounded
    // the count by the file's size.
    constexpr u32 kChunk = 64;
    u8 records[kChunk * KEST_PACK_ENTRY_SIZE];
    for (u32 done = 0; read && done < count;) {
        const u32 n = std::min(count - done, kChunk);
        read = KestSeam::ReadFile(file, records, n * KEST_PACK_ENTRY_SIZE) == n * KEST_PACK_ENTRY_SIZE;
        for (u32 i = 0; read && i < n; ++i) read = EntryFits(records + i * KEST_PACK_ENTRY_SIZE, count, fileSize);
        done += n;
    }
    KestSeam::CloseFile(file);
    return read;
}

// Whether the data folder holds a file in one of the game's sub-folders:
// a folder named "data" alone, or one holding only something else, is no
// data the game can use.
bool FolderIsThere()
{
    std::error_code error;
    for (u32 kind = KestFileKind::Texture; kind <= KestFileKind::Data; ++kind) {
        const std::filesystem::path sub = std::filesystem::path(kDataFolder) / KestSubFolderNames[kind];
        for (std::filesystem::directory_iterator it(sub, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error)) return true;
        }
    }
    return false;
}

// The game's data lies in the data folder or the pack beside the program.
// Without either, every picture, sound and model would fail one by one and
// leave a black, silent window: the start fails at once and says why.
bool DataIsThere()
{
    if (FolderIsThere() || PackIsThere()) return true;
    KestSystem::MessageBox(KestSeam::kBoxOk | KestSeam::kBoxIconError, "ERROR", "%s",
                           "ゲームのデータが見つかりません\n"
                           "プログラムと同じフォルダに data フォルダか data.bin を置いてください");
    return false;
}

}  // namespace

bool Game_Configure()
{
    KestSystem::SetWorkMemory(kHeapSize, true);
    KestSystem::SetTitle("ORVELLIS");
    KestSystem::SetScreenSize(static_cast<u32>(kScreen.w), static_cast<u32>(kScreen.h), true);
    KestSystem::ShowMouseCursor();
    KestSystem::SetUseFlags(kUseFlags);
    KestFile::SetDataFolder(kDataFolder, kPackFile);
    for (u32 kind = KestFileKind::Texture; kind <= KestFileKind::Data; ++kind)
        KestFile::SetSubFolder(kind, KestSubFolderNames[kind]);
    return DataIsThere();
}

bool Game_Start()
{
    // The dispatcher runs the game's scenes; also the end after a failed
    // start releases the first scene through it.
    Scene_SetTable(GameScenes);
    if (!KestSystem::Start()) return false;
    KestSound::LoadOggDriver("Virel.dll");
    Game_Setup3D();
    Scene_Init();
    Game_SetupKeys();
    return true;
}

void Game_Frame()
{
    HighScore_WriteWaiting(false);
    KestSystem::SyncFrame(kFrameRate);
    Kest3D::Clear(KestClear::Target | KestClear::ZBuffer, 0xFF000000, 1.0f, 0, nullptr);
    KestInput::Refresh();
    Scene_Move();
    // The move runs in every frame; a device that cannot draw only skips the draw.
    if (Kest3D::BeginScene()) {
        Scene_Draw();
        Kest3D::EndScene();
    }
    Kest3D::Present(nullptr);
}

void Game_End()
{
    // Also after a failed start: the scene's release meets handles that
    // were never made, which are -1 and touch nothing. A run still waiting
    // for the score file's folder has its last chance.
    HighScore_WriteWaiting(true);
    Scene_Release();
    KestDebug::CloseWindow();
    KestSystem::Shutdown();
}

int Game_Main(int /*argc*/, char** /*argv*/)
{
    if (Game_Start()) {
        while (KestSystem::PumpMessages(false)) Game_Frame();
    }
    Game_End();
    return 0;
}

bool Game_MessageHook(u32 message, u64 wParam, i64 lParam)
{
    if (message == KestWM::KeyDown) {
        if (wParam == KestVK::Escape) KestSystem::Exit();
        // F1 held down repeats its key-down; only the press switches, so
        // the device is not reset again and again.
        if (wParam == KestVK::F1 && (lParam & kKeyRepeatBit) == 0) KestSystem::ToggleScreenMode();
    }
    return true;
}
