// label: game
// The high-score table: a finished run's place in it, the score file as
// the player's record (round trip; damaged, unreadable and unwritable
// files; planted links, left-over temporaries and another copy's lock), and
// scene 7's sliding rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "HighScore.h"
#include "KestSoundFixtures.h"
#include "Score.h"
#include "platform/gpu/PlatGpuShot.h"
#include "platform/os/PlatFile.h"

bool operator==(const HighScoreEntry& a, const HighScoreEntry& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void PrintTo(const HighScoreEntry& e, std::ostream* out)
{
    *out << "{" << e.low << ", " << e.middle << ", " << e.high << ", " << e.character << "}";
}

namespace {

using Table = std::vector<HighScoreEntry>;

const Table kDefaults = {{0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 2000, 0, 0}, {0, 1000, 0, 1}};

std::string Bytes(const Table& table)
{
    std::string bytes;
    for (const HighScoreEntry& e : table) {
        for (i32 v : {e.low, e.middle, e.high, e.character}) KestPutU32(bytes, static_cast<u32>(v));
    }
    return bytes;
}

Table Memory()
{
    return Table(HighScoreTable, HighScoreTable + HIGH_SCORE_ENTRIES);
}

class HighScoreTest : public GameHarness {
protected:
    // Runs happen without a scene; the score file lives in "ed/".
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_NONE;
        std::filesystem::create_directories(Ed());
    }
    std::string Ed() const { return Folder() + "/ed"; }
    std::string File() const { return Ed() + "/Score.dat"; }
    void WriteScoreFile(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }
    // The names in "ed/", sorted.
    std::vector<std::string> EdFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Ed())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string ScoreFile() const
    {
        std::ifstream in(File(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void Record(ScoreValue score, i32 chara)
    {
        Score = score;
        CharaNo = chara;
        HighScore_Record();
    }
};

TEST_F(HighScoreTest, ARunTakesItsPlaceInTheTableAndTheFile)
{
    struct Case {
        const char* what;
        ScoreValue score;
        Table expected;
    };
    const Case cases[] = {
        {"above all: first place, the rest move down",
         {10, 6000, 0},
         {{10, 6000, 0, 2}, {0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 2000, 0, 0}}},
        {"equal to entry 2 and above entry 3: place 3",
         {0, 3000, 0},
         {{0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 3000, 0, 2}, {0, 2000, 0, 0}}},
        {"beating only entry 4: it is replaced",
         {9990, 1000, 0},
         {{0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 2000, 0, 0}, {9990, 1000, 0, 2}}},
        {"below all: the file is written back unchanged", {9990, 999, 0}, kDefaults},
        {"a high part of 1 beats 9999 9999 in the parts below",
         {0, 0, 1},
         {{0, 0, 1, 2}, {0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 2000, 0, 0}}},
        {"gains not yet carried are carried before the compare",
         {12300, 9999, 0},
         {{2300, 0, 1, 2}, {0, 5000, 0, 0}, {0, 4000, 0, 1}, {0, 3000, 0, 2}, {0, 2000, 0, 0}}},
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            WriteScoreFile(Bytes(kDefaults));
            Record(c.score, 2);
            EXPECT_EQ(Memory(), c.expected);
            EXPECT_EQ(ScoreFile(), Bytes(c.expected));
        }
        EXPECT_TRUE(Boxes().empty());
    });
}

TEST_F(HighScoreTest, ARunWithAContinueIsNotRecorded)
{
    WriteScoreFile(Bytes(kDefaults));
    Boot([&] {
        Record({5, 9999, 9999}, 0);
        EXPECT_EQ(Memory(), Table(HIGH_SCORE_ENTRIES, HighScoreEntry{}));  // nothing was even read
        EXPECT_EQ(ScoreFile(), Bytes(kDefaults));
        // Carrying keeps the continue count: 10005 is still a run with one.
        Record({10005, 9999, 9999}, 0);
        EXPECT_EQ(ScoreFile(), Bytes(kDefaults));
    });
}

TEST_F(HighScoreTest, AFileTheGameDidNotWriteIsKeptForThePlayer)
{
    const Table file = {{10, 9000, 0, 1}, {20, 8000, 0, 2}, {30, 7000, 0, 0}, {40, 6000, 0, 1}, {50, 5500, 0, 2}};
    const std::string bytes = Bytes(file);
    // One bit of the file flipped.
    const auto flipped = [&](size_t byte, int bit) {
        std::string b = bytes;
        b[byte] = static_cast<char>(b[byte] ^ (1 << bit));
        return b;
    };
    std::string noise(80, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 97 + 31);
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"one record with a high part above 9999", Bytes({{0, 0, 10000, 0}})},
        {"more than 80 bytes", bytes + "trailing"},
        {"random bytes", noise},
        {"a low part turned negative", flipped(16 + 3, 7)},
        {"a middle part above 9999", flipped(4 + 1, 6)},
    };
    // What memory held before: the table starts from the defaults instead,
    // as for a file that is not there. The file opened, so no box.
    const Table before(HIGH_SCORE_ENTRIES, HighScoreEntry{10, 10, 0, 2});
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::remove(File() + ".bad");
            std::copy(before.begin(), before.end(), HighScoreTable);
            WriteScoreFile(c.content);
            EXPECT_FALSE(HighScore_ReadFile());
            EXPECT_EQ(Memory(), kDefaults);
            EXPECT_EQ(ScoreFile(), c.content);

            // The next record keeps the file aside, byte for byte, and
            // writes the default table with the run.
            std::copy(before.begin(), before.end(), HighScoreTable);
            Record({0, 9000, 0}, 1);
            std::ifstream aside(File() + ".bad", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), c.content);
            const Table expected = {{0, 9000, 0, 1}, kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3]};
            EXPECT_EQ(ScoreFile(), Bytes(expected));
            EXPECT_TRUE(HighScore_ReadFile());
        }
        // A second such file never replaces the first one kept aside.
        WriteScoreFile(Bytes({{0, 0, 0, 0}, {-1, 0, 0, 0}}));
        Record({0, 9500, 0}, 0);
        std::ifstream second(File() + ".bad2", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), Bytes({{0, 0, 0, 0}, {-1, 0, 0, 0}}));
        EXPECT_TRUE(std::filesystem::exists(File() + ".bad"));
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(Step());
    });
}

