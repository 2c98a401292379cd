// label: sound
#include "KestMusic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestSound.h"
#include "KestSoundFixtures.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/os/PlatLibrary.h"

namespace {

// 44100 Hz stereo 16-bit: frame i holds (i, -i).
std::string StereoRamp(u32 frames)
{
    std::string data;
    for (u32 i = 0; i < frames; ++i) {
        KestPutU16(data, static_cast<u16>(i));
        KestPutU16(data, static_cast<u16>(-static_cast<i32>(i)));
    }
    std::string s = "RIFF";
    KestPutU32(s, 36 + static_cast<u32>(data.size()));
    s += "WAVEfmt ";
    KestPutU32(s, 16);
    KestPutU16(s, 1);
    KestPutU16(s, 2);
    KestPutU32(s, 44100);
    KestPutU32(s, 44100 * 4);
    KestPutU16(s, 4);
    KestPutU16(s, 16);
    s += "data";
    KestPutU32(s, static_cast<u32>(data.size()));
    return s + data;
}

// Format 0, one track of these events, 96 ticks a beat.
std::string MidiOf(const std::string& track)
{
    std::string s = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
    s += "MTrk";
    s += std::string("\x00\x00\x00", 3) + static_cast<char>(track.size());
    return s + track;
}

const std::string kEndOfTrack("\x00\xff\x2f\x00", 4);

// One half-second note.
std::string OneNoteMidi()
{
    return MidiOf(std::string("\x00\x90\x3c\x64\x60\x80\x3c\x00", 8) + kEndOfTrack);
}

std::vector<i16> Pull(u32 frames)
{
    std::vector<i16> out(2 * frames);
    plat::PullManualSink(out.data(), frames);
    return out;
}

int Loud(const std::vector<i16>& out)
{
    int loud = 0;
    for (i16 v : out) loud += (v > 200 || v < -200);
    return loud;
}

// Runs `work` on a thread of its own and waits for it at most 30 s (3000
// looks 10 ms apart). Work that never returns holds the music lock, so
// nothing after it could run: the test program ends there, saying what
// never came back.
void WithinBound(const char* what, const std::function<void()>& work)
{
    static std::atomic<bool> done;
    done = false;
    std::thread worker([&work] {
        work();
        done = true;
    });
    for (int look = 0; look < 3000 && !done; ++look) usleep(10000);
    if (!done) {
        std::fprintf(stderr, "%s never returned\n", what);
        std::_Exit(1);
    }
    worker.join();
}

class MusicTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetManualSink(true);
        StartLog("music");
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        ASSERT_TRUE(KestStartManager(KestSound::Initialize));
        ASSERT_TRUE(KestStartManager(KestMusic::Initialize));
    }
    void TearDown() override
    {
        KestMusic::Finalize();
        KestSound::Finalize();
        KestTestEnv::TearDown();
    }
    KestHandle Wave(const std::string& image)
    {
        images.push_back(image);
        return KestMusic::CreateWaveFromMemory(images.back().data(), static_cast<u32>(images.back().size()));
    }
    std::vector<std::string> images;
};

TEST_F(MusicTest, WavePauseResumeAndRestart)
{
    images.reserve(4);
    const KestHandle h = Wave(StereoRamp(100));
    ASSERT_NE(h, KEST_NONE);
    KestMusic::Pause(h);  // not playing: nothing
    KestMusic::Play(h);
    std::vector<i16> out = Pull(10);
    EXPECT_EQ(out[18], 9);
    EXPECT_EQ(out[19], -9);
    KestMusic::Pause(h);
    EXPECT_EQ(Pull(5), std::vector<i16>(10, 0));
    KestMusic::Pause(h);  // resumes at the pause point, once
    out = Pull(95);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[2 * 89], 99);
    EXPECT_EQ(out[2 * 90], 0);

    KestMusic::LoopPlay(h);
    out = Pull(150);
    EXPECT_EQ(out[2 * 120], 20);  // still repeating
    KestMusic::Pause(h);
    KestMusic::Pause(h);
    EXPECT_EQ(Pull(1)[0], 50);
    KestMusic::Play(h);  // Play starts from the beginning again
    EXPECT_EQ(Pull(1)[0], 0);

    KestMusic::SetVolume(h, 0);
    EXPECT_EQ(Pull(5), std::vector<i16>(10, 0));
    KestMusic::Stop(h);
    KestMusic::Release(h);
    EXPECT_EQ(KestMusic::GetSlot(h), nullptr);
    EXPECT_NE(ReadLogBody().find("KestMusic::Release"), std::string::npos);
}

