// label: sound
#include "platform/sound/PlatSound.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/os/PlatLibrary.h"

namespace {

using plat::SoundBuffer;
using plat::SoundEvent;

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetManualSink(true);
        device = plat::CreateSoundDevice();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        for (SoundBuffer* b : buffers) b->Release();
        device->Release();
    }
    SoundBuffer* Mono16(const std::vector<int16_t>& samples, uint32_t rate = plat::kMixRate)
    {
        const plat::SoundFormat format = {1, 1, rate, rate * 2, 2, 16};
        SoundBuffer* b = nullptr;
        EXPECT_TRUE(device->CreateBuffer({plat::kBufferNotify, uint32_t(samples.size() * 2), &format}, &b));
        void* p = nullptr;
        uint32_t n = 0;
        EXPECT_TRUE(b->Lock(0, uint32_t(samples.size() * 2), &p, &n, nullptr, nullptr));
        std::memcpy(p, samples.data(), n);
        b->Unlock(p, n, nullptr, 0);
        buffers.push_back(b);
        return b;
    }
    static std::vector<int16_t> Left(uint32_t frames)
    {
        std::vector<int16_t> out(2 * frames), left(frames);
        plat::PullManualSink(out.data(), frames);
        for (uint32_t i = 0; i < frames; ++i) left[i] = out[2 * i];
        return left;
    }
    static bool Signalled(SoundEvent* e) { return SoundEvent::WaitAny(&e, 1, 0) == 0; }

    plat::SoundDevice* device = nullptr;
    std::vector<SoundBuffer*> buffers;
};

TEST_F(MixerTest, NotificationsFireWhenTheCursorPassesAndOnStop)
{
    SoundBuffer* b = Mono16({1, 2, 3, 4, 5, 6, 7, 8});
    SoundEvent* atZero = SoundEvent::Create();
    SoundEvent* atHalf = SoundEvent::Create();
    SoundEvent* onStop = SoundEvent::Create();
    const plat::NotifyPosition positions[] = {{0, atZero}, {8, atHalf}, {plat::kNotifyStop, onStop}};
    ASSERT_TRUE(b->SetNotificationPositions(3, positions));
    ASSERT_TRUE(b->Play(true));
    EXPECT_FALSE(b->SetNotificationPositions(3, positions));  // not while playing

    // Play from the start passes offset 0 at once, as the device does: a
    // stream's first wake-up comes as its first half starts to play.
    EXPECT_EQ(Left(3), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(Signalled(atZero));
    EXPECT_FALSE(Signalled(atHalf));
    Left(1);
    EXPECT_TRUE(Signalled(atHalf));
    EXPECT_FALSE(Signalled(atZero));
    EXPECT_EQ(Left(5), (std::vector<int16_t>{5, 6, 7, 8, 1}));
    EXPECT_TRUE(Signalled(atZero));
    EXPECT_FALSE(Signalled(onStop));

    ASSERT_TRUE(b->Stop());
    EXPECT_TRUE(Signalled(onStop));
    uint32_t play = 0;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 2u);  // the stop keeps the position
    b->Play(false);
    EXPECT_EQ(Left(8), (std::vector<int16_t>{2, 3, 4, 5, 6, 7, 8, 0}));
    EXPECT_TRUE(Signalled(onStop));  // a one-shot that ends signals its stop
    EXPECT_FALSE(b->IsPlaying());

    b->SetNotificationPositions(0, nullptr);
    for (SoundEvent* e : {atZero, atHalf, onStop}) SoundEvent::Destroy(e);
}

