// label: device
// The gl device's record of the state combinations its draws compile to:
// the list file a run leaves for the next (and what a damaged or planted
// one does), and the draws made ahead of play, which change no pixel: on a
// thread of their own, then in the device's frames, all of them before play
// needs them, while the draws of the first frames draw right without them.
#include <gtest/gtest.h>
#include "GpuGlFixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gpu/gl/PlatGpuGlDevice.h"
#include "platform/gpu/gl/PlatGpuGlWarmUp.h"

namespace {

using namespace plat;
using namespace plat::gl;
namespace fs = std::filesystem;

fs::path TempFolder()
{
    char name[] = "/tmp/kest-glstates-XXXXXX";
    const char* made = mkdtemp(name);
    return made ? fs::path(made) : fs::path();
}

// A combination as an untextured pre-transformed draw records it.
GlWarmState Plain(std::int32_t stages = 1)
{
    GlWarmState s;
    s.key[0] = 1;  // pre-transformed
    s.key[9] = 1;  // the vertex has a diffuse colour
    s.key[14] = stages;
    s.fvf = kFvfXyzRhw | kFvfDiffuse;
    s.stride = 20;
    s.target = kFmtA8R8G8B8;
    s.raster.depthClamp = 1;
    return s;
}

std::string Bytes(const GlWarmState* states, std::uint32_t count, std::uint32_t claimed)
{
    std::string out("KESTGLW1", 8);
    out.append(reinterpret_cast<const char*>(&claimed), 4);
    out.append(reinterpret_cast<const char*>(states), count * sizeof(GlWarmState));
    return out;
}

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(GlWarmStates, AListSavedIsReadBackWholeAndInOrder)
{
    const fs::path dir = TempFolder();
    GlWarmStates kept;
    GlWarmState blended = Plain();
    blended.raster.blendSource = GL_SRC_ALPHA, blended.raster.blendDestination = GL_ONE;
    blended.key[kGlKeyRhwOne] = 1;  // as a sprite batch's: every vertex has rhw 1
    EXPECT_TRUE(kept.Add(Plain()));
    EXPECT_TRUE(kept.Add(blended));
    EXPECT_FALSE(kept.Add(Plain())) << "a combination is kept once";
    EXPECT_TRUE(kept.Grew());
    std::string error;
    ASSERT_TRUE(kept.Save((dir / "list").string(), &error)) << error;
    EXPECT_FALSE(kept.Grew());

    GlWarmStates read;
    ASSERT_TRUE(read.Load((dir / "list").string(), &error)) << error;
    ASSERT_EQ(read.All().size(), 2u);
    EXPECT_EQ(std::memcmp(&read.All()[1], &blended, sizeof blended), 0);
    EXPECT_FALSE(read.Grew());
    // Nothing beside it is left behind by the write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // A missing list is a first run, not an error.
    EXPECT_TRUE(read.Load((dir / "none").string(), &error));
    fs::remove_all(dir);
}

TEST(GlWarmStates, ADamagedOrPlantedListIsRefusedWhole)
{
    const fs::path dir = TempFolder();
    const GlWarmState good[2] = {Plain(), Plain(2)};
    GlWarmState badKey[2] = {Plain(), Plain()};
    badKey[1].key[14] = 9;  // more stages than there are
    GlWarmState badMode[2] = {Plain(), Plain()};
    badMode[1].raster.blendSource = 0x1234, badMode[1].raster.blendDestination = GL_ONE;
    GlWarmState badUnit[2] = {Plain(), Plain()};
    badUnit[1].units[0].format = kFmtA8R8G8B8;  // a texture without its sampler's modes
    std::string wrongTag = Bytes(good, 2, 2);
    wrongTag[7] = '2';
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another tag", wrongTag},
        {"cut short", Bytes(good, 2, 2).substr(0, 8 + 4 + sizeof(GlWarmState) + 5)},
        {"a count beyond its bytes", Bytes(good, 2, 3)},
        {"a count beyond the most", Bytes(good, 0, 0xFFFFFFFF)},
        {"a key no program has", Bytes(badKey, 2, 2)},
        {"an unknown blend factor", Bytes(badMode, 2, 2)},
        {"a texture without modes", Bytes(badUnit, 2, 2)},
    };
    for (const auto& c : cases) {
        Write(dir / "list", c.bytes);
        GlWarmStates read;
        std::string error;
        EXPECT_FALSE(read.Load((dir / "list").string(), &error)) << c.what;
        EXPECT_TRUE(read.All().empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A FIFO is refused at once rather than waited on; so is a folder.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const char* name : {"fifo", "folder"}) {
        GlWarmStates read;
        std::string error;
        EXPECT_FALSE(read.Load((dir / name).string(), &error)) << name;
        EXPECT_TRUE(read.All().empty()) << name;
    }
    // A folder where the list goes is left as it is.
    GlWarmStates kept;
    kept.Add(Plain());
    std::string error;
    EXPECT_FALSE(kept.Save((dir / "folder").string(), &error));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // A link planted where the list is written before its rename is not
    // written through: the file it names stays as it was.
    Write(dir / "victim", "kept");
    const fs::path beside = dir / ("list." + std::to_string(getpid()));
    fs::create_symlink(dir / "victim", beside);
    EXPECT_TRUE(kept.Save((dir / "list").string(), &error)) << error;
    std::ifstream victim(dir / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "kept");
    GlWarmStates back;
    EXPECT_TRUE(back.Load((dir / "list").string(), &error)) << error;
    EXPECT_EQ(back.All().size(), 1u);
    fs::remove_all(dir);
}

TEST(GlWarmStates, TheVariableNamesListsToReadAndTheLastToKeep)
{
    const struct {
        const char* variable;
        std::vector<std::string> paths;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a:b", {"a", "b"}},
        {"a::b", {"a", "b"}},
        {":a", {"a"}},
        {"a:", {"a", ""}},  // the last is empty: nothing is kept
        {"/x/y z:/p", {"/x/y z", "/p"}},
    };
    for (const auto& c : cases) EXPECT_EQ(GlStateListPaths(c.variable), c.paths) << c.variable;
}

// Devices that keep their list in a temporary folder.
class GlWarmUp : public gputest::GlDevice {
protected:
    void SetUp() override
    {
        dir_ = TempFolder();
        list_ = dir_ / "states";
        setenv("KEST_GL_STATES", list_.c_str(), 1);
        gputest::GlDevice::SetUp();
    }
    void TearDown() override
    {
        gputest::GlDevice::TearDown();
        device_ = nullptr;
        unsetenv("KEST_GL_STATES");
        fs::remove_all(dir_);
    }
    // The device released (its list written) and a new one made.
    void Again()
    {
        if (device_) device_->Release();
        device_ = nullptr;
        MakeDevice();
    }
    plat::gl::GlDevice* Gl() { return dynamic_cast<plat::gl::GlDevice*>(device_); }
    // Presents frames, 10 ms apart and 3,000 at most, until the device has
    // made every listed combination; false when some never were.
    bool PresentUntilAllMade()
    {
        for (int frame = 0; frame < 3000 && Gl()->StatesToMake() > 0; ++frame) {
            EXPECT_EQ(device_->Present(nullptr), kGpuOk);
            usleep(10000);
        }
        return Gl()->StatesToMake() == 0;
    }
    // A frame of several combinations: plain, blended, textured and
    // filtered, into the back buffer and through a depth buffer.
    std::vector<std::uint32_t> Scene()
    {
        device_->Clear(0, nullptr, kClearTarget, 0xFF204060, 1.0f, 0);
        Quad(2, 2, 30, 20, 0xFFFF8000);
        device_->SetRenderState(kRsAlphaBlendEnable, 1);
        device_->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        device_->SetRenderState(kRsDestBlend, kBlendOne);
        Quad(10, 10, 50, 40, 0x80FFFFFF);
        GpuTexture* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(6, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kGpuOk);
        GpuLockedRect locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, 0), kGpuOk);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.bits) + y * locked.pitch)[x] =
                    0x80000000u | std::uint32_t(x * 40) << 16 | std::uint32_t(y * 60);
        texture->UnlockRect(0);
        device_->SetSamplerState(0, kSampMagFilter, kTexFilterLinear);
        gputest::DrawTexture(device_, texture, 36, 4, 24, 16);
        device_->SetRenderState(kRsAlphaBlendEnable, 0);
        gputest::DrawTexture(device_, texture, 4, 26, 12, 8);
        device_->SetTexture(0, nullptr);
        texture->Release();
        return Pixels();
    }
    fs::path dir_, list_;
};

