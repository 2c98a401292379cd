/*
 * Writes generator files through the shared tool writer and reports a failure on stderr, leaving
 * the caller to stop.
 */
#include "DatagenOutput.h"

#include <cstdio>

#include "tools/shared/ToolOutput.h"

namespace datagen {

bool SaveFile(const std::string& path, const void* data, std::size_t size)
{
    std::string error;
    if (tool::WriteFileAtPath(path, data, size, &error)) return true;
    std::fprintf(stderr, "datagen: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace datagen
