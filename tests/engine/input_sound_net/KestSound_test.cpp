// label: sound
#include "KestSound.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestPack.h"
#include "KestSoundFixtures.h"
#include "KestSoundLevel.h"
#include "KestTestEnv.h"
#include "KestToolRun.h"
#include "KestWorkArea.h"
#include "platform/os/PlatLibrary.h"

namespace {

std::string Chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    KestPutU32(s, static_cast<u32>(body.size()));
    s += body;
    if (body.size() & 1) s.push_back(0);
    return s;
}

std::string FmtChunk(u16 channels, u16 bits, u32 rate)
{
    std::string f;
    KestPutU16(f, 1);
    KestPutU16(f, channels);
    KestPutU32(f, rate);
    KestPutU32(f, rate * channels * bits / 8);
    KestPutU16(f, static_cast<u16>(channels * bits / 8));
    KestPutU16(f, bits);
    return Chunk("fmt ", f);
}

std::string Samples16(const std::vector<i16>& samples)
{
    std::string s;
    for (i16 v : samples) KestPutU16(s, static_cast<u16>(v));
    return s;
}

std::string Riff(const std::string& chunks)
{
    std::string s = "RIFF";
    KestPutU32(s, static_cast<u32>(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

std::string Wav16(const std::vector<i16>& samples, u16 channels = 1, u32 rate = 44100, const std::string& before = "")
{
    return Riff(FmtChunk(channels, 16, rate) + before + Chunk("data", Samples16(samples)));
}

// Interleaved left, right.
std::vector<i16> Pull(u32 frames)
{
    std::vector<i16> out(2 * frames);
    plat::PullManualSink(out.data(), frames);
    return out;
}

// A tone that names its own frame: frame i of a clip of n frames.
i16 Marker(u32 i)
{
    return static_cast<i16>((i * 37u) % 30011u) - 15005;
}

class SoundTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetManualSink(true);
        StartLog("sound");
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        ASSERT_TRUE(KestStartManager(KestSound::Initialize));
    }
    void TearDown() override
    {
        KestSound::Finalize();
        plat::SetMissingLibrary(nullptr);
        KestTestEnv::TearDown();
    }
    KestHandle FromMemory(const std::string& image)
    {
        return KestSound::CreateFromMemory(image.data(), static_cast<u32>(image.size()));
    }
};

// ---------------------------------------------------------------- units

TEST(SoundLevel, VolumeAndPanMatchTheSquareCurve)
{
    struct Case {
        float in;
        i32 volume;
        i32 pan;
    };
    const Case cases[] = {{50, -2500, 2500}, {0, -10000, 0},   {100, 0, 10000},     {150, 0, 10000},
                          {-5, -10000, -25}, {10, -8100, 100}, {-10, -10000, -100}, {-150, -10000, -10000}};
    for (const Case& c : cases) {
        EXPECT_EQ(KestVolumeToHundredthsDb(c.in), c.volume) << c.in;
        EXPECT_EQ(KestPanToHundredthsDb(c.in), c.pan) << c.in;
    }
    // Every whole percentage lands on its square, none one too high.
    for (int v = 0; v <= 100; ++v) EXPECT_EQ(KestVolumeToHundredthsDb(float(v)), -(100 - v) * (100 - v)) << v;
}

// A data size past the image's end, as sound tools write to a pipe (RIFF
// and data sizes of 0xFFFFFFFF, or of 2 GB) and as a cut file has, gives
// the samples there are.
TEST_F(SoundTest, ParseWaveTakesTheSamplesTheImageHolds)
{
    const std::string good = Wav16({1, 2, 3, 4});
    std::string piped = good;
    for (const size_t at : {size_t(4), piped.size() - 12}) piped.replace(at, 4, "\xff\xff\xff\xff");
    std::string oddChunk = Riff(FmtChunk(1, 16, 44100) + Chunk("LIST", "abc") + Chunk("data", Samples16({7, 8})));
    std::string noFormat = Riff(Chunk("data", Samples16({1})) + FmtChunk(1, 16, 44100));
    std::string emptyData = Riff(FmtChunk(1, 16, 44100) + Chunk("data", ""));
    std::string cut = good.substr(0, good.size() - 2);
    std::string hugeChunk = Riff(FmtChunk(1, 16, 44100) + "JUNK\xff\xff\xff\x7f" + Chunk("data", "ab"));
    std::string shortFmt = Riff(Chunk("fmt ", "\x01\x00\x01\x00") + Chunk("data", "ab"));
    struct Case {
        const char* what;
        const std::string* image;
        u32 size;
    } cases[] = {
        {"good", &good, 8},
        {"odd chunk padded", &oddChunk, 4},
        {"data before fmt", &noFormat, 0},
        {"empty data", &emptyData, 0},
        {"cut short", &cut, 6},
        {"written to a pipe", &piped, 8},
        {"chunk past end", &hugeChunk, 0},
        {"format too short", &shortFmt, 0},
    };
    for (const Case& c : cases) {
        const u8* data = nullptr;
        KestWaveFormat format{};
        EXPECT_EQ(KestSound::ParseWave(c.image->data(), static_cast<u32>(c.image->size()), &data, &format), c.size)
            << c.what;
    }
    const u8* data = nullptr;
    KestWaveFormat format{};
    ASSERT_EQ(KestSound::ParseWave(oddChunk.data(), static_cast<u32>(oddChunk.size()), &data, &format), 4u);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.extraSize, 0);
}

