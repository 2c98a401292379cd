// The sound effects: every effect file the scenes load, synthesized from
// oscillators, noise, filters and envelopes into 16-bit mono WAV files
// under data/sound. Shots and hits that repeat many times a second are
// short and soft; explosions, the bomb and the boss sounds are long and
// heavy; the warning siren and the flame loop without a seam.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "DatagenAudio.h"
#include "DatagenRegistry.h"

namespace datagen {
namespace {

constexpr int R = kEffectRate;

std::size_t Frames(float seconds)
{
    return static_cast<std::size_t>(seconds * static_cast<float>(R));
}

float Time(std::size_t i)
{
    return static_cast<float>(i) / static_cast<float>(R);
}

// A tone whose pitch glides from f0 to f1 (geometric) with a decaying body.
Samples Sweep(float seconds, Oscillator::Shape shape, float f0, float f1, float attack, float decay, float cutoff = 0,
              float vibratoHz = 0, float vibratoDepth = 0)
{
    Samples s(Frames(seconds));
    Oscillator osc, lfo;
    Svf filter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = Time(i);
        float f = ExpSweep(f0, f1, t / seconds);
        if (vibratoHz > 0) f *= 1.0f + vibratoDepth * lfo.Step(Oscillator::kSine, vibratoHz, R);
        float v = osc.Step(shape, f, R) * Decay(t, attack, decay);
        if (cutoff > 0) v = filter.Step(v, cutoff, 0.8f, R).low;
        s[i] = v;
    }
    return s;
}

// Filtered noise with a cutoff gliding from c0 to c1; band selects the
// band-pass output (a hiss or a swish) instead of the low-pass (a roar).
Samples NoiseSweep(float seconds, std::uint32_t seed, float c0, float c1, float q, bool band, float attack, float decay)
{
    Samples s(Frames(seconds));
    Noise n(seed);
    Svf filter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = Time(i);
        const Svf::Out o = filter.Step(n.Next(), ExpSweep(c0, c1, t / seconds), q, R);
        s[i] = (band ? o.band : o.low) * Decay(t, attack, decay);
    }
    return s;
}

// An explosion: a falling sub thump, a roar whose brightness dies away, and
// sparse crackles; `size` stretches all of it.
Samples Explosion(float size, std::uint32_t seed, float brightness = 1.0f)
{
    const float seconds = 0.35f + 1.1f * size;
    Samples s = Sweep(seconds, Oscillator::kSine, 140.0f, 32.0f, 0.003f, 0.12f + 0.25f * size);
    for (float& v : s) v *= 0.9f;
    Mix(s, NoiseSweep(seconds, seed, 5200.0f * brightness, 160.0f, 0.7f, false, 0.002f, 0.08f + 0.35f * size), 0, 1.6f);
    Noise n(seed ^ 0x51ED27u);
    Svf crackleFilter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = Time(i);
        float c = 0;
        if (n.Unit() < 0.004f * (1.0f - t / seconds)) c = n.Next() * 3.0f;
        s[i] += 0.5f * crackleFilter.Step(c, 2500.0f, 0.6f, R).band * Decay(t, 0.001f, 0.2f + 0.4f * size);
    }
    Saturate(s, 1.8f);
    return s;
}

// Notes one after another (frequencies in Hz, each `step` seconds apart).
Samples Arpeggio(std::initializer_list<float> notes, float step, float ring, Oscillator::Shape shape, float cutoff)
{
    Samples s;
    std::size_t at = 0;
    for (float f : notes) {
        Samples note = Sweep(step + ring, shape, f, f * 1.002f, 0.002f, ring * 0.5f, cutoff, 6.0f, 0.004f);
        Samples octave = Sweep(step + ring, Oscillator::kSine, 2.0f * f, 2.0f * f, 0.002f, ring * 0.3f);
        Mix(note, octave, 0, 0.35f);
        Mix(s, note, at, 1.0f);
        at += Frames(step);
    }
    return s;
}

