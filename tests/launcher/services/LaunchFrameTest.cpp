/*
 * Checks the launch-frame helpers. Encoding then decoding must give back a frame's activation
 * token, startup id and message within kMaxLaunchFrame bytes. UsableLaunchToken must pass only
 * tokens a frame can carry. StartupIdTime must read the number after the last _TIME marker.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/LaunchFrame.h"

namespace {

TEST(LaunchFrameTest, WhatIsEncodedDecodesToTheSameLaunch) {
  // The largest row holds both tokens at kMaxLaunchToken and a 4095-character message: "OpenFile|"
  // is 9 characters plus 4086 'p's.
  const LaunchFrame rows[] = {
      {{"", ""}, ""},
      {{"tok", ""}, "OpenFile|/a b/c"},
      {{"", "id_TIME1"}, "CommandLine|x|y z|"},
      {{std::string(kMaxLaunchToken, 't'), std::string(kMaxLaunchToken, 'i')},
       "OpenFile|" + std::string(4095 - 9, 'p')},
      // A message may hold what the header uses: only the first empty line ends it.
      {{"tok", "id"}, "OpenFile|/x\n\nXDG_ACTIVATION_TOKEN=other\n"},
  };
  for (const LaunchFrame& row : rows) {
    const std::string wire = EncodeLaunchFrame(row);
    EXPECT_LE(wire.size(), kMaxLaunchFrame);
    LaunchFrame back;
    // A null return means the decode succeeded; on failure the first 80 characters of the wire are
    // printed.
    ASSERT_EQ(DecodeLaunchFrame(wire.data(), wire.size(), &back), nullptr) << wire.substr(0, 80);
    EXPECT_EQ(back.tokens.activationToken, row.tokens.activationToken);
    EXPECT_EQ(back.tokens.startupId, row.tokens.startupId);
    EXPECT_EQ(back.message, row.message);
  }
}

TEST(LaunchFrameTest, OnlyTokensAFrameCanCarryAreHandedOver) {
  const struct {
    const char* value;
    std::string usable;
  } rows[] = {
      {nullptr, ""},
      {"", ""},
      {"abc-123_TIME9", "abc-123_TIME9"},
      {"a b", ""},
      {"a\nXDG_ACTIVATION_TOKEN=b", ""},
      {"\x7f", ""},
      {"\xc3\xa9", ""},
  };
  // Spaces, line breaks, DEL and non-ASCII bytes all make a token unusable, as do null and empty,
  // and each gives an empty string.
  for (const auto& row : rows)
    EXPECT_EQ(UsableLaunchToken(row.value), row.usable) << (row.value ? row.value : "null");
  // kMaxLaunchToken characters is the longest token accepted; one more is refused whole rather
  // than cut.
  EXPECT_EQ(UsableLaunchToken(std::string(kMaxLaunchToken, 'a').c_str()).size(), kMaxLaunchToken);
  EXPECT_EQ(UsableLaunchToken(std::string(kMaxLaunchToken + 1, 'a').c_str()), "");
}

TEST(LaunchFrameTest, TheTimeOfAStartupIdIsItsLastTimeField) {
  const struct {
    const char* id;
    unsigned long time;
  } rows[] = {
      {"gio-1-host-prog-0_TIME1234", 1234},
      {"x_TIME1_TIME42", 42},
      {"x_TIME4294967295", 4294967295ul},
      {"x_TIME4294967296", 0},  // does not fit an X time stamp
      {"x_TIME", 0},
      {"x_TIME12a", 0},
      {"no-time", 0},
  };
  // Only the last _TIME field counts, so "x_TIME1_TIME42" gives 42. A value above 4294967295, an
  // empty number or trailing letters give 0.
  for (const auto& row : rows) EXPECT_EQ(StartupIdTime(row.id), row.time) << row.id;
}

}  // namespace