TEST_F(SoundTest, WaveFormatKeepsWhatEachTagOwns)
{
    // A 40-byte chunk: the 16-byte record, an extra-size word of 22 and 22
    // extra bytes of 0xAB.
    const auto chunk = [](u16 tag) {
        std::string f;
        KestPutU16(f, tag);
        KestPutU16(f, 2);
        KestPutU32(f, 22050);
        KestPutU32(f, 88200);
        KestPutU16(f, 4);
        KestPutU16(f, 16);
        KestPutU16(f, 22);
        return f + std::string(22, '\xAB');
    };
    struct Case {
        u16 tag;
        u16 extraSize;
        u8 extra;
    } cases[] = {{1, 0, 0}, {0xFFFE, 22, 0xAB}, {2, 22, 0}, {3, 22, 0}};
    for (const Case& c : cases) {
        const std::string bytes = chunk(c.tag);
        KestWaveFormat format;
        std::memset(&format, 0x55, sizeof format);
        KestSound::ReadWaveFormat(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()), &format);
        EXPECT_EQ(format.tag, c.tag);
        EXPECT_EQ(format.samplesPerSecond, 22050u) << c.tag;
        EXPECT_EQ(format.bitsPerSample, 16) << c.tag;
        EXPECT_EQ(format.extraSize, c.extraSize) << c.tag;
        for (u8 b : format.extra) EXPECT_EQ(b, c.extra) << c.tag;
    }
    // A chunk without the extra-size word claims none.
    const std::string head = chunk(2).substr(0, 16);
    KestWaveFormat format{};
    KestSound::ReadWaveFormat(reinterpret_cast<const u8*>(head.data()), 16, &format);
    EXPECT_EQ(format.extraSize, 0);
}

TEST_F(SoundTest, ASecondDriverLoadAnswersTrue)
{
    // A library without the driver's exports (the Vorbis decoder itself):
    // loaded, refused, kept.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&ov_fopen), &info), 0);
    std::filesystem::copy_file(info.dli_fname, TempPath("libNotADriver.so"));
    plat::SetLibraryFolder(TempDir().c_str());
    EXPECT_FALSE(KestSound::LoadOggDriver("NotADriver.dll"));
    EXPECT_TRUE(KestSound::LoadOggDriver("NotADriver.dll"));
    EXPECT_TRUE(KestSound::LoadOggDriver("Virel.dll"));  // nothing more is loaded
    EXPECT_EQ(KestSound::CreateOggVorbisStreamFromFile("bgm.ogg"), KEST_NONE);
    plat::SetLibraryFolder(nullptr);
}

// A damaged driver file is checked before the system loader maps it: each
// load runs in a child process, so a loader crash shows as a failed case.
TEST_F(SoundTest, ADamagedDriverLibraryIsAFailedLoadWithALine)
{
    const std::string driver = KestBuiltProgram("tests/libVirel.so");
    std::ifstream in(driver, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(whole.size(), 16384u) << driver;
    std::string otherMachine = whole;
    otherMachine[18] = static_cast<char>(otherMachine[18] + 1);  // e_machine
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"1 KiB", whole.substr(0, 1024)},  {"4 KiB", whole.substr(0, 4096)},
        {"8 KiB", whole.substr(0, 8192)},  {"cut at 3/4", whole.substr(0, whole.size() * 3 / 4)},
        {"another machine", otherMachine}, {"text", "not a library\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("libVirel.so", c.bytes);
        const pid_t child = fork();
        if (child == 0) {
            plat::SetLibraryFolder(TempDir().c_str());
            const bool loaded = KestSound::LoadOggDriver("Virel.dll");
            const bool said = ReadLogBody().find("OggVorbisドライバーを読み込めません") != std::string::npos;
            _exit(!loaded && said ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
    // The whole file still loads.
    WriteFile("libVirel.so", whole);
    plat::SetLibraryFolder(TempDir().c_str());
    EXPECT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    plat::SetLibraryFolder(nullptr);
}

// ---------------------------------------------------------------- static sounds

TEST_F(SoundTest, StaticSoundPlaysItsSamplesAtVolumeAndPan)
{
    const KestHandle h = FromMemory(Wav16({1000, -2000, 3000, -4000}));
    ASSERT_NE(h, KEST_NONE);
    KestSound::Play(h);
    std::vector<i16> out = Pull(6);
    const i16 expected[] = {1000, 1000, -2000, -2000, 3000, 3000, -4000, -4000, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<i16>(out.begin(), out.end()), std::vector<i16>(expected, expected + 12));
    // One-shot: still "playing" after its end, until Stop.
    EXPECT_TRUE(KestSound::IsPlaying(h));

    KestSound::SetVolume(h, 50);  // -25 dB
    KestSound::SetPan(h, 100);    // right only
    KestSound::Play(h);
    out = Pull(1);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[1], 1000 * std::pow(10.0, -2500 / 2000.0), 1.0);
    KestSound::Stop(h);
    EXPECT_FALSE(KestSound::IsPlaying(h));

    const KestHandle stereo = FromMemory(Wav16({100, -100, 200, -200}, 2));
    KestSound::Play(stereo);
    out = Pull(2);
    EXPECT_EQ(out, (std::vector<i16>{100, -100, 200, -200}));
}

// A sound at another rate than the mixer's comes out as the same tone at
// the mixer's rate: no alias or image, no delay, and as long as it was.
TEST_F(SoundTest, OtherRatesPlayTheToneCleanlyAndOnTime)
{
    for (const KestToneCase& tone : KestResampledTones()) {
        SCOPED_TRACE(tone.name);
        const std::string wav = KestMakeToneWav(tone.rate, tone.channels, tone.rate / 2, tone.hz);
        // The same sound as the one record of a KSD pack: name, size, the
        // 16 bytes of the format and an extra size of 0, the samples.
        std::string record(32, '\0');
        record.replace(0, 4, "tone");
        KestPutU32(record, static_cast<u32>(wav.size() - 44));
        record += wav.substr(20, 16) + std::string(2, '\0') + wav.substr(44);
        WriteFile("tone.ksd", std::string("KSD\0", 4) + record);
        for (const KestHandle h : {FromMemory(wav), KestSound::CreateFromKSD("tone.ksd", "tone")}) {
            ASSERT_NE(h, KEST_NONE);
            KestSound::Play(h);
            EXPECT_EQ(KestCheckResampledTone(tone, Pull(kKestToneFrames + 200)), "");
            KestSound::Release(h);
        }
    }
}

TEST_F(SoundTest, LoopPauseStopAndRestartPositions)
{
    const KestHandle h = FromMemory(Wav16({1, 2, 3}));
    KestSound::Pause(h);  // never played: nothing
    EXPECT_FALSE(KestSound::IsPlaying(h));
    KestSound::LoopPlay(h);
    std::vector<i16> out = Pull(7);
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(out[2 * i], static_cast<i16>(1 + i % 3)) << i;

    KestSound::Pause(h);  // stops after frame 7 (value 2 next)
    EXPECT_FALSE(KestSound::IsPlaying(h));
    EXPECT_EQ(Pull(2), (std::vector<i16>{0, 0, 0, 0}));
    KestSound::Pause(h);  // resumes where it stopped, still looping
    out = Pull(3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[4], 1);

    KestSound::Play(h);  // Play rewinds
    out = Pull(4);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[6], 0);  // played once
}

TEST_F(SoundTest, FilesReferencesAndFailures)
{
    WriteFile("data/sound/se.wav", Wav16({500, 600}));
    WriteFile("data/sound/bad.wav", "RIFF\x04\x00\x00\x00WAVE");
    const KestHandle a = KestSound::CreateFromFile("se.wav");
    const KestHandle b = KestSound::CreateFromFile("se.wav");
    ASSERT_NE(a, KEST_NONE);
    ASSERT_NE(b, KEST_NONE);
    EXPECT_NE(a, b);
    EXPECT_EQ(KestSound::FindByName("se.wav"), a);
    EXPECT_EQ(KestSound::CreateFromFile("missing.wav"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromFile("bad.wav"), KEST_NONE);

    KestSound::AddRef(a);
    KestSound::Release(a);
    KestSound::Play(a);
    EXPECT_EQ(Pull(1)[0], 500);
    KestSound::Release(a);
    EXPECT_EQ(KestSound::GetSlot(a), nullptr);
    KestSound::Play(a);  // a freed handle does nothing
    KestSound::Release(b);
    KestSound::Play(KEST_NONE);

    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("ファイルの読み込みに失敗しました"), std::string::npos);
    EXPECT_NE(log.find("ウェーブデータの取得に失敗"), std::string::npos);
    EXPECT_NE(log.find("KestSound::Release"), std::string::npos);
}

TEST_F(SoundTest, FullTableRefusesCreates)
{
    KestSound::Finalize();
    g_workArea->sound.slotCount = 1;
    ASSERT_TRUE(KestStartManager(KestSound::Initialize));
    ASSERT_EQ(FromMemory(Wav16({1})), 0u);
    EXPECT_EQ(FromMemory(Wav16({1})), KEST_NONE);
    EXPECT_NE(ReadLogBody().find("空きサウンドが見つかりませんでした"), std::string::npos);
}

TEST_F(SoundTest, StartFailsWithoutADevice)
{
    KestSound::Finalize();
    plat::FailNextDeviceCreate();
    EXPECT_FALSE(KestStartManager(KestSound::Initialize));
    EXPECT_NE(ReadLogBody().find("エラー : DirectSound8オブジェクトの生成に失敗"), std::string::npos);
    KestSound::Finalize();
    ASSERT_TRUE(KestStartManager(KestSound::Initialize));
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("最大サウンド数 [ 256 ]"), std::string::npos);
    EXPECT_NE(log.find("■ 協調レベルを 優先レベル に設定"), std::string::npos);
    EXPECT_NE(log.find("・ステレオのプライマリ バッファをサポートする"), std::string::npos);
}

