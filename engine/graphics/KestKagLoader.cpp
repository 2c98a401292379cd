/*
 * Turns one named image of a KAG archive into a 32-bit DDS image held by the loader, and copies
 * that image into surface memory on request. Load and LoadFromMemory meet in LoadFrom, which has
 * ReadEntryFrom walk the archive once without a buffer to learn the raw size and once more to fill
 * a buffer of that size, unpacking LZSS data on the way. ConvertPixels then writes the pixels
 * behind a DDS header in image_. WritePixels and WriteRect read image_, so they need a successful
 * load first.
 */
#include "KestKagLoader.h"

#include <cstdio>
#include <cstring>

#include "KestFile.h"
#include "KestLZSS.h"
#include "KestMemory.h"
#include "platform/d3dx/PlatImage.h"

namespace {

constexpr char kMagic[4] = {'K', 'A', 'G', '\0'};
constexpr const char* kCannotLoad = "Can't Load KAG File";
constexpr const char* kNoMemory = "メモリ確保に失敗 空きメモリが不足している可能性があります";

// Shared by every loader: the last error text.
char s_errorText[256];

// Returns the static buffer itself, so the pointer stays valid after the call, but the text behind
// it is replaced at the next failure of a loader.
const char* SetError(const char* text)
{
    std::snprintf(s_errorText, sizeof s_errorText, "%s", text);
    return s_errorText;
}

// For memory the subtraction cannot wrap, because SourceRead and SourceSkip keep position at or
// below size.
u32 SourceLeft(const KestKagSource* s)
{
    if (s->file) return KestFile::GetSize(s->file) - KestFile::GetPosition(s->file);
    return s->size - s->position;
}

// Returns the bytes delivered, which may be fewer than asked: with size 100 and position 90, a
// request for 32 copies 10.
u32 SourceRead(KestKagSource* s, u32 count, void* buffer)
{
    if (s->file) return KestFile::Read(s->file, count, buffer);
    const u32 n = count < s->size - s->position ? count : s->size - s->position;
    std::memcpy(buffer, s->bytes + s->position, n);
    s->position += n;
    return n;
}

// Skips `count` bytes; false when they run past the end.
bool SourceSkip(KestKagSource* s, u32 count)
{
    // Comparing with what is left, instead of adding to the position first, keeps a huge stored
    // size from wrapping past 32 bits.
    if (count > SourceLeft(s)) return false;
    if (s->file) {
        // Seek takes a signed 32-bit offset, so the target is summed in 64 bits and refused above
        // 0x7FFFFFFF.
        const u64 target = static_cast<u64>(KestFile::GetPosition(s->file)) + count;
        return target <= 0x7FFFFFFFu && KestFile::Seek(s->file, static_cast<i32>(target), KestSeekOrigin::Start);
    }
    s->position += count;
    return true;
}

// The mask maps a packed format to the layout it unpacks to: format 5 gives 4 bytes, like format
// 1. The 0 for an unknown format makes GetRawSize refuse the entry.
u32 BytesPerPixel(u32 format)
{
    static const u32 kBytes[4] = {2, 4, 8, 16};
    return format <= KEST_KAG_FORMAT_LAST ? kBytes[format & 3] : 0;
}

// Numbers are put together byte by byte, so neither the host's byte order nor the alignment of raw
// matters. The name may arrive without a terminator, which NameEquals allows for.
void DecodeEntryHeader(const u8* raw, KestKagEntryHeader* header)
{
    std::memcpy(header->name, raw, KEST_KAG_NAME_SIZE);
    auto word = [raw](u32 at) {
        return static_cast<u32>(raw[at]) | (static_cast<u32>(raw[at + 1]) << 8) |
               (static_cast<u32>(raw[at + 2]) << 16) | (static_cast<u32>(raw[at + 3]) << 24);
    };
    header->width = word(16);
    header->height = word(20);
    header->format = word(24);
    header->storedSize = word(28);
}

// Stored names are compared up to their NUL, or all 16 bytes when they
// have none.
bool NameEquals(const KestKagEntryHeader& header, const char* name)
{
    const std::size_t stored = strnlen(header.name, KEST_KAG_NAME_SIZE);
    return std::strlen(name) == stored && std::memcmp(header.name, name, stored) == 0;
}

// The four channels of one pixel in the order blue, green, red, alpha, as
// integers of the layout's range or as floats.
struct Channels {
    u32 v[4];
    f32 f[4];
};

// Both tables are indexed by the integer layouts 0-2. Layout 3 holds floats and has no element
// here, so ConvertPixels must branch on it before indexing.
constexpr u32 kChannelMax[3] = {15, 255, 65535};
constexpr f32 kChannelInverse[3] = {0.06666667f, 0.003921569f, 1.5259022e-5f};

// Fills v for layouts 0-2 and f for layout 3, leaving the other array as it was.
void ReadChannels(u32 layout, const u8* p, Channels* c)
{
    switch (layout) {
        case 0: {
            const u32 word = p[0] | (p[1] << 8);
            // The word 0x1234 gives alpha 4, red 3, green 2 and blue 1.
            c->v[3] = word & 15;
            c->v[2] = (word >> 4) & 15;
            c->v[1] = (word >> 8) & 15;
            c->v[0] = (word >> 12) & 15;
            break;
        }
        case 1:
            for (int i = 0; i < 4; ++i) c->v[i] = p[i];
            break;
        case 2:
            for (int i = 0; i < 4; ++i) c->v[i] = p[i * 2] | (p[i * 2 + 1] << 8);
            break;
        default:
            std::memcpy(c->f, p, sizeof c->f);
            break;
    }
}

void WriteChannels(u32 layout, const Channels& c, u8* p)
{
    switch (layout) {
        case 0: {
            const u32 word = (c.v[3] & 15) | ((c.v[2] & 15) << 4) | ((c.v[1] & 15) << 8) | ((c.v[0] & 15) << 12);
            p[0] = static_cast<u8>(word);
            p[1] = static_cast<u8>(word >> 8);
            break;
        }
        case 1:
            for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(c.v[i]);
            break;
        case 2:
            for (int i = 0; i < 4; ++i) {
                p[i * 2] = static_cast<u8>(c.v[i]);
                p[i * 2 + 1] = static_cast<u8>(c.v[i] >> 8);
            }
            break;
        default:
            std::memcpy(p, c.f, sizeof c.f);
            break;
    }
}

// A float channel to an integer range: clamped to 0-1 first (NaN reads as
// 0), then scaled and truncated toward zero.
u32 FloatToChannel(f32 value, u32 max)
{
    // The test is negated because every comparison with NaN is false; `value <= 0` would let NaN
    // through to the cast. For ordinary values, 0.5 with max 255 becomes 127.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return max;
    return static_cast<u32>(value * static_cast<f32>(max));
}

// Each matrix holds its offsets twice, 0-14 in steps of two and 0-7, staying below the 16 and 8
// that the later shifts cut off.
constexpr u32 kD4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {2, 10, 0, 8}, {14, 6, 12, 4}};
constexpr u32 kD5[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

// One decoded pixel (bytes B, G, R, A) into a texel of a surface format;
// false for a format outside the table.
bool WriteTexel(const u8* bgra, u32 x, u32 y, u32 format, u8* texel)
{
    const u32 b = bgra[0], g = bgra[1], r = bgra[2], a = bgra[3];
    u32 v;
    switch (format) {
        case plat::kFormatA8R8G8B8:
        case plat::kFormatX8R8G8B8:
            // The decoded bytes already lie in the memory order of these formats. For X8R8G8B8 the
            // alpha byte is copied into the unused one.
            std::memcpy(texel, bgra, 4);
            return true;
        case plat::kFormatR5G6B5:
            // Green keeps six bits but shares the 5-bit dither. White gives at least 248 in each
            // channel before the shifts, hence 31, 62 or 63, and 31.
            v = ((KestKagLoader::Dither5(r, x, y) >> 3) << 11) | ((KestKagLoader::Dither5(g, x, y) >> 2) << 5) |
                (KestKagLoader::Dither5(b, x, y) >> 3);
            break;
        case plat::kFormatX1R5G5B5:
        case plat::kFormatA1R5G5B5:
            // Alpha has a single bit and is not dithered: 127 clears it, 128 sets it.
            v = (a > 127 ? 0x8000u : 0u) | ((KestKagLoader::Dither5(r, x, y) >> 3) << 10) |
                ((KestKagLoader::Dither5(g, x, y) >> 3) << 5) | (KestKagLoader::Dither5(b, x, y) >> 3);
            break;
        case plat::kFormatA4R4G4B4:
        case plat::kFormatX4R4G4B4:
            v = ((KestKagLoader::Dither4(a, x, y) >> 4) << 12) | ((KestKagLoader::Dither4(r, x, y) >> 4) << 8) |
                ((KestKagLoader::Dither4(g, x, y) >> 4) << 4) | (KestKagLoader::Dither4(b, x, y) >> 4);
            break;
        default:
            return false;
    }
    texel[0] = static_cast<u8>(v);
    texel[1] = static_cast<u8>(v >> 8);
    return true;
}

void PutWord(u8* at, u32 value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<u8>(value >> (i * 8));
}

// Describes an uncompressed 32-bit surface. The colour masks put blue in the lowest byte and alpha
// in the highest, matching the B, G, R, A bytes ConvertPixels writes after the header.
void WriteDdsHeader(u8* header, u32 width, u32 height)
{
    std::memset(header, 0, KEST_KAG_DDS_HEADER_SIZE);
    std::memcpy(header, "DDS ", 4);
    PutWord(header + 4, 124);
    PutWord(header + 8, 0x1007);
    // The 16-bit masks lose nothing here, since GetRawSize has refused sides above
    // KEST_KAG_MAX_SIDE.
    PutWord(header + 12, height & 0xFFFF);
    PutWord(header + 16, width & 0xFFFF);
    PutWord(header + 76, 32);
    PutWord(header + 80, 0x41);
    PutWord(header + 88, 32);
    PutWord(header + 92, 0x00FF0000);
    PutWord(header + 96, 0x0000FF00);
    PutWord(header + 100, 0x000000FF);
    PutWord(header + 104, 0xFF000000);
}

}  // namespace

