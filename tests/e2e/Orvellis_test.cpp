// label: spine
// Whole runs of the real program, headless: the offscreen video driver,
// the virtual clock, and the log written where the test says.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

    // Runs the program with these variables set (over the defaults here; a
    // bare "NAME" leaves NAME out); its exit code (-1 when it did not end
    // normally). Its standard error is kept in Stderr().
    int Run(std::vector<std::string> variables)
    {
        std::vector<std::string> given = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                          "XDG_RUNTIME_DIR=" + folder_, "KEST_CLOCK=virtual",
                                          "KEST_LOG=" + folder_ + "/run"};
        given.insert(given.end(), variables.begin(), variables.end());
        const auto nameOf = [](const std::string& v) { return v.substr(0, v.find('=')); };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("KEST_", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0)
                continue;
            if (std::any_of(given.begin(), given.end(), [&](const std::string& g) { return nameOf(g) == nameOf(v); }))
                continue;
            env.push_back(v);
        }
        for (std::size_t i = 0; i < given.size(); ++i) {
            const std::string name = nameOf(given[i]);
            const bool later = std::any_of(given.begin() + i + 1, given.end(),
                                           [&](const std::string& g) { return nameOf(g) == name; });
            if (!later && given[i].find('=') != std::string::npos) env.push_back(given[i]);
        }
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);

        std::string program = ProgramPath();
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errPath = folder_ + "/stderr.txt";
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!startIn_.empty()) posix_spawn_file_actions_addchdir_np(&actions, startIn_.c_str());
        pid_t pid;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        if (whileRunning_) whileRunning_(pid);
        int status = 0;
        waitpid(pid, &status, 0);
        stderr_ = ReadAll(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadAll(folder_ + "/run.html"); }
    const std::string& Stderr() const { return stderr_; }

    std::string folder_;
    std::string startIn_;  // the folder the program starts in; empty: the test's own
    std::function<void(pid_t)> whileRunning_;  // called once the program is started
    std::string stderr_;
};

TEST_F(OrvellisRun, RunsItsFramesAtSixtyAndShutsDownInOrder)
{
    EXPECT_EQ(Run({"KEST_FRAMES=120"}), 0) << Stderr();
    EXPECT_NE(Stderr().find("KEST_FRAMES: 120 frames, 16.667 ms a frame"), std::string::npos) << Stderr();
    // The one box of a plain run is the title's screen-mode question.
    const std::string question = "[message box 0x04] " + plat::Cp932ToUtf8("スクリーンモード");
    EXPECT_NE(Stderr().find(question), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find("[message box"), Stderr().find(question)) << Stderr();
    EXPECT_EQ(Stderr().find("[message box", Stderr().find(question) + 1), std::string::npos) << Stderr();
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
    EXPECT_EQ(Run({"KEST_FRAMES=20", "KEST_GPU=gl", "KEST_SHOT=" + folder_ + ":1"}), 0) << Stderr();
    // The first frame is the title under its fade square, still opaque.
    const std::string png = ReadAll(folder_ + "/shot_000001.png");
    ASSERT_FALSE(png.empty()) << Stderr();
    plat::Image image;
    plat::ImageInfo info{};
    ASSERT_EQ(plat::DecodeImageFromFileInMemory(png.data(), png.size(), &image, &info), 0u);
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    for (std::uint32_t pixel : image.pixels) ASSERT_EQ(pixel & 0x00FFFFFF, 0u);
    EXPECT_NE(Log().find("Kest3Dクラスの起動"), std::string::npos);
}