TEST_F(SoundTest, KsdPackFirstRecordOfANameWins)
{
    auto record = [](const char* name, const std::string& data) {
        std::string r(32, '\0');
        std::memcpy(r.data(), name, std::strlen(name));
        KestPutU32(r, static_cast<u32>(data.size()));
        KestPutU16(r, 1);
        KestPutU16(r, 1);
        KestPutU32(r, 44100);
        KestPutU32(r, 88200);
        KestPutU16(r, 2);
        KestPutU16(r, 16);
        KestPutU16(r, 0);
        return r + data;
    };
    std::string pack = std::string("KSD\0", 4) + record("other", Samples16({9})) + record("shot", Samples16({11})) +
                       record("shot", Samples16({22})) + record("empty", "");
    WriteFile("se.ksd", pack);
    // A name of 32 bytes with no terminator, and a size that runs off the end.
    WriteFile("bad.ksd", std::string("KSD\0", 4) + std::string(32, 'x') + "\xca\xff\xff\xff");
    const KestHandle h = KestSound::CreateFromKSD("se.ksd", "shot");
    ASSERT_NE(h, KEST_NONE);
    KestSound::Play(h);
    EXPECT_EQ(Pull(1)[0], 11);
    EXPECT_STREQ(KestSound::GetSlot(h)->name, "se.ksd");
    EXPECT_EQ(KestSound::CreateFromKSD("se.ksd", "empty"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromKSD("se.ksd", "none"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromKSD("bad.ksd", "shot"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromKSD("nothing.ksd", "shot"), KEST_NONE);
}

// ---------------------------------------------------------------- streams

class StreamTest : public SoundTest {
protected:
    // Mono 16-bit at 44100 Hz: one second is 88200 bytes.
    static std::vector<i16> Clip(u32 frames)
    {
        std::vector<i16> s(frames);
        for (u32 i = 0; i < frames; ++i) s[i] = Marker(i);
        return s;
    }
    static bool WaitPlaying(KestHandle h)
    {
        for (int i = 0; i < 2000; ++i) {
            if (KestSound::GetSlot(h)->playing) return true;
            usleep(1000);
        }
        return false;
    }
    // `frames` frames of the mix of one playing stream, pulled in pieces of
    // the sizes given in turn (a tenth of a second unless told), each
    // pull's refills done before the next, as the audio thread's callbacks
    // come far apart next to a refill.
    static std::vector<i16> PullStream(u32 frames, const std::vector<u32>& pieces = {4410})
    {
        std::vector<i16> all;
        for (u32 at = 0, i = 0; at < frames; ++i) {
            const u32 take = std::min(pieces[i % pieces.size()], frames - at);
            const std::vector<i16> out = Pull(take);
            all.insert(all.end(), out.begin(), out.end());
            at += take;
            for (int w = 0; w < 5000 && !plat::SoundEvent::AllWaitingIdle(1); ++w) usleep(1000);
        }
        return all;
    }
};

// Signal over residual of `heard` against `ideal` in one channel, over
// frames [margin, frames - margin), in dB.
double ResidualDb(const std::vector<double>& ideal, const std::vector<i16>& heard, int side, std::size_t frames,
                  std::size_t margin)
{
    double signal = 0.0, residual = 0.0;
    for (std::size_t i = margin; i + margin < frames; ++i) {
        const double d = heard[2 * i + side] - ideal[2 * i + side];
        signal += ideal[2 * i + side] * ideal[2 * i + side];
        residual += d * d;
    }
    return 10.0 * std::log10(signal / std::max(residual, 1e-9));
}

// A stream plays what its static twin plays, sample for sample, however
// the output pulls the mix: in blocks that do not divide the second the
// refills are timed by the buffer's halves, not by the blocks, through the
// loop point and on.
TEST_F(StreamTest, PlaysAsItsStaticTwinInAnyPullSize)
{
    const u32 frames = 44100 * 5 + 777;
    std::vector<i16> stereo(2 * frames);
    for (u32 i = 0; i < frames; ++i) {
        stereo[2 * i] = Marker(i);
        stereo[2 * i + 1] = static_cast<i16>(-Marker(i + 5000));
    }
    const std::string wav = Wav16(stereo, 2);
    WriteFile("data/sound/twin.wav", wav);
    constexpr u32 kHeard = 7 * 44100;  // past the loop point by more than a second
    const KestHandle twin = FromMemory(wav);
    ASSERT_NE(twin, KEST_NONE);
    KestSound::LoopPlay(twin);
    const std::vector<i16> expected = Pull(kHeard);
    KestSound::Release(twin);

    const std::vector<std::vector<u32>> pulls = {{1024}, {2048}, {1000, 3333, 17, 2500, 4410, 999}};
    for (const std::vector<u32>& pieces : pulls) {
        SCOPED_TRACE("first piece " + std::to_string(pieces[0]));
        const KestHandle h = KestSound::CreateFromFileForStream("twin.wav");
        ASSERT_NE(h, KEST_NONE);
        KestSound::LoopPlay(h);
        ASSERT_TRUE(WaitPlaying(h));
        const std::vector<i16> heard = PullStream(kHeard, pieces);
        KestSound::Release(h);
        const auto differs = std::mismatch(expected.begin(), expected.end(), heard.begin());
        EXPECT_TRUE(differs.first == expected.end())
            << "first difference at frame " << (differs.first - expected.begin()) / 2 << ", signal over residual "
            << ResidualDb(std::vector<double>(expected.begin(), expected.end()), heard, 0, kHeard, 0) << " dB";
    }
}

TEST_F(StreamTest, LengthAndLayoutChecks)
{
    WriteFile("data/sound/short.wav", Wav16(Clip(44100 * 49 / 10)));
    WriteFile("data/sound/five.wav", Wav16(Clip(44100 * 5)));
    std::string piped = Wav16(Clip(44100 * 5));
    piped.replace(40, 4, "\xff\xff\xff\x7f");  // the data size a tool writing to a pipe leaves
    WriteFile("data/sound/piped.wav", piped);
    WriteFile("data/sound/datafirst.wav", Riff(Chunk("data", "ab") + FmtChunk(1, 16, 44100)));
    // Frames of 0 bytes, and of 11, which do not fill a second of 88200 bytes.
    for (const u16 blockAlign : {u16(0), u16(11)}) {
        std::string format = FmtChunk(1, 16, 44100);
        format[8 + 12] = static_cast<char>(blockAlign & 0xFF);
        format[8 + 13] = static_cast<char>(blockAlign >> 8);
        WriteFile("data/sound/frames" + std::to_string(blockAlign) + ".wav",
                  Riff(format + Chunk("data", Samples16(Clip(44100 * 5)))));
    }
    EXPECT_EQ(KestSound::CreateFromFileForStream("short.wav"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromFileForStream("datafirst.wav"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromFileForStream("none.wav"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromFileForStream("frames0.wav"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateFromFileForStream("frames11.wav"), KEST_NONE);
    EXPECT_NE(KestSound::CreateFromFileForStream("five.wav"), KEST_NONE);
    EXPECT_NE(KestSound::CreateFromFileForStream("piped.wav"), KEST_NONE);
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("ストリーミング再生を行うにはデータが短すぎます [4.900秒]"), std::string::npos);
    EXPECT_NE(log.find("ERROR : WAVファイルではない"), std::string::npos);
    EXPECT_NE(log.find("ERROR : ファイルが読み込めない"), std::string::npos);
    // Each refused format has its red line, which says why.
    const std::string refused = "ブロックサイズがチャンネル数とビット数に合いません";
    size_t lines = 0;
    for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u);
}

// Each kind of WAV a sound tool writes plays, whole and streamed, as its
// samples at 16 bits: the same sound under the extensible header, wider
// samples with their low bits dropped, float at full scale.
TEST_F(StreamTest, EveryWaveKindPlaysWholeAndStreamed)
{
    constexpr u32 kHeard = 4410;
    for (const KestWaveKind& kind : KestWaveKinds()) {
        for (const u16 channels : {u16(1), u16(2)}) {
            SCOPED_TRACE(std::string(kind.name) + (channels == 2 ? ", stereo" : ", mono"));
            const std::vector<i16> expected = KestWaveOfKindHeard(kind, channels, kHeard);
            const KestHandle whole = FromMemory(KestMakeWaveOfKind(kind, channels, kHeard));
            ASSERT_NE(whole, KEST_NONE);
            KestSound::Play(whole);
            EXPECT_EQ(Pull(kHeard), expected);
            KestSound::Release(whole);

            WriteFile("data/sound/kind.wav", KestMakeWaveOfKind(kind, channels, 5 * 44100));
            const KestHandle stream = KestSound::CreateFromFileForStream("kind.wav");
            ASSERT_NE(stream, KEST_NONE);
            KestSound::Play(stream);
            ASSERT_TRUE(WaitPlaying(stream));
            EXPECT_EQ(PullStream(kHeard), expected);
            KestSound::Release(stream);
        }
    }
}

// More than two channels are mixed down to stereo by the usual matrix:
// each front side to its own side, the centre to both alike, the surrounds
// to their sides, the low-frequency channel left out; by the file's mask
// when it has one, else by the usual layout of its count.
TEST_F(StreamTest, SurroundIsMixedDownToStereo)
{
    const KestWaveKind pcm16{"16-bit PCM", 1, 16, 0};
    const KestWaveKind extensible{"16-bit PCM, extensible", 0xFFFE, 16, 1};
    struct Case {
        const char* name;
        const KestWaveKind& kind;
        u16 channels;
        u32 mask;
        std::vector<double> gains;
        int sides;  // 1 left only, 2 right only, 3 both alike, 0 silence
    };
    const Case cases[] = {
        {"5.1, front left", pcm16, 6, 0, {1, 0, 0, 0, 0, 0}, 1},
        {"5.1, centre", pcm16, 6, 0, {0, 0, 1, 0, 0, 0}, 3},
        {"5.1, low frequency", pcm16, 6, 0, {0, 0, 0, 1, 0, 0}, 0},
        {"5.1 by mask, back right", extensible, 6, 0x3F, {0, 0, 0, 0, 0, 1}, 2},
        {"quad, front right", pcm16, 4, 0, {0, 1, 0, 0}, 2},
        {"7.1, side left", pcm16, 8, 0, {0, 0, 0, 0, 0, 0, 1, 0}, 1},
    };
    constexpr u32 kHeard = 4410;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool streamed : {false, true}) {
            KestHandle h;
            if (streamed) {
                WriteFile("data/sound/surround.wav",
                          KestMakeWaveOfKind(c.kind, c.channels, 5 * 44100, c.gains, c.mask));
                h = KestSound::CreateFromFileForStream("surround.wav");
            } else {
                h = FromMemory(KestMakeWaveOfKind(c.kind, c.channels, kHeard, c.gains, c.mask));
            }
            ASSERT_NE(h, KEST_NONE);
            KestSound::Play(h);
            if (streamed) {
                ASSERT_TRUE(WaitPlaying(h));
            }
            const std::vector<i16> heard = streamed ? PullStream(kHeard) : Pull(kHeard);
            KestSound::Release(h);
            double left = 0.0, right = 0.0, apart = 0.0;
            for (u32 i = 0; i < kHeard; ++i) {
                left += std::abs(heard[2 * i]);
                right += std::abs(heard[2 * i + 1]);
                apart += std::abs(heard[2 * i] - heard[2 * i + 1]);
            }
            const double full = 7500.0 * kHeard;  // the signal's own mean level, about
            EXPECT_EQ(left > full / 8, (c.sides & 1) != 0) << left / kHeard;
            EXPECT_EQ(right > full / 8, (c.sides & 2) != 0) << right / kHeard;
            if (c.sides == 0) {
                EXPECT_EQ(left + right, 0.0);
            }
            if (c.sides == 3) {
                EXPECT_LE(apart, kHeard);
            }
        }
    }
}

// A kind that still does not play is refused with a line that gives the
// file's format and why.
TEST_F(SoundTest, RefusedWaveKindsSayWhatAndWhy)
{
    struct Case {
        KestWaveKind kind;
        u16 channels;
        const char* line;
    };
    const Case cases[] = {
        {{"ADPCM", 2, 16, 0}, 1, "[ 形式タグ 0x0002 : 1ch : 16Bit : 44100Hz ] 圧縮された形式か未知の形式タグです"},
        {{"extensible ADPCM", 0xFFFE, 16, 2},
         2,
         "[ 形式タグ 0xFFFE : 2ch : 16Bit : 44100Hz ] 拡張形式のサブフォーマットがPCMでも浮動小数点でもありません"},
        {{"12-bit PCM", 1, 12, 0},
         1,
         "[ 形式タグ 0x0001 : 1ch : 12Bit : 44100Hz ] この形式にないサンプルのビット数です"},
        {{"64-bit float", 3, 64, 0},
         1,
         "[ 形式タグ 0x0003 : 1ch : 64Bit : 44100Hz ] この形式にないサンプルのビット数です"},
        {{"nine channels", 1, 16, 0},
         9,
         "[ 形式タグ 0x0001 : 9ch : 16Bit : 44100Hz ] チャンネル数が0か8を超えています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        const std::string wav = KestMakeWaveOfKind(c.kind, c.channels, 5 * 44100);
        WriteFile("data/sound/refused.wav", wav);
        EXPECT_EQ(FromMemory(wav), KEST_NONE);
        EXPECT_EQ(KestSound::CreateFromFileForStream("refused.wav"), KEST_NONE);
        const std::string log = ReadLogBody();
        size_t lines = 0;
        for (size_t at = log.find(c.line); at != std::string::npos; at = log.find(c.line, at + 1)) ++lines;
        EXPECT_EQ(lines, 2u);
    }
}

TEST_F(StreamTest, CrossesHalvesAndWrapsWithoutGapOrRepeat)
{
    const u32 frames = 44100 * 5 + 1234;
    // A LIST chunk between format and data, and trailing bytes after the data
    // that must never be played.
    WriteFile("data/sound/long.wav", Riff(FmtChunk(1, 16, 44100) + Chunk("LIST", "INFOxx") +
                                          Chunk("data", Samples16(Clip(frames))) + Chunk("JUNK", "zzzz")));
    const KestHandle h = KestSound::CreateFromFileForStream("long.wav");
    ASSERT_NE(h, KEST_NONE);
    KestSound::Play(h);  // Play still loops a stream
    ASSERT_TRUE(WaitPlaying(h));
    // 14 seconds: past the data end twice, every sample as the file has it.
    const std::vector<i16> out = PullStream(14 * 44100);
    u32 wrong = 0;
    for (u32 at = 0; at < 14 * 44100; ++at) {
        if (out[2 * at] != Marker(at % frames) && wrong++ == 0) ADD_FAILURE() << "frame " << at;
    }
    EXPECT_EQ(wrong, 0u);

    // Play again: the first thread ends, playback restarts from the data start.
    KestSound::Play(h);
    ASSERT_TRUE(WaitPlaying(h));
    EXPECT_EQ(Pull(1)[0], Marker(0));
    KestSound::Stop(h);
    EXPECT_FALSE(KestSound::IsPlaying(h));
    EXPECT_EQ(KestSound::GetSlot(h)->file, nullptr);
    KestSound::Stop(h);  // not playing: returns at once
}

// A stream at another rate than the mixer's comes out as the same tone at
// the mixer's rate, read on across its loop point: no alias or image, no
// delay, no click where it starts again, and each loop as long as the
// file's. The files hold five seconds of whole cycles, so that the loop
// joins the tone to itself, and each tone's phase at the mixer's rate
// repeats every 441 frames, so that a window from the loop point is
// measured against the tone from its own first frame.
TEST_F(StreamTest, OtherRatesStreamTheToneCleanlyAcrossTheLoop)
{
    const KestToneCase tones[] = {
        {"48 kHz, 8.2 kHz", 48000, 1, 8200.0},
        {"48 kHz stereo, 15 kHz", 48000, 2, 15000.0},
        {"22.05 kHz, 5 kHz", 22050, 1, 5000.0},
    };
    constexpr u32 kLoop = 5 * 44100;  // the file's five seconds at the mixer's rate
    for (const KestToneCase& tone : tones) {
        SCOPED_TRACE(tone.name);
        WriteFile("data/sound/tone.wav", KestMakeToneWav(tone.rate, tone.channels, 5 * tone.rate, tone.hz));
        const KestHandle h = KestSound::CreateFromFileForStream("tone.wav");
        ASSERT_NE(h, KEST_NONE);
        KestSound::Play(h);
        ASSERT_TRUE(WaitPlaying(h));
        const std::vector<i16> heard = PullStream(kLoop + 44100);
        KestSound::Release(h);
        const std::vector<i16> join(heard.begin() + 2 * (kLoop - 4410), heard.begin() + 2 * (kLoop + 4410));
        for (int side = 0; side < tone.channels; ++side) {
            const bool right = side == 1;
            EXPECT_GE(KestToneSnrDb(heard, tone.hz, right, right, 64), 60.0) << (right ? "right" : "left");
            EXPECT_GE(KestToneSnrDb(join, tone.hz, right, right, 0), 60.0) << "at the loop point";
        }
    }
    // The log gives the file's own format, as for any stream.
    EXPECT_NE(ReadLogBody().find("16Bit 46.875KHz"), std::string::npos);
}

TEST_F(StreamTest, StopRightAfterPlayEndsTheThread)
{
    WriteFile("data/sound/long.wav", Wav16(Clip(44100 * 5)));
    const KestHandle h = KestSound::CreateFromFileForStream("long.wav");
    for (int i = 0; i < 20; ++i) {
        KestSound::LoopPlay(h);
        KestSound::Stop(h);
        EXPECT_FALSE(KestSound::GetSlot(h)->threadRunning);
    }
    EXPECT_EQ(Pull(100), std::vector<i16>(200, 0));
    KestSound::LoopPlay(h);
    KestSound::Release(h);  // Delete waits for the thread too
    EXPECT_EQ(KestSound::GetSlot(h), nullptr);
}

TEST_F(StreamTest, PauseEndsTheThreadAndResumeReadsOn)
{
    WriteFile("data/sound/long.wav", Wav16(Clip(44100 * 6)));
    const KestHandle h = KestSound::CreateFromFileForStream("long.wav");
    KestSound::LoopPlay(h);
    ASSERT_TRUE(WaitPlaying(h));
    Pull(4410);
    KestSound::Pause(h);
    EXPECT_FALSE(KestSound::IsPlaying(h));
    EXPECT_FALSE(KestSound::GetSlot(h)->threadRunning);
    EXPECT_EQ(Pull(10), std::vector<i16>(20, 0));
    const u32 readAt = KestSound::GetSlot(h)->readPosition;
    KestSound::Pause(h);
    for (int i = 0; i < 2000 && KestSound::GetSlot(h)->paused; ++i) usleep(1000);
    ASSERT_TRUE(KestSound::IsPlaying(h));
    // The resumed stream goes on from where the file had been read to.
    const u32 frame = (readAt - KestSound::GetSlot(h)->dataStart) / 2;
    for (int w = 0; w < 5000 && !plat::SoundEvent::AllWaitingIdle(1); ++w) usleep(1000);
    EXPECT_EQ(Pull(1)[0], Marker(frame));
    KestSound::Stop(h);
}

// ---------------------------------------------------------------- Ogg Vorbis

// The clip decoded by libvorbisfile directly: interleaved 16-bit.
std::vector<i16> Decode(const std::string& path)
{
    OggVorbis_File vf;
    std::vector<i16> all;
    if (ov_fopen(path.c_str(), &vf) != 0) return all;
    char buffer[4096];
    int section = 0;
    long n;
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const std::size_t at = all.size();
        all.resize(at + static_cast<std::size_t>(n) / 2);
        std::memcpy(all.data() + at, buffer, static_cast<std::size_t>(n));
    }
    ov_clear(&vf);
    return all;
}

class OggTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ogg = KestMakeOggClip(20000);
        WriteFile("clip.ogg", ogg);
        reference = Decode(TempPath("clip.ogg"));
        ASSERT_EQ(reference.size(), 40000u);
    }
    // A PACK archive holding `bytes` as sound/<name>, after some filler so
    // that the entry does not start at 0.
    void WritePack(const char* name, const std::string& bytes)
    {
        std::string file(KEST_PACK_HEADER_SIZE + KEST_PACK_ENTRY_SIZE, '\0');
        KestPack_WriteHeader(reinterpret_cast<u8*>(file.data()), 1);
        KestPackEntry entry{};
        const std::string path = std::string("sound/") + name;
        entry.key = KestPack_Key(path.c_str());
        entry.dataCrc = KestFile::Crc32(bytes.data(), static_cast<i32>(bytes.size()));
        file += std::string(333, 'f');
        entry.offset = static_cast<u32>(file.size());
        entry.size = static_cast<u32>(bytes.size());
        KestPack_EncodeEntry(entry, reinterpret_cast<u8*>(file.data()) + KEST_PACK_HEADER_SIZE);
        file += bytes + std::string(100, 'g');
        WriteFile("data.bin", file);
    }
    // Plays a music sound once and checks it against the reference decode.
    void ExpectPlaysReference(KestHandle h)
    {
        KestSound::Play(h);
        EXPECT_TRUE(KestSound::IsPlaying(h));
        const std::vector<i16> out = Pull(20000 + 100);
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.begin()));
        EXPECT_EQ(out[40000], 0);
        EXPECT_FALSE(KestSound::IsPlaying(h));  // the driver reports the real state
    }
    std::string ogg;
    std::vector<i16> reference;
};

