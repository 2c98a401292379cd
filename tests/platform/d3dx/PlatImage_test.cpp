// label: texture
#include "platform/d3dx/PlatImage.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "KestTestPictures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 3 x 2 picture with every channel distinct, alpha included.
const std::vector<std::uint32_t> kPicture = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0x40D0E0F0, 0xFF010203};

// Appends the low byte first, because BMP, TGA and DDS headers are little-endian: 0x1007 becomes
// 07 10. A value above 0xFFFF loses its upper half here, so wider fields go through Put32.
void Put16(Bytes* b, std::uint32_t v)
{
    b->push_back(static_cast<std::uint8_t>(v));
    b->push_back(static_cast<std::uint8_t>(v >> 8));
}
// Splits the value into two halves and sends the low one first, so the four bytes come out
// little-endian: 0x00FF0000 becomes 00 00 FF 00. An ARGB pixel written this way lands as blue,
// green, red, alpha, which is the byte order that the 32-bit BMP, TGA and DDS builders below rely
// on.
void Put32(Bytes* b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Encodes ARGB words with libpng's simplified API. The pixels run top row first and must number w
// * h, since libpng reads that much from the buffer. Without alpha the top byte of each word is
// dropped, so a decoder has to give the picture back opaque.
Bytes MakePng(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& argb, bool alpha)
{
    png_image png;
    // The simplified API expects a zeroed structure with the version filled in. Stack garbage in
    // its opaque pointer would be taken for a live libpng state.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<std::uint8_t> rows;
    for (std::uint32_t p : argb) {
        // Bytes go in blue, green, red order to match the BGR and BGRA formats chosen above.
        // Changing one without the other would swap red and blue in the PNG-based tests.
        rows.push_back(p & 0xFF);
        rows.push_back((p >> 8) & 0xFF);
        rows.push_back((p >> 16) & 0xFF);
        if (alpha) rows.push_back(p >> 24);
    }
    png_alloc_size_t size = 0;
    // A null buffer makes this call a size query, and the second call writes into a buffer of that
    // size. A row stride of 0 tells libpng that the rows lie next to each other without padding.
    png_image_write_to_memory(&png, nullptr, &size, 0, rows.data(), 0, nullptr);
    Bytes out(size);
    EXPECT_NE(png_image_write_to_memory(&png, out.data(), &size, 0, rows.data(), 0, nullptr), 0);
    // The second call stores the number of bytes it really wrote in size, so the vector is trimmed
    // to that. Stray bytes after the end would blur the tests that cut the file at a chosen place.
    out.resize(size);
    return out;
}

// A flat JPEG of one sample (its components in the given colour space).
Bytes MakeFlatJpeg(std::uint32_t w, std::uint32_t h, const Bytes& sample, J_COLOR_SPACE space, bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error manager ends the process on a fatal libjpeg error, so there is no failure
    // path to handle below. It has to be installed before jpeg_create_compress, which may already
    // report through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // Because mem starts out null, libjpeg allocates the output buffer itself and grows it as
    // needed. The buffer belongs to this function afterwards, so it is copied into a vector and
    // released with free.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = static_cast<int>(sample.size());
    cinfo.in_color_space = space;
    // The defaults are derived from in_color_space, so that field must be set first. RGB input is
    // stored as YCbCr, while CMYK input stays CMYK with an Adobe marker. Quality and progression
    // come after this call, since it would reset them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row;
    // One row serves the whole picture: the sample is repeated w times, so 16 pixels of a
    // four-component CMYK sample give 64 bytes. The loop below hands the same row over until
    // next_scanline, which libjpeg advances, reaches h.
    for (std::uint32_t x = 0; x < w; ++x) row.insert(row.end(), sample.begin(), sample.end());
    while (cinfo.next_scanline < h) {
        JSAMPROW r[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, r, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

Bytes MakeJpeg(std::uint32_t w, std::uint32_t h, std::uint32_t rgb, bool progressive = false)
{
    // The colour is split from the top down, so 0x3080C0 gives the samples 30 80 C0 in the red,
    // green, blue order that JCS_RGB asks for.
    const Bytes sample = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb)};
    return MakeFlatJpeg(w, h, sample, JCS_RGB, progressive);
}

// 24-bit bottom-up or 32-bit top-down with an alpha mask (V3 header).
Bytes MakeBmp(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& argb, std::uint32_t bits)
{
    // The 32-bit variant has a 56-byte header, which is the plain 40 bytes plus four channel masks
    // of 4 bytes. Both the file size and the pixel offset below are computed from it, so the masks
    // must be counted here.
    const std::uint32_t headerSize = bits == 32 ? 56 : 40;
    // BMP rows are padded to a multiple of four bytes. Three pixels at 24 bits are 72 bits, which
    // round up to 3 words, so the stride is 12 bytes: 9 of colour and 3 of padding.
    const std::uint32_t stride = ((w * bits + 31) / 32) * 4;
    Bytes b = {'B', 'M'};
    Put32(&b, 14 + headerSize + stride * h);
    Put32(&b, 0);
    Put32(&b, 14 + headerSize);
    Put32(&b, headerSize);
    Put32(&b, w);
    // A negative height marks the rows as stored top to bottom. For h = 2 the 32-bit file holds
    // 0xFFFFFFFE, while the 24-bit file holds plain 2 and is stored bottom row first.
    Put32(&b, bits == 32 ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)) : h);
    Put16(&b, 1);
    Put16(&b, bits);
    // Compression 3 says that channel masks describe the pixels, and they follow after the five
    // remaining header fields. Compression 0 is plain uncompressed colour without masks.
    Put32(&b, bits == 32 ? 3 : 0);
    for (int i = 0; i < 5; ++i) Put32(&b, 0);
    // The masks stand in red, green, blue, alpha order. The alpha mask is what makes the decoder
    // report a format with alpha for this file, whereas the 24-bit one is expected to come back
    // opaque.
    if (bits == 32) {
        Put32(&b, 0x00FF0000);
        Put32(&b, 0x0000FF00);
        Put32(&b, 0x000000FF);
        Put32(&b, 0xFF000000);
    }
    for (std::uint32_t row = 0; row < h; ++row) {
        // Picks the picture row that belongs at this place in the file. With h = 2 the bottom-up
        // variant writes row 1 and then row 0, in agreement with the sign of the height above.
        const std::uint32_t y = bits == 32 ? row : h - 1 - row;
        const std::size_t start = b.size();
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = argb[y * w + x];
            if (bits == 32) {
                Put32(&b, p);
            } else {
                b.push_back(p & 0xFF);
                b.push_back((p >> 8) & 0xFF);
                b.push_back((p >> 16) & 0xFF);
            }
        }
        while (b.size() - start < stride) b.push_back(0);
    }
    return b;
}

