// label: spine
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KestSpineEnv.h"
#include "platform/os/PlatPumpHook.h"
#include "platform/os/PlatSystemInfo.h"
#include "platform/window/PlatKeys.h"
#include "platform/window/PlatMessageBox.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

namespace {

// Tests the window part as a program uses it: messages are posted, pumped, dispatched to a window
// procedure, and then compared with what that procedure saw, which is kept in this vector. The
// fixture gives each of its tests a fresh window with a 640 x 480 client area. Input scripts feed
// the same message queue, timed by the frames that FrameTick counts. Script parsing, key names and
// message boxes are tested without a window. Much of the state involved belongs to the whole
// process, so the fixture and the message box tests start from KestSpine_ResetPlatform.
std::vector<std::pair<plat::Window, unsigned>> g_seen;

// Records before the default handling runs, so a message sent from within that handling is listed
// after the one that caused it.
std::int64_t RecordingProc(plat::Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    g_seen.emplace_back(window, message);
    return plat::DefWindowProc(window, message, wParam, lParam);
}

class PlatWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KestSpine_ResetPlatform();
        // Emptied before CreateWindow, because kMsgCreate reaches the procedure during that call
        // and must be the first entry.
        g_seen.clear();
        plat::WindowDesc desc;
        desc.caption = "ORVELLIS";
        desc.style = 0x80CA0000;
        // This is the outer size. The frame and caption of this style take 6 pixels of the width
        // and 25 of the height, which leaves a client area of 640 x 480.
        desc.width = 646;
        desc.height = 505;
        desc.proc = RecordingProc;
        window = plat::CreateWindow(desc);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // window without checking it again.
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { plat::ResetWindows(); }

    // Every message waiting now, dispatched.
    std::vector<plat::Message> Drain()
    {
        std::vector<plat::Message> taken;
        plat::Message m;
        // Each message is dispatched before the next is taken, so a close can destroy the window
        // while messages for it still wait.
        while (plat::PeekMessage(&m)) {
            taken.push_back(m);
            plat::DispatchMessage(m);
        }
        return taken;
    }

    plat::Window window = nullptr;
};

TEST_F(PlatWindowTest, CreateSendsCreateAndShowReportsActivation)
{
    // Nothing has been pumped yet: the create message goes straight to the procedure, not through
    // the queue.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].second, plat::kMsgCreate);
    EXPECT_EQ(plat::GetWindowState(window).clientWidth, 640);
    EXPECT_EQ(plat::GetWindowState(window).clientHeight, 480);
    plat::ShowWindow(window);
    // Showing the window queues a single message, the activation, with wParam 1 for becoming
    // active.
    const auto taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, plat::kMsgActivateApp);
    EXPECT_EQ(taken[0].wParam, 1u);
}

TEST_F(PlatWindowTest, MessagesPostedFromThreadsComeOutInOrderAndQuitLast)
{
    std::thread other([this] {
        for (unsigned i = 0; i < 100; ++i) plat::PostMessage(window, plat::kMsgUser, i, 0);
    });
    // Joined before this thread posts, so that all hundred messages are in the queue ahead of the
    // quit.
    other.join();
    plat::PostQuitMessage(0);
    // The quit keeps its place in the queue: GetMessage returns 0 for it after the hundred earlier
    // messages, and this later one is still waiting then.
    plat::PostMessage(window, plat::kMsgUser, 100, 0);
    std::vector<plat::Message> taken;
    plat::Message m;
    while (plat::GetMessage(&m) != 0) taken.push_back(m);
    ASSERT_EQ(taken.size(), 100u);
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(taken[i].wParam, i);
    ASSERT_TRUE(plat::PeekMessage(&m));  // the message after the quit still comes
    EXPECT_EQ(m.wParam, 100u);
}

// A part beneath the windows reports through a pump hook: what the hook
// posts with the poster it is handed comes out of the queue at that pump.
plat::Window g_hookTarget = nullptr;
int g_hookRuns = 0;

