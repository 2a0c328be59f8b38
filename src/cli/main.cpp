// mofa: the editor's tools on the command line. This is where the real environment is built:
// the curl transport, the machine's clock and file system, the program directory and the
// espeak-ng speech engine.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/curl_http_transport.h"
#include "platform/espeak_speech_engine.h"
#include "platform/opencc_chinese_converter.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  mofa::CurlHttpTransport http;
  mofa::SystemClock clock;
  mofa::RealFileSystem files;
  mofa::EspeakSpeechEngine speech;
  mofa::OpenccChineseConverter chinese;  // opens OpenCC on the first conversion
  // --home, read by cli::run, replaces the program directory of this environment.
  const mofa::Environment env =
      mofa::makeEnvironment(http, clock, files, mofa::defaultProgramDirectory(), &speech, &chinese);
  return mofa::cli::run(env, args, std::cin, std::cout, std::cerr);
}
