// label: texture
#include "KestKagLoader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KestFileFixture.h"
#include "platform/d3dx/PlatImage.h"

namespace {

// One image entry for BuildKag to write. Formats 0 to 3 are the raw layouts (4-bit, 8-bit, 16-bit
// and float channels), and the same number plus 4 is that layout packed, so 5 is packed 8-bit.
struct KagItem {
    std::string name;  // up to 16 bytes
    u32 width, height, format;
    std::string data;                          // raw pixels; packed here for formats 4-7
    // Replaces only the size word in the entry's head. The data written stays whole, so the two
    // can be made to disagree.
    std::optional<u32> stored = std::nullopt;  // a stored size other than the data's
};

// Lowest byte first, whatever the host's order: Word(300) gives 2C 01 00 00.
std::string Word(u32 v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (i * 8));
    return s;
}

// The bare LZSS stream of `raw` (the engine's encoder without its header).
std::string PackedStream(const std::string& raw)
{
    // Twice the input plus 16 leaves room for the header and for input that does not shrink. The
    // packed size counts the header too, so it is taken off both the start and the length below.
    std::string out(raw.size() * 2 + 16, '\0');
    u32 packed = 0;
    EXPECT_TRUE(KestLZSS::Encode(raw.data(), out.data(), static_cast<u32>(raw.size()), &packed));
    return out.substr(KEST_LZSS_HEADER_SIZE, packed - KEST_LZSS_HEADER_SIZE);
}

// Writes the magic, then each entry as name, width, height, format, stored size and data, back to
// back. There is no index, so reaching a later entry means skipping the earlier ones by their
// stored sizes. The magic's length is given outright because a plain literal would end at its
// first zero, after three bytes.
std::string BuildKag(const std::vector<KagItem>& items, const std::string& magic = std::string("KAG\0\0\0\0\0", 8))
{
    std::string out = magic;
    for (const KagItem& item : items) {
        std::string name = item.name;
        // Pads a short name with zeros. A name of the full size gets no zero after it, which the
        // lookup test uses.
        name.resize(KEST_KAG_NAME_SIZE, '\0');
        const std::string data = KestKagLoader::IsPacked(item.format) ? PackedStream(item.data) : item.data;
        out += name + Word(item.width) + Word(item.height) + Word(item.format) +
               Word(item.stored.value_or(static_cast<u32>(data.size()))) + data;
    }
    return out;
}

std::string Floats(std::initializer_list<float> values)
{
    std::string s;
    for (float f : values) s.append(reinterpret_cast<const char*>(&f), 4);
    return s;
}

// Low byte first, so 0x1234 is stored as 34 12.
std::string U16s(std::initializer_list<u16> values)
{
    std::string s;
    for (u16 v : values) s += std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return s;
}

class KestKagLoaderTest : public KestFileEnv {
protected:
    // The loaded pixels (bytes B, G, R, A), or the error text.
    std::string LoadPixels(const std::string& archive, const char* entry, const char** error = nullptr)
    {
        KestKagLoader loader;
        // The error text is handed on to the test after this loader is gone, so it must not live
        // inside the loader.
        const char* e = loader.LoadFromMemory(archive.data(), static_cast<u32>(archive.size()), entry);
        if (error) *error = e;
        // A failed load gives an empty string, which cannot equal the pixels a test expects.
        if (e) return {};
        return std::string(static_cast<const char*>(loader.GetData()) + KEST_KAG_DDS_HEADER_SIZE,
                           loader.GetSize() - KEST_KAG_DDS_HEADER_SIZE);
    }
};

