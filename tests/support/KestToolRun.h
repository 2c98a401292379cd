// Runs a program of the build (a tool or the game) as a person would, from
// a test, and collects what it printed.
#pragma once

#include <string>

struct KestToolRun {
    int status;       // exit code, -1 when it did not exit normally
    std::string out;  // standard output and standard error together
};

// The path of a program built beside the test programs' folder.
std::string KestBuiltProgram(const char* name);

// Runs the built program with the arguments (as shell words).
KestToolRun KestRunProgram(const char* name, const std::string& arguments);
