// What the outside world provides to the editor's logic: the HTTP transport, the settings
// read from mofa.ini, the program directory, the clock, the file system and the speech
// engine. The core reads
// none of these from process-wide state; each feature object and each request operation is
// handed an Environment by its caller. Only the program's entry points build the real one
// (makeEnvironment); tests build theirs from fakes, so two environments can run side by side
// on two threads.
//
// An Environment is a small value: copying it copies the references and shares the settings.
// The transport, clock, file system and speech engine must outlive every copy. The settings are shared and
// immutable: a reload builds a new Environment (withReloadedSettings) and work that holds
// the old one keeps the values it started with.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/http_transport.h"
#include "platform/settings.h"

namespace mofa {

class ChineseConverter;
class SpeechEngine;

struct Environment {
  HttpTransport& http;
  const Clock& clock;
  FileSystem& files;
  // Where everything the program keeps beside itself lives, without a trailing separator.
  std::string programDirectory;
  std::shared_ptr<const Settings> sharedSettings;
  // What the speech window and `mofa tts` synthesise with (espeak-ng in the program); null
  // where there is none, and speech then says so.
  SpeechEngine* speech = nullptr;
  // What 简繁转换 and `mofa convert` convert with (OpenCC in the program); null where there is
  // none, and the conversion then says so.
  ChineseConverter* chinese = nullptr;

  const Settings& settings() const { return *sharedSettings; }
  // programDirectory joined with a file name.
  std::string programFile(const std::string& name) const;
  // The same services with mofa.ini read again from the program directory.
  Environment withReloadedSettings() const;
  // The same services with another program directory (created when missing) and its settings.
  Environment withProgramDirectory(const std::string& directory) const;
};

// An environment over the given services, with the settings of directory/mofa.ini. The
// directory is created when missing.
Environment makeEnvironment(HttpTransport& http, const Clock& clock, FileSystem& files,
                            const std::string& programDirectory, SpeechEngine* speech = nullptr,
                            ChineseConverter* chinese = nullptr);

}  // namespace mofa
