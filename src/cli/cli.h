// The `mofa` command line: the editor's tools for scripting and batch work.
//
// Text comes from FILE or standard input and goes to standard output. By default input is
// detected as UTF-8 or GBK (or by its BOM), processed with CR LF line breaks, and written as
// UTF-8 in the input's line-break style. With --gbk, input and output are raw GBK bytes,
// unconverted. --home DIR sets the program directory. Errors go to stderr with status 1; a
// usage error exits with 2.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "text/encoding.h"
#include "text/text.h"

namespace mofa::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

struct Context {
  // The program's environment; --home gives it another program directory.
  Environment env;
  bool gbk = false;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// Text read from FILE or standard input, with what is needed to write results back alike.
struct Input {
  Text text;  // GBK, CR LF line breaks (raw bytes under --gbk)
  LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
};

// Reads the bytes of FILE through files into bytes; on failure returns the message
// "cannot read FILE: reason" (without "mofa: "). Thread-safe: touches no stream.
std::optional<std::string> readFileForCommand(FileSystem& files, const std::string& file, std::string& bytes);
// Reads FILE (or standard input when file is empty). On failure prints
// "mofa: cannot read FILE: reason" to stderr and returns nullopt.
std::optional<Input> readInput(Context& ctx, const std::string& file);
// Writes text (GBK, CR LF) to standard output the way the input came in.
void writeOutput(Context& ctx, const Input& like, std::string_view text);
// Converts a command-line argument (the terminal's UTF-8, with --gbk or without) to GBK text.
Text argumentText(const Context& ctx, const std::string& arg);
// Converts GBK text for printing (UTF-8 unless --gbk).
std::string printable(const Context& ctx, std::string_view text);

// Prints "mofa: message" to stderr and returns kExitError.
int fail(Context& ctx, const std::string& message);
// Prints "mofa: message" and the usage hint to stderr and returns kExitUsage.
int usageError(Context& ctx, const std::string& message);

using CommandFunction = int (*)(Context& ctx, const std::vector<std::string>& args);
struct Command {
  const char* name;
  // One line per form, without the leading "mofa "; lines starting with spaces explain them.
  const char* usage;
  CommandFunction run;
};
// Every subcommand, in the order the help lists them.
const std::vector<Command>& commands();

// Runs the command line (argv without the program name) in env. Global options may stand
// anywhere.
int run(const Environment& env, const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

// Subcommands, one file each.
int runConfig(Context& ctx, const std::vector<std::string>& args);
int runUpdate(Context& ctx, const std::vector<std::string>& args);
int runClean(Context& ctx, const std::vector<std::string>& args);
int runReplace(Context& ctx, const std::vector<std::string>& args);
int runCount(Context& ctx, const std::vector<std::string>& args);
int runOriginality(Context& ctx, const std::vector<std::string>& args);
int runCollect(Context& ctx, const std::vector<std::string>& args);
int runKeywords(Context& ctx, const std::vector<std::string>& args);
int runVideo(Context& ctx, const std::vector<std::string>& args);
int runMd5(Context& ctx, const std::vector<std::string>& args);
int runSimilar(Context& ctx, const std::vector<std::string>& args);
int runTts(Context& ctx, const std::vector<std::string>& args);
int runRewrite(Context& ctx, const std::vector<std::string>& args);
int runConvert(Context& ctx, const std::vector<std::string>& args);
int runCheck(Context& ctx, const std::vector<std::string>& args);

}  // namespace mofa::cli
