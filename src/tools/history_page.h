// The today-in-history window (历史上的今天): the page at [endpoints] history_page, fetched
// through the HTTP layer and shown as static HTML (nothing on it runs).
#pragma once

#include <atomic>
#include <string>

#include "platform/environment.h"
#include "text/text.h"
#include "tools/background_job.h"

namespace mofa {

struct HistoryPageText {
  bool ok = false;
  Text html;            // the page as GBK text, decoded from the charset it declares
  std::string failure;  // what went wrong with the exchange (UTF-8), when it failed
};

// Fetches the page (the editor's full page fetch, so a charset named in a <meta> tag is
// honoured). Fails when no page arrives or the server answers with an error status. Blocks;
// any thread.
HistoryPageText fetchHistoryPage(const Environment& env, const std::atomic<bool>* cancel = nullptr);

class HistoryView {
 public:
  virtual ~HistoryView() = default;
  // The page's HTML, to be rendered without running anything on it.
  virtual void showPage(const Text& html, const std::string& address) = 0;
  virtual void showFailure(const Text& message) = 0;
};

// The logic of the history window: load() when the window opens. Called on the window's
// thread; the page is fetched on a thread of its own and the view called back there.
class HistoryPage {
 public:
  HistoryPage(const Environment& env, HistoryView& view, PostToWindow post);
  ~HistoryPage() { job_.stop(); }
  void load();
  void stop() { job_.stop(); }

 private:
  Environment env_;
  HistoryView& view_;
  PostToWindow post_;
  BackgroundJob job_;
};

}  // namespace mofa
