// label: files
#include "KestFileFixture.h"
#include "KestLog.h"
#include "KestSjis.h"

// Checks how a file name finds its bytes in the archive data.bin, from the checksum up to whole
// loads. The first three tests take the parts alone: the CRC, the key as the CRC of a normalised
// path, and the header whose count must fit the file. The fixture tests then write archives with
// BuildPack, many of them damaged, and load through KestFile, so a rejected entry shows as a
// fallback to a loose file or as no result. Loads compare the stored CRC with the data, while
// streams opened with KestFile::Open do not. Several tests end on the heap counters, because a
// failed lookup must give its memory back.
TEST(KestPackCrc, IsTheStandardReflectedCrc32)
{
    EXPECT_EQ(KestFile::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(KestFile::Crc32("", 0), 0u);
    // A negative length counts as no bytes and gives the CRC of empty data, instead of turning
    // into a huge unsigned count.
    EXPECT_EQ(KestFile::Crc32("abc", -1), 0u);
    EXPECT_EQ(KestFile::Crc32("a", 1), 0xE8B7BE43u);
}

TEST(KestPackKey, IsTheCrcOfTheNormalisedPath)
{
    // 18 is the length of the normalised text: 7 for TEXTURE, 1 for the backslash and 10 for
    // PLAYER.PNG.
    const u32 key = KestFile::Crc32("TEXTURE\\PLAYER.PNG", 18);
    EXPECT_EQ(KestPack_Key("texture/player.png"), key);
    EXPECT_EQ(KestPack_Key("Texture\\Player.PNG"), key);
    // Normalising folds case and slashes but trims nothing, so a trailing space makes another key.
    EXPECT_NE(KestPack_Key("texture/player.png "), key);
}

TEST(KestPackHeader, BoundsTheDirectoryByTheFile)
{
    struct Case {
        const char* what;
        const char* magic;
        i32 count;
        u64 fileSize;
        bool ok;
        u32 expected;
    };
    // A record takes 80 bytes after the 8-byte header, so three records need 8 + 240 = 248 bytes
    // and a file of 247 is refused. The huge count would need about 172 GB, far beyond 32 bits, so
    // the size check must not wrap round.
    const Case cases[] = {
        {"fits exactly", "PACK", 3, 8 + 240, true, 3},         {"one record short", "PACK", 3, 8 + 239, false, 0},
        {"huge count", "PACK", 0x7FFFFFFF, 1 << 20, false, 0}, {"zero", "PACK", 0, 8, true, 0},
        {"negative means none", "PACK", -5, 8, true, 0},       {"wrong magic", "PACX", 1, 1000, false, 0},
    };
    for (const Case& c : cases) {
        u8 header[8];
        KestPack_WriteHeader(header, c.count);
        // The magic goes in after WriteHeader, which fills all 8 bytes; the other way round the
        // wrong magic would be overwritten.
        std::memcpy(header, c.magic, 4);
        // 99 is no expected count, so the accepted zero and negative cases pass only if ReadHeader
        // really stores 0.
        u32 count = 99;
        EXPECT_EQ(KestPack_ReadHeader(header, c.fileSize, &count), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(count, c.expected) << c.what;
        }
    }
}

class KestPackTest : public KestFileEnv {};

TEST_F(KestPackTest, DamagedArchivesFailCleanly)
{
    // Each archive holds an entry for "a.txt"; the lookup must fall through
    // to the loose copy in the texture folder, never crash, never succeed
    // with damaged bytes.
    const std::string good = BuildPack({{"a.txt", "from the pack"}});
    std::string shortDirectory = BuildPack({{"x.txt", "x"}, {"a.txt", "from the pack"}});
    // Keeps the header, the whole record of x.txt and half the record of a.txt. The count still
    // says 2, so the directory claims 168 bytes in a file of 128.
    shortDirectory.resize(8 + 80 + 40);
    std::string hugeCount = good;
    // Only the 8 header bytes change; the directory and data behind them stay as BuildPack made
    // them.
    KestPack_WriteHeader(reinterpret_cast<u8*>(hugeCount.data()), 0x7FFFFFFF);
    std::string negative = good;
    KestPack_WriteHeader(reinterpret_cast<u8*>(negative.data()), -1);
    std::string badMagic = good;
    badMagic[0] = 'X';

    struct Case {
        const char* what;
        std::string archive;
    };
    // After name and data, an item can override the stored CRC, the offset and the size, in that
    // order; std::nullopt keeps the value BuildPack works out. The second argument of BuildPack
    // overrides the count in the header.
    const Case cases[] = {
        {"a truncated directory", shortDirectory},
        {"a huge entry count", hugeCount},
        {"a negative count", negative},
        {"a count of zero", BuildPack({{"a.txt", "from the pack"}}, 0)},
        {"a wrong magic", badMagic},
        {"only the header", good.substr(0, 8)},
        {"half a header", good.substr(0, 5)},
        {"an empty file", ""},
        {"a wrong CRC", BuildPack({{"a.txt", "from the pack", 0x12345678u}})},
        {"an entry far past the end", BuildPack({{"a.txt", "from the pack", std::nullopt, 0xFFFFFF00u}})},
        {"an entry larger than the heap",
         BuildPack({{"a.txt", "from the pack", std::nullopt, std::nullopt, 0xFFFFFFF0u}})},
        {"damaged LZSS data", BuildPack({{"a.txt", LzssOf(std::string(100, 'd')).substr(0, 12)}})},
    };
    WriteFile("data/texture/a.txt", "loose");
    for (const Case& c : cases) {
        WriteFile("data.bin", c.archive);
        EXPECT_EQ(LoadText(1, "a.txt"), "loose") << c.what;
        // With kind None the bare name is looked up, and no loose a.txt lies there, so most of
        // these archives may give no handle at all. The one with a wrong CRC can still open.
        if (KestFileHandle* h = KestFile::Open(KestFileKind::None, "a.txt")) {
            // Streams are not checked; reads stay inside the file.
            char chunk[64];
            // The loop ends when Read returns 0, so an entry that claims 0xFFFFFFF0 bytes must
            // still come to an end.
            while (KestFile::Read(h, sizeof chunk, chunk)) {
            }
            KestFile::Close(h);
        }
    }
    // Buffers taken for loads that then failed must have been freed as well.
    EXPECT_EQ(KestMemory::GetBlock()->used, 0u);
}

TEST_F(KestPackTest, ACrcMismatchIsLoggedAndTheLookupGoesOn)
{
    StartLog();
    WriteFile("data.bin", BuildPack({{"texture/bad.png", "stored bytes", 0xDEADBEEFu}}));
    // No loose copy exists yet, so the lookup runs out of places and gives nothing, not the bytes
    // with the wrong CRC.
    EXPECT_EQ(LoadText(1, "bad.png"), std::nullopt);
    EXPECT_NE(ReadLogBody().find("ファイルのCRCが一致しません"), std::string::npos);

    // Streams do not check: the entry streams as stored.
    KestFileHandle* h = KestFile::Open(KestFileKind::Texture, "bad.png");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadRest(h), "stored bytes");
    KestFile::Close(h);

    // A loose copy in the bare name's place is found next.
    WriteFile("bad.png", "bare copy");
    EXPECT_EQ(LoadText(1, "bad.png"), "bare copy");
}

