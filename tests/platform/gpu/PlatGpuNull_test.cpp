// label: device
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/PlatGdiDraw.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

using namespace plat;

// Runs the null GPU backend through its Direct3D 9 style interface and checks both what each call
// returns and what the backend remembers. The fixture loads the library, gets a system from its
// entry point and creates one 640 by 480 device, which every test drives. Results are read back
// two ways: through the shared state behind NullGpu() and NullGpuCalls(), and by locking resources
// and looking at their bytes. Many cases turn on lifetime, so the order of Release and Reset calls
// is part of what is tested. Each test must release what it creates before the fixture takes the
// device down.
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
        // Kept as a member because tests hand the same parameters to Reset. The width of 640 also
        // identifies the back buffer when a test asks which render target is current.
        pp_ = {640, 480, kFmtX8R8G8B8, 1, 0, 0, kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
        ASSERT_EQ(system_->CreateDevice(0, kDevTypeHal, nullptr, 0x54, &pp_, &device_), kGpuOk);
    }
    void TearDown() override
    {
        // Taken down in the reverse of the order of creation. The library goes last, since the
        // system came from its entry point and the device from the system.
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
    // Forty bytes at the stride of 20 used below are two vertices, exactly one line.
    ASSERT_EQ(device_->CreateVertexBuffer(40, 0x208, 0x44, kPoolDefault, &buffer), kGpuOk);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, kLockDiscard), kGpuOk);
    for (int i = 0; i < 40; ++i) static_cast<std::uint8_t*>(data)[i] = std::uint8_t(i);
    buffer->Unlock();
    device_->SetStreamSource(0, buffer, 0, 20);
    ASSERT_EQ(device_->DrawPrimitive(kPtLineList, 0, 1), kGpuOk);
    ASSERT_EQ(NullGpu().lastVertices.size(), 40u);
    EXPECT_EQ(NullGpu().lastVertices[39], 39);
    // Starting at vertex 1, a line needs vertices 1 and 2, which are bytes 20 to 59 of a 40-byte
    // buffer, so the draw is refused.
    EXPECT_EQ(device_->DrawPrimitive(kPtLineList, 1, 1), kGpuErrInvalidCall);
    // Three vertices of 20 bytes. Only the first byte is 7 and the rest are zero, which tells this
    // data from the buffer's, whose first byte is 0.
    const std::uint8_t up[60] = {7};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, up, 20), kGpuOk);
    EXPECT_EQ(NullGpu().lastVertices.size(), 60u);
    EXPECT_EQ(NullGpu().lastVertices[0], 7);
    buffer->Release();
}

// The record holds the newest calls in order, never more than its limit,
// so that a long run keeps its memory flat: with the default limit, the
// record of a million frame-sized calls takes no more room than that of
// the first few limits' worth.
TEST_F(NullDevice, TheRecordKeepsTheNewestCallsWithinItsLimit)
{
    NullGpu().keptCalls = 100;
    NullGpuCalls().clear();
    for (std::uint32_t i = 0; i < 1000; ++i) device_->SetRenderState(7, i);
    const std::vector<std::string>& calls = NullGpuCalls();
    ASSERT_LE(calls.size(), 100u);
    // The size is given as a range, so the record may drop old calls in batches instead of one at
    // a time, as long as at least half the limit remains.
    ASSERT_GE(calls.size(), 50u);
    // The expected argument is counted back from the last call, whatever size was kept. With 60
    // entries, the first must be 940 and the last 999; a gap or a wrong order fails.
    for (std::size_t k = 0; k < calls.size(); ++k)
        EXPECT_EQ(calls[k], "SetRenderState(7, " + std::to_string(1000 - calls.size() + k) + ")");

    // A default-constructed setup supplies the default limit, replacing the 100 set above.
    NullGpu().keptCalls = NullGpuSetup{}.keptCalls;
    const std::size_t limit = NullGpu().keptCalls;
    // The argument counts recorded calls, not frames: each turn makes three. For 3 * limit that is
    // exactly limit frames.
    const auto frames = [&](std::size_t calls) {
        for (std::size_t i = 0; i < calls; i += 3) {
            device_->BeginScene();
            device_->EndScene();
            device_->Present(nullptr);
        }
    };
    frames(3 * limit);
    // Measured after three limits' worth of calls, when the storage has had time to reach its full
    // size. Fifteen more limits' worth must then leave the capacity exactly as it was.
    const std::size_t room = NullGpuCalls().capacity();
    EXPECT_LE(NullGpuCalls().size(), limit);
    frames(15 * limit);
    EXPECT_LE(NullGpuCalls().size(), limit);
    EXPECT_EQ(NullGpuCalls().capacity(), room);
    EXPECT_EQ(NullGpuCalls().back(), "Present(null) = 0x00000000");
}