// A palette bitmap whose palette is `argb`, bottom-up: 8 bits, each pixel
// its own entry; or, given `packed` data, run-length packed with 8 bits
// (compression 1) or 4 bits (compression 2).
Bytes MakeBmpPalette(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& argb,
                     std::uint32_t compression = 0, const Bytes& packed = {})
{
    // Compression 2 is the 4-bit run-length kind, with 16 palette entries instead of 256. The
    // stride below is computed for 8 bits per pixel and is used just for the uncompressed data,
    // since packed data is appended as given.
    const std::uint32_t bits = compression == 2 ? 4 : 8;
    const std::uint32_t entries = 1u << bits;
    const std::uint32_t stride = (w + 3) & ~3u;
    Bytes b = {'B', 'M'};
    // The file size field is left at 0 in these files, and the decode tests still expect them to
    // load. The pixel offset further down does count: 14 + 40 + 256 * 4 = 1078 for 8 bits.
    Put32(&b, 0);
    Put32(&b, 0);
    Put32(&b, 14 + 40 + entries * 4);
    Put32(&b, 40);
    Put32(&b, w);
    Put32(&b, h);
    Put16(&b, 1);
    Put16(&b, bits);
    Put32(&b, compression);
    for (int i = 0; i < 5; ++i) Put32(&b, 0);
    // Palette entries have four bytes, of which the fourth is stored as 0. The expected picture is
    // opaque all the same, so that byte must not be read as alpha. Entries beyond the given
    // colours are black.
    for (std::uint32_t i = 0; i < entries; ++i) Put32(&b, i < argb.size() ? (argb[i] & 0xFFFFFF) : 0);
    if (compression != 0) {
        b.insert(b.end(), packed.begin(), packed.end());
        return b;
    }
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint32_t y = h - 1 - row;
        // Every pixel is the index of its own palette entry, so the 3 x 2 picture is stored as 3 4
        // 5 0 and then 0 1 2 0, where the last 0 of each row is padding. Indices are single bytes,
        // so a picture of more than 256 pixels would wrap around.
        for (std::uint32_t x = 0; x < stride; ++x) b.push_back(x < w ? static_cast<std::uint8_t>(y * w + x) : 0);
    }
    return b;
}

// The 3 x 2 picture's indices (0-5, bottom row first) run-length packed as
// image tools write them: an absolute block, a run over the row's padding,
// runs, line ends and the end mark.
const Bytes kRle8 = {0, 3, 3, 4, 5, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 2, 0, 0, 0, 1};
// Two pixels share a byte here. The absolute block of 3 gives 3, 4 and 5 from 0x34 0x50, and 0 0
// ends the bottom row. The run 2, 0x01 alternates its two nibbles into 0 and 1, the run 1, 0x20
// gives 2, and 0 1 ends the picture.
const Bytes kRle4 = {0, 3, 0x34, 0x50, 0, 0, 2, 0x01, 1, 0x20, 0, 1};

// 32-bit true colour; raw bottom-up, or run-length packed top-down.
Bytes MakeTga(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& argb, bool packed)
{
    // The third byte is the image type: 2 for raw true colour and 10 for the run-length kind. With
    // the two sizes, the depth and the descriptor the header comes to 18 bytes, and as it names
    // neither an id nor a colour map, pixels follow at once.
    Bytes b = {0, 0, static_cast<std::uint8_t>(packed ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(&b, w);
    Put16(&b, h);
    b.push_back(32);
    // The low bits of the descriptor state 8 bits of alpha, and 0x20 says that the first row in
    // the file is the top one. This must match the row order chosen in the loop below, or the
    // picture would come out upside down.
    b.push_back(static_cast<std::uint8_t>(8 | (packed ? 0x20 : 0)));
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint32_t y = packed ? row : h - 1 - row;
        if (packed) {
            // Each row as one raw packet.
            b.push_back(static_cast<std::uint8_t>(w - 1));
        }
        // The packet byte written above has its top bit clear, which marks literal pixels, and
        // holds the count less one: 2 for a row of 3. That leaves seven bits for the count, so
        // packed rows can have at most 128 pixels.
        for (std::uint32_t x = 0; x < w; ++x) Put32(&b, argb[y * w + x]);
    }
    return b;
}

// The DDS layout the KAG loader produces.
Bytes MakeDds(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& argb)
{
    // 128 bytes are the 4-byte magic and the 124-byte header. Fields not set below stay 0, among
    // them the mip count, and the decode test expects such a file to report one level.
    Bytes b(128, 0);
    // Writes a little-endian field at a byte offset counted from the start of the file, magic
    // included. Offset 12 is the height and 16 the width, in that order, which is the reverse of
    // BMP and PNG.
    auto set = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (i * 8));
    };
    std::memcpy(b.data(), "DDS ", 4);
    set(4, 124);
    set(8, 0x1007);
    set(12, h);
    set(16, w);
    set(76, 32);
    set(80, 0x41);
    set(88, 32);
    set(92, 0x00FF0000);
    set(96, 0x0000FF00);
    set(100, 0x000000FF);
    set(104, 0xFF000000);
    // Pixels follow top row first without row padding, so the 3 x 2 picture adds 24 bytes and the
    // file has 152.
    for (std::uint32_t p : argb) Put32(&b, p);
    return b;
}

// Takes its argument by value, so the caller's picture keeps its alpha. It gives the expected
// pixels for files that carry no alpha: 0x80405060 becomes 0xFF405060.
std::vector<std::uint32_t> Opaque(std::vector<std::uint32_t> v)
{
    for (auto& p : v) p |= 0xFF000000u;
    return v;
}

// One file and what the decoder must say about it. The expected pixels are ARGB words with the top
// row first, whatever order the file itself uses, and format is the layout reported for the file,
// which depends on whether it carries alpha.
struct DecodeCase {
    const char* name;
    Bytes file;
    std::vector<std::uint32_t> expected;
    std::uint32_t format;
    std::uint32_t fileFormat;
};