TEST_F(KestPackTest, DirectoryRules)
{
    // Both spellings of dup.txt normalise to DUP.TXT and share one key, so the first record in the
    // directory wins. The empty entry stores CRC 0, which is the CRC of no bytes. The trail byte
    // of 表 is 0x5C, the same as a backslash, and must not be taken for a separator when the key is
    // made.
    WriteFile("data.bin", BuildPack({
                              {"dup.txt", "first"},
                              {"DUP.TXT", "second"},
                              {"empty.txt", "", 0u},
                              {"表\\x.txt", "two-byte folder"},
                          }));
    EXPECT_EQ(LoadText(0, "dup.txt"), "first");
    EXPECT_EQ(LoadText(0, "empty.txt"), "");
    EXPECT_EQ(LoadText(0, "表/x.txt"), "two-byte folder");

    // An entry running past the end reads zeros there; its CRC decides.
    const std::string withZeros = std::string("tail") + std::string(6, '\0');
    // The CRC covers all 10 bytes the record will claim: 4 stored ones and 6 zeros. A CRC of the 4
    // stored bytes alone would make the load fail.
    const u32 crc = KestFile::Crc32(withZeros.data(), 10);
    WriteFile("data.bin", BuildPack({{"tail.txt", "tail", crc, std::nullopt, 10u}}));
    EXPECT_EQ(LoadText(0, "tail.txt"), withZeros);

    // The search reads the open archive and leaves it at 0.
    const plat::FileHandle file = plat::OpenExisting("data.bin");
    ASSERT_NE(file, plat::kInvalidFile);
    u32 offset = 0;
    u32 size = 0;
    u32 dataCrc = 0;
    // FindInPack hashes the name as given, so the caller passes it already normalised.
    EXPECT_TRUE(KestFile::FindInPack(file, "TAIL.TXT", &offset, &size, &dataCrc));
    // With one record the data starts right behind the directory: 8 + 80 = 88.
    EXPECT_EQ(offset, 88u);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(dataCrc, crc);
    // The outputs may be null when only the presence of the entry matters.
    EXPECT_TRUE(KestFile::FindInPack(file, "TAIL.TXT", nullptr, nullptr, nullptr));
    EXPECT_FALSE(KestFile::FindInPack(file, "tail.txt", nullptr, nullptr, nullptr));  // keys are normalised first
    EXPECT_EQ(plat::GetFilePosition(file), 0u);
    plat::CloseFile(file);
}

TEST_F(KestPackTest, LookupsTakeNothingFromTheHeap)
{
    // Many loads within one frame (no merge of free blocks between them) from
    // a large directory: the lookups themselves must not wear the heap out.
    std::vector<PackItem> items;
    // 2000 records of 80 bytes make a directory of 160,000 bytes, while a single item holds only
    // 100 to 149.
    for (int i = 0; i < 2000; ++i)
        items.push_back({"texture/t" + std::to_string(i) + ".png", std::string(100 + i % 50, 'p')});
    WriteFile("data.bin", BuildPack(items));
    for (int i = 0; i < 600; ++i) {
        // Steps of 3 spread the 600 names from t0 to t1797, so the searches end at different
        // depths of the directory.
        const std::string name = "t" + std::to_string(i * 3) + ".png";
        ASSERT_EQ(LoadText(1, name.c_str()), items[i * 3].data) << name;
    }
    EXPECT_EQ(KestMemory::GetBlock()->used, 0u);
    // The largest item is 149 bytes. A directory copied to the heap, even once, would push the
    // peak far past 1024.
    EXPECT_LE(KestMemory::GetBlock()->peak, 1024u);
}
