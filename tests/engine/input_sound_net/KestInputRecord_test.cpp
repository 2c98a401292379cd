// label: input
#include <cstring>
#include <string>
#include <vector>

#include "KestInputFixture.h"
#include "KestWorkArea.h"

namespace {

// Records a pad's input frame by frame, plays it back and moves it through files, checking that
// the same views return. Run() sets the fake keys, calls KestInput::Refresh once per frame and
// collects the pad's four views as bit masks. A track holds those masks as four 32-bit words, 16
// bytes a frame, and the tracks of a pad share one frame counter. Files carry a 12-byte header of
// magic, track count and frame count, then the tracks one after another; U32 builds the
// little-endian numbers for it.
std::string U32(u32 v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Folds the single-bit answers of GetPadData into one mask per view, in the order of the kind
// numbers, so that a whole frame compares with one ==. Z newly pressed sets 1u << 4 in the push
// mask.
std::vector<u32> ViewsOfPad0()
{
    std::vector<u32> v;
    for (u32 kind = 0; kind < 4; ++kind) {
        u32 mask = 0;
        for (u32 bit = 0; bit < KestPadBit::Count; ++bit) {
            if (KestInput::GetPadData(0, kind, bit)) mask |= 1u << bit;
        }
        v.push_back(mask);
    }
    return v;
}

}  // namespace

class KestInputRecordTest : public KestInputTest {
protected:
    void SetUp() override
    {
        KestInputTest::SetUp();
        // The base SetUp has to switch the fake devices on before the class starts on them.
        StartGamePad();
    }
    // Runs frames with the keys given per frame (SDL scancodes held) and
    // returns the pad's four views of each frame.
    std::vector<std::vector<u32>> Run(const std::vector<std::vector<SDL_Scancode>>& frames)
    {
        std::vector<std::vector<u32>> out;
        for (const auto& keys : frames) {
            // Clears the keys of the frame before: a key counts as held over two frames just when
            // both lists name it, and as released when the second leaves it out.
            plat::ResetFakeInput();
            for (SDL_Scancode k : keys) plat::SetFakeScancode(k, true);
            KestInput::Refresh();
            out.push_back(ViewsOfPad0());
        }
        return out;
    }
    // A reference into the work area, so tests see the counters as they stand and can also set
    // them.
    KestInputRecord& Record() { return g_workArea->input.records[0]; }
};

// Recorded frames come back in order in place of the live input, then the
// live input shows again.
TEST_F(KestInputRecordTest, PlaybackGivesTheRecordedViewsFrameForFrame)
{
    // Room for one track of three frames on pad 0.
    KestInput::SetupRecord(0, 1, 3);
    KestInput::StartRecord(0, 0, true);
    const auto recorded = Run({{SDL_SCANCODE_Z}, {SDL_SCANCODE_Z, SDL_SCANCODE_UP}, {SDL_SCANCODE_UP}});
    EXPECT_EQ(Record().frame, 3);
    EXPECT_EQ(Run({{SDL_SCANCODE_X}}).size(), 1u);  // past the end: nothing more is stored
    EXPECT_EQ(Record().frame, 3);

    // The counter stands at 3, the end of the recording; the true starts playback from frame 0
    // again.
    KestInput::StartPlay(0, 0, true);
    const auto played = Run({{}, {}, {}, {SDL_SCANCODE_C}});
    EXPECT_EQ(played[0], recorded[0]);
    EXPECT_EQ(played[1], recorded[1]);
    EXPECT_EQ(played[2], recorded[2]);
    // C is the third button key, on bit 4 + 2 = 6. The fourth frame lies past the recording, so
    // the key held then comes through.
    EXPECT_EQ(played[3][KestPadDataKind::Push], 1u << 6);  // live again
    // Guards the comparisons above: recordings of nothing but zeros would match as well.
    EXPECT_NE(recorded[0][KestPadDataKind::Push], 0u);
}

TEST_F(KestInputRecordTest, TwoTracksRecordTheSameFramesAndAdvanceOnce)
{
    KestInput::SetupRecord(0, 2, 4);
    KestInput::StartRecord(0, 0, true);
    KestInput::StartRecord(0, 1, false);
    Run({{SDL_SCANCODE_Z}, {SDL_SCANCODE_V}});
    // Two frames with two tracks recording give 2, not 4.
    EXPECT_EQ(Record().frame, 2);
    EXPECT_EQ(std::memcmp(Record().tracks[0], Record().tracks[1], 4 * 16), 0);
    EXPECT_EQ(Record().tracks[0][0], 1u << 4);
    // Word 4 is the first word of the second frame, its push mask. V is newly down there on bit 7,
    // and Z is no longer in it.
    EXPECT_EQ(Record().tracks[0][4], 1u << 7);
    KestInput::StopRecord(0, 0);
    KestInput::StopRecord(0, 1);
    Run({{SDL_SCANCODE_X}});
    EXPECT_EQ(Record().frame, 2);
}

TEST_F(KestInputRecordTest, SaveWritesTheHeaderAndTracksAndLoadReadsThemBack)
{
    KestInput::SetupRecord(0, 2, 60);
    KestInput::StartRecord(0, 0, true);
    KestInput::StartRecord(0, 1, false);
    std::vector<std::vector<SDL_Scancode>> frames(60);
    // Single-frame presses on frames 0, 7 and so on to 56, so that the tracks hold changing data.
    for (int f = 0; f < 60; f += 7) frames[f] = {SDL_SCANCODE_Z, SDL_SCANCODE_LEFT};
    Run(frames);
    KestInput::SaveRecord(0, "rec.pad");
    const std::string bytes = ReadFile("rec.pad");
    // 12 bytes of header and 2 tracks of 60 frames at 16 bytes: 12 + 2 * 960 = 1932.
    ASSERT_EQ(bytes.size(), 1932u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("PAD\0", 4) + U32(2) + U32(60));
    EXPECT_EQ(std::memcmp(bytes.data() + 12, Record().tracks[0], 960), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 12 + 960, Record().tracks[1], 960), 0);