// Feeds differently encoded versions of one small picture through both entry points. As the
// channels are distinct and the rows differ, a swapped channel, a flipped picture or a lost alpha
// shows up as a wrong pixel.
TEST(PlatImageDecode, EveryKindDecodesTheSamePicture)
{
    // The palette files store no alpha, so they share this opaque version as their expected
    // picture.
    std::vector<std::uint32_t> palette = Opaque(kPicture);
    // One repeat packet of six pixels spanning both rows.
    Bytes run = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20, 0x85, 0x30, 0x20, 0x10};
    // Grey and alpha, 16 bits top-down: each pixel's blue as its grey.
    Bytes greyAlpha = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 16, 0x28};
    std::vector<std::uint32_t> greys;
    for (std::uint32_t p : kPicture) {
        greyAlpha.insert(greyAlpha.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
        // Multiplying by 0x010101 copies the grey into the three colour channels, and the alpha is
        // kept: 0x80405060 is stored as 60 80 and expected as 0x80606060.
        greys.push_back((p & 0xFF000000u) | (p & 0xFF) * 0x010101u);
    }
    const DecodeCase cases[] = {
        {"png rgba", MakePng(3, 2, kPicture, true), kPicture, plat::kFormatA8R8G8B8, plat::kFilePng},
        {"png rgb", MakePng(3, 2, kPicture, false), Opaque(kPicture), plat::kFormatX8R8G8B8, plat::kFilePng},
        {"bmp 24 bottom-up", MakeBmp(3, 2, kPicture, 24), Opaque(kPicture), plat::kFormatX8R8G8B8, plat::kFileBmp},
        {"bmp 32 masks top-down", MakeBmp(3, 2, kPicture, 32), kPicture, plat::kFormatA8R8G8B8, plat::kFileBmp},
        {"bmp 8 palette", MakeBmpPalette(3, 2, kPicture), palette, plat::kFormatX8R8G8B8, plat::kFileBmp},
        {"bmp 8 run-length", MakeBmpPalette(3, 2, kPicture, 1, kRle8), palette, plat::kFormatX8R8G8B8, plat::kFileBmp},
        {"bmp 4 run-length", MakeBmpPalette(3, 2, kPicture, 2, kRle4), palette, plat::kFormatX8R8G8B8, plat::kFileBmp},
        {"tga raw", MakeTga(3, 2, kPicture, false), kPicture, plat::kFormatA8R8G8B8, plat::kFileTga},
        {"tga packed", MakeTga(3, 2, kPicture, true), kPicture, plat::kFormatA8R8G8B8, plat::kFileTga},
        {"tga repeat run", run, std::vector<std::uint32_t>(6, 0xFF102030), plat::kFormatX8R8G8B8, plat::kFileTga},
        {"tga grey and alpha", greyAlpha, greys, plat::kFormatA8R8G8B8, plat::kFileTga},
        {"dds", MakeDds(3, 2, kPicture), kPicture, plat::kFormatA8R8G8B8, plat::kFileDds},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ImageInfo info{};
        // The description must be right without a decode, so it is asked for on its own first. The
        // decode below then passes null for the info, which has to be accepted.
        ASSERT_EQ(plat::GetImageInfoFromFileInMemory(c.file.data(), c.file.size(), &info), plat::kOk);
        EXPECT_EQ(info.width, 3u);
        EXPECT_EQ(info.height, 2u);
        EXPECT_EQ(info.mipLevels, 1u);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.fileFormat, c.fileFormat);
        plat::Image image;
        ASSERT_EQ(plat::DecodeImageFromFileInMemory(c.file.data(), c.file.size(), &image, nullptr), plat::kOk);
        EXPECT_EQ(image.pixels, c.expected);
    }
}

// A PNG written with libpng's own writer as the case asks: bit depth,
// colour type, interlacing, a gAMA chunk (0: none), palette and tRNS. The
// samples are given per channel, rows top to bottom, at the file's depth.
struct PngFile {
    // The samples vector must hold width * height * channels values in the range of the depth. For
    // a palette file they are indices. paletteAlpha may be shorter than the palette, and
    // transparent counts for files without a palette when hasTransparent is set.
    std::uint32_t width = 0, height = 0;
    int depth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    double gamma = 0;
    std::vector<std::uint16_t> samples;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> paletteAlpha;
    png_color_16 transparent{};
    bool hasTransparent = false;
};

// Fills the fields that the cases have in common. Palette and transparency are set on the result
// afterwards, because few cases need them.
PngFile Png(std::uint32_t w, std::uint32_t h, int depth, int colorType, bool interlaced, double gamma,
            std::vector<std::uint16_t> samples)
{
    PngFile f;
    f.width = w;
    f.height = h;
    f.depth = depth;
    f.colorType = colorType;
    f.interlaced = interlaced;
    f.gamma = gamma;
    f.samples = std::move(samples);
    return f;
}

// Called by libpng whenever it has output ready, with pieces of varying length, so it must append.
// The target vector comes back through the io pointer that WritePng registers.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Samples per pixel in the file. A palette pixel counts as one sample, its index, and the default
// branch covers RGB with alpha. WritePng and PlainPixels both step through the samples with this
// number, so they agree on the layout.
int PngChannels(int colorType)
{
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// Turns the description into a real file with libpng's low-level writer, which offers the depths,
// interlacing and extra chunks that MakePng does not. PlainPixels computes the matching expected
// picture from the same description, without going through libpng.
Bytes WritePng(const PngFile& f)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, since no error handler was given. The test is
    // then marked as failed and an empty file is returned.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused to write the test picture";
        return {};
    }
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, f.width, f.height, f.depth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (f.gamma > 0) png_set_gAMA(png, info, f.gamma);
    if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
    // The chunk has two forms. For a palette it is a list of alphas, one for each leading entry,
    // and for grey or RGB it is a single colour to be treated as transparent. The unused form is
    // passed as null.
    if (!f.paletteAlpha.empty() || f.hasTransparent) {
        png_set_tRNS(png, info, f.paletteAlpha.empty() ? nullptr : f.paletteAlpha.data(),
                     static_cast<int>(f.paletteAlpha.size()), f.hasTransparent ? &f.transparent : nullptr);
    }
    // Writes the chunks that come before the pixels, so gamma, palette and transparency must have
    // been set by now.
    png_write_info(png, info);
    // Rows packed at the file's depth, big-endian for 16 bits.
    const int channels = PngChannels(f.colorType);
    // Counts samples, not bytes. Nine 2-bit indices take 18 bits, which round up to 3 bytes, while
    // nine 16-bit RGB pixels are 27 samples and take 54 bytes.
    const std::size_t perRow = std::size_t{f.width} * channels;
    std::vector<Bytes> rows(f.height, Bytes((perRow * f.depth + 7) / 8, 0));
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::uint16_t v = f.samples[y * perRow + i];
            if (f.depth == 16) {
                rows[y][2 * i] = static_cast<std::uint8_t>(v >> 8);
                rows[y][2 * i + 1] = static_cast<std::uint8_t>(v);
            } else {
                const std::size_t bit = i * f.depth;
                // Small samples fill a byte from its high end. At depth 2 the second sample starts
                // at bit 2 and is shifted by 8 - 2 - 2 = 4, so the value 3 becomes 0x30. The OR
                // relies on the rows starting out as zeros.
                rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - f.depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) pointers.push_back(row.data());
    // Takes the full-size rows even for an interlaced file, as png_write_image runs the Adam7
    // passes itself. The pointers stay good because the rows are not resized after being
    // collected.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The picture a plain decode gives: samples at face value, 16 bits rounded
// to 8, low depths widened to the full range, palettes and tRNS looked up.
std::vector<std::uint32_t> PlainPixels(const PngFile& f)
{
    const int channels = PngChannels(f.colorType);
    const std::uint32_t maximum = (1u << f.depth) - 1;
    // Scales to 0-255 and rounds to the nearest value: a 4-bit 7 gives (1785 + 7) / 15 = 119. The
    // 16-bit value 0x12FF gives 19, where keeping the high byte alone would give 18. The product
    // fits, as 65535 * 255 is far below 2^32.
    const auto to8 = [&](std::uint32_t v) { return (v * 255u + maximum / 2) / maximum; };
    std::vector<std::uint32_t> out;
    for (std::size_t p = 0; p < std::size_t{f.width} * f.height; ++p) {
        const std::uint16_t* s = f.samples.data() + p * channels;
        std::uint32_t a = 255, r, g, b;
        if (f.colorType == PNG_COLOR_TYPE_PALETTE) {
            r = f.palette[s[0]].red;
            g = f.palette[s[0]].green;
            b = f.palette[s[0]].blue;
            // Palette entries past the end of the alpha list are opaque. With the list {0, 128},
            // entries 2 and 3 keep the 255 set above.
            if (s[0] < f.paletteAlpha.size()) a = f.paletteAlpha[s[0]];
        } else {
            const bool color = (f.colorType & PNG_COLOR_MASK_COLOR) != 0;
            r = to8(s[0]);
            g = to8(color ? s[1] : s[0]);
            b = to8(color ? s[2] : s[0]);
            if (f.colorType & PNG_COLOR_MASK_ALPHA) a = to8(s[channels - 1]);
            const png_color_16& t = f.transparent;
            // The transparent colour is compared at the file's own depth, before rounding, since
            // several 16-bit values share one 8-bit result. A match clears the alpha and leaves
            // the colour as it is.
            if (f.hasTransparent && (color ? s[0] == t.red && s[1] == t.green && s[2] == t.blue : s[0] == t.gray))
                a = 0;
        }
        out.push_back(a << 24 | r << 16 | g << 8 | b);
    }
    return out;
}