TEST_F(NullDevice, ResetWaitsForTheDefaultPoolToBeEmpty)
{
    GpuVertexBuffer* buffer = nullptr;
    GpuTexture* managed = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(40, 0x208, 0x44, kPoolDefault, &buffer), kGpuOk);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, kFmtA1R5G5B5, kPoolManaged, &managed), kGpuOk);
    // Both resources are alive here, but only the buffer stands in the way: the next Reset
    // succeeds with the managed texture still held.
    EXPECT_EQ(device_->Reset(&pp_), kGpuErrInvalidCall);
    buffer->Release();
    EXPECT_EQ(device_->Reset(&pp_), kGpuOk);  // managed textures live through it
    // While lost, default-pool resources cannot be made.
    GpuForceDeviceLost();
    EXPECT_EQ(device_->Present(nullptr), kGpuErrDeviceLost);
    EXPECT_EQ(device_->CreateVertexBuffer(40, 0x208, 0x44, kPoolDefault, &buffer), kGpuErrInvalidCall);
    // In Direct3D 9 this answer means that the device is lost but may now be reset. The test
    // leaves it so, and the managed texture and the device are released in that state.
    EXPECT_EQ(device_->TestCooperativeLevel(), kGpuErrDeviceNotReset);
    managed->Release();
}

// Pixels of a lockable surface as 0xAARRGGBB words.
std::vector<std::uint32_t> Read(GpuSurface* s)
{
    GpuSurfaceDesc d{};
    s->GetDesc(&d);
    GpuLockedRect locked{};
    // One 32-bit word for each texel, so this suits four-byte formats only. Texel (x, y) ends up
    // at y * width + x.
    std::vector<std::uint32_t> out(d.width * d.height);
    // A surface that refuses the lock gives an empty vector, not a black picture.
    if (s->LockRect(&locked, 0) != kGpuOk) return {};
    for (std::uint32_t y = 0; y < d.height; ++y) {
        // Copied row by row because the pitch may be wider than the texels of a row, while the
        // result has no gaps.
        std::memcpy(&out[y * d.width], static_cast<char*>(locked.bits) + y * locked.pitch, d.width * 4);
    }
    s->UnlockRect();
    return out;
}

