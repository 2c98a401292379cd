// label: texture
#include "KestTexture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "GameReference.h"
#include "Kest3D.h"
#include "KestFile.h"
#include "KestFont.h"
#include "KestKagLoader.h"
#include "KestLateCalls.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatImage.h"
#include "platform/gdi/PlatGdiDraw.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

// A KAG archive of one unpacked 2 x 2 entry of layout 0.
std::string Kag(const char* entry)
{
    std::string out("KAG\0\0\0\0\0", 8);
    std::string name = entry;
    name.resize(KEST_KAG_NAME_SIZE, '\0');
    const u32 raw = KestKagLoader::GetRawSize(2, 2, 0);
    for (u32 v : {2u, 2u, 0u, raw}) {
        for (int i = 0; i < 4; ++i) name.push_back(static_cast<char>(v >> (i * 8)));
    }
    return out + name + std::string(raw, '\x7F');
}

class KestTextureTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        WriteFile("data/texture/a.tga", KestTestTga(100, 50, 0xFF102030));
        WriteFile("data/texture/A.TGA", KestTestTga(8, 8, 0xFF000000));
        WriteFile("data/texture/bad.tga", KestTestTga(100, 50, 0xFF102030).substr(0, 40));
        WriteFile("data/texture/pics.kag", Kag("shade"));
        StartLog();
    }
    void TearDown() override
    {
        KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    void Start(u32 count = 256)
    {
        KestTexture::SetMaxCount(count);
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
    }
};

TEST_F(KestTextureTest, SharesByExactNameAndFreesAtZero)
{
    Start();
    const KestHandle a = KestTexture::CreateFromFile("a.tga", 1, 0xFFFF00FF);
    ASSERT_NE(a, KEST_NONE);
    // The second request's code and key do not matter: the first load decides.
    EXPECT_EQ(KestTexture::CreateFromFile("a.tga", 2, 0), a);
    EXPECT_EQ(KestTexture::GetRefCount(a), 2u);
    // Another spelling is another texture.
    const KestHandle upper = KestTexture::CreateFromFile("A.TGA", 1, 0);
    ASSERT_NE(upper, KEST_NONE);
    EXPECT_NE(upper, a);

    plat::GpuTexture* texture = KestTexture::GetTexturePointer(a);
    ASSERT_NE(texture, nullptr);
    KestTexture::Release(a);
    EXPECT_EQ(KestTexture::GetTexturePointer(a), texture);
    KestTexture::Release(a);
    EXPECT_EQ(KestTexture::GetTexturePointer(a), nullptr);
    EXPECT_EQ(KestTexture::FindByName("a.tga"), KEST_NONE);
    // None and a free slot are ignored without a line.
    KestTexture::Release(a);
    KestTexture::Release(KEST_NONE);
    EXPECT_FALSE(KestTexture::ReleaseQuiet(a));

    const std::string log = Log();
    EXPECT_NE(log.find("Already Existed"), std::string::npos);
    EXPECT_NE(log.find("[ No.0 ] [Reference 1]"), std::string::npos);
    EXPECT_NE(log.find("[ No.0 ] [Reference 0]"), std::string::npos);
    EXPECT_EQ(log.find("[Reference 0]"), log.rfind("[Reference 0]"));
}