    // Loading replaces the set-up, clears record flags, keeps play flags.
    KestInput::SetupRecord(0, 1, 5);
    KestInput::StartPlay(0, 1, false);
    KestInput::StartRecord(0, 0, false);
    // A counter off zero, so that the 0 expected after loading shows a reset.
    Record().frame = 3;
    KestInput::LoadRecord(0, "rec.pad");
    EXPECT_EQ(Record().trackCount, 2);
    EXPECT_EQ(Record().frameCount, 60);
    EXPECT_EQ(Record().frame, 0);
    EXPECT_EQ(Record().record[0], 0);
    EXPECT_EQ(Record().play[1], 1);
    EXPECT_EQ(std::memcmp(bytes.data() + 12, Record().tracks[0], 960), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 12 + 960, Record().tracks[1], 960), 0);
}

TEST_F(KestInputRecordTest, BadFilesChangeNothingAndShortOnesLeaveZeros)
{
    KestInput::SetupRecord(0, 1, 2);
    // A mark in the existing track: a refused file must leave it there along with the counts.
    Record().tracks[0][0] = 0x1234;
    const std::string frame(16, '\x11');
    // The explicit length 4 keeps the zero byte of the magic, where a plain C string would end.
    // 0x10000000 frames of 16 bytes come to 2^32, which is 0 in 32-bit arithmetic. Two tracks of
    // 0x20001 frames claim 0x400020 bytes, just above the 0x400000 that the last short file below
    // claims and gets.
    const struct {
        const char* why;
        std::string bytes;
    } refused[] = {
        {"magic PADX", "PADX" + U32(1) + U32(1) + frame},
        {"257 tracks", std::string("PAD\0", 4) + U32(257) + U32(1) + frame},
        {"a claim far past the file", std::string("PAD\0", 4) + U32(1) + U32(0x10000000) + frame},
        {"more than the heap can spare", std::string("PAD\0", 4) + U32(2) + U32(0x20001) + frame},
        {"short header", std::string("PAD\0", 4) + U32(1)},
        {"empty", ""},
    };
    for (const auto& c : refused) {
        WriteFile("bad.pad", c.bytes);
        KestInput::LoadRecord(0, "bad.pad");
        EXPECT_EQ(Record().trackCount, 1) << c.why;
        EXPECT_EQ(Record().frameCount, 2) << c.why;
        EXPECT_EQ(Record().tracks[0][0], 0x1234u) << c.why;
    }
    KestInput::LoadRecord(0, "missing.pad");
    EXPECT_EQ(Record().tracks[0][0], 0x1234u);

    // Files cut short: the frames read come back, the unread ones are zero.
    const struct {
        // With 3 tracks of 600 frames and 700 in the file, track 0 is full, track 1 has its first
        // 100 frames and track 2 is all zero.
        u32 tracks, frames, held;  // frames claimed per track, frames in the file
    } shortFiles[] = {{2, 1, 1}, {1, 10, 3}, {3, 600, 700}, {1, 0x40000, 0}};
    for (const auto& c : shortFiles) {
        std::string bytes = std::string("PAD\0", 4) + U32(c.tracks) + U32(c.frames);
        for (u32 f = 0; f < c.held; ++f) bytes += frame;
        WriteFile("short.pad", bytes);
        KestInput::LoadRecord(0, "short.pad");
        // Stops the test before the loop below would index tracks or frames that were not set up.
        ASSERT_EQ(Record().trackCount, i32(c.tracks)) << c.frames;
        ASSERT_EQ(Record().frameCount, i32(c.frames)) << c.frames;
        // Counts frames through the tracks in file order: at 650 with 600 per track is track 1,
        // frame 50, word 200. One word is checked per frame.
        for (u32 at = 0; at < c.tracks * c.frames; ++at) {
            const u32 want = at < c.held ? 0x11111111u : 0u;
            ASSERT_EQ(Record().tracks[at / c.frames][(at % c.frames) * 4], want) << c.frames << " frame " << at;
        }
    }
}

