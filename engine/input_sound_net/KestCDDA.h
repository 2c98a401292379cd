// CD audio: tracks of a disc in the drive, played by ranges, paused and
// resumed by position, and repeated endlessly when asked, driven by the
// drive's completion notification to the main window.
#pragma once

#include "KestTypes.h"

inline constexpr u32 KEST_CDDA_DRIVE_NAME_SIZE = 32;

// One entry of the track table: entry 0 is the whole disc, 1..count the
// tracks, count + 1 the disc's end.
struct KestCDDATrack {
    u32 start;
    u32 length;
};

struct KestCDDABlock {
    KestCDDATrack* tracks;  // null while no device is open
    u32 trackCount;
    u32 playFrom;
    u32 playTo;
    u32 pausedPosition;
    u32 firstTrack;
    u32 lastTrack;
    u32 deviceId;
    char driveName[KEST_CDDA_DRIVE_NAME_SIZE];
    u8 open;
    u8 playing;
    u8 paused;
    u8 loop;
};

class KestCDDA {
public:
    static bool Initialize(KestCDDABlock* block);
    static void Finalize();

    // Opens the drive named by its letter ("D", "D:\\"...), or the default
    // drive for null or an empty name.
    static bool Open(const char* drive);
    static void Close();

    static bool PlayTracks(u32 first, u32 last, bool loop);
    static bool PlayTrack(u32 track, bool loop);
    // Track 1 up to the start of the last track.
    static bool PlayAll(bool loop);
    static bool Stop();
    // Pauses a play, or resumes a paused one where it stopped.
    static bool Pause();
    static bool SetDoor(bool open);

    // The main window's notification from the drive.
    static bool OnNotify(u64 code, i64 device);
};
