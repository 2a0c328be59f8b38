/*
 * Fetches the history page on a background job and hands either its HTML or a failure message to
 * the view on the window's thread.
 */
#include "tools/history_page.h"

#include "net/http_fetch.h"
#include "text/encoding.h"

namespace mofa {

HistoryPageText fetchHistoryPage(const Environment& env, const std::atomic<bool>* cancel) {
  HistoryPageText page;
  HttpFetchArgs args;
  args.cancel = cancel;
  Text html = httpFetch(env, env.settings().endpoint("history_page"), args);
  // "200 OK" and the like; the numbered failure texts and error statuses start otherwise.
  page.ok = args.statusText.size() >= 1 && args.statusText[0] == '2' && !(cancel && cancel->load());
  if (page.ok) page.html = std::move(html);
  page.failure = args.failureReason;
  return page;
}

HistoryPage::HistoryPage(const Environment& env, HistoryView& view, PostToWindow post)
    : env_(env), view_(view), post_(std::move(post)) {}

void HistoryPage::load() {
  job_.start([this](const std::atomic<bool>& stop) {
    HistoryPageText page = fetchHistoryPage(env_, &stop);
    // A stopped job posts nothing, so a window that is closing gets no callback.
    if (stop) return;
    const std::string address = env_.settings().endpoint("history_page");
    // The page is moved into the closure, and the view is touched only there, on the window's
    // thread.
    post_([this, page = std::move(page), address] {
      if (page.ok)
        view_.showPage(page.html, address);
      else
        view_.showFailure(utf8ToGbk("无法打开“历史上的今天”页面" +
                                    (page.failure.empty() ? std::string() : "：" + page.failure) +
                                    "。请检查网络连接后重新打开此窗口。"));
    });
  });
}

}  // namespace mofa
