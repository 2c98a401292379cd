// The game's seven music tracks, each with its own key, tempo, chords and
// band: the title's heroic brass, the prologue's harp and flute, the
// character select's bright pop, the map's light march, the first stage's
// driving rock in E minor, the volcano's heavy C minor with its flat second,
// and the boss's fast harmonic-minor battle.
#include "MusicScore.h"

namespace datagen {
namespace {

// General MIDI programs and drum keys used below.
enum Program {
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
    s.channels[channel] = {program, volume, pan, reverb};
}

Score Title()
{
    Score s{};
    s.file = "Title.ogg";
    s.bpm = 96;
    s.bars = 12;
    s.loops = false;
    s.tail = 3.5;
    s.keyRoot = 62;  // D minor
    s.scale = kMinor;
    s.chords = ParseChords(s, "1 6  1 6 3 7  1 6 4 5M  1M 1M");
    Channel(s, 0, kBrass, 110, 64, 60);
    Channel(s, 1, kHorn, 90, 40, 70);
    Channel(s, 2, kStrings, 95, 80, 70);
    Channel(s, 3, kChoir, 80, 50, 80);
    Channel(s, 4, kContrabass, 100, 64, 50);
    Channel(s, 5, kTimpani, 105, 64, 60);
    // A swelling call over the first two bars, then the theme.
    AddMelody(s, 1, 0, 0, 2, "1 . . . 5 . . . | 4 . 3 . 2 . . .", 80);
    AddMelody(s, 0, 2, 0, 2,
              "5 . . 1' 7 . 6 5 | 4 . 3 4 6 . . . | 5 . 6 5 3 . 5 . | 2 . . 3 2 . 7, . |"
              "5 . . 1' 7 . 6 5 | 4 . 3 4 6 . 1' . | 1' . 7 6 5 . 4 . | 5, . #7, . 2 . . . |"
              "1 . . . . . . . | . . . . . . . .",
              96);
    AddMelody(s, 1, 6, -1, 2, "1' . . . . . . . | 2' . . . . . . . | 1' . . . . . . . | #7 . . . . . . .", 70);
    AddPad(s, 2, 0, 12, -1, 4, 70);
    AddPad(s, 3, 6, 12, 0, 3, 62);
    AddBass(s, 4, 0, 12, -2, 1, "R . 5 .", 80);
    // Timpani: a roll into the theme, then the downbeats.
    for (int i = 0; i < 16; ++i) AddNote(s, 5, 4.0 + i * 0.25, 0.25, 50, 40 + i * 4);
    AddBass(s, 5, 2, 10, -1, 1, "R . 5 .", 90);
    AddNote(s, 5, 40.0, 2.0, 50, 110);
    AddNote(s, 9, 8.0, 1.0, kCrash, 100);
    AddNote(s, 9, 24.0, 1.0, kCrash, 90);
    AddNote(s, 9, 40.0, 1.0, kCrash, 110);
    return s;
}

Score Prologue()
{
    Score s{};
    s.file = "Prologue.ogg";
    s.bpm = 76;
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
    s.chords = ParseChords(s, "1 5 6 4 1 5 4 5  6 4 1 5 6 4 2 57");
    Channel(s, 0, kSquareLead, 88, 64, 45);
    Channel(s, 1, kEPiano, 82, 40, 40);
    Channel(s, 2, kVibraphone, 70, 96, 60);
    Channel(s, 3, kFingerBass, 105, 64, 20);
    AddMelody(s, 0, 0, 0, 2,
              "1 . 3 . 5 . 3 4 | 5 . . 2' . . 7 . | 6 . 5 6 1' . 6 . | 4 . . 3 4 . 6 . |"
              "1 . 3 . 5 . 1' . | 7 . 1' 7 5 . . . | 4 . 5 6 1' . 6 . | 5 . . . 7 . . . |"
              "6 . . 5 6 . 1' . | 2' . 1' . 6 . 4 . | 5 . 3 . 1' . . . | 7 . 1' . 2' . . . |"
              "3' . 2' 1' 6 . 1' . | 2' . 1' 6 4 . . . | 2 . 4 . 6 . 2' . | 1' . 7 . 5 . 2 3",
              92, 0.85);
    AddComp(s, 1, 0, 16, -1, 4, 2, "_ x _ x _ x _ x", 66);
    AddArpeggio(s, 2, 8, 16, 0, 4, "0 1 2 3 4 3 2 1 0 1 2 3 4 3 2 1", 48);
    AddBass(s, 3, 0, 16, -2, 2, "R . R 5 R . R 8", 92);
    AddDrum(s, kKick, 0, 16, 4, "x...x...x...x...", 96);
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
    AddComp(s, 2, 0, 16, 0, 3, 2, "_ x _ x _ x _ o", 58);
    AddBass(s, 3, 0, 16, -2, 1, "R 5 R 5", 88);
    AddDrum(s, kKick, 0, 16, 4, "x.......x.......", 84);
    AddDrum(s, kRim, 0, 16, 4, "....x.......x...", 70);
    AddDrum(s, kShaker, 0, 16, 4, "x.o.x.o.x.o.x.o.", 52);
    AddDrum(s, kMidTom, 15, 16, 4, "............x.x.", 70);
    AddDrum(s, kLowTom, 15, 16, 4, ".............x.x", 70);
    return s;
}

Score Stage1()
{
    Score s{};
    s.file = "Stage1.ogg";
    s.bpm = 152;
    s.bars = 24;
    s.loops = true;
    s.keyRoot = 64;  // E minor
    s.scale = kMinor;
    s.chords = ParseChords(s, "1 6 3 7 1 6 4 5M  1 6 3 7 1 6 4 5M  4 5M 1 6 4 5M 6 7");
    Channel(s, 0, kSawLead, 92, 64, 45);
    Channel(s, 1, kOverdrive, 78, 34, 35);
    Channel(s, 2, kStrings, 72, 94, 65);
    Channel(s, 3, kSynthBass, 108, 64, 15);
    AddMelody(s, 0, 0, 0, 2,
              "1 . 5, . 1 2 3 . | 3 . 2 1 3 . 5 . | 5 . . 4 3 . 2 . | 2 . . . 1 . 2 . |"
              "1 . 5, . 1 2 3 . | 3 . 2 1 5 . 6 . | 6 . 5 . 4 . 3 . | 5, . #7, . 2 . 5 . |"
              "5 . 3 . 1' . 7 . | 6 . 5 . 3 . 5 . | 5 . 6 5 3 . 2 . | 2 . 3 . 4 . 5 . |"
              "1' . . 7 1' . 5 . | 6 . 5 6 1' . 3' . | 2' . 1' 7 6 . 4 . | #7 . . . 5 . . . |"
              "4 . . 6 1' . . . | #7 . . 5 2' . . . | 1' . 7 1' 5 . 3 . | 3 . 2 3 6 . . . |"
              "4 . 6 . 1' . 2' . | 2' . 1' . #7 . . . | 1' . 7 6 5 . 3 . | 2 . 3 . 4 . 5 .",
              96, 0.9);
    // Power chords: root, fifth and octave, chugging eighths with accents.
    for (int bar = 0; bar < 24; ++bar) {
        const Chord& c = s.chords[static_cast<std::size_t>(bar)];
        for (int i = 0; i < 8; ++i) {
            const int v = (i == 0 || i == 3 || i == 6) ? 84 : 58;
            for (int k : {0, 7, 12}) AddNote(s, 1, bar * 4 + i * 0.5, 0.4, s.keyRoot - 24 + c.root + k, v);
        }
    }
    AddPad(s, 2, 8, 24, -1, 3, 56);
    AddBass(s, 3, 0, 24, -3, 2, "R R 8 R R R 8 R", 90);
    AddDrum(s, kKick, 0, 24, 4, "x...x...x.x.x...", 100);
    AddDrum(s, kSnare, 0, 24, 4, "....x.......x...", 96, 8);
    AddDrum(s, kSnare, 7, 8, 4, "....x.......xxxx", 96);
    AddDrum(s, kSnare, 15, 16, 4, "....x...xoxoxxxx", 96);
    AddDrum(s, kSnare, 23, 24, 4, "....x.......x...", 96);
    AddDrum(s, kHighTom, 23, 24, 4, "........xx......", 92);
    AddDrum(s, kMidTom, 23, 24, 4, "..........xx....", 92);
    AddDrum(s, kFloorTom, 23, 24, 4, "............xxxx", 96);
    AddDrum(s, kHat, 0, 24, 4, "x.x.x.x.x.x.x.x.", 72);
    AddDrum(s, kCrash, 0, 24, 4, "x...............", 92, 0);
    return s;
}

Score Stage2()
{
    Score s{};
    s.file = "Stage2.ogg";
    s.bpm = 140;
    s.bars = 24;
    s.loops = true;
    s.keyRoot = 60;  // C minor, with the flat second's chord for the heat
    s.scale = kMinor;
    s.chords = ParseChords(s, "1 b2M 1 7 1 6 4 5M  1 b2M 1 7 1 6 4 5M  6 7 1 1 6 7 5M 57");
    Channel(s, 0, kBrass, 104, 64, 50);
    Channel(s, 1, kDistortion, 74, 30, 35);
    Channel(s, 2, kChoir, 70, 96, 80);
    Channel(s, 3, kSynthBass2, 108, 64, 15);
    Channel(s, 4, kTimpani, 96, 64, 50);
    AddMelody(s, 0, 0, 0, 2,
              "5 . . . 4 3 4 . | 4 . . . 6 . 4 . | 3 . 2 1 5, . . . | 2 . . 1 7, . 2 . |"
              "5 . . . 4 3 4 5 | 6 . 5 . 3 . 1 . | 4 . 6 . 1' . 6 . | #7, . 2 . 5 . . . |"
              "1' . . . 7 6 7 . | b2' . 1' 6 4 . . . | 5 . 6 5 3 . 1 . | 4 . . 2 7, . . . |"
              "1' . 2' 3' 2' . 1' . | 1' . 7 6 3 . . . | 6 . 1' . 4' . 3' . | 2' . 1' . #7 . . . |"
              "3 . . 1 6, . 1 . | 4 . . 2 7, . 2 . | 5 . . 3 1' . . . | 7 . 6 5 3 . 5 . |"
              "6 . . 5 6 . 1' . | 2' . 1' 7 4 . . . | #7 . 1' 2' 5 . . . | #7, . 2 . 4 . 5 .",
              98, 0.92);
    for (int bar = 0; bar < 24; ++bar) {
        const Chord& c = s.chords[static_cast<std::size_t>(bar)];
        const double hits[] = {0, 0.75, 1.5, 2.5, 3.0};
        for (double h : hits)
            for (int k : {0, 7, 12}) AddNote(s, 1, bar * 4 + h, 0.6, s.keyRoot - 24 + c.root + k, h == 0 ? 90 : 70);
    }
    AddPad(s, 2, 16, 24, 0, 3, 60);
    AddBass(s, 3, 0, 24, -3, 2, "R R R R R R 8 R", 92);
    AddBass(s, 4, 0, 24, -1, 1, "R . . .", 92);
    AddDrum(s, kKick, 0, 24, 4, "x..x..x.x..x..x.", 100);
    AddDrum(s, kSnare, 0, 24, 4, "....x.......x...", 96, 8);
    AddDrum(s, kSnare, 7, 8, 4, "....x.......x...", 96);
    AddDrum(s, kSnare, 15, 16, 4, "....x.......x...", 96);
    AddDrum(s, kSnare, 23, 24, 4, "....x...........", 96);
    for (int bar : {7, 15, 23}) {
        AddDrum(s, kHighTom, bar, bar + 1, 4, "........x.x.....", 96);
        AddDrum(s, kLowTom, bar, bar + 1, 4, "............x.x.", 96);
        AddDrum(s, kFloorTom, bar, bar + 1, 4, ".............x.x", 100);
    }
    AddDrum(s, kLowTom, 16, 23, 4, "..x...x...x...x.", 70);
    AddDrum(s, kRide, 0, 24, 4, "x.x.x.x.x.x.x.x.", 66);
    AddDrum(s, kCrash, 0, 24, 4, "x...............", 92, 0);
    return s;
}

Score Boss()
{
    Score s{};
    s.file = "Boss.ogg";
    s.bpm = 170;
    s.bars = 24;
    s.loops = true;
    s.keyRoot = 62;  // D harmonic minor
    s.scale = kHarmonicMinor;
    s.chords = ParseChords(s, "1 6 4 5M 1 6 b2M 5M  1 6 4 5M 1 6 b2M 5M  4 5M 1 6 4 5M 6 5M");
    Channel(s, 0, kSawLead, 94, 64, 45);
    Channel(s, 1, kStrings, 86, 38, 55);
    Channel(s, 2, kBrass, 92, 90, 50);
    Channel(s, 3, kSynthBass, 108, 64, 15);
    Channel(s, 4, kTimpani, 100, 64, 50);
    AddMelody(s, 0, 0, 0, 2,
              "1' . . 5 1' . 2' 3' | 3' . 2' 1' 6 . . . | 4 . 6 . 1' . 2' . | 7 . . . 5 . . . |"
              "1' . . 5 1' . 2' 3' | 4' . 3' 2' 1' . 6 . | b2' . . 1' 6 . 4 . | 5 . 7 . 2' . 5' . |"
              "5' . 3' . 1' . 3' 4' | 4' . 3' . 1' . 6 . | 4 . 6 . 2' . 1' . | 7 . 2' . 5 . . . |"
              "1' . 2' 3' 5' . 3' . | 4' . 3' 2' 1' . 6 . | b2' . 1' 6 4 . 6 . | 7 . 5 . 2' . 7 . |"
              "4 . . 6 1' . . . | 7 . . 5 2' . . . | 3' . 2' 1' 5 . . . | 6 . 1' . 3' . 4' . |"
              "4' . 3' 2' 1' . 6 . | 2' . 1' 7 5 . . . | 6 . 7 . 1' . 3' . | 2' . . . 7 . 5 .",
              98, 0.9);
    // The strings' ostinato: root and octave in eighths.
    AddBass(s, 1, 0, 24, -1, 2, "R 8 R 8 5 8 R 8", 74);
    AddComp(s, 2, 0, 24, -1, 3, 2, "x . . x . . x .", 74);
    AddBass(s, 3, 0, 24, -3, 4, "R . R R R . R R R . R R 8 . R R", 88);
    AddBass(s, 4, 0, 24, -1, 1, "R . R .", 88);
    AddDrum(s, kKick, 0, 24, 4, "x.x.x.x.x.x.x.xx", 96);
    AddDrum(s, kSnare, 0, 24, 4, "....x.......x...", 98, 4);
    for (int bar = 3; bar < 24; bar += 4) AddDrum(s, kSnare, bar, bar + 1, 4, "....x.......xoxx", 98);
    AddDrum(s, kRide, 0, 24, 4, "x.x.x.x.x.x.x.x.", 70);
    AddDrum(s, kCrash, 0, 24, 4, "x...............", 96, 0);
    return s;
}

}  // namespace

std::vector<Score> ComposeTracks()
{
    std::vector<Score> tracks = {Title(), Prologue(), CharaSelect(), StageSelect(), Stage1(), Stage2(), Boss()};
    unsigned seed = 1;
    for (Score& s : tracks) Humanize(s, seed++);
    return tracks;
}

}  // namespace datagen