// A file of fewer than five whole records is read: its records replace the
// leading entries, the later ones keep their values in memory, and bytes
// after the last whole record are ignored; no box, nothing moved aside.
TEST_F(HighScoreTest, AShortFileReplacesTheLeadingEntries)
{
    const Table file = {{0, 9000, 0, 1}, {0, 8000, 0, 2}, {0, 7000, 0, 0}, {0, 6000, 0, 1}};
    const Table low = {{0, 900, 0, 0}, {0, 800, 0, 1}, {0, 700, 0, 2}, {0, 600, 0, 0}, {0, 500, 0, 1}};
    struct Case {
        const char* what;
        std::string content;
        Table memory, read;
    };
    const Case cases[] = {
        {"an empty file", "", low, low},
        {"one record", Bytes({file[0]}), low, {file[0], low[1], low[2], low[3], low[4]}},
        {"two records", Bytes({file[0], file[1]}), low, {file[0], file[1], low[2], low[3], low[4]}},
        {"two records and a half", Bytes(file).substr(0, 40), low, {file[0], file[1], low[2], low[3], low[4]}},
        {"four records and a stray byte", Bytes(file) + "x", low, {file[0], file[1], file[2], file[3], low[4]}},
        {"a stray byte alone", "x", low, low},
        {"two records below what memory held",
         Bytes({low[0], low[1]}),
         kDefaults,
         {low[0], low[1], kDefaults[2], kDefaults[3], kDefaults[4]}},
        {"the second record above the first", Bytes({low[1], low[0]}), low, {low[1], low[0], low[2], low[3], low[4]}},
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            WriteScoreFile(c.content);
            std::copy(c.memory.begin(), c.memory.end(), HighScoreTable);
            EXPECT_TRUE(HighScore_ReadFile());
            EXPECT_EQ(Memory(), c.read);

            // A run is placed in that table (before the first entry it
            // beats) and the whole table written, to be read back as it is.
            std::copy(c.memory.begin(), c.memory.end(), HighScoreTable);
            Record({0, 750, 0}, 2);
            Table expected = c.read;
            const auto place =
                std::find_if(expected.begin(), expected.end(), [](const HighScoreEntry& e) { return e.middle < 750; });
            expected.insert(place, HighScoreEntry{0, 750, 0, 2});
            expected.pop_back();
            EXPECT_EQ(ScoreFile(), Bytes(expected));
            EXPECT_TRUE(HighScore_ReadFile());
            EXPECT_EQ(Memory(), expected);
        }
        EXPECT_TRUE(Boxes().empty());
        EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));
    });
}

