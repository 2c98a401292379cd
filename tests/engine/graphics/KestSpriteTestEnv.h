// The fixture of the sprite and font-sprite tests: the null device started,
// the texture, primitive and sprite managers up, the start-up offsets set
// (position -0.5, texel 0.5), and the vertices of the last draw read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestMath.h"
#include "KestPrimitive.h"
#include "KestSlotTable.h"
#include "KestSprite.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"

// On a started device: the managers a sprite needs, with the start-up
// offsets (position -0.5, texel 0.5).
inline bool StartSpriteManagers()
{
    if (!KestTexture::Initialize(&g_workArea->texture) || !KestPrimitive::Initialize(&g_workArea->primitive) ||
        !KestSprite::Initialize(&g_workArea->sprite)) {
        return false;
    }
    KestTexture::SetPositionOffset(-0.5f);
    KestTexture::SetTexelOffset(0.5f);
    return true;
}

// Ends the managers, the device and the maths.
inline void StopSpriteManagers()
{
    KestSprite::Finalize();
    KestPrimitive::Finalize();
    KestTexture::Finalize();
    Kest3D::Finalize();
    Kest3D::Links() = {};
    KestMath::Finalize();
}

class KestSpriteEnv : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetGpuBackend("null");
        plat::NullGpuReset();
        Kest3D::Links() = {};
        Kest3D::Links().sleep = [](u32) {};
        Kest3D::Links().exitProgram = [] {};
        KestSystem::SetScreenSize(640, 480, true);
        ASSERT_TRUE(KestFile::Initialize(&g_workArea->file));
        ASSERT_TRUE(KestMath::Initialize(&g_workArea->math));
        ASSERT_TRUE(Kest3D::Initialize(&g_workArea->d3d));
        ASSERT_TRUE(Kest3D::Start(reinterpret_cast<void*>(0x1000), 1));
        ASSERT_TRUE(StartSpriteManagers());
    }
    void TearDown() override
    {
        StopSpriteManagers();
        KestFile::Finalize();
        KestTestEnv::TearDown();
    }

    // The records of the last draw, each widened to a whole KestVertex2D
    // (pairs the buffer does not keep are 0).
    static std::vector<KestVertex2D> LastDrawn(u32 vertexSize)
    {
        const std::vector<u8>& bytes = plat::NullGpu().lastVertices;
        std::vector<KestVertex2D> out(bytes.size() / vertexSize);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = {};
            std::memcpy(&out[i], bytes.data() + i * vertexSize, vertexSize);
        }
        return out;
    }
    // Copies the sprite's buffer to the device, draws it and reads it back.
    static std::vector<KestVertex2D> Draw(KestHandle sprite, u32 vertexSize)
    {
        plat::NullGpu().lastVertices.clear();
        KestSprite::Update(sprite);
        KestSprite::Rendering(sprite);
        return LastDrawn(vertexSize);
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
