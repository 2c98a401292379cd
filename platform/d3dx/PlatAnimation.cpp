/*
 * Turns keyframed animation into frame matrices that the caller owns. AdvanceTime drives it: it
 * moves the track positions, then for each registered output samples the matching animation of the
 * set on each enabled track. Sample folds the time into the set's period, finds the two keys
 * around it and interpolates. The weighted results are normalised and written through the output's
 * matrix pointer, so outputs and track sets must be in place before time advances. Sets are shared
 * by reference count; the controller's list and its tracks hold separate references.
 */
#include "platform/d3dx/PlatAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// The key pair around t (ticks) in ascending times and the fraction between.
void Bracket(const std::vector<std::uint32_t>& times, double t, std::size_t* a, std::size_t* b, float* f)
{
    // The list must not be empty, since times[0] is read at once; Sample checks that before it
    // calls.
    const std::size_t n = times.size();
    // At or before the first key both indices name that key, so the value is held and not
    // extrapolated.
    if (n == 1 || t <= times[0]) {
        *a = *b = 0;
        *f = 0;
        return;
    }
    // The last key is held in the same way. Beyond this test t lies between two keys, so the
    // search below has a later key to find.
    if (t >= times[n - 1]) {
        *a = *b = n - 1;
        *f = 0;
        return;
    }
    // Keys sit on whole ticks, so cutting the fraction off t does not change which key comes next.
    // With times 0, 10, 30 and t = 15 the search gives i = 2: keys 1 and 2, and f = (15 - 10) / 20
    // = 0.25.
    std::size_t i = std::size_t(std::upper_bound(times.begin(), times.end(), std::uint32_t(t)) - times.begin());
    i = std::clamp<std::size_t>(i, 1, n - 1);
    *a = i - 1;
    *b = i;
    // Subtracted as doubles because unsigned times out of order would wrap to a huge span; here
    // they give a negative one and a fraction of 0.
    const double span = double(times[i]) - double(times[i - 1]);
    *f = span > 0 ? float((t - times[i - 1]) / span) : 0.0f;
}

void Lerp(const float* a, const float* b, float f, std::size_t n, float* out)
{
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
}

// Slerp of (w, x, y, z) quaternions along the shorter arc.
void Slerp(const float* a, const float* b, float f, float* out)
{
    float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    float s = 1.0f;
    // q and -q are the same rotation, so a negative dot product means the negated b is nearer; s
    // applies that sign in the sum.
    if (d < 0) {
        d = -d;
        s = -1.0f;
    }
    float wa = 1.0f - f, wb = f;
    // Nearly parallel quaternions have a sine close to zero, which would spoil the division, so
    // they keep the linear weights. A dot product rounded above 1 also skips acos this way. The
    // linear result is slightly short of unit length, which Sample corrects.
    if (d < 0.9995f) {
        const float angle = std::acos(d);
        const float sinAngle = std::sin(angle);
        wa = std::sin((1.0f - f) * angle) / sinAngle;
        wb = std::sin(f * angle) / sinAngle;
    }
    for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * s * b[i];
}

void Normalise4(float* q)
{
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Rotations that cancel out in a blend leave a zero quaternion; it becomes the identity
    // instead of a division by zero.
    if (len > 0) {
        for (int i = 0; i < 4; ++i) q[i] /= len;
    } else {
        q[0] = 1;
        q[1] = q[2] = q[3] = 0;
    }
}

// Row-vector scale x rotation x translation.
void Compose(const float* s, const float* q, const float* t, float* m)
{
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    // Holds for unit quaternions, so both callers normalise first. A quarter turn about z,
    // (0.7071, 0, 0, 0.7071), gives a first row of 0, 1, 0: x is carried to y.
    const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) m[row * 4 + c] = s[row] * r[row * 3 + c];
        m[row * 4 + 3] = 0;
    }
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1;
}

}  // namespace

