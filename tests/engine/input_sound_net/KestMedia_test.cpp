// label: media
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "KestFileFixture.h"
#include "KestManagerStart.h"
#include "KestMedia.h"
#include "KestMediaFixtures.h"
#include "KestNullDeviceEnv.h"
#include "KestSimple.h"
#include "KestSound.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatLibrary.h"
#include "platform/os/PlatPath.h"
#include "platform/sound/PlatSound.h"

namespace {

// Runs KestMedia on a null device and checks movies by their texture and sound by the mix. SetUp
// puts the clock and the sound output under the test's control and writes a six-frame clip with
// 0.6 s of sound and a 0.3 s tone. A movie goes forward when a test advances the clock and calls
// Update, which also reports its end. An audio file goes forward as the test pulls frames from the
// mix, and its end is taken up by OnNotify. A slot comes free when the last reference to it is
// released.
const std::vector<std::uint32_t> kLeft = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0x808080};
const std::vector<std::uint32_t> kRight = {0x000000, 0xFFFFFF, 0x804020, 0x2040C0, 0xFF00FF, 0x104010};

class KestMediaTest : public KestNullDeviceEnv {
protected:
    KestMediaTest() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        plat::SetVirtualClock(true);
        plat::SetManualSink(true);
        StartLog("media");
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestSimple::Initialize));
        ASSERT_TRUE(KestStartManager(KestSound::Initialize));
        g_workArea->media.slotCount = 8;
        ASSERT_TRUE(KestStartManager(KestMedia::Initialize));
        std::filesystem::create_directories(TempPath("data/media"));
        std::filesystem::create_directories(TempPath("data/audio"));
        KestMovieSpec spec;
        spec.left = kLeft;
        spec.right = kRight;
        spec.soundSeconds = 0.6;
        ASSERT_TRUE(KestWriteMovie(TempPath("data/media/clip.mkv"), spec));
        ASSERT_TRUE(KestWriteAudioFile(TempPath("data/audio/tone.flac"), 0.3));
    }
    void TearDown() override
    {
        KestMedia::Finalize();
        KestSound::Finalize();
        KestSimple::Finalize();
        KestTexture::Finalize();
        plat::SetManualSink(false);
        plat::SetVirtualClock(false);
        KestNullDeviceEnv::TearDown();
    }

    static void AdvanceMs(double ms)
    {
        plat::AdvanceVirtualClock(static_cast<std::int64_t>(ms * plat::CounterFrequency() / 1000.0));
    }

    // The texel of the movie texture at (x, y) as 0xRRGGBB.
    static std::uint32_t Texel(KestHandle movie, int x, int y)
    {
        // GetTexture is paired with a Release here, and the movie goes on using its texture
        // afterwards, so a check does not disturb the playback.
        const KestHandle texture = KestMedia::GetTexture(movie);
        void* bits = nullptr;
        i32 pitch = 0;
        std::uint32_t value = 0;
        if (KestTexture::Lock(texture, &bits, &pitch, nullptr, nullptr, nullptr)) {
            std::memcpy(&value, static_cast<u8*>(bits) + y * pitch + x * 4, 4);
            KestTexture::Unlock(texture);
        }
        KestTexture::Release(texture);
        return value & 0xFFFFFF;
    }

    // The largest difference of a single channel, not the sum: 0xFF0000 against 0xF80300 gives
    // max(7, 3, 0) = 7, which passes a limit of 8. Decoded video does not give back the exact
    // colours, hence the limit.
    static int ColourDistance(std::uint32_t a, std::uint32_t b)
    {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
        return worst;
    }

    // The loudest sample of the next `frames` frames of the mix.
    static int PeakOfMix(std::uint32_t frames)
    {
        // The mix is stereo, two samples a frame, and 4410 frames are a tenth of a second at 44100
        // Hz.
        std::vector<std::int16_t> out(frames * 2);
        plat::PullManualSink(out.data(), frames);
        int peak = 0;
        // Widened to int first, since -32768 has no positive partner in 16 bits.
        for (std::int16_t s : out) peak = std::max(peak, std::abs(int(s)));
        return peak;
    }

    static u32 UsedSlots()
    {
        u32 used = 0;
        for (u32 i = 0; i < g_workArea->media.slotCount; ++i) used += g_workArea->media.slots[i].used;
        return used;
    }
};