// Posts just while a target is set, so a pump outside the part under test raises the count but
// adds no message.
void PostingHook(plat::MessagePoster post)
{
    ++g_hookRuns;
    if (g_hookTarget) post(g_hookTarget, plat::kMsgUser + 7, 42, -1);
}

TEST_F(PlatWindowTest, ThePumpRunsTheHooksOfThePartsBeneathItOnceEach)
{
    ASSERT_TRUE(plat::AddPumpHook(PostingHook));
    ASSERT_TRUE(plat::AddPumpHook(PostingHook));  // already there: not added twice
    g_hookTarget = window;
    g_hookRuns = 0;
    plat::Message m;
    // The queue is empty before this call, so the message it returns was posted by the hook during
    // the same call: hooks run before the pump gives up on an empty queue.
    ASSERT_TRUE(plat::PeekMessage(&m));
    // Cleared before the second PeekMessage below, where the hook would otherwise post again and
    // the queue would not be found empty.
    g_hookTarget = nullptr;
    EXPECT_EQ(g_hookRuns, 1);
    EXPECT_EQ(m.window, window);
    EXPECT_EQ(m.message, plat::kMsgUser + 7);
    EXPECT_EQ(m.wParam, 42u);
    EXPECT_EQ(m.lParam, -1);
    EXPECT_FALSE(plat::PeekMessage(&m));
}

// The system report's screen size is the window part's measure (in
// headless mode, the fixed size it reports).
TEST_F(PlatWindowTest, TheSystemReportMeasuresTheScreenThroughTheWindowPart)
{
    plat::SetSystemInfoProvider(nullptr);
    // The reported pair starts at -1, so a ScreenSize that writes nothing cannot match the
    // measured size by chance.
    int width = 0, height = 0, reportedWidth = -1, reportedHeight = -1;
    plat::PrimaryDisplaySize(&width, &height);
    plat::SystemInfo().ScreenSize(&reportedWidth, &reportedHeight);
    EXPECT_GT(width, 0);
    EXPECT_EQ(reportedWidth, width);
    EXPECT_EQ(reportedHeight, height);
}

// Text straddling each edge of the client area is cut there: it inks the
// pixels inside, and the pixels stay 0x00RRGGBB (the glyph blender the
// device contexts share writes four bytes).
TEST_F(PlatWindowTest, TextAtTheEdgesIsCutAndLeavesTheTopByteClear)
{
    // With a client area of 640 x 480, w - 5 leaves 5 columns for the text and h - 5 leaves 5
    // rows. The first and last places cut it on two sides at once.
    const plat::WindowState state = plat::GetWindowState(window);
    const int w = state.clientWidth, h = state.clientHeight;
    const struct {
        int x, y;
    } places[] = {{-7, -7}, {w - 5, 20}, {20, h - 5}, {w - 5, h - 5}};
    for (const auto& at : places) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        // Black before each place, so that a nonzero pixel can only come from the text drawn next
        // and not from the place before.
        plat::FillWindowBlack(window);
        plat::DrawWindowText(window, at.x, at.y, 0xFFFFFF, "\x8C\x8E\x96\xBE");  // two kanji
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(plat::ReadWindowPixels(window, &pixels, &width, &height));
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        std::size_t inked = 0;
        for (const std::uint32_t p : pixels) {
            // Fatal, so that a bad picture stops at its first wrong pixel instead of reporting up
            // to 307200 of them.
            ASSERT_EQ(p >> 24, 0u);
            inked += p != 0;
        }
        // Without this, text dropped altogether at an edge would pass the check of the top byte.
        EXPECT_GT(inked, 0u);
    }
}

TEST_F(PlatWindowTest, CloseDestroysOnceAndLaterMessagesAreDropped)
{
    plat::PostMessage(window, plat::kMsgClose, 0, 0);
    // Posted while the window still exists, so it is the window's destruction, not a refused post,
    // that keeps this message from the procedure.
    plat::PostMessage(window, plat::kMsgUser, 0, 0);
    Drain();
    EXPECT_FALSE(plat::IsWindow(window));
    std::vector<unsigned> messages;
    for (const auto& seen : g_seen) messages.push_back(seen.second);
    EXPECT_EQ(messages, (std::vector<unsigned>{plat::kMsgCreate, plat::kMsgClose, plat::kMsgDestroy}));
}