TEST_F(HighScoreTest, AFileThatCannotBeReadIsNeverReplaced)
{
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<bool()> kept;
    };
    const std::string file = File();
    const Case cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(file); },
         [&] { return std::filesystem::is_directory(file); }},
        // Opening it must not wait for a writer.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, [&] { return std::filesystem::is_fifo(file); }},
        {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", file); },
         [&] { return std::filesystem::is_symlink(file); }},
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            c.plant();
            const size_t boxes = Boxes().size();
            std::copy(kDefaults.begin(), kDefaults.end(), HighScoreTable);
            // The title leaves it alone; a record reads it, says so and
            // writes nothing.
            HighScore_CreateFile();
            EXPECT_EQ(Boxes().size(), boxes);
            Record({0, 9000, 0}, 1);
            ASSERT_EQ(Boxes().size(), boxes + 1);
            EXPECT_EQ(Boxes().back(), ".dat: 読み込み不能");
            EXPECT_TRUE(c.kept());
            EXPECT_FALSE(std::filesystem::exists(file + ".bad"));
            EXPECT_NE(Log().find("ハイスコアファイルを読めなかったため書き込みません"), std::string::npos);
            // The run is kept in memory, and the game goes on.
            EXPECT_EQ(HighScoreTable[0], (HighScoreEntry{0, 9000, 0, 1}));
            EXPECT_TRUE(Step());
            std::filesystem::remove(file);
        }
    });
}

TEST_F(HighScoreTest, AMissingFileIsWrittenFromMemoryButNeverAsZeros)
{
    Boot([&] {
        // Nothing in memory and no file: no empty file is made.
        Record({0, 0, 0}, 0);
        EXPECT_FALSE(std::filesystem::exists(File()));
        EXPECT_NE(Log().find("ハイスコアが空のため書き込みません"), std::string::npos);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], ".dat: 読み込み不能");

        Record({100, 0, 0}, 1);
        EXPECT_EQ(ScoreFile(), Bytes({{100, 0, 0, 1}, {}, {}, {}, {}}));
    });
}

TEST_F(HighScoreTest, AFailedWriteLeavesTheOldFileWholeAndIsReported)
{
    WriteScoreFile(Bytes(kDefaults));
    Boot([&] {
        // The disk takes only half the table: the write fails in the middle
        // (the log, longer already, takes no line meanwhile).
        struct rlimit was {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit half = was;
        half.rlim_cur = 40;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &half), 0);
        Record({0, 9000, 0}, 1);
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, ignored);

        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], ".dat: 書き込み不能");
        EXPECT_EQ(ScoreFile(), Bytes(kDefaults));
        EXPECT_EQ(EdFiles(), std::vector<std::string>{"Score.dat"});
        EXPECT_EQ(HighScoreTable[0], (HighScoreEntry{0, 9000, 0, 1}));
        EXPECT_TRUE(Step());

        // Once the disk takes it again the next run lands whole, on the
        // table read back from the file.
        Record({0, 9500, 0}, 0);
        EXPECT_EQ(ScoreFile().substr(0, 32), Bytes({{0, 9500, 0, 0}, {0, 5000, 0, 0}}));
        EXPECT_EQ(EdFiles(), std::vector<std::string>{"Score.dat"});
    });
}

TEST_F(HighScoreTest, TheWriterNeverFollowsAPlantedLinkAndCleansUpAfterAKilledOne)
{
    WriteScoreFile(Bytes(kDefaults));
    const std::string victim = Folder() + "/victim.txt";
    std::ofstream(victim) << "keep me";
    // Under the name the writer used to take, and under the names of its
    // temporaries: a link, and what a killed writer leaves.
    std::filesystem::create_symlink(victim, File() + ".tmp");
    std::ofstream(File() + ".tmp.k1ll3d00") << "half a tab";
    Boot([&] {
        Record({0, 9000, 0}, 1);
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
        EXPECT_EQ(ScoreFile().substr(0, 16), Bytes({{0, 9000, 0, 1}}));
        // The title's check clears what was left behind.
        HighScore_CreateFile();
        EXPECT_EQ(EdFiles(), std::vector<std::string>{"Score.dat"});
        EXPECT_TRUE(std::filesystem::exists(victim));
        EXPECT_TRUE(Boxes().empty());
    });
}

