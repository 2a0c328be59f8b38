/*
 * Tests JsonDocument, which parses a lenient JSON dialect into a tree of shared nodes, reads and
 * writes values by path, sorts members, and converts between narrow and UTF-16 text. Most tests
 * are tables: each case parses a start text, runs one operation, and compares the result of toText
 * with the expected text. Documents copied by value refer to the same nodes, so a write through
 * one copy shows in the others; copyAt and the put methods make independent copies instead.
 * failNodeCreationAfterForTesting is a static seam shared by every document, and each test that
 * sets it must set it back to -1, which NodeFailureGuard does when a test ends.
 */
#include "text/json_document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

// The round-trip, escape and wide-form tests use this value as the text that a surrogate-pair
// escape decodes to and that the UTF-16 forms convert back from.
const std::string kEmoji = H("94 39 FC 36");  // 😀 in GB18030

// Uses EXPECT rather than ASSERT, so a text that fails to parse is reported but the test goes on
// with whatever the document then holds. The returned copy shares its root with d.
JsonDocument parsed(std::string_view text, bool decodeUnicode = false) {
  JsonDocument d;
  JsonParseError e;
  // e is filled only when parse fails, so its code and position are meaningful only in the failure
  // message.
  EXPECT_TRUE(d.parse(text, decodeUnicode, &e)) << U(text) << " code " << e.code << " at " << e.position;
  return d;
}

// The bytes of s as hex pairs, for messages about texts that are no readable GBK.
std::string hexOf(std::string_view s) {
  // Each byte becomes two upper-case digits and a space. For example, the bytes 0x95 0x5C give "95
  // 5C ".
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // The high four bits pick the first digit: 0x95 >> 4 is 9.
    out += digits[c >> 4];
    // The low four bits pick the second digit: 0x95 & 15 is 5.
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

// Resets the failure seam even when an assertion ends a test early.
struct NodeFailureGuard {
  // A test declares the guard first, so its destructor runs after every early return from a failed
  // ASSERT. The value -1 switches the seam off.
  ~NodeFailureGuard() { JsonDocument::failNodeCreationAfterForTesting(-1); }
};

// For each case, the test checks the first output against the expected text. It then parses that
// output again and checks that writing it gives the same text, so every writer output must be a
// fixed point of parse and write. The table shows the dialect: number literals are kept verbatim,
// empty and trailing commas are dropped, single quotes become double quotes, and spaces inside
// unquoted keys and values are removed ("b c" becomes "bc").
TEST(JsonParse, RoundTripTable) {
  struct Case {
    const char* name;
    std::string text, expected;
  };
  const Case cases[] = {
      {"member order is insertion order", R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
      {"numbers keep their literal", R"({"x":1.50,"y":007,"z":1e5,"w":-0.0,"v":+5,"u":.5})",
       R"({"x":1.50,"y":007,"z":1e5,"w":-0.0,"v":+5,"u":.5})"},
      {"spaces between items", " {\r\n\t\"a\" : [ 1 , true , null ] } ", R"({"a":[1,true,null]})"},
      {"empty array values skipped", "[1,,2,]", "[1,2]"},
      {"only commas", "[,,]", "[]"},
      {"trailing comma in an object", R"({"a":1,})", R"({"a":1})"},
      {"single quotes", "{'a':'x'}", R"({"a":"x"})"},
      {"unquoted keys", "{a:1, b c:2}", R"({"a":1,"bc":2})"},
      {"spaces inside a value are not part of it", "[1 2, t r u e]", "[12,true]"},
      {"repeated key keeps its first place", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"repeated key with a container", R"({"a":1,"b":2,"a":[3]})", R"({"a":[3],"b":2})"},
      {"nested containers", R"({"a":{"b":[{"c":true},[]],"d":{}}})", R"({"a":{"b":[{"c":true},[]],"d":{}}})"},
      {"escapes written back", R"({"s":"a\/b\\c\"d"})", R"({"s":"a\/b\\c\"d"})"},
      {"comma and brackets inside quotes", R"(["a,]}", 'b"{'])", R"(["a,]}","b\"{"])"},
      {"Chinese kept", G(R"({"键":"中文"})"), G(R"({"键":"中文"})")},
      {"character outside GBK kept", "[\"" + kEmoji + "\"]", "[\"" + kEmoji + "\"]"},
      {"top-level string", "\"abc\"", "\"abc\""},
      {"top-level number", " 42 ", "42"},
      {"top-level literal", "null", "null"},
      {"floating with inner sign", "[1-5]", "[1-5]"},
  };
  for (const auto& c : cases) {
    JsonDocument d;
    JsonParseError e;
    ASSERT_TRUE(d.parse(c.text, false, &e)) << c.name << ": code " << e.code << " at " << e.position;
    EXPECT_EQ(U(d.toText()), U(c.expected)) << c.name;
    JsonDocument again;
    // This check fails if the writer produces text that its own parser rejects.
    ASSERT_TRUE(again.parse(d.toText(), false)) << c.name << ": output reads back";
    EXPECT_EQ(again.toText(), d.toText()) << c.name;
  }
}

TEST(JsonParse, ValueKinds) {
  // The value 1-5 has no exponent letter, yet it is read as Float. The table also shows that a
  // sign after the first digit makes a literal a float, while a leading sign (-3) keeps it an
  // Integer.
  JsonDocument d = parsed(R"({"i":007,"f":1.50,"e":1e5,"s":'x',"t":true,"n":null,"a":[],"o":{},"m":-3,"p":1-5})");
  const std::pair<const char*, JsonKind> kinds[] = {
      {"i", JsonKind::Integer}, {"f", JsonKind::Float}, {"e", JsonKind::Float},         {"s", JsonKind::String},
      {"t", JsonKind::Bool},    {"n", JsonKind::Null},  {"a", JsonKind::Array},         {"o", JsonKind::Object},
      {"m", JsonKind::Integer}, {"p", JsonKind::Float}, {"missing", JsonKind::Missing},
  };
  // A path that names no node gives JsonKind::Missing, not an error.
  for (auto [path, kind] : kinds) EXPECT_EQ(d.kindAt(path), kind) << path;
  EXPECT_EQ(d.getInteger("i"), 7);
  // The literal keeps its leading zeros even though the integer value is 7.
  EXPECT_EQ(d.literalAt("i"), "007");
  EXPECT_DOUBLE_EQ(d.getNumber("f"), 1.5);
  EXPECT_DOUBLE_EQ(d.getNumber("e"), 100000);
  EXPECT_EQ(d.getInteger("m"), -3);
  EXPECT_DOUBLE_EQ(d.getNumber("m"), -3);
  EXPECT_EQ(d.literalAt("t"), "true");
  EXPECT_EQ(d.literalAt("n"), "null");
  // A string has no literal; only numbers, true, false and null have one.
  EXPECT_EQ(d.literalAt("s"), "");
  EXPECT_TRUE(d.getBool("t"));
  // getBool of a string gives false rather than converting its text.
  EXPECT_FALSE(d.getBool("s"));
}

// The position counts characters from the start of the text. For example, in {"a":True} the
// indices run { 0, " 1, a 2, " 3, : 4, T 5 through e 8, and } 9, so the error is reported at 9,
// just past the bad word. Unclosed cases report the length of the text, such as 6 for {"a":1.
TEST(JsonParse, ErrorTable) {
  struct Case {
    const char* name;
    std::string text;
    int code, position;
  };
  const Case cases[] = {
      {"empty text", "", kJsonEmptyText, 0},
      {"object not closed", R"({"a":1)", kJsonUnclosed, 6},
      {"array not closed", "[1,[2]", kJsonUnclosed, 6},
      {"quoted value not closed", R"({"a":"x})", kJsonUnclosed, 8},
      {"quoted key not closed", R"({"a)", kJsonUnclosed, 3},
      {"unquoted key not closed", "{abc", kJsonUnclosed, 4},
      {"empty key", R"({"":1})", kJsonBadKey, 2},
      {"characters after a quoted key", R"({"a" x:1})", kJsonBadKey, 5},
      {"colon without a key", "{:1}", kJsonBadKey, 1},
      {"unquoted key of control characters only", "{\x01\x02:1}", kJsonBadKey, 3},
      {"comma without a key", R"({"a":1,,"b":2})", kJsonBadKey, 7},
      {"key without value before }", R"({"a"})", kJsonBadKey, 4},
      {"unquoted key without value", "{a}", kJsonBadValue, 2},
      {"key with colon and no value", R"({"a":})", kJsonBadValue, 5},
      {"key with colon and a comma", R"({"a":,"b":1})", kJsonBadValue, 5},
      {"capital True", R"({"a":True})", kJsonBadValue, 9},
      {"capital True in an array", "[True]", kJsonBadValue, 5},
      {"mixed quotes", R"(['x"])", kJsonUnclosed, 5},
      {"text after a closing quote", R"(["x"y])", kJsonBadValue, 5},
      {"sign without digits", "[-]", kJsonBadValue, 2},
      {"two dots", "[1.2.3]", kJsonBadValue, 6},
      {"two exponents", "[1e5e5]", kJsonBadValue, 6},
      {"two inner signs", "[1e+5-]", kJsonBadValue, 6},
      {"letters", "[abc]", kJsonBadValue, 4},
      {"object where a key is expected", "{{}}", kJsonMisplacedContainer, 1},
      {"array where a key is expected", R"({"a":1,[1]})", kJsonMisplacedContainer, 7},
      {"bracket inside an unquoted key", "{a[:1}", kJsonMisplacedContainer, 2},
      {"container right after a container", "[[1][2]]", kJsonMisplacedContainer, 4},
      {"bracket after value characters", "[1[2]]", kJsonBadValue, 2},
      {"value right after a container", "[[1]2]", kJsonBadValue, 4},
      {"closing brace in an array", "[1}", kJsonUnclosed, 3},
      {"text after the root", R"({"a":1} x)", kJsonBadValue, 8},
      {"second root", "[1][2]", kJsonBadValue, 3},
      {"top-level word", "abc", kJsonBadValue, 3},
      {"top-level spaces only", " \r\n", kJsonBadValue, 3},
      {"top-level two values", "1,2", kJsonBadValue, 3},
      {"top-level string not closed", "\"abc", kJsonUnclosed, 4},
      {"position counts characters, not bytes", G(R"({"中文":tru})"), kJsonBadValue, 9},
  };
  for (const auto& c : cases) {
    // Each case starts from a document that already holds [1,2], so the test can show that a
    // failed parse empties the existing root.
    JsonDocument d = parsed("[1,2]");
    JsonParseError e;
    EXPECT_FALSE(d.parse(c.text, false, &e)) << c.name;
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_EQ(e.position, c.position) << c.name;
    // After a failed parse the root has no members, yet the document still has a root, so empty()
    // is false.
    EXPECT_EQ(d.memberCount(), 0) << c.name << ": the root is emptied";
    EXPECT_FALSE(d.empty()) << c.name;
  }
}