TEST_F(PlatWindowTest, StyleSizeAndPlaceAreRecordedInOrder)
{
    plat::SetWindowStyle(window, 0x10000000);
    plat::SetWindowSize(window, 640, 480);
    plat::SetWindowPosition(window, 0, 0);
    // The whole list is compared, so creating the window in SetUp must leave no entry of its own.
    EXPECT_EQ(plat::WindowCalls(), (std::vector<std::string>{"SetWindowStyle 0x10000000", "SetWindowSize 640x480",
                                                             "SetWindowPosition 0,0"}));
    // ShowWindow was not called: the new style alone makes the window visible.
    EXPECT_TRUE(plat::GetWindowState(window).visible);
    EXPECT_EQ(plat::GetWindowState(window).clientWidth, 640);  // no frame without a caption
}

// Every screen-mode switch records its calls; a program switching for
// hours keeps only the newest of them, in order.
TEST_F(PlatWindowTest, TheRecordKeepsTheNewestCallsWithinItsBound)
{
    plat::ClearWindowCalls();
    for (int i = 0; i < 5000; ++i) plat::SetWindowPosition(window, i, 0);
    const std::vector<std::string> calls = plat::WindowCalls();
    ASSERT_LE(calls.size(), 1024u);
    ASSERT_GE(calls.size(), 512u);
    // The last entry must be call 4999 with no gap before it. If 1000 calls are kept, entry 0 is
    // call 4000 and entry 999 is call 4999.
    for (std::size_t k = 0; k < calls.size(); ++k)
        EXPECT_EQ(calls[k], "SetWindowPosition " + std::to_string(5000 - calls.size() + k) + ",0");
}

TEST_F(PlatWindowTest, ListBoxKeepsLinesAndScrollsNoFurtherThanItsLastLine)
{
    plat::WindowDesc desc;
    desc.className = "LISTBOX";
    desc.parent = window;
    desc.style = 0x40300100;
    desc.width = 200;
    desc.height = 100;  // 7 lines of 14 pixels in view
    plat::Window list = plat::CreateWindow(desc);
    for (int i = 0; i < 10; ++i) {
        plat::ListBoxAdd(list, std::to_string(i).c_str());
        plat::ListBoxScrollDown(list);
        EXPECT_EQ(plat::ListBoxTopLine(list), std::max(0, i + 1 - 7)) << i;
    }
    EXPECT_EQ(plat::ListBoxLines(list).front(), "0");
    EXPECT_EQ(plat::ListBoxLines(list).back(), "9");
    plat::DestroyWindow(window);  // children go with their parent
    EXPECT_FALSE(plat::IsWindow(list));
}

TEST_F(PlatWindowTest, ScriptDeliversKeysAtTheirFramesAndTheFrameLimitCloses)
{
    // Key names are matched without regard to case: "Escape" goes down and "escape" comes up as
    // the same key.
    ASSERT_TRUE(plat::LoadInputScript("# a comment\n0 press F1\n2 down Escape\n3 up escape\n"));
    plat::SetFrameLimit(3);
    // Pumps everything due at the current frame and keeps message and wParam. Frame 0 is current
    // before the first FrameTick, so its lines come at the first call.
    auto messages = [&] {
        std::vector<std::pair<unsigned, std::uint64_t>> out;
        for (const auto& m : Drain()) out.emplace_back(m.message, m.wParam);
        return out;
    };
    using V = std::vector<std::pair<unsigned, std::uint64_t>>;
    // A press holds its key down for its frame: the keyboard's state sees it.
    EXPECT_EQ(messages(), (V{{plat::kMsgKeyDown, plat::kVkF1}}));
    EXPECT_TRUE(plat::IsKeyPressed(SDL_SCANCODE_F1));
    plat::FrameTick();
    // The script has no line for frame 1: the press at frame 0 brings its own key-up one frame
    // later.
    EXPECT_EQ(messages(), (V{{plat::kMsgKeyUp, plat::kVkF1}}));
    EXPECT_FALSE(plat::IsKeyPressed(SDL_SCANCODE_F1));
    plat::FrameTick();
    EXPECT_EQ(messages(), (V{{plat::kMsgKeyDown, plat::kVkEscape}}));
    EXPECT_TRUE(plat::IsKeyPressed(SDL_SCANCODE_ESCAPE));
    plat::FrameTick();
    // Frame 3 is both the limit and the frame of the script's last line. The close comes out
    // first, and the key-up is still taken after it.
    EXPECT_EQ(messages(), (V{{plat::kMsgClose, 0}, {plat::kMsgKeyUp, plat::kVkEscape}}));
    EXPECT_FALSE(plat::IsKeyPressed(SDL_SCANCODE_ESCAPE));
}

