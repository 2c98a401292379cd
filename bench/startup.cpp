// The program's start to its first title frame, headless, with the built
// data set in place: build/orvellis is started (SDL's offscreen driver,
// the sound on SDL's dummy output, the real clock) with KEST_FRAMES=1 and
// KEST_SHOT asking for a picture of frame 1, and the time from the spawn to
// the moment the picture's file is made is taken (inotify on its folder):
// the device reads the frame before it goes and makes the file once the
// frame is in the window, so that is when the first frame is shown. The
// time to the program's end is taken too. The gl device reads the state list
// the game ships (KEST_GL_STATES names others) and keeps none.
//
// Two kinds of start are timed: a player's first run, each with a cache
// folder of its own and empty (XDG_CACHE_HOME: Mesa's shader cache has
// nothing), and later runs, which share one cache folder filled by a start
// before them. Each is reported as fastest, median and slowest, with the
// machine's load. The floor program (bench_startup_floor: SDL2, a GL 3.3
// context, one textured, blended draw into a frame texture and a shader
// copy of it into the window) is started in the same loop, both kinds of
// start alike, and each of the game's medians is given as a ratio to the
// floor's. Pinned to two cores as a player's machine would be:
//
//     taskset -c 2,3 build/bench_startup [RUNS] [FRAME]   (default 5 of each, frame 1)
//
// FRAME times the game to a later frame than its first (the floor's is
// always its one frame): the title's first frames are black under its
// fades, and 4 is the first in which the logo shows, the frame a player
// sees first.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Run {
    double shot = -1, end = -1;
};

// One start of the program with `cache` as its cache folder; the times in
// seconds from the spawn.
Run StartOnce(const std::string& program, const std::string& folder, const std::string& cache, int frame)
{
    Run run;
    const std::string shots = folder + "/shots";
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    const int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, shots.c_str(), IN_CREATE) < 0) return run;

    std::vector<std::string> env;
    // Mesa's cache goes where the cache folder says, always on.
    for (char** e = environ; *e; ++e) {
        if (strncmp(*e, "XDG_CACHE_HOME=", 15) != 0 && strncmp(*e, "MESA_SHADER_CACHE", 17) != 0 &&
            strncmp(*e, "MESA_GLSL_CACHE", 15) != 0)
            env.emplace_back(*e);
    }
    env.push_back("XDG_CACHE_HOME=" + cache);
    for (const char* v : {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "KEST_MSGBOX=auto"})
        env.emplace_back(v);
    env.push_back("KEST_FRAMES=" + std::to_string(frame));
    env.push_back("KEST_SHOT=" + shots + ":" + std::to_string(frame));
    env.push_back("XDG_RUNTIME_DIR=" + folder);  // a lock of its own beside a running game
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};

    // Its output goes nowhere: the message box line and the pace line.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const std::string dir = std::filesystem::path(program).parent_path().string();
    const double start = Now();
    pid_t pid = -1;
    // The program finds its data beside itself; its own folder is its
    // working folder as when started from there.
    std::filesystem::current_path(dir);
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        close(watch);
        return run;
    }
    int status = 0;
    while (true) {
        pollfd p{watch, POLLIN, 0};
        if (run.shot < 0 && poll(&p, 1, 1) > 0) {
            char events[4096];
            if (read(watch, events, sizeof events) > 0) run.shot = Now() - start;
        }
        const pid_t done = waitpid(pid, &status, run.shot < 0 ? WNOHANG : 0);
        if (done == pid) {
            run.end = Now() - start;
            char events[4096];
            if (run.shot < 0 && read(watch, events, sizeof events) > 0) run.shot = run.end;  // seen only at the end
            break;
        }
    }
    close(watch);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run.end = -1;
    return run;
}

struct Figures {
    std::vector<double> shots, ends;
};

void Report(const char* kind, const Figures& f)
{
    std::vector<double> shots = f.shots;
    std::sort(shots.begin(), shots.end());
    std::printf(
        "%s, %zu starts: its frame shown after %.1f / %.1f / %.1f ms (fastest / median / "
        "slowest), program ended after %.1f ms (median)\n",
        kind, shots.size(), shots.front() * 1e3, Median(shots) * 1e3, shots.back() * 1e3, Median(f.ends) * 1e3);
}

// The starts of one program: a first run and a later run for each round.
struct Starts {
    std::string program;
    Figures first, later;
};

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int frame = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    const std::filesystem::path here = std::filesystem::path(self).parent_path();
    Starts game{(here / "orvellis").string(), {}, {}}, floor{(here / "bench_startup_floor").string(), {}, {}};
    setenv("KEST_GL_STATES", KEST_SHIPPED_STATES ":", 0);
    char pattern[] = "/tmp/orvellis-start-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    double load[3] = {};
    const bool loaded = getloadavg(load, 3) == 3;
    // A first run and a later run of the game and of the floor, alternating,
    // so that the machine's load falls on all alike; each one's later runs
    // have a cache of their own, filled first.
    bool ok = true;
    for (Starts* s : {&game, &floor})
        ok = ok && StartOnce(s->program, folder, folder + "/later-" + s->program.substr(s->program.rfind('/') + 1),
                             s == &game ? frame : 1)
                           .end >= 0;
    for (int i = 0; ok && i < runs; ++i) {
        for (Starts* s : {&game, &floor}) {
            const std::string name = s->program.substr(s->program.rfind('/') + 1);
            const std::string fresh = folder + "/first-" + name + "-" + std::to_string(i);
            const std::string shared = folder + "/later-" + name;
            for (auto [figures, cache] : {std::pair{&s->first, fresh}, std::pair{&s->later, shared}}) {
                const Run r = StartOnce(s->program, folder, cache, s == &game ? frame : 1);
                if (r.shot < 0 || r.end < 0) {
                    std::fprintf(stderr, "run %d: %s did not show its first frame and end (%.3f, %.3f)\n", i,
                                 name.c_str(), r.shot, r.end);
                    ok = false;
                    break;
                }
                figures->shots.push_back(r.shot);
                figures->ends.push_back(r.end);
            }
            std::filesystem::remove_all(fresh);
        }
    }
    std::filesystem::remove_all(folder);
    if (!ok) return 1;
    std::printf("%s to its frame %d, state list %s\n", game.program.c_str(), frame, std::getenv("KEST_GL_STATES"));
    Report("first run (empty caches)", game.first);
    Report("later run (caches filled)", game.later);
    Report("floor, first run", floor.first);
    Report("floor, later run", floor.later);
    std::printf("the game's median over the floor's: first run %.2fx, later run %.2fx\n",
                Median(game.first.shots) / Median(floor.first.shots),
                Median(game.later.shots) / Median(floor.later.shots));
    if (loaded) std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
