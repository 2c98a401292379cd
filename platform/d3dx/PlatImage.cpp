/*
 * Turns image files held in memory into 32-bit ARGB texels and those into rows of a chosen texture
 * format. A decoder is picked from the data itself and yields an Image, which may then be cropped,
 * colour-keyed and scaled before ConvertPixels packs it. One route writes into a rectangle of the
 * caller's surface, the other builds a whole mip chain in its own buffers. Keying comes before
 * scaling and packing comes last, so filtering works on full 8-bit channels. Nothing is kept
 * between calls; failures come back as Result codes.
 */
#include "platform/d3dx/PlatImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/d3dx/PlatImageCodecs.h"
#include "platform/gpu/PlatGpu.h"

namespace plat {

namespace codec {

// Finds the lowest set bit of the mask and the length of the run of ones from there. For 0x07E0
// the shift is 5 and the width 6.
MaskChannel MakeMaskChannel(std::uint32_t mask)
{
    MaskChannel channel;
    // The search below ends only at a set bit, so an empty mask must leave first; its zero width
    // is what ExtractChannel takes as an absent channel.
    if (mask == 0) return channel;
    while (((mask >> channel.shift) & 1u) == 0) ++channel.shift;
    while (channel.shift + channel.bits < 32 && ((mask >> (channel.shift + channel.bits)) & 1u) != 0) ++channel.bits;
    channel.mask = mask;
    return channel;
}

// Scales a field of up to 32 bits to 0-255, rounded to nearest. A 5-bit 16 gives (16 * 255 + 15) /
// 31 = 132.
std::uint32_t ExtractChannel(const MaskChannel& channel, std::uint32_t value, std::uint32_t missing)
{
    // An absent channel takes the caller's default; going on would also divide by a max of zero.
    if (channel.bits == 0) return missing;
    // 64 bits are needed because a 32-bit wide field would make the shift undefined in 32 bits,
    // and v * 255 would overflow.
    const std::uint64_t max = (1ull << channel.bits) - 1;
    const std::uint64_t v = (value & channel.mask) >> channel.shift;
    return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
}

}  // namespace codec

namespace {

using DecodeFn = Result (*)(const std::uint8_t*, std::size_t, ImageInfo*, Image*);

// The first test that accepts the data wins, so the order matters. TGA comes last because the
// format has no signature at its start, which makes a match on it weaker evidence than the others.
// Null means that no decoder took the data.
DecodeFn FindDecoder(const std::uint8_t* data, std::size_t size)
{
    if (codec::IsPng(data, size)) return codec::DecodePng;
    if (codec::IsJpeg(data, size)) return codec::DecodeJpeg;
    if (codec::IsBmp(data, size)) return codec::DecodeBmp;
    if (codec::IsDds(data, size)) return codec::DecodeDds;
    if (codec::IsTga(data, size)) return codec::DecodeTga;
    return nullptr;
}

// The 4 x 4 ordered-dither thresholds 0-15.
constexpr std::uint32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// An 8-bit channel to `bits` bits: rounded, or dithered by threshold t.
inline std::uint32_t Shrink(std::uint32_t c, std::uint32_t bits, bool dither, std::uint32_t t)
{
    // With 5 bits, c = 128 rounds to 16; dithered it gives 15 at t = 0 and 16 at t = 15, so the
    // average over a 4 x 4 block comes near the true 15.56. The added fraction stays below one, so
    // 0 remains 0 and 255 remains max at every threshold, and the result cannot spill into the
    // neighbouring field.
    const std::uint32_t max = (1u << bits) - 1;
    if (!dither) return (c * max + 127) / 255;
    // floor(c * max / 255 + (t + 0.5) / 16), in integers.
    return (c * max * 32 + (2 * t + 1) * 255) / (255 * 32);
}

// The way back from Shrink, rounded to nearest: a 5-bit 16 becomes 132, which Shrink without
// dither turns into 16 again. Zero and the largest code map to exactly 0 and 255.
inline std::uint32_t Widen(std::uint32_t v, std::uint32_t bits)
{
    const std::uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}

}  // namespace

// Runs the chosen decoder with a null image, which asks for the description alone. The caller's
// info is written only on success.
Result GetImageInfoFromFileInMemory(const void* data, std::size_t size, ImageInfo* info)
{
    if (data == nullptr || size == 0 || info == nullptr) return kErrInvalidCall;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    DecodeFn decode = FindDecoder(bytes, size);
    if (decode == nullptr) return kErrInvalidData;
    ImageInfo found{};
    const Result result = decode(bytes, size, &found, nullptr);
    if (result == kOk) *info = found;
    return result;
}

// Decodes into locals and hands them over at the end, so a failed call leaves both image and info
// as they were. Here info may be null.
Result DecodeImageFromFileInMemory(const void* data, std::size_t size, Image* image, ImageInfo* info)
{
    if (data == nullptr || size == 0 || image == nullptr) return kErrInvalidCall;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    DecodeFn decode = FindDecoder(bytes, size);
    if (decode == nullptr) return kErrInvalidData;
    ImageInfo found{};
    Image decoded;
    Result result;
    // Texel buffers grow with the size the file declares, so running out of memory is turned into
    // a result code instead of leaving as an exception.
    try {
        result = decode(bytes, size, &found, &decoded);
    } catch (const std::bad_alloc&) {
        result = kErrOutOfMemory;
    }
    if (result != kOk) return result;
    *image = std::move(decoded);
    if (info != nullptr) *info = found;
    return kOk;
}

// Applies the rules in a fixed order: round up, make square, then limit. With both rules set and
// limits of 1000 x 256, a 300 x 100 request goes to 512 x 128, then 512 x 512, and ends as 256 x
// 256. A size with a zero side is left alone.
void ApplyTextureSizeRules(const TextureSizeRules& rules, std::uint32_t* width, std::uint32_t* height)
{
    // In both lambdas the bound on p stops the doubling at the top bit. Without it p would wrap to
    // zero for very large values and the loop would never end.
    auto roundUp = [](std::uint32_t v) {
        std::uint32_t p = 1;
        while (p < v && p < 0x80000000u) p <<= 1;
        return p;
    };
    auto roundDown = [](std::uint32_t v) {
        std::uint32_t p = 1;
        while (p * 2 <= v && p < 0x80000000u) p <<= 1;
        return p;
    };
    std::uint32_t w = *width;
    std::uint32_t h = *height;
    if (w == 0 || h == 0) return;
    if (rules.powerOfTwo) {
        w = roundUp(w);
        h = roundUp(h);
    }
    if (rules.squareOnly) w = h = std::max(w, h);
    std::uint32_t maxW = rules.maxWidth;
    std::uint32_t maxH = rules.maxHeight;
    // A limit that is not a power of two would spoil the rounded size when min picks it, so 1000
    // counts as 512. A limit of zero means no limit.
    if (rules.powerOfTwo) {
        if (maxW != 0) maxW = roundDown(maxW);
        if (maxH != 0) maxH = roundDown(maxH);
    }
    if (rules.squareOnly && maxW != 0 && maxH != 0) maxW = maxH = std::min(maxW, maxH);
    if (maxW != 0) w = std::min(w, maxW);
    if (maxH != 0) h = std::min(h, maxH);
    // Needed when just one side has a limit: 512 x 512 with a width limit of 256 is 256 x 512 at
    // this point and becomes 256 x 256.
    if (rules.squareOnly) w = h = std::min(w, h);
    *width = w;
    *height = h;
}

// Zero marks a format that this code cannot pack, and the callers use it as their test for
// support.
std::uint32_t FormatBytesPerPixel(std::uint32_t format)
{
    switch (format) {
        case kFormatA8R8G8B8:
        case kFormatX8R8G8B8:
            return 4;
        case kFormatR8G8B8:
            return 3;
        case kFormatR5G6B5:
        case kFormatX1R5G5B5:
        case kFormatA1R5G5B5:
        case kFormatA4R4G4B4:
        case kFormatX4R4G4B4:
            return 2;
        case kFormatA8:
            return 1;
        default:
            return 0;
    }
}

// Compares all 32 bits, alpha included, so a key of 0xFF000000 hits opaque black but not a
// half-transparent one. Hits become transparent black; a key of zero turns the step off.
void ApplyColorKey(Image* image, std::uint32_t colorKey)
{
    if (colorKey == 0) return;
    for (std::uint32_t& p : image->pixels) {
        if (p == colorKey) p = 0;
    }
}

// Resamples by one of three ways: a plain copy, nearest texel, or a tent filter, which serves for
// every other filter kind.
Image ScaleImage(const Image& source, std::uint32_t width, std::uint32_t height, std::uint32_t filter)
{
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    // The output is already zeroed here; leaving now avoids dividing by an empty size and reading
    // an empty source.
    if (width == 0 || height == 0 || source.width == 0 || source.height == 0) return out;
    // Only the low half selects the method; bits in the upper half do not affect scaling.
    const std::uint32_t kind = filter & 0xFFFF;

    // Copies the overlapping top left part one to one. With equal sizes that is the whole image,
    // whatever the filter; with kFilterNone a smaller target crops and a larger one keeps zero
    // texels at the right and bottom.
    if ((width == source.width && height == source.height) || kind == kFilterNone) {
        const std::uint32_t w = std::min(width, source.width);
        const std::uint32_t h = std::min(height, source.height);
        for (std::uint32_t y = 0; y < h; ++y) {
            std::memcpy(&out.pixels[static_cast<std::size_t>(y) * width],
                        &source.pixels[static_cast<std::size_t>(y) * source.width], w * 4);
        }
        return out;
    }

    const double sx = static_cast<double>(source.width) / width;
    const double sy = static_cast<double>(source.height) / height;
    if (kind == kFilterPoint) {
        for (std::uint32_t y = 0; y < height; ++y) {
            // Samples at texel centres: going from 4 to 2 rows, y = 0 and 1 land on rows 1 and 3.
            // The min keeps a rounded-up product inside the source.
            const std::uint32_t yy = std::min(source.height - 1, static_cast<std::uint32_t>((y + 0.5) * sy));
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t xx = std::min(source.width - 1, static_cast<std::uint32_t>((x + 0.5) * sx));
                out.pixels[static_cast<std::size_t>(y) * width + x] =
                    source.pixels[static_cast<std::size_t>(yy) * source.width + xx];
            }
        }
        return out;
    }

