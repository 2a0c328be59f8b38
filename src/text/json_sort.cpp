// The sort: the quicksort behind JsonDocument::sortByKey and sortWith, and the word order
// of member keys the desktop uses for names.
#include <string>
#include <utility>
#include <vector>

#include "text/encoding.h"
#include "text/json_document_internal.h"
#include "text/text.h"

namespace mofa::json_detail {
namespace {

// Quicksort with the median of the first, middle and last entries as pivot. Bounds are
// checked on every step, so a compare that contradicts itself gives some order, not a crash.
template <typename T, typename Less3>
void quicksort(std::vector<T>& a, Less3 cmp) {
  std::vector<std::pair<long, long>> ranges;
  if (a.size() > 1) ranges.emplace_back(0, static_cast<long>(a.size()) - 1);
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    while (hi > lo) {
      const long mid = lo + (hi - lo) / 2;
      if (cmp(a[mid], a[lo]) < 0) std::swap(a[mid], a[lo]);
      if (cmp(a[hi], a[lo]) < 0) std::swap(a[hi], a[lo]);
      if (cmp(a[hi], a[mid]) < 0) std::swap(a[hi], a[mid]);
      if (hi - lo < 3) break;  // three entries are in order now
      const T pivot = a[mid];
      long i = lo, j = hi;
      while (i <= j) {
        while (i <= hi && cmp(a[i], pivot) < 0) ++i;
        while (j >= lo && cmp(a[j], pivot) > 0) --j;
        if (i <= j) {
          std::swap(a[i], a[j]);
          ++i;
          --j;
        }
      }
      if (j >= hi || i <= lo) break;  // no progress: only an inconsistent compare gets here
      // Go on with the smaller side and keep the larger for later, so the list of waiting
      // ranges stays as short as the logarithm of the count.
      if (j - lo < hi - i) {
        ranges.emplace_back(i, hi);
        hi = j;
      } else {
        ranges.emplace_back(lo, j);
        lo = i;
      }
    }
  }
}

// The word-sort key of a member key: its GBK bytes with ASCII letters in lower case.
std::string collationKey(U16View key) {
  std::string gbk;
  appendU16AsGbk(gbk, key);
  for (std::size_t k = 0; k < gbk.size(); k += gbkCharLength(gbk, k))
    if (gbk[k] >= 'A' && gbk[k] <= 'Z') gbk[k] = static_cast<char>(gbk[k] + 32);
  return gbk;
}

int compareKeys(const std::string& ka, U16View a, const std::string& kb, U16View b) {
  if (int c = mofa::compare(ka, kb); c != 0) return c;
  // The same word: lower case first at the first letter that differs in case.
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
    if (a[k] == b[k]) continue;
    const bool la = a[k] >= u'a' && a[k] <= u'z';
    const bool lb = b[k] >= u'a' && b[k] <= u'z';
    if (la != lb) return la ? -1 : 1;
    return a[k] < b[k] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

bool sortMembersByKey(Node* obj, bool descending) {
  try {
    struct Entry {
      std::string collation;
      Node* node;
    };
    std::vector<Entry> entries;
    entries.reserve(count(obj));
    for (std::uint32_t k = 0; k < count(obj); ++k)
      entries.push_back({collationKey(keyOf(itemAt(obj, k))), itemAt(obj, k)});
    quicksort(entries, [&](const Entry& a, const Entry& b) {
      const int c = compareKeys(a.collation, keyOf(a.node), b.collation, keyOf(b.node));
      return descending ? -c : c;
    });
    for (std::size_t k = 0; k < entries.size(); ++k) obj->p.list.items[k] = entries[k].node;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void sortDocuments(std::vector<JsonDocument>& entries, const JsonDocument::Compare& compare) {
  quicksort(entries, [&](const JsonDocument& a, const JsonDocument& b) { return compare(a, b); });
}

}  // namespace mofa::json_detail
