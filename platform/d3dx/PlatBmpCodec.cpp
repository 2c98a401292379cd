// Windows bitmaps: 1, 4 and 8 bits with a palette, 16 and 32 bits with
// default or given masks, 24 bits; rows bottom-up or top-down. 4- and 8-bit
// bitmaps may be run-length packed (what image tools write by default for a
// picture of few colours); the pixels a packed bitmap skips or leaves out
// take palette entry 0. Other compressions are refused.
#include <cstring>
#include <vector>

#include "platform/d3dx/PlatImageCodecs.h"

namespace plat::codec {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitfields = 3;
constexpr std::uint32_t kCompressionAlphaBitfields = 6;

// Header facts in one form for the 12-byte and the longer headers. Offsets count from the start of
// the file, and a palette count of 0 means the pixels hold colours themselves.
struct BmpHead {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::uint32_t paletteOffset = 0;
    std::uint32_t paletteCount = 0;
    std::uint32_t paletteEntrySize = 4;
    std::uint32_t compression = 0;
};

bool ReadHead(const std::uint8_t* data, std::size_t size, BmpHead* head)
{
    // 26 bytes cover the file header and the shortest info header, so the fixed reads up to the
    // header size stay inside the data.
    if (size < kFileHeaderSize + 12) return false;
    head->dataOffset = ReadU32(data + 10);
    const std::uint32_t headerSize = ReadU32(data + 14);
    // Added in 64 bits so that a huge header size cannot wrap round and pass the test.
    if (headerSize < 12 || kFileHeaderSize + static_cast<std::uint64_t>(headerSize) > size) return false;
    const std::uint8_t* h = data + kFileHeaderSize;
    std::uint32_t compression = kCompressionRgb;
    std::uint32_t colorsUsed = 0;
    // The 12-byte header has unsigned 16-bit dimensions, so no top-down form, and palette entries
    // of three bytes. It names no compression, so the unpacked default stands.
    if (headerSize == 12) {
        head->width = ReadU16(h + 4);
        head->height = ReadU16(h + 6);
        head->bitCount = ReadU16(h + 10);
        head->paletteEntrySize = 3;
    } else {
        // The fields read below reach up to byte 35 of the header, so lengths from 13 to 39 are
        // refused.
        if (headerSize < 40) return false;
        const auto w = static_cast<std::int32_t>(ReadU32(h + 4));
        const auto hh = static_cast<std::int32_t>(ReadU32(h + 8));
        // INT32_MIN is refused because its negation two lines on would overflow.
        if (w <= 0 || hh == 0 || hh == INT32_MIN) return false;
        head->width = static_cast<std::uint32_t>(w);
        // A negative height marks rows stored top first: -480 means 480 rows, top-down.
        head->topDown = hh < 0;
        head->height = static_cast<std::uint32_t>(hh < 0 ? -hh : hh);
        head->bitCount = ReadU16(h + 14);
        compression = ReadU32(h + 16);
        colorsUsed = ReadU32(h + 32);
    }
    std::uint64_t afterHeader = kFileHeaderSize + static_cast<std::uint64_t>(headerSize);
    switch (head->bitCount) {
        case 16:
            // Five bits for each colour, red in bits 10 to 14. The alpha mask stays 0, so the
            // image is reported as having no alpha.
            head->masks[0] = 0x7C00;
            head->masks[1] = 0x03E0;
            head->masks[2] = 0x001F;
            break;
        case 32:
            head->masks[0] = 0x00FF0000;
            head->masks[1] = 0x0000FF00;
            head->masks[2] = 0x000000FF;
            break;
        case 1:
        case 4:
        case 8:
        case 24:
            break;
        default:
            return false;
    }
    if (compression == kCompressionBitfields || compression == kCompressionAlphaBitfields) {
        // Masks describe pixels that hold colours, so they are refused for palette depths and for
        // 24 bits.
        if (head->bitCount != 16 && head->bitCount != 32) return false;
        const std::uint32_t count = compression == kCompressionAlphaBitfields ? 4 : 3;
        // The masks stand in the header from 52 bytes on, else right after it.
        const std::uint64_t at = headerSize >= 52 ? kFileHeaderSize + 40 : afterHeader;
        if (at + count * 4 > size) return false;
        for (std::uint32_t i = 0; i < count; ++i) head->masks[i] = ReadU32(data + at + i * 4);
        // From 56 bytes on the header has room for an alpha mask at its offset 52; it is used even
        // when the compression itself brings three masks. The header length test has already
        // covered these bytes.
        if (headerSize >= 56) head->masks[3] = ReadU32(data + kFileHeaderSize + 52);
        if (headerSize < 52) afterHeader += count * 4;
    } else if (compression == kCompressionRle8 || compression == kCompressionRle4) {
        // Each packing belongs to one depth, which lets UnpackRle tell the pixel size from the
        // compression alone.
        if (head->bitCount != (compression == kCompressionRle8 ? 8u : 4u)) return false;
    } else if (compression != kCompressionRgb) {
        return false;
    }
    head->compression = compression;
    if (head->bitCount <= 8) {
        const std::uint32_t most = 1u << head->bitCount;
        // A count of 0 or one too large for the depth means the full palette: at 4 bits, 0 and 300
        // both give 16, while 10 stays 10. The count therefore never exceeds 256, the size of
        // DecodeBmp's table.
        head->paletteCount = (colorsUsed == 0 || colorsUsed > most) ? most : colorsUsed;
        head->paletteOffset = static_cast<std::uint32_t>(afterHeader);
        if (afterHeader + static_cast<std::uint64_t>(head->paletteCount) * head->paletteEntrySize > size) {
            return false;
        }
    }
    return IsAcceptableSize(head->width, head->height);
}

// Unpacks run-length data into one palette index a pixel, rows in file
// order: runs, absolute blocks, line ends and moves. Pixels past the
// row's end (some writers pack the row's padding too) are dropped; false
// when the data ends before the last pixel or a move leaves the picture.
bool UnpackRle(const std::uint8_t* data, std::size_t size, const BmpHead& head, std::vector<std::uint8_t>* indices)
{
    // Two pixels share a byte in the 4-bit form, high half first; in the 8-bit form each byte is
    // one index.
    const bool four = head.compression == kCompressionRle4;
    const std::uint64_t w = head.width;
    const std::uint64_t h = head.height;
    indices->assign(w * h, 0);
    std::size_t at = head.dataOffset;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    while (y < h) {
        // A file may end right after its last pixel, without the end mark.
        if (at + 2 > size) return y + 1 == h && x >= w;
        // Bytes come in pairs. A nonzero count repeats the value; after a zero count the value is
        // a command: 0 ends the row, 1 ends the picture, 2 moves, and 3 or more is the length of
        // an absolute block.
        const std::uint32_t count = data[at];
        const std::uint32_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (std::uint32_t i = 0; i < count; ++i, ++x) {
                // A 4-bit run alternates between two indices: count 5 with value 0x12 gives 1, 2,
                // 1, 2, 1. The test on x keeps surplus pixels from spilling into the next row.
                if (x < w) (*indices)[y * w + x] = four ? ((i & 1) == 0 ? value >> 4 : value & 0x0F) : value;
            }
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            // The end mark may come early; the pixels not reached keep index 0.
            return true;
        } else if (value == 2) {
            if (at + 2 > size) return false;
            // The move is relative to the current position, and its second byte counts rows in
            // file order.
            x += data[at];
            y += data[at + 1];
            at += 2;
            // Landing on y == h is allowed and ends the loop. A move from a row already overrun
            // fails here, since x then exceeds w.
            if (x > w || y > h) return false;
        } else {
            // An absolute block of `value` pixels, padded to a 16-bit word.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > size) return false;
            for (std::uint32_t i = 0; i < value; ++i, ++x) {
                const std::uint8_t b = data[at + (four ? i / 2 : i)];
                if (x < w) (*indices)[y * w + x] = four ? ((i & 1) == 0 ? b >> 4 : b & 0x0F) : b;
            }
            // Five 4-bit pixels take 3 bytes, so the position advances by 4. The padding byte is
            // not part of the size test above, so it may be absent at the end of the file; the
            // test at the top of the loop then deals with a position past the end.
            at += (bytes + 1) & ~static_cast<std::size_t>(1);
        }
    }
    return true;
}

}  // namespace