// A failed parse keeps the kind of an existing root and only removes its children. A document with
// no root is given an object root even when the text is empty.
TEST(JsonParse, FailedParseKeepsTheRootKind) {
  JsonDocument d = parsed("[1,2]");
  EXPECT_FALSE(d.parse("[1,", false));
  EXPECT_EQ(d.kindAt(), JsonKind::Array);
  EXPECT_EQ(d.toText(), "[]");
  JsonDocument fresh;
  EXPECT_FALSE(fresh.parse("", false));
  EXPECT_EQ(fresh.kindAt(), JsonKind::Object) << "parse creates an object root";
  EXPECT_EQ(fresh.toText(), "{}");
}

TEST(JsonParse, EscapeTable) {
  struct Case {
    const char* name;
    std::string text;
    bool decode;
    std::string value;
  };
  const Case cases[] = {
      {"LF escape gives CR LF", R"(["a\nb"])", false, "a\r\nb"},
      {"CR and LF escapes give one CR LF", R"(["a\r\nb"])", false, "a\r\nb"},
      {"LF escape at the start of a value", R"(["\nb"])", false, "\r\nb"},
      {"LF escape after a raw CR", "[\"a\r\\nb\"]", false, "a\r\nb"},
      {"two LF escapes", R"(["\n\n"])", false, "\r\n\r\n"},
      {"control escapes", R"(["\b\t\f\r"])", false, "\b\t\f\r"},
      {"quote, slash, backslash", R"(["\"\/\\"])", false, "\"/\\"},
      {"other pairs stay", R"(["\x\'\a"])", false, R"(\x\'\a)"},
      {"escaped single quote in single quotes keeps its backslash", R"(['it\'s'])", false, R"(it\'s)"},
      {"\\u kept without decoding", R"(["\u4e2d"])", false, R"(\u4e2d)"},
      {"\\u decoded", R"(["\u4e2d\u6587"])", true, G("中文")},
      {"surrogate pair decoded", R"(["\ud83d\ude00"])", true, kEmoji},
      {"short \\u stays and keeps the closing quote", R"(["\u12"])", true, R"(\u12)"},
      {"backslash trail byte is part of its character", "[\"" + H("95 5C") + "\"]", false, H("95 5C")},
  };
  for (const auto& c : cases) {
    JsonDocument d = parsed(c.text, c.decode);
    // "[0]" names the first element of the root array.
    EXPECT_EQ(U(d.getString("[0]")), U(c.value)) << c.name;
  }
  // Keys follow a different rule at their start: a \n that opens a key stays a bare LF, while one
  // in the middle gives CR LF.
  JsonDocument keys = parsed(R"({"\nk":1,"a\nb":2})");
  TextList names;
  // memberNames returns the count and fills names in member order.
  ASSERT_EQ(keys.memberNames("", names), 2);
  EXPECT_EQ(names[0], "\nk") << "LF escape at the start of a key stays LF";
  EXPECT_EQ(names[1], "a\r\nb");
}

TEST(JsonParse, SpecialCharacterAtEveryPlaceOfAString) {
  // Quoted texts are scanned several bytes at a time: an escape, a quote of the other kind, a
  // Chinese character or one whose trail byte is a backslash must be found at any offset.
  struct Special {
    const char* name;
    std::string raw;    // as written between the quotes
    std::string value;  // what it reads as
  };
  const Special specials[] = {
      {"escaped quote", R"(\")", "\""},
      {"LF escape", R"(\n)", "\r\n"},
      {"escaped backslash", R"(\\)", "\\"},
      {"single quote", "'", "'"},
      {"Chinese character", G("中"), G("中")},
      {"backslash trail byte", H("95 5C"), H("95 5C")},
      {"four-byte form with digit bytes", kEmoji, kEmoji},
  };
  for (const auto& sp : specials) {
    // Padding of 0 to 19 bytes around the special text moves it across every offset within the
    // several-byte scan the comment above describes. The member "n" that follows checks that
    // scanning picked up again at the correct closing quote.
    for (int length = 0; length <= 19; ++length) {
      for (int at = 0; at <= length; ++at) {
        const std::string before(static_cast<std::size_t>(at), 'a');
        const std::string after(static_cast<std::size_t>(length - at), 'b');
        JsonDocument d = parsed("{\"k\":\"" + before + sp.raw + after + "\",\"n\":1}");
        // The special text reads as its value at every place, with the 'a' and 'b' padding kept
        // unchanged around it.
        EXPECT_EQ(U(d.getString("k")), U(before + sp.value + after)) << sp.name << " at " << at << " of " << length;
        EXPECT_EQ(d.getInteger("n"), 1) << sp.name << " at " << at << " of " << length;
      }
    }
  }
}

