// The sanitizer build's hooks into its runtime, linked into every program
// and library of that build (the suppression text itself is generated
// from lsan.supp into KestLsanDefaults.cpp).
//
// The leak check runs at exit and names each frame of a report by the
// library it lies in. A system library that the graphics or window stack
// unloads before that (the GL driver when SDL lets its GL library go) leaves
// its blocks' frames in no module at all, so no suppression can name them.
// The build therefore keeps every library the suppressions name resident
// until exit: its dlclose does nothing. Any other library is closed as
// usual, and none of ours is named, so a block our own code loses is still
// reported.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" const char* __lsan_default_suppressions();

namespace {

// Whether one of the "leak:PATTERN" lines names a part of the file's path.
bool NamedBySuppressions(const char* path)
{
    const char* text = __lsan_default_suppressions();
    static constexpr char kPrefix[] = "leak:";
    while (*text) {
        const char* end = std::strchr(text, '\n');
        const std::size_t length = end ? std::size_t(end - text) : std::strlen(text);
        if (length > sizeof kPrefix - 1 && std::strncmp(text, kPrefix, sizeof kPrefix - 1) == 0) {
            const char* pattern = text + sizeof kPrefix - 1;
            const std::size_t patternLength = length - (sizeof kPrefix - 1);
            for (const char* at = path; *at; ++at) {
                if (std::strncmp(at, pattern, patternLength) == 0) return true;
            }
        }
        if (!end) break;
        text = end + 1;
    }
    return false;
}

}  // namespace

extern "C" const char* __asan_default_options()
{
    // intercept_tls_get_addr=0 keeps the leak check from reading a dynamic
    // thread-local block as one with the header of an old C library, which
    // it does when a block happens to start 16 bytes into a page. It then
    // scans a range that is not memory and dies at exit ("Tracer caught
    // signal 11") after a test that passed; the block's place depends on the
    // machine, so on one machine a test fails every time and on another
    // never. Without the interception the blocks are still scanned as the
    // heap blocks they are.
    return "intercept_tls_get_addr=0";
}

extern "C" int dlclose(void* handle)
{
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        NamedBySuppressions(map->l_name)) {
        return 0;
    }
    return next(handle);
}
