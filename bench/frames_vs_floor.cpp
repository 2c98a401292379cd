// The game's frames held to the floor program's: each frame of a timed
// whole run beside what bench_frame_floor takes for a frame that shades as
// many screens, plus its copy into the window and its swap.
//
//     build/bench_frame_floor --out floor.txt
//     build/bench_whole_run gl --frames timed.txt
//     build/bench_whole_run gl --fragments --frames counted.txt
//     build/bench_frames_vs_floor floor.txt timed.txt counted.txt [alpha|add] [MARGIN]
//
// A run that counts fragments waits for every frame's rasterising, so its
// times are not the program's: the times come from the timed run and the
// screens from the counted one, frame by frame, the scripted run being the
// same every time (the two must hold the same scenes in the same order).
// The floor of a frame is the least-squares line through the floor
// program's medians at its screens (the line, not each count's median, so
// that the noise of a loaded machine in one count does not move the floor
// of the frames near it), with alpha blending unless `add` is named. Per
// scene, over the frames after each switch: how many took longer than the
// floor times MARGIN (default 1.25), the median and largest ratio to the
// floor, and the frame of the largest (its line in the files, time,
// screens and floor); then each scene's least-squares line ms = a + b *
// screens beside the floor's: its fixed cost above the floor's and its
// cost a screen against the floor's. Last, each scene's main thread: the
// median of its CPU per frame (the timed run's), and the frames over the
// margin once that CPU is taken off their time. The copy of a frame into
// the window waits until the rasteriser has finished it, so the main
// thread's work on the next frame (the game's move and every draw call)
// runs while the rasteriser waits, and adds to the frame as it is; the
// floor program's main thread has next to nothing to do.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kSceneNames[] = {"title",        "-",       "prologue",       "character select",
                                   "stage select", "story",   "weapon demo",    "high scores",
                                   "stage 1",      "stage 2", "closing picture"};
constexpr int kScenes = sizeof kSceneNames / sizeof kSceneNames[0];

struct FloorPoint {
    double screens = 0, ms = 0;
};

// A frame of a whole run's --frames file: its scene and the column wanted.
struct Frame {
    int scene = 0;
    double value = 0;
};

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "bench_frames_vs_floor: %s\n", why.c_str());
    std::exit(1);
}

// The floor's medians of one blending, by screens.
std::vector<FloorPoint> ReadFloor(const std::string& path, const std::string& blending)
{
    std::ifstream in(path);
    if (!in) Fail("cannot read the floor " + path);
    std::vector<FloorPoint> points;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string name;
        FloorPoint p;
        double p99 = 0;
        if (!(fields >> name >> p.screens >> p.ms >> p99) || p.screens < 0 || p.ms <= 0)
            Fail(path + ":" + std::to_string(number) + ": not \"blending screens median p99\"");
        if (name == blending) points.push_back(p);
    }
    if (points.size() < 2) Fail(path + " holds fewer than two counts of screens for " + blending + " blending");
    return points;
}

// Column `column` (from 1) of every line of a --frames file.
std::vector<Frame> ReadFrames(const std::string& path, int column)
{
    std::ifstream in(path);
    if (!in) Fail("cannot read the frames " + path);
    std::vector<Frame> frames;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        Frame f;
        std::vector<double> rest;
        for (double v; fields >> v;) rest.push_back(v);
        if (!(std::istringstream(line) >> f.scene) || f.scene < 0 || f.scene >= kScenes || rest.size() < 5)
            Fail(path + ":" + std::to_string(number) + ": not a frame of bench_whole_run --frames");
        if (rest.size() < std::size_t(column))
            Fail(path + ":" + std::to_string(number) + ": no column " + std::to_string(column) +
                 " (the screens are written by bench_whole_run --fragments --frames)");
        f.value = rest[std::size_t(column) - 1];
        frames.push_back(f);
    }
    if (frames.empty()) Fail(path + " holds no frames");
    return frames;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A least-squares line y = a + b * x through the points added.