KestKagLoader::KestKagLoader() : image_(nullptr), width_(0), height_(0), pitch_(0) {}

KestKagLoader::~KestKagLoader()
{
    Release();
}

void KestKagLoader::Release()
{
    if (image_) KestMemory::FreeQuiet(image_);
    // Clearing the pointer lets Release run again without a second free; LoadFrom and the
    // destructor both call it.
    image_ = nullptr;
}

// Computed from the stored sides, so it still gives the old size after Release, and 128 for a
// loader that never loaded. Check GetData for null to know whether an image is held.
u32 KestKagLoader::GetSize() const
{
    return width_ * height_ * 4 + KEST_KAG_DDS_HEADER_SIZE;
}

// The image pointer is the start of the DDS header; the first pixel row lies
// KEST_KAG_DDS_HEADER_SIZE bytes further, and pitch is the step between pixel rows.
void KestKagLoader::GetBuffer(u8** image, u32* pitch) const
{
    if (image) *image = image_;
    if (pitch) *pitch = pitch_;
}

void KestKagLoader::GetImageSize(u32* width, u32* height) const
{
    if (width) *width = width_;
    if (height) *height = height_;
}

const char* KestKagLoader::Load(const char* archive, const char* entry)
{
    return LoadFrom(archive, nullptr, 0, entry);
}

