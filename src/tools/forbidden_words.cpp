#include "tools/forbidden_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {
namespace {

constexpr std::string_view kDefaultList = R"(# 违禁词.txt：违禁词检测的词库，UTF-8 文本，每行一个词条。
#   词=建议        发现这个词时建议改成“建议”，全部替换时照此替换
#   词             只提示，不替换
#   !短语          例外：出现在这个短语里的词不算（如 !第一次 让“第一次”不被“第一”标出）
#   #              之后到行末是注释
#
# 广告法禁止的绝对化用语
最高级=高级
最佳=优质
最好=很好
最优=优秀
最强=强劲
最低价=实惠价
最便宜=实惠
最先进=先进
最受欢迎=深受欢迎
最新科技=新科技
第一=领先
唯一=专属
首个=率先
首家=率先
首选=优选
顶级=高端
顶尖=优秀
国家级=
世界级=
全球首发=新品发布
极品=精品
极致=出色
万能=多用途
100%=
百分之百=
全网最低=优惠
史无前例
空前绝后
销量冠军
遥遥领先=领先
独一无二=独特
永久=长久
王牌=主打
# 平台风险用语
秒杀=限时优惠
点击领取
免费领取
加微信
躺赚
暴富
稳赚不赔
零风险
包治百病
根治=改善
无效退款
#
# 例外：含上面的词、却不是宣传用语的说法
!第一次
!第一天
!第一步
!第一章
!第一节
!第一个
!第一眼
!第一时间
!第一季度
!第一人称
!最好不要
!最好是
!唯一的办法
)";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  // The full-width space (U+3000) counts as a blank too: lists are typed in Chinese input.
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  while (s.starts_with(kIdeographicSpace)) s = trimmed(s.substr(3));
  while (s.ends_with(kIdeographicSpace)) s = trimmed(s.substr(0, s.size() - 3));
  return s;
}

std::string lineProblem(int line, std::string_view what) {
  return "第 " + std::to_string(line) + " 行：" + std::string(what);
}

}  // namespace

std::string_view defaultForbiddenWordListText() { return kDefaultList; }

ParsedWordList parseForbiddenWordList(std::string_view utf8) {
  ParsedWordList parsed;
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  if (!isValidUtf8(utf8)) {
    parsed.error = "不是 UTF-8 文本";
    return parsed;
  }
  std::vector<Text> seenWords;
  int lineNumber = 0;
  while (!utf8.empty()) {
    ++lineNumber;
    const std::size_t nl = utf8.find('\n');
    std::string_view line = utf8.substr(0, nl);
    utf8 = nl == std::string_view::npos ? std::string_view() : utf8.substr(nl + 1);
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (line.front() == '!') {
      const std::string_view phrase = trimmed(line.substr(1));
      if (phrase.empty()) {
        parsed.problems.push_back(lineProblem(lineNumber, "“!”后没有短语"));
        continue;
      }
      parsed.list.exceptions.push_back(utf8ToGbk(phrase));
      continue;
    }
    const std::size_t eq = line.find('=');
    const std::string_view word = trimmed(line.substr(0, eq));
    const std::string_view suggestion =
        eq == std::string_view::npos ? std::string_view() : trimmed(line.substr(eq + 1));
    if (word.empty()) {
      parsed.problems.push_back(lineProblem(lineNumber, "“=”前没有词"));
      continue;
    }
    Text gbkWord = utf8ToGbk(word);
    if (std::find(seenWords.begin(), seenWords.end(), gbkWord) != seenWords.end()) continue;
    seenWords.push_back(gbkWord);
    parsed.list.words.push_back({std::move(gbkWord), utf8ToGbk(suggestion)});
  }
  return parsed;
}

