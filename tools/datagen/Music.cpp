// The music: each composed score is played through FluidSynth with the
// General MIDI sound font the engine's music class uses, levelled, and
// encoded as Ogg Vorbis into data/sound. A looping track is rendered with a
// few seconds of its own end played before its start, so the notes and the
// reverb that ring over the loop point are already sounding at sample 0 and
// the last sample runs straight into the first. Tracks render on as many
// threads as the process has cores for, the costliest first; each has its
// own synthesizer, so the bytes do not depend on the order the threads run
// in.
#include <fluidsynth.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DatagenAudio.h"
#include "DatagenOutput.h"
#include "DatagenRegistry.h"
#include "MusicScore.h"
#include "tools/shared/OggVorbisEncoder.h"

namespace datagen {
namespace {

constexpr int kRate = 44100;
// Played before a loop's start: longer than the reverb's tail and the
// longest note that crosses the loop point.
constexpr double kPreRoll = 6.0;
// The music's loudness and its ceiling: peaks above the knee are rounded
// off toward knee + room, so a track never comes near full scale and the
// effects and voices played over it keep the mix's headroom.
constexpr float kTargetRms = 0.1f;
constexpr float kKnee = 0.38f;
constexpr float kKneeRoom = 0.08f;
// The fade at a track's start (and a looped track's end), in seconds.
constexpr double kEdgeFade = 0.008;
constexpr float kVorbisQuality = 0.35f;
const char* const kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Event {
    long long frame;
    int order;  // ties keep the score's order: offs before ons, then notes in order
    bool on;
    int channel, key, velocity;
};

void Quiet(int, const char*, void*) {}

std::vector<Event> Timeline(const Score& score, long long loopFrames)
{
    const double framesPerBeat = kRate * 60.0 / score.bpm;
    std::vector<Event> events;
    auto add = [&](const ScoreNote& n, long long shift, int order) {
        const long long on = std::llround(n.beat * framesPerBeat) + shift;
        const long long off = std::max(on + 1, std::llround((n.beat + n.length) * framesPerBeat) + shift);
        events.push_back({on, 2 * order + 1, true, n.channel, n.key, n.velocity});
        events.push_back({off, 2 * order, false, n.channel, n.key, 0});
    };
    int order = 0;
    for (const ScoreNote& n : score.notes) add(n, 0, order++);
    if (score.loops) {
        // The end of the loop once more, just before its start.
        const long long preRoll = static_cast<long long>(kPreRoll * kRate);
        for (const ScoreNote& n : score.notes)
            if (std::llround(n.beat * framesPerBeat) >= loopFrames - preRoll) add(n, -loopFrames, order++);
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.frame != b.frame ? a.frame < b.frame : (a.on != b.on ? !a.on : a.order < b.order);
    });
    return events;
}

// Renders the score to interleaved stereo; false (after printing why) when
// the synthesizer or the sound font cannot be had.
// The synthesizer builds its shared tables when its first instance is made,
// without a lock: that happens here, on one thread, before the renders start.
void StartSynthesizer()
{
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, level <= FLUID_ERR ? fluid_default_log_function : Quiet, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    if (fluid_synth_t* synth = new_fluid_synth(settings)) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

bool Render(const Score& score, Samples* out)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.chorus.active", 0);  // its running phase would differ across the loop
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setnum(settings, "synth.reverb.room-size", 0.55);
    fluid_settings_setnum(settings, "synth.reverb.damp", 0.4);
    fluid_settings_setnum(settings, "synth.reverb.width", 0.9);
    fluid_settings_setnum(settings, "synth.reverb.level", 0.55);
    fluid_settings_setnum(settings, "synth.gain", 0.4);
    fluid_settings_setint(settings, "synth.polyphony", 192);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, kSoundFont, 1) == FLUID_FAILED) {
        std::fprintf(stderr, "datagen: cannot load the sound font %s\n", kSoundFont);
        if (synth) delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return false;
    }
    for (int c = 0; c < 16; ++c) {
        const ScoreChannel& ch = score.channels[c];
        if (c != 9 && ch.program >= 0) fluid_synth_program_change(synth, c, ch.program);
        fluid_synth_cc(synth, c, 7, c == 9 ? 100 : ch.volume);
        fluid_synth_cc(synth, c, 10, ch.pan);
        fluid_synth_cc(synth, c, 91, c == 9 ? 30 : ch.reverb);
        fluid_synth_cc(synth, c, 93, 0);
    }

    const long long loopFrames = std::llround(score.Seconds() * kRate);
    const long long first = score.loops ? -static_cast<long long>(kPreRoll * kRate) : 0;
    const long long last = score.loops ? loopFrames : loopFrames + static_cast<long long>(score.tail * kRate);
    const std::vector<Event> events = Timeline(score, loopFrames);

    out->assign(static_cast<std::size_t>(2 * (last - first)), 0.0f);
    std::vector<float> left(4096), right(4096);
    long long at = first;
    std::size_t next = 0;
    while (at < last) {
        while (next < events.size() && events[next].frame <= at) {
            const Event& e = events[next++];
            if (e.on)
                fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
            else
                fluid_synth_noteoff(synth, e.channel, e.key);
        }
        long long until = last;
        if (next < events.size()) until = std::min(until, events[next].frame);
        const int n = static_cast<int>(std::min<long long>(until - at, 4096));
        if (n <= 0) continue;
        fluid_synth_write_float(synth, n, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < n; ++i) {
            const std::size_t frame = static_cast<std::size_t>(at - first + i);
            (*out)[2 * frame] = left[static_cast<std::size_t>(i)];
            (*out)[2 * frame + 1] = right[static_cast<std::size_t>(i)];
        }
        at += n;
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);

    if (score.loops) {
        // Keep the loop itself: the pre-roll only fed its start.
        out->erase(out->begin(), out->begin() + static_cast<std::ptrdiff_t>(2 * (-first)));
    } else {
        // The ring-out fades to silence over the tail's last part.
        const std::size_t frames = out->size() / 2;
        const std::size_t fade = static_cast<std::size_t>(score.tail * 0.7 * kRate);
        for (std::size_t i = 0; i < fade && i < frames; ++i) {
            const float g = static_cast<float>(i) / static_cast<float>(fade);
            (*out)[2 * (frames - 1 - i)] *= g * g;
            (*out)[2 * (frames - 1 - i) + 1] *= g * g;
        }
    }
    return true;
}

