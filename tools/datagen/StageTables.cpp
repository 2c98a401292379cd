// The stage tables: "ed/Stage1.emd" and "ed/Stage2.emd" (100 spawn records of
// 804 bytes: x[100], t[100], count, little-endian int32), "ed/Stage1.ei" and
// "ed/Stage2.ei" (100 rows of 20 bytes: x, y, w, h, frames), and the default
// high-score file "ed/Score.dat" when none exists yet.
//
// Each stage's waves are written as a list of formations; a formation puts
// a run of enemies of one spawn row on the field, one after another in
// scroll value, along a line of start positions. The density rises towards
// the mid boss and the boss.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DatagenCanvas.h"
#include "DatagenOutput.h"
#include "DatagenRegistry.h"
#include "DatagenStage.h"

namespace datagen {
namespace {

constexpr int kRecords = 100;
constexpr int kPerRecord = 100;
constexpr int kFieldLeft = 70;    // the side panels cover x below 70 ...
constexpr int kFieldRight = 570;  // ... and from 570 on

struct Formation {
    int row;    // spawn record (the stage wires it to a pool, kind and mover)
    int t;      // scroll value of the first enemy
    int count;  // enemies in the formation
    int dt;     // scroll steps between two enemies
    int x;      // start x of the first enemy
    int dx;     // x step between two enemies
};

// Stage 1 rows: 0 drone weave, 1 pod weave-slow, 2 pod weave-slow firing fans,
// 3 fighter diving and returning (rings), 4 drone weave (shower), 5 saw
// swaying to the centre, 6 fighter weave-slow (aimed), 7 drone weave, 8 saw
// from the side, 9 fighter that settles and sways (aimed lines), 10 saw
// straight down (aimed fans), 11 drone weave (fast aimed).
// The scroll rests at 3151 for the mid boss and at 6751 for the boss.
const Formation kStage1[] = {
    // Opening: drones in lines from either side.
    {0, 200, 5, 12, 120, 30},
    {0, 320, 5, 12, 470, -30},
    {7, 440, 6, 10, 150, 50},
    {0, 560, 5, 12, 110, 25},
    {0, 640, 5, 12, 480, -25},
    {5, 720, 3, 40, 140, 160},
    {7, 820, 6, 10, 460, -50},
    {4, 900, 4, 20, 180, 70},
    // First carrier at 1000; pods and the first shooters.
    {1, 1060, 2, 60, 200, 160},
    {0, 1100, 5, 10, 130, 30},
    {0, 1180, 5, 10, 450, -30},
    {4, 1260, 5, 16, 140, 80},
    {2, 1340, 2, 50, 160, 240},
    {5, 1420, 4, 30, 120, 110},
    {7, 1480, 6, 8, 120, 70},
    {3, 1560, 2, 40, 180, 220},
    {6, 1640, 2, 60, 150, 250},
    {0, 1700, 6, 8, 100, 60},
    {8, 1780, 3, 30, 500, 0},
    {8, 1860, 3, 30, 100, 0},
    {11, 1920, 4, 14, 200, 60},
    // Second carrier at 2000; heavier mixes up to the mid boss.
    {2, 2060, 3, 40, 120, 150},
    {0, 2100, 6, 8, 480, -60},
    {10, 2160, 3, 30, 160, 140},
    {4, 2220, 6, 12, 110, 70},
    {3, 2300, 3, 30, 140, 150},
    {7, 2340, 8, 6, 100, 55},
    {6, 2400, 3, 40, 130, 160},
    {11, 2460, 6, 10, 470, -55},
    {8, 2520, 4, 20, 500, 0},
    {0, 2560, 8, 6, 100, 50},
    {10, 2620, 4, 24, 120, 110},
    {2, 2680, 3, 30, 140, 150},
    {5, 2720, 5, 16, 100, 90},
    {4, 2780, 8, 8, 100, 55},
    {8, 2820, 4, 18, 100, 0},
    {11, 2860, 8, 8, 110, 50},
    {9, 2900, 1, 1, 270, 0},
    {7, 2940, 10, 5, 100, 40},
    {3, 2980, 3, 24, 140, 150},
    {0, 3020, 8, 6, 470, -50},
    {6, 3060, 3, 24, 140, 150},
    {11, 3100, 6, 6, 150, 60},
    // After the mid boss: a calm restart, then the build-up to the boss.
    {0, 3220, 5, 12, 120, 30},
    {0, 3300, 5, 12, 470, -30},
    {5, 3380, 3, 30, 140, 160},
    {7, 3460, 6, 10, 130, 60},
    {1, 3540, 2, 60, 200, 160},
    {4, 3620, 5, 14, 130, 80},
    {2, 3700, 2, 50, 180, 200},
    {10, 3780, 3, 30, 140, 150},
    {8, 3860, 3, 24, 500, 0},
    {11, 3920, 5, 10, 140, 70},
    // Third carrier at 4000.
    {9, 4060, 1, 1, 200, 0},
    {0, 4100, 6, 8, 100, 60},
    {6, 4160, 3, 40, 130, 160},
    {3, 4240, 3, 30, 150, 140},
    {4, 4300, 6, 10, 470, -60},
    {7, 4360, 8, 6, 100, 50},
    {2, 4420, 3, 30, 120, 160},
    {8, 4480, 4, 18, 100, 0},
    {10, 4540, 4, 20, 130, 110},
    {5, 4600, 5, 14, 110, 90},
    {11, 4660, 6, 8, 470, -55},
    {0, 4720, 8, 6, 110, 50},
    {6, 4800, 3, 30, 140, 150},
    {9, 4860, 1, 1, 360, 0},
    {4, 4900, 8, 8, 100, 55},
    // Fourth carrier at 5000; the densest stretch, up to the warning.
    {3, 5060, 4, 24, 120, 110},
    {7, 5100, 10, 5, 100, 45},
    {2, 5160, 3, 30, 130, 150},
    {10, 5220, 5, 18, 110, 90},
    {8, 5280, 5, 14, 500, 0},
    {11, 5320, 8, 8, 100, 50},
    {0, 5380, 10, 5, 470, -40},
    {6, 5440, 4, 24, 120, 110},
    {5, 5500, 6, 12, 100, 80},
    {4, 5560, 10, 6, 100, 45},
    {9, 5620, 1, 1, 300, 0},
    {8, 5680, 5, 14, 100, 0},
    {3, 5740, 4, 20, 120, 110},
    {7, 5780, 12, 4, 100, 36},
    {10, 5840, 5, 16, 120, 90},
    {11, 5900, 10, 6, 470, -40},
    {2, 5960, 4, 24, 110, 120},
    {0, 6020, 8, 6, 100, 54},
    {6, 6080, 4, 20, 120, 110},
    {4, 6140, 10, 6, 470, -40},
    {5, 6200, 6, 10, 100, 80},
    {8, 6260, 6, 12, 500, 0},
    {11, 6320, 10, 5, 100, 40},
    {10, 6380, 6, 14, 110, 80},
    {3, 6440, 4, 18, 120, 110},
    {7, 6500, 12, 4, 470, -36},
    {4, 6560, 12, 4, 100, 36},
    {2, 6620, 4, 20, 110, 120},
    {11, 6680, 8, 6, 130, 50},
};

// Stage 2 rows: 0 drone weave, 1 pod weave-slow, 2 pod weave-slow (fans),
// 3 wisp weave (boomerangs), 4 drone weave (aimed), 5 fighter from the side
// (aimed spread), 6 fighter swaying to the centre, 7 saw dashing at the
// player, 8 pod weave-slow (fast fans), 9 drone weave (shower), 10 saw
// dashing in from a side, 11 pod straight down (rings), 12 fighter that
// settles and sways (wide fans), 13 wisp dropping (drift).
// The scroll rests at 7501 for the boss; the magma rocks come on their own.
const Formation kStage2[] = {
    {0, 200, 6, 10, 120, 40},
    {0, 320, 6, 10, 470, -40},
    {4, 440, 5, 14, 140, 70},
    {6, 540, 3, 30, 140, 160},
    {0, 620, 6, 8, 100, 60},
    {3, 700, 4, 20, 130, 100},
    {9, 800, 5, 14, 470, -70},
    {13, 880, 4, 20, 120, 110},
    // First carrier at 1000.
    {1, 1060, 2, 60, 200, 160},
    {5, 1120, 4, 24, 500, 0},
    {0, 1180, 8, 6, 100, 50},
    {7, 1260, 2, 40, 160, 240},
    {2, 1340, 2, 50, 150, 240},
    {4, 1400, 6, 10, 470, -60},
    {13, 1480, 5, 14, 100, 100},
    {10, 1560, 2, 40, 100, 400},
    {3, 1620, 5, 14, 130, 90},
    {11, 1700, 2, 50, 180, 220},
    {9, 1780, 6, 10, 100, 60},
    {6, 1860, 4, 20, 110, 110},
    {0, 1920, 8, 6, 470, -50},
    // Second carrier at 2000.
    {8, 2060, 2, 50, 160, 240},
    {5, 2120, 4, 20, 100, 0},
    {12, 2200, 1, 1, 270, 0},
    {4, 2240, 8, 8, 100, 50},
    {7, 2320, 3, 30, 140, 160},
    {13, 2380, 6, 12, 110, 80},
    {3, 2460, 6, 12, 470, -60},
    {1, 2540, 3, 40, 140, 150},
    {10, 2600, 4, 20, 100, 400},
    {9, 2680, 8, 8, 110, 50},
    {0, 2740, 10, 5, 100, 40},
    {11, 2800, 3, 30, 130, 150},
    {6, 2880, 5, 14, 100, 90},
    {2, 2940, 3, 30, 140, 150},
    {4, 3000, 8, 6, 470, -50},
    {13, 3060, 6, 10, 100, 80},
    {5, 3120, 6, 14, 500, 0},
    {7, 3200, 3, 24, 140, 150},
    {3, 3260, 6, 10, 110, 70},
    {0, 3320, 10, 5, 470, -40},
    // A breather, then the middle of the stage.
    {0, 3480, 6, 10, 120, 40},
    {6, 3560, 3, 30, 140, 160},
    {9, 3640, 6, 10, 470, -60},
    {1, 3720, 2, 60, 200, 160},
    {13, 3800, 5, 14, 120, 90},
    {12, 3880, 1, 1, 360, 0},
    {4, 3920, 8, 6, 100, 50},
    // Third carrier at 4000.
    {8, 4060, 3, 40, 130, 150},
    {10, 4120, 4, 20, 100, 400},
    {3, 4180, 6, 12, 470, -60},
    {0, 4240, 10, 5, 100, 40},
    {11, 4300, 3, 30, 130, 150},
    {5, 4360, 6, 14, 100, 0},
    {7, 4440, 4, 24, 120, 110},
    {2, 4500, 3, 30, 140, 150},
    {9, 4560, 8, 8, 100, 50},
    {13, 4620, 6, 10, 470, -70},
    {6, 4700, 5, 14, 100, 90},
    {4, 4760, 10, 5, 470, -40},
    {12, 4820, 1, 1, 200, 0},
    {3, 4880, 6, 10, 110, 70},
    {0, 4940, 10, 5, 470, -40},
    // Fourth carrier at 5000; from here the field fills up towards the boss.
    {1, 5060, 3, 40, 130, 160},
    {5, 5120, 6, 12, 500, 0},
    {10, 5180, 4, 20, 100, 400},
    {8, 5240, 3, 30, 130, 150},
    {9, 5300, 10, 6, 100, 40},
    {7, 5360, 4, 20, 120, 110},
    {13, 5420, 8, 8, 100, 55},
    {11, 5480, 4, 24, 110, 120},
    {4, 5540, 10, 5, 100, 40},
    {3, 5600, 8, 8, 470, -45},
    {6, 5660, 6, 10, 100, 80},
    {12, 5720, 1, 1, 300, 0},
    {0, 5760, 12, 4, 100, 36},
    {2, 5820, 4, 24, 110, 120},
    {5, 5880, 6, 12, 100, 0},
    {10, 5940, 6, 16, 100, 400},
    {9, 6000, 10, 5, 470, -40},
    {13, 6060, 8, 8, 120, 50},
    {7, 6120, 5, 16, 110, 90},
    {8, 6180, 4, 24, 110, 120},
    {4, 6240, 12, 4, 100, 36},
    {3, 6300, 8, 8, 100, 50},
    {11, 6360, 4, 20, 110, 120},
    {3, 6420, 12, 4, 470, -36},
    {6, 6480, 6, 10, 100, 80},
    {5, 6540, 8, 10, 500, 0},
    {13, 6600, 8, 6, 100, 55},
    {9, 6660, 12, 4, 100, 36},
    {10, 6720, 6, 12, 100, 400},
    {2, 6780, 4, 20, 110, 120},
    {7, 6840, 6, 12, 110, 80},
    {4, 6900, 12, 4, 470, -36},
    {3, 6960, 8, 6, 110, 50},
    {12, 7020, 1, 1, 240, 0},
    {9, 7060, 10, 4, 100, 40},
    {8, 7120, 4, 18, 110, 120},
    {11, 7180, 4, 18, 130, 110},
    {9, 7240, 12, 4, 470, -36},
    {13, 7300, 8, 6, 120, 50},
    {4, 7360, 12, 4, 100, 36},
    {5, 7420, 6, 10, 100, 0},
};

struct SpawnRecord {
    std::int32_t x[kPerRecord] = {};
    std::int32_t t[kPerRecord] = {};
    std::int32_t count = 0;
};

// The kind each spawn row is wired to, for the width that keeps it inside the field.
const int kStage1RowKind[] = {0, 1, 1, 2, 0, 3, 2, 0, 3, 2, 3, 0};
const int kStage2RowKind[] = {0, 1, 1, 4, 0, 2, 2, 3, 1, 0, 3, 1, 2, 4};

void PutWord(std::vector<std::uint8_t>* out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    return SaveFile(path, bytes.data(), bytes.size());
}

// Lays the formations into spawn records; false (after printing why) when a
// row overflows or an entry would fall outside the stage's scroll range.
template <std::size_t N, std::size_t K>
bool BuildSpawns(const char* stage, const Formation (&formations)[N], const int (&rowKind)[K], const EnemyArt* kinds,
                 int lastScroll, const std::vector<int>& resting, std::vector<SpawnRecord>* records)
{
    records->assign(kRecords, SpawnRecord{});
    std::vector<std::vector<std::pair<int, int>>> rows(K);  // (t, x) per row
    for (const Formation& f : formations) {
        if (f.row < 0 || static_cast<std::size_t>(f.row) >= K) {
            std::fprintf(stderr, "datagen: %s: a formation uses the unwired row %d\n", stage, f.row);
            return false;
        }
        const int w = kinds[rowKind[f.row]].w;
        for (int i = 0; i < f.count; ++i) {
            int t = f.t + f.dt * i;
            // A record whose window holds a resting scroll would be placed again every frame.
            while (std::find(resting.begin(), resting.end(), t) != resting.end() ||
                   std::find(resting.begin(), resting.end(), t - 1) != resting.end())
                ++t;
            const int x = std::clamp(f.x + f.dx * i, kFieldLeft, kFieldRight - w);
            if (t <= 150 || t >= lastScroll) {
                std::fprintf(stderr, "datagen: %s: row %d enters at %d, outside the stage's scroll\n", stage, f.row, t);
                return false;
            }
            rows[f.row].push_back({t, x});
        }
    }
    for (std::size_t r = 0; r < K; ++r) {
        std::vector<std::pair<int, int>>& entries = rows[r];
        if (entries.size() > static_cast<std::size_t>(kPerRecord)) {
            std::fprintf(stderr, "datagen: %s: row %zu holds %zu enemies, more than %d\n", stage, r, entries.size(),
                         kPerRecord);
            return false;
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        SpawnRecord& record = (*records)[r];
        record.count = static_cast<std::int32_t>(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            record.t[i] = entries[i].first;
            record.x[i] = entries[i].second;
        }
    }
    return true;
}

bool WriteSpawnFile(const std::string& path, const std::vector<SpawnRecord>& records)
{
    std::vector<std::uint8_t> bytes;
    for (const SpawnRecord& r : records) {
        for (std::int32_t v : r.x) PutWord(&bytes, v);
        for (std::int32_t v : r.t) PutWord(&bytes, v);
        PutWord(&bytes, r.count);
    }
    return WriteFile(path, bytes);
}

template <std::size_t N>
bool WriteImageFile(const std::string& path, const EnemyArt (&kinds)[N])
{
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < kRecords; ++row) {
        const EnemyArt e = static_cast<std::size_t>(row) < N ? kinds[row] : EnemyArt{0, 0, 0, 0, 0, {}, 0};
        for (std::int32_t v : {e.x, e.y, e.w, e.h, e.frames}) PutWord(&bytes, v);
    }
    return WriteFile(path, bytes);
}

// The five default records, best first: {low, middle, high, character}.
bool WriteDefaultScores(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return true;  // the player's own scores stay
    std::vector<std::uint8_t> bytes;
    const int characters[5] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        for (std::int32_t v : {0, 5000 - 1000 * i, 0, characters[i]}) PutWord(&bytes, v);
    }
    return WriteFile(path, bytes);
}

bool WriteTables(const std::string& out)
{
    const std::string ed = out + "/ed";
    if (!MakeFolder(ed)) return false;
    std::vector<SpawnRecord> stage1, stage2;
    return BuildSpawns("Stage1", kStage1, kStage1RowKind, kStage1Enemies, 6751, {3151, 3152, 6751, 6752}, &stage1) &&
           BuildSpawns("Stage2", kStage2, kStage2RowKind, kStage2Enemies, 7501, {7501, 7502}, &stage2) &&
           WriteSpawnFile(ed + "/Stage1.emd", stage1) && WriteSpawnFile(ed + "/Stage2.emd", stage2) &&
           WriteImageFile(ed + "/Stage1.ei", kStage1Enemies) && WriteImageFile(ed + "/Stage2.ei", kStage2Enemies) &&
           WriteDefaultScores(ed + "/Score.dat");
}

const Register kRegister{{"tables", 500, &WriteTables}};

}  // namespace
}  // namespace datagen