// A metallic strike: inharmonic partials with their own decays.
Samples Metal(float seconds, float base, std::uint32_t seed, float decay)
{
    static const float ratios[] = {1.0f, 2.76f, 5.40f, 8.93f, 13.3f};
    static const float gains[] = {1.0f, 0.6f, 0.4f, 0.25f, 0.15f};
    Samples s(Frames(seconds), 0.0f);
    for (int k = 0; k < 5; ++k) {
        Oscillator osc;
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] += gains[k] * osc.Step(Oscillator::kSine, base * ratios[k], R) *
                    Decay(Time(i), 0.001f, decay / (1.0f + 0.6f * static_cast<float>(k)));
    }
    Mix(s, NoiseSweep(0.04f, seed, 8000.0f, 3000.0f, 0.8f, true, 0.0005f, 0.012f), 0, 1.2f);
    return s;
}

// Makes the clip's end run straight into its start: the last `overlap`
// seconds are faded over the first ones, and the clip is shortened by as
// much, so a looped play has no seam.
void CrossfadeLoop(Samples& s, float overlap)
{
    const std::size_t n = std::min(Frames(overlap), s.size() / 2);
    const std::size_t keep = s.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(n);
        s[i] = s[i] * std::sqrt(a) + s[keep + i] * std::sqrt(1.0f - a);
    }
    s.resize(keep);
}

// ---------------------------------------------------------------- the effects

Samples MenuCursor()
{
    Samples s = Sweep(0.07f, Oscillator::kSquare, 1568.0f, 1760.0f, 0.001f, 0.025f, 5000.0f);
    Mix(s, Sweep(0.07f, Oscillator::kSine, 3136.0f, 3136.0f, 0.001f, 0.015f), 0, 0.3f);
    return s;
}

Samples MenuDecide()
{
    Samples s = Arpeggio({1046.5f, 1568.0f, 2093.0f}, 0.055f, 0.35f, Oscillator::kSquare, 4200.0f);
    Mix(s, NoiseSweep(0.3f, 11, 9000.0f, 4000.0f, 1.5f, true, 0.001f, 0.06f), 0, 0.3f);
    return s;
}

// Character 0: bright energy pellets; the held shot is a fat charged blast.
Samples Shot1A()
{
    Samples s = Sweep(0.07f, Oscillator::kSquare, 1900.0f, 700.0f, 0.001f, 0.02f, 3800.0f);
    Mix(s, NoiseSweep(0.03f, 21, 7000.0f, 3000.0f, 0.7f, true, 0.0005f, 0.01f), 0, 0.5f);
    return s;
}

Samples Shot2A()
{
    Samples s = Sweep(0.22f, Oscillator::kSaw, 520.0f, 130.0f, 0.002f, 0.07f, 2400.0f);
    Mix(s, NoiseSweep(0.2f, 22, 3500.0f, 500.0f, 0.8f, false, 0.001f, 0.05f), 0, 0.8f);
    Mix(s, Sweep(0.2f, Oscillator::kSine, 200.0f, 60.0f, 0.001f, 0.06f), 0, 0.8f);
    return s;
}

// Character 1: a thin laser chirp; the held shot a ringing beam.
Samples Shot1B()
{
    return Sweep(0.065f, Oscillator::kSine, 3400.0f, 1500.0f, 0.001f, 0.022f);
}

Samples Shot2B()
{
    Samples s = Sweep(0.28f, Oscillator::kSaw, 1200.0f, 600.0f, 0.003f, 0.1f, 3000.0f, 28.0f, 0.03f);
    Mix(s, Sweep(0.28f, Oscillator::kSine, 2400.0f, 1200.0f, 0.003f, 0.08f), 0, 0.5f);
    return s;
}

// Character 2: flame darts, a short puff; the held shot a roaring fireball.
Samples Shot1C()
{
    Samples s = NoiseSweep(0.08f, 31, 6000.0f, 1500.0f, 1.2f, true, 0.002f, 0.025f);
    Mix(s, Sweep(0.08f, Oscillator::kTriangle, 900.0f, 400.0f, 0.001f, 0.02f), 0, 0.4f);
    return s;
}

Samples Shot2C()
{
    Samples s = NoiseSweep(0.35f, 32, 900.0f, 4000.0f, 0.9f, false, 0.02f, 0.12f);
    Mix(s, Sweep(0.35f, Oscillator::kSine, 90.0f, 45.0f, 0.005f, 0.12f), 0, 0.7f);
    Saturate(s, 2.0f);
    return s;
}

