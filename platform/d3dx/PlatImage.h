// The image part of the platform layer: image files in memory (PNG, JPEG,
// BMP, TGA and uncompressed DDS) decoded into 32-bit 0xAARRGGBB pixels,
// their description, the texture size rules of a device, and the loading of
// an image (or a rectangle of it) into texel memory of a surface format,
// with the caller's colour key, scaling and the rounding or dithering the
// target format implies.
//
// Pixels come out as the file's samples stand: no gamma, colour-space or
// colour-profile chunk or field of any format is applied (a PNG's gAMA,
// cHRM, sRGB and iCCP, a BMP's colour-space block), so that a picture shows
// the values its artist stored, as other image loaders and engines give
// them. PNG: 16-bit samples are rounded to 8 bits (v * 255 / 65535, to the
// nearest), interlaced or not; palettes, and grey of 1, 2 or 4 bits (scaled
// to the full range), are expanded; grey is copied into R, G and B; a tRNS
// chunk becomes alpha (0 for the keyed colour or the palette entry's
// value); a file without alpha is opaque. JPEG: libjpeg's YCbCr to RGB, grey
// kept grey; CMYK (Adobe-inverted or plain) by the ink formula, without a
// profile. BMP, TGA and DDS: their bits widened to 8 per
// channel. The format a file reports is A8R8G8B8 when it carries alpha
// (an alpha channel or tRNS), else X8R8G8B8.
//
// Format numbers and result codes are the documented values the engine
// carries (surface format numbers, result codes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

using Result = std::uint32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kErrInvalidCall = 0x8876086Cu;
inline constexpr Result kErrOutOfMemory = 0x8007000Eu;
inline constexpr Result kErrInvalidData = 0x88760B59u;

// Surface formats (documented numbers).
inline constexpr std::uint32_t kFormatUnknown = 0;
inline constexpr std::uint32_t kFormatR8G8B8 = 20;
inline constexpr std::uint32_t kFormatA8R8G8B8 = 21;
inline constexpr std::uint32_t kFormatX8R8G8B8 = 22;
inline constexpr std::uint32_t kFormatR5G6B5 = 23;
inline constexpr std::uint32_t kFormatX1R5G5B5 = 24;
inline constexpr std::uint32_t kFormatA1R5G5B5 = 25;
inline constexpr std::uint32_t kFormatA4R4G4B4 = 26;
inline constexpr std::uint32_t kFormatA8 = 28;
inline constexpr std::uint32_t kFormatX4R4G4B4 = 30;

// Image file kinds (documented numbers).
inline constexpr std::uint32_t kFileBmp = 0;
inline constexpr std::uint32_t kFileJpg = 1;
inline constexpr std::uint32_t kFileTga = 2;
inline constexpr std::uint32_t kFilePng = 3;
inline constexpr std::uint32_t kFileDds = 4;

// Filter flags the engine passes: the low bits pick the filter, the dither
// flag asks for an ordered dither when the target has fewer bits.
inline constexpr std::uint32_t kFilterNone = 1;
inline constexpr std::uint32_t kFilterPoint = 2;
inline constexpr std::uint32_t kFilterLinear = 3;
inline constexpr std::uint32_t kFilterTriangle = 4;
inline constexpr std::uint32_t kFilterBox = 5;
inline constexpr std::uint32_t kFilterDither = 0x80000;

// The largest image side any decoder accepts, and the largest pixel count
// (64 Mi pixels, 256 MiB decoded).
inline constexpr std::uint32_t kImageMaxSide = 65535;
inline constexpr std::uint64_t kImageMaxPixels = 1ull << 26;

struct ImageInfo {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t depth;      // 1
    std::uint32_t mipLevels;  // levels in the file (1 but for DDS)
    std::uint32_t format;     // A8R8G8B8 when the file carries alpha, else X8R8G8B8
    std::uint32_t fileFormat;
};

// A decoded image: width x height pixels 0xAARRGGBB, rows top to bottom.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

struct ImageRect {
    std::int32_t left, top, right, bottom;
};

