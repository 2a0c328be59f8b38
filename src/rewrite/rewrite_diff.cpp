#include "rewrite/rewrite_diff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "text/encoding.h"

namespace mofa {
namespace {

using Units = std::vector<std::uint32_t>;

// One character of a GBK text as a number: its one, two or four bytes packed.
struct Characters {
  Units units;
  std::vector<int> offsets;  // the byte where each character starts
};

Characters charactersOf(std::string_view text) {
  Characters c;
  c.units.reserve(text.size());
  c.offsets.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = gbkCharLength(text, i);
    std::uint32_t unit = 0;
    for (size_t k = 0; k < n; ++k) unit = (unit << 8) | static_cast<unsigned char>(text[i + k]);
    c.units.push_back(unit);
    c.offsets.push_back(static_cast<int>(i));
    i += n;
  }
  return c;
}

struct Paragraph {
  int line = 0;
  Text text;
  Characters chars;
  Units sorted;  // its characters in order of value, for counting shared characters
};

bool isBlank(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line.substr(i, 2) == "\xA1\xA1") {  // the full-width space
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<Paragraph> paragraphsOf(std::string_view text) {
  std::vector<Paragraph> out;
  int line = 0;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(begin, end - begin);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    ++line;
    if (!isBlank(l)) {
      Paragraph p;
      p.line = line;
      p.text = Text(l);
      p.chars = charactersOf(l);
      p.sorted = p.chars.units;
      std::sort(p.sorted.begin(), p.sorted.end());
      out.push_back(std::move(p));
    }
    if (end == text.size()) break;
    begin = end + 1;
  }
  return out;
}

// How many characters two sorted lists share, each counted as often as both have it.
size_t sharedCount(const Units& a, const Units& b) {
  size_t i = 0, j = 0, n = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++n;
      ++i;
      ++j;
    }
  }
  return n;
}

// The ways paragraphs may go together in one row: (original count, rewritten count).
struct Move {
  int a, b;
};
constexpr Move kMoves[] = {{1, 1}, {1, 0}, {0, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}};
// A row that splits or merges costs this share of its characters on top, so it is chosen only
// where the merged paragraphs share clearly more than the pairs and single paragraphs would.
constexpr double kMergePenalty = 0.1;

// The sorted characters of each run of one, two and three paragraphs from every paragraph on:
// the rows the aligner weighs, merged once rather than once for every cell that uses them.
class MergedRuns {
 public:
  explicit MergedRuns(const std::vector<Paragraph>& ps) : ps_(ps) {
    for (int count = 2; count <= 3; ++count) {
      std::vector<Units>& runs = runs_[count - 2];
      if (ps.size() < static_cast<size_t>(count)) continue;
      runs.resize(ps.size() - static_cast<size_t>(count) + 1);
      for (size_t first = 0; first < runs.size(); ++first) {
        Units& u = runs[first];
        const Units& shorter = count == 2 ? ps[first].sorted : runs_[0][first];
        const Units& last = ps[first + static_cast<size_t>(count) - 1].sorted;
        u.resize(shorter.size() + last.size());
        std::merge(shorter.begin(), shorter.end(), last.begin(), last.end(), u.begin());
      }
    }
  }
  const Units& at(int first, int count) const {
    if (count == 1) return ps_[static_cast<size_t>(first)].sorted;
    return runs_[count - 2][static_cast<size_t>(first)];
  }

 private:
  const std::vector<Paragraph>& ps_;
  std::vector<Units> runs_[2];
};

class Aligner {
 public:
  Aligner(const std::vector<Paragraph>& a, const std::vector<Paragraph>& b) : a_(a), b_(b), runsA_(a), runsB_(b) {}

  // The rows, in order, as (first original, count, first rewritten, count).
  struct Span {
    int a, na, b, nb;
  };
  std::vector<Span> align() {
    const int n = static_cast<int>(a_.size()), m = static_cast<int>(b_.size());
    // Only cells near the diagonal are worked out: a rewrite keeps the order of its text. The
    // diagonal follows the characters, so a split or merged line does not move it, and the band
    // widens only while the best path runs close to its edge, where a path outside it might do
    // better.
    centres(n, m);
    for (int width = kFirstWidth;; width *= 2) {
      const bool whole = width >= std::max(n, m);
      std::vector<Span> spans;
      if (run(n, m, width, spans) || whole) return spans;
    }
  }

 private:
  static constexpr int kFirstWidth = 12;
  // A path this close to the band's edge may be cut short by it.
  static constexpr int kEdgeMargin = 4;

