// CD audio devices: a drive's table of contents, playing a range of the
// disc with a notification when the play ends, the play position, and the
// tray. Positions and lengths are frames of 1/75 s counted from the start
// of the disc's first track.
//
// On Linux the drive's own audio play is used where a sound device is not
// given; with one, the disc's digital audio is read and played in a buffer
// of that device, which also serves drives that cannot play by themselves
// (or have no audio cable). A play given a window posts kMsgMciNotify to
// it when it ends: wParam is the notification code, lParam the device id.
//
// Drives are named by letter as the engine names them: 'D' is the first
// CD drive (/dev/sr0), 'E' the second, and so on; no letter is the
// system's default drive (/dev/cdrom, else /dev/sr0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/PlatSound.h"

namespace plat {

inline constexpr std::uint32_t kCdNotifySuccessful = 1;
inline constexpr std::uint32_t kCdNotifySuperseded = 2;
inline constexpr std::uint32_t kCdNotifyAborted = 4;
inline constexpr std::uint32_t kCdNotifyFailure = 8;

inline constexpr std::uint32_t kCdFramesPerSecond = 75;

// Opens the CD audio device of a drive (0: the default one); the device id,
// or 0 when there is no such drive or no disc in it.
std::uint32_t CdOpen(char driveLetter, SoundDevice* device);
bool CdClose(std::uint32_t id);
bool CdTrackCount(std::uint32_t id, std::uint32_t* count);
bool CdDiscLength(std::uint32_t id, std::uint32_t* length);
bool CdTrackPosition(std::uint32_t id, std::uint32_t track, std::uint32_t* position);
bool CdTrackLength(std::uint32_t id, std::uint32_t track, std::uint32_t* length);
bool CdPosition(std::uint32_t id, std::uint32_t* position);
// Plays [from, to); a play still going is superseded.
bool CdPlay(std::uint32_t id, std::uint32_t from, std::uint32_t to, void* notifyWindow);
// Stops; a play that was to notify reports an abort.
bool CdStop(std::uint32_t id);
// Opens or closes a drive's tray; a drive without a disc takes it too.
bool CdDoor(char driveLetter, bool open);
// Whether the letter ('D' to 'Z') names a CD drive; `label` gets the volume
// label of the data disc in it, or stays empty (no disc, or an audio disc).
bool CdDriveLabel(char driveLetter, std::string* label);

// Test seam: a fake drive, 'D' or the default, with the given tracks in
// place of the system's drives (null: the system's again). Every command
// it takes is written to its command log; a play ends only when the test
// says so.
struct FakeCdDisc {
    std::vector<std::uint32_t> trackStarts;
    std::uint32_t discLength;
    std::string volumeLabel;
};
void UseFakeCdDrive(const FakeCdDisc* disc);
std::vector<std::string>& FakeCdCommands();
// The play position the drive reports next.
void FakeCdSetPosition(std::uint32_t position);
// The next command whose log text starts with `prefix` is refused.
void FakeCdFailNext(const std::string& prefix);
// Ends the running play as the drive would at its end point: the
// notification is posted (when the play asked for one) and returned, with
// the device id; 0 when nothing was playing.
std::uint32_t FakeCdEndPlay(std::uint32_t* id);

}  // namespace plat
