// Article collection (采集): the text of an article on Baijiahao or Toutiao, cut out of its
// page by fixed markers and stripped of its markup by fixed passes, becomes the document.
//
// The platform is recognised from the address alone: the part of the address before its first
// ".com" must equal, letter case included, the platform's prefix setting ([collect]
// baijiahao_prefix, toutiao_prefix, kuaibao_prefix: scheme and host, with or without the
// ".com" ending) without its ".com". Kuaibao addresses are recognised but not collected.
//
// The markers fit those platforms' article pages; they are data, not an HTML parser. The body
// between them is read in one pass, and no tag of the page reaches the text.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/environment.h"
#include "text/text.h"
#include "tools/background_job.h"

namespace mofa {

enum class ArticlePlatform { Unknown, Kuaibao, Baijiahao, Toutiao };

// The platform whose prefix setting the address matches, or Unknown.
ArticlePlatform recogniseArticlePlatform(const Settings& settings, std::string_view address);

// The article text of a Baijiahao page (GBK text): the part between "</h3>" and "</p>\n</div>",
// each bare "<p>" turned into two line breaks and every tag removed (with its attributes).
// Empty when the page lacks either body marker, or when stop (may be null) is set meanwhile.
// One pass over the page; pure; any thread.
Text extractBaijiahaoText(std::string_view page, const std::atomic<bool>* stop = nullptr);

// The article text of a Toutiao page: the part between "\" inline=\"0\"></p><p><span>" and
// the article-actions box, each "<br>" and each paragraph that follows text turned into two
// line breaks, and every tag removed (a paragraph that holds only a picture leaves nothing).
// Empty when the page lacks either body marker, or when stop is set meanwhile. One pass.
Text extractToutiaoText(std::string_view page, const std::atomic<bool>* stop = nullptr);

// What the writer is told for an address of no known platform: the address forms that are
// collected (from the prefix settings), and what to do.
Text unrecognisedAddressMessage(const Settings& settings);

struct CollectedArticle {
  enum class Outcome {
    NotRecognised,  // no known platform: the window says which addresses it knows
    Unsupported,    // a Kuaibao address: message only
    FetchFailed,    // no page arrived (or an error status, or too large): message only, the document stays
    NoArticle,      // a page arrived without the article (login wall, captcha): message only, the document stays
    Cancelled,
    Collected,  // text (never empty) replaces the document
  };
  Outcome outcome = Outcome::NotRecognised;
  Text text;     // Collected: the new document text
  Text message;  // Unsupported, FetchFailed, NoArticle: what happened and what to do (GBK)
};

// Recognises the address, fetches its page (a plain GET through env's transport, the body
// decoded from the charset the response declares) and extracts the text. Blocks for the
// exchange; any thread. cancel (may be null) abandons the exchange within about a second, and
// the extraction at once.
CollectedArticle collectArticle(const Environment& env, std::string_view address,
                                const std::atomic<bool>* cancel = nullptr);

// The sample article-preview address 编辑框1 starts with: one on the Baijiahao prefix.
Text sampleArticleAddress(const Settings& settings);

// What the collection window (采集文章) shows besides its address box.
class CollectView {
 public:
  virtual ~CollectView() = default;
  // 按钮1 is pressed and the window waits for a page (busy) or is ready again.
  virtual void setCollecting(bool busy) = 0;
  // Replaces the whole document (one undo step).
  virtual void replaceDocument(const Text& text) = 0;
  virtual void showMessage(const Text& text) = 0;
};

// The logic of the collection window. Every member is called on the window's thread, and the
// view is called only there; the page is fetched on a thread of its own.
class ArticleCollector {
 public:
  // post hands the fetched result back to the window's thread. env's services and view must
  // outlive the collector.
  ArticleCollector(const Environment& env, CollectView& view, PostToWindow post);
  ~ArticleCollector() { stop(); }

  // 按钮1: collects the article at address; an address of no known platform is answered with
  // unrecognisedAddressMessage. Ignored while a collection runs.
  void collect(const Text& address);
  // The window closes: a running collection (its request or its extraction) is abandoned at
  // once and changes nothing.
  void stop();
  bool collecting() const { return collecting_; }

 private:
  void finish(unsigned generation, const CollectedArticle& result);

  Environment env_;
  CollectView& view_;
  PostToWindow post_;
  bool collecting_ = false;
  unsigned generation_ = 0;  // results of an abandoned run carry an older number
  BackgroundJob job_;        // last: stopped before the members it uses go away
};

}  // namespace mofa
