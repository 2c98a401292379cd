// label: e2e
// The game on a data folder a person has damaged: pictures, models, music
// and sound effects missing, cut short or overwritten with noise, a cut
// spawn table and a garbled score file. Each damaged slot stays empty with
// the engine's log line; the title and the first stage still run their
// frames, and the engine shuts down with nothing left allocated.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GameHarness.h"
#include "GameState.h"
#include "KestToolRun.h"

namespace fs = std::filesystem;

namespace {

class DamagedData : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        const fs::path build = fs::path(KestBuiltProgram("datagen")).parent_path();
        ASSERT_TRUE(fs::exists(build / "data" / "texture" / "Enemy.png")) << build;
        const fs::path data = Folder() + "/data", ed = Folder() + "/ed";
        fs::remove_all(data);
        fs::remove_all(ed);
        fs::copy(build / "data", data, fs::copy_options::recursive);
        fs::copy(build / "ed", ed, fs::copy_options::recursive);

        fs::remove(data / "texture" / "TitleBack1.png");
        fs::remove(data / "model" / "Warning.x");
        Noise(data / "texture" / "Enemy.png", "\x89PNG\r\n\x1a\n");
        Noise(data / "sound" / "Stage1.ogg", "OggS");
        Noise(data / "sound" / "Chara1Shot1.wav", "RIFF");
        Cut(data / "sound" / "Title.ogg", 4000);
        Cut(data / "model" / "Stage1Ground.x", fs::file_size(data / "model" / "Stage1Ground.x") / 2);
        Cut(ed / "Stage1.emd", 804 * 3 + 100);
        Cut(ed / "Score.dat", 7);
    }
    // The file's first bytes kept, the rest a fixed noise of its old length.
    static void Noise(const fs::path& file, const std::string& head)
    {
        const auto size = static_cast<size_t>(fs::file_size(file));
        std::string bytes = head;
        u32 x = 0x2545F491u;
        while (bytes.size() < size) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            bytes.push_back(static_cast<char>(x));
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    static void Cut(const fs::path& file, uintmax_t size) { fs::resize_file(file, size); }
};

TEST_F(DamagedData, TheTitleRunsWithoutItsBackdropAndWithCutMusic)
{
    UseGl();
    Boot([&] {
        EXPECT_TRUE(Step(300));
        EXPECT_EQ(SceneNo, SCENE_TITLE);
    });
    const std::string log = Log();
    EXPECT_NE(log.find("TitleBack1.png"), std::string::npos);
    EXPECT_EQ(log.find("MemoryLeak"), std::string::npos);
}

TEST_F(DamagedData, StageOnePlaysWithNoisePicturesAndACutGround)
{
    UseGl();
    SceneNo = SCENE_STAGE1;
    CharaNo = 0;
    Boot([&] {
        HoldPad(PadBit(GAME_BUTTON_SHOT));
        EXPECT_TRUE(Step(300));
        EXPECT_EQ(SceneNo, SCENE_STAGE1);
    });
    const std::string log = Log();
    for (const char* file : {"Enemy.png", "Stage1Ground.x", "Warning.x", "Chara1Shot1.wav"})
        EXPECT_NE(log.find(file), std::string::npos) << file;
    EXPECT_EQ(log.find("MemoryLeak"), std::string::npos);
}

}  // namespace
