// The stage models as text .x files under data/model, and their textures
// (small tiling PNG files under data/texture, all named "Model...", apart
// from every 2D picture's name): the two grounds, long enough for the whole
// scroll of their stage, the jewel of stage 1, the warning sign, the two
// bosses part by part and character 2's hammer.
//
// Placement the game gives them (camera at (0, 10, -7) looking at the
// origin): the grounds move to z = -scroll / 50, so stage 1's shows model z
// up to about 150 and stage 2's up to about 165; the jewel rides on the
// ground where the boss fight stands still (model z 130.5 lands at screen
// y 400); the stage-1 boss parts stand about 5 above the ground at z -0.3
// and fill the hit boxes the code tests; the hammer hangs from its pivot
// along -x.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DatagenAudio.h"
#include "DatagenMesh.h"
#include "DatagenRegistry.h"
#include "platform/gpu/PlatGpuShot.h"

namespace datagen {
namespace {

struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, float s)
{
    return {a.r * s, a.g * s, a.b * s};
}

std::uint32_t Hash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float Lattice(int x, int y, int period, std::uint32_t seed)
{
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return static_cast<float>(Hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

// Value noise that repeats every `period` cells across the unit square.
float TileNoise(float u, float v, int period, std::uint32_t seed)
{
    const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = Lattice(ix, iy, period, seed), b = Lattice(ix + 1, iy, period, seed);
    const float c = Lattice(ix, iy + 1, period, seed), d = Lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float Fbm(float u, float v, int period, std::uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < 4; ++o) {
        sum += amp * TileNoise(u, v, period << o, seed + static_cast<std::uint32_t>(o));
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Distance to the nearest edge of a tiling cell pattern (cracks, cobbles):
// a jittered grid of `cells` points per side; small near a boundary.
float CellEdge(float u, float v, int cells, std::uint32_t seed)
{
    const float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float d1 = 9, d2 = 9;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = ix + i, cy = iy + j;
            const float px = static_cast<float>(cx) + Lattice(cx, cy, cells, seed);
            const float py = static_cast<float>(cy) + Lattice(cx, cy, cells, seed + 7);
            const float d = std::hypot(px - x, py - y);
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    return d2 - d1;
}

using Painter = std::function<Rgb(float u, float v)>;

Rgb Grass(float u, float v)
{
    const float n = Fbm(u, v, 8, 11);
    const float blades = TileNoise(u * 1.0f, v, 64, 12);
    Rgb c = Mix({0.16f, 0.36f, 0.12f}, {0.36f, 0.58f, 0.20f}, n);
    if (blades > 0.8f) c = Mix(c, {0.55f, 0.72f, 0.30f}, (blades - 0.8f) * 4);
    if (Lattice(static_cast<int>(u * 64), static_cast<int>(v * 64), 64, 13) > 0.985f) c = {0.85f, 0.8f, 0.45f};
    return c;
}

Rgb Path(float u, float v)
{
    const float edge = CellEdge(u, v, 6, 21);
    const float n = Fbm(u, v, 8, 22);
    // Darker than the grass's highlights: the bosses' bullets are added to
    // the ground, and over a pale path they would wash out to white.
    Rgb stone = Mix({0.36f, 0.32f, 0.25f}, {0.49f, 0.45f, 0.36f}, n);
    return edge < 0.08f ? Mix({0.18f, 0.16f, 0.12f}, stone, edge / 0.08f) : stone;
}

Rgb Bricks(float u, float v)
{
    const float rows = 4, cols = 2;
    const float y = v * rows;
    const int row = static_cast<int>(std::floor(y));
    const float x = u * cols + ((row & 1) ? 0.5f : 0.0f);
    const float fy = y - std::floor(y), fx = x - std::floor(x);
    const float mortar = std::min(std::min(fy, 1 - fy) * rows, std::min(fx, 1 - fx) * cols * 2);
    const float n = Fbm(u, v, 8, 31);
    Rgb c = Mix({0.42f, 0.42f, 0.46f}, {0.62f, 0.62f, 0.66f}, n);
    c = Scale(c, 0.9f + 0.2f * Lattice(static_cast<int>(x), row, 8, 32));
    return mortar < 0.12f ? Mix({0.2f, 0.2f, 0.22f}, c, mortar / 0.12f) : c;
}

Rgb Leaves(float u, float v)
{
    const float n = Fbm(u, v, 8, 41);
    const float spots = TileNoise(u, v, 32, 42);
    return Mix(Mix({0.06f, 0.22f, 0.10f}, {0.14f, 0.40f, 0.16f}, n), {0.3f, 0.55f, 0.22f}, (spots - 0.7f) * 3);
}

Rgb Bark(float u, float v)
{
    const float n = TileNoise(u * 1.0f, v, 16, 51) * 0.6f + Fbm(u, v, 4, 52) * 0.4f;
    return Mix({0.22f, 0.14f, 0.08f}, {0.42f, 0.30f, 0.18f}, n);
}

Rgb Basalt(float u, float v)
{
    const float n = Fbm(u, v, 8, 61);
    const float edge = CellEdge(u, v, 5, 62);
    Rgb c = Mix({0.14f, 0.11f, 0.10f}, {0.34f, 0.28f, 0.25f}, n);
    return edge < 0.05f ? Mix({0.6f, 0.18f, 0.04f}, c, edge / 0.05f) : c;
}

Rgb Lava(float u, float v)
{
    // Molten rock: bright flows with darker cooling streaks drawn along v.
    const float flow = Fbm(u, v * 0.5f + 0.3f * Fbm(u, v, 4, 73), 4, 71);
    const float streak = TileNoise(u, v, 8, 72);
    Rgb c = Mix({0.85f, 0.22f, 0.02f}, {1.0f, 0.78f, 0.22f}, flow * 1.4f - 0.2f);
    if (streak > 0.72f) c = Mix(c, {0.45f, 0.08f, 0.02f}, (streak - 0.72f) * 3.0f);
    return c;
}

Rgb Jewel(float u, float v)
{
    // Bands across u give the facets different sparkle; a highlight runs
    // along the top.
    const float band = 0.5f + 0.5f * std::sin(u * 25.13f);
    Rgb c = Mix({0.05f, 0.35f, 0.85f}, {0.55f, 0.95f, 1.0f}, band * (1.0f - v * 0.6f));
    if (v < 0.12f) c = Mix(c, {1, 1, 1}, 1.0f - v / 0.12f);
    return c;
}

Rgb Armor(float u, float v)
{
    // Purple steel plates with dark seams, gold rims and rivets.
    const float fx = u * 2 - std::floor(u * 2), fy = v * 2 - std::floor(v * 2);
    const float seam = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
    Rgb c = Mix({0.30f, 0.24f, 0.42f}, {0.52f, 0.46f, 0.66f}, Fbm(u, v, 4, 91) * 0.7f + (1 - fy) * 0.3f);
    if (seam < 0.06f)
        c = {0.12f, 0.1f, 0.16f};
    else if (seam < 0.11f)
        c = {0.86f, 0.7f, 0.28f};
    const float rx = fx - 0.2f, ry = fy - 0.2f;
    if (rx * rx + ry * ry < 0.004f) c = {0.95f, 0.85f, 0.5f};
    return c;
}

// The glowing cores and eyes are spheres: brightest round their equator.
Rgb Core(float, float v)
{
    const float d = std::fabs(v - 0.5f) * 2;
    return Mix({1.0f, 0.95f, 0.6f}, {0.85f, 0.08f, 0.15f}, d);
}

Rgb Golem(float u, float v)
{
    // Pale ash-grey stone with dark seams and glowing cracks: the boss
    // stands on dark basalt, so its body is the lighter of the two and its
    // seams draw its plates.
    const float edge = CellEdge(u, v, 4, 101);
    Rgb c = Mix({0.46f, 0.43f, 0.44f}, {0.74f, 0.70f, 0.68f}, Fbm(u, v, 4, 102));
    if (edge < 0.045f) return Mix({1.0f, 0.62f, 0.12f}, {1.0f, 0.9f, 0.5f}, 1.0f - edge / 0.045f);
    if (edge < 0.09f) return Mix({0.16f, 0.1f, 0.08f}, c, (edge - 0.045f) / 0.045f);
    return c;
}

Rgb Ember(float, float v)
{
    const float d = std::fabs(v - 0.5f) * 2;
    return Mix({1.0f, 1.0f, 0.7f}, {1.0f, 0.4f, 0.02f}, d);
}

Rgb Gold(float u, float v)
{
    // Polished gold, drawn in broad strokes so that a face filling half the
    // screen stays crisp: a smooth sheen across each face, an engraved frame
    // round it and a blue rune band down its middle with glowing diamonds.
    const float sheen = 0.5f + 0.5f * std::cos((u - 0.3f) * 6.2832f);
    const float grain = Fbm(u, v, 8, 111);
    Rgb c = Mix({0.6f, 0.42f, 0.1f}, {1.0f, 0.88f, 0.46f}, 0.25f + 0.4f * sheen + 0.25f * (1 - v) + 0.1f * grain);
    const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
    if (edge > 0.06f && edge < 0.085f) return Mix(c, {0.36f, 0.22f, 0.04f}, 0.75f);
    if (edge >= 0.085f && edge < 0.1f) return Mix(c, {1.0f, 0.96f, 0.75f}, 0.6f);
    const float band = std::fabs(u - 0.5f);
    if (band < 0.06f) {
        if (band > 0.048f) return {1.0f, 0.92f, 0.6f};
        const float cell = v * 6 - std::floor(v * 6);
        const float diamond = band / 0.036f + std::fabs(cell - 0.5f) / 0.32f;
        if (diamond < 1) return Mix({1.0f, 1.0f, 1.0f}, {0.4f, 0.85f, 1.0f}, diamond);
        return Mix({0.08f, 0.2f, 0.5f}, {0.16f, 0.34f, 0.7f}, 1 - band / 0.048f);
    }
    return c;
}

Rgb Grip(float u, float v)
{
    const float wrap = u * 6 + v * 3;
    const float stripe = wrap - std::floor(wrap);
    return stripe < 0.2f ? Rgb{0.12f, 0.07f, 0.04f} : Mix({0.36f, 0.2f, 0.1f}, {0.5f, 0.3f, 0.16f}, Fbm(u, v, 4, 121));
}

// The warning board: hazard stripes along the top and bottom edges, and
// "WARNING" in red block letters drawn from strokes.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

float WarningLetters(float x, float y)
{
    // Each letter's strokes in a 4 x 6 box (y down), as polylines ending at a -1.
    static const float kW[] = {0, 0, 1, 6, 2, 2, 3, 6, 4, 0, -1};
    static const float kA[] = {0, 6, 2, 0, 4, 6, -1, 1, 3.6f, 3, 3.6f, -1};
    static const float kR[] = {0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3, -1, 2, 3, 4, 6, -1};
    static const float kN[] = {0, 6, 0, 0, 4, 6, 4, 0, -1};
    static const float kI[] = {2, 0, 2, 6, -1, 1, 0, 3, 0, -1, 1, 6, 3, 6, -1};
    static const float kG[] = {4, 1, 3, 0, 1, 0, 0, 1, 0, 5, 1, 6, 3, 6, 4, 5, 4, 3, 2, 3, -1};
    static const float* const kWord[] = {kW, kA, kR, kN, kI, kN, kG};
    static const int kSizes[] = {sizeof kW / 4, sizeof kA / 4, sizeof kR / 4, sizeof kN / 4,
                                 sizeof kI / 4, sizeof kN / 4, sizeof kG / 4};
    float best = 99;
    for (int l = 0; l < 7; ++l) {
        const float ox = static_cast<float>(l) * 5.6f;
        const float* s = kWord[l];
        for (int i = 0; i + 3 < kSizes[l];) {
            if (s[i] < 0) {
                ++i;
                continue;
            }
            if (s[i + 2] < 0) {
                i += 3;
                continue;
            }
            best = std::min(best, SegmentDistance(x, y, s[i] + ox, s[i + 1], s[i + 2] + ox, s[i + 3]));
            i += 2;
        }
    }
    return best;
}

Rgb WarningBoard(float u, float v)
{
    const float stripeBand = 0.16f;
    if (v < stripeBand || v > 1 - stripeBand) {
        const float s = (u * 12 + v * 4);
        return (s - std::floor(s)) < 0.5f ? Rgb{1.0f, 0.82f, 0.05f} : Rgb{0.08f, 0.06f, 0.04f};
    }
    // Letters 37.6 units wide, 6 high, centred in the band.
    const float x = (u - 0.5f) * 44.0f + 18.8f, y = (v - 0.5f) / (1 - 2 * stripeBand) * 9.0f + 3.0f;
    const float d = WarningLetters(x, y);
    Rgb back = Mix({0.05f, 0.02f, 0.02f}, {0.22f, 0.03f, 0.03f}, 1.0f - std::fabs(v - 0.5f) * 2.5f);
    if (d < 0.55f) return {1.0f, 0.16f, 0.1f};
    if (d < 0.8f) return Mix({1.0f, 0.9f, 0.7f}, back, (d - 0.55f) / 0.25f);
    return back;
}

const std::map<std::string, std::pair<Painter, int>>& Painters()
{
    // Stem: painter and size in texels (square).
    static const std::map<std::string, std::pair<Painter, int>> painters = {
        {"ModelGrass", {Grass, 128}},
        {"ModelPath", {Path, 128}},
        {"ModelRuin", {Bricks, 64}},
        {"ModelLeaves", {Leaves, 64}},
        {"ModelBark", {Bark, 32}},
        {"ModelBasalt", {Basalt, 128}},
        {"ModelLava", {Lava, 128}},
        {"ModelJewel", {Jewel, 64}},
        {"ModelWarning", {WarningBoard, 256}},
        // The bosses and the hammer fill much of the screen in their close-ups.
        {"ModelArmor", {Armor, 256}},
        {"ModelCore", {Core, 128}},
        {"ModelGolem", {Golem, 256}},
        {"ModelEmber", {Ember, 128}},
        {"ModelGold", {Gold, 256}},
        {"ModelGrip", {Grip, 64}},
    };
    return painters;
}

// Writes a texture "<stem>[A|B|C].png": the pattern at the brightness of
// its level, 3 x 3 samples per texel.
bool WriteTexture(const std::string& folder, const std::string& file)
{
    std::string stem = file.substr(0, file.size() - 4);
    float brightness = 1.0f;
    if (!Painters().count(stem)) {
        const char level = stem.back();
        brightness = level == 'A' ? 1.0f : (level == 'B' ? 0.7f : 0.46f);
        stem.pop_back();
    }
    const auto found = Painters().find(stem);
    if (found == Painters().end()) {
        std::fprintf(stderr, "datagen: no painter for %s\n", file.c_str());
        return false;
    }
    const Painter& paint = found->second.first;
    const int size = found->second.second;
    const int height = stem == "ModelWarning" ? size / 4 : size;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb sum{0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const Rgb c = paint((static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / 3) / size,
                                        (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / 3) / height);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            const Rgb c = Scale(sum, brightness / 9.0f);
            auto byte = [](float v) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            pixels[static_cast<std::size_t>(y * size + x)] = 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
        }
    if (!plat::GpuWritePng(folder + "/" + file, pixels.data(), static_cast<std::uint32_t>(size),
                           static_cast<std::uint32_t>(height))) {
        std::fprintf(stderr, "datagen: cannot write %s/%s\n", folder.c_str(), file.c_str());
        return false;
    }
    return true;
}

// The textures the written models name, to be painted once each.
std::set<std::string> g_textures;

bool Save(const MeshBuilder& m, const std::string& folder, const std::string& name)
{
    for (const std::string& t : m.Textures()) g_textures.insert(t);
    return m.WriteX(folder + "/" + name + ".x", name);
}

// ---------------------------------------------------------------- grounds

// The ground runs from behind the camera's nearest view to past the far
// edge at the stage's last scroll, wide enough for the camera's sweeps.
constexpr float kGroundHalfWidth = 30.0f;
constexpr float kGroundStep = 2.0f;
constexpr float kJewelZ = 130.5f;

float PathCentre(float z)
{
    return 3.0f * std::sin(z / 17.0f) + 1.5f * std::sin(z / 7.3f);
}

float Hills(float x, float z, float rise, std::uint32_t seed)
{
    const float side = std::max(0.0f, std::fabs(x) - 9.0f);
    const float bumps = TileNoise(x / 60.0f + 0.5f, z / 200.0f, 12, seed) - 0.5f;
    return rise * side * side / 60.0f + 1.2f * bumps * (0.3f + side / 10.0f);
}

float Stage1Height(float x, float z)
{
    float h = Hills(x, z, 1.0f, 201);
    // Level under the path and round the jewel's plaza, which lie on it.
    h *= std::clamp((std::fabs(x - PathCentre(z)) - 2.6f) / 2.0f, 0.0f, 1.0f);
    const float d = std::hypot(x, z - kJewelZ);
    if (d < 9) h *= std::clamp((d - 5.5f) / 3.5f, 0.0f, 1.0f);
    return h;
}

int g_grass, g_path, g_ruin, g_leaves, g_bark, g_basalt, g_lava;

int Stage1Family(float, float)
{
    return g_grass;
}

float LavaCentre(float z, float side)
{
    return side * (9.0f + 2.5f * std::sin(z / 13.0f + side));
}

float Stage2Height(float x, float z)
{
    float h = Hills(x, z, 1.6f, 301);
    // Lava channels sunk into the rock on both sides of the central ridge.
    for (float side : {-1.0f, 1.0f}) {
        const float d = std::fabs(x - LavaCentre(z, side));
        if (d < 3.0f) h -= 1.2f * (1.0f - d / 3.0f);
    }
    return h;
}

int Stage2Family(float, float)
{
    return g_basalt;
}

float LavaLeft(float z)
{
    return LavaCentre(z, -1.0f);
}

float LavaRight(float z)
{
    return LavaCentre(z, 1.0f);
}

// The lava lies level at the bottom of its channel, so its edges run under
// the channel's banks.
float LavaLevel(float x, float z)
{
    return Hills(LavaCentre(z, x < 0 ? -1.0f : 1.0f), z, 1.6f, 301) - 0.9f;
}

void Tree(MeshBuilder& m, Vec3 at, float size)
{
    m.SetTransform(Affine::Scale({size, size, size}) * Affine::Translate(at));
    m.Frustum(0.0f, 0.9f, 0.18f, 0.14f, 5, g_bark, false);
    m.Frustum(0.7f, 2.6f, 1.0f, 0.0f, 7, g_leaves, true);
    m.Frustum(1.6f, 3.4f, 0.75f, 0.0f, 7, g_leaves, true, 20);
}

void RuinPillar(MeshBuilder& m, Vec3 at, float height, float turn)
{
    m.SetTransform(Affine::RotateY(turn) * Affine::Translate(at));
    m.Box({0, height / 2, 0}, {0.9f, height, 0.9f}, g_ruin, 0.5f);
    m.Box({0, height + 0.12f, 0}, {1.2f, 0.24f, 1.2f}, g_ruin, 0.5f);
}

bool WriteStage1Ground(const std::string& folder)
{
    MeshBuilder m;
    g_grass = m.Family("ModelGrass", 3);
    g_path = m.Family("ModelPath", 2);
    g_ruin = m.Family("ModelRuin", 3);
    g_leaves = m.Family("ModelLeaves", 3);
    g_bark = m.Family("ModelBark", 1);
    m.Grid(-kGroundHalfWidth, kGroundHalfWidth, -24.0f, 176.0f, kGroundStep, 1.0f / 6.0f, Stage1Height, Stage1Family);
    // The stone path and the jewel's plaza lie just above the grass, with
    // smooth edges of their own.
    m.Ribbon(-24.0f, kJewelZ - 4.0f, 1.0f, PathCentre, 2.2f, Stage1Height, 0.05f, g_path, 1.0f / 4.0f);
    m.Disc({0, 0.07f, kJewelZ}, 5.6f, 16, g_ruin, 1.0f / 2.0f);
    // Trees along both sides, ruins closer in, a ring of pillars round the jewel.
    Noise n(211);
    for (float z = -10; z < 172; z += 5.5f) {
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * (11.0f + 9.0f * n.Unit());
            if (std::hypot(x, z - kJewelZ) > 10) Tree(m, {x, Stage1Height(x, z), z}, 0.9f + 0.7f * n.Unit());
        }
        if (n.Unit() < 0.35f) {
            const float x = (n.Unit() < 0.5f ? -1.0f : 1.0f) * (6.5f + 2.0f * n.Unit());
            if (std::hypot(x, z - kJewelZ) > 10)
                RuinPillar(m, {x, Stage1Height(x, z), z}, 1.0f + 2.2f * n.Unit(), 30 * n.Unit());
        }
    }
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.785398f + 0.39f;
        RuinPillar(m, {6.2f * std::cos(a), 0, kJewelZ + 6.2f * std::sin(a)}, 2.6f + (i % 3) * 0.6f, 45.0f * i);
    }
    // The jewel's pedestal stays with the ground when the jewel breaks.
    m.SetTransform(Affine::Translate({0, 0, kJewelZ}));
    m.Frustum(0.0f, 0.5f, 1.3f, 1.0f, 8, g_ruin, true, 22.5f);
    return Save(m, folder, "Stage1Ground");
}

bool WriteStage2Ground(const std::string& folder)
{
    MeshBuilder m;
    g_basalt = m.Family("ModelBasalt", 3);
    g_lava = m.Family("ModelLava", 1);
    m.Grid(-kGroundHalfWidth, kGroundHalfWidth, -24.0f, 192.0f, kGroundStep, 1.0f / 6.0f, Stage2Height, Stage2Family);
    m.Ribbon(-24.0f, 192.0f, 1.0f, LavaLeft, 1.5f, LavaLevel, 0.04f, g_lava, 1.0f / 5.0f);
    m.Ribbon(-24.0f, 192.0f, 1.0f, LavaRight, 1.5f, LavaLevel, 0.04f, g_lava, 1.0f / 5.0f);
    // Rock spires along the sides.
    Noise n(311);
    for (float z = -10; z < 188; z += 4.0f) {
        const float side = n.Unit() < 0.5f ? -1.0f : 1.0f;
        const float x = side * (13.0f + 10.0f * n.Unit());
        const float size = 1.0f + 1.6f * n.Unit();
        m.SetTransform(Affine::Scale({size, size * (1.2f + n.Unit()), size}) *
                       Affine::Translate({x, Stage2Height(x, z) - 0.3f, z}));
        m.Frustum(0.0f, 2.4f, 1.0f, 0.0f, 6, g_basalt, false, 40 * n.Unit());
    }
    return Save(m, folder, "Stage2Ground");
}

// ---------------------------------------------------------------- props

bool WriteJewel(const std::string& folder)
{
    MeshBuilder m;
    const int jewel = m.Family("ModelJewel", 3);
    m.SetTransform(Affine::Scale({1.0f, 1.3f, 1.0f}) * Affine::Translate({0, 1.6f, kJewelZ}));
    m.Gem(0.8f, 0.45f, 0.35f, -1.0f, 8, jewel);
    return Save(m, folder, "Stage1Jewel");
}

bool WriteWarning(const std::string& folder)
{
    MeshBuilder m;
    const int board = m.Family("ModelWarning", 1);
    const int rim = m.Family("ModelGold", 1);
    const float w = 2.2f, h = 0.55f, d = 0.06f;
    // Front and back both carry the word (the back mirrored in u so it reads
    // when the sign has turned round).
    m.Quad({-w, h, -d}, {w, h, -d}, {w, -h, -d}, {-w, -h, -d}, board, {0, 0, -1}, 0, 0, 1, 1);
    m.Quad({w, h, d}, {-w, h, d}, {-w, -h, d}, {w, -h, d}, board, {0, 0, 1}, 0, 0, 1, 1);
    m.Box({0, h + 0.06f, 0}, {2 * w + 0.24f, 0.12f, 0.2f}, rim, 0);
    m.Box({0, -h - 0.06f, 0}, {2 * w + 0.24f, 0.12f, 0.2f}, rim, 0);
    m.Box({-w - 0.06f, 0, 0}, {0.12f, 2 * h, 0.2f}, rim, 0);
    m.Box({w + 0.06f, 0, 0}, {0.12f, 2 * h, 0.2f}, rim, 0);
    return Save(m, folder, "Warning");
}

// Character 2's hammer: from the pivot along -x, its head at the far end.
bool WriteHammer(const std::string& folder)
{
    MeshBuilder m;
    const int gold = m.Family("ModelGold", 3);
    const int grip = m.Family("ModelGrip", 1);
    const Affine size = Affine::Scale({1.3f, 1.3f, 1.3f});
    m.SetTransform(Affine::RotateZ(90) * size);  // the frustum's y axis onto -x
    m.Frustum(-0.1f, 1.9f, 0.09f, 0.09f, 8, grip);
    m.Frustum(-0.25f, -0.05f, 0.16f, 0.12f, 8, gold);
    m.SetTransform(Affine::Translate({-2.15f, 0, 0}) * size);
    m.Box({0, 0, 0}, {0.55f, 0.95f, 0.6f}, gold, 0);
    m.Box({0, 0.58f, 0}, {0.45f, 0.22f, 0.5f}, gold, 0);
    m.Box({0, -0.58f, 0}, {0.45f, 0.22f, 0.5f}, gold, 0);
    return Save(m, folder, "Chara3Bomb");
}

// ---------------------------------------------------------------- stage 1 boss

bool WriteStage1Boss(const std::string& folder)
{
    {
        // The body: a tapering torso with a helmeted head, horns and the
        // glowing seal at its chest; spikes down its back for the turn.
        MeshBuilder m;
        const int armor = m.Family("ModelArmor", 3);
        const int core = m.Family("ModelCore", 1);
        m.Frustum(-1.4f, 0.9f, 0.55f, 1.05f, 6, armor, true, 30);
        m.SetTransform(Affine::Translate({0, 1.0f, 0}));
        m.Frustum(0.0f, 0.35f, 1.15f, 0.7f, 6, armor, true, 30);
        m.SetTransform(Affine::Translate({0, 1.35f, 0}));
        m.Sphere({0, 0.35f, 0}, {0.45f, 0.5f, 0.45f}, 8, 6, armor);
        for (float side : {-1.0f, 1.0f}) {
            m.SetTransform(Affine::RotateZ(side * -35.0f) * Affine::Translate({side * 0.35f, 1.95f, 0}));
            m.Frustum(0.0f, 0.8f, 0.14f, 0.0f, 5, armor);
        }
        m.SetTransform(Affine::Translate({0, 0.25f, -0.8f}));
        m.Sphere({0, 0, 0}, {0.36f, 0.36f, 0.2f}, 10, 6, core);
        for (int i = 0; i < 3; ++i) {
            m.SetTransform(Affine::RotateX(-70) * Affine::Translate({0, 0.6f - 0.6f * i, 0.75f}));
            m.Frustum(0.0f, 0.7f, 0.2f, 0.0f, 4, armor);
        }
        if (!Save(m, folder, "Stage1BossBody")) return false;
    }
    for (float side : {-1.0f, 1.0f}) {
        // An arm: a shoulder guard, a long forearm and a three-clawed hand,
        // hanging in front of the body (toward the camera).
        MeshBuilder m;
        const int armor = m.Family("ModelArmor", 3);
        const int core = m.Family("ModelCore", 1);
        const float out = side * 0.35f;
        m.SetTransform(Affine::Translate({out, 0.9f, -0.9f}));
        m.Sphere({0, 0, 0}, {0.5f, 0.4f, 0.5f}, 8, 5, armor);
        m.SetTransform(Affine::Translate({out, -1.6f, -0.9f}));
        m.Frustum(0.0f, 2.4f, 0.32f, 0.24f, 6, armor);
        m.SetTransform(Affine::Translate({out, 0.1f, -1.2f}));
        m.Sphere({0, 0, 0}, {0.16f, 0.16f, 0.1f}, 8, 4, core);
        for (int c = 0; c < 3; ++c) {
            const float a = -30.0f + 30.0f * c;
            m.SetTransform(Affine::RotateX(180) * Affine::RotateY(a) * Affine::Translate({out, -1.55f, -0.9f}));
            m.Frustum(0.0f, 0.7f, 0.13f, 0.0f, 4, armor);
        }
        const char* name = side < 0 ? "Stage1BossRArm" : "Stage1BossLArm";
        if (!Save(m, folder, name)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- stage 2 boss

bool WriteStage2Boss(const std::string& folder)
{
    {
        MeshBuilder m;  // the head: a rock skull, horns and two glowing eyes
        const int rock = m.Family("ModelGolem", 3);
        const int ember = m.Family("ModelEmber", 1);
        m.Sphere({0, 0, 0}, {0.8f, 0.7f, 0.75f}, 10, 7, rock);
        m.Box({0, -0.45f, -0.35f}, {0.9f, 0.35f, 0.5f}, rock, 0);
        for (float side : {-1.0f, 1.0f}) {
            m.SetTransform(Affine::Translate({side * 0.3f, 0.1f, -0.66f}));
            m.Sphere({0, 0, 0}, {0.16f, 0.1f, 0.08f}, 8, 4, ember);
            m.SetTransform(Affine::RotateZ(side * -50.0f) * Affine::Translate({side * 0.55f, 0.45f, 0}));
            m.Frustum(0.0f, 1.1f, 0.2f, 0.0f, 6, rock);
        }
        if (!Save(m, folder, "Stage2BossHead")) return false;
    }
    {
        MeshBuilder m;  // the body: a massive chest with a molten heart, shoulders
        const int rock = m.Family("ModelGolem", 3);
        const int ember = m.Family("ModelEmber", 1);
        m.Frustum(-1.6f, 1.0f, 0.8f, 1.5f, 7, rock, true, 13);
        m.SetTransform(Affine::Translate({0, 1.0f, 0}));
        m.Frustum(0.0f, 0.4f, 1.5f, 0.9f, 7, rock, true, 13);
        m.SetTransform(Affine::Translate({0, 0.2f, -1.1f}));
        m.Sphere({0, 0, 0}, {0.45f, 0.45f, 0.25f}, 10, 6, ember);
        for (float side : {-1.0f, 1.0f}) {
            m.SetTransform(Affine::Translate({side * 1.5f, 0.9f, 0}));
            m.Sphere({0, 0, 0}, {0.6f, 0.5f, 0.6f}, 8, 5, rock);
        }
        if (!Save(m, folder, "Stage2BossBody")) return false;
    }
    for (float side : {-1.0f, 1.0f}) {
        MeshBuilder m;  // an arm: upper arm and forearm, glowing joints, the fist above
        const int rock = m.Family("ModelGolem", 3);
        const int ember = m.Family("ModelEmber", 1);
        // Raised from the shoulder (below the pivot) to the fist above it.
        m.SetTransform(Affine::Translate({0, -1.1f, 0}));
        m.Frustum(0.0f, 1.0f, 0.48f, 0.4f, 7, rock);
        m.SetTransform(Affine::Translate({0, 0.1f, 0}));
        m.Frustum(0.0f, 0.9f, 0.38f, 0.32f, 7, rock);
        for (float y : {0.0f, -1.1f}) {
            m.SetTransform(Affine::Translate({0, y, 0}));
            m.Sphere({0, 0, 0}, {0.42f, 0.3f, 0.42f}, 8, 4, ember);
        }
        const char* name = side < 0 ? "Stage2BossRArm" : "Stage2BossLArm";
        if (!Save(m, folder, name)) return false;
    }
    for (float side : {-1.0f, 1.0f}) {
        MeshBuilder m;  // a hand: a fist of rock with four claws
        const int rock = m.Family("ModelGolem", 3);
        const int ember = m.Family("ModelEmber", 1);
        m.Box({0, 0, 0}, {0.9f, 0.7f, 0.8f}, rock, 0.8f);
        for (int c = 0; c < 4; ++c) {
            m.SetTransform(Affine::RotateX(180) * Affine::Translate({-0.33f + 0.22f * c, -0.3f, -0.25f}));
            m.Frustum(0.0f, 0.55f, 0.1f, 0.0f, 5, ember);
        }
        m.SetTransform(Affine::RotateZ(side * 60.0f) * Affine::Translate({side * 0.5f, 0.1f, 0}));
        m.Frustum(0.0f, 0.45f, 0.14f, 0.0f, 5, rock);
        const char* name = side < 0 ? "Stage2BossRHand" : "Stage2BossLHand";
        if (!Save(m, folder, name)) return false;
    }
    return true;
}

bool WriteModels(const std::string& outDir)
{
    const std::string models = outDir + "/data/model", textures = outDir + "/data/texture";
    if (!MakeFolders(models) || !MakeFolders(textures)) return false;
    g_textures.clear();
    if (!WriteStage1Ground(models) || !WriteStage2Ground(models) || !WriteJewel(models) || !WriteWarning(models) ||
        !WriteHammer(models) || !WriteStage1Boss(models) || !WriteStage2Boss(models))
        return false;
    for (const std::string& t : g_textures)
        if (!WriteTexture(textures, t)) return false;
    return true;
}

const Register reg{{"models", 400, &WriteModels}};

}  // namespace
}  // namespace datagen