    // A separable tent filter: its radius is one source texel when
    // enlarging (bilinear) and one destination texel when reducing (so
    // every source texel contributes), which is the triangle filter.
    struct Tap {
        std::uint32_t index;
        double weight;
    };
    // Lists, for each destination position on one axis, the source texels it draws on and their
    // weights. From 4 to 2 the radius is 2 and position 0 has its centre at 0.5, so texels -1 to 2
    // weigh 0.25, 0.75, 0.75 and 0.25, halved once normalised.
    auto buildTaps = [](std::uint32_t srcSize, std::uint32_t dstSize, std::vector<std::vector<Tap>>* taps) {
        const double scale = static_cast<double>(srcSize) / dstSize;
        const double radius = std::max(1.0, scale);
        taps->resize(dstSize);
        for (std::uint32_t d = 0; d < dstSize; ++d) {
            // The half texel is added to map centres and taken off again to get back to index
            // units. From 2 to 4, position 1 falls at 0.25 and so mixes texels 0 and 1 by 0.75 and
            // 0.25.
            const double centre = (d + 0.5) * scale - 0.5;
            const auto first = static_cast<std::int64_t>(std::floor(centre - radius));
            const auto last = static_cast<std::int64_t>(std::ceil(centre + radius));
            double total = 0;
            std::vector<Tap>& list = (*taps)[d];
            for (std::int64_t s = first; s <= last; ++s) {
                const double w = 1.0 - std::fabs((s - centre) / radius);
                if (w <= 0) continue;
                // Positions outside the image repeat the edge texel. One index may therefore occur
                // several times in a list, which is harmless as the weights are summed.
                const auto clamped = static_cast<std::uint32_t>(std::clamp<std::int64_t>(s, 0, srcSize - 1));
                list.push_back({clamped, w});
                total += w;
            }
            // Weights that sum to one keep a flat area at its value, also at the edges. The total
            // cannot be zero: the radius is at least 1, so some whole position lies strictly
            // within it.
            for (Tap& t : list) t.weight /= total;
        }
    };
    std::vector<std::vector<Tap>> tapsX, tapsY;
    buildTaps(source.width, width, &tapsX);
    buildTaps(source.height, height, &tapsY);