TEST_F(GlWarmUp, ARunLeavesItsCombinationsAndTheNextMakesThemWithoutAPixelChanged)
{
    const std::vector<std::uint32_t> first = Scene();
    ASSERT_FALSE(fs::exists(list_)) << "the list is written when the device goes";
    Again();
    ASSERT_TRUE(fs::exists(list_));
    GlWarmStates kept;
    std::string error;
    ASSERT_TRUE(kept.Load(list_.string(), &error)) << error;
    EXPECT_GE(kept.All().size(), 4u);
    // The new device made none of them before its first frame, and all of
    // them in the frames after, none of it into the back buffer, which is
    // as a new device's is: black.
    ASSERT_NE(Gl(), nullptr);
    EXPECT_EQ(Gl()->StatesToMake(), kept.All().size());
    ASSERT_TRUE(PresentUntilAllMade()) << Gl()->StatesToMake() << " listed combination(s) never made";
    for (std::uint32_t p : Pixels()) ASSERT_EQ(p & 0xFFFFFF, 0u);
    EXPECT_EQ(Scene(), first);
    // The same draws again meet nothing new, so the list stays as it was.
    const auto written = fs::last_write_time(list_);
    const auto size = fs::file_size(list_);
    Again();
    EXPECT_EQ(fs::last_write_time(list_), written);
    EXPECT_EQ(fs::file_size(list_), size);
}