// The engine moves to its program's folder at its start; the files the
// variables name are still where the person who started it meant them.
TEST_F(OrvellisRun, RelativePathsInTheVariablesAreTakenFromTheFolderItStartedIn)
{
    std::filesystem::create_directory(folder_ + "/shots");
    std::ofstream(folder_ + "/input.txt") << "30 press Escape\n";
    startIn_ = folder_;
    EXPECT_EQ(Run({"KEST_FRAMES=600", "KEST_GPU=gl", "KEST_SHOT=shots:1,2", "KEST_INPUT=input.txt",
                   "KEST_LOG=relative"}),
              0)
        << Stderr();
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/shots/shot_000002.png")) << Stderr();
    EXPECT_NE(ReadAll(folder_ + "/relative.html").find("KestConsoleクラスの解放"), std::string::npos);
    EXPECT_EQ(Stderr().find("KEST_FRAMES"), std::string::npos) << Stderr();  // the script's Escape ended it
    // A shot into a folder that is not there is said.
    EXPECT_EQ(Run({"KEST_FRAMES=5", "KEST_GPU=gl", "KEST_SHOT=missing:1"}), 0) << Stderr();
    EXPECT_NE(Stderr().find("KEST_SHOT: cannot write " + folder_ + "/missing/shot_000001.png"), std::string::npos)
        << Stderr();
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

// Ctrl-C, a kill and the terminal closing end the game as closing its
// window does, with its clean end; a hang-up the starter ignores (nohup)
// is ignored.
TEST_F(OrvellisRun, SignalsToEndItEndItAsClosingTheWindowDoes)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove(folder_ + "/run.html");  // the last run's start is not this one's
        whileRunning_ = [&](pid_t pid) {
            bool started = false;
            for (int i = 0; i < 2000 && !started; ++i) {
                started = Log().find("アプリケーション開始") != std::string::npos;
                if (!started) usleep(5000);
            }
            EXPECT_TRUE(started) << "the game's log never showed its start";
            kill(pid, signal);
        };
        EXPECT_EQ(Run({"KEST_FRAMES=3000"}), 0) << Stderr();
        EXPECT_EQ(Stderr().find("KEST_FRAMES"), std::string::npos);  // ended long before the limit
        EXPECT_NE(Log().find("KestConsoleクラスの解放"), std::string::npos);
    }
    // Ignored by the starter, the hang-up changes nothing: the frames run out.
    std::filesystem::remove(folder_ + "/run.html");
    whileRunning_ = [&](pid_t pid) {
        for (int i = 0; i < 2000 && Log().find("アプリケーション開始") == std::string::npos; ++i) usleep(5000);
        kill(pid, SIGHUP);
    };
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &old);  // inherited by the program
    const int code = Run({"KEST_FRAMES=60"});
    sigaction(SIGHUP, &old, nullptr);
    EXPECT_EQ(code, 0) << Stderr();
    EXPECT_NE(Stderr().find("KEST_FRAMES"), std::string::npos) << Stderr();
}

TEST_F(OrvellisRun, ASecondCopyIsRefused)
{
    // The first copy holds the per-user lock named after the title.
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    plat::InstanceLock* first = plat::CreateInstanceLock("ORVELLIS");
    ASSERT_TRUE(plat::TryInstanceLock(first));
    EXPECT_EQ(Run({"KEST_FRAMES=10"}), 1);  // a failed start says so
    plat::CloseInstanceLock(first);
    EXPECT_NE(Stderr().find("ERROR: " + plat::Cp932ToUtf8("２重起動は許可されてません")), std::string::npos)
        << Stderr();
    EXPECT_EQ(Stderr().find("KEST_FRAMES"), std::string::npos);  // no frame ran
}

