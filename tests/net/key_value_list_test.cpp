/*
 * Checks KeyValueList, an ordered list of pairs in which a key may repeat. It covers joining the
 * list as form, header-line and JSON text, percent-encoding and converting values, parsing form
 * text, lookup and editing by key, and the static trimMarker, which edits its text in place and
 * returns it.
 */
#include "net/key_value_list.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace mofa {
namespace {

using test::G;

TEST(KeyValueList, JoinsIntoFormHeaderLinesAndJson) {
  KeyValueList list;
  list.add("q", "1");
  list.add("from", "zh");
  EXPECT_EQ(list.toForm(), "q=1&from=zh");
  EXPECT_EQ(list.toHeaderLines(), "q:1\r\nfrom:zh");
  EXPECT_EQ(list.toJson(), "{\"q\":\"1\",\"from\":\"zh\"}");

  KeyValueList quoted;
  quoted.add("a", "say \"hi\"");
  // JSON output escapes each double quote in a value with a backslash.
  EXPECT_EQ(quoted.toJson(), "{\"a\":\"say \\\"hi\\\"\"}");

  KeyValueList empty;
  // An empty list gives empty form and header text, but an empty JSON object.
  EXPECT_EQ(empty.toForm(), "");
  EXPECT_EQ(empty.toHeaderLines(), "");
  EXPECT_EQ(empty.toJson(), "{}");
}

TEST(KeyValueList, EncodingAndConversion) {
  KeyValueList list;
  list.add("q", G("中 a"));
  list.add("u", G("中"), true);
  // With true each byte is percent-encoded, the blank as %20; u was already converted when added
  // with true, as get on the next line shows.
  EXPECT_EQ(list.toForm(true), "q=%D6%D0%20a&u=%E4%B8%AD");
  EXPECT_EQ(list.get("u"), "\xE4\xB8\xAD");
  EXPECT_EQ(list.toHeaderLines(true), "q:%D6%D0%20a\r\nu:%E4%B8%AD");
}

TEST(KeyValueList, ParseGetSetRemove) {
  KeyValueList list;
  // "x=y=z" keeps z as the value, and "flag", lacking '=', becomes an empty key with an empty
  // value.
  list.parse("a=1&x=y=z&flag&a=2");
  EXPECT_EQ(list.keys(), (TextList{"a", "x", "", "a"}));
  EXPECT_EQ(list.values(), (TextList{"1", "z", "", "2"}));
  EXPECT_EQ(list.get("a"), "1");  // the first of repeated keys
  EXPECT_EQ(list.get("missing"), "");
  list.set("a", "9");
  list.set("new", "n");
  // set changes the first matching pair in place and appends an absent key at the end; remove then
  // drops only the first "a".
  EXPECT_EQ(list.toForm(), "a=9&x=z&=&a=2&new=n");
  list.remove("a");
  EXPECT_EQ(list.toForm(), "x=z&=&a=2&new=n");
  list.remove("nothing");
  list.clear();
  EXPECT_EQ(list.size(), 0u);
}

TEST(KeyValueList, TrimMarker) {
  struct Case {
    const char* text;
    const char* marker;
    const char* expected;
  } cases[] = {
      {"a,b,", ",", "a,b"}, {",a,", ",", "a"}, {",,", ",", ""}, {"abc", "", "abc"}, {"xyx", "x", "y"},
  };
  for (const auto& c : cases) {
    Text t = c.text;
    EXPECT_EQ(KeyValueList::trimMarker(t, c.marker), c.expected) << c.text;
    EXPECT_EQ(t, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace mofa
