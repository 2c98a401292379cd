#include "platform/os/PlatMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat {
namespace {

std::atomic<int> g_failCount{0};

// Each mapping is preceded by one page that records its length, so that
// FreeVirtual needs only the pointer the caller was given.
constexpr std::size_t kPage = 4096;

}  // namespace

void* AllocVirtual(std::size_t size)
{
    if (g_failCount.load() > 0) {
        g_failCount.fetch_sub(1);
        return nullptr;
    }
    if (size > SIZE_MAX - 2 * kPage) return nullptr;
    const std::size_t rounded = (size + kPage - 1) / kPage * kPage;
    const std::size_t total = rounded + kPage;
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    *static_cast<std::size_t*>(base) = total;
    return static_cast<char*>(base) + kPage;
}

void FreeVirtual(void* p)
{
    if (!p) return;
    char* base = static_cast<char*>(p) - kPage;
    munmap(base, *reinterpret_cast<std::size_t*>(base));
}

std::size_t ReleaseVirtualPages(void* p, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t from = (start + kPage - 1) / kPage * kPage;
    const std::uintptr_t to = (start + size) / kPage * kPage;
    if (!p || to <= from) return 0;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) return 0;
    return to - from;
}

void FailNextVirtualAllocs(int count)
{
    g_failCount.store(count);
}

void StartProcess()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Keep freed memory in the process: returning it to the OS after
        // every large free costs the software renderer more than half its speed.
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    });
}

}  // namespace plat