struct Line {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    void Add(double x, double y)
    {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // False when the x do not spread enough for a slope (0.1 screens).
    bool Fit(double* a, double* b) const
    {
        const double spread = n * sxx - sx * sx;
        if (n < 2 || spread < 0.01 * n * n) return false;
        *b = (n * sxy - sx * sy) / spread;
        *a = (sy - *b * sx) / n;
        return true;
    }
};

struct SceneFigures {
    std::vector<double> ratios, cpu;
    Line line;
    std::size_t over = 0, overLessCpu = 0, worstLine = 0;
    double cpuSum = 0, wallSum = 0;
    double worst = 0, worstMs = 0, worstScreens = 0, worstFloor = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: %s FLOOR TIMED-FRAMES COUNTED-FRAMES [alpha|add] [MARGIN]\n", argv[0]);
        return 2;
    }
    const std::string blending = argc > 4 ? argv[4] : "alpha";
    char* end = nullptr;
    const double margin = argc > 5 ? std::strtod(argv[5], &end) : 1.25;
    if ((blending != "alpha" && blending != "add") || (end && *end) || !(margin > 0)) {
        std::fprintf(stderr, "usage: %s FLOOR TIMED-FRAMES COUNTED-FRAMES [alpha|add] [MARGIN]\n", argv[0]);
        return 2;
    }
    Line floorLine;
    for (const FloorPoint& p : ReadFloor(argv[1], blending)) floorLine.Add(p.screens, p.ms);
    double floorA = 0, floorB = 0;
    if (!floorLine.Fit(&floorA, &floorB)) Fail(std::string(argv[1]) + ": its counts of screens hardly vary");
    const std::vector<Frame> timed = ReadFrames(argv[2], 2);
    const std::vector<Frame> timedCpu = ReadFrames(argv[2], 3);
    const std::vector<Frame> counted = ReadFrames(argv[3], 6);
    if (timed.size() != counted.size())
        Fail("the runs differ: " + std::to_string(timed.size()) + " frames timed, " + std::to_string(counted.size()) +
             " counted");
    std::map<int, SceneFigures> scenes;
    double allWorst = 0;
    bool anyShaded = false;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        if (timed[i].scene != counted[i].scene)
            Fail("the runs differ at frame " + std::to_string(i + 1) + ": scene " + std::to_string(timed[i].scene) +
                 " timed, " + std::to_string(counted[i].scene) + " counted");
        // A scene's first frame is the switch into it, left out as the
        // whole run leaves it out of its figures.
        if (i == 0 || timed[i - 1].scene != timed[i].scene) continue;
        const double screens = counted[i].value, ms = timed[i].value;
        anyShaded = anyShaded || screens > 0;
        const double ground = floorA + floorB * screens;
        const double ratio = ms / ground;
        SceneFigures& s = scenes[timed[i].scene];
        s.ratios.push_back(ratio);
        s.line.Add(screens, ms);
        if (ratio > margin) ++s.over;
        s.cpu.push_back(timedCpu[i].value);
        s.cpuSum += timedCpu[i].value;
        s.wallSum += ms;
        if ((ms - timedCpu[i].value) / ground > margin) ++s.overLessCpu;
        if (ratio > s.worst) {
            s.worst = ratio;
            s.worstLine = i + 1;
            s.worstMs = ms;
            s.worstScreens = screens;
            s.worstFloor = ground;
        }
        allWorst = std::max(allWorst, ratio);
    }
    if (!anyShaded)
        Fail(std::string(argv[3]) + " counts no fragments: was it written with --fragments on the gl device?");

    std::printf(
        "frames after the switches against the floor (%s blending) of as many screens, over: slower than %.2fx\n",
        blending.c_str(), margin);
    std::printf("  %-16s %6s %6s %7s %8s %8s | %7s %8s %8s %8s\n", "scene", "frames", "over", "over %", "median x",
                "worst x", "at line", "ms", "screens", "floor");
    std::size_t frames = 0, over = 0;
    for (const auto& [scene, s] : scenes) {
        frames += s.ratios.size();
        over += s.over;
        std::printf("  %-16s %6zu %6zu %7.1f %8.2f %8.2f | %7zu %8.3f %8.2f %8.3f\n", kSceneNames[scene],
                    s.ratios.size(), s.over, 100.0 * static_cast<double>(s.over) / static_cast<double>(s.ratios.size()),
                    Median(s.ratios), s.worst, s.worstLine, s.worstMs, s.worstScreens, s.worstFloor);
    }
    std::printf("  all: %zu of %zu frames over, worst %.2fx the floor\n", over, frames, allWorst);

    std::printf("least-squares lines ms = a + b * screens: the floor a %.3f, b %.3f; each scene's frames:\n", floorA,
                floorB);
    std::printf("  %-16s %8s %8s %8s %8s\n", "scene", "a", "b", "a-floor", "b/floor");
    for (const auto& [scene, s] : scenes) {
        double a = 0, b = 0;
        if (s.line.Fit(&a, &b)) {
            std::printf("  %-16s %8.3f %8.3f %8.3f %8.2f\n", kSceneNames[scene], a, b, a - floorA, b / floorB);
        } else {
            std::printf("  %-16s (its screens hardly vary)\n", kSceneNames[scene]);
        }
    }

    std::printf(
        "each scene's main thread: its CPU per frame, its share of the frames' time, and the frames\n"
        "slower than %.2fx the floor once it is taken off their time:\n",
        margin);
    std::printf("  %-16s %8s %8s %9s\n", "scene", "cpu med", "cpu %", "over less");
    for (const auto& [scene, s] : scenes) {
        std::printf("  %-16s %8.3f %8.1f %9zu\n", kSceneNames[scene], Median(s.cpu), 100.0 * s.cpuSum / s.wallSum,
                    s.overLessCpu);
    }
    return 0;
}
