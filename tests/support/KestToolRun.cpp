/*
 * Finds a built program from the running test's own path, runs it through the shell and gathers
 * its output until the pipe closes.
 */
#include "KestToolRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>

std::string KestBuiltProgram(const char* name)
{
    char self[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    // Going up twice turns /b/tests/t into /b, and the result is /b/name.
    return (std::filesystem::path(self).parent_path().parent_path() / name).string();
}

KestToolRun KestRunProgram(const char* name, const std::string& arguments)
{
    const std::string command = KestBuiltProgram(name) + " " + arguments + " 2>&1";
    KestToolRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[512];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) run.out.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
