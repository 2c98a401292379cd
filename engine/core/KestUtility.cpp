// System utilities: paths.
#include "KestUtility.h"

#include <cstring>
#include <string>

#include "KestSjis.h"
#include "platform/os/PlatFile.h"

const char* PathFindLastSeparator(const char* path, bool slashToo)
{
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        if (SjisIsLeadByte(static_cast<u8>(*p))) {
            if (!p[1]) break;
            ++p;
        } else if (*p == '\\' || (slashToo && *p == '/')) {
            last = p;
        }
    }
    return last;
}

void ExpandLongPathName(const char* path, char* out)
{
    out[0] = 0;
    const std::size_t length = std::strlen(path);
    if (!PathFindLastSeparator(path, false)) {
        if (length < KEST_UTILITY_PATH_SIZE) std::memcpy(out, path, length + 1);
        return;
    }

    // Component by component from the left: the first stays as written (a
    // drive or the root), every further one is looked up under the part
    // already expanded and kept in its stored spelling when it exists.
    std::string expanded;
    std::string component;
    bool first = true;
    for (const char* p = path;; ++p) {
        const bool end = *p == 0;
        if (!end && SjisIsLeadByte(static_cast<u8>(*p)) && p[1]) {
            component += *p++;
            component += *p;
            continue;
        }
        if (!end && *p != '\\') {
            component += *p;
            continue;
        }
        if (first) {
            expanded = component;
            first = false;
        } else if (!component.empty()) {
            std::string stored;
            if (plat::FindStoredName((expanded + "\\" + component).c_str(), &stored)) expanded += "\\" + stored;
        }
        component.clear();
        if (end) break;
    }
    if (expanded.size() < KEST_UTILITY_PATH_SIZE) std::memcpy(out, expanded.c_str(), expanded.size() + 1);
}
