/*
 * Turns short text patterns into timed notes appended to a Score. A pattern is split into tokens
 * or single characters, a step's index divided by the grid gives its beat, and pitches come from
 * the scale or from the bar's chord, offset by the score's key root. The builders share the Score:
 * its scale must be set before chords are parsed, and its chords before bass, arpeggio, comp or
 * pad parts are added. They all append through AddNote, which keeps key and velocity in range;
 * Humanize then varies the velocities of the notes present when it runs.
 */
#include "MusicScore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "DatagenAudio.h"

namespace datagen {

// A scale needs seven entries, since degrees 1 to 7 index it as 0 to 6.
const std::vector<int> kMajor = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};
// The raised seventh makes the plain triad on 5 major: 7 up to 11 is 4 semitones, and 2 an octave
// up is 14, 7 above the root.
const std::vector<int> kHarmonicMinor = {0, 2, 3, 5, 7, 8, 11};

namespace {

std::vector<std::string> Tokens(const char* text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string t;
    // A bar line standing alone is dropped, so it takes no step index and a hold can run across
    // it.
    while (in >> t)
        if (t != "|") out.push_back(t);
    return out;
}

// Semitones above the key root of a scale degree token ("#4", "b7,", "1''").
bool DegreeSemitones(const Score& score, const std::string& token, int* semitones)
{
    std::size_t at = 0;
    int shift = 0;
    while (at < token.size() && (token[at] == '#' || token[at] == 'b')) shift += token[at++] == '#' ? 1 : -1;
    // Keeps the scale index within 0 to 6. In minor, "b7," comes to 10 - 1 - 12 = -3.
    if (at >= token.size() || token[at] < '1' || token[at] > '7') return false;
    const int degree = token[at++] - '1';
    int octave = 0;
    for (; at < token.size(); ++at) {
        if (token[at] == '\'')
            ++octave;
        else if (token[at] == ',')
            --octave;
        else
            return false;
    }
    *semitones = score.scale[static_cast<std::size_t>(degree)] + shift + 12 * octave;
    return true;
}

int Base(const Score& score, int octave)
{
    return score.keyRoot + 12 * octave;
}

const Chord& ChordOf(const Score& score, int bar)
{
    // Bars past the last chord start the progression again. The chord list must not be empty, or
    // the modulo divides by zero.
    return score.chords[static_cast<std::size_t>(bar) % score.chords.size()];
}

// The chord tone `index` steps up the chord's ladder from its root.
int LadderTone(const Chord& chord, int index)
{
    const int n = static_cast<int>(chord.intervals.size());
    // Rounds down for negative indices too, so k stays inside the chord. With {0, 4, 7}, index 4
    // gives octave 1 and k 1, so 16 semitones; index -1 gives octave -1 and k 2, so -5.
    const int octave = index >= 0 ? index / n : -((-index + n - 1) / n);
    const int k = index - octave * n;
    return chord.root + chord.intervals[static_cast<std::size_t>(k)] + 12 * octave;
}

// Walks a step pattern: calls hit(step, length in steps, token) for every
// token that is neither a hold nor a rest, with its holds counted in.
template <typename Hit>
void WalkSteps(const std::vector<std::string>& steps, Hit hit)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Holds were already counted by the note before them, and dots after a rest stay silent.
        // "R . 5 ." calls hit at step 0 and at step 2, both with length 2.
        if (steps[i] == "." || steps[i] == "_") continue;
        std::size_t n = 1;
        while (i + n < steps.size() && steps[i + n] == ".") ++n;
        hit(i, n, steps[i]);
    }
}

}  // namespace

std::vector<Chord> ParseChords(const Score& score, const char* text)
{
    std::vector<Chord> chords;
    for (const std::string& t : Tokens(text)) {
        std::size_t at = 0;
        int shift = 0;
        while (at < t.size() && (t[at] == '#' || t[at] == 'b')) shift += t[at++] == '#' ? 1 : -1;
        // The token must have a digit 1 to 7 here, because it indexes the scale directly.
        const int degree = t[at++] - '1';
        // A root moved by an accidental defaults to major when no quality follows.
        const char quality = at < t.size() ? t[at] : (shift != 0 ? 'M' : 0);
        Chord c;
        c.root = score.scale[static_cast<std::size_t>(degree)] + shift;
        auto above = [&](int steps) {
            // Degrees past 7 wrap to the bottom of the scale and are raised an octave: on 6 in
            // minor, the third is 0 - 8 + 12 = 4.
            int v = score.scale[static_cast<std::size_t>((degree + steps) % 7)] -
                    score.scale[static_cast<std::size_t>(degree)];
            return v < 0 ? v + 12 : v;
        };
        switch (quality) {
            case 'M':
                c.intervals = {0, 4, 7};
                break;
            case 'm':
                c.intervals = {0, 3, 7};
                break;
            case '7':
                c.intervals = {0, 4, 7, 10};
                break;
            case 's':
                c.intervals = {0, 5, 7};
                break;
            default:
                c.intervals = {0, above(2), above(4)};
        }
        chords.push_back(c);
    }
    return chords;
}

void AddNote(Score& score, int channel, double beat, double length, int key, int velocity)
{
    // The velocity floor is 1 because a MIDI note-on with velocity 0 acts as a note-off.
    score.notes.push_back({beat, length, channel, std::clamp(key, 0, 127), std::clamp(velocity, 1, 127)});
}

