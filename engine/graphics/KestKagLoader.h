// KAG image archives: named images one after another, each raw or
// LZSS-packed in one of four pixel layouts. The loader finds one image by
// name, unpacks it, converts it to 32-bit blue, green, red, alpha and wraps
// it in an uncompressed DDS image in memory that the image decoder of the
// platform reads like any image file.
//
// File layout (little-endian): "KAG" NUL and 4 unread bytes; then entries of
// a 32-byte head (name[16] lower case NUL-terminated, width, height, pixel
// format 0-7, stored size) followed by stored-size bytes of pixel data.
#pragma once

#include "KestTypes.h"

struct KestFileHandle;

inline constexpr u32 KEST_KAG_HEADER_SIZE = 8;
inline constexpr u32 KEST_KAG_ENTRY_HEADER_SIZE = 32;
inline constexpr u32 KEST_KAG_NAME_SIZE = 16;
inline constexpr u32 KEST_KAG_DDS_HEADER_SIZE = 128;
// Sides beyond the DDS header's 16 bits are refused.
inline constexpr u32 KEST_KAG_MAX_SIDE = 65535;

// Pixel layouts: 0 = u16 A4 R4 G4 B4 from the low nibble up, 1 = bytes B, G,
// R, A, 2 = four u16 B, G, R, A, 3 = four f32 B, G, R, A in 0-1; 4-7 the
// same layouts LZSS-packed.
enum KestKagFormat : u32 {
    KEST_KAG_FORMAT_A4R4G4B4 = 0,
    KEST_KAG_FORMAT_BGRA8 = 1,
    KEST_KAG_FORMAT_BGRA16 = 2,
    KEST_KAG_FORMAT_BGRA32F = 3,
    KEST_KAG_FORMAT_PACKED = 4,
    KEST_KAG_FORMAT_LAST = 7,
};

// One entry head as stored.
struct KestKagEntryHeader {
    char name[KEST_KAG_NAME_SIZE];
    u32 width;
    u32 height;
    u32 format;
    u32 storedSize;
};

// Where an archive is read from: a file of the file layer, or bytes in
// memory (tools and tests). Exactly one of the two is set.
struct KestKagSource {
    KestFileHandle* file;
    const u8* bytes;
    u32 size;
    u32 position;
};

class KestKagLoader {
public:
    KestKagLoader();
    ~KestKagLoader();
    KestKagLoader(const KestKagLoader&) = delete;
    KestKagLoader& operator=(const KestKagLoader&) = delete;

    // Frees the image; width, height and pitch stay.
    void Release();

    // Loads the entry (its name folded to lower case) of the archive found
    // by the file layer under kind 1. Null on success, else the error text.
    const char* Load(const char* archive, const char* entry);
    // The same for an archive already in memory.
    const char* LoadFromMemory(const void* archive, u32 size, const char* entry);

    // The DDS image: header and pixels, GetSize bytes.
    void* GetData() const { return image_; }
    u32 GetSize() const;
    void GetBuffer(u8** image, u32* pitch) const;
    void GetImageSize(u32* width, u32* height) const;

    // Finds `name` (already lower case) and gives its size and format; with
    // a buffer of at least the raw size also its pixels (unpacked). The raw
    // size, or 0 when the archive or entry is missing or damaged.
    static u32 ReadEntry(const char* archive, const char* name, u32* width, u32* height, void* buffer, u32 bufferSize,
                         u32* format);
    static u32 ReadEntryFrom(KestKagSource* source, const char* name, u32* width, u32* height, void* buffer,
                             u32 bufferSize, u32* format);

    // width x height x bytes per pixel; 0 for a format above 7, an empty or
    // oversized side, or a size beyond 32 bits.
    static u32 GetRawSize(u32 width, u32 height, u32 format);
    static bool IsPacked(u32 format);

    // Moves every pixel from one layout into another, rescaling channels.
    static void ConvertPixels(u32 width, u32 height, u32 sourceFormat, const void* source, u32 destinationFormat,
                              void* destination);

    // Unpacks exactly outputSize bytes from packedSize bytes of a bare LZSS
    // stream; false when the stream ends first.
    static bool DecodeLZSS(const void* packed, u32 packedSize, void* output, u32 outputSize);

    // 4 x 4 ordered dither of an 8-bit value to 4 or 5 significant bits.
    static u32 Dither4(u32 value, u32 x, u32 y);
    static u32 Dither5(u32 value, u32 x, u32 y);

    // The decoded image into locked texture memory of a surface format.
    bool WritePixels(void* destination, u32 pitch, u32 format) const;
    bool WriteRect(u32 destinationX, u32 destinationY, u32 sourceX, u32 sourceY, u32 width, u32 height,
                   void* destination, u32 pitch, u32 format) const;

private:
    const char* LoadFrom(const char* archive, const void* bytes, u32 size, const char* entry);

    u8* image_;
    u32 width_;
    u32 height_;
    u32 pitch_;
};
