// A started device on the null backend for the graphics classes' tests:
// every device call is recorded and the last draw's vertices are kept.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestTestPictures.h"
#include "KestVertex2D.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"

class KestNullDeviceEnv : public KestTestEnv {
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
        ASSERT_TRUE(Kest3D::Initialize(&g_workArea->d3d));
        if (startDevice_) {
            ASSERT_TRUE(Kest3D::Start(reinterpret_cast<void*>(0x1000), 1));
        }
    }
    void TearDown() override
    {
        Kest3D::Finalize();
        Kest3D::Links() = {};
        plat::NullGpuReset();
        KestTestEnv::TearDown();
    }

    // A test of the boot clears this to start the device itself.
    bool startDevice_ = true;

    // Forgets what was recorded so far.
    static void ClearCalls() { plat::NullGpuCalls().clear(); }
    static std::vector<std::string> Calls(const std::string& prefix) { return plat::NullGpuCallsStartingWith(prefix); }

    // The vertex records of the last draw, read as 2D vertices.
    static std::vector<KestVertex2D> DrawnVertices()
    {
        const std::vector<std::uint8_t>& bytes = plat::NullGpu().lastVertices;
        std::vector<KestVertex2D> out(bytes.size() / sizeof(KestVertex2D));
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(KestVertex2D));
        return out;
    }
};