TEST_F(KestTextureTest, KeepsImageSizeAndItsInverses)
{
    Start();
    const KestHandle a = KestTexture::CreateFromFile("a.tga", 0, 0);
    ASSERT_NE(a, KEST_NONE);
    EXPECT_EQ(KestTexture::GetImageWidth(a), 100u);
    EXPECT_EQ(KestTexture::GetImageHeight(a), 50u);
    EXPECT_GE(KestTexture::GetWidth(a), 100u);
    EXPECT_GE(KestTexture::GetHeight(a), 50u);
    EXPECT_FLOAT_EQ(KestTexture::PixelToU(a, 50.0f), 0.5f);
    EXPECT_FLOAT_EQ(KestTexture::PixelToV(a, 25.0f), 0.5f);
    EXPECT_EQ(KestTexture::PixelToU(KEST_NONE, 50.0f), 0.0f);
    EXPECT_EQ(KestTexture::PixelToV(a + 1, 50.0f), 0.0f);

    // The texels are the image's own.
    void* bits = nullptr;
    i32 pitch = 0;
    u32 format = 0;
    ASSERT_TRUE(KestTexture::Lock(a, &bits, &pitch, &format, nullptr, nullptr));
    EXPECT_FALSE(KestTexture::Lock(a, &bits, &pitch, nullptr, nullptr, nullptr));
    EXPECT_EQ(plat::ReadPixel(bits, format) & 0x00FFFFFF, 0x102030u);
    KestTexture::Unlock(a);
    EXPECT_TRUE(KestTexture::Lock(a, &bits, &pitch, nullptr, nullptr, nullptr));
    KestTexture::Unlock(a);
}

// A picture wider than the device's largest texture loads scaled down, and
// the log says so; one that fits says nothing of it.
TEST_F(KestTextureTest, APictureScaledDownToFitSaysSoInTheLog)
{
    Start();
    WriteFile("data/texture/wide.tga", KestTestTga(5000, 3, 0xFF102030));
    const KestHandle wide = KestTexture::CreateFromFile("wide.tga", 0, 0);
    ASSERT_NE(wide, KEST_NONE);
    EXPECT_EQ(KestTexture::GetWidth(wide), 4096u);
    EXPECT_EQ(KestTexture::GetImageWidth(wide), 5000u);
    EXPECT_NE(Log().find("画像をテクスチャの最大サイズに縮小 [ 5000 x 3 -> 4096 x 3 ]"), std::string::npos);
    const std::size_t before = Log().size();
    ASSERT_NE(KestTexture::CreateFromFile("a.tga", 0, 0), KEST_NONE);
    EXPECT_EQ(Log().find("縮小", before), std::string::npos);
}

// The README's table of what each format code gives is what the device
// answers: every code of 1 to 12 has its row, naming the format it gets.
TEST_F(KestTextureTest, TheReadmesFormatTableIsWhatTheDeviceGives)
{
    std::ifstream file(TestSourcePath("../README.md"));
    ASSERT_TRUE(file) << "README.md";
    std::map<u32, std::string> rows;
    const std::regex row(R"(^\s*\| `\w+` \((\d+)\) \| `(\w+)`)");
    for (std::string line; std::getline(file, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) rows[u32(std::stoul(m[1]))] = m[2];
    }
    for (u32 code = 1; code <= 12; ++code) {
        char name[64];
        Kest3D::GetFormatName(Kest3D::GetFormat(code), name);
        EXPECT_EQ(rows[code], name) << "code " << code;
    }
    // A model's textures come through code 1.
    EXPECT_EQ(rows[KestFormatCode::AlphaTexture], "A1R5G5B5");
}

