// The game's per-frame maths: circle-against-circle hit tests and matrix
// products, each beside the same loop written the naive way.
//
// One iteration is 1,000,000 circle tests or 100,000 matrix products; the
// figures to compare are the times per iteration of each pair.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "KestMath.h"
#include "KestMatrix.h"

namespace {

constexpr int kCircleTests = 1000000;
constexpr int kMatrixProducts = 100000;
constexpr int kCircles = 4096;  // a bullet field's worth, reused round the loop

std::vector<KestCircle> MakeCircles()
{
    std::mt19937 random(1);
    std::uniform_real_distribution<f32> position(0.0f, 640.0f), radius(2.0f, 24.0f);
    std::vector<KestCircle> circles(kCircles);
    for (KestCircle& c : circles) c = {position(random), position(random) * 0.75f, radius(random)};
    return circles;
}

// The naive form: the distance itself, with a square root per test.
bool NaiveHitCircleCircle(const KestCircle& a, const KestCircle& b)
{
    const f32 dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy) < a.radius + b.radius;
}

void CircleCircle(benchmark::State& state)
{
    const std::vector<KestCircle> circles = MakeCircles();
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < kCircleTests; ++i) {
            hits += KestMath::HitCircleCircle(&circles[i & (kCircles - 1)], &circles[(i * 7 + 1) & (kCircles - 1)]);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kCircleTests);
}

void CircleCircleNaive(benchmark::State& state)
{
    const std::vector<KestCircle> circles = MakeCircles();
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < kCircleTests; ++i) {
            hits += NaiveHitCircleCircle(circles[i & (kCircles - 1)], circles[(i * 7 + 1) & (kCircles - 1)]);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kCircleTests);
}

constexpr int kMatrices = 1024;  // a frame's worth of model and sprite matrices

// Source matrices with varied elements, and a camera-like right factor.
std::vector<std::array<f32, 16>> MakeElements()
{
    std::mt19937 random(2);
    std::uniform_real_distribution<f32> element(-2.0f, 2.0f);
    std::vector<std::array<f32, 16>> all(kMatrices + 1);
    for (auto& m : all) {
        for (f32& e : m) e = element(random);
    }
    return all;
}

void MatrixMultiply(benchmark::State& state)
{
    const auto elements = MakeElements();
    std::vector<KestMatrix> a(kMatrices), out(kMatrices);
    for (int i = 0; i < kMatrices; ++i) a[i].Set(elements[i].data());
    KestMatrix b;
    b.Set(elements[kMatrices].data());
    for (auto _ : state) {
        for (int i = 0; i < kMatrixProducts; ++i) out[i & (kMatrices - 1)].Multiply(&a[i & (kMatrices - 1)], &b);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixProducts);
}

struct NaiveMatrix {
    f32 m[4][4];
};

// The naive form: rows times columns into a temporary (the output may be a
// factor), then copied out.
void NaiveMultiply(NaiveMatrix* out, const NaiveMatrix* a, const NaiveMatrix* b)
{
    NaiveMatrix t;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            f32 sum = 0;
            for (int k = 0; k < 4; ++k) sum += a->m[i][k] * b->m[k][j];
            t.m[i][j] = sum;
        }
    }
    *out = t;
}

void MatrixMultiplyNaive(benchmark::State& state)
{
    const auto elements = MakeElements();
    std::vector<NaiveMatrix> a(kMatrices), out(kMatrices);
    for (int i = 0; i < kMatrices; ++i) std::memcpy(a[i].m, elements[i].data(), sizeof a[i].m);
    NaiveMatrix b;
    std::memcpy(b.m, elements[kMatrices].data(), sizeof b.m);
    for (auto _ : state) {
        for (int i = 0; i < kMatrixProducts; ++i) NaiveMultiply(&out[i & (kMatrices - 1)], &a[i & (kMatrices - 1)], &b);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixProducts);
}

}  // namespace

BENCHMARK(CircleCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(CircleCircleNaive)->Unit(benchmark::kMillisecond);
BENCHMARK(MatrixMultiply)->Unit(benchmark::kMillisecond);
BENCHMARK(MatrixMultiplyNaive)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
