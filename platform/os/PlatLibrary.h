// Libraries loaded at run time by the engine's name for them. A bare name
// "Name.dll" is the shared library "libName.so" in the program's folder;
// names with a folder in them are refused, so data can never point the
// loader elsewhere.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace plat {

using Library = void*;

// Null when the file is missing, refused, not a regular file, or not a
// whole shared-object image of this machine's kind (checked before the
// system loader maps it; the check never waits on a FIFO or a device).
Library LoadLibrary(const char* engineName);
void* GetProcAddress(Library library, const char* exportName);
void FreeLibrary(Library library);

// A library of the system by its versioned file name ("libname.so.3"),
// found on the system loader's own search path and kept loaded for the
// process's life (what it allocated stays its own until the end). Null when
// it is missing or cannot be loaded, or when the missing-library seam names
// it: there a name matches its versioned file name or the part before the
// version ("libname.so").
Library LoadSystemLibrary(const char* soname);

// A table of functions of system libraries, filled at its first use: each
// function names the index of its library in the list of versioned file
// names, its exported name and the table's field it goes into.
struct SystemFunction {
    std::size_t library;
    const char* name;
    void** field;
};
struct SystemFunctionTable {
    SystemFunctionTable(const char* const* names, std::size_t libraries, const SystemFunction* list, std::size_t count)
        : sonames(names), libraryCount(libraries), functions(list), functionCount(count)
    {
    }
    const char* const* sonames;
    std::size_t libraryCount;
    const SystemFunction* functions;
    std::size_t functionCount;
    std::mutex lock;
    bool loaded = false;
};

// Opens the table's libraries and fills its fields; once that succeeded,
// only answers true (the fields are never written again, so a caller that
// got true reads them without a lock). False, with LastLibraryError saying
// which, while a library cannot be opened or lacks a function (the next
// call tries again), and while the missing-library seam names one of them.
bool LoadSystemFunctions(SystemFunctionTable& table);

// Why the last LoadLibrary or LoadSystemLibrary failed, in words (path and reason).
std::string LastLibraryError();

// The file a name maps to (empty for a refused name).
std::string LibraryPath(const char* engineName);

// Test seams: the folder searched instead of the program's, and a name that
// is reported missing (also from KEST_MISSING_LIBRARY). Null clears either.
void SetLibraryFolder(const char* osFolder);
void SetMissingLibrary(const char* engineName);

}  // namespace plat
