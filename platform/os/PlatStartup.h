// The process-wide services the engine starts and stops around its run:
// the component library, the socket library and the timer resolution.
// On this system none of them needs starting; each call is recorded, in
// order, so that tests can check what the engine asked for and when.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

void ComInitialize();
void ComUninitialize();
// Fills `data` (a start-up record of `size` bytes) with the version asked
// for in its first two bytes, as the socket library's start does.
int SocketsStartup(std::uint16_t version, void* data, std::size_t size);
void SocketsCleanup();
void BeginTimerPeriod(std::uint32_t ms);
void EndTimerPeriod(std::uint32_t ms);

// The calls made so far ("ComInitialize", "SocketsStartup 2.0",
// "BeginTimerPeriod 1", ...), oldest first.
std::vector<std::string> StartupCalls();
void ClearStartupCalls();

}  // namespace plat
