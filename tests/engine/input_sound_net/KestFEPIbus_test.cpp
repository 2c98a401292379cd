// label: input
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <SDL2/SDL.h>

#include "IbusSessionFixture.h"
#include "KestFEP.h"
#include "KestManagerStart.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/input/PlatIbus.h"
#include "platform/input/PlatIme.h"
#include "platform/input/PlatImeKeys.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

namespace {

// Frames a test waits at most for the input method's answer; each frame
// pumps the messages and sleeps a little.
constexpr int kFrameLimit = 1500;
constexpr int kFrameSleepMicroseconds = 10000;

std::int64_t CharsToFep(plat::Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    if (message == plat::kMsgChar) KestFEP::OnChar(static_cast<u32>(wParam));
    return plat::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// The text-entry class on a running input method framework: a private
// daemon with the Japanese engine, the engine's own input context, keys
// typed into it as the window part hands them over.
class KestFEPIbusTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetHeadlessWindows(true);
        plat::ResetWindows();
        plat::ResetIme();
        std::string why;
        ASSERT_TRUE(session_.Start(&why)) << why;
        plat::WindowDesc desc;
        desc.caption = "ORVELLIS";
        desc.proc = CharsToFep;
        g_system->mainWindow = plat::CreateWindow(desc);
        ASSERT_NE(g_system->mainWindow, nullptr);
        ASSERT_TRUE(KestStartManager(KestFEP::Initialize));
        ASSERT_TRUE(plat::ImeUsesFramework()) << plat::ImeSourceNote();
        plat::IbusSetEngine("anthy");
        WaitUntil("the Japanese engine in hiragana", [] { return Mode() == "Ｒ複全ひ"; });
    }
    void TearDown() override
    {
        KestFEP::Finalize();
        plat::ResetIme();
        plat::ResetWindows();
        session_.Stop();
        unsetenv("IBUS_ADDRESS");
        KestTestEnv::TearDown();
    }
    static void Frame()
    {
        plat::Message m;
        while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
        KestFEP::Update();
    }
    // Runs frames until the state comes; fails naming it if it never does.
    static void WaitUntil(const char* state, const std::function<bool()>& came)
    {
        for (int frame = 0; frame < kFrameLimit; ++frame) {
            Frame();
            if (came()) return;
            usleep(kFrameSleepMicroseconds);
        }
        const plat::IbusState& f = plat::IbusCurrent();
        FAIL() << "never came: " << state << " (text \"" << Text() << "\", engine \"" << f.engine << "\", input mode \""
               << f.inputMode << "\", typing mode \"" << f.typingMode << "\", segment mode \"" << f.segmentMode
               << "\", composition \"" << f.preedit << "\")";
    }
    static void Press(std::uint32_t sym)
    {
        plat::IbusKey(sym, 0);
        plat::IbusKey(sym, plat::kKeyReleaseMask);
    }
    static void Type(const char* romaji)
    {
        for (const char* c = romaji; *c; ++c) Press(static_cast<unsigned char>(*c));
    }
    static std::string Mode()
    {
        char out[KEST_FEP_STRING_SIZE];
        KestFEP::GetModeText(out);
        return out;
    }
    static std::string Composition()
    {
        char out[KEST_FEP_STRING_SIZE];
        KestFEP::GetCompositionString(out);
        return out;
    }
    static std::string Text()
    {
        char out[KEST_FEP_TEXT_SIZE];
        const i32 n = KestFEP::GetText(out);
        return n > 0 ? std::string(out, n - 1) : std::string();
    }
    static std::string Candidate(i32 index)
    {
        char out[KEST_FEP_STRING_SIZE];
        KestFEP::GetCandidate(out, index);
        return out;
    }
    static bool Notify(u32 value) { return KestFEP::NotifyIME(plat::kImeNotifyComposition, 0, value); }

    IbusSession session_;
};

