// Uncompressed DDS images (16, 24 or 32 bits per pixel given by masks) and
// their mip levels, which follow level 0 in the file, each half the size of
// the one before. This is the form the engine's KAG loader hands over.
// Block-compressed images are refused.
#include <algorithm>
#include <cstring>

#include "platform/d3dx/PlatImageCodecs.h"
#include "platform/gpu/PlatGpu.h"

namespace plat::codec {

namespace {

constexpr std::size_t kHeadSize = 128;
constexpr std::uint32_t kPixelAlpha = 0x1;
constexpr std::uint32_t kPixelFourCc = 0x4;
constexpr std::uint32_t kPixelRgb = 0x40;
constexpr std::uint32_t kPixelLuminance = 0x20000;

struct DdsHead {
    std::uint32_t width, height;
    std::uint32_t levels;  // the levels the file both names and holds
    std::uint32_t bytes;   // per pixel
    std::uint32_t masks[4];
    bool luminance;
};

std::uint64_t LevelBytes(const DdsHead& h, std::uint32_t level)
{
    return std::uint64_t(std::max(h.width >> level, 1u)) * std::max(h.height >> level, 1u) * h.bytes;
}

Result ReadHead(const std::uint8_t* data, std::size_t size, DdsHead* h)
{
    if (size < kHeadSize || ReadU32(data + 4) != 124 || ReadU32(data + 76) != 32) return kErrInvalidData;
    h->height = ReadU32(data + 12);
    h->width = ReadU32(data + 16);
    const std::uint32_t mipCount = ReadU32(data + 28);
    const std::uint32_t flags = ReadU32(data + 80);
    const std::uint32_t bitCount = ReadU32(data + 88);
    for (int i = 0; i < 4; ++i) h->masks[i] = ReadU32(data + 92 + 4 * i);
    if ((flags & kPixelFourCc) != 0 || (flags & (kPixelRgb | kPixelLuminance)) == 0) return kErrInvalidData;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return kErrInvalidData;
    if (!IsAcceptableSize(h->width, h->height)) return kErrInvalidData;
    if ((flags & kPixelAlpha) == 0) h->masks[3] = 0;
    h->luminance = (flags & kPixelLuminance) != 0;
    h->bytes = bitCount / 8;
    // A file that names more levels than its size has, or than the chain
    // down to 1 x 1 has, keeps the levels it really holds.
    const std::uint32_t named = TextureLevelCount(h->width, h->height, std::max(mipCount, 1u));
    std::uint64_t end = kHeadSize;
    h->levels = 0;
    while (h->levels < named && end + LevelBytes(*h, h->levels) <= size) end += LevelBytes(*h, h->levels++);
    return h->levels > 0 ? kOk : kErrInvalidData;
}

void Unpack(const DdsHead& h, const std::uint8_t* p, std::uint32_t width, std::uint32_t height, Image* image)
{
    const MaskChannel channels[4] = {MakeMaskChannel(h.masks[0]), MakeMaskChannel(h.masks[1]),
                                     MakeMaskChannel(h.masks[2]), MakeMaskChannel(h.masks[3])};
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (std::size_t i = 0; i < image->pixels.size(); ++i, p += h.bytes) {
        std::uint32_t v = 0;
        for (std::uint32_t b = 0; b < h.bytes; ++b) v |= static_cast<std::uint32_t>(p[b]) << (b * 8);
        const std::uint32_t r = ExtractChannel(channels[0], v, 0);
        const std::uint32_t g = h.luminance ? r : ExtractChannel(channels[1], v, 0);
        const std::uint32_t bl = h.luminance ? r : ExtractChannel(channels[2], v, 0);
        image->pixels[i] = (ExtractChannel(channels[3], v, 255) << 24) | (r << 16) | (g << 8) | bl;
    }
}

}  // namespace

bool IsDds(const std::uint8_t* data, std::size_t size)
{
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

Result DecodeDds(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image)
{
    DdsHead h{};
    const Result r = ReadHead(data, size, &h);
    if (r != kOk) return r;
    info->width = h.width;
    info->height = h.height;
    info->depth = 1;
    info->mipLevels = h.levels;
    info->format = h.masks[3] != 0 ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
    info->fileFormat = kFileDds;
    if (image != nullptr) Unpack(h, data + kHeadSize, h.width, h.height, image);
    return kOk;
}

Result DecodeDdsLevel(const std::uint8_t* data, std::size_t size, std::uint32_t level, Image* image)
{
    DdsHead h{};
    const Result r = ReadHead(data, size, &h);
    if (r != kOk) return r;
    if (level >= h.levels) return kErrInvalidCall;
    std::uint64_t at = kHeadSize;
    for (std::uint32_t i = 0; i < level; ++i) at += LevelBytes(h, i);
    Unpack(h, data + at, std::max(h.width >> level, 1u), std::max(h.height >> level, 1u), image);
    return kOk;
}

}  // namespace plat::codec