// Bombs: character 0 a rising charge into a blast, character 1 a shower of
// falling strikes, character 2 a giant hammer: clang and shock.
Samples BombA()
{
    Samples s = Sweep(0.5f, Oscillator::kSaw, 150.0f, 1200.0f, 0.4f, 0.2f, 3000.0f);
    Mix(s, Explosion(1.4f, 41), Frames(0.42f), 1.2f);
    return s;
}

Samples BombB()
{
    Samples s;
    Noise n(42);
    for (int k = 0; k < 14; ++k) {
        const float at = 0.05f + 0.1f * static_cast<float>(k) + 0.03f * n.Unit();
        const float f = 2400.0f - 90.0f * static_cast<float>(k);
        Samples hit = Sweep(0.25f, Oscillator::kSine, f, f * 0.4f, 0.001f, 0.05f);
        Mix(hit, Explosion(0.15f, 420u + static_cast<std::uint32_t>(k), 0.8f), 0, 0.5f);
        Mix(s, hit, Frames(at), 0.7f);
    }
    Mix(s, NoiseSweep(1.8f, 43, 3000.0f, 300.0f, 0.7f, false, 0.2f, 0.6f), 0, 0.6f);
    return s;
}

Samples BombC()
{
    Samples s = Metal(1.6f, 180.0f, 44, 0.5f);
    Mix(s, Explosion(1.2f, 45, 0.7f), 0, 1.1f);
    return s;
}

Samples SwordSwing()
{
    Samples s = NoiseSweep(0.3f, 51, 600.0f, 5000.0f, 3.0f, true, 0.1f, 0.06f);
    Mix(s, Metal(0.3f, 1400.0f, 52, 0.12f), Frames(0.12f), 0.25f);
    return s;
}

Samples EnemyBurst()
{
    return Explosion(0.35f, 61);
}

Samples EnemyDamage()
{
    Samples s = Sweep(0.04f, Oscillator::kSquare, 1100.0f, 800.0f, 0.0005f, 0.012f, 6000.0f);
    Mix(s, NoiseSweep(0.04f, 62, 9000.0f, 6000.0f, 1.0f, true, 0.0005f, 0.008f), 0, 0.8f);
    return s;
}

// The rival's spells: a sparkle, a pulsing orb, a descending wail.
Samples RivalShot1()
{
    Samples s = Sweep(0.2f, Oscillator::kTriangle, 2600.0f, 3400.0f, 0.002f, 0.06f, 0, 40.0f, 0.05f);
    Mix(s, NoiseSweep(0.2f, 71, 10000.0f, 7000.0f, 2.0f, true, 0.002f, 0.05f), 0, 0.4f);
    return s;
}

Samples RivalShot2()
{
    return Sweep(0.3f, Oscillator::kSquare, 320.0f, 480.0f, 0.005f, 0.1f, 1800.0f, 18.0f, 0.08f);
}

Samples RivalShot3()
{
    Samples s = Sweep(0.45f, Oscillator::kSaw, 1800.0f, 220.0f, 0.005f, 0.15f, 2800.0f, 7.0f, 0.02f);
    Echo(s, 0.07f, 0.3f, 0.4f, R);
    return s;
}

Samples RivalDeath()
{
    Samples s = Sweep(1.0f, Oscillator::kSaw, 1400.0f, 90.0f, 0.01f, 0.4f, 2500.0f, 9.0f, 0.04f);
    Mix(s, Explosion(1.0f, 72), Frames(0.3f), 1.0f);
    Echo(s, 0.12f, 0.35f, 0.3f, R);
    return s;
}

Samples BossDamage()
{
    Samples s = Explosion(0.25f, 81, 0.6f);
    Mix(s, Metal(0.45f, 220.0f, 82, 0.18f), 0, 0.6f);
    return s;
}

Samples PlayerDamage()
{
    Samples s = Sweep(0.5f, Oscillator::kSquare, 900.0f, 60.0f, 0.001f, 0.15f, 2200.0f, 30.0f, 0.1f);
    Mix(s, NoiseSweep(0.5f, 91, 4000.0f, 200.0f, 0.7f, false, 0.001f, 0.12f), 0, 0.9f);
    Saturate(s, 2.5f);
    return s;
}