TEST_F(NullDevice, RenderTargetsAreSetByLevelAndGiveWayWhenReleased)
{
    GpuTexture* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &target), kGpuOk);
    GpuSurface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), kGpuOk);
    GpuSurfaceDesc d{};
    level->GetDesc(&d);
    EXPECT_EQ(d.width, 8u);
    EXPECT_EQ(d.usage, kUsageRenderTarget);
    GpuLockedRect locked{};
    EXPECT_EQ(level->LockRect(&locked, 0), kGpuErrInvalidCall);  // default-pool textures do not lock
    ASSERT_EQ(device_->SetRenderTarget(0, level), kGpuOk);
    EXPECT_EQ(device_->SetRenderTarget(1, level), kGpuErrInvalidCall);
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), kGpuErrInvalidCall);
    // The texture is still held through target, so the level stays valid as the device's render
    // target without this reference.
    level->Release();

    GpuSurface* current = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &current), kGpuOk);
    EXPECT_EQ(current, level);  // the level, with one more reference on its texture
    // From here only current keeps the texture alive. Being set on the device does not hold it,
    // which is why the release of current below sends the device back to its back buffer.
    target->Release();
    current->GetDesc(&d);
    EXPECT_EQ(d.width, 8u);
    EXPECT_EQ(device_->Reset(&pp_), kGpuErrInvalidCall);  // the texture is still held through its level
    current->Release();

    // Gone: the device draws into its back buffer again, and Reset goes through.
    ASSERT_EQ(device_->GetRenderTarget(0, &current), kGpuOk);
    current->GetDesc(&d);
    EXPECT_EQ(d.width, 640u);
    current->Release();
    EXPECT_EQ(device_->Reset(&pp_), kGpuOk);

    // Surfaces of the default pool hold Reset back too; a plain surface is no target.
    GpuSurface* rt = nullptr;
    GpuSurface* plain = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, kFmtX8R8G8B8, kMultiSampleNone, 0, true, &rt), kGpuOk);
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, kFmtX8R8G8B8, kPoolDefault, &plain), kGpuOk);
    EXPECT_EQ(device_->SetRenderTarget(0, plain), kGpuErrInvalidCall);
    // The pointer still has its old value from the back buffer, so the null check that follows
    // shows that a failed creation clears its output.
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(4, 4, kFmtX8R8G8B8, kPoolManaged, &current), kGpuErrInvalidCall);
    EXPECT_EQ(current, nullptr);
    // One of the two default-pool surfaces is still alive, and that alone must hold Reset back.
    rt->Release();
    EXPECT_EQ(device_->Reset(&pp_), kGpuErrInvalidCall);
    plain->Release();
    EXPECT_EQ(device_->Reset(&pp_), kGpuOk);
}

TEST_F(NullDevice, StretchRectScalesOntoRenderTargetsOnly)
{
    GpuSurface* plain = nullptr;
    GpuSurface* rt = nullptr;
    GpuTexture* managed = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(2, 2, kFmtA8R8G8B8, kPoolDefault, &plain), kGpuOk);
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, kFmtA8R8G8B8, kMultiSampleNone, 0, true, &rt), kGpuOk);
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, kFmtA8R8G8B8, kPoolManaged, &managed), kGpuOk);
    GpuLockedRect locked{};
    ASSERT_EQ(plain->LockRect(&locked, 0), kGpuOk);
    const std::uint32_t texels[4] = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};
    std::memcpy(locked.bits, texels, 8);
    // The second row starts one pitch after the first, which need not be 8 bytes on.
    std::memcpy(static_cast<char*>(locked.bits) + locked.pitch, texels + 2, 8);
    plain->UnlockRect();

    // Doubling 2x2 to 4x4 makes each source texel a 2x2 block. Columns 0 and 1 read source column
    // 0, column 2 reads column 1, and row 3 reads source row 1.
    ASSERT_EQ(device_->StretchRect(plain, nullptr, rt, nullptr, kTexFilterPoint), kGpuOk);
    std::vector<std::uint32_t> p = Read(rt);
    EXPECT_EQ(p[0], 0xFF000010u);
    EXPECT_EQ(p[1], 0xFF000010u);
    EXPECT_EQ(p[2], 0xFF000020u);
    EXPECT_EQ(p[3 * 4 + 0], 0xFF000030u);
    EXPECT_EQ(p[3 * 4 + 3], 0xFF000040u);
    // Linear: the middle of four texels blends them; a rectangle stays inside its place.
    const GpuRect one = {1, 1, 2, 2};
    // The black fill makes any texel written outside the rectangle visible. The right and bottom
    // edges are exclusive, so {1, 1, 2, 2} is the single texel (1, 1).
    ASSERT_EQ(device_->ColorFill(rt, nullptr, 0xFF000000), kGpuOk);
    ASSERT_EQ(device_->StretchRect(plain, nullptr, rt, &one, kTexFilterLinear), kGpuOk);
    p = Read(rt);
    // The whole source shrinks to one texel, whose centre falls where the four meet. The blue
    // values average to (16 + 32 + 48 + 64) / 4 = 40, or 0x28.
    EXPECT_EQ(p[1 * 4 + 1], 0xFF000028u);
    EXPECT_EQ(p[0], 0xFF000000u);
    EXPECT_EQ(p[1 * 4 + 2], 0xFF000000u);

    GpuSurface* level = nullptr;
    ASSERT_EQ(managed->GetSurfaceLevel(0, &level), kGpuOk);
    // The right edge of 5 is one past the target's width of 4.
    const GpuRect outside = {0, 0, 5, 4};
    // Left equals right, so the rectangle has height but no width.
    const GpuRect empty = {1, 1, 1, 2};
    struct Case {
        GpuSurface* source;
        const GpuRect* sourceRect;
        GpuSurface* destination;
        const GpuRect* destinationRect;
        std::uint32_t filter;
    } const refused[] = {
        {rt, nullptr, plain, nullptr, kTexFilterNone},   // a plain surface is no destination
        {level, nullptr, rt, nullptr, kTexFilterNone},   // a managed texture is no source
        {rt, nullptr, rt, nullptr, kTexFilterNone},      // not onto itself
        {plain, nullptr, rt, &outside, kTexFilterNone},  // reaches outside
        {plain, &empty, rt, nullptr, kTexFilterNone},    // empty
        {plain, nullptr, rt, nullptr, 3},                // no such filter
        {nullptr, nullptr, rt, nullptr, kTexFilterNone},
    };
    // Each row breaks a single rule and is otherwise acceptable, so a refusal points to that rule.
    for (const Case& c : refused) {
        EXPECT_EQ(device_->StretchRect(c.source, c.sourceRect, c.destination, c.destinationRect, c.filter),
                  kGpuErrInvalidCall);
    }
    EXPECT_EQ(device_->ColorFill(level, nullptr, 0), kGpuErrInvalidCall);
    level->Release();
    managed->Release();
    rt->Release();
    plain->Release();
}

