// PNG through libpng's reader, straight into B, G, R, A bytes (0xAARRGGBB
// words on this little-endian layer). The samples come out as the file
// holds them: no gamma or colour-space chunk is applied, 16-bit samples are
// scaled to 8 bits with rounding, palettes, low-depth grey and tRNS are
// expanded, grey is copied into R, G and B, and a missing alpha is opaque.
// libpng's errors leave through longjmp back to the decoder, which then
// gives the image up.
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/d3dx/PlatImageCodecs.h"

namespace plat::codec {

namespace {

struct PngReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->at) png_error(png, "file cut short");
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
}

void SilentWarning(png_structp, png_const_charp) {}

struct PngHead {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;
};

// Reads the head and, when `pixels` is not null (width x height words), the
// image. It runs in a frame of its own without C++ objects, so that the
// longjmp out of libpng skips no destructor.
bool DecodePngFrame(const std::uint8_t* data, std::size_t size, PngHead* head, std::uint32_t* pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, SilentWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngReader reader{data, size, 0};
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    // Faults in ancillary data are warnings, as other readers treat them;
    // a damaged critical chunk or image data still refuses the file.
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    head->width = png_get_image_width(png, info);
    head->height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    head->alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (pixels == nullptr || !IsAcceptableSize(head->width, head->height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }

    // Palette to RGB, grey of 1, 2 or 4 bits to 8, tRNS to alpha.
    png_set_expand(png);
    png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (!head->alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(head->width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Each pass of an interlaced image fills in its pixels of the same rows.
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < head->height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * head->width), nullptr);
        }
    }
    // What follows the image data is not read: a picture whose pixels are
    // whole is shown even when trailing chunks are cut off.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool IsPng(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

Result DecodePng(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image)
{
    PngHead head;
    if (!DecodePngFrame(data, size, &head, nullptr) || !IsAcceptableSize(head.width, head.height))
        return kErrInvalidData;
    info->width = head.width;
    info->height = head.height;
    info->depth = 1;
    info->mipLevels = 1;
    info->format = head.alpha ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
    info->fileFormat = kFilePng;
    if (image == nullptr) return kOk;
    image->width = head.width;
    image->height = head.height;
    image->pixels.assign(static_cast<std::size_t>(head.width) * head.height, 0);
    if (!DecodePngFrame(data, size, &head, image->pixels.data())) {
        image->pixels.clear();
        return kErrInvalidData;
    }
    return kOk;
}

}  // namespace plat::codec