// A picture prefetched is read at the Prefetch and decoded meanwhile: the
// CreateFromFile with the same arguments gives those texels (the file
// written again since does not show), under the name as any load; one
// asked for with another key is read and decoded again; a prefetch of a
// picture that cannot be read leaves the load to fail as it would.
TEST_F(KestTextureTest, APrefetchedPictureIsTheOneReadAtThePrefetch)
{
    Start();
    const auto texel = [](KestHandle h) {
        void* bits = nullptr;
        i32 pitch = 0;
        u32 format = 0;
        if (!KestTexture::Lock(h, &bits, &pitch, &format, nullptr, nullptr)) return 0xDEADu;
        const u32 p = plat::ReadPixel(bits, format);
        KestTexture::Unlock(h);
        return p;
    };
    struct Case {
        const char* name;
        KestColor prefetchKey, loadKey;
        u32 texel;  // 0 for a load that fails
    };
    const Case cases[] = {
        {"same.tga", 0, 0, 0xFF102030},              // the texels read at the prefetch
        {"rekeyed.tga", 0xFF102030, 0, 0xFF405060},  // read again: the file as it is now
        {"missing.tga", 0, 0, 0},
        {"bad.tga", 0, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.texel) WriteFile(std::string("data/texture/") + c.name, KestTestTga(100, 50, 0xFF102030));
        KestTexture::Prefetch(c.name, 0, c.prefetchKey);
        if (c.texel) WriteFile(std::string("data/texture/") + c.name, KestTestTga(100, 50, 0xFF405060));
        const KestHandle h = KestTexture::CreateFromFile(c.name, 0, c.loadKey);
        if (!c.texel) {
            EXPECT_EQ(h, KEST_NONE) << c.name;
            continue;
        }
        ASSERT_NE(h, KEST_NONE) << c.name;
        EXPECT_EQ(texel(h) | 0xFF000000u, c.texel) << c.name;
        EXPECT_EQ(KestTexture::GetImageWidth(h), 100u) << c.name;
        EXPECT_EQ(KestTexture::FindByName(c.name), h) << c.name;
        // Loaded: a prefetch does nothing, and the next load shares it.
        KestTexture::Prefetch(c.name, 0, c.loadKey);
        EXPECT_EQ(KestTexture::CreateFromFile(c.name, 0, c.loadKey), h) << c.name;
        EXPECT_EQ(KestTexture::GetRefCount(h), 2u) << c.name;
    }
    EXPECT_NE(Log().find("ファイルの読み込みに失敗しました"), std::string::npos);
}

TEST_F(KestTextureTest, FailedLoadsLeaveTheTableAsItWas)
{
    Start();
    const std::string longName(300, 'x');
    for (const char* name : {"missing.tga", "bad.tga", longName.c_str()}) {
        EXPECT_EQ(KestTexture::CreateFromFile(name, 1, 0), KEST_NONE) << name;
        EXPECT_EQ(KestTexture::FindByName(name), KEST_NONE) << name;
    }
    EXPECT_EQ(KestTexture::CreateFromPack("not an image", 12, 1, 0), KEST_NONE);
    // The slot a failure took is free again.
    EXPECT_EQ(KestTexture::CreateFromFile("a.tga", 1, 0), 0u);
    const std::string log = Log();
    EXPECT_NE(log.find("ファイルの読み込みに失敗しました"), std::string::npos);
}

TEST_F(KestTextureTest, FullTableFailsCleanly)
{
    Start(2);
    EXPECT_EQ(KestTexture::Create(16, 16, 0), 0u);
    EXPECT_EQ(KestTexture::Create(16, 16, 0), 1u);
    EXPECT_EQ(KestTexture::CreateFromFile("a.tga", 1, 0), KEST_NONE);
    EXPECT_EQ(KestTexture::Create(16, 16, 0), KEST_NONE);
    EXPECT_EQ(KestTexture::FindByName("a.tga"), KEST_NONE);
    // A full table still shares what it holds.
    EXPECT_EQ(KestTexture::CreateFromFile("CREATE", 1, 0), 0u);
    EXPECT_NE(Log().find("空きテクスチャが見つかりませんでした。"), std::string::npos);
}

TEST_F(KestTextureTest, KagEntriesAreSharedByArchiveAndEntryAsSpelt)
{
    Start();
    const KestHandle a = KestTexture::CreateFromKAG("pics.kag", "shade", 0);
    ASSERT_NE(a, KEST_NONE);
    EXPECT_EQ(KestTexture::GetImageWidth(a), 2u);
    EXPECT_EQ(KestTexture::CreateFromKAG("pics.kag", "shade", 1), a);
    EXPECT_EQ(KestTexture::FindByName("pics.kag:shade"), a);
    // The loader folds the entry's case; the sharing key does not.
    const KestHandle b = KestTexture::CreateFromKAG("pics.kag", "SHADE", 0);
    ASSERT_NE(b, KEST_NONE);
    EXPECT_NE(b, a);
    EXPECT_EQ(KestTexture::CreateFromKAG("pics.kag", "other", 0), KEST_NONE);
    EXPECT_EQ(KestTexture::CreateFromKAG("missing.kag", "shade", 0), KEST_NONE);
    EXPECT_EQ(KestTexture::FindByName("pics.kag:other"), KEST_NONE);
}

