// KSD data files: a private data block behind the magic "KSD\0" and its
// length, each byte stored as swap_nibbles(byte XOR ((length + i) mod 256)).
#pragma once

#include "KestTypes.h"

// Creates or truncates the file (path relative to the current directory);
// false when it cannot be written.
bool WriteKsdFile(const char* path, const void* block, u32 length);

// Reads a file written by WriteKsdFile (path relative to the program's
// folder) into a block of expectedLength bytes. False, with the block
// untouched, for a missing file, a wrong magic, another stored length or a
// file shorter than its length says.
bool ReadKsdFile(const char* path, void* block, u32 expectedLength);
