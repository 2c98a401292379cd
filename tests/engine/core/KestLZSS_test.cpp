// label: files
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KestLZSS.h"
#include "KestLzssReference.h"
#include "KestManagerStart.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Header(u32 size)
{
    return {'L',
            'Z',
            'S',
            'S',
            static_cast<u8>(size),
            static_cast<u8>(size >> 8),
            static_cast<u8>(size >> 16),
            static_cast<u8>(size >> 24)};
}

Bytes Packed(u32 size, const Bytes& stream)
{
    Bytes out = Header(size);
    out.resize(8 + stream.size());
    std::copy(stream.begin(), stream.end(), out.begin() + 8);
    return out;
}

// Decodes into an exactly sized vector; empty optional result on failure.
bool DecodeAll(const Bytes& packed, Bytes* out)
{
    const i64 size = KestLZSS::GetOriginalSize(packed.data(), static_cast<u32>(packed.size()));
    if (size < 0) return false;
    out->assign(static_cast<std::size_t>(size), 0xEE);
    return KestLZSS::Decode(packed.data(), static_cast<u32>(packed.size()), out->data(), static_cast<u32>(size));
}

Bytes Encode(const Bytes& source, bool* ok)
{
    Bytes out(source.size() * 2 + 1, 0xEE);
    u32 packed = 0;
    *ok = KestLZSS::Encode(source.data(), out.data(), static_cast<u32>(source.size()), &packed);
    EXPECT_LT(packed, source.size() * 2 + 1);
    out.resize(*ok ? packed : 0);
    return out;
}

}  // namespace

class KestLZSSTest : public KestWorkAreaEnv {
protected:
    void SetUp() override
    {
        KestWorkAreaEnv::SetUp();
        ASSERT_TRUE(KestStartManager(KestLZSS::Initialize));
    }
};

