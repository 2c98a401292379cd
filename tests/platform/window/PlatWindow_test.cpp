// label: spine
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "KestSpineEnv.h"
#include "platform/window/PlatKeys.h"
#include "platform/window/PlatMessageBox.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

namespace {

std::vector<std::pair<plat::Window, unsigned>> g_seen;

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
        g_seen.clear();
        plat::WindowDesc desc;
        desc.caption = "ORVELLIS";
        desc.style = 0x80CA0000;
        desc.width = 646;
        desc.height = 505;
        desc.proc = RecordingProc;
        window = plat::CreateWindow(desc);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { plat::ResetWindows(); }

    // Every message waiting now, dispatched.
    std::vector<plat::Message> Drain()
    {
        std::vector<plat::Message> taken;
        plat::Message m;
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
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].second, plat::kMsgCreate);
    EXPECT_EQ(plat::GetWindowState(window).clientWidth, 640);
    EXPECT_EQ(plat::GetWindowState(window).clientHeight, 480);
    plat::ShowWindow(window);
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
    other.join();
    plat::PostQuitMessage(0);
    plat::PostMessage(window, plat::kMsgUser, 100, 0);
    std::vector<plat::Message> taken;
    plat::Message m;
    while (plat::GetMessage(&m) != 0) taken.push_back(m);
    ASSERT_EQ(taken.size(), 100u);
    for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(taken[i].wParam, i);
    ASSERT_TRUE(plat::PeekMessage(&m));  // the message after the quit still comes
    EXPECT_EQ(m.wParam, 100u);
}

TEST_F(PlatWindowTest, CloseDestroysOnceAndLaterMessagesAreDropped)
{
    plat::PostMessage(window, plat::kMsgClose, 0, 0);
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
    EXPECT_EQ(plat::WindowCalls(), (std::vector<std::string>{"SetWindowStyle 0x10000000", "SetWindowSize 640x480",
                                                             "SetWindowPosition 0,0"}));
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
    for (std::size_t k = 0; k < calls.size(); ++k)
        EXPECT_EQ(calls[k], "SetWindowPosition " + std::to_string(5000 - calls.size() + k) + ",0");
}

TEST_F(PlatWindowTest, ListBoxKeepsLinesAndScrolls)
{
    plat::WindowDesc desc;
    desc.className = "LISTBOX";
    desc.parent = window;
    desc.style = 0x40300100;
    plat::Window list = plat::CreateWindow(desc);
    plat::ListBoxAdd(list, "one");
    plat::ListBoxAdd(list, "two");
    plat::ListBoxScrollDown(list);
    EXPECT_EQ(plat::ListBoxLines(list), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(plat::ListBoxTopLine(list), 1);
    plat::DestroyWindow(window);  // children go with their parent
    EXPECT_FALSE(plat::IsWindow(list));
}

TEST_F(PlatWindowTest, ScriptDeliversKeysAtTheirFramesAndTheFrameLimitCloses)
{
    ASSERT_TRUE(plat::LoadInputScript("# a comment\n0 press F1\n2 down Escape\n3 up escape\n"));
    plat::SetFrameLimit(3);
    auto messages = [&] {
        std::vector<std::pair<unsigned, std::uint64_t>> out;
        for (const auto& m : Drain()) out.emplace_back(m.message, m.wParam);
        return out;
    };
    using V = std::vector<std::pair<unsigned, std::uint64_t>>;
    EXPECT_EQ(messages(), (V{{plat::kMsgKeyDown, plat::kVkF1}, {plat::kMsgKeyUp, plat::kVkF1}}));
    plat::FrameTick();
    EXPECT_EQ(messages(), V{});
    plat::FrameTick();
    EXPECT_EQ(messages(), (V{{plat::kMsgKeyDown, plat::kVkEscape}}));
    EXPECT_TRUE(plat::IsKeyPressed(SDL_SCANCODE_ESCAPE));
    plat::FrameTick();
    EXPECT_EQ(messages(), (V{{plat::kMsgClose, 0}, {plat::kMsgKeyUp, plat::kVkEscape}}));
    EXPECT_FALSE(plat::IsKeyPressed(SDL_SCANCODE_ESCAPE));
}

TEST(PlatScript, BadLinesAreReportedWithTheirNumber)
{
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"1 down NoSuchKey\n", 1}, {"1\n", 1},      {"x down A\n", 1},     {"\n\n-1 close\n", 3},
        {"1 jump A\n", 1},         {"1 text\n", 1}, {"1 activate 2\n", 1},
    };
    for (const auto& c : cases) {
        int line = 0;
        EXPECT_FALSE(plat::LoadInputScript(c.text, &line)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
    EXPECT_TRUE(plat::LoadInputScript("\n  \n5 activate 0\n6 text abc\n7 close\n"));
    plat::ResetScript();
}

TEST(PlatKeys, NamesAndVirtualKeys)
{
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("Escape")), 27);
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("F1")), 112);
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("f12")), 123);
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("z")), 'Z');
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("0")), '0');
    EXPECT_EQ(plat::VirtualKeyFromScancode(plat::ScancodeFromName("Up")), 0x26);
    EXPECT_EQ(plat::ScancodeFromName(""), -1);
    EXPECT_EQ(plat::ScancodeFromName("F13"), -1);
}

TEST(PlatMessageBox, AutomaticBoxesAreRecordedAndAnsweredWithoutWaiting)
{
    KestSpine_ResetPlatform();
    EXPECT_EQ(plat::MessageBox(nullptr, "２重起動は許可されてません", "ERROR", 0x10), plat::kAnswerOk);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxYesNo), plat::kAnswerYes);
    plat::QueueMessageBoxAnswer(plat::kAnswerNo);
    EXPECT_EQ(plat::MessageBox(nullptr, "q", "c", plat::kBoxYesNo), plat::kAnswerNo);
    const auto boxes = plat::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_EQ(boxes[0].text, "２重起動は許可されてません");
    EXPECT_EQ(boxes[0].type, 0x10u);
    EXPECT_EQ(boxes[2].answer, plat::kAnswerNo);
}

}  // namespace
