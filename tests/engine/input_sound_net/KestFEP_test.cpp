// label: input
#include <cstdlib>
#include <cstring>
#include <string>

#include "IbusSessionFixture.h"
#include "KestFEP.h"
#include "KestManagerStart.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/input/PlatIme.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

// Feeds characters and input method states to KestFEP and checks the text, composition, candidates
// and mode it gives back. The first fixture sets a plat::ImeState by hand, starts the class and
// passes bytes straight to OnChar. The second creates a headless window and lets a script supply
// the editing events, so that completed text comes back through the message queue and the window
// procedure. Both point IBUS_ADDRESS at no daemon before Initialize runs. Plain string literals
// are Shift-JIS, so expected lengths and offsets are bytes, two for a kanji or full-width kana.
class KestFEPTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::ResetIme();
        // The state is the test's: no input method daemon is looked for.
        setenv("IBUS_ADDRESS", IbusAddressOfNoDaemon().c_str(), 1);
        // No window is created in this fixture: the address of an int member serves as the handle,
        // valid for as long as the fixture object lives.
        g_system->mainWindow = &window_;
    }
    void TearDown() override
    {
        KestFEP::Finalize();
        unsetenv("IBUS_ADDRESS");
        plat::ResetIme();
        KestTestEnv::TearDown();
    }
    // The state goes in before Initialize, so the class finds it at its start. A failing
    // ASSERT_TRUE leaves just this helper, not the test that called it.
    void Start(const plat::ImeState& state = plat::ImeState{})
    {
        plat::SetImeState(state);
        ASSERT_TRUE(KestStartManager(KestFEP::Initialize));
    }
    // あ reaches OnChar as two calls, lead byte first. The unsigned char keeps bytes from 0x80 up
    // from turning negative and filling the upper bits when widened for OnChar.
    static void Type(const std::string& bytes)
    {
        for (unsigned char c : bytes) KestFEP::OnChar(c);
    }
    static std::string Text()
    {
        char out[KEST_FEP_TEXT_SIZE];
        const i32 n = KestFEP::GetText(out);
        // The count includes the terminating zero: "ab" gives 3, hence n - 1. A count of 0, as
        // without an input context, must not reach the subtraction.
        return n > 0 ? std::string(out, n - 1) : std::string();
    }

private:
    int window_ = 0;
};

TEST_F(KestFEPTest, CharactersBuildTheText)
{
    Start();
    const struct {
        std::string typed;
        std::string text;
    } cases[] = {
        {"ab\rc", "ab\nc"}, {"あい", "あい"}, {"aあ\b", "a"},  // backspace takes both bytes of a two-byte character
        {"あa\b", "あ"},                                       // and one of a single byte
        {"ab\x1b", "ab"},                                      // Esc changes nothing
        {"\b\b", ""},       {"ｱ\b", ""},                       // half-width kana is one byte
    };
    for (const auto& c : cases) {
        // One started class serves all the cases, so the text of the case before has to go first.
        KestFEP::ClearText();
        Type(c.typed);
        EXPECT_EQ(Text(), c.text) << c.typed;
    }
}