LoadedWordList loadForbiddenWordList(FileSystem& files, const std::string& path, bool createDefault) {
  LoadedWordList loaded;
  std::optional<std::string> bytes = files.read(path);
  if (!bytes && createDefault && !fileExists(path)) {
    // The first check writes the list beside the program, so the writer has a file to edit.
    // When it cannot be written the default list still serves this check.
    (void)files.writeAtomic(path, kDefaultList);
    bytes = std::string(kDefaultList);
  }
  if (!bytes) {
    loaded.error = "无法读取词库 " + path + (fileExists(path) ? "：没有读取权限" : "：文件不存在");
    return loaded;
  }
  ParsedWordList parsed = parseForbiddenWordList(*bytes);
  if (!parsed.error.empty()) {
    loaded.error = "词库 " + path + " " + parsed.error + "，请另存为 UTF-8 后再检测";
    return loaded;
  }
  loaded.problems = std::move(parsed.problems);
  if (parsed.list.words.empty()) {
    loaded.error = "词库 " + path + " 中没有违禁词";
    return loaded;
  }
  loaded.list = std::move(parsed.list);
  loaded.ok = true;
  return loaded;
}

// A deterministic automaton over the bytes of every word and exception (Aho–Corasick with
// every failure transition resolved), its input bytes folded into the classes that occur in
// some pattern, so a state's row is short.
struct ForbiddenWordMatcher::Automaton {
  std::array<std::uint8_t, 256> byteClass{};  // 0: a byte no pattern holds
  std::size_t classes = 1;
  std::vector<std::uint32_t> next;     // state * classes + class -> state
  std::vector<std::int32_t> output;    // the longest pattern ending in the state, or -1
  std::vector<std::uint32_t> suffix;   // the next state along the failure links with an output; 0 for none
  std::vector<std::uint8_t> reports;   // the state or a state along its failure links has an output
  std::vector<std::uint32_t> lengths;  // bytes of each pattern
  std::size_t words = 0;               // patterns [0, words) are words, the rest exceptions
  std::size_t ringMask = 0;            // character-start flags of the last bytes are kept in a ring
  // The filter that lets the scan skip, in the root state, every place where no pattern can
  // begin: the first two bytes of each pattern (a bit each of 65,536), a hash of the first four
  // (a bit each of 2^20), and the first byte of each pattern shorter than four bytes.
  std::vector<std::uint64_t> firstTwo, firstFour;
  // Hashes of bytes 0-2 and 1-3 of each pattern of four bytes or more, for the quick pass.
  std::vector<std::uint64_t> firstThree;
  std::array<std::uint8_t, 256> shortFirst{};
  bool hasShort = false;  // some pattern is shorter than four bytes
};

namespace {

constexpr unsigned kFirstFourBits = 20;

inline std::uint32_t load16(const unsigned char* p) { return p[0] | (static_cast<std::uint32_t>(p[1]) << 8); }
inline std::uint32_t firstFourKey(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 0x9E3779B1u) >> (32 - kFirstFourBits);
}
inline bool bitSet(const std::vector<std::uint64_t>& bits, std::uint32_t key) {
  return (bits[key >> 6] >> (key & 63)) & 1;
}
inline void setBit(std::vector<std::uint64_t>& bits, std::uint32_t key) {
  bits[key >> 6] |= std::uint64_t{1} << (key & 63);
}

}  // namespace

