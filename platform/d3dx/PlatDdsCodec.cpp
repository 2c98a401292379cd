// Uncompressed DDS images (16, 24 or 32 bits per pixel given by masks),
// level 0 only; this is the form the engine's KAG loader hands over.
// Block-compressed images are refused.
#include <cstring>

#include "platform/d3dx/PlatImageCodecs.h"

namespace plat::codec {

namespace {

constexpr std::size_t kHeadSize = 128;
constexpr std::uint32_t kPixelAlpha = 0x1;
constexpr std::uint32_t kPixelFourCc = 0x4;
constexpr std::uint32_t kPixelRgb = 0x40;
constexpr std::uint32_t kPixelLuminance = 0x20000;

}  // namespace

bool IsDds(const std::uint8_t* data, std::size_t size)
{
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

Result DecodeDds(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image)
{
    if (size < kHeadSize || ReadU32(data + 4) != 124 || ReadU32(data + 76) != 32) return kErrInvalidData;
    const std::uint32_t height = ReadU32(data + 12);
    const std::uint32_t width = ReadU32(data + 16);
    const std::uint32_t mipCount = ReadU32(data + 28);
    const std::uint32_t flags = ReadU32(data + 80);
    const std::uint32_t bitCount = ReadU32(data + 88);
    std::uint32_t masks[4] = {ReadU32(data + 92), ReadU32(data + 96), ReadU32(data + 100), ReadU32(data + 104)};
    if ((flags & kPixelFourCc) != 0 || (flags & (kPixelRgb | kPixelLuminance)) == 0) return kErrInvalidData;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return kErrInvalidData;
    if (!IsAcceptableSize(width, height)) return kErrInvalidData;
    if ((flags & kPixelAlpha) == 0) masks[3] = 0;
    const std::uint32_t bytes = bitCount / 8;
    const std::uint64_t need = kHeadSize + static_cast<std::uint64_t>(width) * height * bytes;
    if (need > size) return kErrInvalidData;

    info->width = width;
    info->height = height;
    info->depth = 1;
    info->mipLevels = mipCount == 0 ? 1 : mipCount;
    info->format = masks[3] != 0 ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
    info->fileFormat = kFileDds;
    if (image == nullptr) return kOk;

    const bool luminance = (flags & kPixelLuminance) != 0;
    const MaskChannel channels[4] = {MakeMaskChannel(masks[0]), MakeMaskChannel(masks[1]), MakeMaskChannel(masks[2]),
                                     MakeMaskChannel(masks[3])};
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    const std::uint8_t* p = data + kHeadSize;
    for (std::size_t i = 0; i < image->pixels.size(); ++i, p += bytes) {
        std::uint32_t v = 0;
        for (std::uint32_t b = 0; b < bytes; ++b) v |= static_cast<std::uint32_t>(p[b]) << (b * 8);
        const std::uint32_t r = ExtractChannel(channels[0], v, 0);
        const std::uint32_t g = luminance ? r : ExtractChannel(channels[1], v, 0);
        const std::uint32_t bl = luminance ? r : ExtractChannel(channels[2], v, 0);
        image->pixels[i] = (ExtractChannel(channels[3], v, 255) << 24) | (r << 16) | (g << 8) | bl;
    }
    return kOk;
}

}  // namespace plat::codec
