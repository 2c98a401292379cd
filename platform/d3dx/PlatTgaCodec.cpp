// Truevision targa images: colour-mapped, true-colour, and grey with or
// without alpha, raw or run-length packed, any origin corner.
#include <vector>

#include "platform/d3dx/PlatImageCodecs.h"

namespace plat::codec {

namespace {

// The image id follows the header directly, then the colour map, then the pixels.
constexpr std::size_t kHeadSize = 18;

struct TgaHead {
    std::uint32_t idLength, mapType, imageType, mapFirst, mapLength, mapDepth, width, height, bitCount, descriptor;
};

// Needs 18 readable bytes, which IsTga checks. Fields are picked out one by one because the 16-bit
// ones at offsets 3 and 5 are not aligned.
TgaHead ReadHead(const std::uint8_t* d)
{
    return {d[0], d[1], d[2], ReadU16(d + 3), ReadU16(d + 5), d[7], ReadU16(d + 12), ReadU16(d + 14), d[16], d[17]};
}

bool IsTrueColorDepth(std::uint32_t bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

std::uint32_t BytesOf(std::uint32_t bits)
{
    // Rounds up to whole bytes: 15 bits give 22 / 8 = 2, 24 bits give 3.
    return (bits + 7) / 8;
}

// One stored colour (1 to 4 bytes) to 0xAARRGGBB.
std::uint32_t DecodeColor(const std::uint8_t* p, std::uint32_t bits, bool alpha)
{
    switch (bits) {
        case 8:
            return 0xFF000000u | (static_cast<std::uint32_t>(p[0]) * 0x010101u);
        case 15:
        case 16: {
            const std::uint32_t v = ReadU16(p);
            // Repeats the top bits in the low ones so the full range is reached: 31 becomes 248 |
            // 7 = 255, and 16 becomes 128 | 4 = 132.
            auto widen = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
            const std::uint32_t a = (!alpha || (v & 0x8000) != 0) ? 0xFFu : 0u;
            return (a << 24) | (widen((v >> 10) & 31) << 16) | (widen((v >> 5) & 31) << 8) | widen(v & 31);
        }
        case 24:
            return 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        // Reached for 32 bits, as IsTga admits no other depth that lacks a case above.
        default: {
            const std::uint32_t a = alpha ? p[3] : 0xFFu;
            return (a << 24) | (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        }
    }
}

}  // namespace

// No signature is looked for; the header is accepted when its fields agree with one another.
// DecodeTga relies on these limits, such as sizes above zero and known depths.
bool IsTga(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeadSize) return false;
    const TgaHead h = ReadHead(data);
    if (h.mapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0) != 0) return false;
    switch (h.imageType) {
        case 1:
        case 9:
            // Indices must be one byte, since the decoder reads just p[0] for them.
            return h.mapType == 1 && h.bitCount == 8 && IsTrueColorDepth(h.mapDepth) && h.mapLength > 0;
        case 2:
        case 10:
            return IsTrueColorDepth(h.bitCount);
        case 3:
        case 11:
            return h.bitCount == 8 || h.bitCount == 16;  // grey, or grey and alpha
        default:
            return false;
    }
}

// With a null image only the header and the extent of the colour map are checked, and info is
// filled. Otherwise info is set before the pixels are read, so it may be filled although the call
// fails, while image is touched only after every pixel was read.
Result DecodeTga(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image)
{
    if (!IsTga(data, size)) return kErrInvalidData;
    const TgaHead h = ReadHead(data);
    const std::uint32_t alphaBits = h.descriptor & 0x0F;
    const bool colorMapped = h.imageType == 1 || h.imageType == 9;
    // For a mapped image the colours lie in the map, so its depth and not that of the 8-bit
    // indices decides about alpha.
    const std::uint32_t colorBits = colorMapped ? h.mapDepth : h.bitCount;
    const bool alpha = alphaBits > 0 && (colorBits == 32 || colorBits == 16);
    // Counted even when the image type does not use the map, because the pixels still start behind
    // it.
    const std::uint64_t mapBytes = h.mapType == 1 ? static_cast<std::uint64_t>(h.mapLength) * BytesOf(h.mapDepth) : 0;
    const std::uint64_t mapOffset = kHeadSize + h.idLength;
    std::uint64_t offset = mapOffset + mapBytes;
    // Also keeps the palette loop below inside the data.
    if (offset > size) return kErrInvalidData;

    info->width = h.width;
    info->height = h.height;
    info->depth = 1;
    info->mipLevels = 1;
    info->format = alpha ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
    info->fileFormat = kFileTga;
    if (image == nullptr) return kOk;

    std::vector<std::uint32_t> palette;
    if (colorMapped) {
        palette.resize(h.mapLength);
        for (std::uint32_t i = 0; i < h.mapLength; ++i) {
            palette[i] =
                DecodeColor(data + mapOffset + static_cast<std::size_t>(i) * BytesOf(h.mapDepth), h.mapDepth, alpha);
        }
    }
    const std::uint32_t pixelBytes = BytesOf(h.bitCount);
    const bool greyAlpha = (h.imageType == 3 || h.imageType == 11) && h.bitCount == 16;
    auto colorAt = [&](const std::uint8_t* p) {
        if (greyAlpha) return (alpha ? static_cast<std::uint32_t>(p[1]) << 24 : 0xFF000000u) | (p[0] * 0x010101u);
        if (!colorMapped) return DecodeColor(p, h.bitCount, alpha);
        const std::uint32_t index = p[0];
        // Index 0 of the palette stands for mapFirst. With mapFirst 16 and 32 entries, indices 16
        // to 47 are found and others give 0.
        return index >= h.mapFirst && index - h.mapFirst < h.mapLength ? palette[index - h.mapFirst] : 0u;
    };

    // Pixels in stored order first, then placed by the origin bits.
    const std::size_t count = static_cast<std::size_t>(h.width) * h.height;
    std::vector<std::uint32_t> stored(count, 0);
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
    const bool packed = h.imageType >= 9;
    std::size_t n = 0;
    if (!packed) {
        if (offset + static_cast<std::uint64_t>(count) * pixelBytes > size) return kErrInvalidData;
        for (; n < count; ++n) stored[n] = colorAt(data + offset + n * pixelBytes);
    } else {
        while (n < count) {
            if (offset >= size) return kErrInvalidData;
            const std::uint32_t packet = data[offset++];
            // The low seven bits hold the length less one, so 0x83 repeats one colour 4 times. A
            // packet reaching past the last pixel is cut short; one that crosses a row's end needs
            // no care, as the pixels are stored flat.
            const std::size_t run = std::min<std::size_t>((packet & 0x7F) + 1, count - n);
            if ((packet & 0x80) != 0) {
                if (offset + pixelBytes > size) return kErrInvalidData;
                const std::uint32_t c = colorAt(data + offset);
                offset += pixelBytes;
                for (std::size_t i = 0; i < run; ++i) stored[n++] = c;
            } else {
                if (offset + static_cast<std::uint64_t>(run) * pixelBytes > size) return kErrInvalidData;
                for (std::size_t i = 0; i < run; ++i, offset += pixelBytes) stored[n++] = colorAt(data + offset);
            }
        }
    }

    const bool topDown = (h.descriptor & 0x20) != 0;
    const bool rightToLeft = (h.descriptor & 0x10) != 0;
    image->width = h.width;
    image->height = h.height;
    image->pixels.assign(count, 0);
    for (std::uint32_t y = 0; y < h.height; ++y) {
        // Without the top-down bit the first stored row is the bottom one: at height 4, output row
        // 0 comes from stored row 3.
        const std::uint32_t sy = topDown ? y : h.height - 1 - y;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            const std::uint32_t sx = rightToLeft ? h.width - 1 - x : x;
            image->pixels[static_cast<std::size_t>(y) * h.width + x] =
                stored[static_cast<std::size_t>(sy) * h.width + sx];
        }
    }
    return kOk;
}

}  // namespace plat::codec