TEST(JsonParse, QuotedTextsFindTheirEscapesAsACharacterWalkDoes) {
  // An unquoted key is read character by character; a quoted one is scanned for its quote and
  // backslash bytes, which may be trail bytes of characters (0x95 0x5C). Both must agree on
  // every mix of leads, trails, four-byte forms (digit bytes), escapes and bytes that are no
  // character.
  const std::vector<std::string> pieces = {"a",     "\\",    "\\n",   "\\\\",     "\\u4e2d", "n",
                                           "7",     H("95"), H("81"), H("FE"),    H("80"),   H("FF"),
                                           H("5C"), G("中"), kEmoji,  H("81 30"), "u"};
  // A fixed seed makes every one of the 3000 random keys the same on each run, so a reported hex
  // key can be reproduced.
  std::mt19937 random(20);
  for (int round = 0; round < 3000; ++round) {
    std::string key;
    // Each key is made of 1 to 12 pieces.
    const int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) key += pieces[random() % pieces.size()];
    key += "z";  // a backslash at the end would take the closing quote along
    const bool decode = round % 2 == 1;
    JsonDocument unquoted, quoted, value;
    JsonParseError e;
    // The same bytes are parsed as an unquoted key, a quoted key and a quoted array value. All
    // three must read the same way apart from the LF rule handled below.
    ASSERT_TRUE(unquoted.parse("{" + key + ":1}", decode, &e)) << hexOf(key);
    ASSERT_TRUE(quoted.parse("{\"" + key + "\":1}", decode, &e)) << hexOf(key);
    ASSERT_TRUE(value.parse("[\"" + key + "\",2]", decode, &e)) << hexOf(key);
    TextList a, b;
    ASSERT_EQ(unquoted.memberNames("", a), 1);
    ASSERT_EQ(quoted.memberNames("", b), 1);
    // Hex is compared so that bytes which form no character still show in the failure message.
    EXPECT_EQ(hexOf(b[0]), hexOf(a[0])) << hexOf(key);
    // A value's LF escape at its start gives CR LF where a key's gives LF alone.
    const std::string fromKey = a[0].rfind("\n", 0) == 0 && key.rfind("\\n", 0) == 0 ? "\r" + a[0] : a[0];
    EXPECT_EQ(hexOf(value.getString("[0]")), hexOf(fromKey)) << hexOf(key);
    // The element after the string checks that the string ended at its own closing quote.
    EXPECT_EQ(value.getInteger("[1]"), 2) << hexOf(key);
  }
}

// The third argument of toText switches escaping. With it on, quote, backslash, slash, CR, LF,
// backspace, tab and form feed are escaped, while other control bytes and Chinese are written as
// they are. With it off, every byte is written as it is.
TEST(JsonWrite, EscapingTable) {
  struct Case {
    const char* name;
    std::string value;
    bool escape;
    std::string expected;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb", true, R"("a\r\nb")"},
      {"slash", "a/b", true, R"("a\/b")"},
      {"quote and backslash", "\"\\", true, R"("\"\\")"},
      {"controls", "\b\t\f", true, R"("\b\t\f")"},
      {"other controls as they are", "\x01", true, "\"\x01\""},
      {"Chinese as it is", G("中"), true, "\"" + G("中") + "\""},
      {"escape off", "a/\"\r\n", false, "\"a/\"\r\n\""},
  };
  for (const auto& c : cases) {
    // newString makes a document whose root is the string itself, so path "" names that value.
    JsonDocument d = JsonDocument::newString(c.value);
    EXPECT_EQ(U(d.toText("", false, c.escape)), U(c.expected)) << c.name;
  }
  JsonDocument keyed;
  // setString on a document with no root first creates an object root, and "a/b" is a single key
  // because it contains no dot.
  keyed.setString("a/b", "x");
  EXPECT_EQ(keyed.toText(), R"({"a\/b":"x"})") << "keys are escaped too";
}

TEST(JsonWrite, PrettyOutput) {
  JsonDocument d = parsed(R"({"a":1,"b":[1,{"c":2}],"d":{},"e":{"f":[]}})");
  // Pretty output uses tabs and CR LF. An object starts on the same line as the array or key that
  // holds it, and its members are indented by its nesting depth: "c" sits inside root, array and
  // object, so it gets three tabs. Empty arrays stay [], while an empty object still breaks its
  // line.
  EXPECT_EQ(d.toText("", true),
            "{\r\n"
            "\t\"a\":1,\r\n"
            "\t\"b\":[1,{\r\n"
            "\t\t\t\"c\":2\r\n"
            "\t\t}],\r\n"
            "\t\"d\":{\r\n"
            "\t},\r\n"
            "\t\"e\":{\r\n"
            "\t\t\"f\":[]\r\n"
            "\t}\r\n"
            "}");
  EXPECT_EQ(parsed("{}").toText("", true), "{\r\n}");
  EXPECT_EQ(parsed(R"([{"a":1}])").toText("", true), "[{\r\n\t\t\"a\":1\r\n\t}]");
  // Indentation starts from the node named by the path, not from the document root.
  EXPECT_EQ(d.toText("e", true), "{\r\n\t\"f\":[]\r\n}") << "the node named by the path is the top level";
  // A missing path writes nothing.
  EXPECT_EQ(d.toText("missing", true), "");
}

