// label: spine
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/os/PlatInstanceLock.h"
#include "platform/os/PlatThread.h"

namespace {

// A wait of 0 ms only tries the count. The second release is refused and not saved up, so a single
// wait succeeds after the two. A start above the maximum (2 of 1) creates nothing.
TEST(PlatSemaphore, ReleaseStopsAtTheMaximum)
{
    plat::Semaphore* s = plat::CreateSemaphore(0, 1);
    EXPECT_FALSE(plat::WaitSemaphoreFor(s, 0));
    EXPECT_TRUE(plat::ReleaseSemaphore(s));
    EXPECT_FALSE(plat::ReleaseSemaphore(s));  // already at 1
    EXPECT_TRUE(plat::WaitSemaphoreFor(s, 0));
    EXPECT_FALSE(plat::WaitSemaphoreFor(s, 0));  // only one count was kept
    plat::CloseSemaphore(s);
    EXPECT_EQ(plat::CreateSemaphore(2, 1), nullptr);
}

// Atomic because the started threads add to it while the test's thread reads it.
std::atomic<int> g_ran{0};

unsigned Returning(void*)
{
    ++g_ran;
    return 0;
}

unsigned ExitingEarly(void*)
{
    ++g_ran;
    // ExitThread does not come back, so no return value follows.
    plat::ExitThread();
}

TEST(PlatThreadTest, EndIsSeenWhetherTheThreadReturnsOrExits)
{
    g_ran = 0;
    for (plat::ThreadProc proc : {Returning, ExitingEarly}) {
        plat::Thread* t = plat::StartThread(proc, nullptr, 64 * 1024);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(plat::WaitThread(t, 5000));
        EXPECT_TRUE(plat::HasThreadEnded(t));
        plat::CloseThread(t);
    }
    EXPECT_EQ(g_ran, 2);
}

TEST(PlatInstanceLockTest, OnlyOneHolderAtATimeAndTheNameCannotLeaveTheFolder)
{
    char pattern[] = "/tmp/kest-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* old = getenv("XDG_RUNTIME_DIR");
    // Copied, since the setenv below may invalidate the pointer getenv gave.
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", pattern, 1);

    // The slash in the name becomes an underscore, so the lock file is .._ORVELLIS.lock inside the
    // folder and not a file beside it.
    plat::InstanceLock* first = plat::CreateInstanceLock("../ORVELLIS");
    plat::InstanceLock* second = plat::CreateInstanceLock("../ORVELLIS");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(plat::TryInstanceLock(first));
    // The lock belongs to the handle and not to the process: a second handle here is refused until
    // the first is closed.
    EXPECT_FALSE(plat::TryInstanceLock(second));
    plat::CloseInstanceLock(first);
    EXPECT_TRUE(plat::TryInstanceLock(second));
    plat::CloseInstanceLock(second);
    EXPECT_TRUE(std::filesystem::exists(std::string(pattern) + "/.._ORVELLIS.lock"));

    // A variable that was unset is unset again, which differs from setting it to an empty string.
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(pattern);
}

}  // namespace