std::uint32_t XAnimationSet::Release()
{
    // The count is kept in a local because refs_ is gone once the object deletes itself. A set
    // starts with one reference, which belongs to its creator.
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Looks at the last entry of each key list, which relies on ascending times. A last key at 9600
// with 4800 ticks per second gives 2 seconds; a tick rate of zero or less gives 0.
double XAnimationSet::GetPeriod() const
{
    std::uint32_t last = 0;
    for (const XAnimationKeys& k : animations_) {
        for (const auto* times : {&k.rotationTimes, &k.scaleTimes, &k.positionTimes, &k.matrixTimes}) {
            if (!times->empty()) last = std::max(last, times->back());
        }
    }
    return ticks_ > 0 ? last / ticks_ : 0.0;
}

bool XAnimationSet::Sample(std::size_t animation, double seconds, float* scale, float* rotation, float* translation,
                           float* matrix, bool* whole) const
{
    if (animation >= animations_.size()) return false;
    const XAnimationKeys& k = animations_[animation];
    const double periodTicks = GetPeriod() * ticks_;
    double t = seconds * ticks_;
    if (periodTicks > 0) {
        // With a period of 30 ticks, t = 70 becomes 10 and t = -5 becomes 25. Exactly 30 becomes
        // 0, so the loop restarts on the first key.
        t = std::fmod(t, periodTicks);
        if (t < 0) t += periodTicks;
    }
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(t >= 0) || periodTicks <= 0) t = 0;
    std::size_t a, b;
    float f;
    *whole = false;
    // Matrix keys take precedence over the separate channels, and scale, rotation and translation
    // are then left unwritten.
    if (!k.matrixTimes.empty()) {
        Bracket(k.matrixTimes, t, &a, &b, &f);
        Lerp(&k.matrices[a * 16], &k.matrices[b * 16], f, 16, matrix);
        *whole = true;
        return true;
    }
    if (k.scaleTimes.empty() && k.rotationTimes.empty() && k.positionTimes.empty()) return false;
    // A channel without keys keeps these identity values, so an animation with rotation keys alone
    // still yields a full transform.
    scale[0] = scale[1] = scale[2] = 1;
    rotation[0] = 1;
    rotation[1] = rotation[2] = rotation[3] = 0;
    translation[0] = translation[1] = translation[2] = 0;
    if (!k.scaleTimes.empty()) {
        Bracket(k.scaleTimes, t, &a, &b, &f);
        Lerp(&k.scales[a * 3], &k.scales[b * 3], f, 3, scale);
    }
    if (!k.rotationTimes.empty()) {
        Bracket(k.rotationTimes, t, &a, &b, &f);
        Slerp(&k.rotations[a * 4], &k.rotations[b * 4], f, rotation);
        Normalise4(rotation);
    }
    if (!k.positionTimes.empty()) {
        Bracket(k.positionTimes, t, &a, &b, &f);
        Lerp(&k.positions[a * 3], &k.positions[b * 3], f, 3, translation);
    }
    return true;
}

XAnimationController::XAnimationController(std::uint32_t outputs, std::uint32_t sets, std::uint32_t tracks,
                                           std::uint32_t events)
    : maxOutputs_(outputs), maxSets_(sets), maxEvents_(events), tracks_(tracks)
{
}

XAnimationController::~XAnimationController()
{
    // A set in the list and on two tracks gives back three references here.
    for (Track& t : tracks_) {
        if (t.set) t.set->Release();
    }
    for (XAnimationSet* s : sets_) s->Release();
}

GpuResult XAnimationController::RegisterAnimationOutput(const char* name, float* matrix16)
{
    if (!name || !matrix16 || outputs_.size() >= maxOutputs_) return kGpuErrInvalidCall;
    // The name is copied but the matrix is not: the pointer must stay valid as long as AdvanceTime
    // may be called.
    outputs_.push_back({name, matrix16});
    return kGpuOk;
}

GpuResult XAnimationController::RegisterAnimationSet(XAnimationSet* set)
{
    if (!set || sets_.size() >= maxSets_) return kGpuErrInvalidCall;
    // The caller keeps its own reference and still has to release it. Listing a set does not play
    // it; AdvanceTime looks at the tracks.
    set->AddRef();
    sets_.push_back(set);
    return kGpuOk;
}

GpuResult XAnimationController::GetAnimationSet(std::uint32_t index, XAnimationSet** set)
{
    if (!set) return kGpuErrInvalidCall;
    *set = nullptr;
    if (index >= sets_.size()) return kGpuErrInvalidCall;
    sets_[index]->AddRef();
    *set = sets_[index];
    return kGpuOk;
}

GpuResult XAnimationController::SetTrackAnimationSet(std::uint32_t track, XAnimationSet* set)
{
    if (track >= tracks_.size()) return kGpuErrInvalidCall;
    // The new set is referenced before the old one is released; if both are the same set, the
    // opposite order could destroy it in between.
    if (set) set->AddRef();
    if (tracks_[track].set) tracks_[track].set->Release();
    tracks_[track].set = set;
    return kGpuOk;
}

GpuResult XAnimationController::SetTrackDesc(std::uint32_t track, const XTrackDesc* desc)
{
    if (track >= tracks_.size() || !desc) return kGpuErrInvalidCall;
    tracks_[track].desc = *desc;
    return kGpuOk;
}

GpuResult XAnimationController::SetTrackPosition(std::uint32_t track, double position)
{
    if (track >= tracks_.size()) return kGpuErrInvalidCall;
    tracks_[track].desc.position = position;
    return kGpuOk;
}