// The first frames draw before the list is made: each draw makes what it
// needs itself (the worker passes by what it had not begun), a reset and
// the device's end while the worker runs cut nothing short, and the list
// is still all made.
TEST_F(GlWarmUp, DrawsBeforeTheListIsMadeDrawRightAndTheListIsStillAllMade)
{
    const std::vector<std::uint32_t> first = Scene();
    Again();
    ASSERT_NE(Gl(), nullptr);
    const std::size_t listed = Gl()->StatesToMake();
    ASSERT_GE(listed, 4u);
    EXPECT_EQ(Scene(), first);
    GpuPresentParameters pp = Parameters();
    ASSERT_EQ(device_->Reset(&pp), kGpuOk);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    device_->SetRenderState(kRsCullMode, kCullNone);
    EXPECT_EQ(Scene(), first);
    ASSERT_TRUE(PresentUntilAllMade()) << Gl()->StatesToMake() << " of " << listed << " never made";
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    EXPECT_EQ(Scene(), first);
    // Released at once, its worker still busy: the thread is stopped and
    // joined, its context and window gone (the sanitizer build says so).
    Again();
    device_->Release();
    device_ = nullptr;
    Again();
    EXPECT_EQ(Scene(), first);
}

// The first frame that goes to the window as a black clear, while a list
// is being made, is followed by the device making its own copy into the
// window (the first frame that draws would wait for it otherwise): the
// window still shows black, and the next frame that draws shows as drawn.
TEST_F(GlWarmUp, TheFirstBlackFrameMakesTheWindowCopyAndLeavesTheWindowBlack)
{
    Scene();
    Again();
    ASSERT_NE(Gl(), nullptr);
    ASSERT_GT(Gl()->StatesToMake(), 0u);
    const auto windowWrong = [&](std::uint32_t colour, int x0, int x1) {
        int w = 0, h = 0;
        const std::vector<std::uint32_t> window = Gl()->ReadWindow(&w, &h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += (window[y * w + x] & 0xFFFFFF) != (x >= x0 && x < x1 ? colour : 0u) ? 1 : 0;
        return wrong;
    };
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kGpuOk);
    ASSERT_EQ(device_->Present(nullptr), kGpuOk);
    EXPECT_TRUE(Gl()->CopiedAFrame());
    EXPECT_EQ(windowWrong(0, 0, 0), 0);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kGpuOk);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    device_->SetRenderState(kRsCullMode, kCullNone);
    Quad(8, 0, 16, 48, 0xFFFFFFFF);
    ASSERT_EQ(device_->Present(nullptr), kGpuOk);
    EXPECT_EQ(windowWrong(0xFFFFFF, 8, 16), 0);
    ASSERT_TRUE(PresentUntilAllMade()) << Gl()->StatesToMake() << " listed combination(s) never made";
}