// A wave at another rate than the mixer's plays as the same tone at the
// mixer's rate: no alias or image, no delay, and as long as it was.
TEST_F(MusicTest, WavesAtOtherRatesPlayTheToneCleanlyAndOnTime)
{
    for (const KestToneCase& tone : KestResampledTones()) {
        SCOPED_TRACE(tone.name);
        const KestHandle h = Wave(KestMakeToneWav(tone.rate, tone.channels, tone.rate / 2, tone.hz));
        ASSERT_NE(h, KEST_NONE);
        KestMusic::Play(h);
        EXPECT_EQ(KestCheckResampledTone(tone, Pull(kKestToneFrames + 200)), "");
        KestMusic::Release(h);
    }
}

// Every kind of WAV that plays as a sound plays as a music wave too; a
// kind that does not is refused with the sound's line on it, and a wave
// never with a line on MIDI.
TEST_F(MusicTest, WaveKindsPlayOrSayWhyNot)
{
    constexpr u32 kHeard = 2000;
    for (const KestWaveKind& kind : KestWaveKinds()) {
        for (const u16 channels : {u16(1), u16(2)}) {
            SCOPED_TRACE(std::string(kind.name) + (channels == 2 ? ", stereo" : ", mono"));
            const KestHandle h = Wave(KestMakeWaveOfKind(kind, channels, kHeard));
            ASSERT_NE(h, KEST_NONE);
            KestMusic::Play(h);
            EXPECT_EQ(Pull(kHeard), KestWaveOfKindHeard(kind, channels, kHeard));
            KestMusic::Release(h);
        }
    }
    // Five channels: the front left one reaches the left side only.
    const KestWaveKind pcm16{"16-bit PCM", 1, 16, 0};
    const KestHandle surround = Wave(KestMakeWaveOfKind(pcm16, 5, kHeard, {1, 0, 0, 0, 0}));
    ASSERT_NE(surround, KEST_NONE);
    KestMusic::Play(surround);
    const std::vector<i16> heard = Pull(kHeard);
    KestMusic::Release(surround);
    i64 left = 0, right = 0;
    for (u32 i = 0; i < kHeard; ++i) {
        left += std::abs(heard[2 * i]);
        right += std::abs(heard[2 * i + 1]);
    }
    EXPECT_GT(left, 1000 * i64{kHeard});
    EXPECT_EQ(right, 0);

    // A data size past the end, as a tool writing to a pipe leaves it,
    // plays the samples there are.
    std::string piped = KestMakeWaveOfKind(pcm16, 1, kHeard);
    piped.replace(piped.find("data") + 4, 4, "\xff\xff\xff\xff");
    const KestHandle pipedWave = Wave(piped);
    ASSERT_NE(pipedWave, KEST_NONE);
    KestMusic::Play(pipedWave);
    EXPECT_EQ(Pull(kHeard), KestWaveOfKindHeard(pcm16, 1, kHeard));
    KestMusic::Release(pipedWave);

    WriteFile("data/music/adpcm.wav", KestMakeWaveOfKind({"ADPCM", 2, 16, 0}, 1, kHeard));
    WriteFile("data/music/cut.wav", KestMakeWaveOfKind(pcm16, 1, kHeard).substr(0, 30));
    EXPECT_EQ(KestMusic::CreateFromWave("adpcm.wav"), KEST_NONE);
    EXPECT_EQ(KestMusic::CreateFromWave("cut.wav"), KEST_NONE);
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("[ 形式タグ 0x0002 : 1ch : 16Bit : 44100Hz ] 圧縮された形式か未知の形式タグです"),
              std::string::npos);
    EXPECT_NE(log.find("WAVファイルの読み込みに失敗"), std::string::npos);
    EXPECT_EQ(log.find("MIDI"), std::string::npos);
    for (u32 i = 0; i < g_workArea->music.slotCount; ++i) EXPECT_FALSE(g_workArea->music.slots[i].used);
}

TEST_F(MusicTest, MidiRendersThroughTheSynthesizer)
{
    const KestHandle h = Wave(OneNoteMidi());
    ASSERT_NE(h, KEST_NONE);
    KestMusic::Play(h);
    ASSERT_TRUE(KestMusic::GetSlot(h)->playing);
    EXPECT_GT(Loud(Pull(44100 / 4)), 100);
    KestMusic::Pause(h);
    EXPECT_EQ(Pull(100), std::vector<i16>(200, 0));
    KestMusic::Pause(h);
    EXPECT_TRUE(KestMusic::GetSlot(h)->playing);
}

// The synthesizer's library is opened at the first MIDI piece played:
// where it cannot be opened the piece does not play (and nothing breaks),
// and once it can, the piece plays.
TEST_F(MusicTest, WithoutTheSynthesizersLibraryMidiDoesNotPlay)
{
    const KestHandle h = Wave(OneNoteMidi());
    ASSERT_NE(h, KEST_NONE);
    plat::SetMissingLibrary("libfluidsynth.so");
    KestMusic::Play(h);
    EXPECT_FALSE(KestMusic::GetSlot(h)->playing);
    EXPECT_EQ(Loud(Pull(44100 / 4)), 0);
    EXPECT_NE(plat::LastLibraryError().find("libfluidsynth.so"), std::string::npos) << plat::LastLibraryError();
    KestMusic::Pause(h);
    KestMusic::Stop(h);
    plat::SetMissingLibrary(nullptr);
    KestMusic::Play(h);
    ASSERT_TRUE(KestMusic::GetSlot(h)->playing);
    EXPECT_GT(Loud(Pull(44100 / 4)), 100);
}

