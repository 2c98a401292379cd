// The music's scores: a track is a tempo, a key, a chord per bar and the
// notes of its parts on General MIDI channels, written with a few builders
// that turn short text lines into notes: melodies as scale degrees on a
// grid, basses, arpeggios and comping over the chords, drum grooves as
// step patterns. The renderer plays the notes through the synthesizer.
#pragma once

#include <string>
#include <vector>

namespace datagen {

struct ScoreNote {
    double beat;    // start, in beats from the track's start
    double length;  // in beats
    int channel;    // 0..15, 9 the drum kit
    int key;        // MIDI key
    int velocity;   // 1..127
};

struct ScoreChannel {
    int program = -1;  // General MIDI program; -1: channel unused
    int volume = 100;  // controller 7
    int pan = 64;      // controller 10
    int reverb = 40;   // controller 91
};

// A chord: a root as semitones above the key's root, and its intervals.
struct Chord {
    int root;
    std::vector<int> intervals;
};

struct Score {
    const char* file;
    double bpm;
    int beatsPerBar = 4;
    int bars;
    // Looped tracks are rendered so their end runs into their start;
    // the others end with `tail` seconds of ring-out faded to silence.
    bool loops;
    double tail = 3.0;
    int keyRoot;                // MIDI key of the scale's degree 1 at octave 0
    std::vector<int> scale;     // semitones of the seven degrees
    std::vector<Chord> chords;  // one per bar
    ScoreChannel channels[16];
    std::vector<ScoreNote> notes;

    double Seconds() const { return bars * beatsPerBar * 60.0 / bpm; }
};

extern const std::vector<int> kMajor, kMinor, kHarmonicMinor;

// Parses one chord per bar: "1 6 4 5M", where a number is a scale degree
// (a diatonic triad), an accidental before it moves the root ("b7M"), and a
// quality after it overrides the triad: M major, m minor, 7 dominant
// seventh, s suspended fourth.
std::vector<Chord> ParseChords(const Score& score, const char* text);

// A melody on `grid` steps per beat from `bar` on: tokens are scale degrees
// 1..7 with '#' or 'b' before and octave marks (' up, , down) after, "."
// holds the note before, "_" is a rest; '|' is only for the eye.
void AddMelody(Score& score, int channel, int bar, int octave, int grid, const char* text, int velocity,
               double legato = 0.95);
// A bass line over the chords of bars [from, to): per bar the pattern, on
// `grid` steps per beat, with R the root, 3 and 5 the chord's third and
// fifth, 8 the root an octave up, "." hold, "_" rest.
void AddBass(Score& score, int channel, int from, int to, int octave, int grid, const char* pattern, int velocity);
// Chord tones up a ladder: pattern tokens are indices (0 the root, 1 the
// next chord tone up, ...), "." hold, "_" rest; one pattern per bar.
void AddArpeggio(Score& score, int channel, int from, int to, int octave, int grid, const char* pattern, int velocity);
// The chord struck on the pattern's "x" steps (held over "."), voiced from
// `octave` up with `tones` notes.
void AddComp(Score& score, int channel, int from, int to, int octave, int tones, int grid, const char* pattern,
             int velocity);
// The chord held for each whole bar.
void AddPad(Score& score, int channel, int from, int to, int octave, int tones, int velocity);
// One drum voice: per bar its steps ("x" hit, "o" soft hit, "." nothing),
// on `grid` steps per beat, for bars [from, to) except those listed in
// `skipEvery` (bar index modulo skipEvery == skipEvery - 1 is left out,
// for the fills); skipEvery 0 plays every bar.
void AddDrum(Score& score, int key, int from, int to, int grid, const char* pattern, int velocity, int skipEvery = 0);
// A single note.
void AddNote(Score& score, int channel, double beat, double length, int key, int velocity);

// Varies the velocities a little, from a seed, so repeated notes breathe.
void Humanize(Score& score, unsigned seed);

// The seven tracks of the game.
std::vector<Score> ComposeTracks();

}  // namespace datagen
