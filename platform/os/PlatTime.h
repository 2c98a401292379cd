// Local calendar time.
#pragma once

#include <cstdint>

namespace plat {

struct LocalTime {
    int year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

LocalTime GetLocalTime();

}  // namespace plat