  // For every original paragraph boundary, the rewritten one at the same share of characters.
  void centres(int n, int m) {
    centre_.assign(static_cast<size_t>(n) + 1, 0);
    double totalA = 0, totalB = 0;
    for (const Paragraph& p : a_) totalA += static_cast<double>(p.sorted.size());
    for (const Paragraph& p : b_) totalB += static_cast<double>(p.sorted.size());
    double before = 0, reached = 0;  // characters before paragraph i of a / before j of b
    int j = 0;
    for (int i = 0; i <= n; ++i) {
      const double target = totalA > 0 ? before * totalB / totalA : 0;
      while (j < m) {
        const double next = reached + static_cast<double>(b_[static_cast<size_t>(j)].sorted.size());
        if (std::abs(next - target) > std::abs(reached - target)) break;
        reached = next;
        ++j;
      }
      centre_[static_cast<size_t>(i)] = totalA > 0 ? j : (n == 0 ? 0 : static_cast<int>(static_cast<long>(i) * m / n));
      if (i < n) before += static_cast<double>(a_[static_cast<size_t>(i)].sorted.size());
    }
  }

  // The best path within the band of the given width; false when it runs near the band's edge.
  bool run(int n, int m, int width, std::vector<Span>& spans) {
    lo_.resize(static_cast<size_t>(n) + 1);
    hi_.resize(static_cast<size_t>(n) + 1);
    offset_.resize(static_cast<size_t>(n) + 2);
    offset_[0] = 0;
    for (int i = 0; i <= n; ++i) {
      // A row spans from the diagonal of the row above to that of the row below, so that a run
      // of paragraphs on one side only (whose characters hardly move the diagonal's row) still
      // fits in one row of the band.
      const int up = centre_[static_cast<size_t>(std::max(i - 1, 0))];
      const int down = centre_[static_cast<size_t>(std::min(i + 1, n))];
      lo_[i] = std::max(0, up - width);
      hi_[i] = std::min(m, down + width);
      if (i == 0) lo_[i] = 0;
      if (i == n) hi_[i] = m;
      // Each row reaches back into the one above, so some path always crosses the band.
      if (i > 0) lo_[i] = std::min(lo_[i], hi_[i - 1]);
      offset_[i + 1] = offset_[i] + (hi_[i] - lo_[i] + 1);
    }
    constexpr double kInf = std::numeric_limits<double>::infinity();
    cost_.assign(static_cast<size_t>(offset_[n + 1]), kInf);
    move_.assign(cost_.size(), -1);
    cost_[0] = 0;
    for (int i = 0; i <= n; ++i) {
      for (int j = lo_[i]; j <= hi_[i]; ++j) {
        if (i == 0 && j == 0) continue;
        double best = kInf;
        int bestMove = -1;
        for (int k = 0; k < static_cast<int>(std::size(kMoves)); ++k) {
          const int pi = i - kMoves[k].a, pj = j - kMoves[k].b;
          if (pi < 0 || pj < 0) continue;
          const double before = costAt(pi, pj);
          if (before == kInf) continue;
          // A move that cannot beat the best so far even sharing every character it could is
          // not weighed (an equal cost would not replace an earlier move either).
          if (before + lowestCost(pi, kMoves[k].a, pj, kMoves[k].b) >= best) continue;
          const double c = before + moveCost(pi, kMoves[k].a, pj, kMoves[k].b);
          if (c < best) {
            best = c;
            bestMove = k;
          }
        }
        cost_[index(i, j)] = best;
        move_[index(i, j)] = static_cast<signed char>(bestMove);
      }
    }
    bool clear = true;
    spans.clear();
    for (int i = n, j = m; i > 0 || j > 0;) {
      if ((lo_[i] > 0 && j - lo_[i] < kEdgeMargin) || (hi_[i] < m && hi_[i] - j < kEdgeMargin)) clear = false;
      const Move mv = kMoves[move_[index(i, j)]];
      i -= mv.a;
      j -= mv.b;
      spans.push_back({i, mv.a, j, mv.b});
    }
    std::reverse(spans.begin(), spans.end());
    return clear;
  }

  size_t index(int i, int j) const { return static_cast<size_t>(offset_[i] + (j - lo_[i])); }
  double costAt(int i, int j) const {
    if (j < lo_[i] || j > hi_[i]) return std::numeric_limits<double>::infinity();
    return cost_[index(i, j)];
  }

  // The least a row could cost: its sides sharing all the characters the shorter one has.
  double lowestCost(int i, int na, int j, int nb) const {
    if (na == 0 || nb == 0) return 0;
    const double x = static_cast<double>(runsA_.at(i, na).size()), y = static_cast<double>(runsB_.at(j, nb).size());
    const double total = x + y;
    const double unshared = std::abs(x - y);
    return na + nb > 2 ? unshared + kMergePenalty * total : unshared;
  }

  // The characters of a row that the other side of it does not have.
  double moveCost(int i, int na, int j, int nb) const {
    if (nb == 0) return static_cast<double>(a_[static_cast<size_t>(i)].sorted.size());
    if (na == 0) return static_cast<double>(b_[static_cast<size_t>(j)].sorted.size());
    const Units& x = runsA_.at(i, na);
    const Units& y = runsB_.at(j, nb);
    const double total = static_cast<double>(x.size() + y.size());
    const double unshared = total - 2.0 * static_cast<double>(sharedCount(x, y));
    return na + nb > 2 ? unshared + kMergePenalty * total : unshared;
  }

  const std::vector<Paragraph>& a_;
  const std::vector<Paragraph>& b_;
  MergedRuns runsA_, runsB_;
  std::vector<int> centre_, lo_, hi_, offset_;
  std::vector<double> cost_;
  std::vector<signed char> move_;
};

