// Boot status lines, the main list box and the movie window.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestMedia.h"
#include "KestSound.h"
#include "KestSystem.h"
#include "platform/media/PlatMovieWindow.h"
#include "platform/os/PlatPath.h"
#include "platform/sound/PlatSound.h"
#include "platform/window/PlatWindow.h"

namespace {

constexpr u32 kListBufferSize = 1024;
constexpr int kLineLeft = 10;
constexpr int kLineTop = 10;
constexpr int kLineStep = 18;
constexpr int kLineMargin = 20;
constexpr u32 kOutlineColour = 0x40A060;  // RGB(64, 160, 96)
constexpr u32 kTextColour = 0xFFFFFF;
constexpr int kOutline[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Every stored line that fits, from the top: white text with a green outline.
void DrawBootLines()
{
    KestSystemBlock& sys = *g_system;
    plat::FillWindowBlack(sys.mainWindow);
    const i32 fit = (sys.screenHeight - kLineMargin) / kLineStep;
    const i32 count = static_cast<i32>(sys.bootLineCount);
    const i32 first = std::max(0, count - fit);
    for (i32 i = first; i < count; ++i) {
        const int y = kLineTop + kLineStep * (i - first);
        for (const auto& offset : kOutline)
            plat::DrawWindowText(sys.mainWindow, kLineLeft + offset[0], y + offset[1], kOutlineColour,
                                 sys.bootLines[i]);
        plat::DrawWindowText(sys.mainWindow, kLineLeft, y, kTextColour, sys.bootLines[i]);
    }
    plat::UpdateWindow(sys.mainWindow);
}

}  // namespace

void KestSystem::ShowBootMessages(bool on)
{
    g_system->showBootLines = on ? 1 : 0;
}

void KestSystem::BootMessage(const char* text)
{
    KestSystemBlock& sys = *g_system;
    if (!sys.showBootLines || !sys.mainWindow) return;
    if (!(sys.useFlags & KEST_USE_DIRECT3D)) {
        if (sys.listBox) {
            plat::ListBoxAdd(sys.listBox, text);
            plat::ListBoxScrollDown(sys.listBox);
            // The boot pumps no messages: the line is shown at once.
            plat::UpdateWindow(sys.listBox);
        }
        return;
    }
    // The store holds 64 lines of 63 bytes: a longer text is cut, and lines
    // after the 64th are not kept.
    if (sys.bootLineCount < KEST_BOOT_LINES) {
        char* line = sys.bootLines[sys.bootLineCount];
        std::strncpy(line, text, KEST_BOOT_LINE_SIZE - 1);
        line[KEST_BOOT_LINE_SIZE - 1] = 0;
        ++sys.bootLineCount;
    }
    DrawBootLines();
}

void KestSystem::ClearListBox()
{
    if (g_system->listBox) plat::ListBoxReset(g_system->listBox);
}

void KestSystem::PrintListBox(const char* format, ...)
{
    if (!g_system->listBox) return;
    char text[kListBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    plat::ListBoxAdd(g_system->listBox, text);
    plat::ListBoxScrollDown(g_system->listBox);
}

// The movie through the media class, drawn over the whole screen a frame
// at a time until it ends or the program is to end.
static void PlayMovieThroughMedia(const char* fileName)
{
    const KestHandle movie = KestMedia::CreateFromMovie(fileName);
    if (movie == KEST_NONE) return;
    KestMedia::Play(movie, false);
    // Before the game's first frame no rate is set yet: the engine's 60.
    const i32 target = KestSystem::GetTargetFrameRate();
    const i32 rate = target > 0 ? target : 60;
    for (;;) {
        if (KestSystem::PollMessages()) {
            KestSystem::Exit();
            break;
        }
        bool ended;
        if (Kest3D::BeginScene()) {
            Kest3D::Clear(plat::kClearTarget, 0xFF000000, 1.0f, 0, nullptr);
            ended = KestMedia::Update(movie, true);
            Kest3D::EndScene();
            Kest3D::Present(g_system->mainWindow);
        } else {
            ended = KestMedia::Update(movie, false);
        }
        if (ended || g_system->quitRequested) break;
        KestSystem::SyncFrame(rate);
    }
    KestMedia::Release(movie);
}

// The movie in a movie window over the main window's client area, with a
// nested poll every frame, until its position reaches its end or a close
// was asked for. The file is the loose one of the media folder, else the
// name as given (a movie window reads no pack).
static void PlayMovieInWindow(const char* fileName)
{
    KestSystemBlock& sys = *g_system;
    const plat::Window window = plat::CreateMovieWindow(sys.mainWindow);
    if (!window) return;
    char path[KEST_FILE_PATH_SIZE];
    KestSystem::ResetCurrentDirectory();
    if (!KestFile::ExistsLoose(KestFileKind::Media, path, fileName)) std::snprintf(path, sizeof path, "%s", fileName);
    plat::SoundDevice* sound = nullptr;
    KestSound::GetDevice(&sound);
    const bool opened = plat::MovieWindowOpen(window, plat::ToOsPath(path), sound);
    if (sound) sound->Release();
    if (opened) {
        plat::SetWindowPosition(window, 0, 0);
        plat::SetWindowSize(window, sys.screenWidth, sys.screenHeight);
        plat::UpdateWindow(window);
        plat::MovieWindowPlay(window);
        const i32 target = KestSystem::GetTargetFrameRate();
        const i32 rate = target > 0 ? target : 60;
        while (plat::MovieWindowPosition(window) < plat::MovieWindowLength(window)) {
            if (KestSystem::PollMessages()) {
                KestSystem::Exit();
                break;
            }
            KestSystem::SyncFrame(rate);
        }
        plat::MovieWindowClose(window);
    }
    plat::DestroyWindow(window);
}

void KestSystem::PlayMovie(const char* fileName)
{
    Kest3D::SetDialogBoxMode(1);
    // With the media class running the movie is drawn by the device over
    // the whole screen; otherwise it plays in a movie window.
    if (fileName && g_system->mainWindow) {
        if (KestMedia::IsStarted())
            PlayMovieThroughMedia(fileName);
        else
            PlayMovieInWindow(fileName);
    }
    Kest3D::SetDialogBoxMode(0);
}
