// The score file "ed/Score.dat": five records of four little-endian int32
// (low, middle, high, character), best first, 80 bytes, no header. It is
// the player's record, so it is treated as outside input when read: the
// whole records of a file of up to 80 bytes replace as many leading
// entries (a short file's later entries keep their values; stray bytes
// after the last whole record are ignored), and a file with a part outside
// 0-9999 or longer than a table is no table the game wrote: it is kept for
// the player (moved aside to "ed/Score.dat.bad" before a new table is
// written, the table starting again from the defaults). It is only ever
// replaced whole, through a temporary file of its own beside it, and every
// read-modify-write holds a lock on "ed", so that two copies of the game
// never lose an update. A run recorded while the other copy holds the lock
// past the wait waits in memory and is written at the next chance: the
// next frames, the next record, or the end of the program. A copy of the
// game installed where its player may not write keeps the table in the
// player's own data folder instead (see ScoreFiles).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "GameState.h"
#include "HighScore.h"
#include "KestBytes.h"
#include "KestLog.h"
#include "KestPlatformSeam.h"
#include "KestSystem.h"
#include "Score.h"
#include "platform/os/PlatText.h"

HighScoreEntry HighScoreTable[HIGH_SCORE_ENTRIES] = {};

namespace {

constexpr const char* kProgramFolder = "ed";
constexpr const char* kFileName = "Score.dat";
constexpr const char* kCaption = ".dat";
constexpr size_t kEntryBytes = sizeof(HighScoreEntry);
constexpr size_t kFileBytes = kEntryBytes * HIGH_SCORE_ENTRIES;
// Only runs without a continue end in 0 (each continue adds 1).
constexpr i32 kContinueModulus = 10;

constexpr HighScoreEntry kDefaults[HIGH_SCORE_ENTRIES] = {
    {0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 2000, 0, 0}, {0, 1000, 0, 1},
};

// Where the table lives, in engine form: "ed" beside the program while this
// user may write into it (a copy the player built or unpacked), else the
// player's own data folder ($XDG_DATA_HOME/orvellis, or
// ~/.local/share/orvellis), so that a copy installed read-only still keeps
// its scores. That folder starts without a file, and the title makes one
// with the default table. With no such folder the table stays in "ed",
// whose boxes then say that it cannot be written.
struct ScoreFiles {
    std::string folder;
    std::string path;
    bool own = false;  // the player's data folder
};

ScoreFiles ScoreFilesNow()
{
    const ScoreFiles beside = {kProgramFolder, std::string(kProgramFolder) + "/" + kFileName, false};
    // Only a folder that is there and refuses this user moves the table: a
    // copy without "ed" lacks its stage tables too, and says so.
    if (access(kProgramFolder, W_OK) == 0 || (errno != EACCES && errno != EROFS)) return beside;
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    }
    if (base.empty()) return beside;
    const std::string os = base + "/orvellis";
    std::error_code error;
    std::filesystem::create_directories(os, error);
    if (error || access(os.c_str(), W_OK) != 0) return beside;
    // A name the engine's text cannot hold would name another folder.
    const std::string folder = plat::Utf8ToCp932(os);
    if (plat::Cp932ToUtf8(folder) != os) return beside;
    return {folder, folder + "/" + kFileName, true};
}

enum class ReadResult {
    Read,        // the file's records are in the table
    Missing,     // there is no file
    Unreadable,  // there is something, but it could not be read
    Damaged,     // the file was read, but holds no table this game wrote
};

// The boxes of one read-modify-write, shown once the lock is given back:
// a box waits for the player, and the other copy must not wait with it.
void ShowBox(const char* text)
{
    KestSystem::MessageBox(KestSeam::kBoxOk, kCaption, "%s", text);
}

struct PendingBoxes {
    const char* text[2] = {};
    u32 count = 0;
    void Add(const char* box) { text[count++] = box; }
    void Show() const
    {
        for (u32 i = 0; i < count; ++i) ShowBox(text[i]);
    }
};

constexpr const char* kUnreadableBox = "読み込み不能";
constexpr const char* kUnwritableBox = "書き込み不能";

// Runs recorded while the other copy held the lock past the wait, best
// first: a run below five others can enter no table they enter.
HighScoreEntry s_waiting[HIGH_SCORE_ENTRIES] = {};
i32 s_waitingCount = 0;
// Below every run, so that a new one always finds its place.
constexpr HighScoreEntry kNoRun = {-1, -1, -1, 0};

bool PartInRange(i32 part)
{
    return part >= 0 && part < kScorePartBase;
}