const char* KestKagLoader::LoadFromMemory(const void* archive, u32 size, const char* entry)
{
    // Null bytes would make LoadFrom take the file path with a null archive name.
    if (!archive) return SetError(kCannotLoad);
    return LoadFrom(nullptr, archive, size, entry);
}

// From the named file when `bytes` is null, else from the bytes; either
// way the archive is walked twice: sizes, then pixels.
const char* KestKagLoader::LoadFrom(const char* archive, const void* bytes, u32 size, const char* entry)
{
    // The asked name folded to lower case byte by byte (trail bytes of
    // Shift-JIS included). Names that cannot fit a 16-byte field with its
    // terminator match nothing.
    char name[256];
    if (!entry || std::strlen(entry) >= KEST_KAG_NAME_SIZE) return SetError(kCannotLoad);
    std::snprintf(name, sizeof name, "%s", entry);
    // Only the asked name is folded. The later comparison is byte-exact, so an entry stored with
    // capital letters is not found.
    for (char* p = name; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 0x20);
    }

    // Each call starts from the head of the archive: a fresh memory source at position 0, or a
    // file opened anew by ReadEntry.
    auto read = [&](u32* w, u32* h, void* buffer, u32 bufferSize, u32* format) {
        if (!bytes) return ReadEntry(archive, name, w, h, buffer, bufferSize, format);
        KestKagSource source{nullptr, static_cast<const u8*>(bytes), size, 0};
        return ReadEntryFrom(&source, name, w, h, buffer, bufferSize, format);
    };

    u32 width = 0, height = 0, format = 0;
    const u32 rawSize = read(&width, &height, nullptr, 0, &format);
    if (rawSize == 0) return SetError(kCannotLoad);
    // Cleared because ReadEntryFrom accepts raw pixel data that ends early; the pixels not read
    // then come out as zeros.
    void* raw = KEST_ALLOC_QUIET_CLEAR(rawSize);
    if (!raw) return SetError(kNoMemory);

    // The second walk must find the same entry the first one sized.
    u32 width2 = 0, height2 = 0, format2 = 0;
    const u32 rawSize2 = read(&width2, &height2, raw, rawSize, &format2);
    if (rawSize2 != rawSize || width2 != width || height2 != height || format2 != format) {
        KestMemory::FreeQuiet(raw);
        return SetError(kCannotLoad);
    }

    // The previous image is given up only now, so a load that fails before this point leaves it
    // usable.
    Release();
    // GetRawSize bounded w x h x 2 or more to 32 bits; the image needs w x h x 4 + 128.
    const u64 imageSize = static_cast<u64>(width) * height * 4 + KEST_KAG_DDS_HEADER_SIZE;
    image_ = imageSize <= 0xFFFFFFFFu ? static_cast<u8*>(KEST_ALLOC_QUIET(static_cast<u32>(imageSize))) : nullptr;
    if (!image_) {
        KestMemory::FreeQuiet(raw);
        return SetError(kNoMemory);
    }
    ConvertPixels(width, height, format, raw, KEST_KAG_FORMAT_BGRA8, image_ + KEST_KAG_DDS_HEADER_SIZE);
    WriteDdsHeader(image_, width, height);
    width_ = width;
    height_ = height;
    pitch_ = width * 4;
    KestMemory::FreeQuiet(raw);
    return nullptr;
}