// The lock lives in the user's own folder; one another user made, a link
// or a folder anyone may write is refused, and a lock that cannot be made
// at all is said as it is, not taken for a second copy.
TEST_F(OrvellisRun, TheLockFolderIsTheUsersOwn)
{
    const std::string home = folder_ + "/home";
    const std::string open = folder_ + "/open";
    const std::string elsewhere = folder_ + "/elsewhere";
    for (const std::string& f : {home + "/.cache", open, elsewhere}) std::filesystem::create_directories(f);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    const std::string refused = plat::Cp932ToUtf8("起動確認用のロックファイルを作成できません");
    const std::string second = plat::Cp932ToUtf8("２重起動は許可されてません");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> variables;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {"a runtime folder anyone may write: the home folder's instead",
         [] {},
         {"XDG_RUNTIME_DIR=" + open, "HOME=" + home},
         0,
         "not a private folder"},
        {"no runtime folder", [] {}, {"XDG_RUNTIME_DIR", "HOME=" + home}, 0, ""},
        {"the lock folder is a link",
         [&] { std::filesystem::create_directory_symlink(elsewhere, home + "/.cache/kest"); },
         {"XDG_RUNTIME_DIR", "HOME=" + home},
         1,
         "is a link"},
        {"no home folder", [] {}, {"XDG_RUNTIME_DIR", "HOME=" + folder_ + "/none"}, 1, "lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home + "/.cache/kest");
        c.arrange();
        std::vector<std::string> variables = c.variables;
        variables.push_back("KEST_FRAMES=5");
        EXPECT_EQ(Run(variables), c.exitCode) << Stderr();
        EXPECT_NE(Stderr().find(c.said), std::string::npos) << Stderr();
        EXPECT_EQ(Stderr().find(second), std::string::npos) << Stderr();
        if (c.exitCode == 0) {
            EXPECT_TRUE(std::filesystem::exists(home + "/.cache/kest/ORVELLIS.lock"));
        } else {
            EXPECT_NE(Stderr().find("ERROR: " + refused), std::string::npos) << Stderr();
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(open));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    // Made first by another user: refused (only root can stage that).
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
    std::filesystem::remove_all(home + "/.cache/kest");
    std::filesystem::create_directory(home + "/.cache/kest");
    ASSERT_EQ(chown((home + "/.cache/kest").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Run({"XDG_RUNTIME_DIR", "HOME=" + home, "KEST_FRAMES=5"}), 1);
    EXPECT_NE(Stderr().find("belongs to another user"), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find(second), std::string::npos) << Stderr();
}

// Without a display and without a video driver chosen on purpose there is
// no window anyone could see: a failed start, said in words, not a game
// running invisibly.
TEST_F(OrvellisRun, NoDisplayIsAFailedStart)
{
    EXPECT_EQ(Run({"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "KEST_FRAMES=30"}), 1) << Stderr();
    EXPECT_NE(Stderr().find("no display could be opened"), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("ERROR: " + plat::Cp932ToUtf8("ウィンドウ生成に失敗")), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find("KEST_FRAMES"), std::string::npos);  // no frame ran
}

// Failures the run survives still leave a line where a person sees it:
// without a log, on standard error.
TEST_F(OrvellisRun, SilentFailuresLeaveALine)
{
    EXPECT_EQ(Run({"KEST_LOG", "KEST_MISSING_LIBRARY=Virel.dll", "KEST_FRAMES=10"}), 0) << Stderr();
    EXPECT_NE(Stderr().find(plat::Cp932ToUtf8("OggVorbisドライバーを読み込めません")), std::string::npos) << Stderr();

    EXPECT_EQ(Run({"KEST_LOG=" + folder_ + "/none/run", "KEST_FRAMES=10"}), 0) << Stderr();
    EXPECT_NE(Stderr().find("log: cannot create " + folder_ + "/none/run.html"), std::string::npos) << Stderr();
}

// KEST_LOG=- puts the log's lines on standard error in UTF-8 as the run
// goes, and writes no file.
TEST_F(OrvellisRun, LogOnStandardErrorShowsItsLinesAsTheyAreWritten)
{
    EXPECT_EQ(Run({"KEST_LOG=-", "KEST_FRAMES=10"}), 0) << Stderr();
    const std::string& err = Stderr();
    const std::size_t boot = err.find("== " + plat::Cp932ToUtf8("KestTextureクラスの初期化") + " ==\n");
    EXPECT_NE(boot, std::string::npos) << err;
    const std::size_t load = err.find("KestTexture::CreateFromFile");
    EXPECT_NE(load, std::string::npos) << err;
    EXPECT_LT(boot, load);
    // One creation a line, even where the log writes no break between them.
    const std::string texture = "KestTexture::CreateFromFile : [ Logo.png ] : ";
    const std::size_t logo = err.find("\n" + texture);
    EXPECT_NE(logo, std::string::npos) << err;
    EXPECT_NE(err.find("Success\n", logo), std::string::npos) << err;
    // The frames' pace comes after the lines of the run, the end's headings after it.
    const std::size_t pace = err.find("KEST_FRAMES: 10 frames");
    EXPECT_LT(load, pace);
    EXPECT_NE(err.find("== " + plat::Cp932ToUtf8("KestFileクラスの解放") + " ==", pace), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/-.html"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ProgramPath()).parent_path() / "-.html"));
}

}  // namespace