TEST_F(OggTest, LooseAndPackedMusicPlayTheSameSamples)
{
    ASSERT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    EXPECT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    WriteFile("data/sound/loose.ogg", ogg);
    WritePack("packed.ogg", ogg);

    const KestHandle loose = KestSound::CreateOggVorbisStreamFromFile("loose.ogg");
    ASSERT_NE(loose, KEST_NONE);
    EXPECT_EQ(KestSound::GetSlot(loose)->file->start, 0u);
    ExpectPlaysReference(loose);

    const KestHandle packed = KestSound::CreateOggVorbisStreamFromFile("packed.ogg");
    ASSERT_NE(packed, KEST_NONE);
    EXPECT_GT(KestSound::GetSlot(packed)->file->start, 0u);
    ExpectPlaysReference(packed);

    // Read whole during the create, its file already closed.
    const KestHandle whole = KestSound::CreateOggVorbisFromFile("packed.ogg");
    ASSERT_NE(whole, KEST_NONE);
    EXPECT_EQ(KestSound::GetSlot(whole)->file, nullptr);
    ExpectPlaysReference(whole);
    KestSound::Release(whole);
}

// The level of the component at `hz` in the left channel of `mix`, in dB
// of full scale.
double ComponentDb(const std::vector<i16>& mix, double hz)
{
    double re = 0.0, im = 0.0, window = 0.0;
    const std::size_t frames = mix.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        // A Hann window keeps the tone's own energy from spreading far.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(frames));
        const double phase = 2.0 * M_PI * hz * double(i) / 44100.0;
        re += w * mix[2 * i] * std::cos(phase);
        im += w * mix[2 * i] * std::sin(phase);
        window += w;
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / window / 32768.0 + 1e-12);
}

