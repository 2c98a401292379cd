// What every test program sets up for itself before any test runs.
//
// OpenGL runs without Mesa's shader cache on disk: tests running side by
// side must not share state through the user's cache folder, nor depend on
// what an earlier run left there. Programs the tests start inherit it.
// (Forcing the software renderer by variable is left out: that loader path
// makes the leak checker's thread walk crash at exit in the sanitizer
// build; without a GPU Mesa takes the software renderer anyway.)
//
// On a crash, the program prints the stacks of all its threads, through gdb
// where the machine has it, before it dies of the same signal: a fault seen
// once on another machine leaves its trace in the test log. The sanitizer
// build keeps the sanitizers' own reports instead.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace {

struct NoShaderCache {
    NoShaderCache()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
} g_noShaderCache;

#if !defined(__SANITIZE_ADDRESS__)

// The decimal text of a process id, without the C library's formatting
// (nothing here may allocate or lock: it runs inside a signal handler).
void PidText(pid_t pid, char* out)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid > 0 && n < 15);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

void TraceAndDie(int signal)
{
    static const char kHeading[] = "\n*** crashed: the stacks of every thread follow ***\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kHeading, sizeof kHeading - 1);
    char pid[16];
    PidText(getpid(), pid);
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-nx", "-batch", "-p", pid, "-ex", "echo \\n--- the crashing thread\\n", "-ex", "bt 40",
               "-ex", "echo \\n--- every thread\\n", "-ex", "thread apply all bt 16", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child > 0) waitpid(child, nullptr, 0);
    // The handler was one-shot: the signal raised again ends the process
    // as the fault itself would have.
    raise(signal);
}

struct CrashTrace {
    CrashTrace()
    {
        if (std::getenv("KEST_NO_CRASH_TRACE")) return;
        struct sigaction action {};
        action.sa_handler = TraceAndDie;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &action, nullptr);
    }
} g_crashTrace;

#endif

}  // namespace
