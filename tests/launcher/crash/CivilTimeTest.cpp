#include <gtest/gtest.h>

#include <ctime>

#include "crash/CivilTime.h"

namespace {

// Against the C library's own calendar: every day boundary of 1900 to 2200
// (leap centuries, the epoch, before it) and a second before each.
TEST(CivilTime, AgreesWithGmtimeOnEveryDayOfThreeCenturies) {
  for (int64_t day = -25567; day <= 84000; ++day) {
    for (int64_t seconds : {day * 86400, day * 86400 + 86399}) {
      const time_t t = static_cast<time_t>(seconds);
      struct tm expected;
      ASSERT_NE(gmtime_r(&t, &expected), nullptr);
      const CivilTime got = CivilFromSeconds(seconds);
      ASSERT_EQ(got.year, expected.tm_year + 1900) << seconds;
      ASSERT_EQ(got.month, expected.tm_mon + 1) << seconds;
      ASSERT_EQ(got.day, expected.tm_mday) << seconds;
      ASSERT_EQ(got.hour, expected.tm_hour) << seconds;
      ASSERT_EQ(got.minute, expected.tm_min) << seconds;
      ASSERT_EQ(got.second, expected.tm_sec) << seconds;
    }
  }
}

}  // namespace
