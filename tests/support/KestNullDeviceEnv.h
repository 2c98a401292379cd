// A started device on the null backend for the engine's device-level tests:
// every device call is recorded and the last draw's vertices are kept.
// Derived fixtures pick what SetUp brings up with the options below (set in
// their constructor) and add their own device links in SetLinks().
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestMath.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestTestPictures.h"
#include "KestVertex2D.h"
#include "platform/gpu/null/PlatGpuNull.h"

class KestNullDeviceEnv : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetGpuBackend("null");
        plat::NullGpuReset();
        Kest3D::Links() = {};
        SetLinks();
        KestSystem::SetScreenSize(640, 480, true);
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        if (startMath_) {
            ASSERT_TRUE(KestStartManager(KestMath::Initialize));
            mathStarted_ = true;
        }
        ASSERT_TRUE(KestStartManager(Kest3D::Initialize));
        if (startDevice_) StartDevice();
    }
    void TearDown() override
    {
        Kest3D::Finalize();
        Kest3D::Links() = {};
        if (mathStarted_) KestMath::Finalize();
        KestFile::Finalize();
        plat::NullGpuReset();
        KestTestEnv::TearDown();
    }

    // Device links (or platform seams) a fixture sets before the device is
    // initialized.
    virtual void SetLinks() {}
    // Starts the initialized device on a stand-in window.
    static void StartDevice() { ASSERT_TRUE(Kest3D::Start(reinterpret_cast<void*>(0x1000), 1)); }

    // A test of the boot, or of a class that needs no device, clears this
    // and starts the device itself (or never).
    bool startDevice_ = true;
    // Starts the maths (sine tables, random numbers) before the device.
    bool startMath_ = false;

    // Forgets what was recorded so far.
    static void ClearCalls() { plat::NullGpuCalls().clear(); }
    static std::vector<std::string> Calls(const std::string& prefix) { return plat::NullGpuCallsStartingWith(prefix); }

    // The vertex records of the last draw, `vertexSize` bytes each, each
    // widened to a whole KestVertex2D (pairs a record does not keep are 0).
    static std::vector<KestVertex2D> DrawnVertices(u32 vertexSize = sizeof(KestVertex2D))
    {
        const std::vector<u8>& bytes = plat::NullGpu().lastVertices;
        std::vector<KestVertex2D> out(bytes.size() / vertexSize);
        for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], bytes.data() + i * vertexSize, vertexSize);
        return out;
    }

    // The log written so far, closed.
    std::string Log()
    {
        KestLog::Close();
        return ReadLog();
    }

private:
    bool mathStarted_ = false;
};
