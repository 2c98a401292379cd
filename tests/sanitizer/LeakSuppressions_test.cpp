// label: core
// The sanitizer build's leak suppressions (tests/sanitizer/lsan.supp) hide
// what system libraries keep for themselves, also when such a library was
// unloaded before the check ran, never a block our own code allocated and
// lost. In other builds there is no leak check and the test
// skips. The leak check itself survives what the GL and window libraries
// do: thread-local storage that a loaded library's block holds, wherever
// the allocator put the block.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define KEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_LEAK_CHECK 1
#endif
#endif

namespace {

#ifdef KEST_LEAK_CHECK
bool FailedExit(int status)
{
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// Kept out of the optimiser's sight, so the block really leaks.
void* volatile g_sink = nullptr;

// The block's address dies with this frame, so nothing the leak check
// scans at exit still holds it.
[[gnu::noinline]] void LoseBlock()
{
    char* block = static_cast<char*>(std::malloc(4096));
    std::memset(block, 1, 4096);
    g_sink = block;
    g_sink = nullptr;
}

[[noreturn]] void LeakOwnBlockAndExit()
{
    LoseBlock();
    std::exit(0);
}

// What the child of the thread-storage test ends with.
constexpr int kNotPlaced = 10;   // the block did not land where it was meant to
constexpr int kNoLibrary = 11;

// Takes 8-byte blocks until the allocator's next few would put one 16 bytes
// into a page, `ahead` blocks on; then loads the probe library, whose
// thread-local block of 8 bytes is taken by the loader behind the loader's
// own blocks of that size. The block is where the leak check once read a
// header of an old C library into it and scanned a range that is not
// memory, dying after the program had done its work. Ends through exit, so
// the leak check runs.
[[noreturn]] void PlaceThreadStorageAndExit(int ahead)
{
    static void* kept[200000];
    const auto at = [](void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    kept[0] = std::malloc(8);
    kept[1] = std::malloc(8);
    const std::uintptr_t stride = at(kept[1]) - at(kept[0]);
    for (int n = 2; n < 200000; ++n) {
        kept[n] = std::malloc(8);
        if ((at(kept[n]) + stride * std::uintptr_t(ahead)) % 4096 == 16) break;
    }
    void* library = dlopen(KEST_TLS_PROBE, RTLD_NOW);
    if (!library) _exit(kNoLibrary);
    auto touch = reinterpret_cast<long* (*)()>(dlsym(library, "kest_tls_probe_touch"));
    if (!touch) _exit(kNoLibrary);
    if (at(touch()) % 4096 != 16) _exit(kNotPlaced);
    std::exit(0);
}

// Loads the stand-in for a system library, lets it lose a block, unloads
// it and ends through exit, so the leak check runs after the library is
// gone, as it does after the GL driver's.
[[noreturn]] void LoseBlockInAnUnloadedLibraryAndExit()
{
    void* library = dlopen(KEST_LEAK_PROBE, RTLD_NOW);
    if (!library) _exit(kNoLibrary);
    auto lose = reinterpret_cast<int (*)()>(dlsym(library, "kest_leak_probe_lose"));
    if (!lose || !lose()) _exit(kNoLibrary);
    dlclose(library);
    std::exit(0);
}

#endif

TEST(LeakSuppressionsTest, ABlockOfALibraryTheSuppressionsNameIsHiddenAfterTheLibraryIsUnloaded)
{
#ifndef KEST_LEAK_CHECK
    GTEST_SKIP() << "no leak check in this build";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) LoseBlockInAnUnloadedLibraryAndExit();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), kNoLibrary) << "could not load " << KEST_LEAK_PROBE;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the leak check reported the block of a library its suppressions name";
#endif
}

TEST(LeakSuppressionsTest, TheLeakCheckSurvivesALibrarysThreadStorageSixteenBytesIntoAPage)
{
#ifndef KEST_LEAK_CHECK
    GTEST_SKIP() << "no leak check in this build";
#else
    // How many of the loader's own blocks come before the library's
    // depends on the C library and the machine, so each count is tried in
    // a child of its own until one places the block.
    for (int ahead = 1; ahead <= 16; ++ahead) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) PlaceThreadStorageAndExit(ahead);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        ASSERT_NE(WEXITSTATUS(status), kNoLibrary) << "could not load " << KEST_TLS_PROBE;
        if (WEXITSTATUS(status) == kNotPlaced) continue;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the leak check failed at exit with the block " << ahead
                                          << " blocks on placed 16 bytes into a page";
        return;
    }
    FAIL() << "no count of blocks ahead placed the library's thread storage 16 bytes into a page";
#endif
}

TEST(LeakSuppressionsDeathTest, OurOwnLeaksStillFailTheRun)
{
#ifndef KEST_LEAK_CHECK
    GTEST_SKIP() << "no leak check in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LeakOwnBlockAndExit(), FailedExit, "detected memory leaks");
#endif
}

}  // namespace
