// mofa check: 违禁词检测 over files, one line per occurrence, for checking a folder of drafts
// before publishing:
//
//   FILE:LINE:COLUMN: WORD → SUGGESTION     (": WORD" alone when the word has no suggestion)
//
// LINE and COLUMN count from 1; COLUMN counts characters (a Chinese character or an emoji is
// one). Standard input is named "-". The exit status is 1 when a word was found, 0 when every
// file is clean; a list or a file that cannot be read is reported on standard error and also
// exits 1 (after the other files are checked), so a script never takes a check that did not
// run for a clean one. A usage error exits 2.
#include "cli/cli.h"
#include "platform/file_system.h"
#include "tools/forbidden_words.h"

namespace mofa::cli {
namespace {

constexpr int kExitFound = 1;
constexpr int kExitCheckFailed = 1;

}  // namespace

int runCheck(Context& ctx, const std::vector<std::string>& args) {
  std::optional<std::string> wordsFile;
  std::vector<std::string> files;
  bool onlyOperands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!onlyOperands && a == "--") {
      onlyOperands = true;
    } else if (!onlyOperands && a == "--words") {
      if (i + 1 >= args.size()) return usageError(ctx, "--words needs a file");
      wordsFile = args[++i];
    } else if (!onlyOperands && a.rfind("--words=", 0) == 0) {
      wordsFile = a.substr(8);
    } else if (!onlyOperands && a.size() > 1 && a[0] == '-') {
      return usageError(ctx, "unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  // The program's own list is written with its defaults on first use; a list named with
  // --words is only ever read.
  const std::string listPath = wordsFile ? *wordsFile : ctx.env.programFile(kForbiddenWordFileName);
  LoadedWordList loaded = loadForbiddenWordList(ctx.env.files, listPath, !wordsFile);
  for (const std::string& problem : loaded.problems) ctx.err << "mofa: " << listPath << ": " << problem << "\n";
  if (!loaded.ok) {
    fail(ctx, loaded.error);
    return kExitCheckFailed;
  }
  const ForbiddenWordMatcher matcher(loaded.list);

  if (files.empty()) files.emplace_back("-");
  bool found = false, failed = false;
  for (const std::string& file : files) {
    std::optional<Input> input = readInput(ctx, file == "-" ? std::string() : file);
    if (!input) {
      failed = true;
      continue;
    }
    const std::vector<ForbiddenOccurrence> occurrences = matcher.find(input->text);
    const std::vector<TextPlace> places = placesOf(input->text, occurrences);
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
      const ForbiddenWord& w = loaded.list.words[occurrences[i].word];
      ctx.out << file << ":" << places[i].line << ":" << places[i].column << ": " << printable(ctx, w.word);
      if (!w.suggestion.empty()) ctx.out << " → " << printable(ctx, w.suggestion);
      ctx.out << "\n";
    }
    found = found || !occurrences.empty();
  }
  ctx.out.flush();
  if (failed) return kExitCheckFailed;
  return found ? kExitFound : kExitOk;
}

}  // namespace mofa::cli
