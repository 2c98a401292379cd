#include "IbusSessionFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

extern char** environ;

namespace {

// Waits are counted in polls of this length.
constexpr int kPollMicroseconds = 10000;
constexpr int kSocketPolls = 1000;  // ten seconds: a first start scans every engine's description
constexpr int kExitPolls = 300;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    return pid;
}

// Whether a unix socket takes connections (its file comes before that).
bool Accepts(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool WaitForSocket(const std::string& path, pid_t owner)
{
    for (int i = 0; i < kSocketPolls; ++i) {
        if (Accepts(path)) return true;
        int status = 0;
        if (waitpid(owner, &status, WNOHANG) == owner) return false;  // it ended instead
        usleep(kPollMicroseconds);
    }
    return false;
}

void End(pid_t* pid)
{
    if (*pid <= 0) return;
    kill(*pid, SIGCONT);
    kill(*pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < kExitPolls; ++i) {
        if (waitpid(*pid, &status, WNOHANG) == *pid) {
            *pid = -1;
            return;
        }
        usleep(kPollMicroseconds);
    }
    kill(*pid, SIGKILL);
    waitpid(*pid, &status, 0);
    *pid = -1;
}

std::string MakeFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kest-ibus-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

IbusSession::~IbusSession()
{
    Stop();
}

bool IbusSession::Start(std::string* why)
{
    folder_ = MakeFolder();
    if (folder_.empty()) {
        *why = "no temporary folder";
        return false;
    }
    const std::string home = folder_ + "/home";
    for (const char* sub : {"", "/cache", "/config", "/data", "/run"}) std::filesystem::create_directories(home + sub);
    chmod((home + "/run").c_str(), 0700);
    // The engine's settings: it starts in hiragana and reports its typing
    // and conversion-segment modes too (it hides them by default).
    std::filesystem::create_directories(home + "/config/glib-2.0/settings");
    {
        std::ofstream settings(home + "/config/glib-2.0/settings/keyfile");
        settings << "[org/freedesktop/ibus/engine/anthy/common]\n"
                    "input-mode=0\nshow-typing-method=true\nshow-segment-mode=true\n";
    }
    const std::string busSocket = folder_ + "/bus";
    const std::string ibusSocket = folder_ + "/ibus";
    {
        std::ofstream config(folder_ + "/bus.conf");
        config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path="
               << busSocket
               << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                  "<allow own=\"*\"/></policy></busconfig>\n";
    }
    // The system's own programs: the engines are scripts of the system's
    // Python, which another one earlier on the caller's path would not run.
    const std::vector<std::string> env = {
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
        "HOME=" + home,
        "XDG_CACHE_HOME=" + home + "/cache",
        "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_DATA_HOME=" + home + "/data",
        "XDG_RUNTIME_DIR=" + home + "/run",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + busSocket,
        // The engines' settings come from a file: no settings daemon is needed.
        "GSETTINGS_BACKEND=keyfile",
        "LANG=C.UTF-8",
    };
    bus_ = Spawn({"dbus-daemon", "--config-file=" + folder_ + "/bus.conf", "--nofork", "--nopidfile"}, env);
    if (bus_ < 0 || !WaitForSocket(busSocket, bus_)) {
        *why = "the session bus's socket never came (dbus-daemon)";
        return false;
    }
    address_ = "unix:path=" + ibusSocket;
    daemon_ = Spawn(
        {"ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--config=disable", "--address=" + address_},
        env);
    if (daemon_ < 0 || !WaitForSocket(ibusSocket, daemon_)) {
        *why = "the input method daemon's socket never came (ibus-daemon)";
        return false;
    }
    setenv("IBUS_ADDRESS", address_.c_str(), 1);
    return true;
}

void IbusSession::Freeze()
{
    if (daemon_ > 0) kill(daemon_, SIGSTOP);
}

void IbusSession::Stop()
{
    // The daemon first: its engines end when it goes.
    End(&daemon_);
    End(&bus_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::string IbusAddressOfNoDaemon()
{
    // A folder that was made and removed: nobody listens in it.
    const std::string folder = MakeFolder();
    rmdir(folder.c_str());
    return "unix:path=" + folder + "/none";
}