bool Beats(const ScoreValue& s, const HighScoreEntry& e)
{
    if (e.high != s.high) return e.high < s.high;
    if (e.middle != s.middle) return e.middle < s.middle;
    return e.low < s.low;
}

// A run into a table at its place: the first entry it beats and those
// after move one down, the last dropping out. False when it beats none.
bool Place(HighScoreEntry* table, i32 count, const HighScoreEntry& run)
{
    for (i32 i = 0; i < count; ++i) {
        if (!Beats({run.low, run.middle, run.high}, table[i])) continue;
        for (i32 j = count - 1; j > i; --j) table[j] = table[j - 1];
        table[i] = run;
        return true;
    }
    return false;
}

// The file's whole records over the leading entries of a table; the later
// entries keep their values, and bytes after the last whole record are
// ignored. A record with a part outside 0-9999, or more bytes than a
// table, is no table the game wrote and leaves `out` as it was.
bool DecodeTable(const u8* bytes, size_t size, HighScoreEntry* out)
{
    if (size > kFileBytes) return false;
    const size_t records = size / kEntryBytes;
    HighScoreEntry table[HIGH_SCORE_ENTRIES];
    for (size_t r = 0; r < records; ++r) {
        const u8* p = bytes + r * kEntryBytes;
        HighScoreEntry& entry = table[r];
        entry = {static_cast<i32>(KestReadU32LE(p)), static_cast<i32>(KestReadU32LE(p + 4)),
                 static_cast<i32>(KestReadU32LE(p + 8)), static_cast<i32>(KestReadU32LE(p + 12))};
        if (!PartInRange(entry.low) || !PartInRange(entry.middle) || !PartInRange(entry.high)) return false;
    }
    std::copy(table, table + records, out);
    return true;
}

// The file into the table. Only a file that cannot be opened wants the
// box; one that holds no table the game wrote is logged, and the table
// begins again from the defaults.
ReadResult ReadInto(const ScoreFiles& files, HighScoreEntry* table)
{
    const char* path = files.path.c_str();
    // One byte more than the file should hold tells a longer file apart.
    u8 bytes[kFileBytes + 1];
    size_t size = 0;
    const int error = KestSeam::ReadOutsideFile(path, bytes, sizeof bytes, &size);
    if (error != 0) {
        KestLog::WriteRed("ハイスコアファイルを読めません [ %s : %s ]", path, std::strerror(error));
        return error == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    if (!DecodeTable(bytes, size, table)) {
        KestLog::WriteRed("ハイスコアファイルが壊れています [ %s : %zu バイト ]", path, size);
        // Kept aside by the next record.
        std::memcpy(table, kDefaults, sizeof kDefaults);
        return ReadResult::Damaged;
    }
    return ReadResult::Read;
}

bool AllZero(const HighScoreEntry* table)
{
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        const HighScoreEntry& e = table[i];
        if (e.low != 0 || e.middle != 0 || e.high != 0 || e.character != 0) return false;
    }
    return true;
}

// The table over the file, whole or not at all.
bool WriteFrom(const ScoreFiles& files, const HighScoreEntry* table, PendingBoxes* boxes)
{
    const char* path = files.path.c_str();
    if (AllZero(table)) {
        KestLog::WriteRed("ハイスコアが空のため書き込みません [ %s ]", path);
        return false;
    }
    u8 bytes[kFileBytes];
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        u8* p = bytes + static_cast<size_t>(i) * kEntryBytes;
        KestWriteU32LE(p, static_cast<u32>(table[i].low));
        KestWriteU32LE(p + 4, static_cast<u32>(table[i].middle));
        KestWriteU32LE(p + 8, static_cast<u32>(table[i].high));
        KestWriteU32LE(p + 12, static_cast<u32>(table[i].character));
    }
    const int error = KestSeam::ReplaceOutsideFile(path, bytes, sizeof bytes);
    if (error != 0) {
        boxes->Add(kUnwritableBox);
        KestLog::WriteRed("ハイスコアファイルに書き込めません [ %s : %s ]", path, std::strerror(error));
    }
    return error == 0;
}

void ReportNoLock(const ScoreFiles& files, const KestSeam::FolderLock& lock, PendingBoxes* boxes)
{
    boxes->Add(kUnwritableBox);
    KestLog::WriteRed("ハイスコアファイルのフォルダをロックできません [ %s : %s ]", files.folder.c_str(),
                      std::strerror(lock.error()));
}