ForbiddenWordMatcher::ForbiddenWordMatcher(const ForbiddenWordList& list) : a_(std::make_unique<Automaton>()) {
  Automaton& a = *a_;
  std::vector<std::string_view> patterns;
  for (const ForbiddenWord& w : list.words) patterns.push_back(w.word);
  a.words = patterns.size();
  for (const Text& e : list.exceptions) patterns.push_back(e);

  std::size_t maxLength = 0;
  for (std::string_view p : patterns) {
    maxLength = std::max(maxLength, p.size());
    for (unsigned char c : p)
      if (a.byteClass[c] == 0) a.byteClass[c] = static_cast<std::uint8_t>(a.classes++);
    a.lengths.push_back(static_cast<std::uint32_t>(p.size()));
  }
  const std::size_t k = a.classes;

  // The trie; 0 in `next` means "no edge" while it is built (the root is never a target).
  a.next.assign(k, 0);
  a.output.assign(1, -1);
  for (std::size_t id = 0; id < patterns.size(); ++id) {
    if (patterns[id].empty()) continue;
    std::uint32_t s = 0;
    for (unsigned char c : patterns[id]) {
      std::uint32_t& edge = a.next[s * k + a.byteClass[c]];
      if (edge == 0) {
        edge = static_cast<std::uint32_t>(a.output.size());
        a.output.push_back(-1);
        a.next.resize(a.next.size() + k, 0);
      }
      s = a.next[s * k + a.byteClass[c]];
    }
    // A pattern listed both as a word and as an exception counts as a word.
    if (a.output[s] < 0) a.output[s] = static_cast<std::int32_t>(id);
  }

  // Breadth-first: failure links, resolved transitions and output links.
  const std::size_t states = a.output.size();
  std::vector<std::uint32_t> fail(states, 0);
  a.suffix.assign(states, 0);
  a.reports.assign(states, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(states);
  for (std::size_t c = 0; c < k; ++c)
    if (std::uint32_t t = a.next[c]) queue.push_back(t);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t s = queue[head];
    const std::uint32_t f = fail[s];
    a.suffix[s] = a.output[f] >= 0 ? f : a.suffix[f];
    a.reports[s] = a.output[s] >= 0 || a.suffix[s] != 0;
    for (std::size_t c = 0; c < k; ++c) {
      std::uint32_t& edge = a.next[s * k + c];
      if (edge != 0) {
        fail[edge] = a.next[f * k + c];
        queue.push_back(edge);
      } else {
        edge = a.next[f * k + c];
      }
    }
  }
  std::size_t ring = 1;
  while (ring <= maxLength) ring <<= 1;
  a.ringMask = ring - 1;

  a.firstTwo.assign(65536 / 64, 0);
  a.firstFour.assign((std::size_t{1} << kFirstFourBits) / 64, 0);
  a.firstThree.assign((std::size_t{1} << kFirstFourBits) / 64, 0);
  for (std::string_view pattern : patterns) {
    const auto* b = reinterpret_cast<const unsigned char*>(pattern.data());
    if (pattern.empty()) continue;
    if (pattern.size() < 4) {
      a.shortFirst[b[0]] = 1;
      a.hasShort = true;
      continue;
    }
    setBit(a.firstTwo, load16(b));
    setBit(a.firstFour, firstFourKey(b));
    for (int offset = 0; offset < 2; ++offset) {
      const std::uint32_t bytes = b[offset] | (b[offset + 1] << 8) | (static_cast<std::uint32_t>(b[offset + 2]) << 16);
      setBit(a.firstThree, (bytes * 0x9E3779B1u) >> (32 - kFirstFourBits));
    }
  }
}

ForbiddenWordMatcher::~ForbiddenWordMatcher() = default;
ForbiddenWordMatcher::ForbiddenWordMatcher(ForbiddenWordMatcher&&) noexcept = default;
ForbiddenWordMatcher& ForbiddenWordMatcher::operator=(ForbiddenWordMatcher&&) noexcept = default;

