// label: files
// The kestpack tool as data makers run it: archives it makes are read by
// the engine, and create + extract gives a folder back exactly.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "KestFileFixture.h"
#include "KestToolRun.h"
#include "platform/os/PlatText.h"

namespace fs = std::filesystem;

namespace {

KestToolRun RunTool(const std::string& arguments)
{
    return KestRunProgram("kestpack", arguments);
}

std::map<std::string, std::string> ReadTree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().lexically_relative(root).generic_string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

}  // namespace

class KestPackTool : public KestFileEnv {
protected:
    void SetUp() override
    {
        KestFileEnv::SetUp();
        ASSERT_TRUE(fs::exists(KestBuiltProgram("kestpack"))) << KestBuiltProgram("kestpack");
        std::mt19937 random(3);
        std::string noise(3000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        std::string text;
        for (int i = 0; i < 200; ++i) text += "a line of text that packs well " + std::to_string(i % 7) + "\n";
        const std::string kanji = plat::Cp932ToUtf8("表示");  // 0x95 0x5C first: a trail byte 0x5C
        source_ = {
            {"texture/Player.png", noise},
            {"texture/sheet.txt", text},
            {"music/Boss.ogg", text},  // streamed: stored raw however well it packs
            {"sound/empty.wav", ""},
            {"data/prepacked.bin", LzssOf(text)},  // already LZSS: not packed again
            {kanji + "/" + kanji + ".txt", text.substr(0, 500)},
            {"top.dat", "x"},
        };
        for (const auto& [name, bytes] : source_) WriteFile("src/" + name, bytes);
    }
    std::map<std::string, std::string> source_;
};

TEST_F(KestPackTool, CreateExtractRoundTripsAFolderExactly)
{
    const KestToolRun create = RunTool("create " + TempPath("data.bin") + " " + TempPath("src"));
    ASSERT_EQ(create.status, 0) << create.out;
    const KestToolRun extract = RunTool("extract " + TempPath("data.bin") + " " + TempPath("out"));
    ASSERT_EQ(extract.status, 0) << extract.out;
    EXPECT_EQ(ReadTree(TempPath("out")), source_);

    const KestToolRun list = RunTool("list " + TempPath("data.bin"));
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("texture\\sheet.txt\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\tlzss " + std::to_string(source_["texture/sheet.txt"].size())), std::string::npos);
    EXPECT_NE(list.out.find("music\\Boss.ogg\t" + std::to_string(source_["music/Boss.ogg"].size()) + "\t"),
              std::string::npos);
}

TEST_F(KestPackTool, TheEngineReadsWhatTheToolWrites)
{
    ASSERT_EQ(RunTool("create " + TempPath("data.bin") + " " + TempPath("src") + " --store '*.wav'").status, 0);
    // Whole loads come back unpacked, by kind or by path.
    EXPECT_EQ(LoadText(1, "sheet.txt"), source_["texture/sheet.txt"]);
    EXPECT_EQ(LoadText(1, "PLAYER.PNG"), source_["texture/Player.png"]);
    EXPECT_EQ(LoadText(0, "表示\\表示.txt"),
              source_[plat::Cp932ToUtf8("表示") + "/" + plat::Cp932ToUtf8("表示") + ".txt"]);
    // A file that was LZSS already is unpacked once, as it would be loose.
    EXPECT_EQ(LoadText(9, "prepacked.bin"), source_["texture/sheet.txt"]);
    // Streamed kinds are stored raw, so a handle reads the file itself.
    KestFileHandle* h = KestFile::Open(KestFileKind::Music, "boss.ogg");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->inPack, 1u);
    EXPECT_EQ(ReadRest(h), source_["music/Boss.ogg"]);
    KestFile::Close(h);
}

TEST_F(KestPackTool, RefusesWhatWouldNotRoundTrip)
{
    // Two names with one key: the second could never be found.
    WriteFile("clash/a.txt", "1");
    WriteFile("clash/A.TXT", "2");
    const KestToolRun clash = RunTool("create " + TempPath("clash.bin") + " " + TempPath("clash"));
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.out.find("share one key"), std::string::npos) << clash.out;
    EXPECT_FALSE(fs::exists(TempPath("clash.bin")));

    WriteFile("long/" + std::string(70, 'n'), "1");
    EXPECT_EQ(RunTool("create " + TempPath("long.bin") + " " + TempPath("long")).status, 1);
    EXPECT_EQ(RunTool("create").status, 2);
    EXPECT_EQ(RunTool("lzss squeeze a b").status, 1);
}

TEST_F(KestPackTool, ExtractKeepsHostileNamesInsideTheFolder)
{
    for (const char* name : {"..\\evil.txt", "ok\\..\\..\\evil.txt", "\\tmp\\evil.txt", "/tmp/evil.txt"}) {
        WriteFile("hostile.bin", BuildPack({{"fine.txt", "fine"}, {name, "evil"}}));
        const KestToolRun run = RunTool("extract " + TempPath("hostile.bin") + " " + TempPath("x/out"));
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.out.find("unsafe entry name"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists(TempPath("x/evil.txt")));
    EXPECT_FALSE(fs::exists(TempPath("evil.txt")));

    // Damage is reported, not extracted.
    WriteFile("crc.bin", BuildPack({{"a.txt", "stored", 0x1234u}}));
    EXPECT_NE(RunTool("extract " + TempPath("crc.bin") + " " + TempPath("y")).out.find("CRC mismatch"),
              std::string::npos);
    WriteFile("huge.bin", BuildPack({{"a.txt", "stored"}}, 0x7FFFFFFF));
    EXPECT_EQ(RunTool("list " + TempPath("huge.bin")).status, 1);
}

TEST_F(KestPackTool, LzssFilesRoundTrip)
{
    const std::string text = source_["texture/sheet.txt"];
    WriteFile("plain.txt", text);
    ASSERT_EQ(RunTool("lzss pack " + TempPath("plain.txt") + " " + TempPath("packed.lz")).status, 0);
    const std::string packed = ReadFile("packed.lz");
    EXPECT_EQ(packed.substr(0, 4), "LZSS");
    EXPECT_LT(packed.size(), text.size());
    ASSERT_EQ(RunTool("lzss unpack " + TempPath("packed.lz") + " " + TempPath("back.txt")).status, 0);
    EXPECT_EQ(ReadFile("back.txt"), text);

    WriteFile("cut.lz", packed.substr(0, packed.size() / 2));
    EXPECT_EQ(RunTool("lzss unpack " + TempPath("cut.lz") + " " + TempPath("never.txt")).status, 1);
    EXPECT_FALSE(fs::exists(TempPath("never.txt")));
    WriteFile("tiny.txt", "abc");
    EXPECT_EQ(RunTool("lzss pack " + TempPath("tiny.txt") + " " + TempPath("tiny.lz")).status, 1);
}
