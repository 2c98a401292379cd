/*
 * Answers the start-up and shut-down calls by adding a line of text to one list under a mutex;
 * StartupCalls returns a copy of it, and it grows until ClearStartupCalls empties it.
 */
#include "platform/os/PlatStartup.h"

#include <cstring>
#include <mutex>

namespace plat {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_calls;

void Record(std::string call)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(std::move(call));
}

}  // namespace

void ComInitialize()
{
    Record("ComInitialize");
}

void ComUninitialize()
{
    Record("ComUninitialize");
}

int SocketsStartup(std::uint16_t version, void* data, std::size_t size)
{
    // Two 16-bit versions need 4 bytes. A null or smaller record is left untouched, yet the call
    // is still recorded and answers 0.
    if (data && size >= 4) {
        std::memset(data, 0, size);
        std::memcpy(data, &version, 2);                          // version in use
        std::memcpy(static_cast<char*>(data) + 2, &version, 2);  // highest version
    }
    // The major number sits in the low byte: 0x0002 is recorded as "2.0".
    Record("SocketsStartup " + std::to_string(version & 0xFF) + "." + std::to_string(version >> 8));
    return 0;
}

void SocketsCleanup()
{
    Record("SocketsCleanup");
}

void BeginTimerPeriod(std::uint32_t ms)
{
    Record("BeginTimerPeriod " + std::to_string(ms));
}

void EndTimerPeriod(std::uint32_t ms)
{
    Record("EndTimerPeriod " + std::to_string(ms));
}

std::vector<std::string> StartupCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

void ClearStartupCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
}

}  // namespace plat
