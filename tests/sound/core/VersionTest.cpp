/*
 * Tests cvMakeVersionString, which reads major, minor and patch from the top three bytes and a
 * release code from the low byte. For example, 0x02030410 gives "2.3.4 ALPHA".
 */
#include <gtest/gtest.h>

#include <string>

#include "sonomix/cvLog.h"

TEST(VersionString, EveryReleaseCode) {
  struct Case {
    unsigned int version;
    const char* text;
  } cases[] = {
      {0x01000100, "1.0.1 EXPERIMENTAL"},
      {0x010001F0, "1.0.1 RELEASE"},
      {0x02030410, "2.3.4 ALPHA"},
      {0x02030420, "2.3.4 BETA"},
      {0x0203040F, "2.3.4 <UNDEFINED RELEASE CODE>"},
      {0x00000001, "0.0.0 <UNDEFINED RELEASE CODE>"},
      {0xFFFFFFFF, "255.255.255 <UNDEFINED RELEASE CODE>"},
      {0xFFFFFFF0, "255.255.255 RELEASE"},
  };
  for (const Case& c : cases) EXPECT_STREQ(cvMakeVersionString(c.version), c.text) << std::hex << c.version;
}

TEST(VersionString, ReturnsOneBufferHoldingTheLastConversion) {
  const char* first = cvMakeVersionString(0x01000100);
  const char* second = cvMakeVersionString(0x02000020);
  // Both calls return the same buffer, so a caller must copy the text before converting again.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "2.0.0 BETA");
}