u32 KestKagLoader::ReadEntry(const char* archive, const char* name, u32* width, u32* height, void* buffer,
                             u32 bufferSize, u32* format)
{
    if (!archive) return 0;
    KestFileHandle* file = KestFile::Open(KestFileKind::Texture, archive);
    if (!file) return 0;
    KestKagSource source{file, nullptr, 0, 0};
    const u32 rawSize = ReadEntryFrom(&source, name, width, height, buffer, bufferSize, format);
    KestFile::Close(file);
    return rawSize;
}

// Works in two modes: without a buffer it stops after the entry head and returns the raw size;
// with one it also delivers the pixels. The source must stand at the start of the archive.
u32 KestKagLoader::ReadEntryFrom(KestKagSource* source, const char* name, u32* width, u32* height, void* buffer,
                                 u32 bufferSize, u32* format)
{
    u8 head[KEST_KAG_HEADER_SIZE];
    if (SourceRead(source, sizeof head, head) != sizeof head || std::memcmp(head, kMagic, sizeof kMagic) != 0) {
        return 0;
    }
    KestKagEntryHeader header{};
    // Each pass consumes at least a 32-byte head, so the loop ends at a match or when the data
    // runs out. Of entries with the same name the first one wins.
    for (;;) {
        u8 raw[KEST_KAG_ENTRY_HEADER_SIZE] = {};
        if (SourceRead(source, sizeof raw, raw) != sizeof raw) return 0;
        DecodeEntryHeader(raw, &header);
        if (NameEquals(header, name)) break;
        if (!SourceSkip(source, header.storedSize)) return 0;
    }
    if (width) *width = header.width;
    if (height) *height = header.height;
    if (format) *format = header.format;
    const u32 rawSize = GetRawSize(header.width, header.height, header.format);
    if (rawSize == 0 || !buffer) return rawSize;
    if (bufferSize < rawSize) return 0;

    if (!IsPacked(header.format)) {
        // A short read leaves the rest of the (cleared) buffer as it is.
        SourceRead(source, rawSize, buffer);
        return rawSize;
    }
    // The packed data is read only as far as the file goes.
    const u32 left = SourceLeft(source);
    const u32 stored = header.storedSize < left ? header.storedSize : left;
    // An entry with no packed bytes still asks for one byte, so that a null result can only mean
    // the allocation failed.
    void* packed = KEST_ALLOC_QUIET(stored ? stored : 1);
    if (!packed) return 0;
    const u32 got = SourceRead(source, stored, packed);
    const bool ok = DecodeLZSS(packed, got, buffer, rawSize);
    KestMemory::FreeQuiet(packed);
    return ok ? rawSize : 0;
}

u32 KestKagLoader::GetRawSize(u32 width, u32 height, u32 format)
{
    const u32 bytes = BytesPerPixel(format);
    if (bytes == 0 || width == 0 || height == 0 || width > KEST_KAG_MAX_SIDE || height > KEST_KAG_MAX_SIDE) return 0;
    // The decoded image (4 bytes a pixel and the header) must fit 32 bits too.
    const u64 pixels = static_cast<u64>(width) * height;
    const u64 raw = pixels * bytes;
    // Both limits are needed: 40000 x 40000 in layout 0 is 3.2 billion raw bytes, which fits, but
    // 6.4 billion once decoded, which does not.
    if (raw > 0xFFFFFFFFu || pixels * 4 + KEST_KAG_DDS_HEADER_SIZE > 0xFFFFFFFFu) return 0;
    return static_cast<u32>(raw);
}

