// label: data
// The game's sounds, voices and music as the build leaves them beside the
// program: every file the scenes load exists and plays through the engine
// (effects and voices as static sounds, music through the Ogg Vorbis
// driver), at a sound level (audible, not clipped, no offset; the music
// full but with headroom for the effects over it), short where
// the game repeats it, and the looped ones run from their end into their
// start without a click. Music starts from silence and is as long as its
// scene keeps it playing: the stage and boss loops two minutes or more, the
// title (played once, for as long as the key configuration stays open)
// three minutes or more.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestSound.h"
#include "KestTestEnv.h"
#include "KestToolRun.h"
#include "platform/sound/PlatSound.h"

namespace fs = std::filesystem;

namespace {

struct SoundFile {
    std::string file;
    float maxSeconds;  // what the slot's use allows
    bool loops;
};

// The effect and voice files of every scene's loading list.
std::vector<SoundFile> SoundInventory()
{
    std::vector<SoundFile> files = {
        {"Cursor.wav", 0.3f, false},
        {"Decide.wav", 1.0f, false},
        {"GetWeapon.wav", 3.0f, false},
        {"WeaponName.wav", 2.0f, false},
        {"Sword.wav", 1.0f, false},
        {"MagmaBreak.wav", 2.0f, false},
        {"Fire.wav", 5.0f, true},
        {"Burst1.wav", 1.5f, false},
        {"EnemyDamage.wav", 0.15f, false},
        {"IlvaneShot1.wav", 1.0f, false},
        {"IlvaneShot2.wav", 1.0f, false},
        {"IlvaneShot3.wav", 1.0f, false},
        {"IlvaneDeath.wav", 3.0f, false},
        {"BossDamage.wav", 1.5f, false},
        {"CharaDamageSE.wav", 1.5f, false},
        {"Extend.wav", 2.0f, false},
        {"BossName1.wav", 1.0f, false},
        {"BossName2.wav", 3.0f, false},
        {"Refrect.wav", 0.6f, false},
        {"Rumble.wav", 4.0f, false},
        {"Warning.wav", 8.0f, true},
        {"ScoreItem.wav", 0.25f, false},
        {"PowerUp.wav", 1.5f, false},
        {"BossBurst1.wav", 2.0f, false},
        {"BossBurst2.wav", 2.5f, false},
        {"Stage1BossDeath.wav", 5.0f, false},
        {"Stage2BossDeath.wav", 5.0f, false},
        {"BossLaser.wav", 1.5f, false},
        {"Alert.wav", 1.0f, false},
        {"Magma.wav", 2.0f, false},
        {"Stage2BossJoint.wav", 1.5f, false},
    };
    for (const char* p : {"Chara1", "Chara2", "Chara3"}) {
        const std::string prefix = p;
        for (const auto& [name, seconds] : std::vector<std::pair<const char*, float>>{{"Shot1", 0.15f},
                                                                                      {"Shot2", 0.6f},
                                                                                      {"BombSE", 3.5f},
                                                                                      {"Damage", 2.0f},
                                                                                      {"Bomb", 3.0f},
                                                                                      {"Death", 3.0f},
                                                                                      {"PowerUp", 3.0f},
                                                                                      {"StageClear", 3.0f},
                                                                                      {"Select", 3.0f}}) {
            files.push_back({prefix + name + ".wav", seconds, false});
        }
    }
    for (const auto& [prefix, count] :
         std::vector<std::pair<const char*, int>>{{"Chara1", 8}, {"Chara2", 9}, {"Chara3", 8}})
        for (int i = 1; i <= count; ++i) {
            files.push_back({std::string(prefix) + "Scenario0" + std::to_string(i) + ".wav", 6.0f, false});
        }
    return files;
}

struct MusicFile {
    const char* file;
    bool loops;
    std::uint32_t minSeconds, maxSeconds;
};

const MusicFile kMusic[] = {
    {"Title.ogg", false, 180, 300},    {"Prologue.ogg", false, 25, 60}, {"CharaSelect.ogg", true, 25, 60},
    {"StageSelect.ogg", true, 25, 60}, {"Stage1.ogg", true, 120, 240},  {"Stage2.ogg", true, 120, 240},
    {"Boss.ogg", true, 120, 240},
};

fs::path DataRoot()
{
    return fs::path(KestBuiltProgram("datagen")).parent_path();
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The samples of a 16-bit PCM WAV (channels interleaved), its rate and channel count.
bool ReadWav(const std::string& b, std::vector<std::int16_t>* samples, int* rate, int* channels)
{
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::size_t size = U32(b, at + 4);
        if (at + 8 + size > b.size()) return false;
        if (id == "fmt ") {
            if (U32(b, at + 8) % 65536 != 1 || (U32(b, at + 20) >> 16) != 16) return false;  // PCM, 16 bits
            *channels = static_cast<int>(U32(b, at + 8) >> 16);
            *rate = static_cast<int>(U32(b, at + 12));
        } else if (id == "data") {
            samples->resize(size / 2);
            std::memcpy(samples->data(), b.data() + at + 8, size & ~std::size_t{1});
            return *channels > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

struct Levels {
    double peak, mean, rms;
};

Levels Measure(const std::vector<std::int16_t>& s)
{
    double peak = 0, sum = 0, squares = 0;
    for (std::int16_t v : s) {
        peak = std::max(peak, std::fabs(v / 32768.0));
        sum += v / 32768.0;
        squares += (v / 32768.0) * (v / 32768.0);
    }
    const double n = static_cast<double>(std::max<std::size_t>(s.size(), 1));
    return {peak, sum / n, std::sqrt(squares / n)};
}

// How far sample i of one channel strays from the straight line through the
// two before it; a click at a loop point strays far more than the music's
// own movement does.
double Stray(const std::vector<std::int16_t>& s, int channels, std::size_t frames, std::size_t i, int c)
{
    auto at = [&](std::size_t f) { return static_cast<double>(s[(f % frames) * channels + c]); };
    return std::fabs(at(i + 2 * frames) - (2 * at(i + 2 * frames - 1) - at(i + 2 * frames - 2)));
}

// True when the wrap from the last frame to the first strays no more than
// the steps inside the clip that rank at `quantile` of all.
void ExpectSeamless(const std::vector<std::int16_t>& s, int channels, const char* file, double quantile)
{
    const std::size_t frames = s.size() / static_cast<std::size_t>(channels);
    for (int c = 0; c < channels; ++c) {
        std::vector<double> strays;
        strays.reserve(frames);
        for (std::size_t i = 2; i < frames; ++i) strays.push_back(Stray(s, channels, frames, i, c));
        std::sort(strays.begin(), strays.end());
        const double limit = strays[static_cast<std::size_t>(quantile * static_cast<double>(strays.size() - 1))];
        for (std::size_t i : {std::size_t{0}, std::size_t{1}})
            EXPECT_LE(Stray(s, channels, frames, i, c), limit) << file << " channel " << c << " frame " << i;
    }
}

class DataSoundTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetManualSink(true);
        StartLog("datasound");
        root_ = DataRoot();
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        KestFile::SetDataFolder((root_ / "data").c_str(), (root_ / "data.bin").c_str());
        KestFile::SetSubFolder(5, "sound");
        ASSERT_TRUE(KestStartManager(KestSound::Initialize));
    }
    void TearDown() override
    {
        KestSound::Finalize();
        KestTestEnv::TearDown();
    }
    static std::vector<std::int16_t> Pull(std::uint32_t frames)
    {
        std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
        plat::PullManualSink(out.data(), frames);
        return out;
    }

    fs::path root_;
};

TEST_F(DataSoundTest, EveryEffectAndVoicePlaysAtASoundLevel)
{
    const std::vector<SoundFile> files = SoundInventory();
    ASSERT_EQ(files.size(), 31u + 27u + 25u);
    for (const SoundFile& f : files) {
        SCOPED_TRACE(f.file);
        std::vector<std::int16_t> samples;
        int rate = 0, channels = 0;
        ASSERT_TRUE(ReadWav(ReadBytes(root_ / "data" / "sound" / f.file), &samples, &rate, &channels));
        const double seconds = static_cast<double>(samples.size()) / channels / rate;
        EXPECT_GE(seconds, 0.03);
        EXPECT_LE(seconds, f.maxSeconds);
        const Levels l = Measure(samples);
        EXPECT_GE(l.peak, 0.2);   // audible
        EXPECT_LT(l.peak, 0.99);  // never at full scale
        EXPECT_LT(std::fabs(l.mean), 0.005);
        if (f.loops) ExpectSeamless(samples, channels, f.file.c_str(), 0.999);

        const KestHandle h = KestSound::CreateFromFile(f.file.c_str());
        ASSERT_NE(h, KEST_NONE);
        KestSound::Play(h);
        const std::vector<std::int16_t> out = Pull(static_cast<std::uint32_t>(std::min(seconds, 0.5) * 44100));
        EXPECT_GT(Measure(out).peak, 0.05);
        KestSound::Release(h);
    }
}

// The whole track through the driver: decoded by the engine's Ogg Vorbis
// driver on the manual sink; a looped track, played past its end, starts
// over with its first samples and no click at the joint.
TEST_F(DataSoundTest, EveryTrackPlaysThroughTheDriverAndLoopsWithoutAClick)
{
    ASSERT_TRUE(KestSound::LoadOggDriver("Virel.dll"));
    for (const MusicFile& m : kMusic) {
        SCOPED_TRACE(m.file);
        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen((root_ / "data" / "sound" / m.file).c_str(), &vf), 0);
        const vorbis_info* info = ov_info(&vf, -1);
        EXPECT_EQ(info->rate, 44100);
        EXPECT_EQ(info->channels, 2);
        const std::uint32_t frames = static_cast<std::uint32_t>(ov_pcm_total(&vf, -1));
        ov_clear(&vf);
        EXPECT_GE(frames, m.minSeconds * 44100u);
        EXPECT_LE(frames, m.maxSeconds * 44100u);

        const KestHandle h = KestSound::CreateOggVorbisStreamFromFile(m.file);
        ASSERT_NE(h, KEST_NONE);
        KestSound::LoopPlay(h);
        const std::uint32_t extra = 4410;
        const std::vector<std::int16_t> out = Pull(frames + extra);
        KestSound::Release(h);

        const std::vector<std::int16_t> once(out.begin(), out.begin() + 2 * static_cast<std::ptrdiff_t>(frames));
        const Levels l = Measure(once);
        std::printf("%s: peak %.3f, RMS %.3f\n", m.file, l.peak, l.rms);
        // Full, yet with room above it for the effects and voices of play.
        EXPECT_GE(l.rms, 0.09);
        EXPECT_GE(l.peak, 0.4);
        EXPECT_LT(l.peak, 0.6);
        EXPECT_LT(std::fabs(l.mean), 0.005);
        // Played past its end it starts over.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * extra, out.begin() + 2 * frames));
        // Every track starts from silence, rising over its first milliseconds
        // (a stage's once began a fifth of full scale from zero).
        EXPECT_LT(Measure({once[0], once[1]}).peak, 0.01);
        EXPECT_LT(Measure(std::vector<std::int16_t>(once.begin(), once.begin() + 2 * 44)).peak, 0.05);
        if (m.loops) {
            // Its end comes down to meet that start, without a step.
            EXPECT_LT(Measure({once[once.size() - 2], once[once.size() - 1]}).peak, 0.01);
            ExpectSeamless(once, 2, m.file, 0.999);
        } else {
            // A track played once ends in silence.
            EXPECT_LT(Measure(std::vector<std::int16_t>(once.end() - 2 * 441, once.end())).peak, 0.01);
        }
    }
}

}  // namespace
