// label: data
// The game's data set as the build leaves it beside the program: every file
// the game loads exists, loads through the engine, holds art under every
// rectangle the game draws from it, and the generator writes the same bytes
// on every run, a fresh machine's first one too.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GameState.h"
#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestNullDeviceEnv.h"
#include "KestTexture.h"
#include "KestToolRun.h"
#include "platform/d3dx/PlatImage.h"
#include "tools/datagen/KeyConfigRows.h"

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
        {"Effect.png",
         B,
         {{0, 40, 100, 100, 4},
          {0, 140, 80, 40, 5},
          {0, 180, 128, 128, 5},
          {0, 308, 128, 128, 6},
          {0, 436, 300, 15},
          {0, 451, 300, 15}}},
        {"Effect2.png", 0, {{256, 0, 256, 256}, {512, 0, 256, 256}}},
        {"Effect3.png", 0, {{0, 0, 50, 50, 5}, {0, 50, 128, 128, 4}, {0, 178, 128, 128, 4}, {0, 306, 56, 56, 5}}},
        {"Effect4.png", M, {{0, 0, 128, 128, 4}, {0, 128, 192, 192}, {192, 128, 176, 176}}},
        {"Inter.png",
         M,
         {{62, 0, 15, 26, 10},
          {0, 35, 65, 17},
          {0, 52, 57, 10},
          {57, 52, 6, 10, 10},
          {0, 62, 49, 27},
          {0, 89, 14, 14, 3},
          {42, 89, 14, 14, 3},
          {98, 232, 20, 90},
          {118, 232, 20, 90},
          {0, 322, 32, 32},
          {0, 410, 80, 80, 5},
          {0, 103, 460, 129},
          {0, 232, 96, 64}}},
        {"WallPaper.png", M, {{0, 0, 70, 512}, {70, 0, 70, 512}}},
        {"Chara1Bomb.png", 0, {{0, 0, 170, 170, 4}, {320, 170, 150, 150}, {170, 170, 150, 150}, {0, 340, 150, 150, 3}}},
        {"Chara3Bomb.png", M, {{0, 0, 168, 168, 4}, {0, 168, 256, 128}, {0, 296, 192, 192}}},
        {"Sword.png", 0, {{0, 0, 160, 160, 3}, {0, 160, 160, 160, 2}}},
        {"GameOver.png", 0, {{0, 0, 512, 512}}},
        {"Stage1BossName.png",
         0,
         {{0, 0, 120, 120, 4}, {0, 120, 120, 120}, {120, 120, 392, 120}, {0, 240, 512, 120}, {0, 360, 120, 120}}},
        {"Stage2BossName.png", 0, {{0, 0, 120, 120, 4}, {0, 120, 120, 120}, {120, 120, 360, 120}, {0, 240, 480, 120}}},
        {"Continue.png",
         M,
         {{0, 0, 236, 28},
          {0, 28, 61, 23},
          {61, 28, 42, 23},
          {287, 21, 33, 34},
          {0, 51, 287, 19},
          {103, 28, 175, 19},
          {236, 0, 22, 21, 10},
          {456, 0, 22, 21},
          {479, 0, 22, 21},
          {0, 70, 512, 48},
          {0, 118, 512, 48},
          {0, 166, 512, 48}}},
        {"Result.png", M, {{0, 0, 512, 512}}},
        {"Fog.png", 0, {{0, 0, 512, 512}}},
        {"Magma1.png", B, {{0, 0, 100, 100, 4}, {0, 100, 100, 100, 4}, {0, 200, 100, 100, 4}}},
        // Frame 2 is read at x -250, which the sampler wraps round to x 262.
        {"Magma4.png", B, {{0, 0, 250, 250, 2}, {262, 250, 250, 250}, {0, 250, 250, 250}}},
        {"Magma5.png", B, {{0, 0, 250, 250, 2}, {262, 250, 250, 250}, {0, 250, 250, 250}}},
        {"Alert.png", M, {{0, 0, 120, 60, 2}}},
        {"LogoBack.png", 0, {{0, 0, 256, 256}}},
        {"Logo.png",
         M,
         {{0, 0, 200, 223},
          {200, 0, 124, 41},
          {200, 41, 240, 39},
          {200, 80, 175, 32},
          {200, 112, 194, 32},
          {0, 223, 344, 63}}},
        {"TitleBack1.png", 0, {{0, 0, 512, 512}}},
        {"TitleBack2.png", 0, {{0, 0, 512, 512}}},
        {"TitlePenta.png", M, {{0, 0, 400, 415}}},
        {"TitleWord1.png", B, {{0, 0, 299, 193}, {0, 193, 307, 193}}},
        {"TitleWord2.png", M, {{0, 150, 300, 150}, {0, 0, 300, 150}, {0, 300, 300, 140}}},
        {"KeyConfig.png", M, {{0, 0, 512, 512}}},
        {"PrologueBack1.png", 0, {{0, 0, 512, 512}}},
        {"Word.png", M, {{0, 0, 512, 512}}},
        {"HighScore.png", M, {{0, 0, 512, 512}}},
        {"StageSelect.png",
         M,
         {{0, 0, 486, 391},
          {0, 463, 95, 33},
          {95, 463, 49, 49, 4},
          {296, 488, 110, 26},
          {296, 463, 60, 26},
          {417, 486, 70, 26},
          {417, 463, 80, 25}}},
        {"Fire.png", B, {{21, 0, 21, 65, 8}}},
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
        // A frame with only a few stray texels would show as nothing (the
        // overlays of whole screens are sparse on purpose).
        EXPECT_GE(VisibleTexels(image, key, x, a.y, a.w, a.h), a.w * a.h / 100);
    }
}

class DataSetTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        root_ = DataRoot();
        KestFile::SetDataFolder((root_ / "data").c_str(), (root_ / "data.bin").c_str());
        KestTexture::SetMaxCount(64);
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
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

TEST_F(DataSetTest, EveryPortraitHoldsArtWhereverTheTalksCutIt)
{
    struct Family {
        const char* prefix;
        int count;
    };
    for (const Family& f : {Family{"Chara1_", 5}, Family{"Chara2_", 8}, Family{"Chara3_", 8}, Family{"Ilvane_", 7}}) {
        for (int k = 1; k <= f.count; ++k) {
            const std::string file = f.prefix + std::to_string(k) + ".png";
            SCOPED_TRACE(file);
            const KestHandle h = KestTexture::CreateFromFile(file.c_str(), 1, M);
            ASSERT_NE(h, KEST_NONE);
            KestTexture::Release(h);
            plat::Image image;
            ASSERT_TRUE(Decode(root_ / "data" / "texture" / file, &image));
            ASSERT_EQ(image.width, 512u);
            ASSERT_EQ(image.height, 512u);
            // Whichever way a file is cut, the part shown holds a figure.
            const int visibleLeft = VisibleTexels(image, M, 0, 0, 230, 512);
            const int visibleRight = VisibleTexels(image, M, 230, 0, 230, 512);
            EXPECT_GE(visibleLeft, 230 * 512 / 4);
            EXPECT_TRUE(visibleRight >= 230 * 512 / 4 || visibleLeft >= 230 * 512 / 2);
        }
    }
}