bool IsBmp(const std::uint8_t* data, std::size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

// With a null image the answer comes from the headers, and packed data is not walked, so damage
// inside it shows up only in a full decode. In that case info has already been filled when the
// call fails.
Result DecodeBmp(const std::uint8_t* data, std::size_t size, ImageInfo* info, Image* image)
{
    BmpHead head;
    if (!ReadHead(data, size, &head)) return kErrInvalidData;
    const bool packed = head.compression == kCompressionRle8 || head.compression == kCompressionRle4;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(head.width) * head.bitCount + 31) / 32) * 4;
    // The length of packed data is not known before unpacking, so only its start is tested here
    // and UnpackRle checks the rest as it reads. Unpacked rows must all be present, which lets the
    // pixel loop below read without tests.
    if (packed ? head.dataOffset >= size : head.dataOffset + stride * head.height > size) return kErrInvalidData;

    info->width = head.width;
    info->height = head.height;
    info->depth = 1;
    info->mipLevels = 1;
    info->format = head.masks[3] != 0 ? kFormatA8R8G8B8 : kFormatX8R8G8B8;
    info->fileFormat = kFileBmp;
    if (image == nullptr) return kOk;

    std::uint32_t palette[256] = {};
    // Entries are stored blue, green, red and made opaque; a fourth byte is not read. ReadHead has
    // checked that the whole palette lies inside the data.
    for (std::uint32_t i = 0; i < head.paletteCount; ++i) {
        const std::uint8_t* p = data + head.paletteOffset + static_cast<std::size_t>(i) * head.paletteEntrySize;
        palette[i] = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
    }
    const MaskChannel channels[4] = {MakeMaskChannel(head.masks[0]), MakeMaskChannel(head.masks[1]),
                                     MakeMaskChannel(head.masks[2]), MakeMaskChannel(head.masks[3])};

    std::vector<std::uint8_t> indices;
    if (packed && !UnpackRle(data, size, head, &indices)) return kErrInvalidData;

    image->width = head.width;
    image->height = head.height;
    image->pixels.assign(static_cast<std::size_t>(head.width) * head.height, 0);
    if (packed) {
        for (std::uint32_t y = 0; y < head.height; ++y) {
            // The unpacked indices are still in file order. In a bottom-up picture of 4 rows,
            // output row 0 takes file row 3.
            const std::uint32_t fileRow = head.topDown ? y : head.height - 1 - y;
            for (std::uint32_t x = 0; x < head.width; ++x) {
                // An index beyond a short palette becomes opaque black: with 10 entries, index 12
                // gives 0xFF000000.
                const std::uint32_t index = indices[static_cast<std::size_t>(fileRow) * head.width + x];
                image->pixels[static_cast<std::size_t>(y) * head.width + x] =
                    index < head.paletteCount ? palette[index] : 0xFF000000u;
            }
        }
        return kOk;
    }
    for (std::uint32_t y = 0; y < head.height; ++y) {
        const std::uint32_t fileRow = head.topDown ? y : head.height - 1 - y;
        const std::uint8_t* row = data + head.dataOffset + stride * fileRow;
        std::uint32_t* out = &image->pixels[static_cast<std::size_t>(y) * head.width];
        for (std::uint32_t x = 0; x < head.width; ++x) {
            switch (head.bitCount) {
                case 1:
                case 4:
                case 8: {
                    const std::uint32_t bitPos = x * head.bitCount;
                    const std::uint32_t byte = row[bitPos / 8];
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit
                    // 8, so byte 1 with shift 4; x = 3 starts at bit 12, the same byte with shift
                    // 0.
                    const std::uint32_t shift = 8 - head.bitCount - (bitPos % 8);
                    const std::uint32_t index = (byte >> shift) & ((1u << head.bitCount) - 1);
                    out[x] = index < head.paletteCount ? palette[index] : 0xFF000000u;
                    break;
                }
                case 24: {
                    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
                    out[x] = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
                    break;
                }
                default: {
                    // Only 16 and 32 bits arrive here, since ReadHead refuses the other depths;
                    // both are split by the masks, default or given.
                    const std::uint32_t v =
                        head.bitCount == 16 ? ReadU16(row + static_cast<std::size_t>(x) * 2) : ReadU32(row + x * 4ull);
                    out[x] = (ExtractChannel(channels[3], v, 255) << 24) | (ExtractChannel(channels[0], v, 0) << 16) |
                             (ExtractChannel(channels[1], v, 0) << 8) | ExtractChannel(channels[2], v, 0);
                    break;
                }
            }
        }
    }
    return kOk;
}

}  // namespace plat::codec