TEST(JsonPath, ReadingTable) {
  // In JSON the key "k\\" is k followed by one backslash.
  JsonDocument d = parsed(R"({"trans_result":[{"src":"a","dst":"x"},{"src":"b","dst":"y"}],)"
                          R"("a.b":{"c[0]":"dot"},"k\\":"slash","obj":{"first":"1st","second":"2nd"},"0":"zero"})");
  struct Case {
    const char* path;
    std::string value;
  };
  // The table shows the path rules. Dots separate member names and [n] picks by position. A
  // backslash makes a dot or bracket part of the name. Leading and repeated dots are ignored. An
  // index that is not a number counts as 0, so [x] reads element 0. A dot followed by a number
  // names a member, not an element. An index applied to an object counts its members, so "[4]"
  // reaches the fifth member, "0". Negative or too-large indices read as "".
  const Case cases[] = {
      {"trans_result[0].dst", "x"},
      {"trans_result[1]dst", "y"},
      {"trans_result[1].src", "b"},
      {"trans_result[5].dst", ""},
      {"trans_result[-1].dst", ""},
      {"trans_result[x].src", "a"},
      {"trans_result.0", ""},
      {R"(a\.b.c\[0\])", "dot"},
      {"a.b.c[0]", ""},
      {R"(k\\)", "slash"},
      {R"(k\)", "slash"},
      {"obj[1]", "2nd"},
      {".obj..first", "1st"},
      {"obj.first.more", ""},
      {"0", "zero"},
      {"[4]", "zero"},
      {"missing.deeper", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(d.getString(c.path), c.value) << c.path;
  EXPECT_EQ(d.memberCount("trans_result"), 2);
  EXPECT_EQ(d.memberCount(""), 5);
  // memberCount of a string is 0.
  EXPECT_EQ(d.memberCount("trans_result[0].dst"), 0);
  EXPECT_EQ(d.kindAt(""), JsonKind::Object);
  EXPECT_EQ(d.kindAt("trans_result[0]"), JsonKind::Object);
  EXPECT_TRUE(d.exists("trans_result[1].dst"));
  EXPECT_FALSE(d.exists("trans_result[2]"));
  // The empty path names the root itself, yet exists reports false for it.
  EXPECT_FALSE(d.exists("")) << "the empty path never exists";
  EXPECT_EQ(d.keyAt("obj.second"), "second");
  EXPECT_EQ(d.keyAt("trans_result[0]"), "") << "an element has no key";
  EXPECT_EQ(d.keyAt(""), "");
  // parentAt returns a document on the node that holds the named one.
  EXPECT_EQ(d.parentAt("trans_result[1].dst").toText(), R"({"src":"b","dst":"y"})");
  EXPECT_TRUE(d.parentAt("").empty());
  EXPECT_EQ(d.memberAt("obj", "second").getString(""), "2nd");
  EXPECT_EQ(d.elementAt("trans_result", 1).getString("dst"), "y");
  // elementAt on an object picks its member by position, and memberAt on an array finds nothing.
  EXPECT_EQ(d.elementAt("obj", 0).getString(""), "1st");
  EXPECT_TRUE(d.elementAt("obj", 2).empty());
  EXPECT_TRUE(d.memberAt("trans_result", "src").empty());
}

// A document with no root answers every read with an empty or zero value, and no read creates
// nodes.
TEST(JsonPath, ReadingNeverFails) {
  JsonDocument empty;
  TextList names{"kept"};
  EXPECT_EQ(empty.kindAt(""), JsonKind::Missing);
  EXPECT_EQ(empty.toText(), "");
  EXPECT_EQ(empty.getString("a"), "");
  EXPECT_EQ(empty.getInteger("a"), 0);
  EXPECT_EQ(empty.memberCount(), 0);
  EXPECT_EQ(empty.memberNames("", names), 0);
  EXPECT_TRUE(empty.children().empty());
  JsonDocument d = parsed(R"({"n":52000,"s":"x","a":[1]})");
  // getString does not turn a number into text; literalAt is the way to read its digits.
  EXPECT_EQ(d.getString("n"), "") << "a number is not a string";
  EXPECT_EQ(d.literalAt("n"), "52000");
  EXPECT_EQ(d.memberNames("a", names), 0);
  EXPECT_EQ(names, TextList{"kept"}) << "the list is left as it was";
  EXPECT_EQ(d.memberNames("", names), 3);
  EXPECT_EQ(names, (TextList{"n", "s", "a"}));
}

TEST(JsonNumbers, ConversionsTable) {
  struct Case {
    const char* literal;
    double number;
    std::int64_t integer;
  };
  // getInteger truncates toward zero and clamps to the int64 range. getNumber gives HUGE_VAL on
  // overflow and 0 on underflow. An integer literal beyond int64 clamps in both readers.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so getNumber gives 2^53 while
  // getInteger keeps the exact value; the integer is therefore not read through a double.
  const Case cases[] = {
      {"1.9", 1.9, 1},
      {"-1.9", -1.9, -1},
      {"1e300", 1e300, INT64_MAX},
      {"-1e300", -1e300, INT64_MIN},
      {"1e400", HUGE_VAL, INT64_MAX},
      {"1e-400", 0, 0},
      {"99999999999999999999", static_cast<double>(INT64_MAX), INT64_MAX},
      {"-99999999999999999999", static_cast<double>(INT64_MIN), INT64_MIN},
      {"9007199254740993", 9007199254740992.0, 9007199254740993},
  };
  for (const auto& c : cases) {
    JsonDocument d = parsed(std::string("[") + c.literal + "]");
    EXPECT_DOUBLE_EQ(d.getNumber("[0]"), c.number) << c.literal;
    EXPECT_EQ(d.getInteger("[0]"), c.integer) << c.literal;
    // Every conversion keeps the original literal text.
    EXPECT_EQ(d.literalAt("[0]"), c.literal) << c.literal;
  }
}

TEST(JsonWrite, WritingTable) {
  struct Case {
    const char* name;
    std::string start;
    // The write runs on the case's document and returns the method's own success flag.
    std::function<bool(JsonDocument&)> write;
    bool ok;
    std::string expected;
  };
  // The table shows the writers' behaviour. Setters create missing objects and arrays along the
  // path, pad arrays with null, and replace any node of the wrong kind, even the root. put methods
  // store copies. Removing something that is missing, or an index out of range, still reports
  // success. Inserting past the end fails and changes nothing. mergeText with false only updates
  // keys that already exist, and with true it also adds new ones.
  const Case cases[] = {
      {"creates objects on the way", "", [](JsonDocument& d) { return d.setString("a.b", "x"); }, true,
       R"({"a":{"b":"x"}})"},
      {"creates an array with null elements", "", [](JsonDocument& d) { return d.setString("a[2]", "x"); }, true,
       R"({"a":[null,null,"x"]})"},
      {"number in the way becomes an object", R"({"a":5})", [](JsonDocument& d) { return d.setString("a.b", "x"); },
       true, R"({"a":{"b":"x"}})"},
      {"object in the way becomes an array", R"({"a":{"b":1}})",
       [](JsonDocument& d) { return d.setString("a[1]", "x"); }, true, R"({"a":[null,"x"]})"},
      {"array root becomes an object", "[1,2]", [](JsonDocument& d) { return d.setString("x", "y"); }, true,
       R"({"x":"y"})"},
      {"existing member keeps its place", R"({"a":1,"b":2})", [](JsonDocument& d) { return d.setString("a", "z"); },
       true, R"({"a":"z","b":2})"},
      {"root overwritten", R"({"a":1})", [](JsonDocument& d) { return d.setInteger("", 5); }, true, "5"},
      {"integer", "", [](JsonDocument& d) { return d.setInteger("n", -42); }, true, R"({"n":-42})"},
      {"number", "", [](JsonDocument& d) { return d.setNumber("n", 0.1); }, true, R"({"n":0.1})"},
      {"number with exponent", "", [](JsonDocument& d) { return d.setNumber("n", 1e300); }, true, R"({"n":1e+300})"},
      {"NaN written as null", "", [](JsonDocument& d) { return d.setNumber("n", NAN); }, true, R"({"n":null})"},
      {"bool and null", "",
       [](JsonDocument& d) { return d.setBool("t", true) && d.setBool("f", false) && d.setNull("n"); }, true,
       R"({"t":true,"f":false,"n":null})"},
      {"negative index fails and changes nothing", R"({"k":1})",
       [](JsonDocument& d) { return d.setString("a.b[-1]", "x"); }, false, R"({"k":1})"},
      {"empties keep their kind", R"({"a":[1,2],"o":{"x":1},"s":"x","n":1.5,"b":true,"z":null})",
       [](JsonDocument& d) {
         // Chained with &&, so the first emptyAt to fail stops the rest and the whole write
         // reports false.
         return d.emptyAt("a") && d.emptyAt("o") && d.emptyAt("s") && d.emptyAt("n") && d.emptyAt("b") &&
                d.emptyAt("z");
       },
       true, R"({"a":[],"o":{},"s":"","n":0,"b":false,"z":null})"},
      {"putMember replaces in place", R"({"a":1,"b":2})",
       [](JsonDocument& d) { return d.putMember("", "a", JsonDocument::newArray()); }, true, R"({"a":[],"b":2})"},
      {"putMember on a new path", "",
       [](JsonDocument& d) { return d.putMember("x.y", "k", JsonDocument::newBool(true)); }, true,
       R"({"x":{"y":{"k":true}}})"},
      {"insertMember at a position", R"({"a":1,"b":2,"c":3})",
       [](JsonDocument& d) { return d.insertMember("", "n", 1, JsonDocument::newNull()); }, true,
       R"({"a":1,"n":null,"b":2,"c":3})"},
      {"insertMember moves an existing key", R"({"a":1,"b":2,"c":3})",
       [](JsonDocument& d) { return d.insertMember("", "c", 0, JsonDocument::newInteger(9)); }, true,
       R"({"c":9,"a":1,"b":2})"},
      {"insertMember beyond the end fails", R"({"a":1})",
       [](JsonDocument& d) { return d.insertMember("", "b", 2, JsonDocument::newNull()); }, false, R"({"a":1})"},
      {"append", "[1]", [](JsonDocument& d) { return d.append("", JsonDocument::newString("x")); }, true, R"([1,"x"])"},
      {"append turns an object into an array", R"({"a":{"b":1}})",
       [](JsonDocument& d) { return d.append("a", JsonDocument::newInteger(1)); }, true, R"({"a":[1]})"},
      {"insert at the front", "[1,2]", [](JsonDocument& d) { return d.insert("", 0, JsonDocument::newInteger(0)); },
       true, "[0,1,2]"},
      {"insert at the end", "[1,2]", [](JsonDocument& d) { return d.insert("", 2, JsonDocument::newInteger(3)); }, true,
       "[1,2,3]"},
      {"insert beyond the end fails", "[1]", [](JsonDocument& d) { return d.insert("", 2, JsonDocument::newNull()); },
       false, "[1]"},
      {"putElement replaces", "[1,2]", [](JsonDocument& d) { return d.putElement("", 1, JsonDocument::newNull()); },
       true, "[1,null]"},
      {"putElement fills with nulls", "[1]",
       [](JsonDocument& d) { return d.putElement("", 3, JsonDocument::newInteger(4)); }, true, "[1,null,null,4]"},
      {"put of an empty document fails", "[1]", [](JsonDocument& d) { return d.append("", JsonDocument()); }, false,
       "[1]"},
      {"removeMember", R"({"a":1,"b":2,"c":3})", [](JsonDocument& d) { return d.removeMember("", "b"); }, true,
       R"({"a":1,"c":3})"},
      {"removeMember of a missing key", R"({"a":1})", [](JsonDocument& d) { return d.removeMember("", "x"); }, true,
       R"({"a":1})"},
      {"removeMember creates the path", R"({"a":1})", [](JsonDocument& d) { return d.removeMember("o", "x"); }, true,
       R"({"a":1,"o":{}})"},
      {"removeElement", "[1,2,3]", [](JsonDocument& d) { return d.removeElement("", 1); }, true, "[1,3]"},
      {"removeElement out of range", "[1]", [](JsonDocument& d) { return d.removeElement("", 5); }, true, "[1]"},
      {"mergeObject", R"({"a":1,"b":2})", [](JsonDocument& d) { return d.mergeObject("", parsed(R"({"b":3,"c":4})")); },
       true, R"({"a":1,"b":3,"c":4})"},
      {"mergeObject needs an object", R"({"a":1})", [](JsonDocument& d) { return d.mergeObject("", parsed("[1]")); },
       false, R"({"a":1})"},
      {"appendAll", "[1]", [](JsonDocument& d) { return d.appendAll("", parsed("[2,[3]]")); }, true, "[1,2,[3]]"},
      {"appendAll of itself", "[1,2]", [](JsonDocument& d) { return d.appendAll("", d); }, true, "[1,2,1,2]"},
      {"put a document into itself", R"({"a":1})", [](JsonDocument& d) { return d.putMember("", "self", d); }, true,
       R"({"a":1,"self":{"a":1}})"},
      {"mergeText merges objects, keeps what is missing out", R"({"a":{"x":1,"y":2},"b":1})",
       [](JsonDocument& d) { return d.mergeText("", R"({"a":{"y":3,"z":4},"c":5})", false); }, true,
       R"({"a":{"x":1,"y":3},"b":1})"},
      {"mergeText adds what is missing when asked", R"({"a":{"x":1,"y":2},"b":1})",
       [](JsonDocument& d) { return d.mergeText("", R"({"a":{"y":3,"z":4},"c":5})", true); }, true,
       R"({"a":{"x":1,"y":3,"z":4},"b":1,"c":5})"},
      {"mergeText replaces an object member in place", R"({"a":1,"b":2})",
       [](JsonDocument& d) { return d.mergeText("a", "[1]", false); }, true, R"({"a":[1],"b":2})"},
      {"mergeText replaces a member of another kind in place", R"({"a":{"x":{"y":1}}})",
       [](JsonDocument& d) { return d.mergeText("a", R"({"x":5})", false); }, true, R"({"a":{"x":5}})"},
      {"mergeText cannot replace the root", R"({"a":1})", [](JsonDocument& d) { return d.mergeText("", "[1]", true); },
       false, R"({"a":1})"},
      {"mergeText of text that does not parse", R"({"a":1})",
       [](JsonDocument& d) { return d.mergeText("", "{", true); }, false, R"({"a":1})"},
      {"mergeText on a missing path", R"({"a":1})", [](JsonDocument& d) { return d.mergeText("b", "{}", true); }, false,
       R"({"a":1})"},
  };
  for (const auto& c : cases) {
    JsonDocument d;
    // When the start text is empty, the document is left with no root, and the write itself must
    // create one.
    if (!c.start.empty()) d = parsed(c.start);
    EXPECT_EQ(c.write(d), c.ok) << c.name;
    EXPECT_EQ(d.toText(), c.expected) << c.name;
  }
}

// emptyAt keeps the Float kind but drops the literal "1.50", so the value reads as 0 with no text.
TEST(JsonWrite, EmptiedNumberHasNoLiteral) {
  JsonDocument d = parsed(R"({"n":1.50})");
  ASSERT_TRUE(d.emptyAt("n"));
  EXPECT_EQ(d.kindAt("n"), JsonKind::Float);
  EXPECT_EQ(d.literalAt("n"), "");
  EXPECT_EQ(d.getNumber("n"), 0);
}

TEST(JsonObject, MemberOrderSurvivesTableGrowth) {
  // Small objects are searched member by member; from nine members on they get a hash table,
  // which sixty members grow twice.
  for (int count : {6, 8, 9, 10, 60}) {
    std::string text = "{";
    std::vector<std::string> keys;
    for (int k = count; k > 0; --k) {
      // k * 7 % 101 gives distinct keys for k from 1 to 60, since 7 has an inverse modulo 101. For
      // count 6 the keys are k42, k35, k28, k21, k14 and k7, written in that order and holding the
      // values 6 down to 1.
      keys.push_back("k" + std::to_string(k * 7 % 101));
      // Only the first member is written without a leading comma.
      text += (k == count ? "\"" : ",\"") + keys.back() + "\":" + std::to_string(k);
    }
    text += "}";
    JsonDocument d = parsed(text);
    TextList names;
    ASSERT_EQ(d.memberNames("", names), count);
    EXPECT_EQ(names, keys) << count;
    EXPECT_EQ(d.toText(), text) << count;
    // keys[count - k] is the key written with value k.
    for (int k = count; k > 0; --k) EXPECT_EQ(d.getInteger(keys[count - k]), k) << keys[count - k];

    // Written one by one instead of parsed, with a removal and a re-insertion on the way.
    JsonDocument w;
    for (const auto& key : keys) w.setInteger(key, 1);
    // After keys[2] is removed, setting keys[5] must leave it in its place, and setting keys[2]
    // again must add it at the end.
    w.removeMember("", keys[2]);
    w.setInteger(keys[5], 2);
    w.setInteger(keys[2], 3);
    std::vector<std::string> expected = keys;
    expected.erase(expected.begin() + 2);
    expected.push_back(keys[2]);
    ASSERT_EQ(w.memberNames("", names), count);
    EXPECT_EQ(names, expected) << count;
    EXPECT_EQ(w.getInteger(keys[5]), 2);
    EXPECT_EQ(w.getInteger(keys[2]), 3);
  }
}

TEST(JsonObject, RepeatedKeyKeepsFirstPlaceAndLastValueAtEverySize) {
  // The repeated key comes back once the object is past the size searched member by member.
  for (int count : {2, 8, 9, 30}) {
    // dup comes first, then m1 to m(count-1), then two more dup entries. The expected text keeps
    // dup at its first place with the last value, so the object holds count members.
    std::string text = "{\"dup\":0";
    std::string expected = "{\"dup\":\"last\"";
    for (int k = 1; k < count; ++k) {
      text += ",\"m" + std::to_string(k) + "\":" + std::to_string(k);
      expected += ",\"m" + std::to_string(k) + "\":" + std::to_string(k);
    }
    text += ",\"dup\":[1],\"dup\":\"last\"}";
    expected += "}";
    JsonDocument d = parsed(text);
    EXPECT_EQ(d.toText(), expected) << count;
    EXPECT_EQ(d.memberCount(), count) << count;
    EXPECT_EQ(d.getString("dup"), "last") << count;
    // Replacing and removing a member keeps the others findable.
    EXPECT_TRUE(d.setInteger("m1", 7));
    // Removing the repeated key must drop it completely, leaving count - 1 members.
    EXPECT_TRUE(d.removeMember("", "dup"));
    EXPECT_FALSE(d.exists("dup")) << count;
    if (count > 1) {
      EXPECT_EQ(d.getInteger("m1"), 7) << count;
    }
    EXPECT_EQ(d.memberCount(), count - 1) << count;
  }
}

TEST(JsonObject, KeysDifferingOnlyInCaseAreDifferentMembers) {
  JsonDocument d = parsed(R"({"a":1,"A":2})");
  EXPECT_EQ(d.getInteger("a"), 1);
  EXPECT_EQ(d.getInteger("A"), 2);
}

TEST(JsonSort, ByKey) {
  struct Case {
    const char* name;
    std::string text;
    bool descending;
    std::string expected;
  };
  // The order compares letters without regard to case, with lower case first on ties. Digits come
  // before letters and are compared as text, so "10" precedes "9". Chinese is ordered by pinyin.
  const Case cases[] = {
      {"ascending", R"({"b":1,"a":2})", false, R"({"a":2,"b":1})"},
      {"descending", R"({"a":2,"b":1,"c":0})", true, R"({"c":0,"b":1,"a":2})"},
      {"letters ignore case, lower case first", R"({"B":1,"b":2,"A":3,"a":4})", false, R"({"a":4,"A":3,"b":2,"B":1})"},
      {"digits before letters", R"({"x":1,"10":2,"9":3})", false, R"({"10":2,"9":3,"x":1})"},
      {"Chinese in pinyin order", G(R"({"中":1,"啊":2,"波":3,"a":4})"), false, G(R"({"a":4,"啊":2,"波":3,"中":1})")},
      {"empty object", "{}", false, "{}"},
  };
  for (const auto& c : cases) {
    JsonDocument d = parsed(c.text);
    ASSERT_TRUE(d.sortByKey("", c.descending)) << c.name;
    EXPECT_EQ(U(d.toText()), U(c.expected)) << c.name;
    // Sorting reorders members without dropping or repeating any.
    EXPECT_EQ(d.memberCount(), parsed(c.text).memberCount()) << c.name;
  }
  JsonDocument many;
  // 17 and 40 share no factor, so (k * 17) % 40 visits 0 to 39 once each, giving the distinct keys
  // k100 to k139 in a shuffled order; for example, k = 1 gives k117.
  for (int k = 0; k < 40; ++k) many.setInteger("k" + std::to_string((k * 17) % 40 + 100), k);
  ASSERT_TRUE(many.sortByKey(""));
  TextList names;
  many.memberNames("", names);
  // All keys have three digits after "k", so plain byte order matches the sort's order here.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(many.getInteger("k100"), 0) << "lookups still work after reordering";
  // sortByKey fails on an array.
  EXPECT_FALSE(parsed("[1]").sortByKey(""));
}

TEST(JsonSort, WithACompareFunction) {
  // The compare receives the two children as documents and returns -1, 0 or 1. Here it orders them
  // by integer value.
  auto byValue = [](const JsonDocument& a, const JsonDocument& b) {
    return a.getInteger("") < b.getInteger("") ? -1 : (a.getInteger("") > b.getInteger("") ? 1 : 0);
  };
  JsonDocument arr = parsed("[5,3,9,1,1,7,2,8,6,4,0]");
  ASSERT_TRUE(arr.sortWith("", byValue));
  EXPECT_EQ(arr.toText(), "[0,1,1,2,3,4,5,6,7,8,9]");
  JsonDocument obj = parsed(R"({"a":3,"b":1,"c":2})");
  ASSERT_TRUE(obj.sortWith("", byValue));
  // For an object, members move together with their keys, and lookup by key still works
  // afterwards.
  EXPECT_EQ(obj.toText(), R"({"b":1,"c":2,"a":3})");
  EXPECT_EQ(obj.getInteger("a"), 3);

  // A compare that contradicts itself gives some order of the same elements.
  std::mt19937 rng(1);
  JsonDocument big;
  // Starting from no root, the path "[k]" builds an array root and places k at element k.
  for (int k = 0; k < 500; ++k) big.setInteger("[" + std::to_string(k) + "]", k);
  ASSERT_TRUE(
      big.sortWith("", [&](const JsonDocument&, const JsonDocument&) { return static_cast<int>(rng() % 3) - 1; }));
  std::vector<int> seen;
  for (const auto& child : big.children()) seen.push_back(static_cast<int>(child.getInteger("")));
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), 500u);
  for (int k = 0; k < 500; ++k) EXPECT_EQ(seen[k], k);

  // A compare that empties the array under the sort.
  JsonDocument victim = parsed("[3,2,1]");
  // The compare empties the array while the sort is running. sortWith then reports failure and
  // leaves the array empty.
  EXPECT_FALSE(victim.sortWith("", [&](const JsonDocument&, const JsonDocument&) {
    victim.emptyAt("");
    return 0;
  }));
  EXPECT_EQ(victim.toText(), "[]");
  // sortWith fails when the path names a number.
  EXPECT_FALSE(parsed(R"({"a":1})").sortWith("a", byValue));
}