// The other copy of the game: it holds "ed" for its own record until this
// one has waited `releaseAfterMs` (never when negative). The waiting is
// counted in the lock's pauses, which take no real time here.
struct OtherCopy {
    int fd = -1;
    int releaseAfterMs = -1;
    int waitedMs = 0;
};
OtherCopy g_other;

void CountPause(int ms)
{
    g_other.waitedMs += ms;
    if (g_other.fd >= 0 && g_other.releaseAfterMs >= 0 && g_other.waitedMs >= g_other.releaseAfterMs) {
        close(g_other.fd);
        g_other.fd = -1;
    }
}

TEST_F(HighScoreTest, AnotherCopyInTheMiddleOfARecordIsWaitedForAndNeverOverwritten)
{
    plat::SetFolderLockPause(CountPause);
    Boot([&] {
        const auto holdEd = [&](int releaseAfterMs) {
            g_other = {open(Ed().c_str(), O_RDONLY | O_DIRECTORY), releaseAfterMs, 0};
            ASSERT_GE(g_other.fd, 0);
            ASSERT_EQ(flock(g_other.fd, LOCK_EX), 0);
        };
        // A slow record of the other copy (its file calls taking 150 ms
        // each, some 3 s in all): this one waits for it, then records.
        WriteScoreFile(Bytes(kDefaults));
        holdEd(3000);
        Record({0, 9000, 0}, 1);
        EXPECT_EQ(g_other.fd, -1) << "gave up after " << g_other.waitedMs << " ms";
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(ScoreFile().substr(0, 16), Bytes({{0, 9000, 0, 1}}));

        // A copy that holds it past the wait: the run enters the table in
        // memory and waits, without a box, tried once at every frame (the
        // frames' tries do not wait) until the lock is free.
        WriteScoreFile(Bytes(kDefaults));
        holdEd(-1);
        Record({0, 9500, 0}, 0);
        EXPECT_EQ(g_other.waitedMs, plat::kFolderLockWaitMs);
        EXPECT_EQ(HighScoreTable[0], (HighScoreEntry{0, 9500, 0, 0}));
        EXPECT_TRUE(Step(600));
        EXPECT_EQ(g_other.waitedMs, plat::kFolderLockWaitMs);
        EXPECT_EQ(ScoreFile(), Bytes(kDefaults));
        // The table scene reads the file, and still shows the run.
        EXPECT_TRUE(HighScore_ReadFile());
        EXPECT_EQ(HighScoreTable[0], (HighScoreEntry{0, 9500, 0, 0}));
        // The next record waits as long, and both runs wait.
        Record({0, 9600, 0}, 2);
        EXPECT_EQ(ScoreFile(), Bytes(kDefaults));
        EXPECT_EQ(Memory()[1], (HighScoreEntry{0, 9500, 0, 0}));
        close(g_other.fd);
        g_other.fd = -1;
        EXPECT_TRUE(Step());
        EXPECT_EQ(ScoreFile().substr(0, 48), Bytes({{0, 9600, 0, 2}, {0, 9500, 0, 0}, kDefaults[0]}));
        EXPECT_TRUE(Boxes().empty());

        // Held still when the program ends: the end waits for it once more.
        holdEd(plat::kFolderLockWaitMs + 100);
        Record({0, 9700, 0}, 1);
        EXPECT_NE(g_other.fd, -1);
        EXPECT_EQ(ScoreFile().substr(0, 16), Bytes({{0, 9600, 0, 2}}));
    });
    EXPECT_EQ(g_other.fd, -1);
    EXPECT_EQ(ScoreFile().substr(0, 32), Bytes({{0, 9700, 0, 1}, {0, 9600, 0, 2}}));
    EXPECT_TRUE(Boxes().empty());
    plat::SetFolderLockPause(nullptr);
}

// A copy that never lets go: the end's wait is bounded, and then the box
// says the run was not written.
TEST_F(HighScoreTest, ARunStillLockedOutAtTheEndIsReported)
{
    plat::SetFolderLockPause(CountPause);
    WriteScoreFile(Bytes(kDefaults));
    const int other = open(Ed().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    g_other = {};
    Boot([&] {
        Record({0, 9500, 0}, 0);
        EXPECT_TRUE(Step());
        EXPECT_TRUE(Boxes().empty());
    });
    EXPECT_EQ(g_other.waitedMs, 2 * plat::kFolderLockWaitMs);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ".dat: 書き込み不能");
    EXPECT_EQ(ScoreFile(), Bytes(kDefaults));
    close(other);
    plat::SetFolderLockPause(nullptr);
}