// A script saved by a Windows editor, with a byte-order mark and CRLF
// line ends, types its text without the carriage return.
TEST_F(PlatWindowTest, AScriptWithAByteOrderMarkAndCrlfLinesTypesItsText)
{
    // A mark left in place would spoil the first line's frame number, and a carriage return left
    // in place would show up as a further kMsgChar after 'b'. Both lines name frame 0 and are
    // delivered in the order written.
    ASSERT_TRUE(
        plat::LoadInputScript("\xEF\xBB\xBF"
                              "0 text ab\r\n0 press F1\r\n"));
    std::vector<std::pair<unsigned, std::uint64_t>> got;
    for (const auto& m : Drain()) got.emplace_back(m.message, m.wParam);
    using V = std::vector<std::pair<unsigned, std::uint64_t>>;
    EXPECT_EQ(got, (V{{plat::kMsgChar, 'a'}, {plat::kMsgChar, 'b'}, {plat::kMsgKeyDown, plat::kVkF1}}));
    // The F1 press would still have its key-up to deliver at the next frame, so the script is
    // ended here.
    plat::ResetScript();
}

TEST(PlatScript, BadLinesAreReportedWithTheirNumber)
{
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"1 down NoSuchKey\n", 1}, {"1\n", 1},      {"x down A\n", 1},     {"\n\n-1 close\n", 3},
        {"1 jump A\n", 1},         {"1 text\n", 1}, {"1 activate 2\n", 1}, {"1 edit 2 x\n", 1},
    };
    for (const auto& c : cases) {
        // No case expects 0, so a load that fails without setting the line is caught.
        int line = 0;
        EXPECT_FALSE(plat::LoadInputScript(c.text, &line)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
    // Blank lines, and lines of spaces alone, are skipped, and edit is accepted with or without a
    // text after its two numbers. The line argument may be left out.
    EXPECT_TRUE(plat::LoadInputScript("\n  \n5 activate 0\n6 text abc\n7 close\n8 edit 0 -1 ka\n9 edit 0 0\n"));
    plat::ResetScript();
}

// The script file is read only when it is a regular file of a sane size.
// Each load runs in a child process with a time and a memory limit, so a
// load that waits on the FIFO or reads /dev/zero without end fails fast.
TEST(PlatScript, OnlyARegularFileOfASaneSizeIsRead)
{
    // An array, not a pointer to a literal, because mkdtemp writes the name it chose over the X
    // characters.
    char pattern[] = "/tmp/kest-script-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/folder");
    {
        // Each temporary stream is closed at the end of its statement, so the text is in the file
        // before resize_file runs. The file starts with a valid line and ends one byte over the
        // limit, so its size alone is the reason to refuse it.
        std::ofstream(folder + "/large") << "0 close\n";
        std::filesystem::resize_file(folder + "/large", plat::kMaxScriptBytes + 1);
        std::ofstream(folder + "/good") << "3 press F1\n";
    }
    const std::string notRegular = " is not a regular file; not read";
    const struct {
        std::string path;
        std::string problem;  // empty: loaded
    } cases[] = {
        {folder + "/fifo", folder + "/fifo" + notRegular},
        {"/dev/zero", "/dev/zero" + notRegular},
        {folder + "/folder", folder + "/folder" + notRegular},
        {folder + "/large", folder + "/large is larger than 16777216 bytes; not read"},
        {folder + "/missing", "cannot read " + folder + "/missing"},
        {folder + "/good", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int answer[2];
        ASSERT_EQ(pipe(answer), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(answer[0]);
            // SIGALRM has no handler here, so it ends a child that still waits after 5 seconds,
            // and the parent sees a death by signal.
            alarm(5);
            const rlimit memory{1u << 30, 1u << 30};
            setrlimit(RLIMIT_AS, &memory);
            std::string problem;
            // Success is sent as an empty answer, which is what the case for the good file
            // expects.
            const std::string said = plat::LoadInputScriptFile(c.path, &problem) ? "" : problem;
            const ssize_t written = write(answer[1], said.data(), said.size());
            // Leaves by _exit, so the child neither runs the exit handlers nor flushes the output
            // buffers it copied from the test program.
            _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
        }
        // The parent must give up its own write end, or the read loop below would never see the
        // end of the pipe.
        close(answer[1]);
        std::string said;
        char buffer[256];
        // Reads to the end of the pipe before waiting for the child, which therefore cannot block
        // on a full pipe while the parent waits for it.
        for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
        close(answer[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Checked before the answer is compared, since a child that was killed may have sent
        // nothing, which would look like a successful load.
        ASSERT_TRUE(WIFEXITED(status)) << "the load was killed by signal " << WTERMSIG(status)
                                       << " (it waited more than 5 s or grew past 1 GiB)";
        EXPECT_EQ(said, c.problem);
    }
    std::filesystem::remove_all(folder);
}

TEST(PlatKeys, NamesAndVirtualKeys)
{
    // Names go through SDL scancodes to virtual keys. F1 is 112, so F12 is 112 + 11 = 123, and a
    // letter gives its capital's code even when named in lower case.
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("Escape")), 27);
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("F1")), 112);
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("f12")), 123);
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("z")), 'Z');
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("0")), '0');
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("Up")), 0x26);
    // -1 means no such key. F13 gets it too, although SDL has a scancode for that key.
    EXPECT_EQ(plat::ScancodeFromName(""), -1);
    EXPECT_EQ(plat::ScancodeFromName("F13"), -1);
}

