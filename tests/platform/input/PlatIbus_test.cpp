// label: input
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/input/PlatIbus.h"

namespace {

// Whether the framework's client library is mapped into this process (it
// is opened last of the client's libraries, and nothing else loads it; GLib
// may come with other libraries).
bool ClientLibraryLoaded()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/libibus-1.0.so") != std::string::npos) return true;
    }
    return false;
}

struct Outcome {
    bool loaded = false;  // the client's library mapped after the connection
    std::string why;
};

// A connection in a child process, whose home is the fresh folder `home`
// with no framework variables set but those `prepare` sets: the libraries,
// once opened, stay for the process's life.
Outcome ConnectInChild(const std::string& home, const std::function<void()>& prepare)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {false, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        unsetenv("IBUS_ADDRESS");
        unsetenv("IBUS_ADDRESS_FILE");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", home.c_str(), 1);
        prepare();
        std::string why;
        plat::IbusConnect(plat::IbusSink{}, &why);
        const std::string report = (ClientLibraryLoaded() ? "1" : "0") + why;
        const ssize_t written = write(pipeFds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) return {false, "the child did not end well"};
    return {report[0] == '1', report.substr(1)};
}

void WriteFile(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "not an address\n";
}

}  // namespace

// The client's libraries are opened only where the daemon's address may be
// found: the environment names it or its file, or an address folder holds
// a file. Elsewhere the start of text input opens none of them and says
// there is no address.
TEST(PlatIbus, TheLibrariesOpenOnlyWhereAnAddressMayBeFound)
{
    if (ClientLibraryLoaded()) GTEST_SKIP() << "the client's library is loaded in this process already";
    const std::string noAddress = "no daemon address (IBUS_ADDRESS, or the framework's address file)";
    const struct {
        const char* name;
        std::function<void(const std::string& home)> prepare;
        bool opens;
    } cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"an empty address folder",
         [](const std::string& home) { std::filesystem::create_directories(home + "/.config/ibus/bus"); }, false},
        {"a file in the address folder",
         [](const std::string& home) { WriteFile(home + "/.config/ibus/bus/x-unix-0"); }, true},
        {"a file in the configuration folder's address folder",
         [](const std::string& home) {
             WriteFile(home + "/elsewhere/ibus/bus/x-unix-0");
             setenv("XDG_CONFIG_HOME", (home + "/elsewhere").c_str(), 1);
         },
         true},
        {"IBUS_ADDRESS_FILE", [](const std::string& home) { setenv("IBUS_ADDRESS_FILE", (home + "/none").c_str(), 1); },
         true},
        {"IBUS_ADDRESS",
         [](const std::string& home) { setenv("IBUS_ADDRESS", ("unix:path=" + home + "/no-socket").c_str(), 1); },
         true},
    };
    for (const auto& c : cases) {
        char pattern[] = "/tmp/kest-ibus-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string home = pattern;
        const Outcome outcome = ConnectInChild(home, [&] { c.prepare(home); });
        std::filesystem::remove_all(home);
        if (c.opens) {
            EXPECT_TRUE(outcome.loaded) << c.name << ": " << outcome.why;
            EXPECT_FALSE(outcome.why.empty()) << c.name;
        } else {
            EXPECT_FALSE(outcome.loaded) << c.name;
            EXPECT_EQ(outcome.why, noAddress) << c.name;
        }
    }
}
