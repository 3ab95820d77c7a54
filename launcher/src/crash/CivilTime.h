#pragma once

#include <cstdint>

// Calendar fields from seconds since 1970 (UTC plus whatever offset the caller
// added), by arithmetic alone: usable inside a signal handler, where
// localtime_r and its time-zone lock are not.
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime CivilFromSeconds(int64_t seconds);
