/*
 * Brings the platform layer to a known state for a test, and turns its recorded boxes or a log's
 * text into plain string lists that a test can compare. The fixture resets the platform before its
 * base builds the work area; on the way out the base takes that area down first and the windows
 * are reset last.
 */
#include "KestSpineEnv.h"

#include "KestSystem.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatStartup.h"
#include "platform/window/PlatMessageBox.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

void KestSpine_ResetPlatform()
{
    plat::SetHeadlessWindows(true);
    plat::ResetWindows();
    plat::ClearRecordedMessageBoxes();
    plat::SetMessageBoxScreen(nullptr);
    plat::ResetScript();
    plat::ClearStartupCalls();
    plat::SetVirtualClock(true);
    KestSystem::SetTimerSource(nullptr, nullptr);
    KestSystem::SetGameHooks(nullptr);
}

std::vector<std::string> KestSpine_Boxes()
{
    std::vector<std::string> boxes;
    for (const plat::MessageBoxRecord& box : plat::RecordedMessageBoxes())
        boxes.push_back(box.caption + ": " + box.text);
    return boxes;
}

std::vector<std::string> KestSpine_Headings(const std::string& logBody)
{
    std::vector<std::string> headings;
    const std::string open = "<FONT color=\"WHITE\">";
    // Each search resumes just after the opening tag found before, so even an empty heading moves
    // the loop on. An unclosed heading runs to the end of the log, because substr clips the huge
    // count that npos gives.
    for (std::size_t at = logBody.find(open); at != std::string::npos; at = logBody.find(open, at)) {
        at += open.size();
        headings.push_back(logBody.substr(at, logBody.find("</FONT>", at) - at));
    }
    return headings;
}

void KestSpineEnv::SetUp()
{
    KestSpine_ResetPlatform();
    KestTestEnv::SetUp();
}

void KestSpineEnv::TearDown()
{
    KestTestEnv::TearDown();
    plat::ResetWindows();
}
