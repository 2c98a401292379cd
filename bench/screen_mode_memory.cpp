// Memory kept by screen-mode switches: the built program (beside this tool)
// runs headless on the gl device with the virtual clock and a script that
// presses F1 every 4 frames, 0, 100 and 400 times, then runs 120 frames more.
// For each run the tool reports the resident memory at the end (sampled from
// /proc until the program exits: the last sample), the peak, and the data
// segment's heap, and the growth per switch against the run without switches.
// A switch that releases what it made keeps the three figures flat within a
// few MB.
//
//     build/bench_screen_mode_memory [program] [switches ...]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Figures {
    long lastRssKb = 0;
    long peakRssKb = 0;
    long lastHeapKb = 0;  // the [heap] mapping's resident size (the main arena)
    int status = -1;
};

std::string BesideSelf(const char* name)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    self[n] = 0;
    return (fs::path(self).parent_path() / name).string();
}

long StatusField(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    }
    return -1;
}

long HeapRss(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool inHeap = false;
    while (std::getline(in, line)) {
        if (line.find(" [heap]") != std::string::npos) {
            inHeap = true;
        } else if (inHeap && line.rfind("Rss:", 0) == 0) {
            return std::atol(line.c_str() + 4);
        }
    }
    return -1;
}

Figures Run(const std::string& program, int switches, const fs::path& folder)
{
    const fs::path script = folder / ("switches" + std::to_string(switches) + ".txt");
    {
        std::ofstream out(script);
        for (int i = 1; i <= switches; ++i) out << i * 4 << " press F1\n";
    }
    const std::string frames = "KEST_FRAMES=" + std::to_string(switches * 4 + 120);
    const std::string input = "KEST_INPUT=" + script.string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder.string();
    Figures f;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen((folder / "stderr.txt").c_str(), "w", stderr);
        std::vector<std::string> env = {frames,
                                        input,
                                        runtime,
                                        "KEST_GPU=gl",
                                        "KEST_CLOCK=virtual",
                                        "SDL_VIDEODRIVER=offscreen",
                                        "SDL_AUDIODRIVER=dummy",
                                        "KEST_MSGBOX=auto"};
        for (const std::string& v : env) putenv(const_cast<char*>(v.c_str()));
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return f;
    int status = 0;
    rusage usage{};
    for (;;) {
        const long rss = StatusField(pid, "VmRSS");
        const long heap = HeapRss(pid);
        if (rss > 0) f.lastRssKb = rss;
        if (heap >= 0) f.lastHeapKb = heap;
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        usleep(5000);
    }
    f.peakRssKb = usage.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string program = BesideSelf("orvellis");
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (end && *end == 0 && n >= 0) {
            counts.push_back(int(n));
        } else {
            program = argv[i];
        }
    }
    if (counts.empty()) counts = {0, 100, 400};

    char pattern[] = "/tmp/kest-screen-mode-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    std::printf("%-9s %12s %12s %12s %14s\n", "switches", "RSS end KB", "RSS peak KB", "heap KB", "KB per switch");
    long baseline = -1;
    int rc = 0;
    for (int n : counts) {
        const Figures f = Run(program, n, folder);
        if (f.status != 0) {
            std::fprintf(stderr, "%s ended with %d after %d switches (see %s)\n", program.c_str(), f.status, n,
                         (folder / "stderr.txt").c_str());
            rc = 1;
            break;
        }
        if (baseline < 0) baseline = f.lastRssKb;
        const double perSwitch = n > 0 ? double(f.lastRssKb - baseline) / n : 0.0;
        std::printf("%-9d %12ld %12ld %12ld %14.1f\n", n, f.lastRssKb, f.peakRssKb, f.lastHeapKb, perSwitch);
        std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return rc;
}