    // Horizontal pass into floats, then vertical pass.
    std::vector<float> row(static_cast<std::size_t>(width) * source.height * 4);
    // The intermediate has the new width but still the source's height, four floats per texel with
    // channel c taken from byte c. Keeping fractions here means that values are rounded just once,
    // after the vertical pass.
    for (std::uint32_t y = 0; y < source.height; ++y) {
        const std::uint32_t* src = &source.pixels[static_cast<std::size_t>(y) * source.width];
        for (std::uint32_t x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (const Tap& t : tapsX[x]) {
                const std::uint32_t p = src[t.index];
                for (int c = 0; c < 4; ++c) acc[c] += ((p >> (c * 8)) & 0xFF) * t.weight;
            }
            float* dst = &row[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c) dst[c] = static_cast<float>(acc[c]);
        }
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (const Tap& t : tapsY[y]) {
                const float* p = &row[(static_cast<std::size_t>(t.index) * width + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weight;
            }
            std::uint32_t value = 0;
            for (int c = 0; c < 4; ++c) {
                // Adding 0.5 before the cut rounds to nearest. The clamp keeps a small
                // floating-point excess above 255 from carrying into the next channel's byte.
                const auto v = static_cast<std::uint32_t>(std::clamp(acc[c] + 0.5, 0.0, 255.0));
                value |= v << (c * 8);
            }
            out.pixels[static_cast<std::size_t>(y) * width + x] = value;
        }
    }
    return out;
}

// Packs ARGB texels into the destination format. The source stride counts texels while pitch
// counts bytes; bytes of a row beyond width * bpp are not touched, so a rectangle inside a larger
// surface can be written.
Result ConvertPixels(const std::uint32_t* source, std::uint32_t sourceStride, std::uint32_t width, std::uint32_t height,
                     void* destination, std::uint32_t pitch, std::uint32_t format, bool dither)
{
    const std::uint32_t bpp = FormatBytesPerPixel(format);
    if (bpp == 0) return kErrInvalidCall;
    // The row size is computed in 64 bits so that a huge width cannot wrap to a small product and
    // pass the pitch test.
    if (source == nullptr || destination == nullptr || sourceStride < width ||
        static_cast<std::uint64_t>(pitch) < static_cast<std::uint64_t>(width) * bpp) {
        return kErrInvalidCall;
    }
    auto* base = static_cast<std::uint8_t*>(destination);
    // The 32-bit formats are the source's own texels (the alpha made opaque
    // for X8R8G8B8), stored little-endian: whole rows at a time, as every
    // picture the game loads takes this way.
    if constexpr (std::endian::native == std::endian::little) {
        if (format == kFormatA8R8G8B8 || format == kFormatX8R8G8B8) {
            // Also serves as the switch below: zero means that the texels go out unchanged and a
            // row can be copied in one piece.
            const std::uint32_t opaque = format == kFormatX8R8G8B8 ? 0xFF000000u : 0u;
            for (std::uint32_t y = 0; y < height; ++y) {
                const std::uint32_t* src = source + static_cast<std::size_t>(y) * sourceStride;
                std::uint8_t* dst = base + static_cast<std::size_t>(y) * pitch;
                if (opaque == 0) {
                    std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
                    continue;
                }
                for (std::uint32_t x = 0; x < width; ++x) {
                    const std::uint32_t v = src[x] | opaque;
                    // Written through memcpy because the pitch and start address need not be
                    // multiples of four.
                    std::memcpy(dst + static_cast<std::size_t>(x) * 4, &v, 4);
                }
            }
            return kOk;
        }
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* src = source + static_cast<std::size_t>(y) * sourceStride;
        std::uint8_t* dst = base + static_cast<std::size_t>(y) * pitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = src[x];
            const std::uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The pattern is counted from the first texel of this call, not from the surface's
            // corner. All colour channels of a texel share one threshold.
            const std::uint32_t t = kBayer[y & 3][x & 3];
            std::uint32_t v = 0;
            switch (format) {
                // On a little-endian host the two 32-bit formats have already returned above;
                // these cases serve other byte orders.
                case kFormatA8R8G8B8:
                    v = p;
                    break;
                case kFormatX8R8G8B8:
                    v = p | 0xFF000000u;
                    break;
                case kFormatR8G8B8:
                    v = p & 0x00FFFFFFu;
                    break;
                case kFormatR5G6B5:
                    v = (Shrink(r, 5, dither, t) << 11) | (Shrink(g, 6, dither, t) << 5) | Shrink(b, 5, dither, t);
                    break;
                case kFormatX1R5G5B5:
                case kFormatA1R5G5B5: {
                    // One-bit alpha is a plain cut at 128 and is never dithered, which keeps edges
                    // free of the pattern. The unused bit of the X format is stored as one.
                    const std::uint32_t a1 = (format == kFormatX1R5G5B5 || a >= 128) ? 1u : 0u;
                    v = (a1 << 15) | (Shrink(r, 5, dither, t) << 10) | (Shrink(g, 5, dither, t) << 5) |
                        Shrink(b, 5, dither, t);
                    break;
                }
                case kFormatA4R4G4B4:
                case kFormatX4R4G4B4: {
                    // Alpha is rounded without dither even when the colours are dithered, so an
                    // even transparency stays even.
                    const std::uint32_t a4 = format == kFormatX4R4G4B4 ? 15u : Shrink(a, 4, false, 0);
                    v = (a4 << 12) | (Shrink(r, 4, dither, t) << 8) | (Shrink(g, 4, dither, t) << 4) |
                        Shrink(b, 4, dither, t);
                    break;
                }
                case kFormatA8:
                    v = a;
                    break;
                default:
                    break;
            }
            std::uint8_t* texel = dst + static_cast<std::size_t>(x) * bpp;
            // Writes the low byte first on any host, so R8G8B8 lies in memory as blue, green, red.
            for (std::uint32_t i = 0; i < bpp; ++i) texel[i] = static_cast<std::uint8_t>(v >> (i * 8));
        }
    }
    return kOk;
}