// `in` (interleaved stereo at `rate`) at the mixer's rate, by a long
// windowed sinc whose cut-off is at 95 % of the lower Nyquist frequency:
// what a band-limited conversion of the samples should give, computed the
// slow way. The first output frame is the input's first instant.
std::vector<double> IdealAtMixRate(const std::vector<i16>& in, u32 rate, u32 outFrames)
{
    constexpr long kHalf = 512;  // input samples on each side
    const double ratio = 0.95 * std::min<double>(rate, plat::kMixRate) / rate;
    // Output frame j sits at input frame j x rate / 44100, so the filter's
    // phase repeats every `phases` frames: one kernel for each.
    const u32 phases = plat::kMixRate / std::gcd(rate, plat::kMixRate);
    std::vector<std::vector<double>> kernels(phases, std::vector<double>(2 * kHalf));
    for (u32 p = 0; p < phases; ++p) {
        const double centre = double(p) * rate / plat::kMixRate;
        const long first = static_cast<long>(std::ceil(centre - kHalf));
        for (long k = 0; k < 2 * kHalf; ++k) {
            const double u = centre - double(first + k);
            const double x = M_PI * ratio * u;
            const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(x) / x;
            const double a = M_PI * (u / kHalf + 1.0);  // a Blackman-Harris window over the span
            const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
            kernels[p][static_cast<std::size_t>(k)] = ratio * sinc * w;
        }
    }
    const long frames = static_cast<long>(in.size() / 2);
    std::vector<double> out(2 * std::size_t{outFrames}, 0.0);
    for (u32 j = 0; j < outFrames; ++j) {
        const double centre = double(j) * rate / plat::kMixRate;
        const long first = static_cast<long>(std::ceil(centre - kHalf));
        const std::vector<double>& h = kernels[j % phases];
        for (long k = std::max(0L, -first); k < 2 * kHalf && first + k < frames; ++k) {
            out[2 * j] += h[static_cast<std::size_t>(k)] * in[2 * (first + k)];
            out[2 * j + 1] += h[static_cast<std::size_t>(k)] * in[2 * (first + k) + 1];
        }
    }
    return out;
}

