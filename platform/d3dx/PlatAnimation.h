// Animation of frame hierarchies: the animation sets an .x file carries
// (per frame, scale, rotation, position or whole-matrix keys at tick
// times) and a controller that plays them on tracks into the frames'
// local matrices.
//
// A set loops over its period (its last key time). A track holds one set,
// an enable flag, a weight, a speed and a position in seconds; AdvanceTime
// moves every track by the time times its speed and then writes, for every
// frame an enabled track animates, the blend of those tracks (by weight;
// rotations blended as normalised quaternions) into the frame's matrix.
// Frames no enabled track animates keep their matrices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/PlatGpu.h"

namespace plat {

inline constexpr std::uint32_t kPriorityLow = 0, kPriorityHigh = 1;
inline constexpr double kDefaultTicksPerSecond = 4800.0;

struct XTrackDesc {
    std::uint32_t priority;
    float weight;
    float speed;
    double position;
    bool enable;
};

struct XAnimationKeys {
    std::string frame;
    std::vector<std::uint32_t> rotationTimes, scaleTimes, positionTimes, matrixTimes;
    std::vector<float> rotations;  // w, x, y, z per key
    std::vector<float> scales, positions;
    std::vector<float> matrices;  // 16 per key
};

class XAnimationSet {
public:
    XAnimationSet(std::string name, double ticksPerSecond) : name_(std::move(name)), ticks_(ticksPerSecond) {}
    std::uint32_t AddRef() { return ++refs_; }
    std::uint32_t Release();
    const char* GetName() const { return name_.c_str(); }
    // Length in seconds.
    double GetPeriod() const;
    void Add(XAnimationKeys keys) { animations_.push_back(std::move(keys)); }
    std::size_t GetAnimationCount() const { return animations_.size(); }
    const XAnimationKeys& GetAnimation(std::size_t i) const { return animations_[i]; }
    // Scale (3), rotation (w, x, y, z) and translation (3) of one animation
    // at a time in seconds; false when it has no keys at all. A whole
    // matrix key gives the matrix instead (matrix set, true in *whole).
    bool Sample(std::size_t animation, double seconds, float* scale, float* rotation, float* translation, float* matrix,
                bool* whole) const;

private:
    std::uint32_t refs_ = 1;
    std::string name_;
    double ticks_;
    std::vector<XAnimationKeys> animations_;
};

class XAnimationController {
public:
    XAnimationController(std::uint32_t outputs, std::uint32_t sets, std::uint32_t tracks, std::uint32_t events);
    ~XAnimationController();
    void Release() { delete this; }

    std::uint32_t GetMaxNumAnimationOutputs() const { return maxOutputs_; }
    std::uint32_t GetMaxNumAnimationSets() const { return maxSets_; }
    std::uint32_t GetMaxNumTracks() const { return std::uint32_t(tracks_.size()); }
    std::uint32_t GetMaxNumEvents() const { return maxEvents_; }

    // A frame matrix the sets may animate, by frame name.
    GpuResult RegisterAnimationOutput(const char* name, float* matrix16);
    GpuResult RegisterAnimationSet(XAnimationSet* set);
    std::uint32_t GetNumAnimationSets() const { return std::uint32_t(sets_.size()); }
    // The set with one more reference.
    GpuResult GetAnimationSet(std::uint32_t index, XAnimationSet** set);

    GpuResult SetTrackAnimationSet(std::uint32_t track, XAnimationSet* set);
    GpuResult SetTrackDesc(std::uint32_t track, const XTrackDesc* desc);
    GpuResult SetTrackPosition(std::uint32_t track, double position);
    GpuResult SetTrackEnable(std::uint32_t track, bool enable);
    GpuResult SetTrackSpeed(std::uint32_t track, float speed);
    GpuResult SetTrackWeight(std::uint32_t track, float weight);
    GpuResult ResetTime();
    double GetTime() const { return time_; }
    GpuResult AdvanceTime(double seconds, void* handler);

    // A copy with the same outputs and sets and room for the counts given
    // (each at least what this controller holds); the tracks are copied.
    GpuResult CloneAnimationController(std::uint32_t outputs, std::uint32_t sets, std::uint32_t tracks,
                                       std::uint32_t events, XAnimationController** out) const;

private:
    struct Output {
        std::string name;
        float* matrix;
    };
    struct Track {
        XAnimationSet* set = nullptr;
        XTrackDesc desc{kPriorityLow, 1.0f, 1.0f, 0.0, false};
    };
    std::uint32_t maxOutputs_, maxSets_, maxEvents_;
    std::vector<Output> outputs_;
    std::vector<XAnimationSet*> sets_;
    std::vector<Track> tracks_;
    double time_ = 0;
};

}  // namespace plat
