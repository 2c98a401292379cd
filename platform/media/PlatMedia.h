// Movies and audio files, decoded with FFmpeg's libraries.
//
// A movie stream decodes its video into a surface of its own (32-bit
// X8R8G8B8, the frame whose time has come on the stream's clock) and plays
// its sound, when it has any and a sound device is given, in a buffer of
// that device. An audio object plays a file's sound in a buffer of the
// device and queues an event when the sound has played to its end, posting
// a message to a window of the caller's choosing.
//
// Files are read through the layer's own input: only the one regular file
// named is ever opened, so a container that names other files or addresses
// (playlists, concatenation lists, references) cannot reach anything else.
// Times are in units of 100 ns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/PlatSound.h"

namespace plat {

// The event an audio object queues when its sound has played to the end.
inline constexpr std::int32_t kMediaEventComplete = 1;

// Video larger than this on either side is refused.
inline constexpr std::int32_t kMediaMaxSide = 4096;

class MovieStream {
public:
    MovieStream();
    ~MovieStream();
    MovieStream(const MovieStream&) = delete;
    MovieStream& operator=(const MovieStream&) = delete;

    // Reads the file's head and finds its streams; false when it is no
    // movie the decoders know.
    bool OpenFile(const std::string& osPath);
    // Opens the video decoder and makes the surface; false without a video
    // stream that decodes. With a device, the sound (when the file has any)
    // plays in a buffer of it while the stream runs.
    bool CreateSample(SoundDevice* device);

    std::int32_t Width() const;
    std::int32_t Height() const;
    // The file's length; while it is not known, a time far ahead until the
    // last frame has been read.
    std::int64_t Duration() const;

    // Puts the latest frame whose time has come onto the surface; false
    // when there was no new one (not time yet, the end, or a damaged frame).
    bool Update();
    const std::uint8_t* Surface() const;
    std::int32_t SurfacePitch() const;
    // The surface's format number (the device's X8R8G8B8).
    std::uint32_t SurfaceFormat() const;

    std::int64_t GetTime() const;
    // Back to the first frame, keeping the running state.
    void Seek0();
    void SetRunning(bool running);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class AudioGraph {
public:
    AudioGraph();
    ~AudioGraph();
    AudioGraph(const AudioGraph&) = delete;
    AudioGraph& operator=(const AudioGraph&) = delete;

    // Opens the file's sound into a buffer of the device; false when the
    // file cannot be read, has no sound that decodes, or there is no device.
    bool RenderFile(const std::string& osPath, SoundDevice* device);
    // Whether the file also carries a picture stream (cover pictures do not count).
    bool HasVideo() const;
    // Where the completion message goes (null: only queued).
    void SetNotifyWindow(void* window, std::uint32_t message);
    std::int64_t Duration() const;

    void Run();
    void Pause();
    void Stop();
    void SetPosition0();
    void SetVolume(std::int32_t hundredthsDb);
    void SetBalance(std::int32_t hundredthsDb);
    void SetRate(double rate);
    // Takes the oldest queued event without waiting; false when none is left.
    bool GetEvent(std::int32_t* code);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace plat
