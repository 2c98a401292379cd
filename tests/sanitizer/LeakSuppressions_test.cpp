// label: core
// The sanitizer build's leak suppressions (tests/sanitizer/lsan.supp) hide
// what system libraries keep for themselves, never a block our own code
// allocated and lost. In other builds there is no leak check and the test
// skips.
#include <gtest/gtest.h>

#include <sys/wait.h>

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