TEST_F(KestLZSSTest, DecodesTheFormatsItems)
{
    struct Case {
        const char* what;
        u32 size;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"eight literals", 8, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a first match reads the cleared ring", 18, {0x00, 0x00, 0x0F}, Bytes(18, 0)},
        {"the size ends a match", 5, {0x00, 0x00, 0x0F}, Bytes(5, 0)},
        // 'A' lands at 4080; position 4080 (0xF0, 0xF0 | 0) with length 18
        // overlaps the bytes it produces.
        {"an overlapping match repeats", 19, {0x01, 'A', 0xF0, 0xFF}, Bytes(19, 'A')},
        {"the size ends a packet", 2, {0xFF, 'x', 'y'}, {'x', 'y'}},
        {"an empty output reads nothing", 0, {}, {}},
    };
    for (const Case& c : cases) {
        Bytes out;
        ASSERT_TRUE(DecodeAll(Packed(c.size, c.stream), &out)) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST_F(KestLZSSTest, DamagedDataFailsWithoutReadingPastIt)
{
    // Each stream is copied into a block of exactly its size, so the
    // sanitizer sees any read past it.
    struct Case {
        const char* what;
        Bytes packed;
    };
    const Case cases[] = {
        {"no magic", {'L', 'Z', 'S', 'X', 1, 0, 0, 0, 0xFF, 'a'}},
        {"shorter than the header", {'L', 'Z', 'S', 'S', 1, 0}},
        {"no flag byte", Header(1)},
        {"a literal missing", Packed(3, {0xFF, 'a', 'b'})},
        {"half a match", Packed(3, {0x00, 0x00})},
        {"a size the stream cannot fill", Packed(0xFFFFFFF0u, {0x00, 0x00, 0x0F})},
    };
    for (const Case& c : cases) {
        std::unique_ptr<u8[]> exact(new u8[c.packed.size()]);
        std::memcpy(exact.get(), c.packed.data(), c.packed.size());
        u8 out[64];
        const u32 size = static_cast<u32>(c.packed.size());
        EXPECT_FALSE(KestLZSS::Decode(exact.get(), size, out, sizeof out)) << c.what;
    }
    EXPECT_EQ(KestLZSS::GetOriginalSize("LZSX\1\0\0\0", 8), -1);
    EXPECT_EQ(KestLZSS::GetOriginalSize("LZSS\1\0", 6), -1);
    // Sizes of 2 GiB and more are sizes, not errors.
    EXPECT_EQ(KestLZSS::GetOriginalSize("LZSS\xF0\xFF\xFF\xFF", 8), 0xFFFFFFF0);
    // A destination smaller than the header's size is refused.
    const Bytes packed = Packed(18, {0x00, 0x00, 0x0F});
    u8 small[17];
    EXPECT_FALSE(KestLZSS::Decode(packed.data(), static_cast<u32>(packed.size()), small, sizeof small));
}

TEST_F(KestLZSSTest, APlausibleSizeIsBoundedByTheStream)
{
    // One stream byte yields at most 9 bytes.
    EXPECT_TRUE(KestLZSS::CanUnpackTo(8 + 17, 9 * 17));
    EXPECT_FALSE(KestLZSS::CanUnpackTo(8 + 17, 9 * 17 + 1));
    EXPECT_FALSE(KestLZSS::CanUnpackTo(7, 0));
    // The densest real stream: flag 0x00 and eight 18-byte matches.
    Bytes stream(1, 0x00);
    for (int i = 0; i < 8; ++i) stream.insert(stream.end(), {0x00, 0x0F});
    const Bytes packed = Packed(144, stream);
    EXPECT_TRUE(KestLZSS::CanUnpackTo(static_cast<u32>(packed.size()), 144));
    Bytes out;
    EXPECT_TRUE(DecodeAll(packed, &out));
}

TEST_F(KestLZSSTest, EncoderOutputMatchesTheFormat)
{
    bool ok = false;
    Bytes distinct(16);
    for (u8 i = 0; i < 16; ++i) distinct[i] = static_cast<u8>(0x30 + i);
    const Bytes packed = Encode(distinct, &ok);
    ASSERT_TRUE(ok);
    // Header, two flag bytes, sixteen literals.
    ASSERT_EQ(packed.size(), 26u);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 8), Header(16));
    EXPECT_EQ(packed[8], 0xFF);

    // A run of one byte: a literal, then matches of length 16 at the
    // position of the literal (4080: bytes f0 fd).
    const Bytes run = Encode(Bytes(100, 'r'), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(run[9], 'r');
    EXPECT_EQ(run[10], 0xF0);
    EXPECT_EQ(run[11], 0xFD);
}

TEST_F(KestLZSSTest, EncoderRefusesWhatItCannotShrinkBelowTwiceItsSize)
{
    bool ok = true;
    // 10 distinct bytes pack to 20 = twice their size; 1 to 3 bytes are less
    // than the header; nothing at all is no source. The destination of
    // 2 x size + 1 bytes catches a write at the limit (see Encode above).
    for (u32 size : {0u, 1u, 3u, 4u, 10u}) {
        Bytes source(size);
        for (u32 i = 0; i < size; ++i) source[i] = static_cast<u8>(0x41 + i);
        Encode(source, &ok);
        EXPECT_FALSE(ok) << size;
    }
    u32 packed = 1;
    u8 out[64];
    KestLZSS::Initialize(nullptr);
    EXPECT_FALSE(KestLZSS::Encode("abcdefghijklmnopqrstuvwxyz", out, 26, &packed));
    EXPECT_EQ(packed, 0u);
}

TEST_F(KestLZSSTest, EncodingThenDecodingGivesTheSourceBack)
{
    std::mt19937 random(7);
    std::vector<Bytes> sources;
    Bytes noise(5000);
    for (u8& b : noise) b = static_cast<u8>(random());
    sources.push_back(noise);
    sources.push_back(Bytes(5000, 0));
    const std::string text =
        "The ring starts cleared and every byte produced is stored at the write position. "
        "Matches may overlap what they produce; the stream ends at the unpacked size.";
    Bytes repeated;
    for (int i = 0; i < 40; ++i) repeated.insert(repeated.end(), text.begin(), text.end());
    sources.push_back(repeated);
    Bytes mixed;  // runs, text and noise, longer than the ring
    for (int i = 0; i < 30; ++i) {
        mixed.insert(mixed.end(), 50 + i, static_cast<u8>(i));
        mixed.insert(mixed.end(), text.begin(), text.begin() + i * 5);
        for (int k = 0; k < 100; ++k) mixed.push_back(static_cast<u8>(random()));
    }
    sources.push_back(mixed);
    for (u32 size : {11u, 17u, 4095u, 4096u, 4097u}) {
        Bytes s(size);
        for (u32 i = 0; i < size; ++i) s[i] = static_cast<u8>((i * 7) % 13);
        sources.push_back(s);
    }

    for (const Bytes& source : sources) {
        bool ok = false;
        const Bytes packed = Encode(source, &ok);
        if (!ok) {
            // Only incompressible data may be refused.
            EXPECT_EQ(&source, &sources[0]);
            continue;
        }
        Bytes back;
        ASSERT_TRUE(DecodeAll(packed, &back)) << source.size();
        EXPECT_EQ(back, source) << source.size();
    }
}

TEST_F(KestLZSSTest, DecodesExactlyAsTheRingDoes)
{
    // Random streams longer than the ring: matches that start before the
    // output does, reach across its start, sit at the write position (the
    // byte 4096 back), overlap what they produce, and end at the size.
    std::mt19937 random(23);
    for (u32 size : {1u, 17u, 143u, 144u, 145u, 4079u, 4096u, 4113u, 20000u}) {
        for (int bias : {1, 3, 7}) {
            Bytes stream;
            while (stream.size() < size * 2 + 16) {
                u8 flag = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (random() % 8 < static_cast<u32>(bias)) flag |= static_cast<u8>(1 << bit);
                stream.push_back(flag);
                for (int bit = 0; bit < 8; ++bit) {
                    stream.push_back(static_cast<u8>(random()));
                    if (!(flag & (1 << bit))) stream.push_back(static_cast<u8>(random()));
                }
            }
            Bytes expected;
            ASSERT_TRUE(
                kest_test::DecodeLzssThroughRing(stream.data(), static_cast<u32>(stream.size()), size, &expected));
            Bytes out(size + 1, 0xEE);
            ASSERT_TRUE(KestLZSS::DecodeStream(stream.data(), static_cast<u32>(stream.size()), out.data(), size))
                << size << " " << bias;
            EXPECT_EQ(out.back(), 0xEE) << "wrote past the size " << size;
            out.pop_back();
            EXPECT_EQ(out, expected) << size << " " << bias;
            // Cut short, it fails and keeps inside the stream.
            EXPECT_FALSE(KestLZSS::DecodeStream(stream.data(), static_cast<u32>(size / 9), out.data(), size)) << size;
        }
    }
}
