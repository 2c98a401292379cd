/*
 * Builds sound clips as float samples and writes them out as 16-bit WAV files. The filters and the
 * oscillator produce one sample per call and carry their state to the next, so each voice needs
 * its own object, stepped once per sample in time order. The envelopes and sweeps keep no state
 * and depend only on the time passed in. The buffer routines then work on a whole clip in place,
 * and FinishClip belongs after them, since its scaling sets the final peak that WriteWav stores.
 */
#include "DatagenAudio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DatagenOutput.h"

namespace datagen {

Svf::Out Svf::Step(float in, float cutoffHz, float q, int rate)
{
    // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
    // 0.45 of it, 19845 Hz at 44100. The floor on q likewise limits the damping k to 20.
    const float fc = std::clamp(cutoffHz, 10.0f, 0.45f * static_cast<float>(rate));
    const float g = std::tan(kPi * fc / static_cast<float>(rate));
    const float k = 1.0f / std::max(q, 0.05f);
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float v3 = in - ic2_;
    const float v1 = a1 * ic1_ + a2 * v3;
    const float v2 = ic2_ + a2 * ic1_ + a3 * v3;
    // Both states are updated only after v1 and v2 are known, since those need the old values. The
    // result is returned in the order low, band, high.
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    return {v2, v1, in - k * v1 - v2};
}

float OnePole::Low(float in, float cutoffHz, int rate)
{
    const float fc = std::clamp(cutoffHz, 1.0f, 0.45f * static_cast<float>(rate));
    // The step towards the input is derived from the cutoff and stays between 0 and 1, so the
    // output does not overshoot: 1000 Hz at 44100 gives about 0.133.
    const float a = 1.0f - std::exp(-2.0f * kPi * fc / static_cast<float>(rate));
    z_ += a * (in - z_);
    return z_;
}

namespace {

// Smooths a jump at the phase wrap to reduce aliasing, correcting only within one step dt on
// either side and returning 0 elsewhere. At t 0 it gives -1, which puts the saw at 0, the middle
// of its jump. With dt 0 neither branch is entered, so nothing is divided by zero.
float Blep(float t, float dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

}  // namespace

float Oscillator::Step(Shape shape, float hz, int rate, float pulseWidth)
{
    // A negative frequency holds the phase still, and the upper limit keeps the step below half a
    // cycle per sample.
    const float dt = std::clamp(hz / static_cast<float>(rate), 0.0f, 0.49f);
    const float t = phase_;
    float v = 0;
    switch (shape) {
        case kSine:
            v = std::sin(2.0f * kPi * t);
            break;
        case kSquare: {
            // t2 is the phase counted from the falling edge: with pulseWidth 0.25 it is 0 at t
            // 0.25. That edge goes down, so its correction is subtracted.
            float t2 = t + 1.0f - pulseWidth;
            t2 -= std::floor(t2);
            v = (t < pulseWidth ? 1.0f : -1.0f) + Blep(t, dt) - Blep(t2, dt);
            break;
        }
        case kSaw:
            v = 2.0f * t - 1.0f - Blep(t, dt);
            break;
        case kTriangle:
            // Starts at 1, reaches -1 at t 0.5 and returns. It has corners but no jumps, so it
            // takes no Blep.
            v = 4.0f * std::fabs(t - 0.5f) - 1.0f;
            break;
    }
    phase_ += dt;
    // Keeps the phase in 0..1, the range Blep and the shapes above expect.
    phase_ -= std::floor(phase_);
    return v;
}

float Attack(float t, float attack)
{
    // Together with the test below this lets attack be 0: any t above 0 then returns 1 before the
    // division.
    if (t <= 0) return 0;
    return t >= attack ? 1.0f : t / attack;
}

float Decay(float t, float attack, float decay)
{
    if (t <= 0) return 0;
    if (t < attack) return t / attack;
    // After the attack the level falls to about 0.37 for every decay seconds, nearing zero without
    // a set end.
    return std::exp(-(t - attack) / decay);
}

float Adsr(float t, float a, float d, float s, float holdEnd, float r)
{
    if (t <= 0) return 0;
    float level;
    if (t < a)
        level = t / a;
    else if (t < a + d)
        level = 1.0f + (s - 1.0f) * (t - a) / d;
    else
        level = s;
    if (t > holdEnd) {
        // The release starts from wherever the envelope stood at holdEnd.
        const float at = Adsr(holdEnd, a, d, s, holdEnd + 1.0f, r);
        level = at * std::max(0.0f, 1.0f - (t - holdEnd) / r);
    }
    return level;
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

float ExpSweep(float from, float to, float t)
{
    // Equal times give equal ratios, so pitch moves evenly: 880 to 220 passes 440 at t 0.5. Both
    // ends must be non-zero and of the same sign. Unlike Lerp, it stops at the ends.
    return from * std::pow(to / from, std::clamp(t, 0.0f, 1.0f));
}

void Mix(Samples& out, const Samples& in, std::size_t at, float gain)
{
    // The target grows to hold the whole addition and is not shortened. It must be a different
    // buffer from the input when at is above 0, since resizing would change the input too.
    if (out.size() < at + in.size()) out.resize(at + in.size(), 0.0f);
    for (std::size_t i = 0; i < in.size(); ++i) out[at + i] += gain * in[i];
}

void Echo(Samples& s, float delay, float feedback, float wet, int rate)
{
    const std::size_t d = static_cast<std::size_t>(delay * static_cast<float>(rate));
    if (d == 0 || d >= s.size()) return;
    Samples tap(s.size(), 0.0f);
    // The tap reads the dry signal, so s is changed only in a second pass. A single click returns
    // at d with gain wet and at 2d with wet times feedback. The clip is not lengthened, so echoes
    // past its end are lost.
    for (std::size_t i = d; i < s.size(); ++i) tap[i] = s[i - d] + feedback * tap[i - d];
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += wet * tap[i];
}

void Saturate(Samples& s, float drive)
{
    // Scales the curve so that an input of 1 still comes out as 1. drive must not be 0, as its
    // tanh is the divisor.
    const float norm = 1.0f / std::tanh(drive);
    for (float& v : s) v = std::tanh(drive * v) * norm;
}

void FinishClip(Samples& s, int rate, float peak, bool loops)
{
    if (s.empty()) return;
    if (loops) {
        // A loop keeps its seam: only the mean goes, no filter state to settle.
        double sum = 0;
        for (float v : s) sum += v;
        const float mean = static_cast<float>(sum / static_cast<double>(s.size()));
        for (float& v : s) v -= mean;
    } else {
        // A high-pass at about 20 Hz that removes any constant offset; at 44100 r is about 0.997.
        const float r = 1.0f - 2.0f * kPi * 20.0f / static_cast<float>(rate);
        float prevIn = 0, prevOut = 0;
        for (float& v : s) {
            const float y = v - prevIn + r * prevOut;
            prevIn = v;
            prevOut = y;
            v = y;
        }
        // The fades last 2.5 ms in and 12.5 ms out, 110 and 551 samples at 44100. Limiting each to
        // a quarter of the clip keeps them from overlapping in a short one.
        const std::size_t in = std::min<std::size_t>(s.size() / 4, static_cast<std::size_t>(rate / 400));
        const std::size_t out = std::min<std::size_t>(s.size() / 4, static_cast<std::size_t>(rate / 80));
        for (std::size_t i = 0; i < in; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(in);
        for (std::size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
    }
    float top = 0;
    for (float v : s) top = std::max(top, std::fabs(v));
    // The peak is measured after filtering and fading, which both change it. A silent clip is left
    // alone, as there is nothing to divide by.
    if (top > 0) {
        const float g = peak / top;
        for (float& v : s) v *= g;
    }
}

bool MakeFolders(const std::string& folder)
{
    std::string path;
    std::size_t from = 0;
    // Each pass makes one longer prefix: "a/b" tries "a" and then "a/b". A leading slash gives an
    // empty prefix, which is skipped, and one that already exists counts as done.
    while (from <= folder.size()) {
        std::size_t slash = folder.find('/', from);
        if (slash == std::string::npos) slash = folder.size();
        path = folder.substr(0, slash);
        if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "datagen: cannot make the folder %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
        from = slash + 1;
    }
    return true;
}

namespace {

// Writes the low byte first, as WAV requires, whatever the byte order of the host.
void PutU16(std::string& b, std::uint32_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool WriteWav(const std::string& path, const Samples& interleaved, int channels, int rate)
{
    const std::uint32_t dataSize = static_cast<std::uint32_t>(interleaved.size() * 2);
    std::string b;
    b.reserve(44 + dataSize);
    b += "RIFF";
    // The size counts everything after this field: the other 36 header bytes plus the data. One
    // second of stereo at 44100 has 88200 samples, so 176400 data bytes and 176436 here.
    PutU32(b, 36 + dataSize);
    b += "WAVEfmt ";
    PutU32(b, 16);
    PutU16(b, 1);
    PutU16(b, static_cast<std::uint32_t>(channels));
    PutU32(b, static_cast<std::uint32_t>(rate));
    PutU32(b, static_cast<std::uint32_t>(rate * channels * 2));
    PutU16(b, static_cast<std::uint32_t>(channels * 2));
    PutU16(b, 16);
    b += "data";
    PutU32(b, dataSize);
    for (float v : interleaved) {
        // Clamping first keeps a loud sample from wrapping to the opposite sign; 1 becomes 32767
        // and -1 becomes -32767.
        const long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        PutU16(b, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(q))));
    }
    return SaveFile(path, b.data(), b.size());
}

}  // namespace datagen
