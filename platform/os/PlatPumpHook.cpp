#include "platform/os/PlatPumpHook.h"

#include <array>
#include <atomic>
#include <mutex>

namespace plat {
namespace {

// A few slots filled once each: the pump reads them without a lock, adders
// take one so that two of them never claim the same slot.
constexpr std::size_t kMaxHooks = 8;
std::array<std::atomic<PumpHook>, kMaxHooks> g_hooks{};
std::mutex g_addMutex;

}  // namespace

bool AddPumpHook(PumpHook hook)
{
    if (!hook) return false;
    std::lock_guard<std::mutex> lock(g_addMutex);
    for (std::atomic<PumpHook>& slot : g_hooks) {
        const PumpHook there = slot.load();
        if (there == hook) return true;
        if (!there) {
            slot.store(hook);
            return true;
        }
    }
    return false;
}

void RunPumpHooks(MessagePoster post)
{
    for (std::atomic<PumpHook>& slot : g_hooks) {
        const PumpHook hook = slot.load();
        if (!hook) break;
        hook(post);
    }
}

}  // namespace plat
