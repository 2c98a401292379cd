// The score file "ed/Score.dat": five records of four little-endian int32
// (low, middle, high, character), best first, 80 bytes, no header. It is
// the player's record, so it is treated as outside input when read: only a
// regular file of one to five whole possible records, best first, is taken
// (a shorter one replaces the leading entries), and anything else is kept
// for the player (moved aside to "ed/Score.dat.bad" before a new table is
// written, the table starting again from the defaults). It is only ever
// replaced whole, through a temporary file of its own beside it, and every
// read-modify-write holds a lock on "ed", so that two copies of the game
// never lose an update.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "GameState.h"
#include "HighScore.h"
#include "KestBytes.h"
#include "KestLog.h"
#include "KestPlatformSeam.h"
#include "KestSystem.h"
#include "Score.h"

HighScoreEntry HighScoreTable[HIGH_SCORE_ENTRIES] = {};

namespace {

constexpr const char* kFolder = "ed";
constexpr const char* kPath = "ed/Score.dat";
constexpr const char* kCaption = ".dat";
constexpr size_t kEntryBytes = sizeof(HighScoreEntry);
constexpr size_t kFileBytes = kEntryBytes * HIGH_SCORE_ENTRIES;
// Only runs without a continue end in 0 (each continue adds 1).
constexpr i32 kContinueModulus = 10;

constexpr HighScoreEntry kDefaults[HIGH_SCORE_ENTRIES] = {
    {0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 2000, 0, 0}, {0, 1000, 0, 1},
};

enum class ReadResult {
    Read,        // the file's five records are in the table
    Missing,     // there is no file
    Unreadable,  // there is something, but it could not be read
    Damaged,     // the file was read, but holds no table this game wrote
};

void ShowBox(const char* text)
{
    KestSystem::MessageBox(KestSeam::kBoxOk, kCaption, "%s", text);
}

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

// The file's bytes over the leading entries of a table: one to five whole
// records, each part 0-9999, best first. Anything else is no table the
// game wrote (a damaged or foreign file) and leaves `out` as it was. The
// entries after a short file's records keep their values, except any that
// would rank above the record before it: the table stays best first, as
// every table written back must be.
bool DecodeTable(const u8* bytes, size_t size, HighScoreEntry* out)
{
    if (size == 0 || size > kFileBytes || size % kEntryBytes != 0) return false;
    const size_t records = size / kEntryBytes;
    HighScoreEntry table[HIGH_SCORE_ENTRIES];
    std::memcpy(table, out, sizeof table);
    for (size_t r = 0; r < HIGH_SCORE_ENTRIES; ++r) {
        HighScoreEntry& entry = table[r];
        if (r < records) {
            const u8* p = bytes + r * kEntryBytes;
            entry = {static_cast<i32>(KestReadU32LE(p)), static_cast<i32>(KestReadU32LE(p + 4)),
                     static_cast<i32>(KestReadU32LE(p + 8)), static_cast<i32>(KestReadU32LE(p + 12))};
            if (!PartInRange(entry.low) || !PartInRange(entry.middle) || !PartInRange(entry.high)) return false;
            if (r > 0 && Beats({entry.low, entry.middle, entry.high}, table[r - 1])) return false;
        } else if (r > 0 && Beats({entry.low, entry.middle, entry.high}, table[r - 1])) {
            entry = {};
        }
    }
    std::memcpy(out, table, sizeof table);
    return true;
}

ReadResult ReadInto(HighScoreEntry* table)
{
    // One byte more than the file should hold tells a longer file apart.
    u8 bytes[kFileBytes + 1];
    size_t size = 0;
    const int error = KestSeam::ReadOutsideFile(kPath, bytes, sizeof bytes, &size);
    if (error != 0) {
        ShowBox("読み込み不能");
        KestLog::WriteRed("ハイスコアファイルを読めません [ %s : %s ]", kPath, std::strerror(error));
        return error == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    if (!DecodeTable(bytes, size, table)) {
        ShowBox("読み込み不能");
        KestLog::WriteRed("ハイスコアファイルが壊れています [ %s : %zu バイト ]", kPath, size);
        // Kept aside by the next record; the table begins again as for a
        // file that is not there.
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
bool WriteFrom(const HighScoreEntry* table)
{
    if (AllZero(table)) {
        KestLog::WriteRed("ハイスコアが空のため書き込みません [ %s ]", kPath);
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
    const int error = KestSeam::ReplaceOutsideFile(kPath, bytes, sizeof bytes);
    if (error != 0) {
        ShowBox("書き込み不能");
        KestLog::WriteRed("ハイスコアファイルに書き込めません [ %s : %s ]", kPath, std::strerror(error));
    }
    return error == 0;
}

void ReportNoLock(const KestSeam::FolderLock& lock)
{
    ShowBox("書き込み不能");
    KestLog::WriteRed("ハイスコアファイルのフォルダをロックできません [ %s : %s ]", kFolder,
                      std::strerror(lock.error()));
}

}  // namespace

bool HighScore_ReadFile()
{
    return ReadInto(HighScoreTable) == ReadResult::Read;
}

void HighScore_CreateFile()
{
    const KestSeam::FolderLock lock(kFolder);
    // A writer that was killed left its temporary; no live one writes
    // while the lock is held.
    if (lock.held()) KestSeam::RemoveLeftOverTemporaries(kPath);
    size_t size = 0;
    const int error = KestSeam::ReadOutsideFile(kPath, nullptr, 0, &size);
    if (error == 0) return;
    if (error != ENOENT) {
        // Only a file that is not there is made anew; anything else in its
        // place keeps what the player had.
        KestLog::WriteRed("ハイスコアファイルを開けません [ %s : %s ]", kPath, std::strerror(error));
        return;
    }
    std::memcpy(HighScoreTable, kDefaults, sizeof kDefaults);
    if (!lock.held()) {
        ReportNoLock(lock);
        return;
    }
    WriteFrom(HighScoreTable);
}

void HighScore_Record()
{
    // Gains land on the low part, and the run may end before the stage
    // frame carried the last of them.
    const ScoreValue score = Score_Carried(Score);
    if (score.low % kContinueModulus != 0) return;

    const KestSeam::FolderLock lock(kFolder);
    const ReadResult read = ReadInto(HighScoreTable);
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        if (!Beats(score, HighScoreTable[i])) continue;
        for (i32 j = HIGH_SCORE_ENTRIES - 1; j > i; --j) HighScoreTable[j] = HighScoreTable[j - 1];
        HighScoreTable[i] = {score.low, score.middle, score.high, CharaNo};
        break;
    }
    // Whatever could not be read stays the player's: the new entry stays
    // in memory until the next read.
    if (read == ReadResult::Unreadable) {
        KestLog::WriteRed("ハイスコアファイルを読めなかったため書き込みません [ %s ]", kPath);
        return;
    }
    if (!lock.held()) {
        ReportNoLock(lock);
        return;
    }
    if (read == ReadResult::Damaged) {
        std::string aside;
        const int error = KestSeam::MoveOutsideFileAside(kPath, &aside);
        if (error != 0) {
            KestLog::WriteRed("壊れたハイスコアファイルを退避できないため書き込みません [ %s : %s ]", kPath,
                              std::strerror(error));
            return;
        }
        KestLog::WriteRed("壊れたハイスコアファイルを退避しました [ %s ]", aside.c_str());
    }
    WriteFrom(HighScoreTable);
}