TEST_F(KestTextureTest, PacksAreNeverShared)
{
    Start();
    const std::string image = KestTestTga(4, 4, 0xFFFFFFFF);
    const KestHandle a = KestTexture::CreateFromPack(image.data(), static_cast<u32>(image.size()), 1, 0);
    const KestHandle b = KestTexture::CreateFromPack(image.data(), static_cast<u32>(image.size()), 1, 0);
    ASSERT_NE(a, KEST_NONE);
    ASSERT_NE(b, KEST_NONE);
    EXPECT_NE(a, b);
}

TEST_F(KestTextureTest, DeviceResetKeepsManagedAndRebuildsRenderTargets)
{
    Start();
    const KestHandle picture = KestTexture::CreateFromFile("a.tga", 1, 0);
    const KestHandle target = KestTexture::CreateRenderTarget(64, 32, 1);
    ASSERT_NE(picture, KEST_NONE);
    ASSERT_NE(target, KEST_NONE);
    plat::GpuTexture* managed = KestTexture::GetTexturePointer(picture);

    KestTexture::OnLostDevice();
    EXPECT_EQ(KestTexture::GetTexturePointer(target), nullptr);
    EXPECT_EQ(KestTexture::GetTexturePointer(picture), managed);
    KestTexture::OnResetDevice();
    EXPECT_NE(KestTexture::GetTexturePointer(target), nullptr);

    // Through the device's own sequence, which reaches the hooks by the links.
    Kest3D::ResetDevice(1);
    EXPECT_EQ(KestTexture::GetTexturePointer(picture), managed);
    EXPECT_NE(KestTexture::GetTexturePointer(target), nullptr);
    EXPECT_EQ(KestTexture::GetWidth(target), 64u);
    EXPECT_EQ(KestTexture::GetHeight(target), 32u);
    EXPECT_EQ(KestTexture::GetRefCount(target), 1u);
}

TEST_F(KestTextureTest, FontsLockTextureTargetsThroughTheTextures)
{
    Start();
    ASSERT_TRUE(KestStartManager(KestFont::Initialize));
    const KestHandle sheet = KestTexture::Create(32, 16, 0);
    const KestHandle font = KestFont::Create("ＭＳ ゴシック", 16, 0, 0);
    ASSERT_NE(font, KEST_NONE);
    KestFont::SetTargetTexture(font, sheet);
    u8* bits = nullptr;
    i32 pitch = 0, width = 0, height = 0;
    u32 format = 0;
    ASSERT_TRUE(KestFont::LockTarget(font, &bits, &pitch, &format, &width, &height));
    EXPECT_EQ(format, KestTexture::GetD3DFormat(sheet));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    // The texture is locked until the font lets it go.
    EXPECT_FALSE(KestTexture::Lock(sheet, nullptr, nullptr, nullptr, nullptr, nullptr));
    KestFont::UnlockTarget(font);
    EXPECT_TRUE(KestTexture::Lock(sheet, nullptr, nullptr, nullptr, nullptr, nullptr));
    KestTexture::Unlock(sheet);
    KestFont::Finalize();
}