TEST(JsonSharing, SubDocumentsShareNodes) {
  JsonDocument d = parsed(R"({"a":{"b":1},"c":[1,2]})");
  // memberAt returns a document on the same node, so writing through it changes d.
  JsonDocument a = d.memberAt("", "a");
  a.setString("b", "changed");
  EXPECT_EQ(d.getString("a.b"), "changed");
  JsonDocument copy = d;
  copy.setInteger("c[0]", 9);
  EXPECT_EQ(d.toText(), copy.toText()) << "a copied document shares the root";

  // nodeAt creates a missing path as null and returns a document on the new node.
  JsonDocument created = d.nodeAt("x.y");
  EXPECT_EQ(d.kindAt("x.y"), JsonKind::Null);
  created.setInteger("", 3);
  EXPECT_EQ(d.getInteger("x.y"), 3);

  // copyAt copies the subtree, so d keeps "changed".
  JsonDocument deep = d.copyAt("a");
  deep.setString("b", "own");
  EXPECT_EQ(d.getString("a.b"), "changed") << "copyAt is independent";

  JsonDocument value = JsonDocument::newString("v");
  // putMember stores a copy, so the later write to value does not reach d.
  d.putMember("", "p", value);
  value.setString("", "later");
  EXPECT_EQ(d.getString("p"), "v") << "putMember puts a copy";

  // children returns documents that share d's nodes, so kids[1] writes into d.
  std::vector<JsonDocument> kids = d.children("c");
  ASSERT_EQ(kids.size(), 2u);
  kids[1].setInteger("", 20);
  EXPECT_EQ(d.toText("c"), "[9,20]");
}

