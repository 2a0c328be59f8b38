// What mofa-editor sets up before its window: the application's name, translations and icon
// theme, and the editor's real environment (the curl transport, the machine's clock and file
// system, the program directory, the espeak-ng speech engine and OpenCC).
#pragma once

#include <QApplication>

#include "platform/clock.h"
#include "platform/curl_http_transport.h"
#include "platform/environment.h"
#include "platform/espeak_speech_engine.h"
#include "platform/file_system.h"
#include "platform/opencc_chinese_converter.h"

namespace mofa {

void setUpEditorApplication(QApplication& app);

// The editor's services; the environment refers to the others, so it lives as long as they do.
struct EditorServices {
  CurlHttpTransport http;
  SystemClock clock;
  RealFileSystem files;
  EspeakSpeechEngine speech;
  OpenccChineseConverter chinese;  // opens OpenCC on the first conversion
  const Environment env;

  EditorServices();
  EditorServices(const EditorServices&) = delete;
  EditorServices& operator=(const EditorServices&) = delete;
};

}  // namespace mofa
