// Small sound fixtures made at run time: little-endian writers for WAV and
// KSD images, and a stereo 44100 Hz Ogg Vorbis clip encoded with libvorbis.
#pragma once

#include <cstdint>
#include <string>

void KestPutU16(std::string& bytes, std::uint16_t value);
void KestPutU32(std::string& bytes, std::uint32_t value);

// `frames` stereo frames of two sine tones (left 0.5 amplitude, right 0.3).
std::string KestMakeOggClip(std::uint32_t frames);

// A RIFF WAVE image of `frames` 16-bit mono 22050 Hz samples of a quiet tone.
std::string KestMakeWavClip(std::uint32_t frames);
