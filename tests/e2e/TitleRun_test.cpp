// label: e2e
// The real program, headless on the virtual clock with scripted keys, in a
// folder of its own (so that its score file is the test's): it opens on the
// title, shows the high scores after the idle time, comes back to the title
// and ends from the menu's exit row. The title and the table are compared
// with the e2e reference pictures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameReference.h"
#include "platform/d3dx/PlatImage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder()
{
    // The tests run from build/tests; the program is build/orvellis.
    return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

fs::path ReferenceFolder()
{
    return E2eReferenceFolder();
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool Decode(const fs::path& path, plat::Image* image)
{
    const std::string png = ReadAll(path);
    plat::ImageInfo info{};
    return !png.empty() && plat::DecodeImageFromFileInMemory(png.data(), png.size(), image, &info) == 0u;
}

// The share of pixels whose colour differs from the reference by more than
// a small step in any channel.
double DifferentShare(const plat::Image& a, const plat::Image& b)
{
    if (a.width != b.width || a.height != b.height) return 1.0;
    size_t different = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int ca = static_cast<int>((a.pixels[i] >> shift) & 0xFF);
            const int cb = static_cast<int>((b.pixels[i] >> shift) & 0xFF);
            if (std::abs(ca - cb) > 24) {
                ++different;
                break;
            }
        }
    }
    return static_cast<double>(different) / static_cast<double>(a.pixels.size());
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TitleRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvellis-title-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The program finds its data, its driver and "ed/" beside itself.
        const fs::path build = BuildFolder();
        for (const char* file : {"orvellis", "libVirel.so"}) {
            std::error_code linked;
            fs::create_hard_link(build / file, folder_ / file, linked);
            if (linked) fs::copy_file(build / file, folder_ / file);
        }
        ASSERT_TRUE(fs::exists(build / "data.bin")) << "the game data is made by the build";
        fs::create_directory_symlink(build / "data", folder_ / "data");
        fs::create_symlink(build / "data.bin", folder_ / "data.bin");
        fs::create_directory(folder_ / "ed");
    }
    void TearDown() override { fs::remove_all(folder_); }

    int Run(const std::vector<std::string>& variables)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("KEST_", 0) != 0 && v.rfind("SDL_", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.push_back(v);
        }
        for (const char* v : {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "KEST_CLOCK=virtual", "KEST_GPU=gl",
                              "KEST_MSGBOX=auto"})
            env.push_back(v);
        env.push_back("XDG_RUNTIME_DIR=" + folder_.string());
        env.push_back("KEST_LOG=" + (folder_ / "run").string());
        // A variable given here takes the place of the default of its name.
        for (const std::string& v : variables) {
            const std::string name = v.substr(0, v.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            env.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);

        std::string program = (folder_ / "orvellis").string();
        std::vector<std::string> command = launcher_;
        command.push_back(program);
        std::vector<char*> argv;
        for (std::string& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errPath = (folder_ / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        stderr_ = ReadAll(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder_;
    std::string stderr_;
    // What the program is started through (another user's, say).
    std::vector<std::string> launcher_;
};

// The title opens at frame 0 and shows the table from frame 2060; the table
// gives way to the title again at frame 3121. There the logo is skipped, the
// cursor goes down to the exit row, and it is confirmed. The whole course
// runs on the null device, which draws nothing, so that it costs little; the
// two pictures are taken from runs on the real device that end at them.
TEST_F(TitleRun, TitleThenHighScoresThenTitleAgainThenExitFromTheMenu)
{
    std::ofstream(folder_ / "input.txt") << "3300 down Z\n3303 up Z\n"
                                            "3500 down Down\n3503 up Down\n"
                                            "3520 down Down\n3523 up Down\n"
                                            "3540 down Z\n3543 up Z\n";
    EXPECT_EQ(Run({"KEST_INPUT=" + (folder_ / "input.txt").string(), "KEST_FRAMES=5000", "KEST_GPU=null"}), 0)
        << stderr_;
    EXPECT_EQ(stderr_.find("KEST_FRAMES:"), std::string::npos) << stderr_;  // the menu ended it

    const std::string log = ReadAll(folder_ / "run.html");
    EXPECT_EQ(Count(log, "[ TitleBack1.png ]"), 2u);
    EXPECT_EQ(Count(log, "[ HighScore.png ]"), 1u);
    EXPECT_NE(log.find("Title.ogg"), std::string::npos);
    EXPECT_EQ(log.find("MemoryLeak"), std::string::npos);
    // The first title made the score file with its defaults.
    EXPECT_EQ(fs::file_size(folder_ / "ed" / "Score.dat"), 80u);
}

// A copy installed where its player may not write: the program's "ed/" is
// read-only, so the title makes the score table in the player's own data
// folder ($XDG_DATA_HOME/orvellis, else ~/.local/share/orvellis) and the
// shipped table stays as it was. Root may write anywhere, so as root the
// program runs as the user nobody.
TEST_F(TitleRun, ACopyThePlayerCannotWriteIntoKeepsTheScoresInThePlayersDataFolder)
{
    const fs::path home = folder_ / "home";
    fs::create_directory(home);
    std::ofstream(folder_ / "ed" / "Score.dat", std::ios::binary) << std::string(80, '\x01');
    if (geteuid() == 0) {
        ASSERT_TRUE(fs::exists("/usr/bin/setpriv"));
        // A root folder shut to other users (a chroot made by a build tool
        // may be 0700) leaves nobody unable to start any program at all.
        if (std::system("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true 2>/dev/null") != 0)
            GTEST_SKIP() << "the user nobody cannot start a program on this machine";
        ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
        launcher_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(home, fs::perms::owner_all);
    fs::permissions(folder_ / "ed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::vector<std::string> common = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string(),
                                             "KEST_LOG=" + (home / "run").string(), "KEST_GPU=null",
                                             "KEST_FRAMES=120"};
    struct Case {
        const char* dataHome;  // XDG_DATA_HOME, or none
        const char* table;     // where the table goes, under the home folder
    };
    for (const Case& c : {Case{nullptr, ".local/share/orvellis/Score.dat"}, Case{"data", "data/orvellis/Score.dat"}}) {
        SCOPED_TRACE(c.table);
        std::vector<std::string> variables = common;
        // Set empty, XDG_DATA_HOME counts as not set.
        variables.push_back(std::string("XDG_DATA_HOME=") + (c.dataHome ? (home / c.dataHome).string() : ""));
        EXPECT_EQ(Run(variables), 0) << stderr_;
        EXPECT_EQ(stderr_.find("書き込み不能"), std::string::npos) << stderr_;
        std::error_code error;
        EXPECT_EQ(fs::file_size(home / c.table, error), 80u) << error.message();
    }
    EXPECT_EQ(ReadAll(folder_ / "ed" / "Score.dat"), std::string(80, '\x01'));
    fs::permissions(folder_ / "ed", fs::perms::owner_all);
}

struct Shot {
    const char* name;
    int frame;
    const char* file;
    const char* reference;
};

class TitleRunShot : public TitleRun, public ::testing::WithParamInterface<Shot> {};

// The logo, the title after it, and the table shown after the title's idle
// time.
TEST_P(TitleRunShot, TheFrameMatchesItsReference)
{
    const Shot& s = GetParam();
    const std::string frames = "KEST_FRAMES=" + std::to_string(s.frame + 1);
    const std::string shots = "KEST_SHOT=" + folder_.string() + ":" + std::to_string(s.frame);
    Run({frames, shots});
    plat::Image shot, reference;
    ASSERT_TRUE(Decode(folder_ / s.file, &shot)) << stderr_;
    const bool known = Decode(ReferenceFolder() / s.reference, &reference);
    const double share = known ? DifferentShare(shot, reference) : 1.0;
    const fs::path kept = fs::temp_directory_path() / s.reference;
    if (share >= 0.01) fs::copy_file(folder_ / s.file, kept, fs::copy_options::overwrite_existing);
    EXPECT_LT(share, 0.01) << "the frame differs from the reference; it is kept as " << kept;
}

INSTANTIATE_TEST_SUITE_P(Title, TitleRunShot,
                         ::testing::Values(Shot{"logo", 100, "shot_000100.png", "title_logo_0100.png"},
                                           Shot{"title", 700, "shot_000700.png", "title_0700.png"},
                                           Shot{"highscores", 2400, "shot_002400.png", "highscore_2400.png"}),
                         [](const ::testing::TestParamInfo<Shot>& info) { return std::string(info.param.name); });

}  // namespace