// Samples that take every value of the depth's range in turn, from a
// fixed generator, so that each case sees values far from the 8-bit grid.
std::vector<std::uint16_t> SpreadSamples(std::size_t count, int depth, std::uint32_t limit = 0)
{
    std::vector<std::uint16_t> out(count);
    std::uint32_t state = 12345;
    // A limit of 0 means the full range of the depth. The palette cases pass 4 so that an index
    // cannot point past their four entries, and the transparency cases pass 2 or 4 so that the key
    // colour turns up often.
    const std::uint32_t range = limit ? limit : 1u << depth;
    for (auto& v : out) {
        // A linear congruential step that wraps at 32 bits, so each run produces the same samples.
        // The low bits of such a generator repeat after a few steps, which is why the next line
        // drops the lowest eight.
        state = state * 1103515245u + 12345u;
        v = static_cast<std::uint16_t>((state >> 8) % range);
    }
    return out;
}

// Checks that gamma and interlacing do not alter the pixels: files with a gAMA chunk and Adam7
// files are expected to match PlainPixels, which looks at neither. Format must be the one with
// alpha if the file has an alpha channel or a tRNS chunk.
TEST(PlatImageDecode, PngSamplesComeOutAsTheFileHoldsThem)
{
    constexpr std::uint32_t w = 9, h = 7;  // partial Adam7 blocks at the right and bottom
    constexpr std::size_t n = std::size_t{w} * h;
    const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}, {77, 88, 99}};
    struct Case {
        const char* name;
        PngFile file;
        std::uint32_t format;
    };
    // Builds a palette case. An empty alpha list leaves the tRNS chunk out, and the file is then
    // expected to decode as opaque.
    const auto paletted = [&](int depth, bool interlaced, double gamma, std::vector<std::uint8_t> alpha) {
        PngFile f = Png(w, h, depth, PNG_COLOR_TYPE_PALETTE, interlaced, gamma, SpreadSamples(n, depth, 4));
        f.palette = palette;
        f.paletteAlpha = std::move(alpha);
        return f;
    };
    std::vector<Case> cases = {
        {"16-bit rgb interlaced", Png(w, h, 16, PNG_COLOR_TYPE_RGB, true, 0, SpreadSamples(n * 3, 16)),
         plat::kFormatX8R8G8B8},
        {"16-bit rgba interlaced", Png(w, h, 16, PNG_COLOR_TYPE_RGB_ALPHA, true, 0, SpreadSamples(n * 4, 16)),
         plat::kFormatA8R8G8B8},
        {"16-bit grey alpha interlaced", Png(w, h, 16, PNG_COLOR_TYPE_GRAY_ALPHA, true, 0, SpreadSamples(n * 2, 16)),
         plat::kFormatA8R8G8B8},
        {"16-bit grey no gAMA", Png(w, h, 16, PNG_COLOR_TYPE_GRAY, false, 0, SpreadSamples(n, 16)),
         plat::kFormatX8R8G8B8},
        {"16-bit grey 45 no gAMA",
         Png(w, h, 16, PNG_COLOR_TYPE_GRAY, false, 0, std::vector<std::uint16_t>(n, 45 * 257)), plat::kFormatX8R8G8B8},
        {"16-bit rgb gAMA 1.0", Png(w, h, 16, PNG_COLOR_TYPE_RGB, false, 1.0, SpreadSamples(n * 3, 16)),
         plat::kFormatX8R8G8B8},
        {"8-bit rgb gAMA 1.0", Png(w, h, 8, PNG_COLOR_TYPE_RGB, false, 1.0, SpreadSamples(n * 3, 8)),
         plat::kFormatX8R8G8B8},
        {"8-bit rgba gAMA 1.0 interlaced", Png(w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, 1.0, SpreadSamples(n * 4, 8)),
         plat::kFormatA8R8G8B8},
        {"8-bit rgb gAMA 0.8", Png(w, h, 8, PNG_COLOR_TYPE_RGB, false, 0.8, SpreadSamples(n * 3, 8)),
         plat::kFormatX8R8G8B8},
        {"8-bit rgb no gAMA", Png(w, h, 8, PNG_COLOR_TYPE_RGB, false, 0, SpreadSamples(n * 3, 8)),
         plat::kFormatX8R8G8B8},
        {"palette 2-bit with tRNS", paletted(2, false, 0, {0, 128}), plat::kFormatA8R8G8B8},
        {"palette 8-bit interlaced gAMA 1.0", paletted(8, true, 1.0, {}), plat::kFormatX8R8G8B8},
        {"grey 1-bit", Png(w, h, 1, PNG_COLOR_TYPE_GRAY, false, 0, SpreadSamples(n, 1)), plat::kFormatX8R8G8B8},
        {"grey 4-bit interlaced", Png(w, h, 4, PNG_COLOR_TYPE_GRAY, true, 0, SpreadSamples(n, 4)),
         plat::kFormatX8R8G8B8},
    };
    // The samples are limited to 0-3, so a key of 2 hits some pixels and misses others. Full-range
    // samples could leave one side of the check untested.
    PngFile greyKey = Png(w, h, 8, PNG_COLOR_TYPE_GRAY, false, 0, SpreadSamples(n, 8, 4));
    greyKey.transparent.gray = 2;
    greyKey.hasTransparent = true;
    cases.push_back({"grey 8-bit with tRNS", greyKey, plat::kFormatA8R8G8B8});
    PngFile rgbKey = Png(w, h, 16, PNG_COLOR_TYPE_RGB, true, 0, SpreadSamples(n * 3, 16, 2));
    // Stretches the samples 0 and 1 to 0 and 40000, so a pixel matches the key when all three of
    // its channels are 40000. It is then expected as 0x009C9C9C, as 40000 rounds to 156 and the
    // colour survives under the zero alpha.
    for (std::uint16_t& v : rgbKey.samples) v = static_cast<std::uint16_t>(v * 40000);
    rgbKey.transparent.red = rgbKey.transparent.green = rgbKey.transparent.blue = 40000;
    rgbKey.hasTransparent = true;
    cases.push_back({"16-bit rgb with tRNS interlaced", rgbKey, plat::kFormatA8R8G8B8});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WritePng(c.file);
        plat::ImageInfo info{};
        plat::Image image;
        // This time one call fills both the image and its description, the counterpart to the
        // separate queries in the test above.
        ASSERT_EQ(plat::DecodeImageFromFileInMemory(file.data(), file.size(), &image, &info), plat::kOk);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.fileFormat, plat::kFilePng);
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        EXPECT_EQ(image.pixels, PlainPixels(c.file));
    }
}