// Memory shows every run, written or not.
void PlaceWaiting()
{
    for (i32 i = 0; i < s_waitingCount; ++i) Place(HighScoreTable, HIGH_SCORE_ENTRIES, s_waiting[i]);
}

// The waiting runs into the file: the lock, the file read into the table,
// every waiting run placed in it, the table written back. When the other
// copy holds the lock past `waitMs`, the runs go on waiting (unless this is
// the last chance); `quiet` then reads and says nothing, for the tries of
// every frame.
void WriteWaiting(int waitMs, bool quiet, bool last)
{
    PendingBoxes boxes;
    const ScoreFiles files = ScoreFilesNow();
    const char* path = files.path.c_str();
    {
        const KestSeam::FolderLock lock(files.folder.c_str(), waitMs);
        const bool busy = !lock.held() && lock.error() == EWOULDBLOCK;
        if (busy && quiet) return;
        const ReadResult read = ReadInto(files, HighScoreTable);
        if (read == ReadResult::Missing || read == ReadResult::Unreadable) boxes.Add(kUnreadableBox);
        PlaceWaiting();
        if (busy && !last) {
            KestLog::WriteRed("ハイスコアファイルのフォルダが使用中のため後で書き込みます [ %s ]", files.folder.c_str());
            boxes.Show();
            return;
        }
        s_waitingCount = 0;
        if (read == ReadResult::Unreadable) {
            // Whatever could not be read stays the player's: the runs stay
            // in memory until the next read.
            KestLog::WriteRed("ハイスコアファイルを読めなかったため書き込みません [ %s ]", path);
        } else if (!lock.held()) {
            ReportNoLock(files, lock, &boxes);
        } else if (read == ReadResult::Damaged) {
            std::string aside;
            const int error = KestSeam::MoveOutsideFileAside(path, &aside);
            if (error != 0) {
                KestLog::WriteRed("壊れたハイスコアファイルを退避できないため書き込みません [ %s : %s ]", path,
                                  std::strerror(error));
            } else {
                KestLog::WriteRed("壊れたハイスコアファイルを退避しました [ %s ]", aside.c_str());
                WriteFrom(files, HighScoreTable, &boxes);
            }
        } else {
            WriteFrom(files, HighScoreTable, &boxes);
        }
    }
    boxes.Show();
}

}  // namespace

bool HighScore_ReadFile()
{
    const ReadResult read = ReadInto(ScoreFilesNow(), HighScoreTable);
    PlaceWaiting();
    if (read == ReadResult::Missing || read == ReadResult::Unreadable) ShowBox(kUnreadableBox);
    return read == ReadResult::Read;
}

void HighScore_CreateFile()
{
    PendingBoxes boxes;
    const ScoreFiles files = ScoreFilesNow();
    const char* path = files.path.c_str();
    if (files.own) KestLog::Write("ハイスコアファイル : %s (プログラムのフォルダには書き込めません)", path);
    {
        const KestSeam::FolderLock lock(files.folder.c_str());
        // A writer that was killed left its temporary; no live one writes
        // while the lock is held.
        if (lock.held()) KestSeam::RemoveLeftOverTemporaries(path);
        size_t size = 0;
        const int error = KestSeam::ReadOutsideFile(path, nullptr, 0, &size);
        if (error == 0) return;
        if (error != ENOENT) {
            // Only a file that is not there is made anew; anything else in
            // its place keeps what the player had.
            KestLog::WriteRed("ハイスコアファイルを開けません [ %s : %s ]", path, std::strerror(error));
            return;
        }
        std::memcpy(HighScoreTable, kDefaults, sizeof kDefaults);
        if (lock.held()) {
            WriteFrom(files, HighScoreTable, &boxes);
        } else {
            ReportNoLock(files, lock, &boxes);
        }
    }
    boxes.Show();
}

void HighScore_Record()
{
    // Gains land on the low part, and the run may end before the stage
    // frame carried the last of them.
    const ScoreValue score = Score_Carried(Score);
    if (score.low % kContinueModulus != 0) return;
    const HighScoreEntry run = {score.low, score.middle, score.high, CharaNo};
    if (s_waitingCount < HIGH_SCORE_ENTRIES) s_waiting[s_waitingCount++] = kNoRun;
    Place(s_waiting, s_waitingCount, run);
    WriteWaiting(KestSeam::kFolderLockWaitMs, false, false);
}

void HighScore_WriteWaiting(bool last)
{
    if (s_waitingCount == 0) return;
    if (last) {
        WriteWaiting(KestSeam::kFolderLockWaitMs, false, true);
    } else {
        WriteWaiting(0, true, false);
    }
}