TEST_F(KestFEPTest, GetStringsReportsEnterOnlyRightAfterIt)
{
    Start();
    char text[KEST_FEP_STRING_SIZE];
    Type("ab\r");
    KestFEP::Update();
    EXPECT_TRUE(KestFEP::GetStrings(nullptr, text, nullptr, nullptr, nullptr));
    EXPECT_STREQ(text, "ab\n");
    Type("c");
    // No Update lies between the typed c and this call, so the character itself ends the Enter
    // report.
    EXPECT_FALSE(KestFEP::GetStrings(nullptr, nullptr, nullptr, nullptr, nullptr));
    Type("\x1b");
    EXPECT_FALSE(KestFEP::GetStrings(nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The text holds 2047 bytes; a two-byte character goes in whole or not at
// all, so the text never ends in half a character.
TEST_F(KestFEPTest, AFullTextDropsCharactersAndStaysWhole)
{
    Start();
    // 2045 bytes leave room for exactly one two-byte character: 2045 + 2 = 2047, and the x after
    // it is dropped.
    Type(std::string(2045, 'a'));
    Type("あ");
    EXPECT_EQ(Text().size(), 2047u);
    Type("x");
    EXPECT_EQ(Text().size(), 2047u);

    KestFEP::ClearText();
    Type(std::string(2046, 'a'));
    Type("あ");  // no room for both bytes: dropped with its trail
    // One byte is still free at 2046: い does not fit either, while b takes it and makes 2047.
    Type("いb");
    std::string text = Text();
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_EQ(text.back(), 'b');
    // The first backspace removes b, the second one a: 2047 - 2 = 2045. Half of a dropped
    // character left behind would show here.
    Type("\b\b");
    text = Text();
    EXPECT_EQ(text, std::string(2045, 'a'));
}

TEST_F(KestFEPTest, ModeTextFollowsTheInputMethod)
{
    // The text is put together from the flags: Ｒ for ROMAN, then the sentence mode (自, 連, 複, 単),
    // then 全 or 半 for FULLSHAPE set or not, then ひ, カ or 英. NOCONVERSION or a closed input method
    // overrides all of that with 英数, even with NATIVE set.
    const struct {
        bool open;
        u32 conversion, sentence;
        const char* text;
    } cases[] = {
        {true, KEST_IME_NATIVE | KEST_IME_FULLSHAPE | KEST_IME_ROMAN, KEST_IME_AUTOMATIC, "Ｒ自全ひ"},
        {true, KEST_IME_NATIVE | KEST_IME_KATAKANA, KEST_IME_CONVERSATION | KEST_IME_PLURALCLAUSE, "連複半カ"},
        {true, 0, KEST_IME_SINGLECONVERT, "単半英"},
        {true, KEST_IME_NATIVE | KEST_IME_NOCONVERSION, 0, "英数"},
        {false, KEST_IME_NATIVE, 0, "英数"},
    };
    for (const auto& c : cases) {
        plat::ImeState state;
        state.open = c.open;
        state.conversion = c.conversion;
        state.sentence = c.sentence;
        plat::SetImeState(state);
        Start(state);
        char mode[KEST_FEP_STRING_SIZE];
        EXPECT_TRUE(KestFEP::GetModeText(mode));
        EXPECT_STREQ(mode, c.text);
        // Ends the class so that the next case's Start initializes it afresh with its own state.
        KestFEP::Finalize();
    }
}

// The composition splits at the first clause's end, kept inside the
// composition whatever the input method says.
TEST_F(KestFEPTest, CompositionSplitsAtTheFirstClause)
{
    plat::ImeState state;
    state.open = true;
    state.composition = "今日は晴れ";
    // Clause borders are byte offsets: 今日は takes bytes 0 to 5 and 晴れ 6 to 9, so the split falls at
    // 6. The cursor at 4 stands behind 今日 and has no part in the split.
    state.clauses = {0, 6, 10};
    state.cursor = 4;
    Start(state);
    char head[KEST_FEP_STRING_SIZE], tail[KEST_FEP_STRING_SIZE], fifth[KEST_FEP_STRING_SIZE];
    KestFEP::Update();
    KestFEP::GetStrings(nullptr, nullptr, head, tail, fifth);
    EXPECT_STREQ(head, "今日は");
    EXPECT_STREQ(tail, "晴れ");
    EXPECT_STREQ(fifth, "");
    EXPECT_EQ(KestFEP::GetCursorPos(), 4);

    // A first clause ending at 5000 is cut back to the composition's 10 bytes, which leaves
    // everything in the head and an empty tail. The state changes while the class is running, so
    // Update comes before the reading.
    state.clauses = {0, 5000};
    plat::SetImeState(state);
    KestFEP::Update();
    KestFEP::GetStrings(nullptr, nullptr, head, tail, nullptr);
    EXPECT_STREQ(head, "今日は晴れ");
    EXPECT_STREQ(tail, "");
}

TEST_F(KestFEPTest, CandidatesComeFromTheInputMethodsList)
{
    plat::ImeState state;
    state.open = true;
    state.candidates = {"橋", "箸", "端", "嘴"};
    state.selection = 2;
    state.pageStart = 3;
    state.pageSize = 9;
    Start(state);
    // The state already says 2, but the class reports 0 until RefreshCandidates has fetched the
    // list.
    EXPECT_EQ(KestFEP::GetCandidateSelection(), 0);
    EXPECT_EQ(KestFEP::RefreshCandidates(), 4);
    EXPECT_EQ(KestFEP::GetCandidateSelection(), 2);
    EXPECT_EQ(KestFEP::GetCandidatePageStart(), 3);
    // The page's end is exclusive and kept within the list: 3 + 9 would be 12, but there are 4
    // candidates.
    EXPECT_EQ(KestFEP::GetCandidatePageEnd(), 4);
    char out[KEST_FEP_STRING_SIZE];
    KestFEP::GetCandidate(out, 1);
    EXPECT_STREQ(out, "箸");
    KestFEP::GetCandidate(out, 9);
    EXPECT_STREQ(out, "");
}

TEST_F(KestFEPTest, WithoutAnInputContextNothingHappens)
{
    plat::ImeState state;
    state.contextAvailable = false;
    state.open = true;
    state.composition = "あ";
    state.candidates = {"亜"};
    Start(state);
    Type("abc");
    char out[KEST_FEP_TEXT_SIZE] = "x";
    // Called directly because Text() would turn counts of 0 and 1 into the same empty string.
    EXPECT_EQ(KestFEP::GetText(out), 0);
    EXPECT_EQ(KestFEP::GetContext(), nullptr);
    EXPECT_FALSE(KestFEP::IsOpen());
    EXPECT_FALSE(KestFEP::NotifyIME(1, 0, 0));
    EXPECT_FALSE(KestFEP::GetModeText(out));
    EXPECT_EQ(KestFEP::GetCompositionString(out), 0);
    EXPECT_EQ(KestFEP::GetClauseEnd(), 0);
    EXPECT_EQ(KestFEP::RefreshCandidates(), 0);
    EXPECT_EQ(KestFEP::GetCandidatePageEnd(), 0);
    char strings[5][KEST_FEP_STRING_SIZE];
    // Filled with z so that a buffer GetStrings left untouched could not pass for an empty string.
    std::memset(strings, 'z', sizeof strings);
    KestFEP::Update();
    EXPECT_FALSE(KestFEP::GetStrings(strings[0], strings[1], strings[2], strings[3], strings[4]));
    for (auto& s : strings) EXPECT_STREQ(s, "");
}

// The whole road of a composition: the input script's editing events (as
// the system reports an input method's) through the window part to the
// text-entry class, and a completed composition back as typed text. No
// input method daemon answers here, so the system's text input serves.
class KestFEPCompositionTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetHeadlessWindows(true);
        plat::ResetWindows();
        plat::ResetScript();
        plat::ResetIme();
        setenv("IBUS_ADDRESS", IbusAddressOfNoDaemon().c_str(), 1);
        plat::WindowDesc desc;
        desc.caption = "ORVELLIS";
        desc.proc = CharsToFep;
        g_system->mainWindow = plat::CreateWindow(desc);
        ASSERT_NE(g_system->mainWindow, nullptr);
        // Comes after the window's creation and the IBUS_ADDRESS setting, as the start of text
        // input needs both in place.
        ASSERT_TRUE(KestStartManager(KestFEP::Initialize));
        ASSERT_FALSE(plat::ImeUsesFramework());
        // rfind with position 0 can match just at the front, so this asks whether the note starts
        // with the prefix.
        EXPECT_EQ(plat::ImeSourceNote().rfind("SDL text input: ", 0), 0u) << plat::ImeSourceNote();
    }
    void TearDown() override
    {
        // The class ends first, while the window and the input state it was started on still
        // exist.
        KestFEP::Finalize();
        unsetenv("IBUS_ADDRESS");
        plat::ResetScript();
        plat::ResetIme();
        plat::ResetWindows();
        KestTestEnv::TearDown();
    }
    // Window procedure of the test window: DispatchMessage in Frame() leads here, and character
    // messages go on to OnChar. Every message, characters included, still gets the default
    // handling.
    static std::int64_t CharsToFep(plat::Window window, std::uint32_t message, std::uint64_t wParam,
                                   std::int64_t lParam)
    {
        if (message == plat::kMsgChar) KestFEP::OnChar(static_cast<u32>(wParam));
        return plat::DefWindowProc(window, message, wParam, lParam);
    }
    // One frame's message pump, then the entry field's update.
    static void Frame()
    {
        plat::Message m;
        while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
        plat::FrameTick();
        KestFEP::Update();
    }
    // The u8 literals keep the script in UTF-8 while plain literals are Shift-JIS; the cast gives
    // their bytes the char type std::string takes.
    static std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
    struct Strings {
        std::string head, tail, text;
    };
    static Strings Read()
    {
        char mode[KEST_FEP_STRING_SIZE], text[KEST_FEP_STRING_SIZE], head[KEST_FEP_STRING_SIZE],
            tail[KEST_FEP_STRING_SIZE];
        KestFEP::GetStrings(mode, text, head, tail, nullptr);
        // The order follows the members of Strings, not the arguments of GetStrings, where text
        // comes before head and tail.
        return {head, tail, text};
    }
};

// Each script line opens with its frame, so the four lines show after the first to fourth Frame().
// The two numbers after edit are a start and a length in characters: 0 2 marks 漢字, while 3 -1
// gives no length and puts the cursor behind かんじ.
TEST_F(KestFEPCompositionTest, AScriptedCompositionReachesTheEntryField)
{
    // A script file is UTF-8, as the system's text is.
    ASSERT_TRUE(
        plat::LoadInputScript(Utf8(u8"0 edit 3 -1 かんじ\n"
                                   u8"1 edit 0 2 漢字を\n"  // 漢字 being converted
                                   u8"2 edit 2 1 漢字を\n"  // then を
                                   u8"3 edit 0 0\n")));
    Frame();
    EXPECT_TRUE(KestFEP::IsOpen());
    EXPECT_EQ(Read().head, "かんじ");  // one clause, the cursor at its end
    EXPECT_EQ(Read().tail, "");
    // Three characters in the script become 6 bytes here.
    EXPECT_EQ(KestFEP::GetCursorPos(), 6);
    char mode[KEST_FEP_STRING_SIZE];
    KestFEP::GetModeText(mode);
    EXPECT_STREQ(mode, "全ひ");

    Frame();
    EXPECT_EQ(Read().head, "漢字");
    EXPECT_EQ(Read().tail, "を");
    EXPECT_EQ(KestFEP::GetClauseEnd(), 4);
    Frame();
    // The editing has moved on to を, yet the head is still 漢字: the split stays at the first
    // clause's end and the cursor alone moves, to character 2 or byte 4.
    EXPECT_EQ(Read().head, "漢字");
    EXPECT_EQ(KestFEP::GetCursorPos(), 4);

    Frame();  // the composition has ended
    EXPECT_FALSE(KestFEP::IsOpen());
    EXPECT_EQ(Read().head, "");
    EXPECT_EQ(Read().tail, "");
}

TEST_F(KestFEPCompositionTest, ACompletedCompositionArrivesAsTypedTextAndACancelledOneDoesNot)
{
    // Frame 1 has no event of its own, which leaves it free for the result of completing 漢字 before
    // ねこ starts on frame 2.
    ASSERT_TRUE(plat::LoadInputScript(Utf8(u8"0 edit 0 2 漢字\n2 edit 0 -1 ねこ\n")));
    Frame();
    EXPECT_TRUE(KestFEP::NotifyIME(plat::kImeNotifyComposition, 0, plat::kImeCompositionComplete));
    Frame();
    EXPECT_EQ(Read().text, "漢字");
    EXPECT_FALSE(KestFEP::IsOpen());
    Frame();
    EXPECT_TRUE(KestFEP::IsOpen());
    EXPECT_TRUE(KestFEP::NotifyIME(plat::kImeNotifyComposition, 0, plat::kImeCompositionCancel));
    Frame();
    // The text typed earlier stays, and ねこ was not added to it.
    EXPECT_EQ(Read().text, "漢字");
    EXPECT_EQ(Read().tail, "");
    // With the composition cancelled there is nothing left to complete, and NotifyIME says so by
    // returning false.
    EXPECT_FALSE(KestFEP::NotifyIME(plat::kImeNotifyComposition, 0, plat::kImeCompositionComplete));
}