TEST(PlatImageDecode, JpegDecodesWithinItsLoss)
{
    // CMYK as image editors write it, inverted under an Adobe marker (which
    // libjpeg writes for CMYK): each colour is its ink's paper times the
    // black's, 0x40 x 0xC0 / 255, 0xA0 x 0xC0 / 255 and 0xFF x 0xC0 / 255.
    const struct {
        // The expected colour holds no alpha, because JPEG has none. The loop below demands 0xFF
        // there and compares the three colours one by one, so the tolerance applies to each
        // channel.
        const char* what;
        Bytes file;
        std::uint32_t rgb;
    } cases[] = {
        {"ycbcr", MakeJpeg(16, 8, 0x3080C0), 0x3080C0},
        {"cmyk", MakeFlatJpeg(16, 8, {0x40, 0xA0, 0xFF, 0xC0}, JCS_CMYK, false), 0x3078C0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::ImageInfo info{};
        plat::Image image;
        ASSERT_EQ(plat::DecodeImageFromFileInMemory(c.file.data(), c.file.size(), &image, &info), plat::kOk);
        EXPECT_EQ(info.fileFormat, plat::kFileJpg);
        EXPECT_EQ(info.format, plat::kFormatX8R8G8B8);
        ASSERT_EQ(image.width, 16u);
        ASSERT_EQ(image.height, 8u);
        for (std::uint32_t p : image.pixels) {
            EXPECT_EQ(p >> 24, 0xFFu);
            // Compression and the colour conversion shift flat colours slightly, so a difference
            // of up to 4 is accepted. The inverted CMYK sample works out to about 48, 120 and 192,
            // and reading it without the inversion would be far outside that.
            EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((c.rgb >> 16) & 0xFF), 4);
            EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), static_cast<int>((c.rgb >> 8) & 0xFF), 4);
            EXPECT_NEAR(static_cast<int>(p & 0xFF), static_cast<int>(c.rgb & 0xFF), 4);
        }
    }
}

// A file cut inside its picture data is refused, a JPEG as a PNG: libjpeg
// would fill the lines it never read with grey and call it a picture. A
// sequential JPEG whose picture is whole but whose end marker is cut off
// still loads; a progressive one cannot tell that from missing scans.
TEST(PlatImageDecode, AFileCutInsideItsPictureIsRefused)
{
    const Bytes jpeg = MakeJpeg(64, 64, 0x3080C0);
    // Looks for FF DA, the marker that starts a scan. Compressed data cannot be mistaken for it,
    // since an FF byte in the data is followed by a stuffed 00.
    std::size_t scan = 0;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;
    // The second case cuts 16 bytes after the marker, so the file must reach that far. The scan
    // head of a three-component JPEG takes 14 bytes with its marker, which leaves 2 bytes of
    // picture data.
    ASSERT_LT(scan + 16, jpeg.size());
    // A progressive file cut after its first scan: a picture, only a coarse one.
    const Bytes progressive = MakeJpeg(64, 64, 0x3080C0, true);
    // Collects the start of each scan in the progressive file. Cutting at scans[1] keeps the first
    // scan complete, and the check below makes sure that a second one exists.
    std::vector<std::size_t> scans;
    for (std::size_t at = 0; at + 1 < progressive.size(); ++at) {
        if (progressive[at] == 0xFF && progressive[at + 1] == 0xDA) scans.push_back(at);
    }
    ASSERT_GE(scans.size(), 2u);
    const Bytes png = MakePng(3, 2, kPicture, true);
    const struct {
        // The cuts at the end take 2 bytes, the length of the JPEG end marker. For the run-length
        // files, the first 10 bytes of kRle8 are its bottom row, and dropping its last 4 bytes
        // leaves the six pixels without the line end and end mark. The data 0, 2, 0, 5 moves up
        // five rows in a picture of two.
        const char* what;
        Bytes file;
        plat::Result want;
    } cases[] = {
        {"jpeg cut in its scan", Bytes(jpeg.begin(), jpeg.begin() + (scan + jpeg.size()) / 2), plat::kErrInvalidData},
        {"jpeg cut after its scan's head", Bytes(jpeg.begin(), jpeg.begin() + scan + 16), plat::kErrInvalidData},
        {"progressive jpeg after its first scan", Bytes(progressive.begin(), progressive.begin() + scans[1]),
         plat::kErrInvalidData},
        {"progressive jpeg without its end marker", Bytes(progressive.begin(), progressive.end() - 2),
         plat::kErrInvalidData},
        {"png cut in half", Bytes(png.begin(), png.begin() + png.size() / 2), plat::kErrInvalidData},
        {"run-length bmp cut after its first row",
         MakeBmpPalette(3, 2, kPicture, 1, Bytes(kRle8.begin(), kRle8.begin() + 10)), plat::kErrInvalidData},
        {"run-length bmp moved past its last row", MakeBmpPalette(3, 2, kPicture, 1, {0, 2, 0, 5, 0, 1}),
         plat::kErrInvalidData},
        {"run-length bmp ending at its last pixel",
         MakeBmpPalette(3, 2, kPicture, 1, Bytes(kRle8.begin(), kRle8.end() - 4)), plat::kOk},
        {"jpeg without its end marker", Bytes(jpeg.begin(), jpeg.end() - 2), plat::kOk},
    };
    for (const auto& c : cases) {
        plat::Image image;
        plat::ImageInfo info{};
        EXPECT_EQ(plat::DecodeImageFromFileInMemory(c.file.data(), c.file.size(), &image, &info), c.want) << c.what;
        // A refused file must also leave the image without pixels, so a caller cannot pick up a
        // half-decoded picture by mistake.
        EXPECT_EQ(image.pixels.empty(), c.want != plat::kOk) << c.what;
    }
}

// Every prefix and a spread of flipped bytes of each kind of file: decoding
// either succeeds or fails with a result, never reads out of bounds (the
// sanitizer build watches that).
TEST(PlatImageDecode, DamagedFilesFailCleanly)
{
    const Bytes files[] = {
        MakePng(3, 2, kPicture, true),           MakeJpeg(16, 8, 0x808080),     MakeBmp(3, 2, kPicture, 24),
        MakeBmpPalette(3, 2, kPicture),          MakeTga(3, 2, kPicture, true), MakeDds(3, 2, kPicture),
        MakeBmpPalette(3, 2, kPicture, 2, kRle4)};
    for (const Bytes& file : files) {
        // Starts at one byte and stops one short of the whole file. A prefix may still decode,
        // such as a JPEG that lacks just its end marker, so success is allowed and the pixel count
        // is checked against the reported size.
        for (std::size_t n = 1; n < file.size(); ++n) {
            Bytes prefix(file.begin(), file.begin() + n);
            plat::Image image;
            plat::ImageInfo info;
            const plat::Result r = plat::DecodeImageFromFileInMemory(prefix.data(), prefix.size(), &image, &info);
            if (r == plat::kOk) {
                EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height);
            }
        }
        // Every third byte is changed in a fresh copy, one at a time. XOR with 0xA5 flips four of
        // its bits, so the byte is certain to differ. The result is ignored, because a changed
        // pixel byte gives a valid picture.
        for (std::size_t at = 0; at < file.size(); at += 3) {
            Bytes broken = file;
            broken[at] ^= 0xA5;
            plat::Image image;
            (void)plat::DecodeImageFromFileInMemory(broken.data(), broken.size(), &image, nullptr);
        }
    }
}