TEST_F(KestFEPIbusTest, TypedRomajiComposesAndAConvertedClauseIsMarked)
{
    EXPECT_TRUE(KestFEP::IsOpen());
    Type("kanji");
    WaitUntil("the composition かんじ", [] { return Composition() == "かんじ"; });
    // Before a conversion the whole composition is one clause, the cursor at its end (Shift-JIS bytes).
    EXPECT_EQ(KestFEP::GetClauseEnd(), 6);
    EXPECT_EQ(KestFEP::GetCursorPos(), 6);
    EXPECT_EQ(KestFEP::RefreshCandidates(), 0);

    ASSERT_TRUE(Notify(plat::kImeCompositionConvert));
    WaitUntil("a converted composition", [] { return Composition() != "かんじ"; });
    const std::string converted = Composition();
    EXPECT_GT(KestFEP::GetClauseEnd(), 0);
    EXPECT_LE(KestFEP::GetClauseEnd(), static_cast<i32>(converted.size()));
    char head[KEST_FEP_STRING_SIZE], tail[KEST_FEP_STRING_SIZE];
    KestFEP::GetStrings(nullptr, nullptr, head, tail, nullptr);
    EXPECT_EQ(std::string(head) + tail, converted);

    // Back to what was typed, then dropped.
    ASSERT_TRUE(Notify(plat::kImeCompositionRevert));
    WaitUntil("the reverted composition かんじ", [] { return Composition() == "かんじ"; });
    EXPECT_FALSE(Notify(plat::kImeCompositionRevert));  // nothing converted now
    ASSERT_TRUE(Notify(plat::kImeCompositionCancel));
    WaitUntil("the composition dropped", [] { return Composition().empty(); });
    Frame();
    EXPECT_EQ(Text(), "");
}

TEST_F(KestFEPIbusTest, CandidatesFollowTheSelectionAndTheChosenOneIsTyped)
{
    Type("kanji");
    WaitUntil("the composition かんじ", [] { return Composition() == "かんじ"; });
    // The engine shows its list at the second conversion key.
    Notify(plat::kImeCompositionConvert);
    Notify(plat::kImeCompositionConvert);
    WaitUntil("a candidate list", [] { return KestFEP::RefreshCandidates() > 2; });
    const i32 count = KestFEP::RefreshCandidates();
    const i32 start = KestFEP::GetCandidatePageStart();
    // The page holds the selection.
    EXPECT_LE(start, KestFEP::GetCandidateSelection());
    EXPECT_GT(KestFEP::GetCandidatePageEnd(), KestFEP::GetCandidateSelection());
    EXPECT_LE(KestFEP::GetCandidatePageEnd(), count);

    const i32 target = KestFEP::GetCandidateSelection() + 2;
    ASSERT_LT(target, count);
    ASSERT_TRUE(KestFEP::NotifyIME(plat::kImeNotifySelectCandidate, 0, static_cast<u32>(target)));
    WaitUntil("the selection moved by two", [&] {
        KestFEP::RefreshCandidates();
        return KestFEP::GetCandidateSelection() == target;
    });
    const std::string chosen = Candidate(target);
    ASSERT_FALSE(chosen.empty());
    EXPECT_FALSE(KestFEP::NotifyIME(plat::kImeNotifySelectCandidate, 0, static_cast<u32>(count)));

    ASSERT_TRUE(Notify(plat::kImeCompositionComplete));
    // The text comes first, the end of the composition and of its list after it.
    WaitUntil("the chosen candidate typed, the composition and its list gone",
              [&] { return Text() == chosen && Composition().empty() && KestFEP::RefreshCandidates() == 0; });
}

TEST_F(KestFEPIbusTest, ModeTextAndOpenStateFollowTheEngine)
{
    const struct {
        const char* property;
        const char* mode;
        bool open;
    } cases[] = {
        {"InputMode.Katakana", "Ｒ複全カ", true},
        {"InputMode.HalfWidthKatakana", "Ｒ複半カ", true},
        {"InputMode.WideLatin", "Ｒ複全英", true},
        {"InputMode.Latin", "英数", false},
        {"InputMode.Hiragana", "Ｒ複全ひ", true},
        {"TypingMode.Kana", "複全ひ", true},
        {"TypingMode.Romaji", "Ｒ複全ひ", true},
        {"SegmentMode.Single", "Ｒ単全ひ", true},
        {"SegmentMode.ImmediateMulti", "Ｒ複自全ひ", true},
    };
    for (const auto& c : cases) {
        plat::IbusActivateProperty(c.property);
        WaitUntil(c.property, [&] { return Mode() == c.mode; });
        EXPECT_EQ(KestFEP::IsOpen(), c.open) << c.property;
    }
    // Keys the engine does not take in latin mode are typed as they are.
    plat::IbusActivateProperty("InputMode.Latin");
    WaitUntil("latin mode", [] { return !KestFEP::IsOpen(); });
    Type("ab");
    WaitUntil("the typed text ab", [] { return Text() == "ab"; });
    EXPECT_TRUE(Composition().empty());
}

