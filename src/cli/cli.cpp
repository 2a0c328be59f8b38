/*
 * Holds the subcommand table, the input and output helpers the subcommands share, the error
 * printers and run, which reads the global options and dispatches. run takes --gbk, --home, --help
 * and --version from anywhere before "--", builds the Context from them and hands the arguments
 * after the command name to the matching entry of commands(). readInput and writeOutput form a
 * pair: readInput turns bytes into GBK text and records the input's line-break style in Input, and
 * writeOutput uses that record to write in the same style. fail and usageError print and return
 * the exit status, so a command can return their result directly.
 */
#include "cli/cli.h"

#include <iostream>
#include <iterator>
#include <sstream>

#include "platform/file_system.h"

namespace mofa::cli {

const std::vector<Command>& commands() {
  // A function-local static, built once on first call; the reference stays valid for the program's
  // life, and its order is the order of both the help and the lookup in run.
  static const std::vector<Command> table = {
      {"clean",
       "clean indent|blank-lines|trim-lines|delete-blank-lines|join-lines|to-halfwidth|to-fullwidth [FILE]\n"
       "clean delete TEXT [FILE]\n"
       "clean ACTION[,ACTION...] [TEXT] [-o DIR | --in-place] [FILE...]",
       runClean},
      {"replace", "replace \"FIND REPLACEMENT\" [FILE]\nreplace \"FIND REPLACEMENT\" [-o DIR | --in-place] [FILE...]",
       runReplace},
      {"count", "count [FILE...]", runCount},
      {"convert",
       "convert s2t|s2tw|s2twp|s2hk|t2s|tw2s|hk2s [-o DIR | --in-place] [FILE...]\n"
       "    简繁转换 by phrase (OpenCC): s2t, s2tw (Taiwan), s2twp (Taiwan with its words), s2hk to\n"
       "    Traditional; t2s, tw2s, hk2s back to Simplified.",
       runConvert},
      {"check",
       "check [--words FILE] [FILE...]\n"
       "    违禁词检测: prints FILE:LINE:COLUMN: WORD → SUGGESTION for each word of 违禁词.txt (or\n"
       "    --words FILE) found; COLUMN counts characters, standard input is \"-\". Exit 1 when a\n"
       "    word was found or a file could not be read, 0 when every file is clean.",
       runCheck},
      {"originality", "originality [--length N] [FILE]", runOriginality},
      {"collect", "collect URL", runCollect},
      {"keywords", "keywords [--exact] KEYWORD", runKeywords},
      {"video", "video LINK [--download PATH]", runVideo},
      {"md5", "md5 FILE", runMd5},
      {"similar",
       "similar [--top N] [--min-share P] FILE DIR...\n"
       "    本地查重: lists the .txt articles under DIR (recursively) that share the most text with\n"
       "    FILE, best first, as SHARE<TAB>PASSAGES<TAB>LONGEST<TAB>PATH: the share of FILE's Han\n"
       "    characters, letters and digits found in the article (\"37.5%\"), the number of shared\n"
       "    passages, the longest in characters, the path. Every shared passage of 35 or more\n"
       "    such characters is found (punctuation, spaces and full/half width ignored); rewording\n"
       "    is not seen. --top N: at most N rows (10). --min-share P: only articles sharing at\n"
       "    least P percent (0-100; 0 = any shared passage). Unreadable files go to stderr.",
       runSimilar},
      {"tts", "tts [--engine N] [--voice N] [--speed N] [--volume N] [--rate 8000|16000] [FILE] -o OUT.wav", runTts},
      {"rewrite", "rewrite [--mode free1|free2|api] [FILE]\nrewrite --diff ORIGINAL REWRITTEN", runRewrite},
      {"update", "update", runUpdate},
      {"config", "config get SECTION KEY [--default TEXT] | set SECTION KEY VALUE | unset SECTION [KEY]", runConfig},
  };
  return table;
}

std::optional<std::string> readFileForCommand(FileSystem& files, const std::string& file, std::string& bytes) {
  // The directory case is tested before reading so that its message names it; a failed read of a
  // path that exists is reported as permission denied, of one that does not as no such file.
  if (files.isDirectory(file)) return "cannot read " + file + ": it is a directory";
  auto data = files.read(file);
  if (!data) return "cannot read " + file + ": " + (files.exists(file) ? "permission denied" : "no such file");
  bytes = std::move(*data);
  return std::nullopt;
}

std::optional<Input> readInput(Context& ctx, const std::string& file) {
  std::string bytes;
  // An empty name or "-" reads standard input to its end into one string.
  if (file.empty() || file == "-") {
    bytes.assign(std::istreambuf_iterator<char>(ctx.in), std::istreambuf_iterator<char>());
  } else if (auto failure = readFileForCommand(ctx.env.files, file, bytes)) {
    fail(ctx, *failure);
    return std::nullopt;
  }
  Input input;
  // Under --gbk the bytes are used as they are, and lineBreaks keeps its CrLf default.
  if (ctx.gbk) {
    input.text = std::move(bytes);
    return input;
  }
  // The bytes are moved in, and the detected line-break style is kept so that writeOutput can give
  // it back.
  DecodedFile decoded = decodeTakenFileBytes(std::move(bytes));
  input.text = std::move(decoded.text);
  input.lineBreaks = decoded.lineBreaks;
  return input;
}

void writeOutput(Context& ctx, const Input& like, std::string_view text) {
  if (ctx.gbk) {
    ctx.out.write(text.data(), static_cast<std::streamsize>(text.size()));
  } else {
    // UTF-8 in like's line-break style; under --gbk the text is written unconverted instead.
    std::string bytes = encodeFileText(text, FileEncoding::Utf8, like.lineBreaks);
    ctx.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ctx.out.flush();
}

// Arguments come from the terminal in its encoding (UTF-8) whatever --gbk says: --gbk is about
// standard input, FILE and standard output only.
Text argumentText(const Context&, const std::string& arg) { return utf8ToGbk(arg); }

std::string printable(const Context& ctx, std::string_view text) {
  return ctx.gbk ? std::string(text) : gbkToUtf8(text);
}

int fail(Context& ctx, const std::string& message) {
  ctx.err << "mofa: " << message << "\n";
  return kExitError;
}

int usageError(Context& ctx, const std::string& message) {
  ctx.err << "mofa: " << message << "\nTry 'mofa --help' for more information.\n";
  return kExitUsage;
}

namespace {

void printHelp(std::ostream& out) {
  out << "Usage: mofa [--gbk] [--home DIR] COMMAND [ARGS...]\n"
         "The tools of 墨筏自媒体文章编辑器 for scripting and batch work.\n\n"
         "Text is read from FILE or standard input and written to standard output.\n\n"
         "Commands:\n";
  // For example, the usage "md5 FILE" prints as "  mofa md5 FILE", while an explaining line that
  // starts with four spaces gets two more.
  for (const auto& c : commands()) {
    std::istringstream forms(c.usage);
    // A line that starts with spaces explains the forms above it.
    for (std::string line; std::getline(forms, line);)
      out << (!line.empty() && line[0] == ' ' ? "  " : "  mofa ") << line << "\n";
  }
  out << "\nclean, replace, count and convert take several FILEs in one run, spread over the cores. Their\n"
         "results go to standard output in order; with -o DIR, to files of the same names under\n"
         "DIR (the bytes standard output would get); with --in-place, back into each file in its\n"
         "own encoding and line breaks. A file that fails is reported and the rest are done\n"
         "(exit 1). Comma-separated clean actions run in order; TEXT is given when one of them\n"
         "is delete.\n"
         "\nOptions (anywhere on the command line):\n"
         "  --gbk        input and output are raw GBK bytes, unconverted\n"
         "  --home DIR   use DIR as the program directory (settings, caches, outputs)\n"
         "  --help       show this help\n"
         "  --version    show the version\n";
}

}  // namespace

int run(const Environment& env, const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  std::vector<std::string> rest;
  std::optional<std::string> home;
  bool gbk = false, help = false, version = false;
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyOperands) {
      rest.push_back(a);
    } else if (a == "--") {
      onlyOperands = true;
      // "--" stays in the arguments so the subcommand's own parse also stops taking options there;
      // global options after it reach the subcommand unchanged.
      rest.push_back(a);
    } else if (a == "--gbk") {
      gbk = true;
    } else if (a == "--home") {
      if (i + 1 >= args.size()) {
        // This Context has the environment without --home, which is not yet known, and --gbk only
        // if it came earlier on the line.
        Context ctx{env, gbk, in, out, err};
        return usageError(ctx, "--home needs a directory");
      }
      home = args[++i];
    } else if (a.rfind("--home=", 0) == 0) {
      home = a.substr(7);
    } else if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else {
      rest.push_back(a);
    }
  }
  // --home is applied only after the whole line is read, so it may stand anywhere; when it is
  // given twice, the last one counts.
  Context ctx{home ? env.withProgramDirectory(*home) : env, gbk, in, out, err};
  // --version is tested first, so with --help also given the version is printed.
  if (version) {
    out << "mofa " << MOFA_VERSION << "\n";
    return kExitOk;
  }
  // With no command the help goes to standard error and the exit is 2; when asked for with --help,
  // it goes to standard output with 0.
  if (help || rest.empty()) {
    printHelp(help ? out : err);
    return help ? kExitOk : kExitUsage;
  }
  // The first remaining word picks the command by exact name; the arguments after it are copied
  // into a new vector for the command.
  for (const auto& c : commands())
    if (rest[0] == c.name) return c.run(ctx, std::vector<std::string>(rest.begin() + 1, rest.end()));
  return usageError(ctx, "unknown command '" + rest[0] + "'");
}

}  // namespace mofa::cli
