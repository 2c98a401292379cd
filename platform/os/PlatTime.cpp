/*
 * Breaks the value of CalendarTime into local date and time fields, with the full year, months
 * from 1 and milliseconds always 0.
 */
#include "platform/os/PlatTime.h"

#include <time.h>

#include "platform/os/PlatClock.h"

namespace plat {

LocalTime GetLocalTime()
{
    const time_t now = static_cast<time_t>(CalendarTime());
    tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec,  0};
}

}  // namespace plat