// Scene 7 on the null device: where the rows are drawn, frame by frame.
class HighScoreSceneTest : public HighScoreTest {
protected:
    void SetUp() override
    {
        HighScoreTest::SetUp();
        SceneNo = SCENE_HIGH_SCORE;
        WriteDataFile("sound/CharaSelect.ogg", KestMakeOggClip(2000));
    }
    // The digits and bars of row `row` in the frame just drawn.
    std::vector<GameDraw> Row(bool bars, i32 row) const
    {
        std::vector<GameDraw> found;
        for (const GameDraw& d : Draws()) {
            if (d.texture != "Continue.png") continue;
            const bool bar = d.source.w == 512.0f;
            const f32 top = (bar ? 88.0f : 105.0f) + 73.0f * static_cast<f32>(row) - 0.5f;
            if (bar == bars && d.position.y == top) found.push_back(d);
        }
        return found;
    }
};

TEST_F(HighScoreSceneTest, TheRowsSlideInOneAfterAnother)
{
    Table file = kDefaults;
    file[0] = {1234, 5678, 9012, 7};
    WriteScoreFile(Bytes(file));
    std::vector<u32> picture(512 * 256, 0xFF808080);
    WriteDataFile("texture/Continue.png", "");
    ASSERT_TRUE(plat::GpuWritePng(Folder() + "/data/texture/Continue.png", picture.data(), 512, 256));
    Boot([&] {
        ASSERT_FALSE(SoundLog().empty());
        EXPECT_EQ(SoundLog()[0].file, "CharaSelect.ogg");
        EXPECT_TRUE(SoundLog()[0].loop);
        struct At {
            u32 frame;
            f32 scoreX, barX;
        };
        // Row 0 moves from its 181st frame; the score stops at 180 on
        // frame 226, the bar at 68 on frame 238.
        const At at[] = {{180, 640, -512}, {181, 630, -502}, {226, 180, -52},
                         {227, 180, -42},  {238, 180, 68},   {300, 180, 68}};
        for (const At& a : at) {
            Step(a.frame - Frame());
            SCOPED_TRACE(a.frame);
            const std::vector<GameDraw> digits = Row(false, 0);
            const std::vector<GameDraw> bars = Row(true, 0);
            ASSERT_EQ(digits.size(), 12u);
            ASSERT_EQ(bars.size(), 1u);
            EXPECT_EQ(digits[0].position.x, a.scoreX - 0.5f);
            EXPECT_EQ(bars[0].position.x, a.barX - 0.5f);
        }
        // Twelve digits, leading zeros shown, and the third bar colour for
        // a character other than 0 and 1.
        std::string shown;
        for (const GameDraw& d : Row(false, 0))
            shown += static_cast<char>('0' + static_cast<int>((d.source.x - 236.0f) / 22.0f));
        EXPECT_EQ(shown, "901256781234");
        EXPECT_EQ(Row(true, 0)[0].source.y, 166.0f);
        EXPECT_EQ(Row(true, 1)[0].source.y, 118.0f);
        EXPECT_EQ(Row(true, 3)[0].source.y, 70.0f);
    });
}

TEST_F(HighScoreSceneTest, ItReturnsToTheTitleAfterItsTimeOrOnConfirm)
{
    struct Case {
        const char* what;
        std::map<u32, u32> pads;
        u32 switchFrame;
    };
    const Case cases[] = {
        // More than 1000 frames, then the 60 of the fade-out.
        {"left alone", {}, 1061},
        // Released in frame 400: the fade-out runs 400 to 459.
        {"button 4 released", {{398, PadBit(GAME_BUTTON_SHOT)}, {400, 0}}, 459},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_HIGH_SCORE;
        WriteScoreFile(Bytes(kDefaults));
        ScriptPads(c.pads);
        Boot([&] {
            ASSERT_TRUE(StepUntil([] { return SceneNo != SCENE_HIGH_SCORE; }, 1200, "the end of the high scores"));
            EXPECT_EQ(SceneNo, SCENE_TITLE);
            EXPECT_EQ(Frame(), c.switchFrame);
        });
    }
}

}  // namespace
