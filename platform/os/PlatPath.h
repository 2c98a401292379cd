// Paths: the engine writes Windows-shaped Shift-JIS paths ("data\\texture\\a.png");
// the OS wants '/' and UTF-8. Conversion walks the Shift-JIS text, so a
// trail byte 0x5C of a two-byte character is never taken for a separator.
#pragma once

#include <string>

namespace plat {

// Engine path -> OS path: '\\' becomes '/', the text becomes UTF-8.
std::string ToOsPath(const char* enginePath);
// OS path -> engine path: UTF-8 becomes Shift-JIS, '/' becomes '\\'.
std::string ToEnginePath(const std::string& osPath);

// The program's own file in engine form ("\\usr\\games\\orvellis\\orvellis"),
// as the module file name; empty when it cannot be read.
std::string ModuleFileName();

// Makes the engine folder the current directory; false when it fails.
bool SetCurrentDirectory(const char* engineFolder);

// An OS path the person who started the program named (in a variable of
// the platform layer's, say): a relative one is taken from the folder the
// process started in, not the program's folder the engine moves to at its
// start. Absolute and empty paths come back as they are.
std::string FromStartFolder(const std::string& osPath);

// Deletes a file named in engine form; false when it was not deleted.
bool DeleteFile(const char* enginePath);

}  // namespace plat
