// The fixture of the sprite pixel tests: the OpenGL device on a hidden
// window of SDL's offscreen driver, the texture, primitive and sprite
// managers up, the start-up offsets set, alpha blending on, and the back
// buffer read back.
#pragma once

#include <gtest/gtest.h>

#include "KestGlEnv.h"
#include "KestSpriteTestEnv.h"

class KestSpriteGlEnv : public KestGlEnv {
protected:
    void SetUp() override
    {
        KestGlEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartSpriteManagers());
        Kest3D::EnableAlphaBlend(1);
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target, 0xFF000000, 1.0f, 0, nullptr));
    }
    void TearDown() override
    {
        StopSpriteManagers();
        KestGlEnv::TearDown();
    }
};
