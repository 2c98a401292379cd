// How the generator writes its files.
#pragma once

#include <cstddef>
#include <string>

namespace datagen {

// Writes `size` bytes as the file `path` through a fresh temporary and a
// rename, so that a link planted in the output folder, at the file's name
// or at a temporary's, is replaced, never written through; false after
// printing why.
bool SaveFile(const std::string& path, const void* data, std::size_t size);

}  // namespace datagen