TEST_F(DataSetTest, ArchiveEntriesLoadUnderTheNamesTheScenesAskFor)
{
    const struct {
        const char* archive;
        const char* entry;
    } entries[] = {{"Shade.kag", "Shade"}, {"PrologueBack2.kag", "PrologueBack2"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.archive);
        const KestHandle h = KestTexture::CreateFromKAG(e.archive, e.entry, 0);
        ASSERT_NE(h, KEST_NONE);
        EXPECT_EQ(KestTexture::GetImageWidth(h), 512u);
        EXPECT_EQ(KestTexture::GetImageHeight(h), 512u);
        // The overlays keep smooth alpha: both clear and covered texels.
        void* bits = nullptr;
        i32 pitch = 0;
        u32 format = 0;
        ASSERT_TRUE(KestTexture::Lock(h, &bits, &pitch, &format, nullptr, nullptr));
        const u32 bytes = plat::FormatBytesPerPixel(format);
        u32 lowest = 255, highest = 0;
        for (u32 y = 0; y < 512; y += 8) {
            for (u32 x = 0; x < 512; x += 8) {
                const u32 a = plat::ReadPixel(static_cast<const u8*>(bits) + y * pitch + x * bytes, format) >> 24;
                lowest = std::min(lowest, a);
                highest = std::max(highest, a);
            }
        }
        KestTexture::Unlock(h);
        EXPECT_LT(lowest, 16u);
        EXPECT_GT(highest, 200u);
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
        // A free does not join its block to its neighbours; the game's frame
        // does that. Hundreds of loads with no frame between them would leave
        // the heap in pieces too small for the next megabyte-sized file.
        KestMemory::MergeFreeBlocks();
        ++files;
    }
    EXPECT_GE(files, static_cast<int>(Inventory().size()));
}

// The colour of the texels that carry a picture's hue (bright and
// saturated), and of its outline (visible texels beside a keyed one).
struct Colouring {
    double hue = -1;         // degrees, -1 when nothing is saturated
    double saturation = 0;   // of the mean hued colour
    double outlineLuma = 1;  // mean of the outline, 0..1
};

double Luma(std::uint32_t t)
{
    return (0.299 * ((t >> 16) & 0xFF) + 0.587 * ((t >> 8) & 0xFF) + 0.114 * (t & 0xFF)) / 255.0;
}

Colouring ColouringOf(const plat::Image& image, std::uint32_t key, const Area& a)
{
    auto at = [&](int i, int j) { return image.pixels[static_cast<std::size_t>(j) * image.width + i]; };
    auto visible = [&](int i, int j) {
        return i >= a.x && j >= a.y && i < a.x + a.w && j < a.y + a.h && at(i, j) != key;
    };
    double r = 0, g = 0, b = 0, outline = 0;
    int hued = 0, edges = 0;
    for (int j = a.y; j < a.y + a.h; ++j) {
        for (int i = a.x; i < a.x + a.w; ++i) {
            if (!visible(i, j)) continue;
            const std::uint32_t t = at(i, j);
            if (!visible(i - 1, j) || !visible(i + 1, j) || !visible(i, j - 1) || !visible(i, j + 1)) {
                outline += Luma(t);
                ++edges;
            }
            const double cr = ((t >> 16) & 0xFF) / 255.0, cg = ((t >> 8) & 0xFF) / 255.0, cb = (t & 0xFF) / 255.0;
            const double hi = std::max({cr, cg, cb}), lo = std::min({cr, cg, cb});
            if (hi < 0.35 || hi - lo < 0.35 * hi) continue;
            r += cr;
            g += cg;
            b += cb;
            ++hued;
        }
    }
    Colouring c;
    if (edges) c.outlineLuma = outline / edges;
    if (!hued) return c;
    r /= hued, g /= hued, b /= hued;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    c.saturation = hi > 0 ? (hi - lo) / hi : 0;
    if (hi - lo < 1e-6) return c;
    double h = hi == r ? (g - b) / (hi - lo) : hi == g ? 2 + (b - r) / (hi - lo) : 4 + (r - g) / (hi - lo);
    c.hue = std::fmod(h * 60 + 360, 360);
    return c;
}

// The hues the heroines shoot in: gold and flame, green, ice blue.
bool InPlayerShotHues(double hue)
{
    return (hue >= 15 && hue < 75) || (hue >= 75 && hue < 175) || (hue >= 175 && hue < 255);
}