TEST(JsonSharing, RootHandling) {
  JsonDocument d = parsed(R"({"a":{"b":1},"c":2})");
  JsonDocument other;
  // other is given node a while it is still inside d's tree, so it keeps its key and its parent.
  other.attachRoot(d.nodeAt("a").rootNode());
  EXPECT_EQ(other.toText(), R"({"b":1})");
  EXPECT_EQ(other.keyAt(""), "a");
  EXPECT_FALSE(other.parentAt("").empty());
  // detach removes the node from its parent: d loses "a", while other keeps the subtree. A second
  // detach finds no parent and returns false.
  ASSERT_TRUE(other.detach());
  EXPECT_EQ(d.toText(), R"({"c":2})");
  EXPECT_EQ(other.toText(), R"({"b":1})");
  EXPECT_EQ(other.keyAt(""), "") << "no longer a member";
  EXPECT_FALSE(other.detach());

  // The saved ref keeps the root alive after clear, so attaching it again restores the same tree.
  JsonNodeRef root = d.rootNode();
  d.clear();
  EXPECT_TRUE(d.empty());
  d.attachRoot(root);
  EXPECT_EQ(d.toText(), R"({"c":2})");
  // Attaching an empty ref leaves the document with no root.
  d.attachRoot(JsonNodeRef());
  EXPECT_TRUE(d.empty());
}