TEST_F(KestKagLoaderTest, EveryLayoutRawOrPackedBecomesBlueGreenRedAlpha)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        u32 layout;
        std::string pixels;  // two pixels
        std::string want;
    } cases[] = {
        {"4-bit", 0, U16s({0x1234, 0xF0F0}), std::string("\x11\x22\x33\x44\xFF\x00\xFF\x00", 8)},
        {"8-bit", 1, "\x01\x02\x03\x04\xFA\xFB\xFC\xFD", "\x01\x02\x03\x04\xFA\xFB\xFC\xFD"},
        {"16-bit", 2, U16s({0xFFFF, 0x8080, 0, 0x0101, 0x00FF, 0x7FFF, 0xFFFE, 1}),
         std::string("\xFF\x80\x00\x01\x00\x7F\xFE\x00", 8)},
        {"float", 3, Floats({1.0f, 0.999f, 0.0f, 0.5f, 2.0f, -1.0f, nan, 1e30f}),
         std::string("\xFF\xFE\x00\x7F\xFF\x00\x00\xFF", 8)},
    };
    for (const Case& c : cases) {
        // 32 rows of the two pixels, so that the packed form is worth it.
        std::string pixels, want;
        for (int row = 0; row < 32; ++row) {
            pixels += c.pixels;
            want += c.want;
        }
        // Adding 4 selects the packed form of the same layout, which must unpack to the very same
        // pixels.
        for (u32 packed : {0u, 4u}) {
            SCOPED_TRACE(std::string(c.what) + (packed ? " packed" : " raw"));
            const std::string archive = BuildKag({{"pic", 2, 32, c.layout + packed, pixels}});
            const char* error = nullptr;
            EXPECT_EQ(LoadPixels(archive, "pic", &error), want);
            EXPECT_EQ(error, nullptr);
        }
    }
}

TEST_F(KestKagLoaderTest, ImageIsAnUncompressedDdsTheDecoderReads)
{
    std::string pixels;
    // Every pixel has its own value, so one that lands in the wrong place shows up.
    for (u32 i = 0; i < 300 * 200; ++i) pixels += Word(0x80000000u | i);
    const std::string archive = BuildKag({{"big", 300, 200, 5, pixels}});
    KestKagLoader loader;
    ASSERT_EQ(loader.LoadFromMemory(archive.data(), static_cast<u32>(archive.size()), "big"), nullptr);
    // The 128 bytes in front are the 4-byte DDS magic and its 124-byte header.
    ASSERT_EQ(loader.GetSize(), 300u * 200 * 4 + 128);
    const u8* h = static_cast<const u8*>(loader.GetData());
    auto at = [h](u32 offset) {
        u32 v;
        std::memcpy(&v, h + offset, 4);
        return v;
    };
    EXPECT_EQ(std::memcmp(h, "DDS ", 4), 0);
    // Offsets count from the start of the file, so each header field sits 4 bytes further on than
    // in the header structure. Height comes before width. The pitch field at 20 stays 0 and its
    // flag is not set in 0x1007; the pitch is had from GetBuffer instead.
    const std::pair<u32, u32> fields[] = {{4, 124},          {8, 0x1007},      {12, 200},        {16, 300},
                                          {20, 0},           {76, 32},         {80, 0x41},       {84, 0},
                                          {88, 32},          {92, 0x00FF0000}, {96, 0x0000FF00}, {100, 0x000000FF},
                                          {104, 0xFF000000}, {108, 0},         {124, 0}};
    for (auto [offset, value] : fields) EXPECT_EQ(at(offset), value) << "offset " << offset;
    u32 w = 0, hh = 0, pitch = 0;
    loader.GetImageSize(&w, &hh);
    loader.GetBuffer(nullptr, &pitch);
    EXPECT_EQ(w, 300u);
    EXPECT_EQ(hh, 200u);
    EXPECT_EQ(pitch, 1200u);

    plat::Image image;
    plat::ImageInfo info{};
    ASSERT_EQ(plat::DecodeImageFromFileInMemory(loader.GetData(), loader.GetSize(), &image, &info), plat::kOk);
    EXPECT_EQ(info.format, plat::kFormatA8R8G8B8);
    // Pixel 12345 is column 45 of row 41 (41 * 300 + 45), so flipped or shifted rows would fail
    // here.
    EXPECT_EQ(image.pixels[12345], 0x80000000u | 12345);
    loader.Release();
    EXPECT_EQ(loader.GetData(), nullptr);
}

// Only the asked name is folded to lower case, not the stored one. An entry stored as "Capital"
// therefore cannot be found under either spelling, while "SHADE" finds "shade", and the first of
// the two at that. A stored name that fills all 16 bytes is not found even when asked for exactly.
TEST_F(KestKagLoaderTest, LookupFoldsTheAskedNameAndTakesTheFirstMatch)
{
    const std::string archive = BuildKag({
        {"Capital", 1, 1, 1, "\x01\x01\x01\x01"},
        {"shade", 1, 1, 1, "\x02\x02\x02\x02"},
        {"shade", 1, 1, 1, "\x03\x03\x03\x03"},
        {"sixteencharacter", 1, 1, 1, "\x04\x04\x04\x04"},
    });
    struct Case {
        const char* asked;
        const char* want;  // null: "Can't Load KAG File"
    } cases[] = {
        {"Shade", "\x02\x02\x02\x02"}, {"SHADE", "\x02\x02\x02\x02"}, {"Capital", nullptr}, {"capital", nullptr},
        {"missing", nullptr},          {"sixteencharacter", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const char* error = nullptr;
        const std::string pixels = LoadPixels(archive, c.asked, &error);
        if (c.want) {
            EXPECT_EQ(pixels, c.want);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error, "Can't Load KAG File");
        }
    }
}

