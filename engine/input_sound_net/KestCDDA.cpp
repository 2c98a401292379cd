#include "KestCDDA.h"

#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSound.h"
#include "KestSystemCore.h"
#include "platform/cdrom/PlatCdrom.h"

namespace {

KestCDDABlock* g_cdda = nullptr;

bool IsOpen()
{
    return g_cdda && g_cdda->open;
}

// The table's entries, count + 2 of them.
u32 TableBytes(u32 count)
{
    return count * sizeof(KestCDDATrack) + 2 * sizeof(KestCDDATrack);
}

bool SendPlay(u32 from, u32 to)
{
    return plat::CdPlay(g_cdda->deviceId, from, to, KestSystemCore::GetWindowHandle());
}

bool ReadTable()
{
    KestCDDABlock& b = *g_cdda;
    u32 count = 0;
    if (!plat::CdTrackCount(b.deviceId, &count)) return false;
    // A disc holds at most 99 tracks; more is no table to trust.
    if (count > 99) return false;
    b.tracks = static_cast<KestCDDATrack*>(KEST_ALLOC_QUIET_CLEAR(TableBytes(count)));
    if (!b.tracks) return false;
    b.trackCount = count;
    u32 length = 0;
    if (!plat::CdDiscLength(b.deviceId, &length)) return false;
    b.tracks[0].length = length;
    b.tracks[count + 1].start = length;
    for (u32 t = 1; t <= count; ++t) {
        if (!plat::CdTrackPosition(b.deviceId, t, &b.tracks[t].start)) return false;
        if (!plat::CdTrackLength(b.deviceId, t, &b.tracks[t].length)) return false;
    }
    return true;
}

}  // namespace

bool KestCDDA::Initialize(KestCDDABlock* block)
{
    KestLog::WriteHeading("KestCDDAクラスの初期化");
    KestLog::NewLine();
    g_cdda = block;
    return true;
}

void KestCDDA::Finalize()
{
    if (!g_cdda) return;
    KestLog::WriteHeading("KestCDDAクラスの解放");
    KestLog::NewLine();
    Close();
    g_cdda = nullptr;
}

void KestCDDA::Close()
{
    if (!IsOpen()) return;
    KestCDDABlock& b = *g_cdda;
    if (b.playing) {
        b.playing = 0;
        plat::CdStop(b.deviceId);
    }
    plat::CdClose(b.deviceId);
    if (b.tracks) KestMemory::FreeQuiet(b.tracks);
    std::memset(&b, 0, sizeof b);
}

bool KestCDDA::Open(const char* drive)
{
    if (!g_cdda) return false;
    Close();
    KestCDDABlock& b = *g_cdda;
    if (drive) {
        std::strncpy(b.driveName, drive, sizeof b.driveName - 1);
        b.driveName[sizeof b.driveName - 1] = 0;
    }
    // The disc's samples go to the sound device when the drive is read
    // digitally; the device keeps its own reference.
    plat::SoundDevice* sound = nullptr;
    KestSound::GetDevice(&sound);
    const u32 id = plat::CdOpen(b.driveName[0], sound);
    if (sound) sound->Release();
    if (id == 0) return false;
    b.deviceId = id;
    b.open = 1;
    if (!ReadTable()) {
        Close();
        return false;
    }
    return true;
}

bool KestCDDA::PlayTracks(u32 first, u32 last, bool loop)
{
    if (!IsOpen() || g_cdda->playing) return false;
    KestCDDABlock& b = *g_cdda;
    // Track numbers outside the disc would index past the table.
    if (first < 1) first = 1;
    if (last > b.trackCount) last = b.trackCount;
    if (b.trackCount == 0 || first > last) return false;
    b.playFrom = b.tracks[first].start;
    b.playTo = b.tracks[last + 1].start;
    b.firstTrack = first;
    b.lastTrack = last;
    if (!SendPlay(b.playFrom, b.playTo)) {
        Close();
        return false;
    }
    b.playing = 1;
    // A new play is not paused, whatever a stopped one left.
    b.paused = 0;
    b.loop = loop ? 1 : 0;
    return true;
}

bool KestCDDA::PlayTrack(u32 track, bool loop)
{
    return PlayTracks(track, track, loop);
}

bool KestCDDA::PlayAll(bool loop)
{
    if (!IsOpen()) return false;
    return PlayTracks(1, g_cdda->trackCount - 1, loop);
}

bool KestCDDA::Stop()
{
    if (!IsOpen() || !g_cdda->playing) return false;
    g_cdda->playing = 0;
    return plat::CdStop(g_cdda->deviceId);
}

bool KestCDDA::Pause()
{
    if (!IsOpen() || !g_cdda->playing) return false;
    KestCDDABlock& b = *g_cdda;
    if (!b.paused) {
        // Paused only once the position to resume from is known.
        if (!plat::CdPosition(b.deviceId, &b.pausedPosition)) return false;
        if (!plat::CdStop(b.deviceId)) return false;
        b.paused = 1;
        return true;
    }
    b.paused = 0;
    if (!SendPlay(b.pausedPosition, b.playTo)) {
        Close();
        return false;
    }
    return true;
}

bool KestCDDA::SetDoor(bool open)
{
    if (!g_cdda) return false;
    // The tray is worked through a device of its own on the same drive, so
    // it works with the disc device closed, and without a disc.
    char drive = g_cdda->driveName[0];
    Close();
    if (!plat::CdDoor(drive, open)) return false;
    std::memset(g_cdda, 0, sizeof *g_cdda);
    return true;
}

bool KestCDDA::OnNotify(u64 code, i64 device)
{
    if (!IsOpen() || device != static_cast<i64>(g_cdda->deviceId)) return false;
    if (code == plat::kCdNotifySuccessful) {
        KestCDDABlock& b = *g_cdda;
        b.playing = 0;
        if (b.loop) PlayTracks(b.firstTrack, b.lastTrack, true);
    }
    return true;
}