// The whole road of a replay: record live play with auto-repeat, save it,
// start the class afresh, load and play it with no key down.
TEST_F(KestInputRecordTest, ASavedRecordingReplaysInAFreshStart)
{
    std::vector<std::vector<SDL_Scancode>> frames(90);
    for (int f = 0; f < 90; ++f) {
        // Z stays down for frames 0 to 59, long enough to repeat, while RIGHT goes down again
        // every 9 frames, so all four views get something to record.
        if (f < 60) frames[f].push_back(SDL_SCANCODE_Z);
        if (f % 9 < 4) frames[f].push_back(SDL_SCANCODE_RIGHT);
    }
    KestInput::SetupRecord(0, 1, 90);
    KestInput::StartRecord(0, 0, true);
    const auto live = Run(frames);
    KestInput::SaveRecord(0, "replay.pad");
    KestInput::Finalize();

    StartGamePad();
    // No SetupRecord is needed after the fresh start, as the file brings its own track and frame
    // counts.
    KestInput::LoadRecord(0, "replay.pad");
    KestInput::StartPlay(0, 0, true);
    // No key is held in any of the 90 frames, so whatever the views show comes from the recording.
    // The repeat view is replayed as stored, not worked out from held keys.
    const auto replayed = Run(std::vector<std::vector<SDL_Scancode>>(90));
    for (int f = 0; f < 90; ++f) EXPECT_EQ(replayed[f], live[f]) << "frame " << f;
    EXPECT_EQ(live[34][KestPadDataKind::Repeat], 1u << 4);  // the held Z repeating on its 35th frame
}
