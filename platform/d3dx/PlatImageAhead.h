// A texture image made from an image file in memory on a thread of its
// own (CreateTextureImageFromFileInMemory, PlatImage.h), so that a caller
// who knows it will want the texture a few frames on can start the decode
// and take the texels when it makes the texture: the decode, its memory and
// the page faults of both stay off the caller's thread, and only the upload
// is left to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/d3dx/PlatImage.h"

namespace plat {

class TextureImageAhead {
public:
    TextureImageAhead() = default;
    // Waits for a decode still running.
    ~TextureImageAhead();
    TextureImageAhead(const TextureImageAhead&) = delete;
    TextureImageAhead& operator=(const TextureImageAhead&) = delete;

    // Starts making the texture image with these arguments, from a copy of
    // the file's bytes; false (and nothing started) while one is pending.
    bool Start(const void* data, std::size_t size, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
               std::uint32_t format, const TextureSizeRules& rules, std::uint32_t filter, std::uint32_t colorKey);
    // Whether one was started and not yet taken.
    bool Pending() const { return thread_.joinable(); }
    // Waits for it and hands over its result and texels; kErrInvalidCall
    // when none is pending.
    Result Take(TextureImage* texture);
    // Waits for it and throws its texels away.
    void Drop();

private:
    std::thread thread_;
    std::vector<unsigned char> bytes_;
    TextureImage image_;
    Result result_ = kOk;
};

}  // namespace plat
