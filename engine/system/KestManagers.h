// The engine's manager registry: the one table every manager is wired in.
//
// Each row is one manager: its boot line, the use flag it needs, the box
// text when its start fails, its start and its stop, the boot phase it
// starts in, its place in the shutdown and, for a class bound to the
// device, the device hooks the registry installs for it. The boot runs the
// rows of each phase in table order; the shutdown runs the stops in the
// order of their stop ranks (the engine's documented order, which is not
// simply the boot order turned round).
#pragma once

#include "Kest3D.h"
#include "KestTypes.h"

enum KestBootPhase : u8 {
    KEST_BOOT_FIRST = 1,   // KestSystem::Boot, before the game's main
    KEST_BOOT_SECOND = 2,  // KestSystem::Start, from the game's main
};

struct KestManager {
    const char* bootLine;   // null: no boot line
    u32 useFlag;            // 0: always
    const char* errorText;  // the box text when the start fails
    bool (*start)();
    void (*stop)();  // null: nothing at the shutdown
    u8 phase;
    u16 stopRank;  // the shutdown runs the stops by rising rank
    // The device hooks of a class that keeps device resources (client: its
    // place in the device's lost and reset order); null hooks: none, or the
    // class installs its own when it starts.
    u32 client;
    void (*onLostDevice)();
    void (*onResetDevice)();
};

// The rows in use, in boot order.
const KestManager* KestManagers_Rows(u32* count);
// Test seam: another table in place of the engine's (null: the engine's).
void KestManagers_Use(const KestManager* rows, u32 count);

// Starts the rows of one phase whose use flag is set: boot line, start,
// and on a failure the row's box and false.
bool KestManagers_Start(KestBootPhase phase);
// Runs the stops of the rows whose use flag is set, by stop rank.
void KestManagers_Stop();