TEST_F(KestMediaTest, AMoviePlaysItsFramesIntoTheTextureAndItsSoundIntoTheMixer)
{
    const KestHandle movie = KestMedia::CreateFromMovie("clip.mkv");
    ASSERT_NE(movie, KEST_NONE);
    const KestHandle texture = KestMedia::GetTexture(movie);
    EXPECT_EQ(KestTexture::GetWidth(texture), 512u);
    EXPECT_EQ(KestTexture::GetHeight(texture), 256u);
    KestTexture::Release(texture);
    EXPECT_EQ(PeakOfMix(4410), 0);

    KestMedia::Play(movie, false);
    for (std::size_t k = 0; k < kLeft.size(); ++k) {
        // Half way through frame k's tenth of a second.
        AdvanceMs(k == 0 ? 50 : 100);
        // The updates fall at 50, 150 and so on to 550 ms, so none lands on a border between
        // frames.
        EXPECT_FALSE(KestMedia::Update(movie, true)) << k;
        EXPECT_LE(ColourDistance(Texel(movie, 40, 120), kLeft[k]), 8) << k;
        EXPECT_LE(ColourDistance(Texel(movie, 280, 120), kRight[k]), 8) << k;
    }
    // The 440 Hz tone at half amplitude reaches the mix.
    EXPECT_GT(PeakOfMix(4410), 12000);

    // At the end the movie stops, once.
    AdvanceMs(100);
    // 550 + 100 = 650 ms is past the six frames' 600 ms. The Update that meets the end returns
    // true and stops the movie; the next returns false because it is no longer playing.
    EXPECT_TRUE(KestMedia::Update(movie, false));
    EXPECT_FALSE(KestMedia::IsPlaying(movie));
    EXPECT_FALSE(KestMedia::Update(movie, false));
    KestMedia::Release(movie);
    EXPECT_EQ(UsedSlots(), 0u);
}

TEST_F(KestMediaTest, ALoopingMovieStartsAgainAndNeverReportsItsEnd)
{
    const KestHandle movie = KestMedia::CreateFromMovie("clip.mkv");
    ASSERT_NE(movie, KEST_NONE);
    KestMedia::Play(movie, true);
    // 60 steps of 50 ms make 3000 ms, five lengths of the 600 ms clip, so the end is passed
    // several times.
    for (int frame = 0; frame < 60; ++frame) {
        AdvanceMs(50);
        EXPECT_FALSE(KestMedia::Update(movie, false)) << frame;
    }
    EXPECT_TRUE(KestMedia::IsPlaying(movie));
    // Stopped, it rewinds: played again, the first frame shows.
    KestMedia::Stop(movie);
    KestMedia::Play(movie, false);
    AdvanceMs(10);
    KestMedia::Update(movie, false);
    EXPECT_LE(ColourDistance(Texel(movie, 40, 120), kLeft[0]), 8);
    // A movie has no volume, pan or speed of its own.
    KestMedia::SetVolume(movie, 0);
    KestMedia::SetSpeed(movie, 200);
    EXPECT_TRUE(KestMedia::IsPlaying(movie));
}

TEST_F(KestMediaTest, PackedMoviesPlayFromTemporaryCopiesDeletedAtRelease)
{
    // packed.mkv exists in the pack alone, not under data/media, so it has to be copied out to
    // play.
    WriteFile("data.bin", BuildPack({{"media/packed.mkv", ReadFile("data/media/clip.mkv")}}));
    const KestHandle a = KestMedia::CreateFromMovie("packed.mkv");
    const KestHandle b = KestMedia::CreateFromMovie("packed.mkv");
    ASSERT_NE(a, KEST_NONE);
    ASSERT_NE(b, KEST_NONE);
    EXPECT_NE(a, b);
    const std::string copyA = plat::ToOsPath(g_workArea->media.slots[a].name);
    const std::string copyB = plat::ToOsPath(g_workArea->media.slots[b].name);
    EXPECT_NE(copyA.find("/0000_packed.mkv"), std::string::npos) << copyA;
    EXPECT_NE(copyB.find("/0001_packed.mkv"), std::string::npos) << copyB;
    EXPECT_TRUE(std::filesystem::exists(copyA));
    EXPECT_TRUE(std::filesystem::exists(copyB));

    // Sharing goes by the stored path, not by the name asked for.
    EXPECT_EQ(KestMedia::CreateFromMovie(g_workArea->media.slots[a].name), a);
    // The create by stored path above gave a second reference to a, so this first release leaves
    // the copy and the second deletes it; b's copy is untouched.
    KestMedia::Release(a);
    EXPECT_TRUE(std::filesystem::exists(copyA));
    KestMedia::Release(a);
    EXPECT_FALSE(std::filesystem::exists(copyA));
    EXPECT_TRUE(std::filesystem::exists(copyB));
    KestMedia::Release(b);
    EXPECT_FALSE(std::filesystem::exists(copyB));
}

