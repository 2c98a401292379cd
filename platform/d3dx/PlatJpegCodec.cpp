// JPEG through libjpeg: grey, YCbCr and RGB, and CMYK or YCCK turned into
// RGB by the plain ink formula (no colour profile). Its errors leave through longjmp back to the
// decoder, which then gives the image up; so does a stream that runs out
// or breaks off inside its picture data, which libjpeg only warns about
// (and fills with grey).
#include <csetjmp>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/d3dx/PlatImageCodecs.h"

namespace plat::codec {

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool dataMissing;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(error->jump, 1);
}

void JpegSilentMessage(j_common_ptr) {}

// The warnings that mean lines of the picture were made up: the picture
// data needed bytes past its end (the file's or a marker's), or, in a
// progressive file, the file ended before its last scans. (A sequential
// file whose end marker alone is missing only warns of its end: every line
// is there.)
void JpegNoteWarning(j_common_ptr cinfo, int level)
{
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    const int code = error->manager.msg_code;
    if (level >= 0) return;
    const bool progressive = reinterpret_cast<j_decompress_ptr>(cinfo)->progressive_mode;
    if (code == JWRN_HIT_MARKER || (code == JWRN_JPEG_EOF && progressive)) error->dataMissing = true;
}

// Decodes in a frame of its own without C++ objects, so that the longjmp
// out of libjpeg skips no destructor. `pixels` is the caller's buffer of
// width x height words, or null for the head only.
bool DecodeJpegFrame(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height,
                     int* components, std::uint32_t* pixels, std::uint8_t* row)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegSilentMessage;
    error.manager.emit_message = JpegNoteWarning;
    error.dataMissing = false;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    *width = cinfo.image_width;
    *height = cinfo.image_height;
    *components = cinfo.num_components;
    if (pixels == nullptr || !IsAcceptableSize(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // Grey stays grey; CMYK (and YCCK, which libjpeg turns into CMYK) is
    // read as CMYK and turned into RGB below; every other space comes out
    // as RGB.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != *width || cinfo.output_height != *height ||
        cinfo.output_components != (cmyk                                     ? 4
                                    : cinfo.out_color_space == JCS_GRAYSCALE ? 1
                                                                             : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Files with an Adobe marker (what image editors write) hold their
    // CMYK inverted: 255 is no ink.
    const bool inverted = cinfo.saw_Adobe_marker;
    const int channels = cinfo.output_components;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row};
        const std::uint32_t y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1 || error.dataMissing) break;
        std::uint32_t* out = pixels + static_cast<std::size_t>(y) * *width;
        for (std::uint32_t x = 0; x < *width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
            std::uint32_t r = p[0], g = channels >= 3 ? p[1] : p[0], b = channels >= 3 ? p[2] : p[0];
            if (cmyk) {
                // Each colour is what its ink and the black leave of white.
                auto paper = [inverted](std::uint32_t v) { return inverted ? v : 255 - v; };
                const std::uint32_t k = paper(p[3]);
                r = (paper(r) * k + 127) / 255;
                g = (paper(g) * k + 127) / 255;
                b = (paper(b) * k + 127) / 255;
            }
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    // Every line came from the file; an end marker cut off after them is
    // not missed.
    const bool whole = cinfo.output_scanline == cinfo.output_height && !error.dataMissing;
    if (whole) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return whole;
}

}  // namespace

bool IsJpeg(const std::uint8_t* data, std::size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

Result DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image)
{
    std::uint32_t width = 0, height = 0;
    int components = 0;
    if (!DecodeJpegFrame(data, size, &width, &height, &components, nullptr, nullptr)) return kErrInvalidData;
    if (!IsAcceptableSize(width, height)) return kErrInvalidData;
    info->width = width;
    info->height = height;
    info->depth = 1;
    info->mipLevels = 1;
    info->format = kFormatX8R8G8B8;
    info->fileFormat = kFileJpg;
    if (image == nullptr) return kOk;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    if (!DecodeJpegFrame(data, size, &width, &height, &components, image->pixels.data(), row.data())) {
        image->pixels.clear();
        return kErrInvalidData;
    }
    return kOk;
}

}  // namespace plat::codec