TEST_F(KestTextureTest, FillWritesOneTexelOfTheFormat)
{
    Start();
    struct Case {
        u32 code;      // raw formats carry the high bit
        u32 expected;  // every 32-bit word after a fill with 0x80FF8040
    };
    const Case cases[] = {
        {0x80000000u | plat::kFormatA8R8G8B8, 0x80FF8040u},
        {0x80000000u | plat::kFormatR5G6B5, 0xFC08FC08u},
        {0x80000000u | plat::kFormatA1R5G5B5, 0xFE08FE08u},
        {0x80000000u | plat::kFormatA4R4G4B4, 0x8F848F84u},
    };
    for (const Case& c : cases) {
        const KestHandle t = KestTexture::Create(4, 4, c.code);
        ASSERT_NE(t, KEST_NONE) << c.code;
        KestTexture::Fill(t, 0x80FF8040);
        void* bits = nullptr;
        i32 pitch = 0;
        ASSERT_TRUE(KestTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
        const u32* words = static_cast<u32*>(bits);
        EXPECT_EQ(words[0], c.expected) << c.code;
        EXPECT_EQ(words[pitch / 4 * 4 - 1], c.expected) << c.code;
        // A locked texture is left alone.
        KestTexture::Fill(t, 0);
        EXPECT_EQ(words[0], c.expected) << c.code;
        KestTexture::Unlock(t);
        KestTexture::Release(t);
    }
}

TEST_F(KestTextureTest, FinalizeDestroysEveryTextureWhateverItsCount)
{
    Start();
    const KestHandle a = KestTexture::CreateFromFile("a.tga", 1, 0);
    KestTexture::AddRef(a);
    KestTexture::Create(8, 8, 0);
    KestTexture::Finalize();
    EXPECT_EQ(g_workArea->texture.table, nullptr);
    // The device binds nothing for a handle of the ended class.
    plat::NullGpuCalls().clear();
    Kest3D::SetTexture(0, a);
    EXPECT_EQ(plat::NullGpuCallsStartingWith("SetTexture("), (std::vector<std::string>{"SetTexture(0, null)"}));
    const std::string log = Log();
    EXPECT_NE(log.find("Texture Destroy [ No.0 ]"), std::string::npos);
    EXPECT_NE(log.find("Texture Destroy [ No.1 ]"), std::string::npos);
}

TEST_F(KestTextureTest, CallsAfterTheEndDoNothing)
{
    Start();
    ASSERT_EQ(KestTexture::CreateFromFile("a.tga", 1, 0), 0u);
    KestExpectLateCallsDoNothing(
        {KestTexture::Finalize,
         &g_workArea->texture,
         sizeof g_workArea->texture,
         {
             {"KestTexture::Release", [] { KestTexture::Release(0); }},
             {nullptr, [] { EXPECT_FALSE(KestTexture::ReleaseQuiet(0)); }},
             {nullptr, [] { KestTexture::AddRef(0); }},
             {nullptr, [] { EXPECT_EQ(KestTexture::GetTexturePointer(0), nullptr); }},
             {"KestTexture::Create", [] { EXPECT_EQ(KestTexture::Create(8, 8, 0), KEST_NONE); }},
             {nullptr, [] { EXPECT_EQ(KestTexture::FindByName("a.tga"), KEST_NONE); }},
         }},
        [this] { return Log(); });
}

TEST_F(KestTextureTest, RenderTargetTexturesBecomeTheTargetAgainAfterAReset)
{
    Start();
    const KestHandle target = KestTexture::CreateRenderTarget(128, 64, 1);
    const KestHandle picture = KestTexture::CreateFromFile("a.tga", 1, 0);
    ASSERT_NE(target, KEST_NONE);
    plat::NullGpuCalls().clear();
    EXPECT_TRUE(Kest3D::SetRenderTargetTexture(target));
    EXPECT_EQ(plat::NullGpuCallsStartingWith("SetRenderTarget"),
              (std::vector<std::string>{"SetRenderTarget(0, texture level)"}));
    // The device's reset sets the kept target again on the new texture.
    plat::NullGpuCalls().clear();
    Kest3D::ResetDevice(1);
    EXPECT_EQ(plat::NullGpuCallsStartingWith("SetRenderTarget"),
              (std::vector<std::string>{"SetRenderTarget(0, texture level)"}));

    // A managed texture is no target; none and a free slot are refused.
    EXPECT_FALSE(KestTexture::SetRenderTarget(picture));
    EXPECT_FALSE(KestTexture::SetRenderTarget(KEST_NONE));
    EXPECT_FALSE(KestTexture::SetRenderTarget(200));
    // A render-target texture cannot be locked, so it gives no context.
    EXPECT_EQ(KestTexture::GetDC(target), nullptr);
    KestTexture::ReleaseDC(target, nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("KestTexture::SetRenderTarget : Failed"), std::string::npos);
    EXPECT_NE(log.find("KestTexture::SetRenderTarget : Invalid Texture Handle"), std::string::npos);
}

TEST_F(KestTextureTest, ARenderTargetThatCannotBeRebuiltKeepsItsHandleUntilTheNextReset)
{
    Start();
    const KestHandle target = KestTexture::CreateRenderTarget(64, 64, 1);
    ASSERT_NE(target, KEST_NONE);
    // Rebuilt while the device is still lost, the texture cannot be had.
    plat::GpuForceDeviceLost();
    Kest3D::GetDevice()->Present(nullptr);
    KestTexture::OnLostDevice();
    KestTexture::OnResetDevice();
    EXPECT_EQ(KestTexture::GetTexturePointer(target), nullptr);
    EXPECT_EQ(KestTexture::GetRefCount(target), 1u);
    EXPECT_FALSE(KestTexture::SetRenderTarget(target));
    EXPECT_FALSE(KestTexture::Lock(target, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The slot is not handed out to anyone else meanwhile.
    EXPECT_NE(KestTexture::Create(8, 8, 0), target);
    // The next reset brings it back under the same handle.
    Kest3D::ResetDevice(1);
    EXPECT_NE(KestTexture::GetTexturePointer(target), nullptr);
    EXPECT_EQ(KestTexture::GetWidth(target), 64u);
    EXPECT_NE(Log().find("テクスチャのリストアに失敗 ["), std::string::npos);
}

TEST_F(KestTextureTest, CopiesAreClippedToTheViewportAndNeedARenderTarget)
{
    Start();
    const KestHandle big = KestTexture::CreateRenderTarget(1024, 512, 1);
    const KestHandle small = KestTexture::CreateRenderTarget(256, 256, 1);
    const KestHandle picture = KestTexture::CreateFromFile("a.tga", 1, 0);
    plat::NullGpuCalls().clear();
    struct Case {
        KestHandle destination;
        const KestWinRect* destinationRect;
        KestHandle source;
        const KestWinRect* sourceRect;
        bool copied;
        const char* call;  // the copy the device was asked for; null for none
    };
    const KestWinRect offLeft{-128, 0, 128, 256}, half{0, 0, 128, 128}, outside{700, 0, 800, 100};
    const Case cases[] = {
        // Whole onto whole: the destination is cut at the viewport's 640 x
        // 480, the source with it in proportion.
        {big, nullptr, small, nullptr, true,
         "StretchRect(texture level, {0, 0, 160, 240}, texture level, {0, 0, 640, 480}, 0)"},
        {big, &offLeft, small, &half, true,
         "StretchRect(texture level, {64, 0, 128, 128}, texture level, {0, 0, 128, 256}, 0)"},
        // A texture cannot be copied onto itself.
        {small, nullptr, small, nullptr, false,
         "StretchRect(texture level, {0, 0, 256, 256}, texture level, {0, 0, 256, 256}, 0)"},
        {small, &outside, small, nullptr, false, nullptr},
        // Only a render target takes a copy.
        {picture, nullptr, small, nullptr, false,
         "StretchRect(texture level, {0, 0, 256, 256}, texture level, {0, 0, 100, 50}, 0)"},
        {KEST_NONE, nullptr, small, nullptr, false, nullptr},
        {small, nullptr, KEST_NONE, nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        plat::NullGpuCalls().clear();
        EXPECT_EQ(KestTexture::Copy(c.destination, c.destinationRect, c.source, c.sourceRect), c.copied)
            << c.destination << " " << c.source;
        const std::vector<std::string> calls = plat::NullGpuCallsStartingWith("StretchRect");
        EXPECT_EQ(calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// An image file's mip levels become the texture's, uploaded level by level;
// a picture of one level makes a texture of one level.
TEST_F(KestTextureTest, AnImagesMipLevelsAreKept)
{
    Start();
    const std::string dds = KestTestMipDds(8, 4, 3, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    ClearCalls();
    const KestHandle mips = KestTexture::CreateFromPack(dds.data(), static_cast<u32>(dds.size()), 0, 0);
    ASSERT_NE(mips, KEST_NONE);
    EXPECT_EQ(Calls("CreateTexture("), (std::vector<std::string>{"CreateTexture(8, 4, 3, 0x0, 21, 1)"}));
    plat::GpuTexture* texture = KestTexture::GetTexturePointer(mips);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    const u32 want[3][3] = {{8, 4, 0xFFFF0000}, {4, 2, 0xFF00FF00}, {2, 1, 0xFF0000FF}};
    for (u32 level = 0; level < 3; ++level) {
        plat::GpuSurfaceDesc desc{};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), plat::kGpuOk);
        EXPECT_EQ(desc.width, want[level][0]);
        EXPECT_EQ(desc.height, want[level][1]);
        plat::GpuLockedRect locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, 0), plat::kGpuOk);
        const u32* texels = static_cast<const u32*>(locked.bits);
        EXPECT_EQ(texels[0], want[level][2]) << level;
        EXPECT_EQ(texels[desc.width * desc.height - 1], want[level][2]) << level;
        texture->UnlockRect(level);
    }
    EXPECT_NE(Log().find("Mipmap [ 3 ]"), std::string::npos);

    const KestHandle picture = KestTexture::CreateFromFile("a.tga", 1, 0);
    ASSERT_NE(picture, KEST_NONE);
    EXPECT_EQ(KestTexture::GetTexturePointer(picture)->GetLevelCount(), 1u);
}

// Text drawn through a texture's context lands in its texels at ReleaseDC;
// the texture stays locked while the context is out.
TEST_F(KestTextureTest, TextDrawnThroughTheContextLandsInTheTexture)
{
    Start();
    const KestHandle t = KestTexture::Create(64, 32, 3);  // A8R8G8B8
    ASSERT_NE(t, KEST_NONE);
    KestTexture::Fill(t, 0xFF000000);
    auto* dc = static_cast<plat::GdiDc*>(KestTexture::GetDC(t));
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(KestTexture::Lock(t, nullptr, nullptr, nullptr, nullptr, nullptr));
    plat::GdiFont* font = plat::GdiCreateFont({24, 0, false, "ＭＳ ゴシック"});
    ASSERT_NE(font, nullptr);
    plat::GdiSelectFont(dc, font);
    plat::GdiSetBkMode(dc, plat::kGdiTransparent);
    plat::GdiSetTextColor(dc, 0x00FFFF);                     // yellow
    ASSERT_TRUE(plat::GdiTextOut(dc, 4, 4, "\x8F\x5C", 2));  // a kanji whose trail byte is a backslash
    const i32 width = plat::GdiTextWidth(dc, "\x8F\x5C", 2);
    EXPECT_GE(width, 20);
    EXPECT_LE(width, 26);
    plat::GdiSelectFont(dc, nullptr);
    plat::GdiDeleteFont(font);
    KestTexture::ReleaseDC(t, dc);

    void* bits = nullptr;
    i32 pitch = 0;
    ASSERT_TRUE(KestTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
    u32 ink = 0, other = 0;
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 64; ++x) {
            const u32 p = *reinterpret_cast<const u32*>(static_cast<const u8*>(bits) + y * pitch + x * 4);
            const bool inside = x >= 4 && x < 4 + u32(width) && y >= 4 && y < 28;
            if (p == 0xFFFFFF00u) ink += inside ? 1 : 0;
            // Outside the cell nothing changed; inside, every pixel is a
            // blend of yellow over black.
            if ((!inside && p != 0xFF000000u) || (p & 0xFF) != 0 || (p >> 16 & 0xFF) != (p >> 8 & 0xFF)) ++other;
        }
    }
    KestTexture::Unlock(t);
    EXPECT_GT(ink, 40u);
    EXPECT_EQ(other, 0u);
}

}  // namespace