std::vector<ForbiddenOccurrence> ForbiddenWordMatcher::find(std::string_view text) const {
  const Automaton& a = *a_;
  std::vector<ForbiddenOccurrence> found, exceptions;
  if (a.words == 0) return found;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t k = a.classes;
  const std::uint32_t* next = a.next.data();
  const std::uint8_t* reports = a.reports.data();
  // ring[i & mask] is 1 when a character starts at byte i (for the last mask + 1 bytes).
  std::vector<std::uint8_t> ring(a.ringMask + 1, 0);
  std::uint8_t* flags = ring.data();
  const std::size_t mask = a.ringMask;
  const std::uint8_t* shortFirst = a.shortFirst.data();

  // The automaton runs from the root only where the filter says a pattern may begin, and only
  // until it is back in the root. Skipping the places where none can begin changes nothing:
  // no match starts there, and the root is where the automaton stands before any match.
  // cursor is a character boundary at or before the place looked at; a byte below 0x30 is
  // always a character of its own (no multi-byte character holds one), so the place after it
  // is a boundary too. Both only move forward, so the scan stays linear in the text.
  std::size_t cursor = 0;
  std::size_t q = 0;
  const std::uint64_t* three = a.firstThree.data();
  const std::size_t fourFit = n >= 4 ? n - 3 : 0;  // the places with four bytes left
  while (q < n) {
    if (!a.hasShort) {
      // Lists of words of two characters or more (the usual case). Every match covers four
      // bytes, so a three-byte window at every second place sees each one: a match at an
      // even place by its bytes 0-2, at an odd place by its bytes 1-3 in the next window. A
      // window that hits names two places, which the exact filter then tells apart.
      auto exact = [&](std::size_t x) {
        return x + 4 <= n && bitSet(a.firstTwo, load16(p + x)) && bitSet(a.firstFour, firstFourKey(p + x));
      };
      std::size_t candidate = n;
      std::size_t e = q + (q & 1);
      for (; e + 4 <= n; e += 2) {
        std::uint32_t v;
        std::memcpy(&v, p + e, 4);
        const std::uint32_t k3 = ((v & 0xFFFFFF) * 0x9E3779B1u) >> (32 - kFirstFourBits);
        if (!((three[k3 >> 6] >> (k3 & 63)) & 1)) continue;
        for (std::size_t x = e > q ? e - 1 : e; x <= e; ++x)
          if (exact(x)) {
            candidate = x;
            break;
          }
        if (candidate != n) break;
      }
      if (candidate == n)
        for (std::size_t x = std::max(q, e > 0 ? e - 1 : 0); x < fourFit; ++x)
          if (exact(x)) {
            candidate = x;
            break;
          }
      if (candidate == n) break;
      q = candidate;
    } else if (!shortFirst[p[q]]) {
      // Only a pattern shorter than four bytes fits in the last three bytes.
      if (q + 4 > n || !bitSet(a.firstTwo, load16(p + q)) || !bitSet(a.firstFour, firstFourKey(p + q))) {
        ++q;
        continue;
      }
    }
    // Is q a character boundary? A place before cursor lies inside the character that ends
    // there; otherwise walk from the nearest known boundary before it.
    if (q < cursor) {
      ++q;
      continue;
    }
    // Chinese text first: a run of bytes 81..FE after a boundary is double-byte characters
    // only, so the parity of q in the run decides. The byte before the run marks a boundary
    // when it is no digit (a digit may be inside a four-byte form).
    std::size_t from = q;
    while (from > cursor && p[from - 1] >= 0x81 && p[from - 1] != 0xFF) --from;
    const unsigned before = from > cursor ? p[from - 1] : 0;
    if (from == cursor || before < 0x30 || (before > 0x39 && before < 0x81)) {
      // At an odd place q follows the first byte of a character, which the byte at q may or
      // may not end.
      from = (q - from) % 2 == 0 ? q : q - 1 + gbkCharLength(text, q - 1);
    } else {
      from = q;
      while (from > cursor && p[from - 1] >= 0x30) --from;
      while (from < q) from += p[from] < 0x81 ? 1 : gbkCharLength(text, from);
    }
    cursor = from;
    if (from != q) {
      ++q;
      continue;
    }
    std::uint32_t s = 0;
    std::size_t i = q;
    do {
      const unsigned char c = p[i];
      flags[i & mask] = 1;
      if (c < 0x81) {
        s = next[s * k + a.byteClass[c]];
        ++i;
      } else {
        const std::size_t length = gbkCharLength(text, i);
        s = next[s * k + a.byteClass[c]];
        for (std::size_t j = 1; j < length; ++j) {
          flags[(i + j) & mask] = 0;
          s = next[s * k + a.byteClass[p[i + j]]];
        }
        i += length;
      }
      if (!reports[s]) continue;
      // Words end here on a character boundary; each one counts when it also begins on one.
      for (std::uint32_t t = a.output[s] >= 0 ? s : a.suffix[s]; t != 0; t = a.suffix[t]) {
        const auto id = static_cast<std::size_t>(a.output[t]);
        const std::size_t length = a.lengths[id];
        const std::size_t start = i - length;
        if (!flags[start & mask]) continue;
        (id < a.words ? found : exceptions).push_back({start, length, id < a.words ? id : 0});
      }
    } while (s != 0 && i < n);
    cursor = q = i;
  }
  if (found.empty()) return found;

  // Leftmost first, longest first at one place.
  std::sort(found.begin(), found.end(), [](const ForbiddenOccurrence& x, const ForbiddenOccurrence& y) {
    return x.position != y.position ? x.position < y.position : x.length > y.length;
  });
  std::sort(exceptions.begin(), exceptions.end(),
            [](const ForbiddenOccurrence& x, const ForbiddenOccurrence& y) { return x.position < y.position; });
  std::vector<ForbiddenOccurrence> kept;
  std::size_t e = 0, exceptionEnd = 0, end = 0;
  for (const ForbiddenOccurrence& o : found) {
    // The exceptions that begin at or before the word; one of them covers it when the furthest
    // end among them reaches the word's end.
    while (e < exceptions.size() && exceptions[e].position <= o.position) {
      exceptionEnd = std::max(exceptionEnd, exceptions[e].position + exceptions[e].length);
      ++e;
    }
    if (exceptionEnd >= o.position + o.length) continue;
    if (o.position < end) continue;
    kept.push_back(o);
    end = o.position + o.length;
  }
  return kept;
}

