#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/TextHelpers.h"

namespace {

TEST(TextHelpersTest, GetFileNameAndExtPointIntoTheirArgument) {
  struct Case {
    const char* text;
    const char* name;
    const char* ext;
  } cases[] = {
      {"dir/sub/file.txt", "file.txt", "txt"},
      {"file", "file", ""},
      {"dir/", "", ""},
      {"vol:dir:file.c", "file.c", "c"},
      {"c:\\dir\\file.bmp", "file.bmp", "bmp"},
      {"file.tar.gz", "file.tar.gz", "gz"},
      {"dir.d\\file", "file", ""},
      {"dir.d/file", "file", "d/file"},
      {"dir.d:file", "file", "d:file"},
      {"", "", ""},
      {"name.", "name.", ""},
  };
  for (const Case& c : cases) {
    const char* name = GetFileName(c.text);
    const char* ext = GetFileExt(c.text);
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_STREQ(ext, c.ext) << c.text;
    EXPECT_TRUE(name >= c.text && name <= c.text + strlen(c.text)) << c.text;
    EXPECT_TRUE(ext >= c.text && ext <= c.text + strlen(c.text)) << c.text;
  }
}

TEST(TextHelpersTest, BytesToHexNeedsRoomForEveryDigitAndTheNul) {
  const unsigned char bytes[] = {0x01, 0xAB, 0xF0};
  struct Case {
    int length;
    int outSize;
    int result;
    const char* text;  // what lies in the buffer afterwards
  } cases[] = {
      {2, 5, 1, "01AB"}, {2, 4, 0, "01"}, {3, 7, 1, "01ABF0"}, {3, 6, 0, "01AB"},
      {0, 1, 1, ""},     {1, 2, 0, ""},   {2, 0, 0, ""},       {-1, 8, 0, ""},
  };
  for (const Case& c : cases) {
    char out[16];
    memset(out, 0, sizeof out);
    EXPECT_EQ(BytesToHex(bytes, c.length, out, c.outSize), c.result) << c.length << "/" << c.outSize;
    EXPECT_STREQ(out, c.text) << c.length << "/" << c.outSize;
    EXPECT_EQ(out[c.outSize > 0 ? c.outSize : 0], '\0') << "wrote past outSize";
  }
  EXPECT_EQ(BytesToHex(bytes, 2, nullptr, 5), 0);
}

TEST(TextHelpersTest, BytesToHexAndBackRoundTripEveryByte) {
  unsigned char bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
  char text[513];
  ASSERT_EQ(BytesToHex(bytes, 256, text, sizeof text), 1);
  unsigned char back[256];
  ASSERT_EQ(HexToBytes(text, back, sizeof back, -1), 256);
  EXPECT_EQ(memcmp(bytes, back, sizeof bytes), 0);
}

TEST(TextHelpersTest, HexToBytesReadsRightAlignedBigEndianText) {
  struct Case {
    const char* text;
    int textLength;
    int outSize;
    int result;
    std::vector<unsigned char> bytes;  // what lies in out afterwards (out starts as 0xEE)
  } cases[] = {
      {"0x1A2bL", -1, 8, 2, {0x1A, 0x2B}},
      {"ABC", -1, 8, 2, {0x0A, 0xBC}},
      {"12G4", -1, 8, 0, {0x12}},  // bytes before the bad digit stay
      {"ABCD", -1, 1, 0, {0xEE}},  // no room: nothing written
      {"ABCD", -1, 2, 2, {0xAB, 0xCD}},
      {"", -1, 8, 0, {0xEE}},
      {"L", -1, 8, 0, {0xEE}},
      {"0x", -1, 8, 0, {0xEE}},  // too short to be a prefix: x is a bad digit
      {"0X7", -1, 8, 1, {0x07}},
      {"0x7l", -1, 8, 1, {0x07}},
      {"ffff", 2, 8, 1, {0xFF}},    // the caller's length wins
      {"AB", 6, 8, 0, {0xAB}},      // a length past the NUL: the NUL is a bad digit
      {"A", 5, 8, 0, {0x0A}},       // ... even where the last-character test would look
      {"12 34", -1, 8, 0, {0x01}},  // odd: the first digit alone, then "2 " is bad
      {"abcdef", -1, 8, 3, {0xAB, 0xCD, 0xEF}},
      {"ABCD", -1, -1, 0, {0xEE}},
  };
  for (const Case& c : cases) {
    unsigned char out[8];
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(HexToBytes(c.text, out, c.outSize, c.textLength), c.result) << c.text;
    EXPECT_EQ(std::vector<unsigned char>(out, out + c.bytes.size()), c.bytes) << c.text;
  }
  unsigned char out[4];
  EXPECT_EQ(HexToBytes(nullptr, out, 4, -1), 0);
  EXPECT_EQ(HexToBytes("AB", nullptr, 4, -1), 0);
}

}  // namespace
