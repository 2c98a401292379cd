#include "platform/os/PlatLibrary.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace plat {

namespace {

std::mutex g_lock;
std::string g_folder;
std::string g_missing;

bool IsMissing(const char* name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_missing.empty() && strcasecmp(g_missing.c_str(), name) == 0) return true;
    const char* env = std::getenv("KEST_MISSING_LIBRARY");
    return env && strcasecmp(env, name) == 0;
}

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_folder.empty()) return g_folder;
    }
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    buffer[n] = 0;
    char* cut = std::strrchr(buffer, '/');
    if (cut) *cut = 0;
    return buffer;
}

}  // namespace

std::string LibraryPath(const char* engineName)
{
    if (!engineName || !*engineName || std::strpbrk(engineName, "/\\:") || std::strcmp(engineName, "..") == 0)
        return {};
    std::string base = engineName;
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && strcasecmp(base.c_str() + dot, ".dll") == 0) base.resize(dot);
    if (base.empty()) return {};
    return ProgramFolder() + "/lib" + base + ".so";
}

Library LoadLibrary(const char* engineName)
{
    const std::string path = LibraryPath(engineName);
    if (path.empty() || IsMissing(engineName)) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(Library library, const char* exportName)
{
    return library ? dlsym(library, exportName) : nullptr;
}

void FreeLibrary(Library library)
{
    if (library) dlclose(library);
}

void SetLibraryFolder(const char* osFolder)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_folder = osFolder ? osFolder : "";
}

void SetMissingLibrary(const char* engineName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_missing = engineName ? engineName : "";
}

}  // namespace plat
