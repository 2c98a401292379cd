// The decoders behind PlatImage.h, one per file kind. Each fills `info`
// from the file's head and, when `image` is not null, decodes the pixels.
// Every size read from a file is checked before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3dx/PlatImage.h"

namespace plat::codec {

bool IsPng(const std::uint8_t* data, std::size_t size);
bool IsJpeg(const std::uint8_t* data, std::size_t size);
bool IsBmp(const std::uint8_t* data, std::size_t size);
bool IsDds(const std::uint8_t* data, std::size_t size);
// TGA has no magic: a head whose fields all make sense.
bool IsTga(const std::uint8_t* data, std::size_t size);

Result DecodePng(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image);
Result DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image);
Result DecodeBmp(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image);
Result DecodeTga(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image);
Result DecodeDds(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image);
// One of the mip levels of a DDS file (0 is the image itself).
Result DecodeDdsLevel(const std::uint8_t* data, std::size_t size, std::uint32_t level, Image* image);

// Whether width x height is a size the decoders accept.
inline bool IsAcceptableSize(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

// Little-endian reads from a buffer the caller has bounded.
inline std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A channel given by a bit mask, widened to 8 bits (0 when the mask is empty).
struct MaskChannel {
    std::uint32_t shift = 0;
    std::uint32_t bits = 0;
    std::uint32_t mask = 0;
};
MaskChannel MakeMaskChannel(std::uint32_t mask);
std::uint32_t ExtractChannel(const MaskChannel& channel, std::uint32_t value, std::uint32_t missing);

}  // namespace plat::codec