TEST_F(MixerTest, LockWrapsIntoTwoParts)
{
    SoundBuffer* b = Mono16(std::vector<int16_t>(8, 0));
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(b->Lock(12, 8, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    EXPECT_FALSE(b->Lock(12, 8, &p1, &n1, nullptr, nullptr));
    EXPECT_FALSE(b->Lock(0, 17, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(b->Lock(16, 1, &p1, &n1, &p2, &n2));
}

TEST_F(MixerTest, FormatsFrequencyVolumeAndMixing)
{
    const plat::SoundFormat eight = {1, 1, plat::kMixRate, plat::kMixRate, 1, 8};
    SoundBuffer* b8 = nullptr;
    ASSERT_TRUE(device->CreateBuffer({0, 2, &eight}, &b8));
    buffers.push_back(b8);
    void* p;
    uint32_t n;
    b8->Lock(0, 2, &p, &n, nullptr, nullptr);
    static_cast<uint8_t*>(p)[0] = 0xFF;
    static_cast<uint8_t*>(p)[1] = 0x00;
    b8->Play(false);
    EXPECT_EQ(Left(2), (std::vector<int16_t>{127 * 256, -128 * 256}));

    // Half the rate: every other output frame lies between two samples.
    SoundBuffer* slow = Mono16({0, 1000, 2000}, plat::kMixRate / 2);
    slow->Play(false);
    EXPECT_EQ(Left(6), (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2000}));

    // A step longer than the whole looping buffer stays inside it.
    SoundBuffer* tiny = Mono16({700}, 200000);
    tiny->Play(true);
    EXPECT_EQ(Left(4), (std::vector<int16_t>{700, 700, 700, 700}));
    tiny->Stop();

    // Two voices add; a voice at -10000 is silent.
    SoundBuffer* a = Mono16({100, 100});
    SoundBuffer* c = Mono16({20, 20});
    a->Play(false);
    c->Play(false);
    EXPECT_EQ(Left(1), (std::vector<int16_t>{120}));
    c->SetVolume(-10000);
    EXPECT_EQ(Left(1), (std::vector<int16_t>{100}));
    EXPECT_FALSE(c->SetVolume(1));
    EXPECT_FALSE(c->SetPan(10001));

    // Full-scale voices clip instead of wrapping.
    SoundBuffer* loud1 = Mono16({30000});
    SoundBuffer* loud2 = Mono16({30000});
    loud1->Play(false);
    loud2->Play(false);
    EXPECT_EQ(Left(1), (std::vector<int16_t>{32767}));

    const plat::SoundFormat bad = {3, 1, plat::kMixRate, plat::kMixRate * 4, 4, 32};
    SoundBuffer* none = nullptr;
    EXPECT_FALSE(device->CreateBuffer({0, 8, &bad}, &none));
    const plat::SoundFormat mono16 = {1, 1, plat::kMixRate, plat::kMixRate * 2, 2, 16};
    EXPECT_FALSE(device->CreateBuffer({0, 3, &mono16}, &none));  // not whole frames
}

// The device's own mix (the audio callback's path): two stereo voices add,
// volume scales both sides, pan attenuates the far side only, and the mix
// buffer is sized once, not per callback.
TEST_F(MixerTest, DeviceMixVolumePanAndOneScratchBuffer)
{
    const plat::SoundFormat stereo = {1, 2, plat::kMixRate, plat::kMixRate * 4, 4, 16};
    const auto voice = [&](int16_t left, int16_t right) {
        SoundBuffer* b = nullptr;
        EXPECT_TRUE(device->CreateBuffer({plat::kBufferPan | plat::kBufferVolume, 4, &stereo}, &b));
        void* p = nullptr;
        uint32_t n = 0;
        b->Lock(0, 4, &p, &n, nullptr, nullptr);
        const int16_t frame[2] = {left, right};
        std::memcpy(p, frame, 4);
        b->Unlock(p, n, nullptr, 0);
        b->Play(true);
        buffers.push_back(b);
        return b;
    };
    const auto mixed = [&](uint32_t frames) {
        std::vector<int16_t> out(2 * frames, 1);
        plat::MixDevice(device, out.data(), frames);
        return std::vector<int16_t>(out.end() - 2, out.end());  // the last frame
    };
    SoundBuffer* a = voice(1000, 2000);
    voice(300, -300);
    EXPECT_EQ(mixed(4), (std::vector<int16_t>{1300, 1700}));

    const struct {
        int32_t volume, pan;
        std::vector<int16_t> expected;  // a's contribution plus b's
    } cases[] = {
        {-2000, 0, {100 + 300, 200 - 300}},     // -20 dB: a tenth
        {0, 10000, {0 + 300, 2000 - 300}},      // right only
        {0, -10000, {1000 + 300, 0 - 300}},     // left only
        {0, 2000, {100 + 300, 2000 - 300}},     // right of centre: the left side at -20 dB
        {-2000, -2000, {100 + 300, 20 - 300}},  // both together
        {-10000, 0, {300, -300}},               // silent
    };
    for (const auto& c : cases) {
        a->SetVolume(c.volume);
        a->SetPan(c.pan);
        EXPECT_EQ(mixed(8), c.expected) << c.volume << " " << c.pan;
    }

    // Callback-sized blocks never enlarge the scratch buffer; one larger
    // block does once, and the same size again reuses it.
    for (int i = 0; i < 50; ++i) mixed(1024);
    EXPECT_EQ(plat::MixScratchGrowths(device), 0u);
    mixed(4096);
    EXPECT_EQ(plat::MixScratchGrowths(device), 1u);
    for (int i = 0; i < 50; ++i) mixed(i % 2 ? 4096 : 512);
    EXPECT_EQ(plat::MixScratchGrowths(device), 1u);
}

TEST(SoundDevice, FallsBackToTheDummyOutput)
{
    plat::SetManualSink(false);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    plat::SoundDevice* device = plat::CreateSoundDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    const plat::SoundFormat format = {1, 2, 22050, 88200, 4, 16};
    SoundBuffer* b = nullptr;
    ASSERT_TRUE(device->CreateBuffer({plat::kBufferVolume, 4096, &format}, &b));
    EXPECT_TRUE(b->Play(true));
    b->Release();
    device->Release();
    plat::SetManualSink(true);

    plat::FailNextDeviceCreate();
    EXPECT_EQ(plat::CreateSoundDevice(), nullptr);
}

TEST(Library, EngineNamesMapBesideTheProgram)
{
    const std::string path = plat::LibraryPath("Virel.dll");
    ASSERT_GE(path.size(), 12u);
    EXPECT_EQ(path.substr(path.size() - 12), "/libVirel.so");
    EXPECT_EQ(plat::LibraryPath("VIREL.DLL").substr(path.size() - 12), "/libVIREL.so");
    // The file's own name, and a bare one, name the same file.
    EXPECT_EQ(plat::LibraryPath("libVirel.so"), path);
    EXPECT_EQ(plat::LibraryPath("Virel"), path);
    for (const char* refused : {"", "../Virel.dll", "/tmp/Virel.dll", "a\\Virel.dll", ".dll"}) {
        EXPECT_EQ(plat::LibraryPath(refused), "") << refused;
        EXPECT_EQ(plat::LoadLibrary(refused), nullptr) << refused;
    }
    plat::Library library = plat::LoadLibrary("Virel.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(plat::GetProcAddress(library, "CreateInstanceFromHandle"), nullptr);
    EXPECT_EQ(plat::GetProcAddress(library, "NoSuchExport"), nullptr);
    plat::FreeLibrary(library);
    plat::SetMissingLibrary("virel.dll");
    EXPECT_EQ(plat::LoadLibrary("Virel.dll"), nullptr);
    plat::SetMissingLibrary(nullptr);
}

// A FIFO or a device in the library's place is refused at once: the check
// never waits for a writer. A load that still waits fails here after a
// bound, and the FIFO is then opened for writing so that the load ends.
TEST(Library, AFifoOrADeviceInItsPlaceIsRefusedWithoutWaiting)
{
    char pattern[] = "/tmp/kest-library-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/libVirel.so";
    struct Case {
        const char* what;
        bool fifo;
    };
    for (const Case c : {Case{"FIFO", true}, Case{"link to /dev/zero", false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.fifo ? mkfifo(path.c_str(), 0600) : symlink("/dev/zero", path.c_str()), 0);
        plat::SetLibraryFolder(folder.c_str());
        std::future<plat::Library> load = std::async(std::launch::async, [] { return plat::LoadLibrary("Virel.dll"); });
        if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "LoadLibrary still waits on a " << c.what << " after 5 s";
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
        }
        EXPECT_EQ(load.get(), nullptr);
        EXPECT_NE(plat::LastLibraryError().find(path + ": not a regular file"), std::string::npos)
            << plat::LastLibraryError();
        plat::SetLibraryFolder(nullptr);
        unlink(path.c_str());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
