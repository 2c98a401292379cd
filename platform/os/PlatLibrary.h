// Libraries loaded at run time by the engine's name for them. A bare name
// "Name.dll" is the shared library "libName.so" in the program's folder;
// names with a folder in them are refused, so data can never point the
// loader elsewhere.
#pragma once

#include <string>

namespace plat {

using Library = void*;

// Null when the file is missing, refused, not a regular file, or not a
// whole shared-object image of this machine's kind (checked before the
// system loader maps it; the check never waits on a FIFO or a device).
Library LoadLibrary(const char* engineName);
void* GetProcAddress(Library library, const char* exportName);
void FreeLibrary(Library library);

// Why the last LoadLibrary failed, in words (path and reason).
std::string LastLibraryError();

// The file a name maps to (empty for a refused name).
std::string LibraryPath(const char* engineName);

// Test seams: the folder searched instead of the program's, and a name that
// is reported missing (also from KEST_MISSING_LIBRARY). Null clears either.
void SetLibraryFolder(const char* osFolder);
void SetMissingLibrary(const char* engineName);

}  // namespace plat