// Brings the track to a common loudness; peaks above the knee are rounded
// off sample by sample (no state, so a loop's seam stays as it was).
void Level(Samples& s)
{
    // The mean of each channel goes first: a constant, so the seam keeps.
    for (std::size_t c = 0; c < 2; ++c) {
        double mean = 0;
        for (std::size_t i = c; i < s.size(); i += 2) mean += s[i];
        mean /= static_cast<double>(std::max<std::size_t>(s.size() / 2, 1));
        for (std::size_t i = c; i < s.size(); i += 2) s[i] -= static_cast<float>(mean);
    }
    double sum = 0;
    for (float v : s) sum += static_cast<double>(v) * v;
    const float rms = static_cast<float>(std::sqrt(sum / std::max<std::size_t>(s.size(), 1)));
    const float gain = rms > 0 ? kTargetRms / rms : 1.0f;
    for (float& v : s) {
        const float x = v * gain;
        const float a = std::fabs(x);
        v = a <= kKnee ? x : std::copysign(kKnee + kKneeRoom * std::tanh((a - kKnee) / kKneeRoom), x);
    }
}

// Every track starts from silence: its first samples rise from zero over a
// short raised-cosine, so a track started on a quiet mix does not step in.
// A looped track also falls to zero over its last samples the same way:
// its end then meets its start at zero, and since the loop point is a rest
// in every looped score, only the room's ring dips there, for a few ms.
void FadeEnds(Samples& s, bool loops)
{
    const std::size_t frames = s.size() / 2;
    const std::size_t fade = std::min<std::size_t>(static_cast<std::size_t>(kEdgeFade * kRate), frames / 2);
    for (std::size_t i = 0; i < fade; ++i) {
        const float g = 0.5f - 0.5f * std::cos(static_cast<float>(M_PI) * static_cast<float>(i) / fade);
        for (std::size_t c = 0; c < 2; ++c) {
            s[2 * i + c] *= g;
            if (loops) s[2 * (frames - 1 - i) + c] *= g;
        }
    }
}

// A fixed serial: the same bytes on every run.
bool EncodeVorbis(const Samples& interleaved, std::string* out)
{
    return tool::EncodeOggVorbis(interleaved.data(), interleaved.size() / 2, kRate, kVorbisQuality, 0x4F52564C, out);
}

bool WriteTrack(const Score& score, const std::string& folder)
{
    Samples pcm;
    if (!Render(score, &pcm)) return false;
    Level(pcm);
    FadeEnds(pcm, score.loops);
    std::string ogg;
    if (!EncodeVorbis(pcm, &ogg)) {
        std::fprintf(stderr, "datagen: the Vorbis encoder refused %s\n", score.file);
        return false;
    }
    const std::string path = folder + "/" + score.file;
    return SaveFile(path, ogg.data(), ogg.size());
}

// A rough cost of rendering and encoding a score, in the synthesizer's
// work: its notes and its seconds (a long, sparse track costs like a
// short, busy one).
double RenderCost(const Score& score)
{
    return static_cast<double>(score.notes.size()) + 30.0 * (score.Seconds() + (score.loops ? kPreRoll : score.tail));
}

// As many render threads as this process may run on (at least two), but
// no more than there are tracks.
std::size_t RenderThreads(std::size_t tracks)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 2;
    return std::min<std::size_t>(std::max(cores, 2), tracks);
}

bool WriteMusic(const std::string& outDir)
{
    const std::string folder = outDir + "/data/sound";
    if (!MakeFolders(folder)) return false;
    const std::vector<Score> tracks = ComposeTracks();
    StartSynthesizer();
    // The costliest tracks first, so the threads finish close together.
    std::vector<std::size_t> order(tracks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return RenderCost(tracks[a]) > RenderCost(tracks[b]); });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < order.size();)
            if (!WriteTrack(tracks[order[i]], folder)) ok = false;
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < RenderThreads(tracks.size()); ++t) helpers.emplace_back(worker);
    worker();
    for (std::thread& helper : helpers) helper.join();
    return ok;
}

const Register reg{{"music", 300, &WriteMusic}};

}  // namespace
}  // namespace datagen