// No enemy bullet may be taken for a heroine's shot: the shots keep to their
// hues, every bullet kind of both stages lies outside them, saturated enough
// to hold its colour over a bright ground, inside a dark rim.
TEST(DataSetLook, EnemyBulletsShareNoHueWithThePlayersShotsAndCarryADarkRim)
{
    const fs::path textures = DataRoot() / "data" / "texture";
    const struct {
        const char* file;
        Area area;
    } shots[] = {{"Chip1.png", {288, 56, 35, 35}},
                 {"Chip1.png", {160, 309, 28, 54}},
                 {"Chip2.png", {224, 224, 38, 38}},
                 {"Chip2.png", {288, 59, 38, 42}},
                 {"Chip3.png", {0, 239, 41, 60}}};
    for (const auto& s : shots) {
        plat::Image image;
        ASSERT_TRUE(Decode(textures / s.file, &image));
        const Colouring c = ColouringOf(image, B, s.area);
        EXPECT_TRUE(InPlayerShotHues(c.hue))
            << s.file << " shot at " << s.area.x << ", " << s.area.y << ": hue " << c.hue;
    }
    plat::Image chip1;
    ASSERT_TRUE(Decode(textures / "Chip1.png", &chip1));
    // Both stages' bullet kinds (stage 2 shares kind 0 and adds two).
    const Area bullets[] = {{218, 118, 20, 20}, {188, 118, 30, 30}, {160, 118, 28, 27}, {160, 173, 25, 25},
                            {160, 198, 14, 13}, {160, 145, 9, 28},  {278, 138, 32, 32}, {350, 138, 24, 24}};
    for (const Area& a : bullets) {
        SCOPED_TRACE("bullet at " + std::to_string(a.x) + ", " + std::to_string(a.y));
        const Colouring c = ColouringOf(chip1, B, a);
        ASSERT_GE(c.hue, 0);
        EXPECT_FALSE(InPlayerShotHues(c.hue)) << "hue " << c.hue;
        EXPECT_GE(c.saturation, 0.6);
        EXPECT_LT(c.outlineLuma, 0.2);
    }
}

double MeanLuma(const fs::path& file)
{
    plat::Image image;
    if (!Decode(file, &image) || image.pixels.empty()) return -1;
    double sum = 0;
    for (std::uint32_t t : image.pixels) sum += Luma(t);
    return sum / static_cast<double>(image.pixels.size());
}

// Stage 2's boss stands on the basalt ground: each of its rock's shading
// levels is far lighter than the same level of the ground.
TEST(DataSetLook, TheGolemsRockStandsOffTheGroundItStandsOn)
{
    const fs::path textures = DataRoot() / "data" / "texture";
    for (const char* level : {"A", "B", "C"}) {
        SCOPED_TRACE(level);
        const double rock = MeanLuma(textures / (std::string("ModelGolem") + level + ".png"));
        const double ground = MeanLuma(textures / (std::string("ModelBasalt") + level + ".png"));
        ASSERT_GE(rock, 0);
        ASSERT_GE(ground, 0);
        EXPECT_GE(rock, 1.6 * ground) << "rock " << rock << ", ground " << ground;
    }
}

// A piece of a picture as the game lays it on the screen, and the part of the
// screen its ink may take: inside the screen, off the piece drawn beside it,
// on the plate under it.
struct ScreenPiece {
    const char* file;
    std::uint32_t key;
    Area source, destination, shown;
    int backedAbove = -1;  // screen rows above this one must hold a solid backing
};

