// System utilities: memory status, local time and calendar, key state and
// byte order.
#include <cstring>

#include "KestUtility.h"
#include "platform/os/PlatSystemInfo.h"
#include "platform/os/PlatTime.h"
#include "platform/window/PlatKeys.h"
#include "platform/window/PlatWindow.h"

namespace {

// February has its ordinary length here; GetDaysInMonth puts 29 in its place for leap years.
constexpr u32 kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kScancodes = 512;

// While this is null, UpdateKeyState asks the keyboard itself.
bool (*s_keySource)(u32) = nullptr;

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(u32 year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

// A plain cast would keep only the low 32 bits and report 5 GiB as 1 GiB; the clamp reports the
// largest value instead.
u32 ClampToU32(u64 value)
{
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(value);
}

// Searches the scancodes backwards from the virtual key, because several keys may map to the same
// one; any of them held down is enough.
bool KeyboardIsDown(u32 virtualKey)
{
    for (int scancode = 0; scancode < kScancodes; ++scancode) {
        if (plat::VirtualKeyFromScancode(scancode) == static_cast<int>(virtualKey) && plat::IsKeyPressed(scancode))
            return true;
    }
    return false;
}

void Reverse(u8* bytes, u32 size)
{
    for (u32 i = 0; i < size / 2; ++i) {
        const u8 t = bytes[i];
        bytes[i] = bytes[size - 1 - i];
        bytes[size - 1 - i] = t;
    }
}

bool LittleEndianHost()
{
    const u16 probe = 1;
    u8 first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

}  // namespace

void GetMemoryStatus(u32* total, u32* available)
{
    const plat::MemoryStatus status = plat::SystemInfo().GetMemoryStatus();
    if (total) *total = ClampToU32(status.totalPhysical);
    if (available) *available = ClampToU32(status.freePhysical);
}

void GetLocalTimeParts(u32* year, u32* month, u32* dayOfWeek, u32* day, u32* hour, u32* minute, u32* second,
                       u32* milliseconds)
{
    const plat::LocalTime t = plat::GetLocalTime();
    if (year) *year = static_cast<u32>(t.year);
    if (month) *month = static_cast<u32>(t.month);
    if (dayOfWeek) *dayOfWeek = static_cast<u32>(t.dayOfWeek);
    if (day) *day = static_cast<u32>(t.day);
    if (hour) *hour = static_cast<u32>(t.hour);
    if (minute) *minute = static_cast<u32>(t.minute);
    if (second) *second = static_cast<u32>(t.second);
    if (milliseconds) *milliseconds = static_cast<u32>(t.milliseconds);
}

u32 GetDaysInMonth(u32 year, u32 month)
{
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

u32 GetFirstWeekday(u32 year, u32 month)
{
    // Year 0 is refused because year - 1 would wrap round in unsigned arithmetic.
    if (month < 1 || month > 12 || year == 0) return 0;
    // Counts days so that the remainder by 7 gives the weekday with 0 for Sunday. For January 2024
    // the sum is 738760 + 505 - 20 + 5 = 739250, remainder 1, a Monday. For March the loop adds 31
    // + 29, which gives remainder 5, a Friday.
    u64 days = 365ull * year + (year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400;
    for (u32 m = 1; m < month; ++m) days += GetDaysInMonth(year, m);
    return static_cast<u32>(days % 7);
}

// The state runs 0 up, 2 just pressed, 3 held, 1 just released, then 0 again. Each call moves it
// one step, so a second call in the same frame would turn a fresh press into a held key. The value
// returned is the state from before the call; the new one is in *state.
u32 UpdateKeyState(u32* state, u32 virtualKey)
{
    if (!state) return 0;
    const u32 previous = *state;
    const bool down = s_keySource ? s_keySource(virtualKey) : KeyboardIsDown(virtualKey);
    const bool wasDown = previous >= 2;
    *state = down ? (wasDown ? 3 : 2) : (wasDown ? 1 : 0);
    return previous;
}

void SetKeyStateSource(bool (*isDown)(u32 virtualKey))
{
    s_keySource = isDown;
}

void SwapByteOrder(void* value, u32 size)
{
    if (!value || (size != 2 && size != 4 && size != 8)) return;
    Reverse(static_cast<u8*>(value), size);
}

void HostToNetworkOrder(void* value, u32 size)
{
    // Unlike SwapByteOrder, this leaves 8-byte values untouched.
    if (!value || (size != 2 && size != 4)) return;
    if (LittleEndianHost()) Reverse(static_cast<u8*>(value), size);
}

void NetworkToHostOrder(void* value, u32 size)
{
    // Reversing bytes is its own inverse, so one routine serves both directions.
    HostToNetworkOrder(value, size);
}
