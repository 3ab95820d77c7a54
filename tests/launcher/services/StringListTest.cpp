/*
 * Tests SStringList, which copies a text and splits it at a separator into items read by index.
 * Split takes the text, the separator, a trim flag, a fourth argument always passed as 0 here, and
 * a keep-tabs flag. The parameterised cases pin down empty items, quoting with either quote
 * character, trimming and tabs. Other tests read m_nCount, m_pOffsets and m_pText directly, and
 * check that out-of-range indexes read as empty text or zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/StringList.h"

namespace {

std::vector<std::string> Items(SStringList& list) {
  std::vector<std::string> items;
  // Collects items in index order through GetItem, so a whole split can be compared with one
  // vector.
  for (int i = 0; i < list.m_nCount; ++i) items.push_back(list.GetItem(i));
  return items;
}

// The first four fields mirror Split's arguments; items holds the expected result in order.
struct SplitCase {
  const char* text;
  char separator;
  int trim;
  int keepTabs;
  std::vector<std::string> items;
};

// gtest finds this printer by argument lookup, so a failing case shows its text, separator and
// flags instead of raw bytes.
void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.text) << " at '" << c.separator << "' trim " << c.trim << " keepTabs "
       << c.keepTabs;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheItems) {
  const SplitCase& c = GetParam();
  SStringList list;
  int count = list.Split(c.text, c.separator, c.trim, 0, c.keepTabs);
  EXPECT_EQ(count, static_cast<int>(c.items.size()));
  EXPECT_EQ(Items(list), c.items);
}

// Cases are named by index. For example, case 7, "'x,y',z" untrimmed, keeps a trailing space in
// "x,y ", and the last case shows that two spaces in "1 2  3" give an empty item.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(
        SplitCase{"a,b,c", ',', 0, 0, {"a", "b", "c"}}, SplitCase{"a,,b", ',', 0, 0, {"a", "", "b"}},
        SplitCase{"a,,,b", ',', 0, 0, {"a", "", "", "b"}}, SplitCase{",a", ',', 0, 0, {"", "a"}},
        SplitCase{"a,", ',', 0, 0, {"a", ""}}, SplitCase{"", ',', 0, 0, {""}},
        SplitCase{",", ',', 0, 0, {"", ""}}, SplitCase{"'x,y',z", ',', 0, 0, {"x,y ", "z"}},
        SplitCase{"'x,y',z", ',', 1, 0, {"x,y", "z"}}, SplitCase{"a,\"b,c\",d", ',', 1, 0, {"a", "b,c", "d"}},
        SplitCase{"a,'b,c\",d", ',', 1, 0, {"a", "b,c", "d"}},  // either quote closes
        SplitCase{"'x,y,z", ',', 0, 0, {"x,y,z"}}, SplitCase{"a,'", ',', 0, 0, {"a", ""}},
        SplitCase{"a,''", ',', 1, 0, {"a", ""}},
        SplitCase{"a,'',b", ',', 1, 0, {"a", "", "b"}},  // an empty quoted item ends at its quote
        SplitCase{"ab'c,d", ',', 0, 0, {"ab'c", "d"}}, SplitCase{" \ta ", ',', 1, 0, {"a"}},
        SplitCase{" \ta ", ',', 1, 1, {"\ta"}}, SplitCase{" a \r\n, b ,\t", ',', 1, 0, {"a", "b", ""}},
        SplitCase{"   ,  ", ',', 1, 0, {"", ""}}, SplitCase{"1 2  3", ' ', 0, 0, {"1", "2", "", "3"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::to_string(info.index); });

TEST(StringListTest, AdjacentSeparatorsMarkTheEmptyItem) {
  // "a,,b," splits into a, an empty item, b and a final empty item; text length 5 puts the NUL at
  // offset 5.
  SStringList list("a,,b,", ',', 0, 0, 0);
  ASSERT_EQ(list.m_nCount, 4);
  EXPECT_EQ(list.m_pOffsets[1], -1);
  // The last empty item points at the final NUL instead.
  EXPECT_EQ(list.m_pOffsets[3], 5);
  EXPECT_EQ(list.m_pText[5], '\0');
}

TEST(StringListTest, MissingItemsReadAsEmptyOrZero) {
  SStringList list("12abc,,2.5,-7", ',', 0, 0, 0);
  // Each index lies outside the valid range 0 to 3.
  for (int index : {-1, 4, 1000, -1000}) {
    EXPECT_STREQ(list.GetItem(index), "");
    EXPECT_STREQ(list[index], "");
    EXPECT_EQ(list.GetItemAsInt(index), 0);
    EXPECT_EQ(list.GetItemAsFloat(index), 0.0f);
  }
  EXPECT_STREQ(list.GetItem(1), "");
  // Only the leading digits of "12abc" are read, giving 12.
  EXPECT_EQ(list.GetItemAsInt(0), 12);
  EXPECT_EQ(list.GetItemAsInt(3), -7);
  EXPECT_FLOAT_EQ(list.GetItemAsFloat(2), 2.5f);
  EXPECT_STREQ(list[2], "2.5");
}

TEST(StringListTest, FindItemIsExact) {
  // Matching is case-sensitive. Of the duplicate "a" items the first wins at index 0, "" finds the
  // empty item at 1, and a null argument gives -1.
  SStringList list("a,,B,a", ',', 0, 0, 0);
  EXPECT_EQ(list.FindItem("a"), 0);
  EXPECT_EQ(list.FindItem("A"), -1);
  EXPECT_EQ(list.FindItem("b"), -1);
  EXPECT_EQ(list.FindItem("B"), 2);
  EXPECT_EQ(list.FindItem(""), 1);
  EXPECT_EQ(list.FindItem(nullptr), -1);
}

TEST(StringListTest, CharCountSeesTheFirstItemAfterASplit) {
  SStringList empty;
  EXPECT_EQ(empty.CharCount('a'), 0);
  SStringList list("banana,apple", ',', 0, 0, 0);
  // Only the first item is counted: "banana" holds three 'a', and the 'p' in "apple" is not seen.
  EXPECT_EQ(list.CharCount('a'), 3);
  EXPECT_EQ(list.CharCount('p'), 0);
}

TEST(StringListTest, SplitReplacesTheOldContentAndEmptyStatesHoldNothing) {
  SStringList list("a,b,c", ',', 0, 0, 0);
  EXPECT_EQ(list.Split("x;y", ';', 0, 0, 0), 2);
  EXPECT_STREQ(list.GetItem(0), "x");
  EXPECT_STREQ(list.GetItem(2), "");

  // Null text empties the list and frees both arrays. IndexList and TrimItems on the empty list
  // must then run without failing.
  EXPECT_EQ(list.Split(nullptr, ',', 0, 0, 0), 0);
  EXPECT_EQ(list.m_pText, nullptr);
  EXPECT_EQ(list.m_pOffsets, nullptr);
  EXPECT_EQ(list.IndexList(',', 1, 0, 0), 0);
  list.TrimItems(0);

  SStringList fresh;
  EXPECT_EQ(fresh.m_nCount, 0);
  EXPECT_STREQ(fresh.GetItem(0), "");
  // A fresh list has no items, so even "" is not found.
  EXPECT_EQ(fresh.FindItem(""), -1);
}

TEST(StringListTest, ItemsPointIntoTheListsOwnCopy) {
  std::string text = "one two";
  SStringList list(text.c_str(), ' ', 0, 0, 0);
  text[0] = 'X';
  EXPECT_STREQ(list.GetItem(0), "one");
  EXPECT_GE(list.GetItem(1), list.m_pText);
  // "one two" plus its NUL is 8 bytes, so each item pointer must lie inside the list's own buffer,
  // not the caller's string.
  EXPECT_LT(list.GetItem(1), list.m_pText + 8);
}

}  // namespace
