// PNG through libpng's simplified reader, straight into B, G, R, A bytes
// (0xAARRGGBB words on this little-endian layer).
#include <png.h>

#include <cstring>

#include "platform/d3dx/PlatImageCodecs.h"

namespace plat::codec {

bool IsPng(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

Result DecodePng(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0) {
        png_image_free(&png);
        return kErrInvalidData;
    }
    if (!IsAcceptableSize(png.width, png.height)) {
        png_image_free(&png);
        return kErrInvalidData;
    }
    info->width = png.width;
    info->height = png.height;
    info->depth = 1;
    info->mipLevels = 1;
    info->format = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0 ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
    info->fileFormat = kFilePng;
    if (image == nullptr) {
        png_image_free(&png);
        return kOk;
    }
    png.format = PNG_FORMAT_BGRA;
    image->width = png.width;
    image->height = png.height;
    image->pixels.assign(static_cast<std::size_t>(png.width) * png.height, 0);
    const int ok =
        png_image_finish_read(&png, nullptr, image->pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr);
    png_image_free(&png);
    if (ok == 0) {
        image->pixels.clear();
        return kErrInvalidData;
    }
    return kOk;
}

}  // namespace plat::codec
