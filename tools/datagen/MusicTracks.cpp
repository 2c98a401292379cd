// The game's seven music tracks, each with its own key, tempo, chords and
// band: the title's heroic brass, the prologue's harp and flute, the
// character select's bright pop, the map's light march, the first stage's
// driving rock in E minor, the volcano's heavy C minor with its flat second,
// and the boss's fast harmonic-minor battle.
//
// The stage and boss tracks run a little over two minutes before they loop,
// in sections a player can follow (an intro, verse, chorus, a bridge in
// half time, a breakdown, verse and chorus again, and a turnaround whose
// last two beats rest, so the loop point falls on a breath); the title,
// played once, has over three and a half minutes of theme, its answer and
// a quiet interlude before its coda.
#include <functional>

#include "MusicScore.h"

namespace datagen {
namespace {

// General MIDI programs and drum keys used below.
enum Program {
    // These count from zero, as a MIDI program change carries them, so they are one less than in
    // General MIDI lists that start at 1.
    kEPiano = 4,
    kVibraphone = 11,
    kMarimba = 12,
    kOverdrive = 29,
    kDistortion = 30,
    kAcousticBass = 32,
    kFingerBass = 33,
    kSynthBass = 38,
    kSynthBass2 = 39,
    kCello = 42,
    kContrabass = 43,
    kPizzicato = 45,
    kHarp = 46,
    kTimpani = 47,
    kStrings = 48,
    kSlowStrings = 49,
    kChoir = 52,
    kTrumpet = 56,
    kHorn = 60,
    kBrass = 61,
    kFlute = 73,
    kSquareLead = 80,
    kSawLead = 81,
    kWarmPad = 89,
};

// On the drum channel the key picks an instrument instead of a pitch, so these values go in as
// AddDrum's key or as the key of a note on channel 9.
enum Drum {
    kKick = 36,
    kRim = 37,
    kSnare = 38,
    kLowTom = 45,
    kMidTom = 47,
    kHighTom = 50,
    kFloorTom = 41,
    kHat = 42,
    kOpenHat = 46,
    kCrash = 49,
    kRide = 51,
    kShaker = 70,
};

void Channel(Score& s, int channel, int program, int volume, int pan, int reverb)
{
    // The values follow the member order of ScoreChannel. A channel not set here keeps its default
    // program of -1. The index must stay within the 16 channels.
    s.channels[channel] = {program, volume, pan, reverb};
}

// One section of a track: its chords, one per bar, and what it plays from
// the bar it starts at to the bar after its last.
struct Section {
    // The number of chords here is the length of the section in bars, so a melody written inside
    // `play` has to fill that many bars or fewer to stay within it.
    const char* chords;
    std::function<void(Score&, int from, int to)> play;
};

// Lays the sections out one after the other: the track's chords are theirs
// in order, its length their sum.
void Arrange(Score& s, const std::vector<Section>& sections)
{
    // Two passes are needed. The builders look chords up by absolute bar, so the whole progression
    // must be in the score before any section plays; the second pass then gives each section its
    // range. The track's scale must already be set, because parsing reads it.
    std::string chords;
    // The added space keeps the last chord of one section apart from the first of the next.
    // Without it "6" and "1" would join into "61" and parse as a single chord, leaving the track a
    // bar short.
    for (const Section& section : sections) chords += std::string(section.chords) + " ";
    s.chords = ParseChords(s, chords.c_str());
    s.bars = static_cast<int>(s.chords.size());
    int at = 0;
    for (const Section& section : sections) {
        // Parsed again just to count bars. A section of 4 chords starting at bar 0 plays [0, 4),
        // and the next one starts at 4.
        const int bars = static_cast<int>(ParseChords(s, section.chords).size());
        section.play(s, at, at + bars);
        at += bars;
    }
}

Score Title()
{
    // The braces zero the members that have no default, such as bars, which Arrange fills in. Here
    // the sections add up to 86 bars, so 344 beats at 96 bpm, or 215 seconds.
    Score s{};
    s.file = "Title.ogg";
    s.bpm = 96;
    s.loops = false;
    s.tail = 3.5;
    s.keyRoot = 62;  // D minor
    s.scale = kMinor;
    Channel(s, 0, kBrass, 110, 64, 60);
    Channel(s, 1, kHorn, 90, 40, 70);
    Channel(s, 2, kStrings, 95, 80, 70);
    Channel(s, 3, kChoir, 80, 50, 80);
    Channel(s, 4, kContrabass, 100, 64, 50);
    Channel(s, 5, kTimpani, 105, 64, 60);
    Channel(s, 6, kHarp, 92, 30, 70);
    Channel(s, 7, kFlute, 96, 90, 70);
    // Eight tokens a bar at grid 2 make eighth notes in four-four, and the eight bars match the
    // eight chords below, so both strings must change together. The "#7," in the last bar is 10 +
    // 1 - 12 = -1, key 61, the major third of the 5M chord under it.
    const char* theme =
        "5 . . 1' 7 . 6 5 | 4 . 3 4 6 . . . | 5 . 6 5 3 . 5 . | 2 . . 3 2 . 7, . |"
        "5 . . 1' 7 . 6 5 | 4 . 3 4 6 . 1' . | 1' . 7 6 5 . 4 . | 5, . #7, . 2 . . .";
    const char* themeChords = "1 6 3 7 1 6 4 5M";
    // The theme on the brass over the whole band, a crash on its first bar.
    auto full = [theme](Score& s, int from, int to) {
        // The melody and chord parts are spread over octaves: bass at -2, strings and timpani at
        // -1, choir and brass at 0. The strings take 4 tones of three-note chords, so the root
        // sounds again on top. AddBass also drives the timpani, as it works for any instrument
        // that follows the chord roots.
        AddMelody(s, 0, from, 0, 2, theme, 96);
        AddPad(s, 2, from, to, -1, 4, 70);
        AddPad(s, 3, from, to, 0, 3, 62);
        AddBass(s, 4, from, to, -2, 1, "R . 5 .", 80);
        AddBass(s, 5, from, to, -1, 1, "R . 5 .", 90);
        AddNote(s, 9, from * 4.0, 1.0, kCrash, 100);
    };
    // The theme's answer: the strings sing it an octave down, the horn holds
    // a line above, the timpani rest.
    auto answer = [theme](Score& s, int from, int to) {
        AddMelody(s, 2, from, -1, 2, theme, 84);
        // The held notes belong to the chords they cross: 1' is in both the 1 and the 6 chord, and
        // 7 in both the 3 and the 7. Changing themeChords means checking this line as well as the
        // theme.
        AddMelody(s, 1, from, 0, 2,
                  "1' . . . . . . . | 1' . . . . . . . | 7 . . . . . . . | 7 . . . . . . . |"
                  "1' . . . . . . . | 1' . . . . . . . | 1' . . . 6 . . . | #7 . . . . . . .",
                  66);
        AddPad(s, 3, from, to, 0, 3, 54);
        AddBass(s, 4, from, to, -2, 1, "R . . .", 76);
    };
    // The middle: the horn in the relative major, the harp under it.
    auto middle = [](Score& s, int from, int to) {
        AddMelody(s, 1, from, 0, 2,
                  "6 . . 1' 3' . . . | 2' . . 1' 7 . 5 . | 5 . . 6 7 . 1' . | 5 . . . . . . . |"
                  "6 . 1' . 3' . 2' . | 2' . 1' . 7 . 6 . | 6 . . 5 4 . 6 . | #7 . . . 5 . . .",
                  86);
        AddArpeggio(s, 6, from, to, -1, 2, "0 1 2 3 4 3 2 1", 58);
        AddPad(s, 2, from, to, -1, 3, 56);
        AddBass(s, 4, from, to, -2, 1, "R . 5 .", 74);
        // A timpani roll over the section's last bar: sixteen sixteenths at grid 4 on that bar's
        // chord root. AddBass accents its first step, so the roll starts at 70 and goes on at 60.
        AddBass(s, 5, to - 1, to, -1, 4, "R R R R R R R R R R R R R R R R", 60);
    };
    // The quiet interlude: harp and strings alone, then the flute's song.
    auto interlude = [](Score& s, int from, int to) {
        AddArpeggio(s, 6, from, to, -1, 2, "0 2 3 4 5 4 3 2", 60);
        AddPad(s, 2, from, to, -1, 3, 48);
        AddBass(s, 4, from, to, -2, 1, "R . . .", 66);
        // The flute enters after eight bars of harp and strings and brings eight bars of its own,
        // so this section needs sixteen chords. A legato of 1.0 lets each note last until the next
        // begins.
        AddMelody(s, 7, from + 8, 1, 2,
                  "3 . . 2 1 . 6, . | 7, . 1 2 4 . . . | 3 . . . 1 . 5, . | 6, . 1 . 3 . . . |"
                  "4 . 3 . 1 . 6, . | #7, . 2 . 5 . . . | 1 . . 7, 6, . 5, . | 5, . . . #7, . . .",
                  82, 1.0);
        AddPad(s, 3, from + 8, to, 0, 3, 48);
        // Sixteen sixteenths fill the last bar, from velocity 40 up to 100, to lead into the next
        // section. Key 50 is the tonic an octave below the key root, written out because the roll
        // stays on it whatever the chord is.
        for (int i = 0; i < 16; ++i) AddNote(s, 5, (to - 1) * 4.0 + i * 0.25, 0.25, 50, 40 + i * 4);
    };
    Arrange(s, {
                   {"1 6",
                    [](Score& s, int from, int to) {
                        // A swelling call, then a timpani roll into the theme.
                        AddMelody(s, 1, from, 0, 2, "1 . . . 5 . . . | 4 . 3 . 2 . . .", 80);
                        AddPad(s, 2, from, to, -1, 4, 70);
                        AddBass(s, 4, from, to, -2, 1, "R . 5 .", 80);
                        // The same roll as before the later theme, here in the second bar: the
                        // extra 4.0 beats skip the first one.
                        for (int i = 0; i < 16; ++i) AddNote(s, 5, from * 4.0 + 4.0 + i * 0.25, 0.25, 50, 40 + i * 4);
                    }},
                   {themeChords, full},
                   {themeChords, answer},
                   {"6 7 3 3 6 7 4 5M", middle},
                   {themeChords, full},
                   {"1 6 4 5M 1 6 7 3  6 7 3 6 4 5M 1 5M", interlude},
                   {themeChords, answer},
                   {"6 7 3 3 6 7 4 5M", middle},
                   {themeChords, full},
                   {themeChords, answer},
                   {"4 5M 1M 1M",
                    [](Score& s, int from, int to) {
                        // The coda: a last rise to the major chord, held.
                        AddMelody(s, 0, from, 0, 2,
                                  "6 . . . 5 . . . | #7 . . . 2' . . . | 1' . . . . . . . | . . . . . . . .", 100);
                        // The last note is held over the bar line, since bar marks are dropped
                        // before holds are counted: 16 steps of half a beat, times the default
                        // legato of 0.95, give 7.6 beats.
                        AddMelody(s, 1, from, -1, 2,
                                  "1' . . . . . . . | 2' . . . . . . . | 1' . . . . . . . | . . . . . . . .", 72);
                        AddPad(s, 2, from, to, -1, 4, 72);
                        AddPad(s, 3, from, to, 0, 3, 64);
                        AddBass(s, 4, from, to, -2, 1, "R . 5 .", 80);
                        // The roll fills the coda's second bar and reaches the downbeat of the
                        // third, where a louder timpani stroke and a crash mark the arrival on the
                        // major chord.
                        for (int i = 0; i < 16; ++i) AddNote(s, 5, (from + 1) * 4.0 + i * 0.25, 0.25, 50, 40 + i * 4);
                        AddNote(s, 5, (from + 2) * 4.0, 2.0, 50, 110);
                        AddNote(s, 9, (from + 2) * 4.0, 1.0, kCrash, 110);
                    }},
               });
    return s;
}

Score Prologue()
{
    Score s{};
    s.file = "Prologue.ogg";
    s.bpm = 76;
    // This track does not go through Arrange, so the bar count is set by hand and has to agree
    // with the ten chords below and with the ranges given to the builders. Ten bars at 76 bpm last
    // about 31.6 seconds.
    s.bars = 10;
    s.loops = false;
    s.tail = 3.0;
    s.keyRoot = 57;  // A minor
    s.scale = kMinor;
    s.chords = ParseChords(s, "1 6 3 7 1 4 6 5M 1 1");
    Channel(s, 0, kFlute, 100, 64, 70);
    Channel(s, 1, kHarp, 95, 44, 70);
    Channel(s, 2, kSlowStrings, 80, 84, 80);
    Channel(s, 3, kCello, 78, 64, 60);
    // The melody starts at bar 1 and covers eight bars, which leaves bar 0 as an introduction and
    // bar 9 as a close for the harp, strings and cello.
    AddMelody(s, 0, 1, 1, 2,
              "3 . . 2 1 . . . | 5 . . 3 5 . 6 5 | 4 . 2 . 7, . . . | 1 . 2 3 5 . 3 . |"
              "4 . 3 2 1 . 2 . | 3 . . 4 3 . 1 . | 2 . . . #7, . . . | 1 . . . . . . .",
              84, 1.0);
    AddArpeggio(s, 1, 0, 10, 0, 2, "0 2 3 4 5 4 3 2", 62);
    AddPad(s, 2, 0, 10, 0, 3, 52);
    AddBass(s, 3, 0, 10, -2, 1, "R . . .", 70);
    return s;
}

Score CharaSelect()
{
    Score s{};
    s.file = "CharaSelect.ogg";
    s.bpm = 132;
    s.bars = 16;
    s.loops = true;
    s.keyRoot = 65;  // F major
    s.scale = kMajor;
    // The last token is degree 5 with the quality 7, a dominant seventh {0, 4, 7, 10}, which pulls
    // back to the 1 chord when the track loops. The double space has no effect on parsing.
    s.chords = ParseChords(s, "1 5 6 4 1 5 4 5  6 4 1 5 6 4 2 57");
    Channel(s, 0, kSquareLead, 88, 64, 45);
    Channel(s, 1, kEPiano, 82, 40, 40);
    Channel(s, 2, kVibraphone, 70, 96, 60);
    Channel(s, 3, kFingerBass, 105, 64, 20);
    // The closing "2 3" is a pickup: it steps up towards the first note of the next pass through
    // the loop.
    AddMelody(s, 0, 0, 0, 2,
              "1 . 3 . 5 . 3 4 | 5 . . 2' . . 7 . | 6 . 5 6 1' . 6 . | 4 . . 3 4 . 6 . |"
              "1 . 3 . 5 . 1' . | 7 . 1' 7 5 . . . | 4 . 5 6 1' . 6 . | 5 . . . 7 . . . |"
              "6 . . 5 6 . 1' . | 2' . 1' . 6 . 4 . | 5 . 3 . 1' . . . | 7 . 1' . 2' . . . |"
              "3' . 2' 1' 6 . 1' . | 2' . 1' 6 4 . . . | 2 . 4 . 6 . 2' . | 1' . 7 . 5 . 2 3",
              92, 0.85);
    // The comp plays between the beats, on the second half of each one, against the kick on the
    // beats. Its 4 tones double the root on triads, while the last bar's four-note chord gives its
    // seventh instead.
    AddComp(s, 1, 0, 16, -1, 4, 2, "_ x _ x _ x _ x", 66);
    // The arpeggio joins for the second half, from bar 8, at sixteen steps a bar. The crash on bar
    // 8 marks the same point.
    AddArpeggio(s, 2, 8, 16, 0, 4, "0 1 2 3 4 3 2 1 0 1 2 3 4 3 2 1", 48);
    AddBass(s, 3, 0, 16, -2, 2, "R . R 5 R . R 8", 92);
    AddDrum(s, kKick, 0, 16, 4, "x...x...x...x...", 96);
    // A skipEvery of 8 leaves bars 7 and 15 empty here, and the next two calls put fills in
    // exactly those bars. Moving a fill without changing the skip would double the snare in one
    // bar and lose it in another.
    AddDrum(s, kSnare, 0, 16, 4, "....x.......x...", 88, 8);
    AddDrum(s, kSnare, 7, 8, 4, "....x.......xoxx", 88);
    AddDrum(s, kSnare, 15, 16, 4, "....x...xoxoxxxx", 88);
    AddDrum(s, kHat, 0, 16, 4, "x.o.x.o.x.o.x.o.", 70);
    AddDrum(s, kCrash, 0, 1, 4, "x...............", 90);
    AddDrum(s, kCrash, 8, 9, 4, "x...............", 90);
    return s;
}

Score StageSelect()
{
    Score s{};
    s.file = "StageSelect.ogg";
    s.bpm = 112;
    s.bars = 16;
    s.loops = true;
    s.keyRoot = 67;  // G major, with the flat seventh's chord
    s.scale = kMajor;
    // "b7M" lowers the seventh degree of the major scale from 11 to 10 and builds a major chord
    // there, outside the key. The melody follows it with "b7," in the same bars, 11 - 1 - 12 = -2.
    s.chords = ParseChords(s, "1 b7M 4 1 1 b7M 4 5  6 4 1 5 2 4 5 5");
    Channel(s, 0, kFlute, 100, 64, 60);
    Channel(s, 1, kPizzicato, 90, 40, 50);
    Channel(s, 2, kMarimba, 80, 90, 45);
    Channel(s, 3, kAcousticBass, 100, 64, 25);
    AddMelody(s, 0, 0, 0, 2,
              "5 . 3 . 1 . 3 5 | 4 . 2 . b7, . 2 . | 4 . 3 4 6 . 5 . | 5 . . . . . _ _ |"
              "5 . 3 . 1 . 3 5 | 4 . 2 . b7, . 2 4 | 6 . 5 4 3 . 4 . | 5 . . . 2 . . . |"
              "6 . . 5 6 . 1' . | 4 . 3 . 1 . . . | 3 . 5 . 1' . 5 . | 6 . 5 . 2 . . . |"
              "2 . 3 4 6 . 4 . | 5 . 4 3 4 . 1 . | 2 . 5, . 6, . 7, . | 2 . . . _ _ 7, .",
              90, 0.9);
    AddArpeggio(s, 1, 0, 16, -1, 2, "0 1 2 1 3 1 2 1", 72);
    // The last step of the pattern is a soft hit, played at 58 * 3 / 4 = 43 in integer arithmetic.
    AddComp(s, 2, 0, 16, 0, 3, 2, "_ x _ x _ x _ o", 58);
    AddBass(s, 3, 0, 16, -2, 1, "R 5 R 5", 88);
    AddDrum(s, kKick, 0, 16, 4, "x.......x.......", 84);
    AddDrum(s, kRim, 0, 16, 4, "....x.......x...", 70);
    AddDrum(s, kShaker, 0, 16, 4, "x.o.x.o.x.o.x.o.", 52);
    // The two toms interlock in the last beat: the middle one takes steps 12 and 14, the low one
    // 13 and 15, which makes a run of four sixteenths into the loop point.
    AddDrum(s, kMidTom, 15, 16, 4, "............x.x.", 70);
    AddDrum(s, kLowTom, 15, 16, 4, ".............x.x", 70);
    return s;
}

// The closing bar of a looped track's turnaround: the band strikes beats
// one and two together, and the bar's second half rests, so the loop point
// comes after a breath (only the room rings into it).
void StopBar(Score& s, int bar, int channel, int bassChannel, int bassOctave)
{
    // Reads the chord directly, without the wrapping the builders do, so the bar must be inside
    // the track. The callers pass the last bar of their section.
    const Chord& c = s.chords[static_cast<std::size_t>(bar)];
    // Root, fifth and octave leave out the third, so the same shape fits major and minor chords.
    // The beat is computed as bar * 4, which ties this function to four beats a bar.
    for (double beat : {0.0, 1.0})
        for (int k : {0, 7, 12}) AddNote(s, channel, bar * 4 + beat, 0.5, s.keyRoot - 24 + c.root + k, 96);
    // The bass pattern uses quarters, and the drums below use sixteenths, so steps 0 and 4 there
    // fall on the same beats 0 and 1. The rests must be "_" in the bass: a dot would hold the
    // second note through the silence.
    AddBass(s, bassChannel, bar, bar + 1, bassOctave, 1, "R R _ _", 96);
    AddDrum(s, kKick, bar, bar + 1, 4, "x...x...........", 104);
    AddDrum(s, kSnare, bar, bar + 1, 4, "x...x...........", 96);
}

Score Stage1()
{
    // The sections make 80 bars, so 320 beats at 152 bpm, about 126 seconds for one pass of the
    // loop.
    Score s{};
    s.file = "Stage1.ogg";
    s.bpm = 152;
    s.loops = true;
    s.keyRoot = 64;  // E minor
    s.scale = kMinor;
    Channel(s, 0, kSawLead, 92, 64, 45);
    Channel(s, 1, kOverdrive, 78, 34, 35);
    Channel(s, 2, kStrings, 72, 94, 65);
    Channel(s, 3, kSynthBass, 108, 64, 15);
    Channel(s, 4, kSquareLead, 70, 80, 50);
    // Power chords: root, fifth and octave, chugging eighths with accents
    // (`every` 2: quarters, for the half-time bridge).
    auto chug = [](Score& s, int from, int to, int every) {
        for (int bar = from; bar < to; ++bar) {
            const Chord& c = s.chords[static_cast<std::size_t>(bar)];
            // Steps are eighths, and `every` sets both the stride and the length: 1 gives eight
            // hits of 0.4 beats, 2 gives four of 0.8.
            for (int i = 0; i < 8; i += every) {
                // The accents fall on beats 0, 1.5 and 3, a three-three-two grouping. With a
                // stride of 2, step 3 is not reached, so just the first and last hits are
                // accented.
                const int v = (i == 0 || i == 3 || i == 6) ? 84 : 58;
                for (int k : {0, 7, 12}) AddNote(s, 1, bar * 4 + i * 0.5, 0.4 * every, s.keyRoot - 24 + c.root + k, v);
            }
        }
    };
    // The driving groove, its last bar a snare fill.
    auto groove = [chug](Score& s, int from, int to) {
        chug(s, from, to, 1);
        AddBass(s, 3, from, to, -3, 2, "R R 8 R R R 8 R", 90);
        AddDrum(s, kKick, from, to, 4, "x...x...x.x.x...", 100);
        // Stops one bar early because the fill on the next line takes the section's last bar. The
        // section therefore needs at least two bars for this backbeat to sound.
        AddDrum(s, kSnare, from, to - 1, 4, "....x.......x...", 96, 8);
        AddDrum(s, kSnare, to - 1, to, 4, "....x...xoxoxxxx", 96);
        AddDrum(s, kHat, from, to, 4, "x.x.x.x.x.x.x.x.", 72);
        AddDrum(s, kCrash, from, from + 1, 4, "x...............", 92);
    };
    const char* verse =
        "1 . 5, . 1 2 3 . | 3 . 2 1 3 . 5 . | 5 . . 4 3 . 2 . | 2 . . . 1 . 2 . |"
        "1 . 5, . 1 2 3 . | 3 . 2 1 5 . 6 . | 6 . 5 . 4 . 3 . | 5, . #7, . 2 . 5 . |"
        "5 . 3 . 1' . 7 . | 6 . 5 . 3 . 5 . | 5 . 6 5 3 . 2 . | 2 . 3 . 4 . 5 . |"
        "1' . . 7 1' . 5 . | 6 . 5 6 1' . 3' . | 2' . 1' 7 6 . 4 . | #7 . . . 5 . . . |";
    // The verse is sixteen bars, to match the sixteen chords of the sections that use it, and the
    // strings enter halfway, at from + 8. The captured text is a pointer to a string literal, so
    // copying the lambda into a Section is enough.
    auto verseAt = [groove, verse](Score& s, int from, int to) {
        groove(s, from, to);
        AddMelody(s, 0, from, 0, 2, verse, 96, 0.9);
        AddPad(s, 2, from + 8, to, -1, 3, 56);
    };
    auto chorus = [groove](Score& s, int from, int to) {
        groove(s, from, to);
        AddMelody(s, 0, from, 0, 2,
                  "4 . . 6 1' . . . | #7 . . 5 2' . . . | 1' . 7 1' 5 . 3 . | 3 . 2 3 6 . . . |"
                  "4 . 6 . 1' . 2' . | 2' . 1' . #7 . . . | 1' . 7 6 5 . 3 . | 2 . 3 . 4 . 5 .",
                  96, 0.9);
        AddPad(s, 2, from, to, -1, 3, 60);
        // A run down the toms in the second half of the last bar, on steps 8 and 9, 10 and 11,
        // then 12 to 15. It plays on top of the snare fill that the groove already put in that
        // bar.
        AddDrum(s, kHighTom, to - 1, to, 4, "........xx......", 92);
        AddDrum(s, kMidTom, to - 1, to, 4, "..........xx....", 92);
        AddDrum(s, kFloorTom, to - 1, to, 4, "............xxxx", 96);
    };
    Arrange(s, {
                   {"1 1 6 7", groove},
                   {"1 6 3 7 1 6 4 5M  1 6 3 7 1 6 4 5M", verseAt},
                   {"4 5M 1 6 4 5M 6 7", chorus},
                   {"6 7 3 3 6 7 1 1  6 7 3 6 4 5M 1 5M",
                    [chug](Score& s, int from, int to) {
                        // The bridge in half time: the strings and the lead sing
                        // a new line in the relative major.
                        chug(s, from, to, 2);
                        // One line serves two instruments, the strings an octave below the lead
                        // and fully legato, so a change here is heard in both. Its sixteen bars
                        // have to fit the section's sixteen chords.
                        const char* line =
                            "3' . . 1' 6 . 1' . | 2' . 1' 7 4 . 7 . | 5 . . . 7 . 2' . | 3' . . . . . 2' 1' |"
                            "1' . 7 1' 3' . 1' . | 2' . . 4' 2' . 7 . | 1' . . 7 5 . 3 . | 5 . . . . . _ _ |"
                            "6 . 1' . 3' . 1' . | 7 . 2' . 4' . 2' . | 3' . 2' 1' 7 . 5 . | 6 . . 5 6 . 1' . |"
                            "1' . 6 . 4 . 6 . | #7 . . 2' 5' . . . | 5' . 3' . 1' . 3' . | 2' . . . #7 . . .";
                        AddMelody(s, 0, from, 0, 2, line, 92, 0.95);
                        AddMelody(s, 2, from, -1, 2, line, 70, 1.0);
                        AddBass(s, 3, from, to, -3, 2, "R . . . R . 8 .", 90);
                        AddDrum(s, kKick, from, to, 4, "x.......x.....x.", 100);
                        // A single snare on step 8, the third beat, in place of hits on steps 4
                        // and 12 is what halves the felt tempo, while the bpm stays the same.
                        AddDrum(s, kSnare, from, to - 1, 4, "........x.......", 96);
                        AddDrum(s, kSnare, to - 1, to, 4, "........x.xoxxxx", 96);
                        AddDrum(s, kRide, from, to, 4, "x...x...x...x...", 70);
                        AddDrum(s, kCrash, from, to, 4, "x...............", 88, 8);
                    }},
                   {"1 1 6 6 4 4 5M 5M",
                    [](Score& s, int from, int to) {
                        // The breakdown: bass, pads and an arpeggio over the kick,
                        // the snare building in its last two bars.
                        AddArpeggio(s, 4, from, to, 0, 4, "0 1 2 3 4 3 2 1 0 1 2 3 4 3 2 1", 64);
                        AddPad(s, 2, from, to, -1, 3, 62);
                        AddBass(s, 3, from, to, -3, 2, "R . . . . . 8 .", 88);
                        AddDrum(s, kKick, from, to, 4, "x...x...x...x...", 92);
                        // The hats fall on steps 2, 6, 10 and 14, halfway between the kicks on 0,
                        // 4, 8 and 12.
                        AddDrum(s, kHat, from, to, 4, "..x...x...x...x.", 64);
                        // The build gets denser and louder: four hits at 70 in the bar before the
                        // last, then twelve at 84 as eighths turn into sixteenths.
                        AddDrum(s, kSnare, to - 2, to - 1, 4, "x...x...x...x...", 70);
                        AddDrum(s, kSnare, to - 1, to, 4, "x.x.x.x.xxxxxxxx", 84);
                    }},
                   {"1 6 3 7 1 6 4 5M  1 6 3 7 1 6 4 5M", verseAt},
                   {"4 5M 1 6 4 5M 6 7", chorus},
                   {"4 5M 6 5M",
                    [chug](Score& s, int from, int to) {
                        // The turnaround: hits on the three-three-two, then the
                        // stop bar, and back to the top.
                        chug(s, from, to - 1, 1);
                        // The melody covers all four bars, while the backing parts stop at to - 1
                        // and leave the last bar to StopBar. Its final note takes one beat and is
                        // followed by rests, so that bar's second half stays silent.
                        AddMelody(s, 0, from, 0, 2,
                                  "6 . . . 5 . . . | #7 . . . 2' . . . | 1' . . . 3' . . . | #7 . _ _ _ _ _ _", 96,
                                  0.9);
                        AddBass(s, 3, from, to - 1, -3, 2, "R . . R . . R .", 92);
                        // Kick and crash hit steps 0, 3 and 6, or beats 0, 0.75 and 1.5. The bass
                        // above has the same three-three-two shape on eighths, so it is spread
                        // over the whole bar.
                        AddDrum(s, kKick, from, to - 1, 4, "x..x..x.........", 100);
                        AddDrum(s, kSnare, from, to - 1, 4, "........x...x.x.", 92);
                        AddDrum(s, kCrash, from, to - 1, 4, "x..x..x.........", 86);
                        StopBar(s, to - 1, 1, 3, -3);
                    }},
               });
    return s;
}

Score Stage2()
{
    // Again 80 bars, which at 140 bpm take about 137 seconds.
    Score s{};
    s.file = "Stage2.ogg";
    s.bpm = 140;
    s.loops = true;
    // "b2M" in this key has its root at 2 - 1 = 1 semitone above the key root, so the chord is
    // keys 61, 65 and 68 at octave 0.
    s.keyRoot = 60;  // C minor, with the flat second's chord for the heat
    s.scale = kMinor;
    Channel(s, 0, kBrass, 104, 64, 50);
    Channel(s, 1, kDistortion, 74, 30, 35);
    Channel(s, 2, kChoir, 70, 96, 80);
    Channel(s, 3, kSynthBass2, 108, 64, 15);
    Channel(s, 4, kTimpani, 96, 64, 50);
    // The guitar's pushed hits, root, fifth and octave.
    auto hits = [](Score& s, int from, int to, std::initializer_list<double> at) {
        // Plays the given beat offsets in each bar. The offset 0 is compared exactly, which works
        // because callers write it as a literal, and it is struck at 90 against 70 for the others.
        for (int bar = from; bar < to; ++bar) {
            const Chord& c = s.chords[static_cast<std::size_t>(bar)];
            for (double h : at)
                for (int k : {0, 7, 12}) AddNote(s, 1, bar * 4 + h, 0.6, s.keyRoot - 24 + c.root + k, h == 0 ? 90 : 70);
        }
    };
    auto groove = [hits](Score& s, int from, int to) {
        // The first three hits, at 0, 0.75 and 1.5, coincide with the kick's steps 0, 3 and 6;
        // after that the guitar and the kick go separate ways.
        hits(s, from, to, {0, 0.75, 1.5, 2.5, 3.0});
        AddBass(s, 3, from, to, -3, 2, "R R R R R R 8 R", 92);
        AddBass(s, 4, from, to, -1, 1, "R . . .", 92);
        AddDrum(s, kKick, from, to, 4, "x..x..x.x..x..x.", 100);
        AddDrum(s, kSnare, from, to, 4, "....x.......x...", 96);
        AddDrum(s, kRide, from, to, 4, "x.x.x.x.x.x.x.x.", 66);
        AddDrum(s, kCrash, from, from + 1, 4, "x...............", 92);
        // Every eighth bar ends on a tom run.
        for (int bar = from + 7; bar < to; bar += 8) {
            AddDrum(s, kHighTom, bar, bar + 1, 4, "........x.x.....", 96);
            AddDrum(s, kLowTom, bar, bar + 1, 4, "............x.x.", 96);
            AddDrum(s, kFloorTom, bar, bar + 1, 4, ".............x.x", 100);
        }
    };
    auto verse = [groove](Score& s, int from, int to) {
        groove(s, from, to);
        // The "b2'" in the tenth bar sits over the b2M chord of the section's tenth bar, 2 - 1 +
        // 12 = 13 semitones up. If the chords are reordered, this altered note has to move with
        // them.
        AddMelody(s, 0, from, 0, 2,
                  "5 . . . 4 3 4 . | 4 . . . 6 . 4 . | 3 . 2 1 5, . . . | 2 . . 1 7, . 2 . |"
                  "5 . . . 4 3 4 5 | 6 . 5 . 3 . 1 . | 4 . 6 . 1' . 6 . | #7, . 2 . 5 . . . |"
                  "1' . . . 7 6 7 . | b2' . 1' 6 4 . . . | 5 . 6 5 3 . 1 . | 4 . . 2 7, . . . |"
                  "1' . 2' 3' 2' . 1' . | 1' . 7 6 3 . . . | 6 . 1' . 4' . 3' . | 2' . 1' . #7 . . . |",
                  98, 0.92);
    };
    auto chorus = [groove](Score& s, int from, int to) {
        groove(s, from, to);
        // The last bar spells out the seventh chord under it: #7, 2, 4 and 5 are its third, fifth,
        // seventh and root. The choir takes just 3 tones, so the seventh comes from this melody
        // alone.
        AddMelody(s, 0, from, 0, 2,
                  "3 . . 1 6, . 1 . | 4 . . 2 7, . 2 . | 5 . . 3 1' . . . | 7 . 6 5 3 . 5 . |"
                  "6 . . 5 6 . 1' . | 2' . 1' 7 4 . . . | #7 . 1' 2' 5 . . . | #7, . 2 . 4 . 5 .",
                  98, 0.92);
        AddPad(s, 2, from, to, 0, 3, 60);
        // Leaves out the last bar, where the groove's tom run already uses the same drum.
        AddDrum(s, kLowTom, from, to - 1, 4, "..x...x...x...x.", 70);
    };
    Arrange(s, {
                   {"1 1 b2M 5M",
                    [hits](Score& s, int from, int to) {
                        // The intro: the timpani and the guitar's hits alone, then the
                        // drums join.
                        hits(s, from, to, {0, 1.5, 3.0});
                        AddBass(s, 4, from, to, -1, 2, "R . . R . . R R", 96);
                        // Entries are staggered: guitar and timpani from the first bar, kick from
                        // the third, and floor tom sixteenths in the second half of the last bar
                        // to lead into the verse.
                        AddDrum(s, kKick, from + 2, to, 4, "x..x..x.x..x..x.", 100);
                        AddDrum(s, kFloorTom, to - 1, to, 4, "........xxxxxxxx", 96);
                    }},
                   {"1 b2M 1 7 1 6 4 5M  1 b2M 1 7 1 6 4 5M", verse},
                   {"6 7 1 1 6 7 5M 57", chorus},
                   {"4 4 1 1 6 6 5M 5M  4 4 1 1 b2M b2M 5M 5M",
                    [hits](Score& s, int from, int to) {
                        // The bridge in half time: the brass over the choir.
                        hits(s, from, to, {0, 2.0});
                        // The chords here change every two bars, so the tune is written over pairs
                        // of bars, with its altered "b2'" notes in the two b2M bars near the end.
                        AddMelody(s, 0, from, 0, 2,
                                  "1' . . . 6 . 4 . | 6 . 5 4 3 . 4 . | 5 . . . 3 . 1 . | 2 . 3 . 5 . . . |"
                                  "3' . . 2' 1' . 6 . | 1' . 6 . 5 . 6 . | 5 . . . #7 . 2' . | 5' . . . . . _ _ |"
                                  "4' . . 3' 2' . 1' . | 6 . . 1' 4' . . . | 3' . . 2' 1' . 5 . | 1' . 2' . 3' . 5' . |"
                                  "4' . . 3' b2' . . . | 4 . 6 . 1' . b2' . | 2' . . 1' #7 . 5 . | #7 . . . 2' . . . |",
                                  96, 0.95);
                        AddPad(s, 2, from, to, 0, 3, 66);
                        AddBass(s, 3, from, to, -3, 2, "R . . . R . . .", 92);
                        AddBass(s, 4, from, to, -1, 1, "R . . .", 84);
                        AddDrum(s, kKick, from, to, 4, "x.......x.....x.", 100);
                        AddDrum(s, kSnare, from, to, 4, "........x.......", 96);
                        AddDrum(s, kRide, from, to, 4, "x...x...x...x...", 66);
                        AddDrum(s, kCrash, from, to, 4, "x...............", 88, 8);
                    }},
                   {"1 1 6 6 4 4 5M 5M",
                    [](Score& s, int from, int to) {
                        // The breakdown: the timpani roll under the choir and the
                        // bass, the kick counting in the return.
                        AddPad(s, 2, from, to, 0, 3, 64);
                        // The octave on the fourth beat lifts the line into the next bar.
                        AddBass(s, 3, from, to, -3, 1, "R . . 8", 88);
                        // Sixteen steps at grid 4, dense at the end of the bar, where four
                        // sixteenths roll into the next downbeat.
                        AddBass(s, 4, from, to, -1, 4, "R . . . R . R . R . . . R R R R", 80);
                        AddDrum(s, kRide, from, to, 4, "x.x.x.x.x.x.x.x.", 58);
                        AddDrum(s, kKick, to - 2, to, 4, "x...x...x...x...", 96);
                        AddDrum(s, kSnare, to - 1, to, 4, "....x...x.x.xxxx", 90);
                    }},
                   {"1 b2M 1 7 1 6 4 5M  1 b2M 1 7 1 6 4 5M", verse},
                   {"6 7 1 1 6 7 5M 57", chorus},
                   {"6 7 5M 5M",
                    [hits](Score& s, int from, int to) {
                        // The turnaround and the stop bar.
                        hits(s, from, to - 1, {0, 0.75, 1.5});
                        AddMelody(s, 0, from, 0, 2,
                                  "1' . . . 7 . . . | 2' . . . #7 . . . | 5 . . . . . . . | 5 . _ _ _ _ _ _", 98, 0.92);
                        AddBass(s, 4, from, to - 1, -1, 2, "R . . R . . R R", 96);
                        AddDrum(s, kKick, from, to - 1, 4, "x..x..x.........", 100);
                        // The floor tom sixteenths sit in the bar before the stop bar, so that
                        // they run straight into its first strike.
                        AddDrum(s, kFloorTom, to - 2, to - 1, 4, "........xxxxxxxx", 96);
                        StopBar(s, to - 1, 1, 3, -3);
                    }},
               });
    return s;
}

Score Boss()
{
    // The sections make 88 bars, or 352 beats, and at 170 bpm that is about 124 seconds.
    Score s{};
    s.file = "Boss.ogg";
    s.bpm = 170;
    s.loops = true;
    s.keyRoot = 62;  // D harmonic minor
    // Here a plain 7 is already the raised seventh, 11 semitones, so the melodies need no "#7" as
    // they do in the tracks on kMinor. Switching the scale would change those notes without any
    // change in the text.
    s.scale = kHarmonicMinor;
    Channel(s, 0, kSawLead, 94, 64, 45);
    Channel(s, 1, kStrings, 86, 38, 55);
    Channel(s, 2, kBrass, 92, 90, 50);
    Channel(s, 3, kSynthBass, 108, 64, 15);
    Channel(s, 4, kTimpani, 100, 64, 50);
    // The strings' ostinato (root and octave in eighths) and the bass.
    auto engine = [](Score& s, int from, int to) {
        // AddBass serves as a general root-and-fifth pattern player here, on strings two octaves
        // above the synth bass. Being tied to the chord of the bar, the figure moves with the
        // harmony on its own.
        AddBass(s, 1, from, to, -1, 2, "R 8 R 8 5 8 R 8", 74);
        AddBass(s, 3, from, to, -3, 4, "R . R R R . R R R . R R 8 . R R", 88);
    };
    auto battle = [engine](Score& s, int from, int to) {
        engine(s, from, to);
        // The brass is struck on steps 0, 3 and 6 of eight, again three-three-two, and held
        // between the strikes.
        AddComp(s, 2, from, to, -1, 3, 2, "x . . x . . x .", 74);
        AddBass(s, 4, from, to, -1, 1, "R . R .", 88);
        AddDrum(s, kKick, from, to, 4, "x.x.x.x.x.x.x.xx", 96);
        // Skipping each fourth bar pairs with the loop below, which starts at from + 3 and steps
        // by 4 to fill just those bars. The two numbers have to stay in step.
        AddDrum(s, kSnare, from, to, 4, "....x.......x...", 98, 4);
        for (int bar = from + 3; bar < to; bar += 4) AddDrum(s, kSnare, bar, bar + 1, 4, "....x.......xoxx", 98);
        AddDrum(s, kRide, from, to, 4, "x.x.x.x.x.x.x.x.", 70);
        AddDrum(s, kCrash, from, to, 4, "x...............", 96, 8);
    };
    auto verse = [battle](Score& s, int from, int to) {
        battle(s, from, to);
        AddMelody(s, 0, from, 0, 2,
                  "1' . . 5 1' . 2' 3' | 3' . 2' 1' 6 . . . | 4 . 6 . 1' . 2' . | 7 . . . 5 . . . |"
                  "1' . . 5 1' . 2' 3' | 4' . 3' 2' 1' . 6 . | b2' . . 1' 6 . 4 . | 5 . 7 . 2' . 5' . |"
                  "5' . 3' . 1' . 3' 4' | 4' . 3' . 1' . 6 . | 4 . 6 . 2' . 1' . | 7 . 2' . 5 . . . |"
                  "1' . 2' 3' 5' . 3' . | 4' . 3' 2' 1' . 6 . | b2' . 1' 6 4 . 6 . | 7 . 5 . 2' . 7 . |",
                  98, 0.9);
    };
    auto chorus = [battle](Score& s, int from, int to) {
        battle(s, from, to);
        AddMelody(s, 0, from, 0, 2,
                  "4 . . 6 1' . . . | 7 . . 5 2' . . . | 3' . 2' 1' 5 . . . | 6 . 1' . 3' . 4' . |"
                  "4' . 3' 2' 1' . 6 . | 2' . 1' 7 5 . . . | 6 . 7 . 1' . 3' . | 2' . . . 7 . 5 .",
                  98, 0.9);
    };
    // Kept apart from the second half because the bridge returns later with eight chords instead
    // of sixteen, and these eight bars are all it plays then.
    const char* bridgeFirst =
        "3' . . . 1' . 6 . | 1' . 2' . 3' . 5' . | 4' . . . 3' . 1' . | 6 . . . 4 . 6 . |"
        "5 . . . 1' . 3' . | 5' . 4' 3' 1' . . . | 7 . . . 2' . 5 . | 5' . . . . . _ _ |";
    // The bridge in half time: the lead's long line over the brass.
    auto bridge = [engine, bridgeFirst](Score& s, int from, int to) {
        engine(s, from, to);
        AddMelody(s, 0, from, 0, 2, bridgeFirst, 96, 0.95);
        // Without this test the shorter return of the bridge would write its second melody half
        // over the section that follows.
        if (to - from > 8)
            AddMelody(s, 0, from + 8, 0, 2,
                      "3' . . 2' 1' . 6 . | 1' . 3' . 5' . 3' . | 4' . . 3' b2' . 6 . | 4 . 6 . b2' . 4' . |"
                      "4' . 3' . 2' . 1' . | 6 . 1' . 4' . . . | 2' . 1' . 7 . 5 . | 7 . . . 2' . . . |",
                      96, 0.95);
        AddPad(s, 2, from, to, -1, 3, 70);
        AddBass(s, 4, from, to, -1, 1, "R . . .", 88);
        AddDrum(s, kKick, from, to, 4, "x.......x.....x.", 100);
        AddDrum(s, kSnare, from, to - 1, 4, "........x.......", 98);
        // The last bar trades the plain third-beat snare for a fill: the hit on step 8 stays, and
        // the rest of the bar fills with quick notes.
        AddDrum(s, kSnare, to - 1, to, 4, "........x.xoxxxx", 98);
        AddDrum(s, kRide, from, to, 4, "x...x...x...x...", 70);
        AddDrum(s, kCrash, from, to, 4, "x...............", 92, 8);
    };
    Arrange(s, {
                   {"1 1 6 5M",
                    [engine](Score& s, int from, int to) {
                        // The intro: the ostinato alone, the timpani and kick
                        // joining, a snare roll into the verse.
                        engine(s, from, to);
                        // Parts join a bar at a time: strings and bass first, timpani from the
                        // second bar, kick from the third, and the snare roll in the fourth.
                        AddBass(s, 4, from + 1, to, -1, 1, "R . R .", 88);
                        AddDrum(s, kKick, from + 2, to, 4, "x...x...x...x...", 96);
                        AddDrum(s, kSnare, to - 1, to, 4, "x.x.x.x.xxxxxxxx", 90);
                    }},
                   {"1 6 4 5M 1 6 b2M 5M  1 6 4 5M 1 6 b2M 5M", verse},
                   {"4 5M 1 6 4 5M 6 5M", chorus},
                   {"6 6 4 4 1 1 5M 5M  6 6 b2M b2M 4 4 5M 5M", bridge},
                   {"1 1 6 6 4 4 5M 5M",
                    [engine](Score& s, int from, int to) {
                        // The breakdown: the ostinato and timpani under held brass,
                        // the drums building back.
                        engine(s, from, to);
                        AddPad(s, 2, from, to, -1, 3, 66);
                        AddBass(s, 4, from, to, -1, 4, "R . . . R . R . R . . . R R R R", 84);
                        // The kick waits until halfway through the eight bars, and the snare comes
                        // in for the last two, going from quarters at 80 to eighths and sixteenths
                        // at 92.
                        AddDrum(s, kKick, from + 4, to, 4, "x...x...x...x...", 96);
                        AddDrum(s, kSnare, to - 2, to - 1, 4, "x...x...x...x...", 80);
                        AddDrum(s, kSnare, to - 1, to, 4, "x.x.x.x.xxxxxxxx", 92);
                    }},
                   {"1 6 4 5M 1 6 b2M 5M  1 6 4 5M 1 6 b2M 5M", verse},
                   {"4 5M 1 6 4 5M 6 5M", chorus},
                   {"6 6 4 4 1 1 5M 5M", bridge},
                   {"4 5M 6 5M",
                    [battle](Score& s, int from, int to) {
                        // The turnaround and the stop bar.
                        battle(s, from, to - 1);
                        // The battle groove stops before the last bar, so this final short note
                        // and the strikes of the stop bar are all that sound there.
                        AddMelody(s, 0, from, 0, 2,
                                  "6 . . . 5 . . . | 7 . . . 2' . . . | 1' . . . 3' . . . | 7 . _ _ _ _ _ _", 98, 0.9);
                        // The strikes go to the brass on channel 2, since this band has no guitar.
                        StopBar(s, to - 1, 2, 3, -3);
                    }},
               });
    return s;
}

}  // namespace

std::vector<Score> ComposeTracks()
{
    // The order matters beyond the list itself, because each track's seed comes from its position.
    std::vector<Score> tracks = {Title(), Prologue(), CharaSelect(), StageSelect(), Stage1(), Stage2(), Boss()};
    unsigned seed = 1;
    // Runs after a track is complete, as notes added later would keep their written velocities.
    // Fixed seeds from 1 to 7 tie the variation to the track's place, so inserting a track in the
    // middle changes the seed of those behind it.
    for (Score& s : tracks) Humanize(s, seed++);
    return tracks;
}

}  // namespace datagen