// Each file differs from a good one in a single respect or is of a kind the decoder does not know.
// The description query must refuse it just as the decode does, so a caller that asks for the size
// first does not act on a bad header.
TEST(PlatImageDecode, HostileSizesAndUnknownKindsAreRefused)
{
    Bytes bigBmp = MakeBmp(3, 2, kPicture, 24);
    // The width is the little-endian field at offset 18. Its fourth byte stays 0, which gives
    // 0x00FFFFFF. The file still holds pixels for 3 x 2 alone.
    bigBmp[18] = bigBmp[19] = bigBmp[20] = 0xFF;  // width 16 Mi - 1
    Bytes bigDds = MakeDds(3, 2, kPicture);
    bigDds[16] = bigDds[17] = bigDds[18] = bigDds[19] = 0xFF;  // width 4 Gi - 1
    Bytes shortDds = MakeDds(3, 2, kPicture);
    // One byte less than the 24 bytes of pixels that the header promises. Even the description
    // query is expected to compare the size with the data present.
    shortDds.resize(shortDds.size() - 1);
    Bytes compressedDds = MakeDds(3, 2, kPicture);
    // Replaces the low byte of the pixel format flags, so the file claims to be compressed and no
    // longer names plain RGB with alpha.
    compressedDds[80] = 0x04;  // FourCC
    Bytes rleBmp = MakeBmp(3, 2, kPicture, 24);
    // Offset 30 is the compression field. The value 1 is the run-length kind for 8 bits per pixel,
    // which contradicts the 24 bits this file states.
    rleBmp[30] = 1;
    Bytes bigPng = MakePng(3, 2, kPicture, true);
    // The width begins at offset 16, after the 8-byte signature and the length and type of the
    // first chunk. PNG stores it big-endian, so the bytes 00 FF 00 03 read as 0x00FF0003.
    bigPng[16] = 0x00;  // IHDR width 0x00FF0003 (the CRC breaks as well)
    bigPng[17] = 0xFF;
    const Bytes unknown = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const Bytes* files[] = {&bigBmp, &bigDds, &shortDds, &compressedDds, &rleBmp, &bigPng, &unknown};
    for (const Bytes* file : files) {
        plat::ImageInfo info{};
        plat::Image image;
        EXPECT_EQ(plat::GetImageInfoFromFileInMemory(file->data(), file->size(), &info), plat::kErrInvalidData);
        EXPECT_EQ(plat::DecodeImageFromFileInMemory(file->data(), file->size(), &image, nullptr),
                  plat::kErrInvalidData);
        EXPECT_TRUE(image.pixels.empty());
    }
    plat::ImageInfo info{};
    // A null pointer is an error of the call and not of the file, so it has a result code of its
    // own.
    EXPECT_EQ(plat::GetImageInfoFromFileInMemory(nullptr, 4, &info), plat::kErrInvalidCall);
}

TEST(PlatImageSize, DeviceRulesRoundAndCap)
{
    struct Case {
        // The rules are, in order: round up to a power of two, force a square, and the largest
        // width and height, where 0 sets no limit. Rounding must respect the limit: 2500 would
        // become 4096, and with a limit of 3000 it has to be 2048. For a square the smaller limit
        // counts, so 300 x 20 within 256 x 128 gives 128 x 128. A zero size stays zero.
        plat::TextureSizeRules rules;
        std::uint32_t w, h, wantW, wantH;
    } cases[] = {
        {{false, false, 0, 0}, 100, 50, 100, 50},
        {{true, false, 0, 0}, 100, 50, 128, 64},
        {{true, false, 0, 0}, 64, 1, 64, 1},
        {{true, true, 0, 0}, 100, 50, 128, 128},
        {{false, false, 4096, 2048}, 5000, 3000, 4096, 2048},
        {{true, false, 3000, 3000}, 2500, 100, 2048, 128},
        {{false, true, 256, 128}, 300, 20, 128, 128},
        {{true, false, 0, 0}, 0, 50, 0, 50},
    };
    for (const Case& c : cases) {
        // The rules change the sizes in place, so copies are passed and the originals remain for
        // the failure message.
        std::uint32_t w = c.w, h = c.h;
        plat::ApplyTextureSizeRules(c.rules, &w, &h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
}

TEST(PlatImageConvert, EachFormatPacksChannelsAsDocumented)
{
    struct Case {
        // Channels are narrowed to their bits and unused bits are set to one. 0xFFFF8000 in R5G6B5
        // gives red 31 and green 32, so 0xF800 + 0x0400 = 0xFC00. One-bit alpha switches between
        // 0x7F and 0x80, and black in X1R5G5B5 is 0x8000 because of its unused top bit.
        std::uint32_t format;
        std::uint32_t argb;
        std::uint32_t texel;
    } cases[] = {
        {plat::kFormatA8R8G8B8, 0x80123456, 0x80123456}, {plat::kFormatX8R8G8B8, 0x00123456, 0xFF123456},
        {plat::kFormatR5G6B5, 0xFFFF8000, 0xFC00},       {plat::kFormatR5G6B5, 0x00FFFFFF, 0xFFFF},
        {plat::kFormatA1R5G5B5, 0x80FF0000, 0xFC00},     {plat::kFormatA1R5G5B5, 0x7F0000FF, 0x001F},
        {plat::kFormatX1R5G5B5, 0x00000000, 0x8000},     {plat::kFormatA4R4G4B4, 0x88FF0011, 0x8F01},
        {plat::kFormatX4R4G4B4, 0x00112233, 0xF123},     {plat::kFormatA8, 0x7F123456, 0x7F},
    };
    for (const Case& c : cases) {
        std::uint8_t texel[4] = {0, 0, 0, 0};
        ASSERT_EQ(plat::ConvertPixels(&c.argb, 1, 1, 1, texel, 4, c.format, false), plat::kOk);
        std::uint32_t got = 0;
        // Puts the texel together from its bytes, low byte first, and takes as many as the format
        // has. This checks the byte order in memory as well as the value.
        for (std::uint32_t i = 0; i < plat::FormatBytesPerPixel(c.format); ++i) got |= texel[i] << (i * 8);
        EXPECT_EQ(got, c.texel) << "format " << c.format << " colour " << std::hex << c.argb;
        // Reading back is compared for the one format in the list that keeps all 32 bits of the
        // colour. The others lose bits or channels on the way.
        if (c.format == plat::kFormatA8R8G8B8) {
            EXPECT_EQ(plat::ReadPixel(texel, c.format), c.argb);
        }
    }
    std::uint32_t one = 0;
    std::uint8_t out[4];
    EXPECT_EQ(plat::ConvertPixels(&one, 1, 1, 1, out, 4, 0x31545844 /* DXT1 */, false), plat::kErrInvalidCall);
}

// Whole rows: a source row longer than the picture and a destination pitch
// wider than its texels; each row lands at its own pitch and the padding
// past the picture's width is left as it was.
TEST(PlatImageConvert, RowsFollowTheSourceStrideAndTheDestinationPitch)
{
    const std::uint32_t source[2][3] = {{0x80123456, 0x00ABCDEF, 0xDEADBEEF}, {0x01020304, 0xFF000000, 0x7FFFFFFF}};
    for (std::uint32_t format : {plat::kFormatA8R8G8B8, plat::kFormatX8R8G8B8}) {
        // Four texels per row with a pitch of 16 bytes hold a picture that is two wide, so two
        // texels of each row are padding. They are filled with a pattern that would show a stray
        // write, such as the third source pixel 0xDEADBEEF.
        std::uint32_t rows[2][4];
        std::memset(rows, 0x5A, sizeof rows);
        ASSERT_EQ(plat::ConvertPixels(&source[0][0], 3, 2, 2, rows, 16, format, false), plat::kOk);
        // The format without alpha stores 0xFF in its unused byte, so 0x00ABCDEF is expected as
        // 0xFFABCDEF. With alpha the word passes unchanged.
        const std::uint32_t opaque = format == plat::kFormatX8R8G8B8 ? 0xFF000000u : 0u;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) EXPECT_EQ(rows[y][x], source[y][x] | opaque) << format << " " << x << "," << y;
            EXPECT_EQ(rows[y][2], 0x5A5A5A5Au) << format;
            EXPECT_EQ(rows[y][3], 0x5A5A5A5Au) << format;
        }
    }
}