TEST(JsonSharing, ChildOutlivesItsTree) {
  JsonDocument child;
  {
    JsonDocument d = parsed(R"({"a":{"b":[1,2]},"c":3})");
    // After d goes out of scope, child holds the only reference to the subtree, which then has no
    // key and no parent.
    child = d.memberAt("", "a");
  }
  EXPECT_EQ(child.toText(), R"({"b":[1,2]})");
  EXPECT_EQ(child.keyAt(""), "");
  EXPECT_TRUE(child.parentAt("").empty());
}

TEST(JsonSharing, HeldNodesOutliveTheirTreeAtAnyDepth) {
  // Freeing a tree goes depth first and comes back to each container after a nested one: a
  // node held elsewhere, before, inside or after such a detour, must survive it, and the rest
  // of the tree must go.
  const std::string text = R"({"a":[1,{"b":[2,3,{"c":"deep"}],"d":"x"},[4,[5]],6],"e":{"f":{"g":[7]}},"h":"last"})";
  const std::vector<std::string> paths = {"a[0]",    "a[1]", "a[1].b", "a[1].b[2]", "a[1].d",
                                          "a[2][1]", "a[3]", "e.f",    "e.f.g",     "h"};
  // Each path held alone, then all of them at once.
  std::vector<std::vector<std::string>> sets;
  for (const auto& path : paths) sets.push_back({path});
  sets.push_back(paths);
  for (const auto& set : sets) {
    std::vector<JsonDocument> held;
    std::vector<std::string> expected;
    {
      JsonDocument d = parsed(text);
      for (const auto& path : set) {
        held.push_back(d.nodeAt(path));
        // The expected text is taken before the tree is freed, to compare with what each held node
        // shows afterward.
        expected.push_back(d.toText(path));
      }
    }
    for (std::size_t k = 0; k < set.size(); ++k) {
      EXPECT_EQ(held[k].toText(), expected[k]) << set[k];
      if (set.size() > 1) continue;  // a node whose container is held too stays its member
      EXPECT_EQ(held[k].keyAt(""), "") << set[k];
      EXPECT_TRUE(held[k].parentAt("").empty()) << set[k];
    }
  }
}

TEST(JsonSharing, ParseFillsASharedRootResetGivesANewOne) {
  JsonDocument d = parsed(R"({"a":1})");
  JsonDocument shared = d;
  // parse writes into the existing root, so the copy shared earlier sees the new content.
  ASSERT_TRUE(d.parse(R"({"b":2})", false));
  EXPECT_EQ(shared.toText(), R"({"b":2})") << "parse fills the same root";
  // resetAndParse first gives d a new root, so shared keeps the old text.
  ASSERT_TRUE(d.resetAndParse(std::string_view(R"({"c":3})"), true, false));
  EXPECT_EQ(shared.toText(), R"({"b":2})") << "reset gives the document a root of its own";
  EXPECT_EQ(d.toText(), R"({"c":3})");
  // With the second argument false, the text is not read and the new root is an empty object.
  ASSERT_TRUE(d.resetAndParse(std::string_view("ignored"), false, false));
  EXPECT_EQ(d.toText(), "{}");
}

TEST(JsonWide, WideFormsTakeAndGiveUtf16) {
  JsonDocument d;
  JsonParseError e;
  // The UTF-16 form parses to the same tree as the narrow one. Wide and narrow getters read the
  // same node, each in its own encoding.
  ASSERT_TRUE(d.parse(std::u16string_view(u"{\"键\":\"中文😀\",\"n\":1.50}"), false, &e));
  EXPECT_EQ(d.getString(u"键"), u"中文😀");
  EXPECT_EQ(d.getString(G("键")), G("中文") + kEmoji);
  EXPECT_EQ(d.toText(u""), u"{\"键\":\"中文😀\",\"n\":1.50}");
  EXPECT_EQ(d.literalAt(u"n"), u"1.50");
  EXPECT_TRUE(d.setString(u"a.b", u"x"));
  EXPECT_EQ(d.keyAt(u"a.b"), u"b");
  std::vector<std::u16string> names;
  EXPECT_EQ(d.memberNames(u"", names), 3);
  EXPECT_EQ(names[0], u"键");

  EXPECT_FALSE(d.parse(std::u16string_view(u"{\"中文\":tru}"), false, &e));
  EXPECT_EQ(e.code, kJsonBadValue);
  // The position counts characters in UTF-16 as well: the value tru ends at index 9, as in the
  // narrow error table.
  EXPECT_EQ(e.position, 9);
  const std::u16string withNul = std::u16string(u"[1,") + u'\0' + u"2]";
  // A NUL code unit between items is skipped, not treated as the end of the text.
  ASSERT_TRUE(d.parse(std::u16string_view(withNul), false));
  EXPECT_EQ(d.toText(), "[1,2]") << "NUL is skipped between items";

  JsonDocument lone = JsonDocument::newString(std::u16string_view(u"a\xD800"));
  // An unpaired surrogate has no narrow form and is written as '?'.
  EXPECT_EQ(lone.toText(), "\"a?\"") << "an unpaired surrogate has no GBK form";
}

TEST(JsonSafety, DeepNestingNeverOverflowsTheStack) {
  const std::size_t depth = 1000000;
  JsonDocument d;
  JsonParseError e;
  // One million open brackets fail with kJsonUnclosed at the end of the text instead of exhausting
  // the call stack.
  EXPECT_FALSE(d.parse(std::string(depth, '['), false, &e));
  EXPECT_EQ(e.code, kJsonUnclosed);
  EXPECT_EQ(e.position, static_cast<int>(depth));

  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  // One million balanced brackets must parse, write and copy. The copy's root holds a single
  // element.
  ASSERT_TRUE(d.parse(nested, false, &e));
  EXPECT_EQ(d.toText(), nested);
  JsonDocument copy = d.copyAt("");
  EXPECT_EQ(copy.memberCount(), 1);

  std::string objects;
  // 100000 nested objects, each holding the next under key "a", must parse, write, and merge into
  // themselves without the text changing.
  for (int k = 0; k < 100000; ++k) objects += "{\"a\":";
  objects += "1" + std::string(100000, '}');
  ASSERT_TRUE(d.parse(objects, false, &e));
  EXPECT_EQ(d.toText(), objects);
  EXPECT_TRUE(d.mergeText("", objects, true));
  EXPECT_EQ(d.toText(), objects);
}

