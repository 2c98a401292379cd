// label: texture
// The kagpack tool as data makers run it: the archives it makes give back,
// through the engine's loader, the pictures that went in.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KestTestEnv.h"
#include "KestToolRun.h"
#include "platform/d3dx/PlatImage.h"

namespace fs = std::filesystem;

namespace {

int RunTool(const std::string& arguments, std::string* output = nullptr)
{
    const KestToolRun run = KestRunProgram("kagpack", arguments);
    if (output) *output = run.out;
    return run.status;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class KagpackTest : public KestWorkAreaEnv {
protected:
    void SetUp() override
    {
        KestWorkAreaEnv::SetUp();
        // A 40 x 30 picture with soft alpha and every channel moving.
        picture_.resize(40 * 30);
        for (std::uint32_t i = 0; i < picture_.size(); ++i) {
            picture_[i] = ((i * 7) & 0xFF) << 24 | ((i * 3) & 0xFF) << 16 | ((i / 40) * 8) << 8 | (i % 40) * 6;
        }
        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = 40;
        png.height = 30;
        png.format = PNG_FORMAT_BGRA;
        ASSERT_NE(png_image_write_to_file(&png, TempPath("pic.png").c_str(), 0, picture_.data(), 0, nullptr), 0);
    }

    std::vector<std::uint32_t> picture_;
};

TEST_F(KagpackTest, RoundTripThroughTheEngineLoaderInEveryFormat)
{
    std::string args = "create " + TempPath("pics.kag");
    for (int format = 0; format < 8; ++format) {
        args += " f" + std::to_string(format) + "=" + TempPath("pic.png") + "@" + std::to_string(format);
    }
    args += " plain=" + TempPath("pic.png");
    std::string out;
    ASSERT_EQ(RunTool(args, &out), 0) << out;
    ASSERT_EQ(RunTool("list " + TempPath("pics.kag"), &out), 0) << out;
    EXPECT_NE(out.find("plain"), std::string::npos);
    EXPECT_NE(out.find("format 5"), std::string::npos);

    // Largest channel error each layout allows: 4-bit keeps the top nibble,
    // floats may truncate one below.
    const int tolerance[4] = {17, 0, 0, 1};
    for (int format = 0; format <= 8; ++format) {
        const std::string name = format < 8 ? "F" + std::to_string(format) : "Plain";
        SCOPED_TRACE(name);
        const std::string dds = TempPath(name + ".dds");
        ASSERT_EQ(RunTool("extract " + TempPath("pics.kag") + " " + name + " " + dds, &out), 0) << out;
        const std::vector<std::uint8_t> bytes = ReadBytes(dds);
        plat::Image image;
        ASSERT_EQ(plat::DecodeImageFromFileInMemory(bytes.data(), bytes.size(), &image, nullptr), plat::kOk);
        ASSERT_EQ(image.width, 40u);
        ASSERT_EQ(image.height, 30u);
        const int allowed = tolerance[(format < 8 ? format : 5) & 3];
        int worst = 0;
        for (std::size_t i = 0; i < picture_.size(); ++i) {
            for (int c = 0; c < 32; c += 8) {
                const int want = (picture_[i] >> c) & 0xFF;
                const int got = (image.pixels[i] >> c) & 0xFF;
                worst = std::max(worst, std::abs(want - got));
            }
        }
        EXPECT_LE(worst, allowed);
    }
}

TEST_F(KagpackTest, RefusesNamesTheLoaderCouldNotFind)
{
    const std::string pic = TempPath("pic.png");
    const std::string kag = TempPath("bad.kag");
    EXPECT_EQ(RunTool("create " + kag + " Shade=" + pic), 1);
    EXPECT_EQ(RunTool("create " + kag + " sixteencharacter=" + pic), 1);
    EXPECT_EQ(RunTool("create " + kag + " shade=" + pic + "@8"), 1);
    EXPECT_EQ(RunTool("create " + kag + " shade=" + TempPath("missing.png")), 1);
    EXPECT_EQ(RunTool("extract " + kag + " shade " + TempPath("x.dds")), 1);
}

}  // namespace
