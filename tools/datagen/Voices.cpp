// The character voices: the select call, the five stage calls and the
// story lines of each of the three characters, spoken in Japanese by the
// espeak-ng library (its Japanese voice reads kana, so the lines are written
// in kana) with a pitch, speed and voice variant per character. Without the
// library's data each line becomes a short synthesized babble of vowel
// formants with the line's syllable count, so the slots still sound.
#include <espeak-ng/espeak_ng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DatagenAudio.h"
#include "DatagenRegistry.h"

namespace datagen {
namespace {

struct Voice {
    const char* voice;   // espeak-ng voice and variant
    int pitch;           // 0..99
    int speed;           // words per minute
    float formantShift;  // of the fallback babble
    float basePitch;     // Hz, of the fallback babble
};

// Character 0, the knight apprentice: bright and quick; character 1, the
// treasure hunter: high and lively; character 2, the shrine maiden: calm
// and soft.
const Voice kVoices[3] = {
    {"ja+f4", 72, 175, 1.18f, 260.0f},
    {"ja+f3", 82, 180, 1.22f, 285.0f},
    {"ja+f2", 55, 155, 1.08f, 215.0f},
};

struct Line {
    int speaker;
    const char* file;
    const char8_t* text;  // kana, UTF-8 whatever the narrow literals are compiled to
};

// The story lines say what the story demo shows on screen, line by line.
const Line kLines[] = {
    // Character select.
    {0, "Chara1Select.wav", u8"きしみならい リゼ、まいります！"},
    {1, "Chara2Select.wav", u8"おたからは あたしの もの！"},
    {2, "Chara3Select.wav", u8"みこ セラ、まいります。"},
    // Stage calls.
    {0, "Chara1Damage.wav", u8"きゃっ！"},
    {0, "Chara1Bomb.wav", u8"いっけええ！"},
    {0, "Chara1Death.wav", u8"そんな、まだ…"},
    {0, "Chara1PowerUp.wav", u8"パワーアップ！"},
    {0, "Chara1StageClear.wav", u8"やったあ、ステージクリア！"},
    {1, "Chara2Damage.wav", u8"いったーい！"},
    {1, "Chara2Bomb.wav", u8"まとめて いっけー！"},
    {1, "Chara2Death.wav", u8"うそー、まだ…"},
    {1, "Chara2PowerUp.wav", u8"パワーアップ、ラッキー！"},
    {1, "Chara2StageClear.wav", u8"やったね、クリア！"},
    {2, "Chara3Damage.wav", u8"うっ…"},
    {2, "Chara3Bomb.wav", u8"はらいたまえ！"},
    {2, "Chara3Death.wav", u8"ここまで、ですか…"},
    {2, "Chara3PowerUp.wav", u8"ちからが、あふれます。"},
    {2, "Chara3StageClear.wav", u8"しょうり です。"},
    // The story, before stage 1 (01-04, 01-03, 01-03), before stage 2 and after it.
    {0, "Chara1Scenario01.wav", u8"ししょう、いってまいります！ そらの いせきの ほうじゅは わたしが まもります。"},
    {0, "Chara1Scenario02.wav", u8"えっ、ほうじゅを ねらう ものが もう いせきに むかっている！？"},
    {0, "Chara1Scenario03.wav", u8"だいじょうぶ、しゅぎょうの せいかを みせる ときです。"},
    {0, "Chara1Scenario04.wav", u8"きしみならい リゼ、しゅつげき します！"},
    {0, "Chara1Scenario05.wav", u8"この けんが あれば だいじょうぶ。 ひのやまの ふういんも まもって みせる！"},
    {0, "Chara1Scenario06.wav", u8"イルヴァーネより さきに、つぎの ふういんへ いそがなきゃ。"},
    {0, "Chara1Scenario07.wav", u8"ほのおの ちからまで てに はいるなんて！"},
    {0, "Chara1Scenario08.wav", u8"ふういんは のこり ふたつ。 さいごまで たたかいぬきます！"},
    {1, "Chara2Scenario01.wav", u8"うーん、こんげつも おかねが ない。 おたから、どこかに おちて ないかな。"},
    {1, "Chara2Scenario02.wav", u8"そらの いせきに でんせつの ほうじゅ？ それ、いただきっ！"},
    {1, "Chara2Scenario03.wav", u8"トレジャーハンター ノア、おたから めざして しゅっぱつ だよ！"},
    {1, "Chara2Scenario04.wav", u8"ただばたらき なんて じょうだんじゃ ない！ こんどこそ おたからは あたしの もの！"},
    {1, "Chara2Scenario05.wav", u8"ひのやまって あついんだよね。 すいとう、もったっけ？"},
    {1, "Chara2Scenario06.wav", u8"よーし、ひのやまへ しゅっぱーつ！"},
    {1, "Chara2Scenario07.wav", u8"また イルヴァーネに さきを こされたー！"},
    {1, "Chara2Scenario08.wav", u8"えっ、つぎの ふういんは ふるい おしろの なか！？"},
    {1, "Chara2Scenario09.wav", u8"おしろなら おたからも いっぱい！ いくしか ないね！"},
    {2, "Chara3Scenario01.wav", u8"やしろに しらせが とどきました。 そらの いせきの ふういんが、ゆらいで いると。"},
    {2, "Chara3Scenario02.wav", u8"ほうじゅを まもるのは みこの つとめ。 だいじょうぶ、わたし ひとりでも まいります。"},
    {2, "Chara3Scenario03.wav", u8"ただ、むなさわぎが するのです。 ふういんの おくに、なにが ねむって いるのか。"},
    {2, "Chara3Scenario04.wav", u8"やしろが かくして きた しんじつ。 ひのやまで、たしかめます。"},
    {2, "Chara3Scenario05.wav", u8"けんよ、もういちど わたしに ちからを おかし ください。"},
    {2, "Chara3Scenario06.wav", u8"ふういんは あしき ものを とじこめる ためでは なかった。"},
    {2, "Chara3Scenario07.wav", u8"あのひとの ことばは ほんとう だったのですね。"},
    {2, "Chara3Scenario08.wav", u8"さいごまで みとどけます。 みことして、わたしとして。"},
};

// The speech library, in this process, writing into a buffer: no audio
// output is opened and no program is started per line.
class Speech {
public:
    Speech()
    {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        if (espeak_ng_Initialize(&context) != ENS_OK) {
            espeak_ng_ClearErrorContext(&context);
            return;
        }
        started_ = true;
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) return;
        espeak_SetSynthCallback(&Collect);
        rate_ = espeak_ng_GetSampleRate();
    }
    ~Speech()
    {
        if (started_) espeak_ng_Terminate();
    }
    Speech(const Speech&) = delete;
    Speech& operator=(const Speech&) = delete;

