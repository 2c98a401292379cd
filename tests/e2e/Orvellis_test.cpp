// label: spine
// Whole runs of the real program, headless: the offscreen video driver,
// the virtual clock, and the log written where the test says.
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KestSpineEnv.h"
#include "platform/d3dx/PlatImage.h"
#include "platform/os/PlatInstanceLock.h"
#include "platform/os/PlatText.h"

extern char** environ;

namespace {

std::string ProgramPath()
{
    // The tests run from build/tests; the program is build/orvellis.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "orvellis";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class OrvellisRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kest-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Runs the program with these variables added; its exit code (-1 when
    // it did not end normally). Its standard error is kept in Stderr().
    int Run(std::vector<std::string> variables)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("KEST_", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("SDL_VIDEODRIVER=offscreen");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("XDG_RUNTIME_DIR=" + folder_);
        env.push_back("KEST_CLOCK=virtual");
        env.push_back("KEST_LOG=" + folder_ + "/run");
        for (std::string& v : variables) env.push_back(std::move(v));
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);

        std::string program = ProgramPath();
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errPath = folder_ + "/stderr.txt";
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        stderr_ = ReadAll(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadAll(folder_ + "/run.html"); }
    const std::string& Stderr() const { return stderr_; }

    std::string folder_;
    std::string stderr_;
};

TEST_F(OrvellisRun, RunsItsFramesAtSixtyAndShutsDownInOrder)
{
    EXPECT_EQ(Run({"KEST_FRAMES=120"}), 0) << Stderr();
    EXPECT_NE(Stderr().find("KEST_FRAMES: 120 frames, 16.667 ms a frame"), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find("[message box"), std::string::npos) << Stderr();
    const std::vector<std::string> headings = KestSpine_Headings(Log());
    const auto at = [&](const char* heading) {
        return std::find(headings.begin(), headings.end(), heading) - headings.begin();
    };
    // Boot, run and shutdown in their order.
    const char* const order[] = {"システム情報",
                                 "KestMemoryクラスの初期化",
                                 "KestThreadクラスの初期化",
                                 "KestCameraクラスの初期化",
                                 "KestShaderFxクラスの初期化",
                                 "アプリケーション開始",
                                 "KestThreadクラスの解放",
                                 "KestShaderFxクラスの解放",
                                 "KestMemoryクラスの解放",
                                 "KestConsoleクラスの解放",
                                 "KestFileクラスの解放"};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i];
        EXPECT_LT(at(order[i + 1]), static_cast<long>(headings.size())) << order[i + 1];
    }
    EXPECT_EQ(headings.back(), "KestFileクラスの解放");
    EXPECT_EQ(Log().find("MemoryLeak"), std::string::npos);
    EXPECT_NE(Log().find("<TITLE>ORVELLIS</TITLE>"), std::string::npos);
}

TEST_F(OrvellisRun, TheDeviceStartsAndItsBlackFrameIsCaptured)
{
    EXPECT_EQ(Run({"KEST_FRAMES=20", "KEST_GPU=gl", "KEST_SHOT=" + folder_ + ":10"}), 0) << Stderr();
    const std::string png = ReadAll(folder_ + "/shot_000010.png");
    ASSERT_FALSE(png.empty()) << Stderr();
    plat::Image image;
    plat::ImageInfo info{};
    ASSERT_EQ(plat::DecodeImageFromFileInMemory(png.data(), png.size(), &image, &info), 0u);
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    for (std::uint32_t pixel : image.pixels) ASSERT_EQ(pixel & 0x00FFFFFF, 0u);
    EXPECT_NE(Log().find("Kest3Dクラスの起動"), std::string::npos);
}

TEST_F(OrvellisRun, EscapeEndsTheRun)
{
    std::ofstream(folder_ + "/input.txt") << "10 press Escape\n";
    EXPECT_EQ(Run({"KEST_INPUT=" + folder_ + "/input.txt", "KEST_FRAMES=600"}), 0) << Stderr();
    EXPECT_EQ(Stderr().find("KEST_FRAMES"), std::string::npos);  // ended long before the limit
    EXPECT_NE(Log().find("アプリケーション終了"), std::string::npos);
    EXPECT_NE(Log().find("KestConsoleクラスの解放"), std::string::npos);
}

TEST_F(OrvellisRun, ClosingTheWindowEndsTheRun)
{
    std::ofstream(folder_ + "/input.txt") << "5 close\n";
    EXPECT_EQ(Run({"KEST_INPUT=" + folder_ + "/input.txt", "KEST_FRAMES=600"}), 0) << Stderr();
    EXPECT_EQ(Stderr().find("KEST_FRAMES"), std::string::npos);
    EXPECT_NE(Log().find("KestConsoleクラスの解放"), std::string::npos);
}

TEST_F(OrvellisRun, ASecondCopyIsRefused)
{
    // The first copy holds the per-user lock named after the title.
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    plat::InstanceLock* first = plat::CreateInstanceLock("ORVELLIS");
    ASSERT_TRUE(plat::TryInstanceLock(first));
    EXPECT_EQ(Run({"KEST_FRAMES=10"}), 0);
    plat::CloseInstanceLock(first);
    EXPECT_NE(Stderr().find("ERROR: " + plat::Cp932ToUtf8("２重起動は許可されてません")), std::string::npos)
        << Stderr();
    EXPECT_EQ(Stderr().find("KEST_FRAMES"), std::string::npos);  // no frame ran
}

}  // namespace