// What a device demands of texture sizes.
struct TextureSizeRules {
    bool powerOfTwo;
    bool squareOnly;
    std::uint32_t maxWidth;   // 0: no limit
    std::uint32_t maxHeight;  // 0: no limit
};

Result GetImageInfoFromFileInMemory(const void* data, std::size_t size, ImageInfo* info);

// Decodes the whole image (level 0 of a DDS); info may be null.
Result DecodeImageFromFileInMemory(const void* data, std::size_t size, Image* image, ImageInfo* info);

// The size a texture asked for as width x height gets on such a device:
// powers of two rounded up, square when asked, then capped at the maximum
// (the cap itself rounded down to a power of two when needed). A zero side
// stays zero (no texture).
void ApplyTextureSizeRules(const TextureSizeRules& rules, std::uint32_t* width, std::uint32_t* height);

// Bytes per texel of the formats this layer writes; 0 for any other.
std::uint32_t FormatBytesPerPixel(std::uint32_t format);

// Turns every pixel equal to the key (full ARGB) into transparent black; a
// key of 0 means no key.
void ApplyColorKey(Image* image, std::uint32_t colorKey);

// Scales an image to width x height with the filter of `filter` (point,
// linear/triangle or box; none copies the top-left part, padding with 0).
Image ScaleImage(const Image& source, std::uint32_t width, std::uint32_t height, std::uint32_t filter);

// Writes width x height pixels (source rows `sourceStride` pixels apart)
// into destination rows `pitch` bytes apart in the given format. Channels
// that shrink are rounded, or ordered-dithered when `dither` is set (the
// dither position is the pixel's column and row in the destination block);
// 1-bit alpha is set from alpha 128 up; X bits are written as ones.
Result ConvertPixels(const std::uint32_t* source, std::uint32_t sourceStride, std::uint32_t width, std::uint32_t height,
                     void* destination, std::uint32_t pitch, std::uint32_t format, bool dither);

// One texel of a format back to 0xAARRGGBB (channels widened by bit
// replication; X bits read as opaque).
std::uint32_t ReadPixel(const void* texel, std::uint32_t format);

// Loads an image file in memory, or the part `sourceRect` of it (null: the
// whole image), into the `destRect` part (null: the whole surface) of
// surface memory of surfaceWidth x surfaceHeight texels: colour key, then
// scaling to the rectangle's size, then conversion to the format. Pixels
// outside the rectangle are left alone. info (may be null) receives the
// image's description.
Result LoadSurfaceFromFileInMemory(void* bits, std::uint32_t pitch, std::uint32_t format, std::uint32_t surfaceWidth,
                                   std::uint32_t surfaceHeight, const ImageRect* destRect, const void* data,
                                   std::size_t size, const ImageRect* sourceRect, std::uint32_t filter,
                                   std::uint32_t colorKey, ImageInfo* info);

// One level of a texture made from an image file, as a device uploads it.
struct TextureLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;  // bytes per row, a multiple of 4
    std::vector<std::uint8_t> bits;
};

// The levels of such a texture, level 0 first, each half the size of the
// one before (at least 1), all in one format.
struct TextureImage {
    std::uint32_t format = kFormatUnknown;
    std::vector<TextureLevel> levels;
};

// The texture a device makes of an image file in memory: the asked size (0:
// the image's) after the device's size rules, the whole image scaled to fill
// it after the colour key, in the asked format (kFormatUnknown: the image's
// own), with `levels` levels (TextureLevelCount, PlatGpu.h). A level the
// file holds (a DDS file's mip levels) is taken from the file, keyed and
// scaled to its size like level 0; a level it does not hold is made from the
// level before with `filter`. This is the device-independent half of texture
// creation from a file.
Result CreateTextureImageFromFileInMemory(const void* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t levels, std::uint32_t format, const TextureSizeRules& rules,
                                          std::uint32_t filter, std::uint32_t colorKey, TextureImage* texture,
                                          ImageInfo* info);

}  // namespace plat