// The changed characters of a and b after a diff of their units.
struct UnitDiff {
  std::vector<bool> changedA, changedB;
  size_t common = 0;
};

UnitDiff diffUnits(const Units& a, const Units& b) {
  UnitDiff d;
  d.changedA.assign(a.size(), a.size() > 0 && b.empty());
  d.changedB.assign(b.size(), b.size() > 0 && a.empty());
  if (a.empty() || b.empty()) return d;
  dtl::Diff<std::uint32_t, Units> diff(a, b);
  diff.compose();
  for (const auto& [unit, info] : diff.getSes().getSequence()) {
    if (info.type == dtl::SES_COMMON) {
      ++d.common;
    } else if (info.type == dtl::SES_DELETE) {
      d.changedA[static_cast<size_t>(info.beforeIdx - 1)] = true;
    } else {
      d.changedB[static_cast<size_t>(info.afterIdx - 1)] = true;
    }
  }
  return d;
}

// The runs of marked characters as byte ranges of the text they come from.
std::vector<ByteRange> rangesOf(const std::vector<bool>& marked, size_t from, size_t count, const Characters& chars,
                                size_t textSize) {
  std::vector<ByteRange> out;
  for (size_t k = 0; k < count;) {
    if (!marked[from + k]) {
      ++k;
      continue;
    }
    size_t e = k;
    while (e < count && marked[from + e]) ++e;
    const int begin = chars.offsets[k];
    const int end = e < count ? chars.offsets[e] : static_cast<int>(textSize);
    out.push_back({begin, end - begin});
    k = e;
  }
  return out;
}

// Two units no text can hold, put between the paragraphs of one side of a row so that the
// diff never matches across a paragraph break and each side's breaks stay its own.
constexpr std::uint32_t kBreakA = 0xFFFFFFFFu;
constexpr std::uint32_t kBreakB = 0xFFFFFFFEu;

Units rowUnits(const std::vector<Paragraph>& ps, int first, int count, std::uint32_t breakUnit) {
  Units u;
  for (int k = 0; k < count; ++k) {
    if (k) u.push_back(breakUnit);
    const Units& p = ps[static_cast<size_t>(first + k)].chars.units;
    u.insert(u.end(), p.begin(), p.end());
  }
  return u;
}

std::vector<ComparedParagraph> rowSide(const std::vector<Paragraph>& ps, int first, int count,
                                       const std::vector<bool>& changed) {
  std::vector<ComparedParagraph> out;
  size_t at = 0;
  for (int k = 0; k < count; ++k) {
    const Paragraph& p = ps[static_cast<size_t>(first + k)];
    const size_t n = p.chars.units.size();
    out.push_back({p.line, p.text, rangesOf(changed, at, n, p.chars, p.text.size())});
    at += n + 1;  // past the break unit
  }
  return out;
}

}  // namespace

double RewriteComparison::changeShare() const {
  const double total = static_cast<double>(originalCharacters + rewrittenCharacters);
  return total == 0 ? 0.0 : 1.0 - 2.0 * static_cast<double>(commonCharacters) / total;
}

RewriteComparison compareRewrite(std::string_view original, std::string_view rewritten) {
  const std::vector<Paragraph> a = paragraphsOf(original), b = paragraphsOf(rewritten);
  RewriteComparison c;
  for (const Paragraph& p : a) c.originalCharacters += p.chars.units.size();
  for (const Paragraph& p : b) c.rewrittenCharacters += p.chars.units.size();
  for (const Aligner::Span& s : Aligner(a, b).align()) {
    const Units ua = rowUnits(a, s.a, s.na, kBreakA), ub = rowUnits(b, s.b, s.nb, kBreakB);
    const UnitDiff d = diffUnits(ua, ub);
    c.commonCharacters += d.common;
    c.rows.push_back({rowSide(a, s.a, s.na, d.changedA), rowSide(b, s.b, s.nb, d.changedB)});
  }
  return c;
}

Text changeShareText(const RewriteComparison& c) {
  char share[32];
  std::snprintf(share, sizeof share, "%.1f%%", c.changeShare() * 100.0);
  return utf8ToGbk("改动 ") + share + utf8ToGbk("：原文 ") + std::to_string(c.originalCharacters) +
         utf8ToGbk(" 字，伪原创 ") + std::to_string(c.rewrittenCharacters) + utf8ToGbk(" 字，相同 ") +
         std::to_string(c.commonCharacters) + utf8ToGbk(" 字");
}

CharacterDiff diffCharacters(std::string_view a, std::string_view b) {
  const Characters ca = charactersOf(a), cb = charactersOf(b);
  const UnitDiff d = diffUnits(ca.units, cb.units);
  CharacterDiff out;
  out.removed = rangesOf(d.changedA, 0, ca.units.size(), ca, a.size());
  out.added = rangesOf(d.changedB, 0, cb.units.size(), cb, b.size());
  out.common = d.common;
  return out;
}

}  // namespace mofa