TEST(JsonSafety, ArbitraryBytesGiveAResultOrACode) {
  std::mt19937 rng(42);
  // The alphabet mixes structural characters, the letters of "true", digits and number signs,
  // together with raw bytes, so random texts hit many parser states.
  const std::string alphabet = "{}[],:\"'\\ \r\nabtrue0123456789.eE+-" + H("D6 D0 95 5C 81 30 FF 80");
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Texts have 0 to 39 bytes, so the empty text is among them.
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) text.push_back(alphabet[rng() % alphabet.size()]);
    JsonDocument d;
    JsonParseError e;
    // The decode flag is drawn after the text. Changing the order of the rng calls would change
    // the cases generated for this seed.
    if (d.parse(text, rng() % 2 == 0, &e)) {
      // What the writer gives reads back; after one pass (a lone LF read from the text
      // comes back from its escape as CR LF) the text no longer changes.
      JsonDocument again;
      ASSERT_TRUE(again.parse(d.toText(), false)) << U(text) << " -> " << U(d.toText());
      JsonDocument third;
      ASSERT_TRUE(third.parse(again.toText(), false)) << U(text);
      EXPECT_EQ(third.toText(), again.toText()) << U(text);
    } else {
      // A failed parse must report a nonzero code and a position that is not negative.
      EXPECT_NE(e.code, kJsonOk) << U(text);
      EXPECT_GE(e.position, 0) << U(text);
    }
  }
}

// A write that reports failure leaves the document exactly as it was: nothing taken out,
// converted, emptied or grown on the way to the failure.
TEST(JsonWrite, FailedWriteChangesNothing) {
  struct Case {
    const char* name;
    std::string start;
    std::function<bool(JsonDocument&)> write;
  };
  // v is captured by reference and shared by every case. The writes that take it must fail before
  // storing it.
  const JsonDocument v = JsonDocument::newInteger(7);
  // Each case either asks for an index out of range, or names a path or node of the wrong kind
  // that these methods may not create or convert. Huge indices must fail before any padding is
  // added.
  const Case cases[] = {
      {"insertMember past the end keeps the existing member", R"({"a":1,"b":2})",
       [&](JsonDocument& d) { return d.insertMember("", "a", 3, v); }},
      {"insertMember at a negative position", R"({"a":1})",
       [&](JsonDocument& d) { return d.insertMember("", "a", -1, v); }},
      {"insertMember does not convert an array", R"({"x":[1,2]})",
       [&](JsonDocument& d) { return d.insertMember("x", "k", 1, v); }},
      {"insertMember does not create the path", R"({"a":1})",
       [&](JsonDocument& d) { return d.insertMember("p.q", "k", 1, v); }},
      {"insert does not convert an object", R"({"x":{"a":1,"b":2}})",
       [&](JsonDocument& d) { return d.insert("x", 1, v); }},
      {"insert does not convert a string", R"({"x":"text"})", [&](JsonDocument& d) { return d.insert("x", 1, v); }},
      {"insert does not create the path", R"({"a":1})", [&](JsonDocument& d) { return d.insert("p[1]", 1, v); }},
      {"insert at a negative index", "[1,2]", [&](JsonDocument& d) { return d.insert("", -1, v); }},
      {"putElement at a negative index does not convert", R"({"x":{"a":1}})",
       [&](JsonDocument& d) { return d.putElement("x", -1, v); }},
      {"putElement far beyond the end", "[1,2]", [&](JsonDocument& d) { return d.putElement("", 100000000, v); }},
      {"huge index in a path", R"({"a":[1]})", [](JsonDocument& d) { return d.setString("a[100000000]", "x"); }},
      {"huge index under a missing path", R"({"a":1})",
       [](JsonDocument& d) { return d.setInteger("b.c[100000000]", 1); }},
      {"huge index after a member in the way", R"({"a":{"b":1}})",
       [](JsonDocument& d) { return d.setNull("a.b[100000000]"); }},
      {"huge index in a put path", R"({"a":1})", [&](JsonDocument& d) { return d.append("a[100000000]", v); }},
  };
  // The text before and after must match, so a failed write may not leave behind a created path, a
  // converted node or padding.
  for (const auto& c : cases) {
    JsonDocument d = parsed(c.start);
    const std::string before = d.toText();
    EXPECT_FALSE(c.write(d)) << c.name;
    EXPECT_EQ(d.toText(), before) << c.name;
  }
}

TEST(JsonWrite, InsertMemberPositionsCountTheMembersAsTheyAre) {
  struct Case {
    const char* name;
    std::string key;
    int position;
    std::string expected;
  };
  // The position is checked against the member count before an existing key is taken out. "a" at
  // position 3 therefore goes last, and position 3 is allowed in an object of three members.
  const Case cases[] = {
      {"new key at the member count goes last", "n", 3, R"({"a":1,"b":2,"c":3,"n":0})"},
      {"existing key at the member count goes last", "a", 3, R"({"b":2,"c":3,"a":0})"},
      {"last key at the member count stays last", "c", 3, R"({"a":1,"b":2,"c":0})"},
      {"existing key moved forward", "c", 1, R"({"a":1,"c":0,"b":2})"},
  };
  for (const auto& c : cases) {
    JsonDocument d = parsed(R"({"a":1,"b":2,"c":3})");
    EXPECT_TRUE(d.insertMember("", c.key, c.position, JsonDocument::newInteger(0))) << c.name;
    EXPECT_EQ(d.toText(), c.expected) << c.name;
  }
  JsonDocument fresh = parsed(R"({"x":"s"})");
  // Index 0 is accepted on a string because the string becomes an empty array. The same call with
  // index 1 fails and leaves the string, as FailedWriteChangesNothing shows.
  EXPECT_TRUE(fresh.insert("x", 0, JsonDocument::newInteger(1))) << "index 0 of what becomes an empty array";
  EXPECT_EQ(fresh.toText(), R"({"x":[1]})");
}

TEST(JsonSafety, NodeCreationFailures) {
  NodeFailureGuard guard;
  struct Case {
    const char* name;
    // The number of node creations the seam lets succeed before the next one fails.
    long succeed;
    int code, position;
  };
  // The existing "{}" root is reused, so the first new node is the array, whose '[' is at position
  // 5. With one success, creating the value 1 fails, reported at 7, just past the digit.
  const Case cases[] = {
      {"container", 0, kJsonContainerNodeFailed, 5},
      {"value", 1, kJsonValueNodeFailed, 7},
  };
  for (const auto& c : cases) {
    JsonDocument d = parsed("{}");
    JsonDocument::failNodeCreationAfterForTesting(c.succeed);
    JsonParseError e;
    EXPECT_FALSE(d.parse(R"({"a":[1]})", false, &e)) << c.name;
    // The seam is switched off before the checks, so a failing EXPECT cannot leave it set for the
    // next case.
    JsonDocument::failNodeCreationAfterForTesting(-1);
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_EQ(e.position, c.position) << c.name;
    // A failed creation leaves the root as it was before the parse.
    EXPECT_EQ(d.toText(), "{}") << c.name;
  }
  JsonDocument d = parsed(R"({"a":1})");
  JsonDocument::failNodeCreationAfterForTesting(0);
  // With no creations allowed, writes that need new nodes fail, and newObject gives a document
  // with no root.
  EXPECT_FALSE(d.setString("x.y", "v"));
  EXPECT_FALSE(d.append("arr", JsonDocument::newNull()));
  EXPECT_TRUE(JsonDocument::newObject().empty());
  JsonDocument::failNodeCreationAfterForTesting(-1);
  EXPECT_TRUE(d.setString("a", "v")) << "writing an existing node needs no new node";
}

TEST(JsonSafety, DocumentsSharingNodesReleasedOnSeveralThreads) {
  JsonDocument d = parsed(R"({"a":[1,2,3],"b":{"c":"x"}})");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread captures its own copy of d, so all four threads add and drop references to the
    // same root at once. The text checked afterward must be unchanged.
    threads.emplace_back([d] {
      for (int k = 0; k < 5000; ++k) {
        JsonDocument copy = d;
        JsonNodeRef ref = copy.rootNode();
        JsonDocument other;
        other.attachRoot(ref);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(d.toText(), R"({"a":[1,2,3],"b":{"c":"x"}})");
}

}  // namespace
}  // namespace mofa