    // Speaks one line into s at the library's rate; false when the library
    // could not be started or the line came out silent.
    bool Speak(const Voice& who, const char8_t* text, unsigned seed, Samples* s, int* rate)
    {
        if (rate_ <= 0) return false;
        if (espeak_ng_SetVoiceByName(who.voice) != ENS_OK ||
            espeak_ng_SetParameter(espeakRATE, who.speed, 0) != ENS_OK ||
            espeak_ng_SetParameter(espeakPITCH, who.pitch, 0) != ENS_OK)
            return false;
        // The library draws the breath in its voices from the C library's
        // rand(), whose state is whatever the process did before: the sound
        // server client it links seeds it, for one, the first time it runs
        // under a home folder. Each line starts it from a seed of its own.
        std::srand(seed);
        std::vector<short> pcm;
        const char* bytes = reinterpret_cast<const char*>(text);
        const espeak_ng_STATUS status = espeak_ng_Synthesize(bytes, std::strlen(bytes) + 1, 0, POS_CHARACTER, 0,
                                                             espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, &pcm);
        if (status != ENS_OK || espeak_ng_Synchronize() != ENS_OK || pcm.empty()) return false;
        s->resize(pcm.size());
        for (std::size_t i = 0; i < pcm.size(); ++i) (*s)[i] = static_cast<float>(pcm[i]) / 32768.0f;
        *rate = rate_;
        return true;
    }

private:
    // Takes each block the library made; the line's buffer rides along as
    // the events' user data.
    static int Collect(short* wave, int count, espeak_EVENT* events)
    {
        if (wave && count > 0 && events && events->user_data) {
            auto* pcm = static_cast<std::vector<short>*>(events->user_data);
            pcm->insert(pcm->end(), wave, wave + count);
        }
        return 0;  // go on
    }