// Extend: a bright rising fanfare in C major.
Samples ExtendChime()
{
    Samples s =
        Arpeggio({523.3f, 659.3f, 784.0f, 1046.5f, 1318.5f, 1568.0f}, 0.07f, 0.5f, Oscillator::kSquare, 3800.0f);
    Echo(s, 0.11f, 0.3f, 0.3f, R);
    return s;
}

// The boss name card: a hit for each letter, then the deep gong.
Samples NameHit()
{
    Samples s = Explosion(0.12f, 101, 0.5f);
    Mix(s, Sweep(0.4f, Oscillator::kSine, 110.0f, 55.0f, 0.001f, 0.15f), 0, 1.0f);
    return s;
}

Samples NameGong()
{
    Samples s = Metal(2.2f, 92.0f, 102, 0.9f);
    Mix(s, Sweep(2.2f, Oscillator::kSine, 55.0f, 48.0f, 0.005f, 0.8f), 0, 1.0f);
    Mix(s, NoiseSweep(2.0f, 103, 1200.0f, 150.0f, 0.7f, false, 0.003f, 0.5f), 0, 0.6f);
    return s;
}

Samples Reflect()
{
    Samples s = Metal(0.3f, 2100.0f, 111, 0.09f);
    Mix(s, Sweep(0.3f, Oscillator::kSine, 3000.0f, 4200.0f, 0.001f, 0.06f), 0, 0.4f);
    return s;
}

Samples Rumble()
{
    Samples s = NoiseSweep(2.8f, 121, 110.0f, 70.0f, 0.7f, false, 0.6f, 1.4f);
    Oscillator tremolo;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] *= 0.75f + 0.25f * tremolo.Step(Oscillator::kSine, 7.0f, R);
    Mix(s, Sweep(2.8f, Oscillator::kSine, 42.0f, 36.0f, 0.6f, 1.4f), 0, 0.7f);
    Saturate(s, 1.5f);
    return s;
}

// The warning siren: the pitch switches every half second for four
// seconds; both tones run a whole number of cycles over the clip and the
// filter starts from the state the clip's end leaves, so the loop joins.
Samples WarningSiren()
{
    const float seconds = 4.0f;
    Samples s(Frames(seconds));
    auto pitch = [](float t) {
        const float half = std::fmod(t, 1.0f);
        // Glides between the two pitches in 60 ms so the switch is not a click.
        const float high = std::clamp(half < 0.5f ? half / 0.06f : 1.0f - (half - 0.5f) / 0.06f, 0.0f, 1.0f);
        return ExpSweep(660.0f, 880.0f, high);
    };
    double cycles = 0;
    for (std::size_t i = 0; i < s.size(); ++i) cycles += pitch(Time(i)) / static_cast<float>(R);
    // Even, so the half-pitch saw also closes its cycle.
    const float tune = static_cast<float>(2.0 * std::round(cycles / 2.0) / cycles);
    Oscillator osc, sub;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float f = pitch(Time(i)) * tune;
        s[i] = 0.6f * osc.Step(Oscillator::kSquare, f, R, 0.4f) + 0.4f * sub.Step(Oscillator::kSaw, f * 0.5f, R);
    }
    Svf tone;
    for (float v : s) tone.Step(v, 2600.0f, 0.7f, R);
    for (float& v : s) v = tone.Step(v, 2600.0f, 0.7f, R).low;
    return s;
}

Samples ScoreItem()
{
    Samples s = Sweep(0.09f, Oscillator::kSine, 2637.0f, 2637.0f, 0.001f, 0.03f);
    Mix(s, Sweep(0.09f, Oscillator::kSine, 3951.0f, 3951.0f, 0.001f, 0.02f), Frames(0.025f), 0.6f);
    return s;
}

Samples PowerUpChime()
{
    Samples s = Sweep(0.45f, Oscillator::kSquare, 300.0f, 1800.0f, 0.002f, 0.2f, 3500.0f, 24.0f, 0.05f);
    Mix(s, Arpeggio({784.0f, 1046.5f, 1568.0f}, 0.08f, 0.2f, Oscillator::kTriangle, 0), Frames(0.15f), 0.7f);
    return s;
}

Samples BossBurst1()
{
    return Explosion(0.7f, 131);
}

Samples BossBurst2()
{
    Samples s = Explosion(1.0f, 132, 0.8f);
    Mix(s, Explosion(0.5f, 133), Frames(0.18f), 0.7f);
    return s;
}