// Reads one texel back to ARGB, the reverse of ConvertPixels apart from the precision lost.
// Formats without alpha read as opaque, A8 as black with that alpha, and an unknown format as
// zero, since no byte of it is read.
std::uint32_t ReadPixel(const void* texel, std::uint32_t format)
{
    const auto* p = static_cast<const std::uint8_t*>(texel);
    const std::uint32_t bpp = FormatBytesPerPixel(format);
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < bpp; ++i) v |= static_cast<std::uint32_t>(p[i]) << (i * 8);
    auto argb = [](std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return (a << 24) | (r << 16) | (g << 8) | b;
    };
    switch (format) {
        case kFormatA8R8G8B8:
            return v;
        case kFormatX8R8G8B8:
        case kFormatR8G8B8:
            return v | 0xFF000000u;
        case kFormatR5G6B5:
            return argb(255, Widen(v >> 11, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
        case kFormatX1R5G5B5:
        case kFormatA1R5G5B5: {
            const std::uint32_t a = (format == kFormatX1R5G5B5 || (v & 0x8000) != 0) ? 255 : 0;
            return argb(a, Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
        }
        case kFormatA4R4G4B4:
        case kFormatX4R4G4B4: {
            const std::uint32_t a = format == kFormatX4R4G4B4 ? 255 : Widen(v >> 12, 4);
            return argb(a, Widen((v >> 8) & 15, 4), Widen((v >> 4) & 15, 4), Widen(v & 15, 4));
        }
        case kFormatA8:
            return v << 24;
        default:
            return 0;
    }
}

// Loads a file into a rectangle of a surface that the caller owns; a null destRect means the whole
// surface. The memory behind bits must cover the rectangle's rows at the given pitch, as only the
// rectangle is checked against the stated size.
Result LoadSurfaceFromFileInMemory(void* bits, std::uint32_t pitch, std::uint32_t format, std::uint32_t surfaceWidth,
                                   std::uint32_t surfaceHeight, const ImageRect* destRect, const void* data,
                                   std::size_t size, const ImageRect* sourceRect, std::uint32_t filter,
                                   std::uint32_t colorKey, ImageInfo* info)
{
    if (bits == nullptr || FormatBytesPerPixel(format) == 0) return kErrInvalidCall;
    const ImageRect whole{0, 0, static_cast<std::int32_t>(surfaceWidth), static_cast<std::int32_t>(surfaceHeight)};
    const ImageRect dst = destRect != nullptr ? *destRect : whole;
    // The signed tests come first, so the casts below see no negative values. An empty surface
    // fails too, and so does a side above the signed range, which turns negative in whole.
    if (dst.left < 0 || dst.top < 0 || dst.right <= dst.left || dst.bottom <= dst.top ||
        static_cast<std::uint32_t>(dst.right) > surfaceWidth ||
        static_cast<std::uint32_t>(dst.bottom) > surfaceHeight) {
        return kErrInvalidCall;
    }
    Image image;
    ImageInfo found{};
    Result result = DecodeImageFromFileInMemory(data, size, &image, &found);
    if (result != kOk) return result;

    try {
        // Cropping comes before scaling so that the filter cannot mix in texels from outside the
        // source rectangle. Its bounds can only be checked now that the image size is known.
        if (sourceRect != nullptr) {
            const ImageRect& s = *sourceRect;
            if (s.left < 0 || s.top < 0 || s.right <= s.left || s.bottom <= s.top ||
                static_cast<std::uint32_t>(s.right) > image.width ||
                static_cast<std::uint32_t>(s.bottom) > image.height) {
                return kErrInvalidCall;
            }
            Image part;
            part.width = static_cast<std::uint32_t>(s.right - s.left);
            part.height = static_cast<std::uint32_t>(s.bottom - s.top);
            part.pixels.resize(static_cast<std::size_t>(part.width) * part.height);
            for (std::uint32_t y = 0; y < part.height; ++y) {
                std::memcpy(&part.pixels[static_cast<std::size_t>(y) * part.width],
                            &image.pixels[static_cast<std::size_t>(s.top + y) * image.width + s.left], part.width * 4);
            }
            image = std::move(part);
        }
        // Must run before scaling: blending changes colours near an edge, and an exact comparison
        // would then miss them.
        ApplyColorKey(&image, colorKey);
        const auto w = static_cast<std::uint32_t>(dst.right - dst.left);
        const auto h = static_cast<std::uint32_t>(dst.bottom - dst.top);
        if (image.width != w || image.height != h) image = ScaleImage(image, w, h, filter);
        // Points at the rectangle's first texel; with the surface's own pitch, each row steps over
        // what lies beside the rectangle.
        auto* start = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(dst.top) * pitch +
                      static_cast<std::size_t>(dst.left) * FormatBytesPerPixel(format);
        result = ConvertPixels(image.pixels.data(), w, w, h, start, pitch, format, (filter & kFilterDither) != 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // Describes the file as decoded, not the cropped or scaled result.
    if (result == kOk && info != nullptr) *info = found;
    return result;
}

namespace {

// Level `level` of an image file as the file holds it (level 0 for every
// kind, the further levels of a DDS file).
Result DecodeLevel(const void* data, std::size_t size, std::uint32_t level, Image* image)
{
    // The general entry checks its arguments and catches allocation failure itself; the direct
    // codec call below needs its own handler.
    if (level == 0) return DecodeImageFromFileInMemory(data, size, image, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!codec::IsDds(bytes, size)) return kErrInvalidCall;
    try {
        return codec::DecodeDdsLevel(bytes, size, level, image);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
}

}  // namespace

// Builds all mip levels of a texture from one file. Zero width, zero height and kFormatUnknown
// stand for the file's own values, and the size rules then apply to those as well: a 300 x 200
// file with powerOfTwo set gives 512 x 256.
Result CreateTextureImageFromFileInMemory(const void* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t levels, std::uint32_t format, const TextureSizeRules& rules,
                                          std::uint32_t filter, std::uint32_t colorKey, TextureImage* texture,
                                          ImageInfo* info)
{
    if (texture == nullptr) return kErrInvalidCall;
    ImageInfo found{};
    Result result = GetImageInfoFromFileInMemory(data, size, &found);
    if (result != kOk) return result;
    if (width == 0) width = found.width;
    if (height == 0) height = found.height;
    if (format == kFormatUnknown) format = found.format;
    const std::uint32_t bytes = FormatBytesPerPixel(format);
    if (bytes == 0) return kErrInvalidCall;
    ApplyTextureSizeRules(rules, &width, &height);
    // Tested after the rules, since rounding up or squaring can make the size larger than
    // requested.
    if (!codec::IsAcceptableSize(width, height)) return kErrInvalidCall;
    const std::uint32_t count = TextureLevelCount(width, height, levels);
    const bool dither = (filter & kFilterDither) != 0;
    // Everything is built here and moved out at the end, so an error at any level leaves the
    // caller's texture unchanged.
    TextureImage made;
    made.format = format;
    try {
        made.levels.resize(count);
        Image previous;
        for (std::uint32_t i = 0; i < count; ++i) {
            TextureLevel& level = made.levels[i];
            // The sides halve independently and stop at 1: for 256 x 64, level 7 is 2 x 1.
            level.width = std::max(width >> i, 1u);
            level.height = std::max(height >> i, 1u);
            // Rows are padded to a multiple of four bytes: three 16-bit texels take 6 bytes and
            // get a pitch of 8.
            level.pitch = (level.width * bytes + 3) & ~3u;
            level.bits.assign(std::size_t(level.pitch) * level.height, 0);
            Image image;
            // Levels stored in the file are used as they are; later ones are reduced from the
            // level before. With two stored levels and five wanted, levels 2 to 4 are made here.
            // They need no keying of their own, as keyed texels are already zero in their source.
            if (i < found.mipLevels) {
                result = DecodeLevel(data, size, i, &image);
                if (result != kOk) return result;
                ApplyColorKey(&image, colorKey);
                // The stored level follows the file's size, while the wanted one follows the
                // requested and adjusted size.
                if (image.width != level.width || image.height != level.height) {
                    image = ScaleImage(image, level.width, level.height, filter);
                }
            } else {
                image = ScaleImage(previous, level.width, level.height, filter);
            }
            result = ConvertPixels(image.pixels.data(), level.width, level.width, level.height, level.bits.data(),
                                   level.pitch, format, dither);
            if (result != kOk) return result;
            // Keeps the ARGB texels rather than the packed ones, so the next level does not
            // inherit this level's dither or lost bits.
            previous = std::move(image);
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    *texture = std::move(made);
    if (info != nullptr) *info = found;
    return kOk;
}

}  // namespace plat
