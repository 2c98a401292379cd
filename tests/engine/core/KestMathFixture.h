// A heap with the maths tables built: what every rotation, vector and
// matrix test needs, since they take their sines from the tables.
#pragma once

#include <cmath>

#include "KestManagerStart.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"

// Builds the maths tables on top of the base environment's set-up and frees them before the base
// tear-down takes the heap away, so a test body can call the sine and arctangent functions at
// once. The two Near overloads compare a vector or a matrix element by element within an absolute
// tolerance and put the differing values in the failure text.
class KestMathEnv : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        ASSERT_TRUE(KestStartManager(KestMath::Initialize));
    }
    void TearDown() override
    {
        KestMath::Finalize();
        KestTestEnv::TearDown();
    }
};

inline ::testing::AssertionResult Near(const KestVector3& v, f32 x, f32 y, f32 z, f32 tolerance = 1e-6f)
{
    if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance && std::fabs(v.z - z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") is not (" << x << ", " << y
                                         << ", " << z << ")";
}

inline ::testing::AssertionResult Near(const KestMatrix& a, const KestMatrix& b, f32 tolerance = 1e-6f)
{
    for (u32 i = 0; i < 16; ++i) {
        // A comparison with NaN is false, so the negated <= reports a NaN element as a difference;
        // a plain > would let it pass.
        if (!(std::fabs(a.Get()[i] - b.Get()[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a.Get()[i] << " differs from " << b.Get()[i];
        }
    }
    return ::testing::AssertionSuccess();
}