std::vector<TextPlace> placesOf(std::string_view text, const std::vector<ForbiddenOccurrence>& occurrences) {
  std::vector<TextPlace> places;
  places.reserve(occurrences.size());
  TextPlace at;
  std::size_t i = 0;
  for (const ForbiddenOccurrence& o : occurrences) {
    while (i < o.position && i < text.size()) {
      const char c = text[i];
      if (c == '\r' || c == '\n') {
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        ++at.line;
        at.column = 1;
        continue;
      }
      i += static_cast<unsigned char>(c) < 0x81 ? 1 : gbkCharLength(text, i);
      ++at.column;
    }
    places.push_back(at);
  }
  return places;
}

std::vector<BoxRange> boxRangesOf(std::string_view text, const std::vector<ForbiddenOccurrence>& occurrences) {
  std::vector<BoxRange> ranges;
  ranges.reserve(occurrences.size());
  std::size_t i = 0;
  int units = 0;
  auto advanceTo = [&](std::size_t position) {
    while (i < position && i < text.size()) {
      const auto c = static_cast<unsigned char>(text[i]);
      std::size_t length = 1;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        length = 2;
      } else if (c >= 0x81) {
        length = gbkCharLength(text, i);
        // A four-byte form from 90 30 81 30 on is a character beyond the Basic Multilingual
        // Plane: two UTF-16 units in the box.
        if (length == 4 && c >= 0x90) ++units;
      }
      i += length;
      ++units;
    }
    return units;
  };
  for (const ForbiddenOccurrence& o : occurrences) {
    BoxRange r;
    r.start = advanceTo(o.position);
    r.end = advanceTo(o.position + o.length);
    ranges.push_back(r);
  }
  return ranges;
}

std::vector<ForbiddenWordRow> forbiddenWordRows(const std::vector<ForbiddenOccurrence>& occurrences,
                                                const std::vector<TextPlace>& places) {
  std::vector<ForbiddenWordRow> rows;
  std::unordered_map<std::size_t, std::size_t> rowOfWord;
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    auto [it, added] = rowOfWord.try_emplace(occurrences[i].word, rows.size());
    if (added) rows.push_back({occurrences[i].word, {}, {}});
    ForbiddenWordRow& row = rows[it->second];
    row.occurrences.push_back(i);
    const int line = i < places.size() ? places[i].line : 0;
    if (row.lines.empty() || row.lines.back() != line) row.lines.push_back(line);
  }
  return rows;
}

Text replaceWithSuggestions(std::string_view text, const std::vector<ForbiddenOccurrence>& occurrences,
                            const ForbiddenWordList& list) {
  Text out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const ForbiddenOccurrence& o : occurrences) {
    if (o.word >= list.words.size() || o.position < copied) continue;
    const Text& suggestion = list.words[o.word].suggestion;
    if (suggestion.empty()) continue;
    out.append(text.substr(copied, o.position - copied));
    out += suggestion;
    copied = o.position + o.length;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

}  // namespace mofa