TEST(PlatMessageBox, AutomaticBoxesAreRecordedAndAnsweredWithoutWaiting)
{
    KestSpine_ResetPlatform();
    EXPECT_EQ(plat::MessageBox(nullptr, "２重起動は許可されてません", "ERROR", 0x10), plat::kAnswerOk);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxYesNo), plat::kAnswerYes);
    // A queued answer takes the place of the automatic one, which for the same box was yes just
    // above.
    plat::QueueMessageBoxAnswer(plat::kAnswerNo);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxYesNo), plat::kAnswerNo);
    const auto boxes = plat::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_EQ(boxes[0].text, "２重起動は許可されてません");
    EXPECT_EQ(boxes[0].type, 0x10u);
    EXPECT_EQ(boxes[2].answer, plat::kAnswerNo);
}

// A box on the screen answers with the button pressed; closed by its
// window's close button it answers as its cancel or "no" would, and one
// that could not be shown gets its default.
TEST(PlatMessageBox, AClosedBoxAnswersAsItsCancelOrNo)
{
    KestSpine_ResetPlatform();
    // Static, so that the lambda can read it without a capture; each case sets it before opening
    // its box.
    static int s_reply = 0;
    plat::SetMessageBoxScreen([](const SDL_MessageBoxData&) { return s_reply; });
    // The first and last cases ask the same yes/no question: closed it answers no, not shown it
    // answers yes, so these two replies must be kept apart. A box with a cancel button answers
    // cancel when closed, even if it also has "no".
    const struct {
        std::uint32_t type;
        int reply;
        int answer;
    } cases[] = {
        {plat::kBoxYesNo, plat::kBoxClosed, plat::kAnswerNo},
        {plat::kBoxYesNoCancel, plat::kBoxClosed, plat::kAnswerCancel},
        {plat::kBoxOkCancel, plat::kBoxClosed, plat::kAnswerCancel},
        {plat::kBoxOk | plat::kBoxIconError, plat::kBoxClosed, plat::kAnswerOk},
        {plat::kBoxYesNo, plat::kAnswerYes, plat::kAnswerYes},
        {plat::kBoxYesNoCancel, plat::kAnswerNo, plat::kAnswerNo},
        {plat::kBoxYesNo, plat::kBoxNotShown, plat::kAnswerYes},
    };
    for (const auto& c : cases) {
        s_reply = c.reply;
        EXPECT_EQ(plat::MessageBox(nullptr, "フルスクリーンで起動しますか？", "c", c.type), c.answer)
            << "type " << c.type << " reply " << c.reply;
    }
    // Boxes answered through the screen function are recorded as well, one for each case, with the
    // final answer and not the raw reply.
    ASSERT_EQ(plat::RecordedMessageBoxes().size(), std::size(cases));
    EXPECT_EQ(plat::RecordedMessageBoxes()[0].answer, plat::kAnswerNo);
    plat::SetMessageBoxScreen(nullptr);
}