void AddMelody(Score& score, int channel, int bar, int octave, int grid, const char* text, int velocity, double legato)
{
    const std::vector<std::string> steps = Tokens(text);
    const double start = bar * score.beatsPerBar;
    const double step = 1.0 / grid;
    WalkSteps(steps, [&](std::size_t i, std::size_t n, const std::string& token) {
        int semitones = 0;
        // A token that is not a degree makes no sound but still takes up its step.
        if (!DegreeSemitones(score, token, &semitones)) return;
        // Phrase starts a touch louder than the notes inside the phrase.
        const bool downbeat = (i % static_cast<std::size_t>(grid * score.beatsPerBar)) == 0;
        AddNote(score, channel, start + static_cast<double>(i) * step, static_cast<double>(n) * step * legato,
                Base(score, octave) + semitones, velocity + (downbeat ? 8 : 0));
    });
}

void AddBass(Score& score, int channel, int from, int to, int octave, int grid, const char* pattern, int velocity)
{
    const std::vector<std::string> steps = Tokens(pattern);
    const double step = 1.0 / grid;
    for (int bar = from; bar < to; ++bar) {
        const Chord& c = ChordOf(score, bar);
        WalkSteps(steps, [&](std::size_t i, std::size_t n, const std::string& token) {
            // Any token but 3, 5 and 8 plays the root. On a suspended chord, 3 gives the fourth.
            int key = c.root;
            if (token == "3") key = c.root + c.intervals[1];
            if (token == "5") key = c.root + c.intervals[2];
            if (token == "8") key = c.root + 12;
            AddNote(score, channel, bar * score.beatsPerBar + static_cast<double>(i) * step,
                    static_cast<double>(n) * step * 0.9, Base(score, octave) + key, velocity + (i == 0 ? 10 : 0));
        });
    }
}

void AddArpeggio(Score& score, int channel, int from, int to, int octave, int grid, const char* pattern, int velocity)
{
    const std::vector<std::string> steps = Tokens(pattern);
    const double step = 1.0 / grid;
    for (int bar = from; bar < to; ++bar) {
        const Chord& c = ChordOf(score, bar);
        WalkSteps(steps, [&](std::size_t i, std::size_t n, const std::string& token) {
            const int index = std::atoi(token.c_str());
            // Lengths run past the next step so the tones ring into each other: at grid 2 a
            // one-step note lasts 0.8 beats, and the next starts after 0.5.
            AddNote(score, channel, bar * score.beatsPerBar + static_cast<double>(i) * step,
                    static_cast<double>(n) * step * 1.6, Base(score, octave) + LadderTone(c, index), velocity);
        });
    }
}

void AddComp(Score& score, int channel, int from, int to, int octave, int tones, int grid, const char* pattern,
             int velocity)
{
    const std::vector<std::string> steps = Tokens(pattern);
    const double step = 1.0 / grid;
    for (int bar = from; bar < to; ++bar) {
        const Chord& c = ChordOf(score, bar);
        WalkSteps(steps, [&](std::size_t i, std::size_t n, const std::string& token) {
            const int v = token == "o" ? velocity * 3 / 4 : velocity;
            // More tones than the chord has continue an octave up: a triad with 4 tones doubles
            // its root.
            for (int k = 0; k < tones; ++k)
                AddNote(score, channel, bar * score.beatsPerBar + static_cast<double>(i) * step,
                        static_cast<double>(n) * step * 0.85, Base(score, octave) + LadderTone(c, k), v);
        });
    }
}

void AddPad(Score& score, int channel, int from, int to, int octave, int tones, int velocity)
{
    for (int bar = from; bar < to; ++bar) {
        const Chord& c = ChordOf(score, bar);
        // The note stops just short of the bar line, 3.92 beats of 4, so a tone shared with the
        // next chord is struck again.
        for (int k = 0; k < tones; ++k)
            AddNote(score, channel, bar * score.beatsPerBar, score.beatsPerBar * 0.98,
                    Base(score, octave) + LadderTone(c, k), velocity);
    }
}

void AddDrum(Score& score, int key, int from, int to, int grid, const char* pattern, int velocity, int skipEvery)
{
    // Here one character is one step, so patterns need no spaces, and a dot is silence rather than
    // a hold.
    std::string steps;
    for (const char* p = pattern; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != '|') steps.push_back(*p);
    const double step = 1.0 / grid;
    for (int bar = from; bar < to; ++bar) {
        // Counts from the first bar of the range, not of the track: from 0 with skipEvery 8, bars
        // 7 and 15 are left out.
        if (skipEvery > 0 && (bar - from) % skipEvery == skipEvery - 1) continue;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps[i] != 'x' && steps[i] != 'o') continue;
            AddNote(score, 9, bar * score.beatsPerBar + static_cast<double>(i) * step, step, key,
                    steps[i] == 'x' ? velocity : velocity * 3 / 5);
        }
    }
}

void Humanize(Score& score, unsigned seed)
{
    Noise n(seed);
    // One draw per note in list order, so adding a note earlier in a track shifts the variation of
    // those after it.
    for (ScoreNote& note : score.notes)
        note.velocity = std::clamp(note.velocity + static_cast<int>(n.Next() * 6.0f), 1, 127);
}

}  // namespace datagen
