// The text rules of the web engines, the cache's Base64 variant and its keys. The native rules
// are held against the same rules written as script texts and run through ScriptHost, over a
// table of inputs that covers Chinese, English, digits, punctuation and characters beyond GBK.
#include "rewrite/translation_rules.h"

#include <gtest/gtest.h>

#include "rewrite/base64_dash.h"
#include "rewrite/translation_cache.h"
#include "rewrite/translation_engines.h"
#include "test_support.h"
#include "text/script_host.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

// The rules as the engines' script texts state them.
constexpr const char* kRuleScript = R"JS(
function iszh(s) { return /[\u4e00-\u9fa5]/.test(s) ? "true" : "false"; }
function run(s) { return s.replace(/[^a-zA-Z]+/g, ""); }
function Handle(s) {
  var m = s.match(/[a-zA-Z\u4e00-\u9fa5]+/g);
  var r = "";
  for (var i = 0; i < m.length; i++) r += m[i] + " ";
  var w = r.match(/[A-Z][a-z]+/);
  if (w) r = r.replace(w[0], " " + w[0] + " ");
  return r.replace(/  /g, " ");
}
function RL(a, b) {
  for (var c = 0; c < b.length - 2; c += 3) {
    var d = b.charAt(c + 2);
    d = d >= "a" ? d.charCodeAt(0) - 87 : Number(d);
    d = b.charAt(c + 1) == "+" ? a >>> d : a << d;
    a = b.charAt(c) == "+" ? a + d & 4294967295 : a ^ d;
  }
  return a;
}
function tk(a) {
  var TKK = "406398." + (561666268 + 1526272306);
  var e = TKK.split("."), h = Number(e[0]) || 0, g = [], d = 0;
  for (var f = 0; f < a.length; f++) {
    var c = a.charCodeAt(f);
    if (128 > c) g[d++] = c;
    else {
      if (2048 > c) g[d++] = c >> 6 | 192;
      else {
        if (55296 == (c & 64512) && f + 1 < a.length && 56320 == (a.charCodeAt(f + 1) & 64512)) {
          c = 65536 + ((c & 1023) << 10) + (a.charCodeAt(++f) & 1023);
          g[d++] = c >> 18 | 240;
          g[d++] = c >> 12 & 63 | 128;
        } else g[d++] = c >> 12 | 224;
        g[d++] = c >> 6 & 63 | 128;
      }
      g[d++] = c & 63 | 128;
    }
  }
  a = h;
  for (d = 0; d < g.length; d++) a += g[d], a = RL(a, "+-a^+6");
  a = RL(a, "+-3^+b+-f");
  a ^= Number(e[1]) || 0;
  0 > a && (a = (a & 2147483647) + 2147483648);
  a %= 1E6;
  return a.toString() + "." + (a ^ h);
}
)JS";

const std::vector<std::string> kSamples = {
    "",
    "Hello, world 2019",
    "iPhone is GREAT, 2019!",
    "HelloWorld and FooBar",
    "aBcDeF ghIJ",
    "   spaces   only words   ",
    "2019 -- 12:30",
    "今天天气很好。",
    "中文 mixed with English and 数字123",
    "表情😀和𠀀字",
    "ＡＢＣ全角字母",
    "Text with & = + % signs",
    "α β γ Ωmega",
    "一二三ABCdef四五",
};

// Each sample goes through G once and the same Text feeds both sides, so any mismatch comes from
// the rule and not from the input. Four rules are held per sample: the Han test, letters only,
// English cleanup and the request token.
TEST(TranslationRules, MatchTheScriptRules) {
  const ScriptHost host;
  for (const std::string& utf8 : kSamples) {
    const Text text = G(utf8);
    // The native test returns a bool while the script's iszh returns the strings "true" and
    // "false", so the bool is spelled the same way before comparing.
    EXPECT_EQ(containsHanCharacter(text) ? "true" : "false", host.run(kRuleScript, "iszh", text)) << utf8;
    EXPECT_EQ(lettersOnly(text), host.run(kRuleScript, "run", text)) << utf8;
    // Only Handle's two results are both passed through U before comparing. The other rules are
    // compared as they come back.
    EXPECT_EQ(U(handleEnglishText(text)), U(host.run(kRuleScript, "Handle", text))) << utf8;
    // The script builds the token from UTF-16 code units, joining a surrogate pair into one
    // four-byte UTF-8 sequence. The emoji and 𠀀 samples check that the native side joins them the
    // same way.
    EXPECT_EQ(googleRequestToken(text), host.run(kRuleScript, "tk", text)) << utf8;
  }
}

// Traced through the script's Handle for "iPhone is GREAT, 2019!": the letter runs joined with
// trailing spaces give "iPhone is GREAT ". The first [A-Z][a-z]+ match is "Phone", which is padded
// to give "i Phone  is GREAT ". Collapsing double spaces gives "i Phone is GREAT ". Only the first
// such match is padded, so "FooBar" keeps its shape.
TEST(TranslationRules, HandleCleansEnglishLines) {
  struct Case {
    const char* in;
    const char* trimmed;
  } cases[] = {
      {"iPhone is GREAT, 2019!", "i Phone is GREAT"},
      {"HelloWorld and FooBar", "Hello World and FooBar"},
      {"2019!!", ""},
      {"", ""},
      {"a   b", "a b"},
  };
  // Handle leaves a trailing space after every run and may add a leading one, as in " Hello
  // World…", so results are trimmed before comparing.
  for (const Case& c : cases) EXPECT_EQ(trim(handleEnglishText(c.in)), c.trimmed) << c.in;
}

