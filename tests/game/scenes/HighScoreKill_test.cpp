// label: game
// The score file while the process is killed at random moments: a child
// records ever better runs through the game's own HighScore_Record and is
// killed with SIGKILL after a short random delay, again and again; after
// every kill "ed/Score.dat" holds a whole table, the one before the last
// record or one the child wrote since, never a shorter or mixed one.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "GameState.h"
#include "HighScore.h"
#include "KestBytes.h"
#include "Score.h"

namespace fs = std::filesystem;

namespace {

constexpr i32 kPartBase = 10000;
constexpr size_t kFileBytes = sizeof(HighScoreEntry) * HIGH_SCORE_ENTRIES;

i64 TotalOf(const HighScoreEntry& e)
{
    return (i64{e.high} * kPartBase + e.middle) * kPartBase + e.low;
}

// The record a run of `total` points makes; the character follows from
// the score, so the table after any number of records is known.
HighScoreEntry EntryOf(i64 total)
{
    return {static_cast<i32>(total % kPartBase), static_cast<i32>(total / kPartBase % kPartBase),
            static_cast<i32>(total / kPartBase / kPartBase), static_cast<i32>(total / 10 % 3)};
}

struct Table {
    HighScoreEntry e[HIGH_SCORE_ENTRIES];
    bool operator==(const Table& o) const { return std::memcmp(e, o.e, sizeof e) == 0; }
};

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

Table Parse(const std::string& bytes)
{
    Table t{};
    for (i32 i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        const u8* p = reinterpret_cast<const u8*>(bytes.data()) + i * sizeof(HighScoreEntry);
        t.e[i] = {static_cast<i32>(KestReadU32LE(p)), static_cast<i32>(KestReadU32LE(p + 4)),
                  static_cast<i32>(KestReadU32LE(p + 8)), static_cast<i32>(KestReadU32LE(p + 12))};
    }
    return t;
}

// `table` after the child's records of top + 10, top + 20, ... up to `top`.
Table After(Table table, i64 top)
{
    for (i64 total = TotalOf(table.e[0]) + 10; total <= top; total += 10) {
        for (i32 j = HIGH_SCORE_ENTRIES - 1; j > 0; --j) table.e[j] = table.e[j - 1];
        table.e[0] = EntryOf(total);
    }
    return table;
}

// Runs `work` in a child whose current folder is `folder`: the game writes
// beside the current folder, and this process keeps its own (which may even
// be gone, when an earlier test of the process ran in a folder it then
// removed).
bool RunInFolder(const std::string& folder, void (*work)())
{
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(2);
        work();
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The child: records a run 10 points above the best, for ever; it says on
// `ready` when it has read the table and starts recording.
[[noreturn]] void RecordForEver(const std::string& folder, int ready)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(folder.c_str()) != 0) _exit(2);
    if (!HighScore_ReadFile()) _exit(3);
    const char byte = 1;
    if (write(ready, &byte, 1) != 1) _exit(4);
    for (;;) {
        const i64 total = TotalOf(HighScoreTable[0]) + 10;
        const HighScoreEntry e = EntryOf(total);
        Score = {e.low, e.middle, e.high};
        CharaNo = e.character;
        HighScore_Record();
    }
}

class HighScoreKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvellis-score-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::create_directory(folder_ + "/ed");
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string folder_;
};

TEST_F(HighScoreKill, EveryKillLeavesTheOldTableOrANewOneWhole)
{
    // The title's default table to start from.
    ASSERT_TRUE(RunInFolder(folder_, [] {
        for (HighScoreEntry& e : HighScoreTable) e = {};
        HighScore_CreateFile();
    }));
    const fs::path file = fs::path(folder_) / "ed" / "Score.dat";
    // What a killed writer leaves: its temporaries, which the title's
    // check removes.
    const auto leftOver = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(fs::path(folder_) / "ed"))
            n += e.path().filename().string().rfind("Score.dat.tmp", 0) == 0;
        return n;
    };
    std::string bytes = Read(file);
    ASSERT_EQ(bytes.size(), kFileBytes);
    Table table = Parse(bytes);

    constexpr int kKills = 250;
    std::mt19937 random(28);
    std::uniform_int_distribution<int> delay(0, 3000);
    int midWrite = 0, changed = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ASSERT_TRUE(RunInFolder(folder_, [] { HighScore_CreateFile(); }));
        ASSERT_EQ(leftOver(), 0);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) RecordForEver(folder_, ready[1]);
        close(ready[1]);
        // The delays count from the child's first record, however long a
        // loaded machine takes to start it (10 s at most).
        pollfd started{ready[0], POLLIN, 0};
        char byte = 0;
        const bool began = poll(&started, 1, 10000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (began && kill % 10 == 9) {
            // Every tenth child lives until it has finished a record (10 s
            // at most), however slow the disk syncs.
            for (int wait = 0; wait < 10000 && Parse(Read(file)) == table; ++wait) usleep(1000);
        } else if (began) {
            // Mostly within a write or two.
            usleep(static_cast<useconds_t>(delay(random)));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << WEXITSTATUS(status);
        if (leftOver() > 0) ++midWrite;

        bytes = Read(file);
        ASSERT_EQ(bytes.size(), kFileBytes);
        const Table now = Parse(bytes);
        const i64 top = TotalOf(now.e[0]);
        ASSERT_GE(top, TotalOf(table.e[0]));
        ASSERT_EQ(top % 10, 0);
        ASSERT_TRUE(now == After(table, top)) << "a table no record wrote";
        if (!(now == table)) ++changed;
        table = now;
    }
    // The kills fell inside writes and between them, and the records went on.
    EXPECT_GT(midWrite, 0);
    EXPECT_GT(changed, 0);
    RecordProperty("kills_during_a_write", midWrite);
    RecordProperty("kills_after_new_records", changed);
}

}  // namespace