TEST_F(NullDevice, IndexedDrawsKeepTheVerticesTheirIndicesReach)
{
    GpuVertexBuffer* vb = nullptr;
    GpuIndexBuffer* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(6 * 4, 0x208, 0, kPoolDefault, &vb), kGpuOk);
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0x208, kFmtIndex16, kPoolDefault, &ib), kGpuOk);
    // Starts as a valid pointer so that the null check below proves the failed call wrote to it.
    GpuIndexBuffer* refused = ib;
    EXPECT_EQ(device_->CreateIndexBuffer(12, 0, kFmtA8R8G8B8, kPoolDefault, &refused), kGpuErrInvalidCall);
    EXPECT_EQ(refused, nullptr);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), kGpuOk);
    // Each vertex is one word holding 100 plus its number, so the first byte of the kept data
    // names the first vertex.
    for (std::uint32_t i = 0; i < 6; ++i) static_cast<std::uint32_t*>(data)[i] = 100 + i;
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), kGpuOk);
    const std::uint16_t indices[6] = {1, 2, 0, 2, 3, 0};
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    device_->SetStreamSource(0, vb, 0, 4);
    device_->SetIndices(ib);
    // The base vertex of 2 is added to indices 0 to 3, which reaches vertices 2 to 5: four
    // vertices of 4 bytes, 16 in all.
    ASSERT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 2, 0, 4, 0, 2), kGpuOk);
    ASSERT_EQ(NullGpu().lastVertices.size(), 16u);  // vertices 2 to 5
    EXPECT_EQ(NullGpu().lastVertices[0], 102);
    EXPECT_EQ(NullGpu().lastIndices.size(), 12u);
    // Base 3 with four vertices would end at vertex 6, but the buffer holds 0 to 5.
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 3, 0, 4, 0, 2), kGpuErrInvalidCall);  // past the stream
    // Two triangles take six indices; from index 1 they would need a seventh.
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 1, 2), kGpuErrInvalidCall);  // past the indices
    // Reset waits for both; a buffer released while bound is unbound.
    EXPECT_EQ(device_->Reset(&pp_), kGpuErrInvalidCall);
    ib->Release();
    vb->Release();
    // These arguments fit both buffers, so the refusal comes from the bindings having gone with
    // the released buffers.
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 2), kGpuErrInvalidCall);
    EXPECT_EQ(device_->DrawPrimitive(kPtTriangleList, 0, 1), kGpuErrInvalidCall);
    EXPECT_EQ(device_->Reset(&pp_), kGpuOk);
}

