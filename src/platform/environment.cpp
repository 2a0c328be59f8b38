/*
 * Builds Environments: makeEnvironment trims the program directory, creates it and loads mofa.ini
 * from it into shared, immutable settings, while the two with-methods rebuild through
 * makeEnvironment over the same services.
 */
#include "platform/environment.h"

namespace mofa {
namespace {

// Keeps a lone "/" so the root stays a path; "/opt/mofa//" becomes "/opt/mofa".
std::string withoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

std::string Environment::programFile(const std::string& name) const { return joinPath(programDirectory, name); }

// Copies still holding the old settings pointer keep their old values.
Environment Environment::withReloadedSettings() const {
  return makeEnvironment(http, clock, files, programDirectory, speech, chinese);
}

Environment Environment::withProgramDirectory(const std::string& directory) const {
  return makeEnvironment(http, clock, files, directory, speech, chinese);
}

Environment makeEnvironment(HttpTransport& http, const Clock& clock, FileSystem& files,
                            const std::string& programDirectory, SpeechEngine* speech, ChineseConverter* chinese) {
  std::string dir = withoutTrailingSlash(programDirectory);
  // The directory is created before mofa.ini is read from it.
  files.makeDirectories(dir);
  auto settings = std::make_shared<const Settings>(Settings::load(joinPath(dir, "mofa.ini"), files));
  return Environment{http, clock, files, std::move(dir), std::move(settings), speech, chinese};
}

}  // namespace mofa
