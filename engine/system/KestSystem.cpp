// The work area, the defaults, and the configuration setters and getters.
#include "KestSystem.h"

#include <cstring>
#include <string>

#include "KestWorkArea.h"
#include "platform/os/PlatMemory.h"
#include "platform/os/PlatPath.h"

// Holds the one block of memory the engine keeps its state in and fills in the configuration that
// the boot later reads. The engine main reserves the area, writes the defaults and then runs the
// game's configuration, so a setter called there overrides a default. Setters and getters work
// directly on g_system without a null test, so they are valid only between ReserveWorkArea and
// ReleaseWorkArea.
KestWorkArea* g_workArea = nullptr;

namespace {

// Copies at most size - 1 bytes and always terminates.
void CopyText(char* field, std::size_t size, const char* text)
{
    std::size_t n = std::strlen(text);
    // The size must be at least 1, as size - 1 would wrap at 0. With a field of 64 bytes, a text
    // of 70 is cut to 63 and the terminator takes the last byte.
    if (n > size - 1) n = size - 1;
    std::memcpy(field, text, n);
    field[n] = 0;
}

// The device's dialog-box mode around the error boxes of every layer.
void SwitchDialogMode(u8 on)
{
    Kest3D::SetDialogBoxMode(on);
}

}  // namespace

bool KestSystem::ReserveWorkArea()
{
    // The OS's fresh pages read zero already; clearing them here would touch
    // every page of the area at the start, most of it never used.
    void* memory = plat::AllocVirtual(KEST_WORK_AREA_SIZE);
    // On failure both global pointers stay as they were, and the engine main returns at once
    // without a teardown.
    if (!memory) return false;
    g_workArea = static_cast<KestWorkArea*>(memory);
    g_system = &g_workArea->system;
    KestWorkArea_PlaceBlocks(g_workArea);
    KestSystemCore::SetDialogModeHook(SwitchDialogMode);
    return true;
}

// Whatever is still needed from the area must be read before this; TearDown takes its exit code
// from g_system->message first.
void KestSystem::ReleaseWorkArea()
{
    KestWorkArea_PlaceBlocks(nullptr);
    plat::FreeVirtual(g_workArea);
    g_workArea = nullptr;
    g_system = nullptr;
}

void KestSystem::WriteDefaults(KestOsHandle instance)
{
    KestSystemBlock& sys = *g_system;
    CopyText(sys.title, sizeof sys.title, KEST_VERSION_BANNER);
    sys.screenWidth = 640;
    sys.screenHeight = 480;
    sys.windowed = 0;
    sys.quitRequested = 0;
    sys.instance = instance;

    // The module folder: the program's file cut at its last backslash.
    const std::string module = plat::ModuleFileName();
    CopyText(sys.moduleFolder, sizeof sys.moduleFolder, module.c_str());
    // "C:\Game\play.exe" becomes "C:\Game"; a path without a backslash stays whole.
    if (char* cut = std::strrchr(sys.moduleFolder, '\\')) *cut = 0;

    constexpr u32 kSlots = 256;
    // These are only counts; no slot is allocated here.
    g_workArea->sound.slotCount = kSlots;
    g_workArea->music.slotCount = kSlots;
    g_workArea->media.slotCount = kSlots;
    g_workArea->list.slotCount = kSlots;
    g_workArea->shaderFx.count = kSlots;
    g_workArea->primitive.count = kSlots;
    g_workArea->primitive3D.count = kSlots;
    g_workArea->point.count = kSlots;
    g_workArea->point3D.count = kSlots;
    g_workArea->line.count = kSlots;
    g_workArea->line3D.count = kSlots;
    g_workArea->sprite.count = kSlots;
    g_workArea->sprite3D.count = kSlots;
    g_workArea->surface.count = kSlots;
    g_workArea->texture.count = kSlots;
    g_workArea->sheet.count = kSlots;
    g_workArea->font.count = kSlots;
    g_workArea->fontSprite.count = kSlots;
    g_workArea->fontSprite3D.count = kSlots;
    g_workArea->camera.count = kSlots;
    g_workArea->model.count = kSlots;
    g_workArea->modelEx.count = kSlots;
    g_workArea->field.count = kSlots;
    g_workArea->animation.slotCount = 16384;
}