// A texture keeps the levels asked for (0: the whole chain), each half the
// one before, with texels of its own; a render target has one.
TEST_F(NullDevice, TexturesKeepTheirLevels)
{
    struct Case {
        std::uint32_t width, height, levels, usage, pool;
        std::uint32_t want;
    };
    const Case cases[] = {
        {8, 4, 0, 0, kPoolManaged, 4},                                 // 8x4, 4x2, 2x1, 1x1
        {8, 4, 2, 0, kPoolManaged, 2}, {8, 4, 9, 0, kPoolManaged, 4},  // no more than the chain
        {1, 1, 0, 0, kPoolManaged, 1}, {8, 4, 0, kUsageRenderTarget, kPoolDefault, 1},
    };
    for (const Case& c : cases) {
        GpuTexture* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(c.width, c.height, c.levels, c.usage, kFmtA8R8G8B8, c.pool, &texture), kGpuOk);
        EXPECT_EQ(texture->GetLevelCount(), c.want) << c.width << "x" << c.height << " levels " << c.levels;
        GpuSurfaceDesc desc{};
        // Levels count from 0, so the level count itself is the first index out of range.
        EXPECT_EQ(texture->GetLevelDesc(c.want, &desc), kGpuErrInvalidCall);
        ASSERT_EQ(texture->GetLevelDesc(c.want - 1, &desc), kGpuOk);
        // A side stops at 1 while the other goes on halving: for 8x4 at level 3, 8 >> 3 is 1 and 4
        // >> 3 is 0, raised to 1.
        EXPECT_EQ(desc.width, std::max(c.width >> (c.want - 1), 1u));
        EXPECT_EQ(desc.height, std::max(c.height >> (c.want - 1), 1u));
        texture->Release();
    }
    // The record shows the level count as it was asked for, 9, although the texture got 4.
    EXPECT_EQ(NullGpuCallsStartingWith("CreateTexture(8, 4, 9,").size(), 1u);

    // Each level locks on its own, at its own pitch, and keeps what was written.
    GpuTexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 4, 0, 0, kFmtR5G6B5, kPoolManaged, &texture), kGpuOk);
    GpuLockedRect zero{}, one{};
    ASSERT_EQ(texture->LockRect(0, &zero, 0), kGpuOk);
    ASSERT_EQ(texture->LockRect(1, &one, 0), kGpuOk);
    // Two levels may be locked together, but one level not twice.
    EXPECT_EQ(texture->LockRect(1, &one, 0), kGpuErrInvalidCall);
    EXPECT_EQ(zero.pitch, 16);
    EXPECT_EQ(one.pitch, 8);
    // Level 1 is 4x2 with two-byte texels and a pitch of 8, so element 7 is its last texel, column
    // 3 of row 1.
    static_cast<std::uint16_t*>(one.bits)[7] = 0xF800;
    texture->UnlockRect(1);
    texture->UnlockRect(0);
    GpuSurface* level = nullptr;
    // Reading through the level's surface, after writing through the texture, shows that both
    // reach the same texels.
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), kGpuOk);
    GpuLockedRect again{};
    ASSERT_EQ(level->LockRect(&again, 0), kGpuOk);
    EXPECT_EQ(static_cast<std::uint16_t*>(again.bits)[7], 0xF800);
    level->UnlockRect();
    level->Release();
    // The full chain of 8x4 has levels 0 to 3. The old pointer in level must be cleared by the
    // failure.
    EXPECT_EQ(texture->GetSurfaceLevel(4, &level), kGpuErrInvalidCall);
    EXPECT_EQ(level, nullptr);
    texture->Release();
}