TEST_F(KestKagLoaderTest, DamagedArchivesAreRefused)
{
    const std::string pixel = "\x01\x02\x03\x04";
    // The size cases need wide arithmetic: 65536 * 65536 * 4 is 2^34, which is 0 in 32 bits, and
    // 65535 * 65535 float pixels of 16 bytes also pass 2^32. The two cut archives count 8 bytes of
    // magic and 32 of entry head: one keeps 3 bytes of the packed stream, the other 20 bytes of
    // the head.
    struct Case {
        const char* what;
        std::string archive;
    } cases[] = {
        {"magic KAG then a byte", BuildKag({{"a", 1, 1, 1, pixel}}, std::string("KAGX\0\0\0\0", 8))},
        {"short head", std::string("KAG\0\0", 5)},
        {"format 8", BuildKag({{"a", 1, 1, 8, pixel}})},
        {"width 0", BuildKag({{"a", 0, 1, 1, pixel}})},
        {"width 65536", BuildKag({{"a", 65536, 1, 1, pixel}})},
        {"size wraps 32 bits", BuildKag({{"a", 65536, 65536, 1, pixel}})},
        {"float size past 32 bits", BuildKag({{"a", 65535, 65535, 3, pixel}})},
        {"skip past the end", BuildKag({{"b", 1, 1, 1, pixel, 0x7FFFFFF0u}, {"a", 1, 1, 1, pixel}})},
        {"packed stream too short", BuildKag({{"a", 9, 8, 5, std::string(288, 'x')}}).substr(0, 8 + 32 + 3)},
        {"entry head cut", BuildKag({{"a", 1, 1, 1, pixel}}).substr(0, 8 + 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as null, so an archive that loads after all is caught by the assert.
        const char* error = nullptr;
        LoadPixels(c.archive, "a", &error);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, "Can't Load KAG File");
    }
}

// Data that stops early is read as far as the file goes: a raw entry keeps
// zeros for the rest, a packed one with a stored size past the end still
// unpacks from what is there.
TEST_F(KestKagLoaderTest, StoredDataIsReadOnlyAsFarAsTheFileGoes)
{
    // Two pixels need 8 bytes, but the entry stores 4.
    const std::string archive = BuildKag({{"a", 2, 1, 1, "\x05\x06\x07\x08"}});
    EXPECT_EQ(LoadPixels(archive, "a"), std::string("\x05\x06\x07\x08\0\0\0\0", 8));
    const std::string pixels(16 * 4, '\x5A');
    // The stream itself is complete here and yields all 64 bytes; only its size word is wrong. A
    // stream that really ends early is refused, as in the test above.
    const std::string packed = BuildKag({{"a", 16, 1, 5, pixels, 0xFFFFFFF0u}});
    EXPECT_EQ(LoadPixels(packed, "a"), pixels);
}

TEST_F(KestKagLoaderTest, HeapTooSmallGivesTheMemoryText)
{
    // The image needs 64 MiB. Its short data is no error for a raw entry, so the text can only
    // come from the failed allocation.
    const std::string archive = BuildKag({{"a", 4096, 4096, 1, "\x05\x06\x07\x08"}});
    const char* error = nullptr;
    LoadPixels(archive, "a", &error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "メモリ確保に失敗 空きメモリが不足している可能性があります");
}

TEST_F(KestKagLoaderTest, LoadFindsTheArchiveThroughTheFileLayer)
{
    KestFile::SetDataFolder("data", "data.bin");
    // Load is given bare file names below, and this folder puts them under texture, both on disk
    // and in the pack.
    KestFile::SetSubFolder(KestFileKind::Texture, "texture");
    WriteFile("data/texture/Shade.kag", BuildKag({{"shade", 1, 1, 1, "\x0A\x0B\x0C\x0D"}}));
    KestKagLoader loader;
    ASSERT_EQ(loader.Load("Shade.kag", "Shade"), nullptr);
    EXPECT_EQ(std::memcmp(static_cast<const u8*>(loader.GetData()) + 128, "\x0A\x0B\x0C\x0D", 4), 0);
    EXPECT_STREQ(loader.Load("Missing.kag", "Shade"), "Can't Load KAG File");

    // Inside the pack: the walk seeks within the entry, past a first image.
    WriteFile("data.bin", BuildPack({{"other.bin", "padding before the archive"},
                                     {"texture/pack.kag", BuildKag({{"first", 2, 2, 1, std::string(16, 'f')},
                                                                    {"second", 1, 1, 1, "\x21\x22\x23\x24"}})},
                                     {"last.bin", "after"}}));
    // The same loader is used again without a Release, and after a failed load.
    ASSERT_EQ(loader.Load("pack.kag", "Second"), nullptr);
    EXPECT_EQ(std::memcmp(static_cast<const u8*>(loader.GetData()) + 128, "\x21\x22\x23\x24", 4), 0);
    // No entry matches, so the walk must stop at the end of the archive although the pack lists
    // another file behind it.
    EXPECT_STREQ(loader.Load("pack.kag", "third"), "Can't Load KAG File");
}

// The 16-bit writers with their dither: white keeps every bit but where the
// 6-bit green of R5G6B5 falls one short at low thresholds; alpha 0 clears
// the 1-bit alpha.
TEST_F(KestKagLoaderTest, WritersPackTheImageIntoSurfaceFormats)
{
    EXPECT_EQ(KestKagLoader::Dither4(255, 0, 3), 255u);  // 241 + 14
    EXPECT_EQ(KestKagLoader::Dither5(255, 2, 1), 255u);  // 248 + 7
    // The value is scaled down before the threshold is added, to leave room for it, so 128 comes
    // out lower.
    EXPECT_EQ(KestKagLoader::Dither5(128, 0, 0), 124u);
    std::string pixels;
    // The upper two rows are opaque white, the lower two grey with alpha 0.
    for (int i = 0; i < 16; ++i)
        pixels += i < 8 ? std::string("\xFF\xFF\xFF\xFF", 4) : std::string("\x80\x80\x80\x00", 4);
    const std::string archive = BuildKag({{"a", 4, 4, 1, pixels}});
    KestKagLoader loader;
    ASSERT_EQ(loader.LoadFromMemory(archive.data(), static_cast<u32>(archive.size()), "a"), nullptr);
    // In R5G6B5 the first texel has green 62 instead of 63, which turns 0xFFFF into 0xFFDF.
    struct Case {
        u32 format;
        u16 white;
    } cases[] = {{plat::kFormatR5G6B5, 0xFFDF}, {plat::kFormatA1R5G5B5, 0xFFFF}, {plat::kFormatA4R4G4B4, 0xFFFF}};
    for (const Case& c : cases) {
        u16 texels[16] = {};
        // The pitch is in bytes: four texels of 2 bytes are 8, and the 32-bit write below passes
        // 16.
        ASSERT_TRUE(loader.WritePixels(texels, 8, c.format));
        EXPECT_EQ(texels[0], c.white) << c.format;
        // Green in R5G6B5 varies with the threshold, so only its first texel has a fixed value to
        // compare.
        if (c.format != plat::kFormatR5G6B5) {
            for (int i = 0; i < 8; ++i) EXPECT_EQ(texels[i], c.white) << c.format;
        }
        if (c.format == plat::kFormatA1R5G5B5) {
            EXPECT_EQ(texels[8] & 0x8000, 0);
        }
    }
    u32 argb[16] = {};
    ASSERT_TRUE(loader.WritePixels(argb, 16, plat::kFormatA8R8G8B8));
    EXPECT_EQ(argb[0], 0xFFFFFFFFu);
    // Colour survives under alpha 0: it is not multiplied by alpha.
    EXPECT_EQ(argb[15], 0x00808080u);
    u16 part[4] = {};
    EXPECT_TRUE(loader.WriteRect(0, 0, 2, 2, 2, 2, part, 4, plat::kFormatR5G6B5));
    // A 3 by 3 area does not match the 2 by 2 size, so it is refused.
    EXPECT_FALSE(loader.WriteRect(0, 0, 3, 3, 2, 2, part, 4, plat::kFormatR5G6B5));
    // A8 has no writer. The refusal must come before any write, as four rows at this pitch would
    // not fit in part.
    EXPECT_FALSE(loader.WritePixels(part, 4, plat::kFormatA8));
}

}  // namespace
