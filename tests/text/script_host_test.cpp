/*
 * Tests ScriptHost::run, which runs script code and calls the named function with up to three text
 * arguments, returning the result as text. The tables cover how numbers, booleans, null,
 * undefined, arrays, Chinese and non-BMP characters come back, and that every kind of failure
 * gives "". Other tests check that no state survives between calls, that only standard language
 * built-ins exist, that a memory cap ends runaway allocation without harming later calls, and that
 * one host serves several threads at once.
 */
#include "text/script_host.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

const std::string kEmoji = H("94 39 FC 36");  // 😀 in GB18030

TEST(ScriptHost, ResultTable) {
  struct Case {
    const char* name;
    std::string code, function, a1, a2, a3;
    std::string expected;
  };
  // Worked cases: arguments.length is 3 even when a2 and a3 are empty, so all three arguments are
  // always passed; the emoji counts as two code units, giving length 4 and charCodeAt(1) 55357
  // (0xD83D).
  const Case cases[] = {
      {"ASCII letters kept", "function run(text) { return text.replace(/[^a-zA-Z]+/g,\"\") }", "run", G("ab中c1 D"), "",
       "", "abcD"},
      {"number 1", "function f() { return 1 }", "f", "", "", "", "1"},
      {"fraction", "function f() { return 1/4 }", "f", "", "", "", "0.25"},
      {"large number", "function f() { return 1e21 }", "f", "", "", "", "1e+21"},
      {"boolean", "function f() { return 2 > 1 }", "f", "", "", "", "true"},
      {"undefined", "function f() { }", "f", "", "", "", ""},
      {"null", "function f() { return null }", "f", "", "", "", ""},
      {"array", "function f() { return [1, 'a'] }", "f", "", "", "", "1,a"},
      {"three arguments, absent ones empty", "function f(a, b, c) { return a + '|' + b + '|' + c }", "f", "x", "y", "",
       "x|y|"},
      {"fewer parameters ignore the rest", "function f(a) { return a + arguments.length }", "f", "x", "", "", "x3"},
      {"Chinese in and out", G("function f(a) { return a + '中' }"), "f", G("文"), "", "", G("文中")},
      {"\\u escapes in a regular expression", "function f(a) { return a.match(/[\\u4e00-\\u9fa5]+/g).join('/') }", "f",
       G("ab中文c字"), "", "", G("中文/字")},
      {"top-level statements run first", "var k = 'set'; function f() { return k }", "f", "", "", "", "set"},
      {"eval of an object literal", "function f(a) { var o = eval('(' + a + ')'); return o.k + o.n[2] }", "f",
       G("{k:'值', n:[1,2,3]}"), "", "", G("值3")},
      {"32-bit bit operations", "function f() { return [(1 << 31), (-1 >>> 0), (0x7fffffff + 2) | 0, 5 ^ 3] }", "f", "",
       "", "", "-2147483648,4294967295,-2147483647,6"},
      {"substr, split, exec, charCodeAt",
       "function f(a) { return a.substr(2, 3) + a.split('c').length + /(d+)/.exec(a)[1] + a.charCodeAt(0) }", "f",
       "abcddef", "", "", "cdd2dd97"},
      {"non-BMP character is a surrogate pair", "function f(a) { return a.length + ',' + a.charCodeAt(1) }", "f",
       "x" + kEmoji + "y", "", "", "4,55357"},
      {"non-BMP character round trip", "function f(a) { return a }", "f", "x" + kEmoji, "", "", "x" + kEmoji},
      {"encodeURIComponent of a non-BMP character", "function f(a) { return encodeURIComponent(a) }", "f", kEmoji, "",
       "", "%F0%9F%98%80"},
      {"pair made in the script", "function f() { return String.fromCharCode(0xD83D, 0xDE00) }", "f", "", "", "",
       kEmoji},
      {"lone surrogate becomes ?", "function f() { return 'a' + String.fromCharCode(0xD83D) }", "f", "", "", "", "a?"},
  };
  // One host serves every case, which relies on each call starting fresh, as a test below checks.
  ScriptHost host;
  for (const auto& c : cases) EXPECT_EQ(U(host.run(c.code, c.function, c.a1, c.a2, c.a3)), U(c.expected)) << c.name;
}

TEST(ScriptHost, FailuresGiveTheEmptyText) {
  struct Case {
    const char* name;
    std::string code, function;
  };
  const Case cases[] = {
      {"function missing", "function f() { return 1 }", "g"},
      {"name is not a function", "var g = 1;", "g"},
      {"code does not compile", "function f( { return 1 }", "f"},
      {"top level throws", "throw new Error('x'); function f() { return 1 }", "f"},
      {"function throws", "function f() { throw 'no' }", "f"},
      {"endless recursion", "function f() { return f() + 1 }", "f"},
      {"empty code", "", "f"},
  };
  ScriptHost host;
  // A failure gives the same "" as a function returning undefined or null, so the result alone
  // cannot tell them apart.
  for (const auto& c : cases) EXPECT_EQ(host.run(c.code, c.function), "") << c.name;
}

TEST(ScriptHost, EachCallStartsFromAFreshEngine) {
  ScriptHost host;
  EXPECT_EQ(host.run("function f() { globalThis.leak = 'x'; String.prototype.t = 1; return 'ok' }", "f"), "ok");
  // Neither the global nor the prototype change from the previous call is visible.
  EXPECT_EQ(host.run("function g() { return typeof leak + typeof ''.t }", "g"), "undefinedundefined");
}

TEST(ScriptHost, OnlyTheLanguageIsThere) {
  const char* names[] = {"Duktape", "Buffer", "CBOR",    "TextEncoder", "TextDecoder", "performance", "require",
                         "print",   "alert",  "console", "process",     "module",      "exports"};
  ScriptHost host;
  // typeof on an undeclared name gives "undefined" without throwing, so each check returns
  // normally.
  for (const char* name : names)
    EXPECT_EQ(host.run(std::string("function f() { return typeof ") + name + " }", "f"), "undefined") << name;
  EXPECT_EQ(host.run("function f() { return typeof JSON.parse + typeof Math.max + typeof Proxy }", "f"),
            "functionfunctionfunction");
}

TEST(ScriptHost, RunawayAllocationEndsAtTheMemoryCap) {
  // The cap is 8 << 20 bytes, 8 MiB.
  ScriptHost host(std::size_t{8} << 20);
  EXPECT_EQ(host.run("function f() { var a = []; while (true) a.push('xxxxxxxxxxxxxxxx' + a.length); }", "f"), "");
  EXPECT_EQ(host.run("function f() { var s = 'x'; while (true) s = s + s; }", "f"), "");
  EXPECT_EQ(host.run("function f() { return new Array(100000000).join('x').length }", "f"), "");
  // After three calls stopped by the cap, the host still runs code.
  EXPECT_EQ(host.run("function f() { return 'still works' }", "f"), "still works");
}

TEST(ScriptHost, CallsOnSeveralThreadsAtOnce) {
  ScriptHost host;
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread counts its failures in its own slot of the vector, so no lock is needed.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 25; ++k) {
        // Thread 2, call 5, passes "205" and expects "410"; the script multiplies the text
        // argument as a number.
        const std::string n = std::to_string(t * 100 + k);
        if (host.run("function f(a) { return a * 2 }", "f", n) != std::to_string((t * 100 + k) * 2)) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace mofa
