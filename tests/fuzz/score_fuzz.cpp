// Fuzzes the score file "ed/Score.dat": the input is the file. It is read
// as the high-score scene reads it, then a run is recorded over it. Only
// one to five whole possible records are ever taken (over the leading
// entries); whatever else the file held stays the player's, as it was or
// moved aside byte for byte, the table starting from the defaults, and the
// file written is always a whole table best first.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GameState.h"
#include "HighScore.h"
#include "KestBytes.h"
#include "Score.h"
#include "platform/window/PlatMessageBox.h"

namespace {

constexpr size_t kFileBytes = sizeof(HighScoreEntry) * HIGH_SCORE_ENTRIES;

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

std::string Read(const char* path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char chunk[256];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

void Write(const char* path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// At most five records, each whole one with parts 0-9999 (bytes after the
// last whole record do not count).
bool PossibleRecords(const std::string& bytes)
{
    if (bytes.size() > kFileBytes) return false;
    for (size_t r = 0; r < bytes.size() / sizeof(HighScoreEntry); ++r) {
        const u8* p = reinterpret_cast<const u8*>(bytes.data()) + r * sizeof(HighScoreEntry);
        for (size_t part = 0; part < 3; ++part) {
            const i32 value = static_cast<i32>(KestReadU32LE(p + 4 * part));
            if (value < 0 || value > 9999) return false;
        }
    }
    return true;
}

// A table the game could have written: five possible records.
bool WholeTable(const std::string& bytes)
{
    return bytes.size() == kFileBytes && PossibleRecords(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        plat::SetMessageBoxAuto(true);
        // Every record syncs the file to disk: in memory where there is room.
        char shm[] = "/dev/shm/kest-fuzz-score-XXXXXX";
        char tmp[] = "/tmp/kest-fuzz-score-XXXXXX";
        const char* folder = mkdtemp(shm) ? shm : mkdtemp(tmp);
        if (!folder || chdir(folder) != 0 || mkdir("ed", 0700) != 0) std::abort();
        return true;
    }();
    (void)started;
    unlink("ed/Score.dat.bad");
    const std::string input(reinterpret_cast<const char*>(data), size);
    Write("ed/Score.dat", data, size);

    // The scene's read: possible records are taken over the leading
    // entries and the later ones keep their values; anything else starts
    // the table from the defaults.
    const HighScoreEntry kept = {7, 7, 7, 1};
    for (HighScoreEntry& e : HighScoreTable) e = kept;
    const bool read = HighScore_ReadFile();
    Check(read == PossibleRecords(input));
    if (read) {
        const size_t records = input.size() / sizeof(HighScoreEntry);
        Check(std::memcmp(HighScoreTable, input.data(), records * sizeof(HighScoreEntry)) == 0);
        for (size_t i = records; i < HIGH_SCORE_ENTRIES; ++i)
            Check(std::memcmp(&HighScoreTable[i], &kept, sizeof kept) == 0);
    } else {
        for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i)
            Check(HighScoreTable[i].low == 0 && HighScoreTable[i].middle == 5000 - 1000 * i);
    }

    // A run from the input's last bytes, recorded over the file.
    const u32 low = size >= 4 ? KestReadU32LE(data + size - 4) % 10000 : 0;
    const u32 middle = size >= 8 ? KestReadU32LE(data + size - 8) % 10000 : 0;
    Score = {static_cast<i32>(low), static_cast<i32>(middle), size >= 9 ? data[size - 9] % 3 : 0};
    CharaNo = size >= 10 ? data[size - 10] % 3 : 0;
    HighScore_Record();
    const std::string now = Read("ed/Score.dat");
    bool emptyTable = true;
    for (const HighScoreEntry& e : HighScoreTable)
        emptyTable = emptyTable && e.low == 0 && e.middle == 0 && e.high == 0 && e.character == 0;
    if (low % 10 != 0) {
        Check(now == input);  // a run with a continue touches nothing
    } else if (emptyTable) {
        // Zero records read over the table and a run of nothing leave a
        // table of zeros, which is never written: the file stays as it was.
        Check(read && now == input);
    } else {
        Check(WholeTable(now));
        if (!read) Check(Read("ed/Score.dat.bad") == input);
    }
    // Nothing but the file and its copy aside: no temporary is left behind.
    DIR* ed = opendir("ed");
    while (const dirent* e = readdir(ed)) {
        const std::string name = e->d_name;
        Check(name == "." || name == ".." || name == "Score.dat" || name == "Score.dat.bad");
    }
    closedir(ed);
    return 0;
}
