// Cutting a field's ground into blocks: a generated 100,000-triangle height
// field (250 x 200 quads of rolling hills, four materials in bands, each
// quad two triangles with smooth normals) cut into a 16 x 16 grid, the way
// a field load at five levels does it. The figure is the time per build;
// the counters give the welded vertices and the triangles of all cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KestFieldGrid.h"

namespace {

constexpr int kQuadsX = 250;
constexpr int kQuadsZ = 200;
constexpr f32 kSpacing = 2.0f;
constexpr int kDivide = 16;

f32 Height(f32 x, f32 z)
{
    return 6.0f * std::sin(x * 0.031f) * std::cos(z * 0.043f) + 1.5f * std::sin(x * 0.17f + z * 0.11f);
}

KestFieldWorkVertex GroundVertex(int i, int k)
{
    const f32 x = static_cast<f32>(i) * kSpacing, z = static_cast<f32>(k) * kSpacing;
    const f32 h = Height(x, z);
    // The normal from the slopes of the height field; tangent along x, binormal along z.
    const f32 dx = (Height(x + 0.5f, z) - Height(x - 0.5f, z)), dz = (Height(x, z + 0.5f) - Height(x, z - 0.5f));
    const f32 length = std::sqrt(dx * dx + 1.0f + dz * dz);
    KestFieldWorkVertex v{};
    v.position[0] = x;
    v.position[1] = h;
    v.position[2] = z;
    v.normal[0] = -dx / length;
    v.normal[1] = 1.0f / length;
    v.normal[2] = -dz / length;
    v.tangent[0] = 1.0f;
    v.binormal[2] = 1.0f;
    v.a = 1.0f;
    v.r = v.g = v.b = 0.5f + h / 16.0f;
    v.u = static_cast<f32>(i) / 8.0f;
    v.v = static_cast<f32>(k) / 8.0f;
    return v;
}

std::vector<KestFieldFace> MakeGround()
{
    std::vector<KestFieldFace> faces;
    faces.reserve(static_cast<std::size_t>(kQuadsX) * kQuadsZ * 2);
    for (int k = 0; k < kQuadsZ; ++k) {
        for (int i = 0; i < kQuadsX; ++i) {
            const u32 material = static_cast<u32>((i / 40 + k / 50) % 4);
            const KestFieldWorkVertex a = GroundVertex(i, k), b = GroundVertex(i + 1, k), c = GroundVertex(i, k + 1),
                                      d = GroundVertex(i + 1, k + 1);
            faces.push_back({material, {a, c, b}});
            faces.push_back({material, {b, c, d}});
        }
    }
    return faces;
}

void CutGround(benchmark::State& state)
{
    std::vector<KestFieldFace> faces = MakeGround();
    i64 vertices = 0, triangles = 0;
    for (auto _ : state) {
        KestFieldGrid grid;
        const f64 seconds = grid.Build(faces.data(), static_cast<i32>(faces.size()), kDivide, -1);
        if (seconds < 0) {
            state.SkipWithError("the build failed");
            return;
        }
        vertices = triangles = 0;
        for (int z = 0; z < kDivide; ++z) {
            for (int x = 0; x < kDivide; ++x) {
                vertices += grid.GetCell(x, z)->vertexCount;
                triangles += grid.GetCell(x, z)->indexCount / 3;
            }
        }
    }
    state.counters["faces"] = static_cast<f64>(faces.size());
    state.counters["vertices"] = static_cast<f64>(vertices);
    state.counters["triangles"] = static_cast<f64>(triangles);
}

}  // namespace

BENCHMARK(CutGround)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