// KEST_MSGBOX=closed: every box is answered at once as closed, a queued
// answer first.
TEST(PlatMessageBox, BoxesAnsweredAsClosedByTheEnvironmentSayNo)
{
    KestSpine_ResetPlatform();
    setenv("KEST_MSGBOX", "closed", 1);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxYesNo), plat::kAnswerNo);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxOkCancel), plat::kAnswerCancel);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxOk), plat::kAnswerOk);
    // The queued yes wins over the environment's setting, under which the same box answered no
    // above.
    plat::QueueMessageBoxAnswer(plat::kAnswerYes);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxYesNo), plat::kAnswerYes);
    // The checks above are all EXPECTs, which do not leave the test, so the variable is removed
    // even when one of them fails.
    unsetenv("KEST_MSGBOX");
    EXPECT_EQ(plat::RecordedMessageBoxes().size(), 4u);
}

// The buttons speak the language of the text: Japanese for a text with
// Japanese characters (the start-up question), English otherwise.
TEST(PlatMessageBox, ButtonsAreLabelledInTheLanguageOfTheText)
{
    KestSpine_ResetPlatform();
    // A u8 literal has elements of type char8_t, which std::string does not accept, so its bytes
    // are read as char.
    const auto utf8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    // Half-width kana count as Japanese too, and "OK" stays the same in both languages. An icon
    // flag with no kind of buttons gives a single OK button.
    const struct {
        std::uint32_t type;
        const char* text;
        std::vector<std::string> buttons;
    } cases[] = {
        {plat::kBoxYesNo, "フルスクリーンで起動しますか？", {utf8(u8"はい"), utf8(u8"いいえ")}},
        {plat::kBoxYesNoCancel, "ｶﾅ", {utf8(u8"はい"), utf8(u8"いいえ"), utf8(u8"キャンセル")}},
        {plat::kBoxOkCancel, "保存しますか", {"OK", utf8(u8"キャンセル")}},
        {plat::kBoxIconError, "ファイルシステムの初期化に失敗", {"OK"}},
        {plat::kBoxYesNo, "Full screen?", {"Yes", "No"}},
        {plat::kBoxYesNoCancel, "Save?", {"Yes", "No", "Cancel"}},
        {plat::kBoxOkCancel, "Save?", {"OK", "Cancel"}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that entry 0 is this case's box.
        plat::ClearRecordedMessageBoxes();
        plat::MessageBox(nullptr, c.text, "c", c.type);
        ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
        EXPECT_EQ(plat::RecordedMessageBoxes()[0].buttons, c.buttons) << c.text;
    }
}

}  // namespace