void KestSystem::SetTitle(const char* text)
{
    // The engine main names its instance lock by this title, so it has to be set during the
    // configuration to count there.
    CopyText(g_system->title, sizeof g_system->title, text);
}

// Resets the virtual size to the real one and the scales to 1, so SetVirtualScreenSize has to come
// after it.
void KestSystem::SetScreenSize(i32 width, i32 height, bool windowed)
{
    KestSystemBlock& sys = *g_system;
    sys.screenWidth = width;
    sys.screenHeight = height;
    sys.windowed = windowed ? 1 : 0;
    sys.virtualWidth = width;
    sys.virtualHeight = height;
    sys.scaleX = sys.scaleY = 1.0f;
    sys.storedScaleX = sys.storedScaleY = 1.0f;
}

void KestSystem::SetVirtualScreenSize(i32 screenWidth, i32 screenHeight, i32 virtualWidth, i32 virtualHeight)
{
    KestSystemBlock& sys = *g_system;
    sys.virtualWidth = virtualWidth;
    sys.virtualHeight = virtualHeight;
    // A 1280x720 screen over a virtual 640x480 gives scales 2.0 and 1.5. The screen size passed in
    // is used only for this ratio and not stored; the virtual sizes must not be 0.
    sys.scaleX = static_cast<f32>(screenWidth) / static_cast<f32>(virtualWidth);
    sys.scaleY = static_cast<f32>(screenHeight) / static_cast<f32>(virtualHeight);
    sys.storedScaleX = sys.scaleX;
    sys.storedScaleY = sys.scaleY;
}

void KestSystem::EnableVirtualScreen(bool on)
{
    KestSystemBlock& sys = *g_system;
    if (on) {
        sys.scaleX = sys.storedScaleX;
        sys.scaleY = sys.storedScaleY;
    } else {
        // Switching off keeps the scales in effect, say 2.0, for the next switch on; the virtual
        // size is left alone.
        sys.storedScaleX = sys.scaleX;
        sys.storedScaleY = sys.scaleY;
        sys.scaleX = sys.scaleY = 1.0f;
    }
}

// Replaces the whole set. The manager rows test these flags at the start and again at the stop, so
// they must not change in between, or the two would cover different rows.
void KestSystem::SetUseFlags(u32 flags)
{
    g_system->useFlags = flags;
}

void KestSystem::SetMenuName(const char* text)
{
    CopyText(g_system->menuName, sizeof g_system->menuName, text);
}

void KestSystem::ShowMouseCursor()
{
    g_system->showCursor = 1;
}

void KestSystem::ShowFrameRate()
{
    g_system->showFrameRate = 1;
}

void KestSystem::AllowMultipleInstances()
{
    g_system->allowMultipleInstances = 1;
}

void KestSystem::SetWorkMemory(u32 size, bool debug)
{
    g_system->heapSize = size;
    g_system->heapDebug = debug ? 1 : 0;
}

// Runs after the instance lock and before the window exists; if it leaves quitRequested set, the
// run ends there. Null skips it.
void KestSystem::SetUserInitCallback(void (*callback)())
{
    g_system->userInitCallback = callback;
}

KestOsHandle KestSystem::GetInstanceHandle()
{
    return g_system->instance;
}

void KestSystem::GetTitle(char* buffer)
{
    // Copies the full field whatever the title's length, so the buffer must be at least that
    // large.
    std::memcpy(buffer, g_system->title, sizeof g_system->title);
}

void KestSystem::GetVirtualScreenSize(i32* width, i32* height)
{
    *width = g_system->virtualWidth;
    *height = g_system->virtualHeight;
}
