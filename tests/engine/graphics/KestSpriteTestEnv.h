// The fixture of the sprite and font-sprite tests: the null device started
// with the maths, the texture, primitive and sprite managers up, the
// start-up offsets set (position -0.5, texel 0.5), and the vertices of the
// last draw read back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestPrimitive.h"
#include "KestSlotTable.h"
#include "KestSprite.h"
#include "KestTexture.h"

// On a started device: the managers a sprite needs, with the start-up
// offsets (position -0.5, texel 0.5).
inline bool StartSpriteManagers()
{
    if (!KestStartManager(KestTexture::Initialize) || !KestStartManager(KestPrimitive::Initialize) ||
        !KestStartManager(KestSprite::Initialize)) {
        return false;
    }
    KestTexture::SetPositionOffset(-0.5f);
    KestTexture::SetTexelOffset(0.5f);
    return true;
}

// Ends the managers; the device and the maths are the fixture's.
inline void StopSpriteManagers()
{
    KestSprite::Finalize();
    KestPrimitive::Finalize();
    KestTexture::Finalize();
}

class KestSpriteEnv : public KestNullDeviceEnv {
protected:
    KestSpriteEnv() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartSpriteManagers());
    }
    void TearDown() override
    {
        StopSpriteManagers();
        KestNullDeviceEnv::TearDown();
    }

    // Copies the sprite's buffer to the device, draws it and reads it back.
    static std::vector<KestVertex2D> Draw(KestHandle sprite, u32 vertexSize)
    {
        plat::NullGpu().lastVertices.clear();
        KestSprite::Update(sprite);
        KestSprite::Rendering(sprite);
        return DrawnVertices(vertexSize);
    }
    // The textures alive now.
    static u32 LiveTextures()
    {
        u32 n = 0;
        for (u32 i = 0; i < KestTexture::GetSlotCount(); ++i) n += KestTexture::GetSlot(i) != nullptr;
        return n;
    }
    // The count of used slots of a slot table.
    template <class Slot>
    static u32 UsedSlots(const Slot* table, u32 count)
    {
        u32 n = 0;
        for (u32 i = 0; i < count; ++i) n += KestSlots_IsUsed(table[i]) ? 1 : 0;
        return n;
    }
};