TEST_F(KestMediaTest, AnAudioFilePlaysReportsItsEndAndLoops)
{
    const KestHandle tone = KestMedia::CreateFromAudio("tone.flac");
    ASSERT_NE(tone, KEST_NONE);
    KestMedia::Play(tone, false);
    EXPECT_GT(PeakOfMix(4410), 12000);
    KestMedia::SetVolume(tone, 50);  // -25 dB
    // -25 dB is a factor of about 0.056, so a peak of 16384 comes down to about 921, between the
    // two bounds.
    const int quiet = PeakOfMix(2205);
    EXPECT_GT(quiet, 400);
    EXPECT_LT(quiet, 1500);
    // 6615 frames of the tone's 13230 (0.3 s at 44100 Hz) have been pulled by now, so 20000 more
    // run well past its end.
    PeakOfMix(20000);  // past the end
    EXPECT_TRUE(KestMedia::IsPlaying(tone));
    // Reaching the end in the mixer does not change the state by itself; OnNotify sees it, and
    // then stops the sound or, when looping, starts it again.
    KestMedia::OnNotify();
    EXPECT_FALSE(KestMedia::IsPlaying(tone));
    EXPECT_EQ(PeakOfMix(4410), 0);

    // Looping: the end starts it again from the beginning.
    KestMedia::SetVolume(tone, 100);
    KestMedia::Play(tone, true);
    PeakOfMix(20000);
    KestMedia::OnNotify();
    EXPECT_TRUE(KestMedia::IsPlaying(tone));
    EXPECT_GT(PeakOfMix(4410), 12000);
    // Paused, it is silent; resumed, it goes on.
    KestMedia::Pause(tone);
    EXPECT_EQ(PeakOfMix(2205), 0);
    KestMedia::Pause(tone);
    EXPECT_GT(PeakOfMix(2205), 12000);
}

TEST_F(KestMediaTest, FilesThatCannotPlayFailWithTheirLineAndGiveTheSlotBack)
{
    const std::string movie = ReadFile("data/media/clip.mkv");
    WriteFile("data/media/cut.mkv", movie.substr(0, 40));
    WriteFile("data/media/noise.mkv", std::string(3000, '\x5A'));
    // Good files in the wrong folder: the tone has no picture and the clip is not sound alone, so
    // they open but fail at a later step, with a line of their own.
    std::filesystem::copy_file(TempPath("data/audio/tone.flac"), TempPath("data/media/tone.flac"));
    std::filesystem::copy_file(TempPath("data/media/clip.mkv"), TempPath("data/audio/clip.mkv"));
    // Lists that name other files: nothing but the one file named is opened.
    WriteFile("data/media/list.ffconcat", "ffconcat version 1.0\nfile clip.mkv\n");
    WriteFile("data/media/list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nclip.mkv\n#EXT-X-ENDLIST\n");
    struct Case {
        bool audio;
        const char* name;
        const char* line;
    };
    // The tone also shows that the path is judged first: as tone.flac it fails for want of a
    // picture, while ../audio/tone.flac, which leads to a file that exists, fails as a read.
    const Case cases[] = {
        {false, "missing.mkv", "ファイル読み込みに失敗"},   {false, "cut.mkv", "ファイル読み込みに失敗"},
        {false, "noise.mkv", "ファイル読み込みに失敗"},     {false, "tone.flac", "インターフェースの取得に失敗"},
        {true, "missing.flac", "ファイル読み込みに失敗"},   {true, "clip.mkv", "所有者ウィンドウの設定に失敗"},
        {false, "../audio/tone.flac", "ファイル読み込みに失敗"}, {false, "list.ffconcat", "ファイル読み込みに失敗"},
        {false, "list.m3u8", "ファイル読み込みに失敗"},
    };
    for (const Case& c : cases) {
        const KestHandle h = c.audio ? KestMedia::CreateFromAudio(c.name) : KestMedia::CreateFromMovie(c.name);
        EXPECT_EQ(h, KEST_NONE) << c.name;
    }
    EXPECT_EQ(UsedSlots(), 0u);
    const std::string log = ReadLogBody();
    for (const Case& c : cases) EXPECT_NE(log.find(c.line), std::string::npos) << c.line;
    // Every slot is still there to use.
    for (u32 i = 0; i < 8; ++i) EXPECT_NE(KestMedia::CreateFromAudio("tone.flac"), KEST_NONE);
}