// The pieces that carry text.
const std::vector<ScreenPiece>& TextPieces()
{
    static const std::vector<ScreenPiece> pieces = {
        // Stage 1's name card caption: the title's two parts overlap by 4 px.
        {"Stage1BossName.png", 0, {0, 0, 480, 120}, {0, 350, 240, 60}, {0, 350, 240, 60}},
        {"Stage1BossName.png", 0, {0, 120, 120, 120}, {240, 350, 60, 60}, {240, 350, 60, 60}},
        {"Stage1BossName.png", 0, {120, 120, 392, 120}, {120, 410, 196, 60}, {120, 410, 192, 60}},
        {"Stage1BossName.png", 0, {0, 240, 512, 120}, {312, 410, 256, 60}, {316, 410, 252, 60}},
        {"Stage1BossName.png", 0, {0, 360, 120, 120}, {568, 410, 60, 60}, {568, 410, 60, 60}},
        // Stage 2's: its parts overlap by 40 px and the screen ends 180 px
        // into the second (no side panel is drawn then).
        {"Stage2BossName.png", 0, {0, 0, 480, 120}, {0, 350, 240, 60}, {0, 350, 240, 60}},
        {"Stage2BossName.png", 0, {0, 120, 120, 120}, {240, 350, 60, 60}, {240, 350, 60, 60}},
        {"Stage2BossName.png", 0, {120, 120, 360, 120}, {320, 410, 180, 60}, {320, 410, 140, 60}},
        {"Stage2BossName.png", 0, {0, 240, 480, 120}, {460, 410, 240, 60}, {460, 410, 180, 60}},
        // The stage select's labels on their plates (the plate's sides, from
        // the label's top to the plate's bottom; above the plate the label
        // brings its own backing).
        {"StageSelect.png", M, {296, 488, 110, 26}, {460, 21, 110, 26}, {440, 21, 95, 42}, 30},
        {"StageSelect.png", M, {296, 463, 60, 26}, {340, 258, 60, 26}, {320, 258, 95, 45}, 270},
        {"StageSelect.png", M, {417, 486, 70, 26}, {210, 90, 70, 26}, {190, 90, 95, 43}, 100},
        {"StageSelect.png", M, {417, 463, 80, 25}, {160, 248, 80, 25}, {140, 248, 95, 45}, 260},
        // Panels drawn 1:1 from x 64, whose last 32 rows fall below the screen.
        {"Result.png", M, {0, 0, 512, 512}, {64, 0, 512, 512}, {64, 0, 512, 480}},
        {"HighScore.png", M, {0, 0, 512, 512}, {64, 0, 512, 512}, {64, 0, 512, 480}},
        {"KeyConfig.png", M, {0, 0, 512, 512}, {64, 0, 512, 512}, {64, 0, 512, 480}},
        {"Word.png", M, {0, 0, 512, 512}, {64, 0, 512, 512}, {64, 0, 512, 480}},
    };
    return pieces;
}

// Ink: a texel the key leaves visible that shows (drawn additively, a texel
// too dark to add anything shows nothing).
bool Ink(std::uint32_t texel, std::uint32_t key)
{
    if (key != 0) return texel != key;
    return ((texel >> 16) & 0xFF) > 24 || ((texel >> 8) & 0xFF) > 24 || (texel & 0xFF) > 24;
}