Samples BossDeath(std::uint32_t seed, float pitch)
{
    Samples s = Explosion(2.6f, seed, 0.9f);
    for (int k = 0; k < 6; ++k)
        Mix(s, Explosion(0.5f, seed + 10u + static_cast<std::uint32_t>(k)),
            Frames(0.3f + 0.35f * static_cast<float>(k)), 0.6f);
    Mix(s, Sweep(3.0f, Oscillator::kSaw, 600.0f * pitch, 40.0f, 0.05f, 1.2f, 1200.0f), 0, 0.5f);
    Mix(s, NoiseSweep(3.4f, seed + 99u, 300.0f, 60.0f, 0.7f, false, 0.4f, 1.2f), 0, 0.8f);
    return s;
}

Samples BossLaser()
{
    Samples s = Sweep(0.25f, Oscillator::kSaw, 200.0f, 1600.0f, 0.2f, 0.2f, 3000.0f);
    Samples beam = Sweep(0.6f, Oscillator::kSaw, 180.0f, 170.0f, 0.01f, 0.35f, 1800.0f, 45.0f, 0.06f);
    Mix(beam, NoiseSweep(0.6f, 141, 2500.0f, 1200.0f, 1.0f, true, 0.01f, 0.3f), 0, 0.8f);
    Mix(s, beam, Frames(0.22f), 1.0f);
    Saturate(s, 1.6f);
    return s;
}

Samples RockAlert()
{
    Samples s;
    for (int k = 0; k < 2; ++k)
        Mix(s, Sweep(0.14f, Oscillator::kSquare, 1245.0f, 1245.0f, 0.002f, 0.1f, 3500.0f), Frames(0.18f * float(k)),
            1.0f);
    return s;
}

Samples MagmaBubble()
{
    Samples s = NoiseSweep(1.2f, 151, 300.0f, 900.0f, 0.8f, false, 0.25f, 0.5f);
    Noise n(152);
    for (int k = 0; k < 9; ++k) {
        const float f = 180.0f + 260.0f * n.Unit();
        Mix(s, Sweep(0.1f, Oscillator::kSine, f, f * 2.2f, 0.002f, 0.03f), Frames(0.08f + 0.11f * float(k)), 0.5f);
    }
    Saturate(s, 1.4f);
    return s;
}

Samples MagmaBreak()
{
    Samples s = Explosion(0.45f, 161, 0.6f);
    Noise n(162);
    for (int k = 0; k < 10; ++k)
        Mix(s,
            NoiseSweep(0.08f, 163u + static_cast<std::uint32_t>(k), 2500.0f + 2000.0f * n.Unit(), 800.0f, 1.5f, true,
                       0.001f, 0.02f),
            Frames(0.03f * float(k) + 0.02f * n.Unit()), 0.9f);
    return s;
}

Samples BossJoint()
{
    Samples s = Metal(0.6f, 150.0f, 171, 0.25f);
    Mix(s, Sweep(0.35f, Oscillator::kSquare, 95.0f, 70.0f, 0.002f, 0.1f, 900.0f), 0, 0.7f);
    Mix(s, Metal(0.3f, 260.0f, 172, 0.1f), Frames(0.12f), 0.5f);
    return s;
}

// The weapon demo: the new weapon's shimmer and the caption's swoosh.
Samples GetWeapon()
{
    Samples s = Arpeggio({587.3f, 880.0f, 1174.7f, 1760.0f, 2349.3f}, 0.06f, 0.9f, Oscillator::kTriangle, 0);
    Mix(s, NoiseSweep(1.3f, 181, 3000.0f, 12000.0f, 4.0f, true, 0.3f, 0.5f), 0, 0.35f);
    Echo(s, 0.13f, 0.35f, 0.35f, R);
    return s;
}

Samples WeaponName()
{
    Samples s = NoiseSweep(0.5f, 191, 400.0f, 6000.0f, 2.0f, true, 0.3f, 0.08f);
    Mix(s, Explosion(0.15f, 192, 0.7f), Frames(0.3f), 0.8f);
    return s;
}