// Music at another rate than the mixer's, read whole or streamed, plays as
// its decoded samples converted by a band-limited filter, from the same
// instant and on through its loop point, as WAV does: no alias of a
// two-point interpolation. (The codec's own error is some 40 dB below the
// tone, so the samples the decoder gives, not the tone, are the measure.)
TEST_F(OggTest, OtherRatesPlayAsTheirDecodeConvertedCleanly)
{
    ASSERT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    struct Case {
        const char* name;
        u32 rate;
        double hz0, hz1;
    };
    const Case cases[] = {
        {"48 kHz, 15 kHz tone", 48000, 15000.0, 15000.0},
        {"48 kHz, sweep to 16 kHz", 48000, 100.0, 16000.0},
        {"22.05 kHz, 5 kHz tone", 22050, 5000.0, 5000.0},
        {"22.05 kHz, sweep to 9 kHz", 22050, 100.0, 9000.0},
    };
    constexpr u32 kSeconds = 2;
    constexpr u32 kMargin = 512;
    constexpr u32 kLoop = kSeconds * 44100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("data/sound/music.ogg", KestMakeOggSweep(c.rate, kSeconds * c.rate, c.hz0, c.hz1));
        // The decode twice over, as a looping sound reads it.
        std::vector<i16> decoded = Decode(TempPath("data/sound/music.ogg"));
        decoded.insert(decoded.end(), decoded.begin(), decoded.end());
        const std::vector<double> ideal = IdealAtMixRate(decoded, c.rate, kLoop + 44100);
        const KestHandle stream = KestSound::CreateOggVorbisStreamFromFile("music.ogg");
        const KestHandle whole = KestSound::CreateOggVorbisFromFile("music.ogg");
        for (const KestHandle h : {stream, whole}) {
            ASSERT_NE(h, KEST_NONE);
            KestSound::LoopPlay(h);
            const std::vector<i16> heard = Pull(kLoop + 44100);
            KestSound::Stop(h);
            // A tone is measured on through the loop point; a sweep, which
            // jumps from its top to its start there, on its first pass.
            const u32 measured = c.hz0 == c.hz1 ? kLoop + 44100 : kLoop;
            for (const int side : {0, 1}) {
                EXPECT_GE(ResidualDb(ideal, heard, side, measured, kMargin), 60.0) << "channel " << side;
            }
            if (c.hz0 != c.hz1) continue;
            // The tone's image, where a two-point interpolation leaves it
            // (folded back below the mixer's Nyquist frequency).
            const std::vector<i16> first(heard.begin(), heard.begin() + 2 * kLoop);
            const double image = double(c.rate) - c.hz0;
            const double alias = image > plat::kMixRate / 2.0 ? plat::kMixRate - image : image;
            EXPECT_LE(ComponentDb(first, alias), ComponentDb(first, c.hz0) - 60.0) << "alias at " << alias << " Hz";
        }
        KestSound::Release(stream);
        KestSound::Release(whole);
    }
}

