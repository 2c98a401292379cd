// label: core
#include <cstring>
#include <string>

#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestVersion.h"

using KestSystemConfig = KestWorkAreaEnv;

// Checks the settings kept in g_system without opening a window: defaults, version naming, virtual
// screen ratios, text lengths and the program folder. The tests call a setter, then read the
// result through a getter or straight from g_system. The ratios depend on call order, since
// setting the screen size or switching the virtual screen off replaces values that a later call
// relies on.
TEST_F(KestSystemConfig, DefaultsAreTheEnginesOwn)
{
    EXPECT_STREQ(g_system->title, KEST_VERSION_BANNER);
    EXPECT_EQ(g_system->screenWidth, 640);
    EXPECT_EQ(g_system->screenHeight, 480);
    EXPECT_EQ(g_system->windowed, 0);
    EXPECT_EQ(g_system->virtualWidth, 0);
    EXPECT_EQ(g_system->scaleX, 0.0f);
}

// The banner, the version function and the headers' macros name one
// version (the package's, which the package test compares with them).
TEST_F(KestSystemConfig, TheBannerAndTheLibraryNameTheHeadersVersion)
{
    const std::string banner = KEST_VERSION_BANNER;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the build text after it may vary.
    EXPECT_EQ(banner.rfind("Kest Engine " KEST_VERSION_TEXT " [ DirectX 9.0c ] Phase 6 Build ", 0), 0u) << banner;
    EXPECT_STREQ(KestVersion::GetText(), KEST_VERSION_TEXT);
    EXPECT_EQ(KestVersion::GetNumber(), u32(KEST_VERSION));
    const std::string parts = std::to_string(KEST_VERSION_MAJOR) + "." + std::to_string(KEST_VERSION_MINOR) + "." +
                              std::to_string(KEST_VERSION_PATCH);
    EXPECT_EQ(parts, KEST_VERSION_TEXT);
    // Minor and patch take two decimal digits each: 1.2.3 would pack to 10203.
    EXPECT_EQ(KEST_VERSION, KEST_VERSION_MAJOR * 10000 + KEST_VERSION_MINOR * 100 + KEST_VERSION_PATCH);
}

TEST_F(KestSystemConfig, ScreenSizeResetsTheVirtualScreen)
{
    KestSystem::SetScreenSize(640, 480, true);
    i32 vw = 0, vh = 0;
    KestSystem::GetVirtualScreenSize(&vw, &vh);
    EXPECT_EQ(vw, 640);
    EXPECT_EQ(vh, 480);
    EXPECT_EQ(g_system->scaleX, 1.0f);
    EXPECT_EQ(g_system->scaleY, 1.0f);
    EXPECT_EQ(g_system->storedScaleX, 1.0f);
    EXPECT_EQ(g_system->storedScaleY, 1.0f);

    // 800 / 640 and 600 / 480 are both 1.25, exact in a float, so plain equality holds.
    KestSystem::SetVirtualScreenSize(800, 600, 640, 480);
    EXPECT_EQ(g_system->scaleX, 1.25f);
    EXPECT_EQ(g_system->scaleY, 1.25f);
    EXPECT_EQ(g_system->screenWidth, 640);  // unchanged
}

TEST_F(KestSystemConfig, VirtualScreenSwitchKeepsItsRatio)
{
    KestSystem::SetVirtualScreenSize(800, 600, 640, 480);
    KestSystem::EnableVirtualScreen(false);
    EXPECT_EQ(g_system->scaleX, 1.0f);
    KestSystem::EnableVirtualScreen(true);
    EXPECT_EQ(g_system->scaleX, 1.25f);

    // Switched off twice, the stored ratio becomes 1.0.
    KestSystem::EnableVirtualScreen(false);
    // The first switch-off stores 1.25 and sets 1.0; this one stores that 1.0 over it.
    KestSystem::EnableVirtualScreen(false);
    KestSystem::EnableVirtualScreen(true);
    EXPECT_EQ(g_system->scaleX, 1.0f);
}

TEST_F(KestSystemConfig, GettersSkipNullOutputs)
{
    KestSystem::SetScreenSize(320, 240, true);
    i32 h = 0;
    KestSystem::GetScreenInfo(nullptr, &h, nullptr);
    EXPECT_EQ(h, 240);
    bool windowed = false;
    i32 w = 0;
    // Between the two calls each of the three outputs is null once.
    KestSystem::GetScreenInfo(&w, nullptr, &windowed);
    EXPECT_EQ(w, 320);
    EXPECT_TRUE(windowed);
}

TEST_F(KestSystemConfig, TextSettersCutAndTerminate)
{
    const std::string longTitle(300, 'T');
    KestSystem::SetTitle(longTitle.c_str());
    char title[KEST_TITLE_SIZE];
    // GetTitle is given no length, so the buffer has the full KEST_TITLE_SIZE; 300 letters come
    // back as 259 plus the terminator.
    KestSystem::GetTitle(title);
    EXPECT_EQ(std::strlen(title), 259u);

    const std::string longMenu(400, 'M');
    KestSystem::SetMenuName(longMenu.c_str());
    EXPECT_EQ(std::strlen(g_system->menuName), 255u);
}

TEST_F(KestSystemConfig, ModuleFolderIsTheProgramsFolder)
{
    // The fixture moved it; the defaults take it from the program's file.
    KestSystem::WriteDefaults(nullptr);
    const std::string folder = g_system->moduleFolder;
    // Stops the test on an empty folder, because back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back() == '\\', false);
    EXPECT_NE(folder.find("tests"), std::string::npos);
}