    bool started_ = false;
    int rate_ = 0;  // 0 until the library is ready to speak
};

// Counts the kana of a UTF-8 line (three-byte characters in the kana
// blocks), each roughly one spoken syllable.
int Syllables(const char8_t* text)
{
    int count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p == 0xE3 && (p[1] == 0x81 || p[1] == 0x82 || p[1] == 0x83)) ++count;
    return std::max(count, 1);
}

// The stand-in voice: one vowel per syllable, two formant resonators over
// a buzzing source, a falling sentence pitch.
Samples Babble(const Voice& who, const char8_t* text, int rate)
{
    static const float kVowels[5][2] = {{800, 1200}, {300, 2300}, {350, 1400}, {450, 2000}, {500, 900}};
    const int n = Syllables(text);
    const float syllable = 0.13f;
    Samples s(static_cast<std::size_t>((static_cast<float>(n) * syllable + 0.1f) * static_cast<float>(rate)), 0.0f);
    Oscillator source;
    Svf f1, f2;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const int k = std::min(n - 1, static_cast<int>(t / syllable));
        const float* v = kVowels[(k * 3 + n) % 5];
        const float local = t - static_cast<float>(k) * syllable;
        const float env = std::sin(kPi * std::clamp(local / syllable, 0.0f, 1.0f));
        const float pitch = who.basePitch * (1.1f - 0.25f * t / (static_cast<float>(n) * syllable));
        const float buzz = source.Step(Oscillator::kSaw, pitch, rate);
        s[i] = env * (f1.Step(buzz, v[0] * who.formantShift, 6.0f, rate).band +
                      0.6f * f2.Step(buzz, v[1] * who.formantShift, 8.0f, rate).band);
    }
    return s;
}

// Cuts the silence espeak-ng leaves around a line, keeping 20 ms of air.
void TrimSilence(Samples& s, int rate)
{
    const float threshold = 0.01f;
    std::size_t first = 0, last = s.size();
    while (first < s.size() && std::fabs(s[first]) < threshold) ++first;
    while (last > first && std::fabs(s[last - 1]) < threshold) --last;
    const std::size_t pad = static_cast<std::size_t>(rate / 50);
    first = first > pad ? first - pad : 0;
    last = std::min(s.size(), last + pad);
    s = Samples(s.begin() + static_cast<std::ptrdiff_t>(first), s.begin() + static_cast<std::ptrdiff_t>(last));
}

constexpr float kVoicePeak = 0.28f;

bool WriteVoices(const std::string& outDir)
{
    const std::string folder = outDir + "/data/sound";
    if (!MakeFolders(folder)) return false;
    // The library keeps one global state: the lines are spoken one after
    // the other, in the table's order.
    Speech speech;
    bool warned = false;
    constexpr std::size_t kLineCount = sizeof kLines / sizeof kLines[0];
    for (std::size_t i = 0; i < kLineCount; ++i) {
        const Line& line = kLines[i];
        Samples s;
        int rate = 22050;
        if (!speech.Speak(kVoices[line.speaker], line.text, static_cast<unsigned>(i + 1), &s, &rate)) {
            if (!warned) std::fprintf(stderr, "datagen: espeak-ng did not speak; the voices are synthesized\n");
            warned = true;
            rate = 22050;
            s = Babble(kVoices[line.speaker], line.text, rate);
        }
        TrimSilence(s, rate);
        // A voice sounds over the music and the effects of play (a bomb's
        // over its blast): its peak leaves the mix its headroom.
        FinishClip(s, rate, kVoicePeak);
        if (!WriteWav(folder + "/" + line.file, s, 1, rate)) return false;
    }
    return true;
}

const Register reg{{"voices", 250, &WriteVoices}};

}  // namespace
}  // namespace datagen
