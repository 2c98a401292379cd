// label: data
// The game's data set as the build leaves it beside the program: every file
// the game loads exists, loads through the engine, holds art under every
// rectangle the game draws from it, and the generator writes the same bytes
// on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "KestFile.h"
#include "KestMemory.h"
#include "KestNullDeviceEnv.h"
#include "KestTexture.h"
#include "KestToolRun.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatImage.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t M = 0xFFFF00FF;  // magenta key
constexpr std::uint32_t B = 0xFF000000;  // black key

// A rectangle the game draws, repeated `frames` times at steps of w (or of `step`).
struct Area {
    int x, y, w, h;
    int frames = 1;
    int step = 0;
};

struct Picture {
    const char* file;
    std::uint32_t key;
    std::vector<Area> areas;  // each must hold art and lie inside the image
};

// The pictures and the rectangles the game's code draws from them.
const std::vector<Picture>& Inventory()
{
    static const std::vector<Picture> pictures = {
        {"Chip1.png", B, {{0, 0, 32, 56, 3},     {160, 0, 32, 56, 3},   {0, 56, 32, 56, 6},    {0, 112, 32, 56, 4},
                          {0, 168, 32, 56, 4},   {288, 0, 25, 25, 3},   {288, 25, 31, 31, 3},  {288, 56, 35, 35, 3},
                          {160, 224, 20, 40, 3}, {160, 264, 24, 45, 3}, {160, 309, 28, 54, 3}, {218, 118, 20, 20},
                          {188, 118, 30, 30},    {160, 118, 28, 27},    {160, 173, 25, 25},    {160, 198, 14, 13},
                          {160, 145, 9, 28},     {278, 138, 32, 32},    {350, 138, 24, 24},    {0, 224, 32, 56, 4},
                          {0, 280, 32, 56, 4},   {0, 336, 32, 56, 4},   {128, 392, 80, 80, 4}, {0, 392, 128, 80}}},
        {"Chip2.png",
         B,
         {{0, 0, 32, 56, 3},
          {160, 0, 32, 56, 3},
          {0, 56, 32, 56, 6},
          {0, 112, 32, 56, 4},
          {0, 168, 32, 56, 4},
          {0, 224, 25, 25, 4},
          {100, 224, 31, 31, 4},
          {224, 224, 38, 38, 4},
          {288, 0, 25, 25, 4},
          {288, 25, 34, 34, 4},
          {288, 59, 38, 42, 4},
          {0, 270, 120, 120, 4, 128},
          {256, 386, 56, 56, 4}}},
        {"Chip3.png",
         B,
         {{0, 135, 21, 49, 4},
          {0, 184, 31, 55, 4},
          {0, 239, 41, 60, 4},
          {84, 135, 32, 32},
          {124, 184, 40, 40},
          {164, 235, 60, 60},
          {0, 448, 32, 32, 6},
          {0, 480, 15, 18, 6}}},
        {"Chip4.png",
         M,
         {{0, 0, 32, 56, 3}, {160, 0, 32, 56, 3}, {0, 56, 32, 56, 6}, {0, 112, 32, 56, 4}, {0, 168, 32, 56, 4}}},
        {"Chip5.png", M, {}},
        {"Enemy.png", M, {}},  // its rectangles come from the stage image tables
    };
    return pictures;
}

// Where the build put the data: the folder above the test programs'.
fs::path DataRoot()
{
    return fs::path(KestBuiltProgram("datagen")).parent_path();
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::int32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

bool Decode(const fs::path& path, plat::Image* image)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return !bytes.empty() && plat::DecodeImageFromFileInMemory(bytes.data(), bytes.size(), image, nullptr) == plat::kOk;
}

// Texels of the rectangle the key leaves visible.
int VisibleTexels(const plat::Image& image, std::uint32_t key, int x, int y, int w, int h)
{
    int visible = 0;
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            const std::uint32_t t = image.pixels[static_cast<std::size_t>(j) * image.width + i];
            if ((key == 0 || t != key) && (t >> 24) != 0) ++visible;
        }
    }
    return visible;
}

void ExpectArt(const plat::Image& image, const std::string& file, std::uint32_t key, const Area& a)
{
    for (int f = 0; f < a.frames; ++f) {
        const int x = a.x + (a.step ? a.step : a.w) * f;
        SCOPED_TRACE(file + " {" + std::to_string(x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.w) + ", " +
                     std::to_string(a.h) + "}");
        ASSERT_LE(x + a.w, static_cast<int>(image.width));
        ASSERT_LE(a.y + a.h, static_cast<int>(image.height));
        // A frame with only a few stray texels would show as nothing.
        EXPECT_GE(VisibleTexels(image, key, x, a.y, a.w, a.h), a.w * a.h / 20);
    }
}

class DataSetTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        root_ = DataRoot();
        KestFile::SetDataFolder((root_ / "data").c_str(), (root_ / "data.bin").c_str());
        g_workArea->texture.count = 64;
        ASSERT_TRUE(KestTexture::Initialize(&g_workArea->texture));
    }
    void TearDown() override
    {
        KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }

    fs::path root_;
};

