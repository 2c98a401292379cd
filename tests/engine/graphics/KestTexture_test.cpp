// label: texture
#include "KestTexture.h"

#include <gtest/gtest.h>

#include <string>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestFont.h"
#include "KestKagLoader.h"
#include "KestLog.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatImage.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

void* const kWindow = reinterpret_cast<void*>(0x1000);

// An uncompressed 32-bit TGA, top row first, every pixel `argb`.
std::string Tga(u32 width, u32 height, u32 argb)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(width & 0xFF);
    out[13] = static_cast<char>(width >> 8);
    out[14] = static_cast<char>(height & 0xFF);
    out[15] = static_cast<char>(height >> 8);
    out[16] = 32;
    out[17] = 0x28;
    for (u32 i = 0; i < width * height; ++i) {
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>(argb >> (8 * b)));
    }
    return out;
}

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

class KestTextureTest : public KestTestEnv {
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
        ASSERT_TRUE(Kest3D::Start(kWindow, 1));
        WriteFile("data/texture/a.tga", Tga(100, 50, 0xFF102030));
        WriteFile("data/texture/A.TGA", Tga(8, 8, 0xFF000000));
        WriteFile("data/texture/bad.tga", Tga(100, 50, 0xFF102030).substr(0, 40));
        WriteFile("data/texture/pics.kag", Kag("shade"));
        StartLog();
    }
    void TearDown() override
    {
        KestTexture::Finalize();
        Kest3D::Finalize();
        Kest3D::Links() = {};
        KestTestEnv::TearDown();
    }
    void Start(u32 count = 256)
    {
        g_workArea->texture.count = count;
        ASSERT_TRUE(KestTexture::Initialize(&g_workArea->texture));
    }
    std::string Log()
    {
        KestLog::Close();
        return ReadLog();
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
    const std::string image = Tga(4, 4, 0xFFFFFFFF);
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
    ASSERT_TRUE(KestFont::Initialize(&g_workArea->font));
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
    EXPECT_EQ(Kest3D::Links().getTexturePointer, nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("Texture Destroy [ No.0 ]"), std::string::npos);
    EXPECT_NE(log.find("Texture Destroy [ No.1 ]"), std::string::npos);
}

}  // namespace