// A flat grey between two 5-bit levels: rounding gives one level
// everywhere, the ordered dither mixes the two so the block's mean stays
// close to the true value.
TEST(PlatImageConvert, DitherKeepsTheMeanOfAFlatColour)
{
    const std::uint32_t grey = 0xFF848484;  // 132 = 16.17 of 31 levels in 5 bits
    std::vector<std::uint32_t> block(16, grey);
    std::uint16_t texels[16];
    for (bool dither : {false, true}) {
        ASSERT_EQ(plat::ConvertPixels(block.data(), 4, 4, 4, texels, 8, plat::kFormatR5G6B5, dither), plat::kOk);
        double sum = 0;
        bool mixed = false;
        for (std::uint16_t t : texels) {
            // The top five bits are the red level, scaled back to 0-255. Level 16 stands for 131.6
            // and level 17 for 139.8, so a mean near 132 needs mostly the lower one.
            sum += (t >> 11) * 255.0 / 31;
            mixed |= (t >> 11) != (texels[0] >> 11);
        }
        // Both directions matter: without dithering the block must be a single level, and with it
        // at least one texel must differ from the first. The allowed error of the mean is tighter
        // in the dithered case.
        EXPECT_EQ(mixed, dither);
        EXPECT_NEAR(sum / 16, 132.0, dither ? 2.0 : 5.0);
    }
}

TEST(PlatImageLoad, ColorKeyedPictureLandsTransparentWhereTheKeyWas)
{
    // The third pixel differs from the key by one in blue and has to survive, so the match must be
    // exact. The file is written without alpha, and its pixels decode with 0xFF there, which is
    // why the key is given as 0xFFFF00FF.
    const std::vector<std::uint32_t> picture = {0xFFFF00FF, 0xFF00FF00, 0xFFFF00FE, 0xFFFF00FF};
    const Bytes png = MakePng(2, 2, picture, false);
    // Starts from a value other than 0, so that the zeros checked below prove the keyed texels
    // were written and not skipped.
    std::uint32_t bits[4] = {1, 1, 1, 1};
    plat::ImageInfo info{};
    ASSERT_EQ(
        plat::LoadSurfaceFromFileInMemory(bits, 8, plat::kFormatA8R8G8B8, 2, 2, nullptr, png.data(), png.size(),
                                          nullptr, plat::kFilterTriangle | plat::kFilterDither, 0xFFFF00FF, &info),
        plat::kOk);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[1], 0xFF00FF00u);
    EXPECT_EQ(bits[2], 0xFFFF00FEu);
    EXPECT_EQ(bits[3], 0u);
}

TEST(PlatImageLoad, SubRectangleGoesIntoItsPlaceAndTheRestIsKept)
{
    std::vector<std::uint32_t> picture(16);
    // Each pixel carries its own index, so the result shows which source pixel went where.
    for (std::uint32_t i = 0; i < 16; ++i) picture[i] = 0xFF000000u | i;
    const Bytes png = MakePng(4, 4, picture, true);
    std::vector<std::uint32_t> surface(16, 0xDEADBEEF);
    // Rectangles are left, top, right, bottom, with the last two outside the area. The source
    // covers pixels 5, 6, 9 and 10 of the 4 x 4 picture, and the target is the top right quarter.
    // Both are 2 x 2, so nothing is scaled.
    const plat::ImageRect src{1, 1, 3, 3}, dst{2, 0, 4, 2};
    ASSERT_EQ(plat::LoadSurfaceFromFileInMemory(surface.data(), 16, plat::kFormatA8R8G8B8, 4, 4, &dst, png.data(),
                                                png.size(), &src, plat::kFilterTriangle, 0, nullptr),
              plat::kOk);
    const std::vector<std::uint32_t> want = {0xDEADBEEF, 0xDEADBEEF, 0xFF000005, 0xFF000006, 0xDEADBEEF, 0xDEADBEEF,
                                             0xFF000009, 0xFF00000A, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF,
                                             0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(surface, want);
    // Reaches one pixel past the right and bottom edge of the 4 x 4 picture. It is refused as a
    // wrong call and not clipped to the part inside.
    const plat::ImageRect outside{3, 3, 5, 5};
    EXPECT_EQ(plat::LoadSurfaceFromFileInMemory(surface.data(), 16, plat::kFormatA8R8G8B8, 4, 4, nullptr, png.data(),
                                                png.size(), &outside, plat::kFilterTriangle, 0, nullptr),
              plat::kErrInvalidCall);
}

// A 100 x 50 picture on a power-of-two device fills the whole 128 x 64
// texture: the corners keep their colours and the middle is between.
TEST(PlatImageLoad, ScaledImageFillsTheRoundedTexture)
{
    std::vector<std::uint32_t> picture(100 * 50);
    for (std::uint32_t y = 0; y < 50; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) picture[y * 100 + x] = x < 50 ? 0xFF000000u : 0xFFFFFFFFu;
    }
    const Bytes png = MakePng(100, 50, picture, true);
    std::uint32_t w = 100, h = 50;
    plat::ApplyTextureSizeRules({true, false, 0, 0}, &w, &h);
    // Two bytes per texel, so the pitch passed below is w * 2 = 256 bytes for the rounded width of
    // 128.
    std::vector<std::uint16_t> surface(w * h, 0);
    ASSERT_EQ(
        plat::LoadSurfaceFromFileInMemory(surface.data(), w * 2, plat::kFormatA1R5G5B5, w, h, nullptr, png.data(),
                                          png.size(), nullptr, plat::kFilterTriangle | plat::kFilterDither, 0, nullptr),
        plat::kOk);
    // In A1R5G5B5 opaque black is 0x8000 and opaque white 0xFFFF. Had the picture been copied
    // unscaled, the right column and the bottom row would still hold the initial 0.
    EXPECT_EQ(surface[0], 0x8000);
    EXPECT_EQ(surface[w - 1], 0xFFFF);
    EXPECT_EQ(surface[(h - 1) * w], 0x8000);
    EXPECT_EQ(surface[w * h - 1], 0xFFFF);
    // Column 64 of 128 has its centre at 64.5 * 100 / 128 = 50.4 in the picture, just beside the
    // edge between black and white at 50. The filter has to blend both sides there, while picking
    // the nearest pixel would give pure white.
    const std::uint32_t middle = plat::ReadPixel(&surface[w / 2], plat::kFormatA1R5G5B5) & 0xFF;
    EXPECT_GT(middle, 0u);
    EXPECT_LT(middle, 255u);
}