TEST_F(GlWarmUp, AfterAResetTheKeptProgramsDrawTheSame)
{
    const std::vector<std::uint32_t> before = Scene();
    GpuPresentParameters pp = Parameters();
    ASSERT_EQ(device_->Reset(&pp), kGpuOk);
    for (std::uint32_t p : Pixels()) ASSERT_EQ(p & 0xFFFFFF, 0u);
    device_->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    device_->SetRenderState(kRsCullMode, kCullNone);
    EXPECT_EQ(Scene(), before);
}

TEST_F(GlWarmUp, ADamagedListIsLeftAsideAndTheDeviceDrawsAllTheSame)
{
    const std::vector<std::uint32_t> first = Scene();
    device_->Release();
    device_ = nullptr;
    Write(list_, "KESTGLW1\x05\x00\x00\x00garbage");
    Again();
    EXPECT_EQ(Scene(), first);
}

// A list shipped with a program is read before the device's own and never
// written: what the run meets beyond both goes to the last one only.
TEST_F(GlWarmUp, EveryListIsReadAndOnlyTheLastKeepsWhatTheRunMet)
{
    const std::vector<std::uint32_t> first = Scene();
    Again();  // list_ now holds the scene's combinations
    const fs::path shipped = dir_ / "shipped", own = dir_ / "own";
    fs::copy_file(list_, shipped);
    const auto Read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string complete = Read(shipped);

    // The shipped list holds the scene: nothing new, nothing written.
    setenv("KEST_GL_STATES", (shipped.string() + ":" + own.string()).c_str(), 1);
    Again();
    EXPECT_EQ(Scene(), first);
    Again();
    EXPECT_FALSE(fs::exists(own));

    // A shipped list without them: they go to the device's own list.
    const GlWarmState none[1] = {};
    Write(shipped, Bytes(none, 0, 0));
    Again();
    EXPECT_EQ(Scene(), first);
    Again();
    EXPECT_EQ(Read(shipped), Bytes(none, 0, 0));
    EXPECT_EQ(Read(own), complete);

    // A ':' at the end: the lists are read and none is written.
    fs::remove(own);
    setenv("KEST_GL_STATES", (shipped.string() + ":").c_str(), 1);
    Again();
    EXPECT_EQ(Scene(), first);
    Again();
    EXPECT_EQ(Read(shipped), Bytes(none, 0, 0));
    EXPECT_FALSE(fs::exists(own));
}

// The device's own list damaged behind a complete shipped one: the run meets
// nothing new, and still leaves its own list readable again.
TEST_F(GlWarmUp, ADamagedOwnListIsReplacedWhenAnEarlierListLeavesNothingToLearn)
{
    Scene();
    Again();
    const fs::path own = dir_ / "own";
    Write(own, "KESTGLW1\x05\x00\x00\x00garbage");
    setenv("KEST_GL_STATES", (list_.string() + ":" + own.string()).c_str(), 1);
    Again();
    device_->Release();
    device_ = nullptr;
    GlWarmStates read, complete;
    std::string error;
    ASSERT_TRUE(read.Load(own.string(), &error)) << error;
    ASSERT_TRUE(complete.Load(list_.string(), &error)) << error;
    EXPECT_EQ(read.All().size(), complete.All().size());
}

}  // namespace