// A daemon that goes away leaves the system's text input in its place;
// the next start of text input finds a daemon again.
TEST_F(KestFEPIbusTest, ALostDaemonGivesWayAndIsFoundAgain)
{
    session_.Stop();
    WaitUntil("the lost daemon noticed", [] { return !plat::ImeUsesFramework(); });
    EXPECT_FALSE(KestFEP::IsOpen());
    std::string why;
    ASSERT_TRUE(session_.Start(&why)) << why;
    KestFEP::Finalize();
    ASSERT_TRUE(KestStartManager(KestFEP::Initialize));
    EXPECT_TRUE(plat::ImeUsesFramework()) << plat::ImeSourceNote();
}

// A daemon that stops answering holds no frame up: the key it leaves
// unanswered is given up with it after the call's time limit.
TEST_F(KestFEPIbusTest, AHungDaemonGivesWayWithoutHoldingTheFramesUp)
{
    session_.Freeze();
    Type("a");
    WaitUntil("the hung daemon given up", [] { return !plat::ImeUsesFramework(); });
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(KestFEP::IsOpen());
}

// The keys of the system's windows reach the engine, and the system's own
// text input (with its own handling of the framework) stays stopped.
class KestFEPIbusKeysTest : public KestFEPIbusTest {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        KestFEPIbusTest::SetUp();
    }
    void TearDown() override
    {
        KestFEPIbusTest::TearDown();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
    }
    static void Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE)
    {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        }
    }
};

TEST_F(KestFEPIbusKeysTest, SystemKeysComposeAndTypeThroughTheEngine)
{
    EXPECT_FALSE(SDL_IsTextInputActive());
    Key(SDLK_k);
    Key(SDLK_a);
    WaitUntil("the composition か", [] { return Composition() == "か"; });
    Key(SDLK_RETURN);
    WaitUntil("か typed", [] { return Text() == "か" && Composition().empty(); });
    plat::IbusActivateProperty("InputMode.Latin");
    WaitUntil("latin mode", [] { return !KestFEP::IsOpen(); });
    Key(SDLK_a, KMOD_LSHIFT);
    Key(SDLK_1, KMOD_LSHIFT);
    WaitUntil("the shifted keys typed", [] { return Text() == "かA!"; });
}

// The client's libraries are opened at a start of text input: where one of
// them cannot be, the system's text input serves although a daemon answers,
// and the log says which library; the next start once it can be opened
// finds the daemon again.
TEST_F(KestFEPIbusKeysTest, WithoutTheClientsLibrariesTheSystemsTextInputServes)
{
    StartLog();
    for (const char* missing : {"libibus-1.0.so", "libgio-2.0.so", "libgobject-2.0.so", "libglib-2.0.so"}) {
        KestFEP::Finalize();
        plat::ResetIme();
        plat::SetMissingLibrary(missing);
        ASSERT_TRUE(KestStartManager(KestFEP::Initialize));
        EXPECT_FALSE(plat::ImeUsesFramework()) << missing;
        EXPECT_TRUE(SDL_IsTextInputActive()) << missing;
        const std::string line =
            std::string("入力メソッド : SDL text input: the framework's client library cannot be opened (") + missing;
        EXPECT_NE(ReadLogBody().find(line), std::string::npos) << plat::ImeSourceNote();
    }
    plat::SetMissingLibrary(nullptr);
    KestFEP::Finalize();
    plat::ResetIme();
    ASSERT_TRUE(KestStartManager(KestFEP::Initialize));
    EXPECT_TRUE(plat::ImeUsesFramework()) << plat::ImeSourceNote();
    EXPECT_FALSE(SDL_IsTextInputActive());
}