// A looped piece starts again at its end, round after round: the note's
// attack, a jump in the level of 10 ms windows, comes every half second
// (within a window: the synthesizer keeps its own time in milliseconds).
TEST_F(MusicTest, LoopedMidiRepeatsOnTime)
{
    const KestHandle h = Wave(OneNoteMidi());
    ASSERT_NE(h, KEST_NONE);
    KestMusic::LoopPlay(h);
    constexpr long kWindow = 441, kWindows = 44100 * 2 / kWindow;
    const std::vector<i16> out = Pull(44100 * 2);
    std::vector<double> level(kWindows, 0.0);
    for (long f = 0; f < 44100 * 2; ++f) level[f / kWindow] += std::abs(out[2 * f]) / double(kWindow);
    std::vector<long> attacks;
    for (long w = 2; w < kWindows; ++w)
        if (level[w] > 150 && level[w] > 1.5 * level[w - 2] && (attacks.empty() || w - attacks.back() > 25))
            attacks.push_back(w);
    ASSERT_EQ(attacks.size(), 4u);
    for (std::size_t i = 1; i < attacks.size(); ++i) EXPECT_NEAR(attacks[i] - attacks[i - 1], 50, 1) << i;
}

// A looped piece whose events all fall on its first tick has no length to
// repeat: it plays once and ends, and the pull that meets its end returns
// (it once went round inside that pull for ever).
TEST_F(MusicTest, LoopedPieceOfNoLengthEnds)
{
    const KestHandle h = Wave(MidiOf(std::string("\x00\x90\x3c\x64\x00\x80\x3c\x00", 8) + kEndOfTrack));
    ASSERT_NE(h, KEST_NONE);
    KestMusic::LoopPlay(h);
    std::vector<i16> later;
    WithinBound("the pull of a looped piece of no length", [&] {
        Pull(44100 * 2);  // the note's ring-out
        later = Pull(4410);
    });
    EXPECT_EQ(Loud(later), 0) << "the piece came round again";
}

TEST_F(MusicTest, RefusedImagesLeaveTheSlotFree)
{
    const std::string midi = OneNoteMidi();
    const std::string note("\x00\x90\x3c\x64", 4);
    const std::string bad[] = {
        "not music at all",
        midi.substr(0, midi.size() - 3),
        std::string("MThd") + "xx",
        // a text event and a system-exclusive message announcing more data
        // than is left in the track (a long one once took the player 20 s)
        MidiOf(note + std::string("\x00\xff\x01\x83\xff\x7f", 6) + "abc" + kEndOfTrack),
        MidiOf(note + std::string("\x00\xf0\x10\x7e", 4) + kEndOfTrack),
        // a note cut off by the track's end
        MidiOf(note + "\x60\x80"),
    };
    for (const std::string& image : bad) {
        EXPECT_EQ(Wave(image), KEST_NONE) << image.size();
        EXPECT_EQ(KestMusic::CreateMidiFromMemory(image.data(), static_cast<u32>(image.size())), KEST_NONE);
    }
    for (u32 i = 0; i < g_workArea->music.slotCount; ++i) EXPECT_FALSE(g_workArea->music.slots[i].used);
    // Each operation names what it was given.
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("MIDIファイルの読み込みに失敗"), std::string::npos);
    EXPECT_NE(log.find("WAVファイルの読み込みに失敗"), std::string::npos);
    EXPECT_EQ(KestMusic::CreateFromMidi("none.mid"), KEST_NONE);

    WriteFile("data/music/tune.mid", midi);
    const KestHandle h = KestMusic::CreateFromMidi("tune.mid");
    ASSERT_NE(h, KEST_NONE);
    EXPECT_EQ(KestMusic::FindByName("tune.mid"), h);
}

TEST_F(MusicTest, StartsWithSoundOff)
{
    KestMusic::Finalize();
    KestSound::Finalize();
    ASSERT_TRUE(KestStartManager(KestMusic::Initialize));
    const KestHandle h = Wave(StereoRamp(10));
    ASSERT_NE(h, KEST_NONE);
    KestMusic::Play(h);
    EXPECT_EQ(Pull(4)[6], 3);
    KestMusic::Finalize();
    EXPECT_NE(ReadLogBody().find("■ DirectMusicLoaderを解体"), std::string::npos);
    ASSERT_TRUE(KestStartManager(KestSound::Initialize));
    ASSERT_TRUE(KestStartManager(KestMusic::Initialize));
}

}  // namespace