bool KestKagLoader::IsPacked(u32 format)
{
    return format >= KEST_KAG_FORMAT_PACKED && format <= KEST_KAG_FORMAT_LAST;
}

void KestKagLoader::ConvertPixels(u32 width, u32 height, u32 sourceFormat, const void* source, u32 destinationFormat,
                                  void* destination)
{
    if (sourceFormat > KEST_KAG_FORMAT_LAST || destinationFormat > KEST_KAG_FORMAT_LAST) return;
    const u32 from = sourceFormat & 3;
    const u32 to = destinationFormat & 3;
    const u32 fromBytes = BytesPerPixel(from);
    const u32 toBytes = BytesPerPixel(to);
    const u64 count = static_cast<u64>(width) * height;
    const auto* src = static_cast<const u8*>(source);
    auto* dst = static_cast<u8*>(destination);
    // Besides being faster, this takes float to float out of the loop, where layout 3 would index
    // past kChannelMax.
    if (from == to) {
        std::memcpy(dst, src, count * fromBytes);
        return;
    }
    for (u64 i = 0; i < count; ++i) {
        Channels in{}, out{};
        ReadChannels(from, src + i * fromBytes, &in);
        for (int c = 0; c < 4; ++c) {
            if (from == 3) {
                out.v[c] = FloatToChannel(in.f[c], kChannelMax[to]);
            } else if (to == 3) {
                out.f[c] = static_cast<f32>(in.v[c]) * kChannelInverse[from];
            } else {
                // Multiplying before dividing keeps full range at full range, and the result
                // truncates: 4-bit 7 becomes 7 * 255 / 15 = 119, while 16-bit 256 becomes 0 and
                // 257 becomes 1.
                out.v[c] = static_cast<u32>(static_cast<u64>(in.v[c]) * kChannelMax[to] / kChannelMax[from]);
            }
        }
        WriteChannels(to, out, dst + i * toBytes);
    }
}

bool KestKagLoader::DecodeLZSS(const void* packed, u32 packedSize, void* output, u32 outputSize)
{
    return KestLZSS::DecodeStream(static_cast<const u8*>(packed), packedSize, static_cast<u8*>(output), outputSize);
}

// Scaling by 242/256 makes room for the offset, so 255 gives at most 241 + 14 = 255 and never
// spills into the next channel. A value of 100 scales to 94; after the caller's shift by 4, offset
// 0 yields 5 and the others 6, averaging close to the true 5.88.
u32 KestKagLoader::Dither4(u32 value, u32 x, u32 y)
{
    return kD4[y & 3][x & 3] + ((value * 242) >> 8);
}

// The same scheme with smaller offsets: 255 scales to 248, and adding at most 7 stays within 255.
u32 KestKagLoader::Dither5(u32 value, u32 x, u32 y)
{
    return kD5[y & 3][x & 3] + ((value * 249) >> 8);
}

bool KestKagLoader::WritePixels(void* destination, u32 pitch, u32 format) const
{
    return WriteRect(0, 0, 0, 0, width_, height_, destination, pitch, format);
}

// The caller must provide a destination with room for the rectangle at the given pitch; only the
// source side is checked. An empty rectangle succeeds without writing.
bool KestKagLoader::WriteRect(u32 destinationX, u32 destinationY, u32 sourceX, u32 sourceY, u32 width, u32 height,
                              void* destination, u32 pitch, u32 format) const
{
    const u32 bytes = plat::FormatBytesPerPixel(format);
    if (!image_ || !destination || (bytes != 4 && bytes != 2) || format == plat::kFormatR8G8B8) return false;
    // The source rectangle must lie inside the image.
    if (static_cast<u64>(sourceX) + width > width_ || static_cast<u64>(sourceY) + height > height_) return false;
    const u8* pixels = image_ + KEST_KAG_DDS_HEADER_SIZE;
    auto* base = static_cast<u8*>(destination);
    for (u32 y = 0; y < height; ++y) {
        // Image rows are packed without padding: with width_ 8, sourceX 2 and sourceY 1, the first
        // row starts at pixel 10, byte 40.
        const u8* src = pixels + (static_cast<u64>(sourceY + y) * width_ + sourceX) * 4;
        u8* dst = base + static_cast<u64>(destinationY + y) * pitch + static_cast<u64>(destinationX) * bytes;
        for (u32 x = 0; x < width; ++x) {
            // The dither pattern is counted from the rectangle's corner, not the surface's. An
            // unsupported format fails on the first pixel, before anything is written.
            if (!WriteTexel(src + x * 4, x, y, format, dst + x * bytes)) return false;
        }
    }
    return true;
}