// Every text's ink lands where it shows: a name cut at the screen's edge or
// under its neighbour, or a label hanging off its plate over the map, fails.
TEST(DataSetLook, EveryTextsInkLandsInThePartOfTheScreenItShowsIn)
{
    std::map<std::string, plat::Image> images;
    for (const ScreenPiece& p : TextPieces()) {
        const Area& s = p.source;
        const Area& d = p.destination;
        SCOPED_TRACE(std::string(p.file) + " {" + std::to_string(s.x) + ", " + std::to_string(s.y) + "} at {" +
                     std::to_string(d.x) + ", " + std::to_string(d.y) + "}");
        if (!images.count(p.file)) {
            ASSERT_TRUE(Decode(DataRoot() / "data" / "texture" / p.file, &images[p.file]));
        }
        const plat::Image& image = images[p.file];
        auto texel = [&](int i, int j) {
            return image.pixels[static_cast<std::size_t>(s.y + j) * image.width + s.x + i];
        };
        int inked = 0, outside = 0, gaps = 0;
        for (int j = 0; j < s.h; ++j) {
            const double y = d.y + (j + 0.5) * d.h / s.h;
            int first = -1, last = -1, inRow = 0;
            for (int i = 0; i < s.w; ++i) {
                if (!Ink(texel(i, j), p.key)) continue;
                const double x = d.x + (i + 0.5) * d.w / s.w;
                ++inked;
                ++inRow;
                if (first < 0) first = i;
                last = i;
                if (x < p.shown.x || x > p.shown.x + p.shown.w || y < p.shown.y || y > p.shown.y + p.shown.h) ++outside;
            }
            if (p.backedAbove >= 0 && y < p.backedAbove && inRow > 0) gaps += last - first + 1 - inRow;
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(outside, 0) << "texels of ink off the shown part";
        EXPECT_EQ(gaps, 0) << "holes in the backing above the plate";
    }
}

// The score line is drawn 1:1 in 10 px rows: its label and each digit fill
// the height with bright strokes, every stroke edged by a dark outline (never
// by the key or a mid tone, which a bright ground would swallow), and the ten
// digits are ten different glyphs.
TEST(DataSetLook, TheScoreLineReadsAtItsOwnSizeOnAnyGround)
{
    plat::Image inter;
    ASSERT_TRUE(Decode(DataRoot() / "data" / "texture" / "Inter.png", &inter));
    std::vector<Area> cells = {{0, 52, 57, 10}};
    for (int d = 0; d < 10; ++d) cells.push_back({57 + 6 * d, 52, 6, 10});
    std::vector<std::vector<bool>> strokes;
    for (const Area& a : cells) {
        SCOPED_TRACE("cell at " + std::to_string(a.x));
        auto at = [&](int i, int j) { return inter.pixels[static_cast<std::size_t>(j) * inter.width + i]; };
        auto bright = [&](int i, int j) { return at(i, j) != M && Luma(at(i, j)) >= 0.7; };
        std::vector<bool> mask;
        int top = a.h, bottom = -1, soft = 0;
        for (int j = a.y; j < a.y + a.h; ++j) {
            for (int i = a.x; i < a.x + a.w; ++i) {
                mask.push_back(bright(i, j));
                if (!bright(i, j)) continue;
                top = std::min(top, j - a.y);
                bottom = std::max(bottom, j - a.y);
                const int near[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
                for (const auto& n : near) {
                    const bool inside = n[0] >= a.x && n[0] < a.x + a.w && n[1] >= a.y && n[1] < a.y + a.h;
                    if (!inside) {
                        ++soft;  // a stroke on the cell's edge has no room for its outline
                    } else if (!bright(n[0], n[1]) && (at(n[0], n[1]) == M || Luma(at(n[0], n[1])) > 0.2)) {
                        ++soft;
                    }
                }
            }
        }
        EXPECT_GE(bottom - top + 1, 8) << "strokes only " << bottom - top + 1 << " rows high";
        EXPECT_EQ(soft, 0) << "stroke edges without a dark outline";
        strokes.push_back(mask);
    }
    for (int d = 1; d <= 10; ++d)
        for (int e = d + 1; e <= 10; ++e) EXPECT_NE(strokes[d], strokes[e]) << "digits " << d - 1 << " and " << e - 1;
}

// The side panels under the HUD: wherever the HUD lays its words, digits
// and icons over a panel (the score line, the combo, up to eight lives and
// bombs with their label on the left, the weapon icon and the energy gauge
// on the right), the panel is plain dark stone, without gold trim or the
// edges of its carving, so that they read.
TEST(DataSetLook, TheSidePanelsKeepTheHudsPlacesPlain)
{
    plat::Image panels;
    ASSERT_TRUE(Decode(DataRoot() / "data" / "texture" / "WallPaper.png", &panels));
    ASSERT_EQ(panels.width, 140u);
    const struct {
        const char* what;
        Area screen;
    } places[] = {
        {"score label", {10, 10, 57, 10}}, {"score digits", {68, 10, 72, 10}}, {"combo digits", {5, 55, 60, 26}},
        {"combo label", {10, 80, 62, 17}}, {"life icons", {60, 440, 112, 14}}, {"life label", {10, 440, 49, 27}},
        {"bomb icons", {60, 455, 112, 14}}, {"weapon icon", {600, 340, 32, 32}}, {"energy gauge", {600, 380, 20, 90}},
    };
    for (const auto& p : places) {
        int bright = 0;
        for (int y = p.screen.y; y < p.screen.y + p.screen.h; ++y) {
            for (int x = p.screen.x; x < p.screen.x + p.screen.w; ++x) {
                // The left panel covers screen x 0-69 from texel x 0, the right 570-639 from texel x 70.
                const int tx = x < 70 ? x : x >= 570 ? x - 500 : -1;
                if (tx < 0) continue;
                bright += Luma(panels.pixels[static_cast<std::size_t>(y) * panels.width + tx]) >= 0.2;
            }
        }
        EXPECT_EQ(bright, 0) << p.what << ": bright panel texels under it";
    }
}

// The key configuration's rows name what their pad bits do in this game
// (the panel's row r sets pad bit 4 + r), the bit that nothing reads is
// called a spare, and the note says the panel sets the pad's buttons while
// the keyboard keeps Z, X and C. The weapon demo names the pad button of
// the special weapon's bit, so its caption and the row agree.
TEST(DataSetLook, TheKeyConfigurationNamesWhatEachPadButtonDoes)
{
    const auto has = [](const char8_t* text, const char8_t* part) {
        return std::u8string_view(text).find(part) != std::u8string_view::npos;
    };
    for (int r = 0; r < 4; ++r) {
        const datagen::KeyConfigRow& row = datagen::kKeyConfigRows[r];
        SCOPED_TRACE(r);
        EXPECT_EQ(row.padBit, 4 + r);
        EXPECT_FALSE(has(row.label, u8"低速"));  // the game has no slow movement
        switch (row.padBit) {
            case GAME_BUTTON_SHOT:
                EXPECT_TRUE(has(row.label, u8"ショット") && has(row.label, u8"決定"));
                break;
            case GAME_BUTTON_BOMB:
                EXPECT_TRUE(has(row.label, u8"ボム"));
                break;
            case GAME_BUTTON_SPECIAL:
                EXPECT_TRUE(has(row.label, u8"特殊武器") && has(row.label, u8"剣") && has(row.label, u8"炎"));
                break;
            default:
                EXPECT_TRUE(has(row.label, u8"未使用"));
        }
    }
    EXPECT_TRUE(has(datagen::kKeyConfigNote[0], u8"パッド"));
    EXPECT_TRUE(has(datagen::kKeyConfigNote[1], u8"キーボード") && has(datagen::kKeyConfigNote[1], u8"Z・X・C"));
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

// Sets (or, given nullptr, removes) a variable of this process, and so of
// the programs it starts, until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Keeps this process, and so the programs it starts, on at most two of its
// processors until the end of the scope.
class TwoProcessors {
public:
    TwoProcessors()
    {
        if (sched_getaffinity(0, sizeof old_, &old_) != 0) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        int kept = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
            if (!CPU_ISSET(cpu, &old_)) continue;
            CPU_SET(cpu, &two);
            ++kept;
        }
        set_ = sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~TwoProcessors()
    {
        if (set_) sched_setaffinity(0, sizeof old_, &old_);
    }
    TwoProcessors(const TwoProcessors&) = delete;
    TwoProcessors& operator=(const TwoProcessors&) = delete;

private:
    cpu_set_t old_{};
    bool set_ = false;
};

// The build's run against a run as a fresh machine's first one: an empty
// home folder that no program has written to yet, none of the desktop's
// state folders, an empty output folder and two processors. Whatever the
// libraries the generator uses keep or seed on a first run must not reach
// its bytes.
TEST(DataGenerator, TwoRunsWriteTheSameBytes)
{
    const fs::path root = DataRoot();
    const fs::path scratch = fs::temp_directory_path() / ("datagen-fresh-" + std::to_string(getpid()));
    const fs::path again = scratch / "out";
    const fs::path home = scratch / "home";
    fs::remove_all(scratch);
    fs::create_directories(home);
    KestToolRun run{};
    {
        const ScopedVariable variables[] = {{"HOME", home.c_str()},
                                            {"XDG_CONFIG_HOME", nullptr},
                                            {"XDG_CACHE_HOME", nullptr},
                                            {"XDG_DATA_HOME", nullptr},
                                            {"XDG_RUNTIME_DIR", nullptr}};
        const TwoProcessors two;
        run = KestRunProgram("datagen", again.string());
    }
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
    fs::remove_all(scratch);
}

}  // namespace
