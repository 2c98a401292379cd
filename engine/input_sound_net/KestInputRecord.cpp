// Input recording and playback, and the PAD file that keeps a pad's tracks.
//
// PAD file, little-endian: "PAD\0", track count u32, frame count u32, then
// each track's frames in order, each frame push, pull, hold, repeat (u32).
#include <cstdio>
#include <cstring>

#include "KestInput.h"
#include "KestMemory.h"
#include "KestSystemCore.h"
#include "platform/os/PlatFile.h"

namespace {

constexpr u32 kFrameBytes = 16;
constexpr u32 kHeaderBytes = 12;
// The most frame bytes a file shorter than its header may claim: one track
// of about 72 minutes at 60 frames a second.
constexpr u64 kShortFileClaim = u64{4} << 20;
constexpr char kMagic[] = "PAD";

KestInputRecord* RecordOf(KestInputBlock* block, u32 pad)
{
    if (!block || pad >= KEST_MAX_PADS) return nullptr;
    return &block->records[pad];
}

void PutU32(u8* at, u32 value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<u8>(value >> (8 * i));
}

u32 GetU32(const u8* at)
{
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<u32>(at[3]) << 24;
}

// The pad's file, opened relative to the program's folder: for reading
// only a regular file (never waiting for a FIFO's writer), for writing a
// new file that replaces the old one and never a link's target.
std::FILE* OpenPadFile(const char* name, bool write)
{
    KestSystemCore::ResetCurrentDirectory();
    const plat::FileHandle fd = write ? plat::CreateAlways(name) : plat::OpenExisting(name);
    if (fd == plat::kInvalidFile) return nullptr;
    std::FILE* file = fdopen(fd, write ? "wb" : "rb");
    if (!file) plat::CloseFile(fd);
    return file;
}

}  // namespace

void KestInput::SetupRecord(u32 pad, u32 trackCount, u32 frameCount)
{
    KestInputRecord* r = RecordOf(Block(), pad);
    if (!r) return;
    for (u32*& track : r->tracks) {
        if (track) KestMemory::FreeQuiet(track);
        track = nullptr;
    }
    if (trackCount > KEST_MAX_TRACKS) trackCount = KEST_MAX_TRACKS;
    r->frameCount = static_cast<i32>(frameCount);
    r->frame = 0;
    r->trackCount = static_cast<i32>(trackCount);
    // A size the heap cannot express leaves the track without a buffer.
    const u64 bytes = static_cast<u64>(frameCount) * kFrameBytes;
    for (u32 t = 0; t < trackCount; ++t) {
        r->record[t] = 0;
        if (bytes && bytes <= 0xFFFFFFF0u) {
            r->tracks[t] = static_cast<u32*>(KEST_ALLOC_QUIET_CLEAR(static_cast<u32>(bytes)));
        }
    }
}

void KestInput::StartRecord(u32 pad, u32 track, bool rewind)
{
    KestInputRecord* r = RecordOf(Block(), pad);
    if (!r || track >= KEST_MAX_TRACKS) return;
    r->record[track] = 1;
    r->play[track] = 0;
    if (rewind) r->frame = 0;
}

void KestInput::StopRecord(u32 pad, u32 track)
{
    KestInputRecord* r = RecordOf(Block(), pad);
    if (!r || track >= KEST_MAX_TRACKS) return;
    r->record[track] = 0;
    r->play[track] = 0;
}

void KestInput::StartPlay(u32 pad, u32 track, bool rewind)
{
    KestInputRecord* r = RecordOf(Block(), pad);
    if (!r || track >= KEST_MAX_TRACKS) return;
    r->play[track] = 1;
    r->record[track] = 0;
    if (rewind) r->frame = 0;
}

void KestInput::StopPlay(u32 pad, u32 track)
{
    StopRecord(pad, track);
}

void KestInput::RefreshRecord(u32 pad)
{
    KestInputRecord* r = RecordOf(Block(), pad);
    if (!r || !Block()->pads || r->frame >= r->frameCount) return;
    KestPad* p = &Block()->pads[pad];
    bool used = false;
    for (i32 t = 0; t < r->trackCount; ++t) {
        u32* frame = r->tracks[t] ? r->tracks[t] + static_cast<u64>(r->frame) * 4 : nullptr;
        if (!frame) continue;
        if (r->record[t]) {
            std::memcpy(frame, p->view, kFrameBytes);
            used = true;
        } else if (r->play[t]) {
            std::memcpy(p->view, frame, kFrameBytes);
            used = true;
        }
    }
    if (used) ++r->frame;
}

void KestInput::FreeRecords()
{
    for (KestInputRecord& r : Block()->records) {
        for (u32*& track : r.tracks) {
            if (track) KestMemory::FreeQuiet(track);
            track = nullptr;
        }
    }
}

void KestInput::SaveRecord(u32 pad, const char* fileName)
{
    KestInputRecord* r = RecordOf(Block(), pad);
    if (!r || !fileName) return;
    std::FILE* file = OpenPadFile(fileName, true);
    if (!file) return;
    u8 header[kHeaderBytes] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    PutU32(header + 4, static_cast<u32>(r->trackCount));
    PutU32(header + 8, static_cast<u32>(r->frameCount));
    std::fwrite(header, 1, sizeof header, file);
    const size_t trackBytes = static_cast<size_t>(r->frameCount) * kFrameBytes;
    static const u8 kEmpty[kFrameBytes] = {};
    for (i32 t = 0; t < r->trackCount; ++t) {
        // A track without a buffer is written as empty frames, so the file
        // stays as long as its header says.
        if (r->tracks[t]) {
            std::fwrite(r->tracks[t], 1, trackBytes, file);
        } else {
            for (i32 f = 0; f < r->frameCount; ++f) std::fwrite(kEmpty, 1, kFrameBytes, file);
        }
    }
    std::fclose(file);
}

void KestInput::LoadRecord(u32 pad, const char* fileName)
{
    KestInputRecord* r = RecordOf(Block(), pad);
    if (!r || !fileName) return;
    std::FILE* file = OpenPadFile(fileName, false);
    if (!file) return;
    u8 header[kHeaderBytes] = {};
    const size_t got = std::fread(header, 1, sizeof header, file);
    const u32 tracks = GetU32(header + 4);
    const u32 frames = GetU32(header + 8);
    // A file shorter than its header claims is taken, its unread frames
    // left zero (a recording cut off); but the set-up takes heap for every
    // frame claimed, so a claim past what the file holds is taken only as
    // far as kShortFileClaim: a header alone cannot empty the game's heap.
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    const u64 claimed = u64(tracks) * frames * kFrameBytes;
    const bool fits = size >= 0 && (claimed <= kShortFileClaim || claimed <= u64(size));
    if (got != sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0 || tracks > KEST_MAX_TRACKS || !fits) {
        std::fclose(file);
        return;
    }
    std::fseek(file, kHeaderBytes, SEEK_SET);
    SetupRecord(pad, tracks, frames);
    for (u32 t = 0; t < tracks; ++t) {
        if (r->tracks[t]) std::fread(r->tracks[t], 1, static_cast<size_t>(frames) * kFrameBytes, file);
    }
    std::fclose(file);
}