TEST_F(OggTest, LoopPauseVolumeAndRelease)
{
    ASSERT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    WriteFile("data/sound/bgm.ogg", ogg);
    const KestHandle h = KestSound::CreateOggVorbisStreamFromFile("bgm.ogg");
    ASSERT_NE(h, KEST_NONE);
    KestSound::LoopPlay(h);
    std::vector<i16> out = Pull(20000 + 300);
    EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + 600, out.begin() + 40000));  // from the start again
    KestSound::Pause(h);
    EXPECT_FALSE(KestSound::IsPlaying(h));
    EXPECT_EQ(Pull(10), std::vector<i16>(20, 0));
    KestSound::Pause(h);
    out = Pull(10);
    EXPECT_EQ(out[0], reference[600]);

    KestSound::SetVolume(h, 0);
    EXPECT_EQ(Pull(10), std::vector<i16>(20, 0));
    KestSound::SetVolume(h, 100);
    KestSound::SetPan(h, -100);  // left only
    out = Pull(10);
    EXPECT_EQ(out[1], 0);
    // Released while it plays: the slot and its file go.
    KestSound::Release(h);
    EXPECT_EQ(KestSound::GetSlot(h), nullptr);
    EXPECT_EQ(Pull(10), std::vector<i16>(20, 0));
}