// A surface's context draws into its pixels, in the surface's own format,
// and what was drawn is there after ReleaseDC; the surface stays locked
// while the context is out.
TEST_F(NullDevice, AContextDrawsIntoTheSurfacePixels)
{
    GpuSurface* plain = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 2, kFmtR5G6B5, kPoolDefault, &plain), kGpuOk);
    GpuTexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 4, 2, 0, kFmtA8R8G8B8, kPoolManaged, &texture), kGpuOk);
    GpuSurface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), kGpuOk);  // 4 x 2
    struct Case {
        GpuSurface* surface;
        std::uint32_t red;  // opaque red in the surface's format
        std::uint32_t bytes;
    };
    for (const Case& c : {Case{plain, 0xF800, 2}, Case{level, 0xFFFF0000, 4}}) {
        void* dc = nullptr;
        ASSERT_EQ(c.surface->GetDC(&dc), kGpuOk);
        ASSERT_NE(dc, nullptr);
        void* second = nullptr;
        EXPECT_EQ(c.surface->GetDC(&second), kGpuErrInvalidCall);
        GpuLockedRect locked{};
        EXPECT_EQ(c.surface->LockRect(&locked, 0), kGpuErrInvalidCall);
        // GDI colours keep red in the low byte, so 0x0000FF is red. The rectangle covers only
        // texels 1 and 2 of the top row, as its right and bottom edges are exclusive.
        EXPECT_TRUE(GdiFillRect(static_cast<GdiDc*>(dc), {1, 0, 3, 1}, 0x0000FF));
        EXPECT_EQ(c.surface->ReleaseDC(&locked), kGpuErrInvalidCall);  // not its context
        ASSERT_EQ(c.surface->ReleaseDC(dc), kGpuOk);
        EXPECT_EQ(c.surface->ReleaseDC(dc), kGpuErrInvalidCall);
        ASSERT_EQ(c.surface->LockRect(&locked, 0), kGpuOk);
        std::uint32_t texels[8] = {};
        // Walks both rows in one run, which relies on rows without padding: four texels at 2 or 4
        // bytes, a pitch of 8 or 16. A two-byte texel fills the low half of its word and the rest
        // stays zero.
        for (int i = 0; i < 8; ++i) std::memcpy(&texels[i], static_cast<char*>(locked.bits) + i * c.bytes, c.bytes);
        c.surface->UnlockRect();
        EXPECT_EQ(texels[0], 0u);
        EXPECT_EQ(texels[1], c.red);
        EXPECT_EQ(texels[2], c.red);
        EXPECT_EQ(texels[3], 0u);
        // Texel 5 lies directly below the first filled one, so it shows that the fill stopped at
        // the bottom edge.
        EXPECT_EQ(texels[5], 0u);
    }
    level->Release();
    texture->Release();
    plain->Release();

    // No context where the pixels cannot be locked.
    GpuSurface* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(4, 4, kFmtD16, kMultiSampleNone, 0, true, &depth), kGpuOk);
    GpuSurface* target = nullptr;
    // The false makes this target unlockable, unlike the render targets made with true in the
    // other tests.
    ASSERT_EQ(device_->CreateRenderTarget(4, 4, kFmtX8R8G8B8, kMultiSampleNone, 0, false, &target), kGpuOk);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, kUsageRenderTarget, kFmtX8R8G8B8, kPoolDefault, &texture), kGpuOk);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), kGpuOk);
    for (GpuSurface* s : {depth, target, level}) {
        // The variable's own address serves as a value that is not null, so that the check below
        // can see GetDC clear it.
        void* dc = &dc;
        EXPECT_EQ(s->GetDC(&dc), kGpuErrInvalidCall);
        EXPECT_EQ(dc, nullptr);
    }
    level->Release();
    texture->Release();
    target->Release();
    depth->Release();
}

}  // namespace