TEST_F(DataSetTest, EveryPictureLoadsThroughTheEngineWithArtUnderEveryRectangle)
{
    for (const Picture& p : Inventory()) {
        SCOPED_TRACE(p.file);
        const KestHandle h = KestTexture::CreateFromFile(p.file, 1, p.key);
        ASSERT_NE(h, KEST_NONE);
        plat::Image image;
        ASSERT_TRUE(Decode(root_ / "data" / "texture" / p.file, &image));
        EXPECT_EQ(KestTexture::GetImageWidth(h), image.width);
        EXPECT_EQ(KestTexture::GetImageHeight(h), image.height);
        for (const Area& a : p.areas) ExpectArt(image, p.file, p.key, a);
        KestTexture::Release(h);
    }
}

TEST_F(DataSetTest, ThePackHoldsTheDataFolderByteForByte)
{
    // With no loose folder the file layer falls back on the archive.
    KestFile::SetDataFolder("no-such-folder", (root_ / "data.bin").c_str());
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "data")) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = entry.path().lexically_relative(root_ / "data").generic_string();
        const std::size_t slash = relative.find('/');
        ASSERT_NE(slash, std::string::npos) << relative;
        const std::string folder = relative.substr(0, slash);
        const u32 kind = folder == "texture" ? 1 : folder == "model" ? 2 : folder == "sound" ? 5 : 0;
        ASSERT_NE(kind, 0u) << relative;
        void* buffer = nullptr;
        u32 size = 0;
        ASSERT_TRUE(KestFile::Load(kind, relative.substr(slash + 1).c_str(), &buffer, &size)) << relative;
        const std::vector<std::uint8_t> loose = ReadBytes(entry.path());
        EXPECT_TRUE(size == loose.size() && std::memcmp(buffer, loose.data(), size) == 0) << relative;
        KestMemory::FreeQuiet(buffer);
        ++files;
    }
    EXPECT_GE(files, static_cast<int>(Inventory().size()));
}

// The pools each stage wires to its spawn rows, by the enemy kind of the row.
const std::vector<int> kStage1RowKinds = {0, 1, 1, 2, 0, 3, 2, 0, 3, 2, 3, 0};
const std::vector<int> kStage2RowKinds = {0, 1, 1, 4, 0, 2, 2, 3, 1, 0, 3, 1, 2, 4};

struct StageCase {
    const char* name;
    std::vector<int> rowKinds;
    int kinds;
    int scrollEnd;               // the scroll rests here for the boss
    std::vector<int> restingAt;  // scroll values where it stands still
};

TEST_F(DataSetTest, StageTablesPlaceEveryEnemyInsideTheFieldAndTheScroll)
{
    plat::Image enemies;
    ASSERT_TRUE(Decode(root_ / "data" / "texture" / "Enemy.png", &enemies));
    const StageCase cases[] = {
        {"Stage1", kStage1RowKinds, 4, 6751, {3151, 3152, 6751, 6752}},
        {"Stage2", kStage2RowKinds, 5, 7501, {7501, 7502}},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> spawns = ReadBytes(root_ / "ed" / (std::string(c.name) + ".emd"));
        const std::vector<std::uint8_t> images = ReadBytes(root_ / "ed" / (std::string(c.name) + ".ei"));
        ASSERT_EQ(spawns.size(), 80400u);
        ASSERT_EQ(images.size(), 2000u);

        for (int kind = 0; kind < c.kinds; ++kind) {
            const Area a{Word(images, kind * 20), Word(images, kind * 20 + 4), Word(images, kind * 20 + 8),
                         Word(images, kind * 20 + 12), std::max(1, Word(images, kind * 20 + 16))};
            ExpectArt(enemies, "Enemy.png kind " + std::to_string(kind), M, a);
        }
        int total = 0;
        for (std::size_t row = 0; row < c.rowKinds.size(); ++row) {
            const std::size_t at = row * 804;
            const int count = Word(spawns, at + 800);
            const int w = Word(images, c.rowKinds[row] * 20 + 8);
            ASSERT_GE(count, 1) << "row " << row << " is never used";
            ASSERT_LE(count, 100);
            total += count;
            for (int i = 0; i < count; ++i) {
                const int x = Word(spawns, at + 4 * i);
                const int t = Word(spawns, at + 400 + 4 * i);
                SCOPED_TRACE("row " + std::to_string(row) + " enemy " + std::to_string(i));
                EXPECT_GT(t, 150);
                EXPECT_LT(t, c.scrollEnd);
                for (int rest : c.restingAt) EXPECT_FALSE(t - 1 <= rest && rest <= t);
                EXPECT_GE(x, 70);
                EXPECT_LE(x + w, 570);
            }
        }
        EXPECT_GE(total, 300);
    }
}

TEST(DataGenerator, TwoRunsWriteTheSameBytes)
{
    const fs::path root = DataRoot();
    const fs::path again = fs::temp_directory_path() / ("datagen-again-" + std::to_string(getpid()));
    fs::remove_all(again);
    const KestToolRun run = KestRunProgram("datagen", again.string());
    ASSERT_EQ(run.status, 0) << run.out;
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(again)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = entry.path().lexically_relative(again);
        if (relative == "ed/Score.dat") continue;  // the player's scores may have replaced it
        EXPECT_TRUE(ReadBytes(entry.path()) == ReadBytes(root / relative)) << relative;
        ++compared;
    }
    EXPECT_GT(compared, 10);
    fs::remove_all(again);
}

}  // namespace
