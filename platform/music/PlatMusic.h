// Music segments on performances: MIDI files rendered by FluidSynth with
// the system's General MIDI sound font, and PCM wave files, each played on
// an audio path whose sound buffer (a buffer of the sound device fed by the
// path) carries the path's volume and pan.
//
// Positions are in the segment's own unit: MIDI ticks, or sample frames of
// a wave.
#pragma once

#include <cstdint>

#include "platform/sound/PlatSound.h"

namespace plat {

class MusicSegment;
class MusicPath;

class MusicSegmentState {
public:
    std::uint32_t SeekPosition() const;
    void Release();

private:
    friend class MusicPerformance;
    friend class MusicPath;
    MusicSegmentState() = default;
    std::uint32_t references_ = 1;
    MusicPath* path_ = nullptr;
    std::uint32_t endedAt_ = 0;
};

// The loader: a segment from a file image (copied), or null when the image
// is neither a standard MIDI file the synthesizer plays whole (a damaged
// track refuses the file) nor a PCM RIFF WAVE.
MusicSegment* CreateSegmentFromMemory(const void* data, std::uint32_t size);
void ReleaseSegment(MusicSegment* segment);
void SetSegmentStartPoint(MusicSegment* segment, std::uint32_t position);
void SetSegmentRepeats(MusicSegment* segment, bool forever);

class MusicPerformance {
public:
    static MusicPerformance* Create();
    // Shares the device (one reference kept); with none, one is made.
    bool InitAudio(SoundDevice* device);
    bool CreateAudioPath(MusicPath** path);
    bool Download(MusicSegment* segment);
    // Plays the segment from its start point on the path; the new state.
    MusicSegmentState* PlaySegment(MusicSegment* segment, MusicPath* path);
    void Stop(MusicSegmentState* state);
    void CloseDown();
    void Release();
    SoundDevice* Device() const { return device_; }

private:
    MusicPerformance() = default;
    SoundDevice* device_ = nullptr;
};

class MusicPath {
public:
    // The path's buffer, one reference added.
    bool GetBuffer(SoundBuffer** buffer);
    void Release();

private:
    friend class MusicPerformance;
    friend class MusicSegmentState;
    MusicPath() = default;
    struct Render;
    Render* render_ = nullptr;
    SoundBuffer* buffer_ = nullptr;
};

}  // namespace plat