TEST(TranslationRules, LettersOnlyNeverTakesHalfACharacter) {
  // 侃 is C2 41 in GBK: its trail byte is "A", which is not a letter of the text.
  EXPECT_EQ(lettersOnly(G("侃x")), "x");
  // The full-width Ａ lies outside [a-zA-Z] even though it reads as a letter, so only the
  // half-width "a" survives.
  EXPECT_EQ(lettersOnly(G("Ａa")), "a");
}

// In the script the part after the dot is the part before it XORed with the number before the dot
// in the key. Each expected pair is therefore tied together as well as to its input.
TEST(TranslationRules, GoogleTokenForKnownInputs) {
  // Worked out independently of both rule texts.
  struct Case {
    const char* text;
    const char* token;
  } cases[] = {
      {"", "263193.145255"}, {"你好", "916876.773874"}, {"今天天气很好。", "53840.450862"}, {"Hello", "655597.799635"}};
  for (const Case& c : cases) EXPECT_EQ(googleRequestToken(G(c.text)), c.token) << c.text;
}

// FB FF splits into the 6-bit values 62, 63 and 60. Standard Base64 writes "+/8=", but this
// variant writes 63 as "-", giving "+-8=". Padding with "=" is kept as usual.
TEST(Base64Dash, EncodesAndDecodes) {
  struct Case {
    std::string bytes;
    const char* encoded;
  } cases[] = {
      {H("FB FF"), "+-8="}, {"a", "YQ=="}, {"ab", "YWI="},
      {"abc", "YWJj"},      {"", ""},      {"Helloworld", "SGVsbG93b3JsZA=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64DashEncode(c.bytes), c.encoded) << c.encoded;
    EXPECT_EQ(base64DashDecode(c.encoded), c.bytes) << c.encoded;
    // Inserting " \r\n " after the first character checks that the decoder skips whitespace inside
    // the text. The empty case is left alone because insert(1, …) on an empty string throws
    // std::out_of_range.
    const std::string spaced = std::string(c.encoded).empty() ? "" : std::string(c.encoded).insert(1, " \r\n ");
    EXPECT_EQ(base64DashDecode(spaced), c.bytes) << c.encoded;
  }
  // Bytes 1 to 255 in order exercise many 6-bit groups at once. The round trip must hold, and no
  // "/" may appear anywhere in the encoding.
  const std::string all = [] {
    std::string s;
    for (int i = 1; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  EXPECT_EQ(base64DashDecode(base64DashEncode(all)), all);
  EXPECT_EQ(base64DashEncode(all).find('/'), std::string::npos);
}

// Decoding keeps only whole bytes. "Y" carries 6 bits, too few for a byte, so it gives "". "YQ"
// carries 12 bits, enough for "a" even without padding. A character outside the alphabet, as in
// "Y!==", gives nothing at all.
TEST(Base64Dash, GarbageGivesBytesNeverACrash) {
  EXPECT_EQ(base64DashDecode("===="), "");
  EXPECT_EQ(base64DashDecode("Y"), "");
  EXPECT_EQ(base64DashDecode("YQ"), "a");
  EXPECT_EQ(base64DashDecode("Y!=="), "");
}

// Text with no Han characters is keyed by the encoding of its ASCII letters alone, so spaces,
// digits and punctuation don't matter. Case does matter: "hello world" and "Hello world" get
// different keys. Text with Han characters is its own key, and an empty text gives an empty key.
TEST(CacheKey, EnglishByItsLettersChineseAsItIs) {
  EXPECT_EQ(cacheKey("Hello, world 2019"), base64DashEncode("Helloworld"));
  EXPECT_EQ(cacheKey("Hello world"), base64DashEncode("Helloworld"));
  EXPECT_NE(cacheKey("hello world"), cacheKey("Hello world"));
  EXPECT_EQ(cacheKey(G("你好, World 1")), G("你好, World 1"));
  EXPECT_EQ(cacheKey(""), "");
}

// A translation fails when it is empty or contains the source, as "xabcx" contains "abc". The
// containment check is case-sensitive, so "ABC" passes. An empty source with a non-empty result
// passes.
TEST(IsValidTranslation, EmptyAndEchoesFail) {
  EXPECT_FALSE(isValidTranslation("abc", "xabcx"));
  EXPECT_TRUE(isValidTranslation("abc", "ABC"));
  EXPECT_FALSE(isValidTranslation("abc", ""));
  EXPECT_TRUE(isValidTranslation("", "x"));
  EXPECT_FALSE(isValidTranslation(G("你好"), G("说你好")));
}

}  // namespace
}  // namespace mofa
