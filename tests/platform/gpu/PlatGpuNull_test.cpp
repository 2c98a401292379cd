// label: device
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gpu/null/PlatGpuNull.h"

namespace {

using namespace plat;

class NullDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGpuBackend("null");
        NullGpuReset();
        library_ = GpuLoadLibrary("d3d9.dll");
        ASSERT_NE(library_, nullptr);
        system_ = GpuGetProcAddress(library_, "Direct3DCreate9")(32);
        ASSERT_NE(system_, nullptr);
        pp_ = {640, 480, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
        ASSERT_EQ(system_->CreateDevice(0, kDevTypeHal, nullptr, 0x54, &pp_, &device_), kGpuOk);
    }
    void TearDown() override
    {
        device_->Release();
        system_->Release();
        GpuFreeLibrary(library_);
    }
    GpuLibrary* library_ = nullptr;
    GpuSystem* system_ = nullptr;
    GpuDevice* device_ = nullptr;
    GpuPresentParameters pp_{};
};

TEST_F(NullDevice, DrawsKeepTheirVertexBytes)
{
    GpuVertexBuffer* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(40, 0x208, 0x44, kPoolDefault, &buffer), kGpuOk);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, kLockDiscard), kGpuOk);
    for (int i = 0; i < 40; ++i) static_cast<std::uint8_t*>(data)[i] = std::uint8_t(i);
    buffer->Unlock();
    device_->SetStreamSource(0, buffer, 0, 20);
    ASSERT_EQ(device_->DrawPrimitive(kPtLineList, 0, 1), kGpuOk);
    ASSERT_EQ(NullGpu().lastVertices.size(), 40u);
    EXPECT_EQ(NullGpu().lastVertices[39], 39);
    EXPECT_EQ(device_->DrawPrimitive(kPtLineList, 1, 1), kGpuErrInvalidCall);
    const std::uint8_t up[60] = {7};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, up, 20), kGpuOk);
    EXPECT_EQ(NullGpu().lastVertices.size(), 60u);
    EXPECT_EQ(NullGpu().lastVertices[0], 7);
    buffer->Release();
}

TEST_F(NullDevice, ResetWaitsForTheDefaultPoolToBeEmpty)
{
    GpuVertexBuffer* buffer = nullptr;
    GpuTexture* managed = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(40, 0x208, 0x44, kPoolDefault, &buffer), kGpuOk);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, kFmtA1R5G5B5, kPoolManaged, &managed), kGpuOk);
    EXPECT_EQ(device_->Reset(&pp_), kGpuErrInvalidCall);
    buffer->Release();
    EXPECT_EQ(device_->Reset(&pp_), kGpuOk);  // managed textures live through it
    // While lost, default-pool resources cannot be made.
    GpuForceDeviceLost();
    EXPECT_EQ(device_->Present(nullptr), kGpuErrDeviceLost);
    EXPECT_EQ(device_->CreateVertexBuffer(40, 0x208, 0x44, kPoolDefault, &buffer), kGpuErrInvalidCall);
    EXPECT_EQ(device_->TestCooperativeLevel(), kGpuErrDeviceNotReset);
    managed->Release();
}

}  // namespace