// The texture of an image: size rules, own or asked format, rows padded to
// four bytes.
TEST(PlatImageLoad, TextureImageTakesTheDeviceRulesAndTheFormat)
{
    const Bytes png = MakePng(3, 2, kPicture, true);
    plat::TextureImage texture;
    plat::ImageInfo info{};
    ASSERT_EQ(plat::CreateTextureImageFromFileInMemory(png.data(), png.size(), 0, 0, 1, plat::kFormatUnknown,
                                                       {false, false, 0, 0}, plat::kFilterTriangle, 0, &texture, &info),
              plat::kOk);
    EXPECT_EQ(texture.format, plat::kFormatA8R8G8B8);
    ASSERT_EQ(texture.levels.size(), 1u);
    // Three texels of four bytes make 12, so the rows are adjacent and byte 16 is the fifth texel,
    // the middle one of the second row.
    EXPECT_EQ(texture.levels[0].pitch, 12u);
    EXPECT_EQ(plat::ReadPixel(&texture.levels[0].bits[4 * 4], texture.format), kPicture[4]);

    ASSERT_EQ(plat::CreateTextureImageFromFileInMemory(png.data(), png.size(), 3, 2, 1, plat::kFormatR5G6B5,
                                                       {true, false, 0, 0}, plat::kFilterPoint, 0, &texture, &info),
              plat::kOk);
    // The width is rounded from 3 to 4 and the height of 2 is already a power of two. Rows of four
    // 16-bit texels take 8 bytes, so the level has 16 bytes in total.
    EXPECT_EQ(texture.levels[0].width, 4u);
    EXPECT_EQ(texture.levels[0].height, 2u);
    EXPECT_EQ(texture.levels[0].pitch, 8u);
    EXPECT_EQ(texture.levels[0].bits.size(), 16u);
    // The info describes the picture in the file, so it keeps the width of 3 although the texture
    // is 4 wide.
    EXPECT_EQ(info.width, 3u);
    EXPECT_EQ(plat::CreateTextureImageFromFileInMemory(png.data(), png.size(), 0, 0, 1, 0x31545844,
                                                       {false, false, 0, 0}, plat::kFilterPoint, 0, &texture, nullptr),
              plat::kErrInvalidCall);
}

// The first texel of every level of a texture made from a file.
std::vector<std::uint32_t> LevelTexels(const std::string& file, std::uint32_t levels, std::uint32_t width = 0,
                                       std::uint32_t key = 0)
{
    plat::TextureImage texture;
    std::vector<std::uint32_t> out;
    // A width of 0 keeps the picture's own size. Another value is used for both sides, which turns
    // the 4 x 2 file into a 4 x 4 texture.
    const bool square = width != 0;
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_EQ(
        plat::CreateTextureImageFromFileInMemory(file.data(), file.size(), width, width, levels, plat::kFormatA8R8G8B8,
                                                 {square, false, 0, 0}, plat::kFilterTriangle, key, &texture, nullptr),
        plat::kOk);
    for (const plat::TextureLevel& l : texture.levels) out.push_back(plat::ReadPixel(l.bits.data(), texture.format));
    return out;
}

// A DDS file's mip levels are the texture's; the levels it does not hold
// are made from the one before; a head that names more levels than the
// file holds keeps those it holds.
TEST(PlatImageLoad, TextureLevelsComeFromTheFileOrAreMade)
{
    using V = std::vector<std::uint32_t>;
    // Each level has a colour of its own, so the first texel tells which file level a texture
    // level came from. The full chain of a 4 x 2 picture is 4 x 2, 2 x 1 and 1 x 1, three levels.
    const std::uint32_t r = 0xFFFF0000, g = 0xFF00FF00, b = 0xFF0000FF;
    const std::string three = KestTestMipDds(4, 2, 3, {r, g, b});
    plat::ImageInfo info{};
    ASSERT_EQ(plat::GetImageInfoFromFileInMemory(three.data(), three.size(), &info), plat::kOk);
    EXPECT_EQ(info.mipLevels, 3u);
    EXPECT_EQ(LevelTexels(three, 3), (V{r, g, b}));
    EXPECT_EQ(LevelTexels(three, 0), (V{r, g, b}));  // the whole chain is the file's three
    EXPECT_EQ(LevelTexels(three, 2), (V{r, g}));
    // The colour key turns a file level's key colour transparent too.
    EXPECT_EQ(LevelTexels(three, 3, 0, g), (V{r, 0, b}));
    // On a square-only device the 4 x 2 image makes a 4 x 4 texture: each
    // file level is scaled to fill its texture level.
    EXPECT_EQ(LevelTexels(three, 0, 4), (V{r, g, b}));

    // A file of one level: further levels are made, each the average of
    // the one before.
    const std::string one = KestTestMipDds(2, 2, 1, {0xFF204080});
    // A count of 0 asks for the full chain, which for 2 x 2 is two levels. The second is made from
    // the first, and averaging equal colours gives the same colour again.
    EXPECT_EQ(LevelTexels(one, 0), (V{0xFF204080, 0xFF204080}));

    struct Case {
        // The files differ in how many levels the header names and how many colours follow. The
        // description must give the smaller number, bounded by the chain: 9 named with three
        // present gives 3, and 3 named with two present gives 2.
        std::string file;
        std::uint32_t levels;  // what the description says
    };
    const Case damaged[] = {
        {KestTestMipDds(4, 2, 9, {r, g, b}), 3},  // more than the chain
        {KestTestMipDds(4, 2, 3, {r, g}), 2},     // the last level missing
        {KestTestMipDds(4, 2, 3, {r}), 1},
        {KestTestMipDds(4, 2, 0, {r, g, b}), 1},  // none named: one level
    };
    for (const Case& c : damaged) {
        ASSERT_EQ(plat::GetImageInfoFromFileInMemory(c.file.data(), c.file.size(), &info), plat::kOk);
        EXPECT_EQ(info.mipLevels, c.levels);
        // Asks for as many levels as the description promised, so a caller that trusts that number
        // gets a complete texture even from a file with a wrong header.
        EXPECT_EQ(LevelTexels(c.file, c.levels).size(), c.levels);
    }
}

}  // namespace