// The bytes this process has read so far, by any call (the kernel's count).
std::uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Junk behind the last page sends the decoder's open looking back for it;
// whatever the tail, the open reads a bounded amount and then plays or
// fails. The tail is a hole (zeros) extended past the clip.
TEST_F(OggTest, AJunkTailCostsTheOpenABoundedRead)
{
    ASSERT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    const struct {
        const char* what;
        std::uint64_t tail;
        bool plays;
    } cases[] = {
        {"a 4 KB tail", 4u << 10, true},
        {"an 8 MB tail", 8u << 20, false},
        {"a 5 GB tail", 5ull << 30, false},
    };
    for (const auto& c : cases) {
        WriteFile("data/sound/tail.ogg", ogg);
        std::filesystem::resize_file(TempPath("data/sound/tail.ogg"), ogg.size() + c.tail);
        const std::uint64_t before = BytesReadSoFar();
        const KestHandle h = KestSound::CreateOggVorbisStreamFromFile("tail.ogg");
        const std::uint64_t read = BytesReadSoFar() - before;
        EXPECT_LT(read, 40u << 20) << c.what;
        EXPECT_EQ(h != KEST_NONE, c.plays) << c.what;
        if (h == KEST_NONE) continue;
        // The end of the music is found again by each pull, within its own allowance.
        ExpectPlaysReference(h);
        KestSound::Release(h);
    }
}

TEST_F(OggTest, MissingDriverAndDamagedFilesFail)
{
    WriteFile("data/sound/bgm.ogg", ogg);
    std::string damaged = ogg;
    for (std::size_t i = 0; i < 200 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(i * 13);
    WriteFile("data/sound/damaged.ogg", damaged);

    plat::SetMissingLibrary("Virel.dll");
    EXPECT_FALSE(KestSound::LoadOggDriver("Virel.dll"));
    EXPECT_EQ(KestSound::CreateOggVorbisStreamFromFile("bgm.ogg"), KEST_NONE);
    EXPECT_NE(ReadLogBody().find("OggVorbisドライバー(Virel)の初期化が完了していません"), std::string::npos);
    EXPECT_NE(ReadLogBody().find("OggVorbisドライバーを読み込めません"), std::string::npos);  // not silent
    EXPECT_FALSE(KestSound::LoadOggDriver("../Virel.dll"));

    plat::SetMissingLibrary(nullptr);
    ASSERT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    EXPECT_EQ(KestSound::CreateOggVorbisStreamFromFile("damaged.ogg"), KEST_NONE);
    EXPECT_EQ(KestSound::CreateOggVorbisStreamFromFile("none.ogg"), KEST_NONE);
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("Virelインターフェースの確保に失敗しました"), std::string::npos);
    EXPECT_NE(log.find("ファイル読み込みに失敗しました"), std::string::npos);
    // The failed creates left no slot behind and no file open.
    ASSERT_NE(KestSound::GetSlotCount(), 0u);
    for (u32 i = 0; i < KestSound::GetSlotCount(); ++i) EXPECT_EQ(KestSound::GetSlot(i), nullptr) << i;
}

}  // namespace