// The flame: a steady roar, looped by the weapon demo.
Samples FireLoop()
{
    Samples s = NoiseSweep(2.3f, 201, 1400.0f, 1400.0f, 0.7f, false, 0.0f, 100.0f);
    Noise n(202);
    OnePole flicker;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] *= 0.7f + 1.2f * flicker.Low(n.Unit(), 6.0f, R);
    Mix(s, NoiseSweep(2.3f, 203, 5000.0f, 5000.0f, 1.5f, true, 0.0f, 100.0f), 0, 0.25f);
    CrossfadeLoop(s, 0.3f);
    return s;
}

struct Effect {
    const char* file;
    Samples (*make)();
    // Of full range. Effects sound over the music and each other, so their
    // peaks leave the mix its headroom: the loudest moments of play (the
    // music, a bomb and its voice, shots and bursts together) stay under
    // full scale. The frequent small sounds sit lower still.
    float peak;
    bool loops;
};

const Effect kEffects[] = {
    {"Cursor.wav", MenuCursor, 0.3f, false},
    {"Decide.wav", MenuDecide, 0.36f, false},
    {"Chara1Shot1.wav", Shot1A, 0.21f, false},
    {"Chara1Shot2.wav", Shot2A, 0.22f, false},
    {"Chara1BombSE.wav", BombA, 0.36f, false},
    {"Chara2Shot1.wav", Shot1B, 0.22f, false},
    {"Chara2Shot2.wav", Shot2B, 0.22f, false},
    {"Chara2BombSE.wav", BombB, 0.36f, false},
    {"Chara3Shot1.wav", Shot1C, 0.21f, false},
    {"Chara3Shot2.wav", Shot2C, 0.22f, false},
    {"Chara3BombSE.wav", BombC, 0.36f, false},
    {"Sword.wav", SwordSwing, 0.35f, false},
    {"Burst1.wav", EnemyBurst, 0.36f, false},
    {"EnemyDamage.wav", EnemyDamage, 0.22f, false},
    {"IlvaneShot1.wav", RivalShot1, 0.27f, false},
    {"IlvaneShot2.wav", RivalShot2, 0.27f, false},
    {"IlvaneShot3.wav", RivalShot3, 0.27f, false},
    {"IlvaneDeath.wav", RivalDeath, 0.42f, false},
    {"BossDamage.wav", BossDamage, 0.35f, false},
    {"CharaDamageSE.wav", PlayerDamage, 0.21f, false},
    {"Extend.wav", ExtendChime, 0.39f, false},
    {"BossName1.wav", NameHit, 0.45f, false},
    {"BossName2.wav", NameGong, 0.51f, false},
    {"Refrect.wav", Reflect, 0.24f, false},
    {"Rumble.wav", Rumble, 0.4f, false},
    {"Warning.wav", WarningSiren, 0.33f, true},
    {"ScoreItem.wav", ScoreItem, 0.21f, false},
    {"PowerUp.wav", PowerUpChime, 0.36f, false},
    {"BossBurst1.wav", BossBurst1, 0.38f, false},
    {"BossBurst2.wav", BossBurst2, 0.4f, false},
    {"Stage1BossDeath.wav", [] { return BossDeath(211, 1.0f); }, 0.45f, false},
    {"Stage2BossDeath.wav", [] { return BossDeath(231, 0.7f); }, 0.45f, false},
    {"BossLaser.wav", BossLaser, 0.36f, false},
    {"Alert.wav", RockAlert, 0.3f, false},
    {"Magma.wav", MagmaBubble, 0.39f, false},
    {"MagmaBreak.wav", MagmaBreak, 0.35f, false},
    {"Stage2BossJoint.wav", BossJoint, 0.42f, false},
    {"GetWeapon.wav", GetWeapon, 0.42f, false},
    {"WeaponName.wav", WeaponName, 0.42f, false},
    {"Fire.wav", FireLoop, 0.33f, true},
};

bool WriteSounds(const std::string& outDir)
{
    const std::string folder = outDir + "/data/sound";
    if (!MakeFolders(folder)) return false;
    for (const Effect& e : kEffects) {
        Samples s = e.make();
        FinishClip(s, R, e.peak, e.loops);
        if (!WriteWav(folder + "/" + e.file, s, 1, R)) return false;
    }
    return true;
}

const Register reg{{"sounds", 200, &WriteSounds}};

}  // namespace
}  // namespace datagen
