// mofa similar [--top N] [--min-share P] FILE DIR...: 本地查重 from the command line. Compares
// FILE (any of the editor's encodings; "-" for standard input) with every .txt article under the
// DIRs (recursively) and prints the most similar, best first, one tab-separated row each:
//
//   SHARE<TAB>PASSAGES<TAB>LONGEST<TAB>PATH
//
// SHARE is the share of FILE's text (its Han characters, letters and digits) found in the
// article, as a percentage with one decimal and a "%" sign; PASSAGES the number of shared
// passages; LONGEST the length of the longest in those characters; PATH the article's path.
// --top N lists at most N articles (10); --min-share P only those sharing at least P percent
// (0 to 100, decimals allowed; 0 lists every article with a shared passage). The index is kept
// in the program directory and brought up to date first. A folder or file that cannot be read is
// reported on stderr and the rest is compared; the exit status is then 1.
#include <cstdio>
#include <cstdlib>

#include "cli/cli.h"
#include "tools/local_duplicate_check.h"
#include "tools/local_duplicate_index.h"

namespace mofa::cli {
namespace {

// The help text (cli.cpp) names the guaranteed length.
static_assert(kSimilarGuaranteedLength == 35);

constexpr const char* kUsage = "usage: mofa similar [--top N] [--min-share P] FILE DIR...";

std::optional<int> parseTop(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int n = std::stoi(s);
  if (n < 1) return std::nullopt;
  return n;
}

std::optional<double> parseShare(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || v < 0 || v > 100) return std::nullopt;
  return v;
}

std::string problemLine(const SimilarProblem& p) {
  switch (p.kind) {
    case SimilarProblem::Kind::UnreadableFolder:
      return "cannot read folder " + p.path;
    case SimilarProblem::Kind::UnreadableFile:
      return "cannot read " + p.path;
    case SimilarProblem::Kind::TooLarge:
      return p.path + " is over 64 MB, not compared";
  }
  return p.path;
}

}  // namespace

int runSimilar(Context& ctx, const std::vector<std::string>& args) {
  SimilarOptions options;
  std::vector<std::string> operands;
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyOperands || a == "-" || a.empty() || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyOperands = true;
      continue;
    }
    std::string name = a, value;
    const size_t eq = a.find('=');
    if (eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    } else if (a == "--top" || a == "--min-share") {
      if (i + 1 >= args.size()) return usageError(ctx, a + " needs a value");
      value = args[++i];
    }
    if (name == "--top") {
      std::optional<int> top = parseTop(value);
      if (!top) return usageError(ctx, "--top needs a whole number of at least 1");
      options.top = *top;
    } else if (name == "--min-share") {
      std::optional<double> share = parseShare(value);
      if (!share) return usageError(ctx, "--min-share needs a percentage from 0 to 100");
      options.minSharePercent = *share;
    } else {
      return usageError(ctx, "unknown option '" + a + "'");
    }
  }
  if (operands.size() < 2) return usageError(ctx, kUsage);

  std::optional<Input> input = readInput(ctx, operands[0]);
  if (!input) return kExitError;
  std::vector<std::string> folders;
  for (size_t i = 1; i < operands.size(); ++i) folders.push_back(absoluteFolder(operands[i]));

  LocalDuplicateIndex index;
  SimilarReport report;
  const std::string indexPath = ctx.env.programFile(kSimilarIndexFileName);
  if (index.load(ctx.env.files, indexPath) == LocalDuplicateIndex::LoadResult::Damaged) {
    ctx.err << "mofa: the index " << indexPath << " was damaged and is built again\n";
    report.rebuilt = true;
  }
  index.update(ctx.env.files, folders, report);
  int status = kExitOk;
  if (report.changed || report.rebuilt) {
    if (Status saved = index.save(ctx.env.files, indexPath); !saved) status = fail(ctx, saved.message());
  }
  for (const SimilarProblem& p : report.problems) status = fail(ctx, problemLine(p));
  if (comparedCharacters(input->text, false).chars.size() < static_cast<size_t>(kSimilarGuaranteedLength)) {
    ctx.err << "mofa: " << (operands[0] == "-" ? std::string("the input") : operands[0]) << " has fewer than "
            << kSimilarGuaranteedLength << " Han characters, letters or digits: nothing to compare\n";
    return status;
  }
  SimilarReport queried;
  const std::vector<SimilarArticle> rows = index.query(ctx.env.files, input->text, folders, options, queried);
  for (const SimilarProblem& p : queried.problems) status = fail(ctx, problemLine(p));
  for (const SimilarArticle& r : rows)
    ctx.out << sharePercentText(r.share) << '\t' << r.passages.size() << '\t' << r.longest << '\t' << r.path << '\n';
  ctx.out.flush();
  return status;
}

}  // namespace mofa::cli