// The demuxers, decoders and scaler are opened at the first file: where one
// of their libraries cannot be opened, a movie and an audio file fail as a
// file that does not read does, and once it can they play.
TEST_F(KestMediaTest, WithoutTheDecodersLibrariesFilesFailWithTheirLine)
{
    // Takes away one library at a time, so each of the three is shown to be needed by movies and
    // audio files alike.
    for (const char* missing : {"libavformat.so", "libavcodec.so", "libswscale.so"}) {
        plat::SetMissingLibrary(missing);
        EXPECT_EQ(KestMedia::CreateFromMovie("clip.mkv"), KEST_NONE) << missing;
        EXPECT_EQ(KestMedia::CreateFromAudio("tone.flac"), KEST_NONE) << missing;
        EXPECT_NE(plat::LastLibraryError().find(missing), std::string::npos) << plat::LastLibraryError();
    }
    // A null name gives the libraries back. The creates below then succeed, so an earlier failure
    // to open is not remembered.
    plat::SetMissingLibrary(nullptr);
    EXPECT_EQ(UsedSlots(), 0u);
    EXPECT_NE(ReadLogBody().find("ファイル読み込みに失敗"), std::string::npos);

    const KestHandle movie = KestMedia::CreateFromMovie("clip.mkv");
    ASSERT_NE(movie, KEST_NONE);
    KestMedia::Play(movie, false);
    AdvanceMs(50);
    KestMedia::Update(movie, true);
    EXPECT_LE(ColourDistance(Texel(movie, 40, 120), kLeft[0]), 8);
    EXPECT_NE(KestMedia::CreateFromAudio("tone.flac"), KEST_NONE);
}

TEST_F(KestMediaTest, ASoundAtARateNoSoundHasPlaysSilentAndEnds)
{
    // An AU file of 16-bit samples at two billion samples a second.
    std::string au = ".snd";
    // The header words are big-endian, high byte first: offset of the data, its size in bytes,
    // encoding 3 (16-bit linear), sample rate and channel count.
    for (std::uint32_t word : {24u, 2000u, 3u, 2000000000u, 1u})
        for (int shift = 24; shift >= 0; shift -= 8) au.push_back(static_cast<char>(word >> shift));
    // 1000 samples of 0x4040 = 16448 would be loud if heard, but at this rate they last half a
    // microsecond, far less than one output frame of about 23 microseconds.
    au += std::string(2000, '\x40');
    WriteFile("data/audio/odd.au", au);
    const KestHandle odd = KestMedia::CreateFromAudio("odd.au");
    ASSERT_NE(odd, KEST_NONE);
    KestMedia::Play(odd, false);
    EXPECT_EQ(PeakOfMix(4410), 0);
    KestMedia::OnNotify();
    EXPECT_FALSE(KestMedia::IsPlaying(odd));
}

TEST(KestMediaUnstarted, TheWindowsMessageDoesNothingBeforeTheClassStarts)
{
    // This test has no fixture, so it starts no manager: the calls have to return their refusals
    // without slots or a device to work on.
    KestMedia::OnNotify();
    EXPECT_EQ(KestMedia::CreateFromMovie("clip.mkv"), KEST_NONE);
    EXPECT_FALSE(KestMedia::Update(0, true));
}

}  // namespace