GpuResult XAnimationController::SetTrackEnable(std::uint32_t track, bool enable)
{
    if (track >= tracks_.size()) return kGpuErrInvalidCall;
    tracks_[track].desc.enable = enable;
    return kGpuOk;
}

GpuResult XAnimationController::SetTrackSpeed(std::uint32_t track, float speed)
{
    if (track >= tracks_.size()) return kGpuErrInvalidCall;
    tracks_[track].desc.speed = speed;
    return kGpuOk;
}

GpuResult XAnimationController::SetTrackWeight(std::uint32_t track, float weight)
{
    if (track >= tracks_.size()) return kGpuErrInvalidCall;
    tracks_[track].desc.weight = weight;
    return kGpuOk;
}

GpuResult XAnimationController::ResetTime()
{
    // Track positions stay as they are, so this does not rewind the animation.
    time_ = 0;
    return kGpuOk;
}

GpuResult XAnimationController::AdvanceTime(double seconds, void*)
{
    time_ += seconds;
    // Disabled tracks move on too. Positions are not wrapped here, since Sample does that for each
    // set's own period.
    for (Track& t : tracks_) t.desc.position += seconds * t.desc.speed;
    for (const Output& out : outputs_) {
        float weightSum = 0;
        float scale[3] = {0, 0, 0}, rotation[4] = {0, 0, 0, 0}, translation[3] = {0, 0, 0};
        float matrix[16] = {};
        bool anyWhole = false;
        for (const Track& t : tracks_) {
            if (!t.desc.enable || !t.set || t.desc.weight == 0) continue;
            for (std::size_t a = 0; a < t.set->GetAnimationCount(); ++a) {
                if (t.set->GetAnimation(a).frame != out.name) continue;
                float s[3], q[4], p[3], m[16];
                bool whole = false;
                // An animation without keys adds no weight either, so it does not dilute the other
                // tracks.
                if (!t.set->Sample(a, t.desc.position, s, q, p, m, &whole)) break;
                const float w = t.desc.weight;
                if (whole) {
                    for (int i = 0; i < 16; ++i) matrix[i] += w * m[i];
                    anyWhole = true;
                } else {
                    // Quaternions summed on one side of the sphere.
                    const float d = rotation[0] * q[0] + rotation[1] * q[1] + rotation[2] * q[2] + rotation[3] * q[3];
                    // The sum starts at zero, so the first quaternion has a dot product of 0 and
                    // keeps its sign; later ones are flipped to match.
                    const float sign = d < 0 ? -1.0f : 1.0f;
                    for (int i = 0; i < 3; ++i) {
                        scale[i] += w * s[i];
                        translation[i] += w * p[i];
                    }
                    for (int i = 0; i < 4; ++i) rotation[i] += sign * w * q[i];
                    // The composed matrix is summed as well, because another track may supply a
                    // whole matrix for this frame and the result then comes from the matrix sum.
                    Compose(s, q, p, m);
                    for (int i = 0; i < 16; ++i) matrix[i] += w * m[i];
                }
                weightSum += w;
                break;
            }
        }
        // Without any positive total weight the frame's matrix is left alone, which also guards
        // the divisions below.
        if (weightSum <= 0) continue;
        if (anyWhole) {
            for (int i = 0; i < 16; ++i) out.matrix[i] = matrix[i] / weightSum;
            continue;
        }
        // Scale 2 at weight 1 and scale 4 at weight 3 give (2 + 12) / 4 = 3.5. The rotation needs
        // no division, as normalising removes the total weight.
        for (int i = 0; i < 3; ++i) {
            scale[i] /= weightSum;
            translation[i] /= weightSum;
        }
        Normalise4(rotation);
        Compose(scale, rotation, translation, out.matrix);
    }
    return kGpuOk;
}

GpuResult XAnimationController::CloneAnimationController(std::uint32_t outputs, std::uint32_t sets,
                                                         std::uint32_t tracks, std::uint32_t events,
                                                         XAnimationController** out) const
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    if (outputs < outputs_.size() || sets < sets_.size() || tracks == 0) return kGpuErrInvalidCall;
    auto* c = new XAnimationController(outputs, sets, tracks, events);
    // The copied outputs point to the same matrices, so the controller that advances last
    // determines their contents.
    c->outputs_ = outputs_;
    // Going through the register and track calls gives the copy its own references, which its
    // destructor will release. The size test above ensures that each set finds room.
    for (XAnimationSet* s : sets_) c->RegisterAnimationSet(s);
    for (std::size_t i = 0; i < tracks_.size() && i < tracks; ++i) {
        c->SetTrackAnimationSet(std::uint32_t(i), tracks_[i].set);
        c->tracks_[i].desc = tracks_[i].desc;
    }
    c->time_ = time_;
    *out = c;
    return kGpuOk;
}

}  // namespace plat
