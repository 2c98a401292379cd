// Small movies and audio files made at run time with FFmpeg's encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KestMovieSpec {
    int width = 320;
    int height = 240;
    int framesPerSecond = 10;
    // One colour (0xRRGGBB) per frame for the left half, and one for the right.
    std::vector<std::uint32_t> left;
    std::vector<std::uint32_t> right;
    // Seconds of a 440 Hz tone at half amplitude beside the picture (0: none).
    double soundSeconds = 0.0;
    const char* container = "matroska";
};

// Writes the movie to `path` (an OS path); false when an encoder is missing.
bool KestWriteMovie(const std::string& path, const KestMovieSpec& spec);

// Writes `seconds` of a 440 Hz stereo tone at half amplitude as a
// 22050 Hz FLAC file (another rate than the mixer's, so it is resampled).
bool KestWriteAudioFile(const std::string& path, double seconds);
