#include "platform/os/PlatLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

namespace {

std::mutex g_lock;
std::string g_folder;
std::string g_missing;
std::string g_lastError;

void SetLastError(std::string text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lastError = std::move(text);
}

// The ELF kind of this program: only such images are loaded.
#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
#elif defined(__riscv)
constexpr int kMachine = EM_RISCV;
#else
constexpr int kMachine = -1;  // any machine: the loader itself decides
#endif
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// Checks the file is a whole shared-object image of this machine's kind
// before the system loader maps it: a cut or damaged file would otherwise
// be mapped past its end and kill the process when touched. Empty when it
// is sound, else what is wrong.
std::string CheckImage(const std::string& path)
{
    // Without blocking: a FIFO or a device put in the library's place
    // would otherwise hold the open until something writes to it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    std::string why;
    ElfW(Ehdr) header{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
               std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        why = "not an ELF image";
    } else if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData ||
               (kMachine >= 0 && header.e_machine != kMachine)) {
        why = "an ELF image for another kind of machine";
    } else if (header.e_type != ET_DYN) {
        why = "not a shared library";
    } else {
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t table = static_cast<std::uint64_t>(header.e_phnum) * sizeof(ElfW(Phdr));
        std::vector<ElfW(Phdr)> segments(header.e_phnum);
        if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || !Inside(header.e_phoff, table, size) ||
            pread(fd, segments.data(), table, static_cast<off_t>(header.e_phoff)) != static_cast<ssize_t>(table)) {
            why = "its segment table is cut off or damaged";
        } else if (header.e_shnum != 0 &&
                   !Inside(header.e_shoff, static_cast<std::uint64_t>(header.e_shnum) * header.e_shentsize, size)) {
            why = "cut off (its section table lies past the end)";
        } else {
            bool loadable = false;
            for (const ElfW(Phdr) & segment : segments) {
                if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
                loadable = loadable || segment.p_type == PT_LOAD;
                if (!Inside(segment.p_offset, segment.p_filesz, size) ||
                    (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)) {
                    why = "cut off (a segment lies past the end)";
                    break;
                }
            }
            if (why.empty() && !loadable) why = "no loadable segment";
        }
    }
    close(fd);
    return why;
}

// Whether the seam's name is `name`, or, for a versioned file name, the
// part of it before the version.
bool NamesLibrary(const char* seam, const char* name)
{
    if (!seam || !*seam) return false;
    if (strcasecmp(seam, name) == 0) return true;
    const std::size_t n = std::strlen(seam);
    return n > 3 && strncasecmp(seam, name, n) == 0 && strcasecmp(seam + n - 3, ".so") == 0 && name[n] == '.';
}

bool IsMissing(const char* name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return NamesLibrary(g_missing.c_str(), name) || NamesLibrary(std::getenv("KEST_MISSING_LIBRARY"), name);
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
    // The file's own name ("libVirel.so") is taken as it is.
    if (dot != std::string::npos && dot > 3 && base.compare(0, 3, "lib") == 0 && base.compare(dot, 3, ".so") == 0 &&
        base.size() == dot + 3)
        return ProgramFolder() + "/" + base;
    if (dot != std::string::npos && strcasecmp(base.c_str() + dot, ".dll") == 0) base.resize(dot);
    if (base.empty()) return {};
    return ProgramFolder() + "/lib" + base + ".so";
}

Library LoadLibrary(const char* engineName)
{
    const std::string path = LibraryPath(engineName);
    if (path.empty()) {
        SetLastError(std::string(engineName ? engineName : "") + ": a name with a folder in it is refused");
        return nullptr;
    }
    if (IsMissing(engineName)) {
        SetLastError(path + ": " + std::strerror(ENOENT));
        return nullptr;
    }
    if (const std::string why = CheckImage(path); !why.empty()) {
        SetLastError(path + ": " + why);
        return nullptr;
    }
    Library library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        SetLastError(error ? error : path + ": cannot be loaded");
    }
    return library;
}

Library LoadSystemLibrary(const char* soname)
{
    if (!soname || !*soname || std::strchr(soname, '/')) {
        SetLastError(std::string(soname ? soname : "") + ": a name with a folder in it is refused");
        return nullptr;
    }
    if (IsMissing(soname)) {
        SetLastError(std::string(soname) + ": " + std::strerror(ENOENT));
        return nullptr;
    }
    Library library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        SetLastError(error ? error : std::string(soname) + ": cannot be loaded");
    }
    return library;
}

bool LoadSystemFunctions(SystemFunctionTable& table)
{
    std::lock_guard<std::mutex> hold(table.lock);
    // The missing-library seam holds also once the libraries are open, so a
    // test sees the failure whatever ran before it in the process.
    for (std::size_t i = 0; i < table.libraryCount; ++i) {
        if (IsMissing(table.sonames[i])) {
            SetLastError(std::string(table.sonames[i]) + ": " + std::strerror(ENOENT));
            return false;
        }
    }
    if (table.loaded) return true;
    std::vector<Library> libraries(table.libraryCount);
    for (std::size_t i = 0; i < table.libraryCount; ++i) {
        libraries[i] = LoadSystemLibrary(table.sonames[i]);
        if (!libraries[i]) return false;
    }
    // Every function is looked up before any field is written.
    std::vector<void*> addresses(table.functionCount);
    for (std::size_t i = 0; i < table.functionCount; ++i) {
        const SystemFunction& function = table.functions[i];
        addresses[i] = dlsym(libraries[function.library], function.name);
        if (!addresses[i]) {
            SetLastError(std::string(table.sonames[function.library]) + ": no function " + function.name);
            return false;
        }
    }
    for (std::size_t i = 0; i < table.functionCount; ++i) *table.functions[i].field = addresses[i];
    table.loaded = true;
    return true;
}

std::string LastLibraryError()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lastError;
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
