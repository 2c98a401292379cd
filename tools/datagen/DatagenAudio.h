// Sound building blocks shared by the generator's effect, voice and music
// steps: a seeded noise source, oscillators, envelopes, filters, the final
// clean-up of a clip (DC, edges, level) and the WAV writer. Everything is
// plain float arithmetic in a fixed order, so two runs make the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

using Samples = std::vector<float>;

inline constexpr int kEffectRate = 44100;
inline constexpr float kPi = 3.14159265358979f;

// xorshift32: the same sequence on every machine for a given seed.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t NextBits()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1).
    float Next() { return static_cast<float>(NextBits() >> 8) * (2.0f / 16777216.0f) - 1.0f; }
    // Uniform in [0, 1).
    float Unit() { return static_cast<float>(NextBits() >> 8) * (1.0f / 16777216.0f); }

private:
    std::uint32_t state_;
};

// A state-variable filter (trapezoidal form): stays stable while its cutoff
// moves every sample, which the sweeps rely on.
class Svf {
public:
    struct Out {
        float low, band, high;
    };
    Out Step(float in, float cutoffHz, float q, int rate);
    void Reset() { ic1_ = ic2_ = 0; }

private:
    float ic1_ = 0, ic2_ = 0;
};

// One-pole low-pass whose pole follows cutoffHz.
class OnePole {
public:
    float Low(float in, float cutoffHz, int rate);

private:
    float z_ = 0;
};

// A phase accumulator for the classic shapes; band-limited edges (polyBLEP)
// keep the square and saw clean at high pitches.
class Oscillator {
public:
    enum Shape { kSine, kSquare, kSaw, kTriangle };
    float Step(Shape shape, float hz, int rate, float pulseWidth = 0.5f);
    float Phase() const { return phase_; }
    void SetPhase(float p) { phase_ = p; }

private:
    float phase_ = 0;
    float triangle_ = 0;
};

// Envelopes over time t in seconds.
float Attack(float t, float attack);                                     // 0 to 1 over `attack`, then 1
float Decay(float t, float attack, float decay);                         // quick rise, exponential fall
float Adsr(float t, float a, float d, float s, float holdEnd, float r);  // sustain s until holdEnd
float Lerp(float a, float b, float t);
float ExpSweep(float from, float to, float t);  // t 0..1, geometric

// Adds `in` into `out` from frame `at` on, scaled by gain.
void Mix(Samples& out, const Samples& in, std::size_t at, float gain);
// Feedback echo over the whole clip (delay in seconds).
void Echo(Samples& s, float delay, float feedback, float wet, int rate);
// tanh saturation with the given drive.
void Saturate(Samples& s, float drive);

// The end of every effect and voice: removes DC with a gentle high-pass,
// fades the first and last few milliseconds so no edge clicks (unless the
// clip loops), and scales the peak to `peak` of full range.
void FinishClip(Samples& s, int rate, float peak, bool loops = false);

// Creates the folders of a path (like mkdir -p); false when one cannot be made.
bool MakeFolders(const std::string& folder);
// 16-bit PCM WAV, interleaved channels; samples clipped to [-1, 1].
bool WriteWav(const std::string& path, const Samples& interleaved, int channels, int rate);

}  // namespace datagen
