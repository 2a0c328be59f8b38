// The window of 逐字文章对比: the text before the last free rewrite (OriginalText) beside the
// text after it (RewrittenText), paragraph against paragraph, with the characters each side
// does not share with the other highlighted, under a line giving the share of characters
// changed. Before any rewrite it says there is nothing to compare. The comparison itself is
// compareRewrite in the core; this window only draws it.
#pragma once

#include <QDialog>

#include "editor/editor_context.h"
#include "platform/environment.h"

class QLabel;
class QTextBrowser;

namespace mofa {

class RewriteReviewWindow : public QDialog {
  Q_OBJECT

 public:
  RewriteReviewWindow(const EditorState& state, QWidget* parent = nullptr);

  QLabel* summary() const { return summary_; }
  QTextBrowser* view() const { return view_; }

 private:
  QLabel* summary_;
  QTextBrowser* view_;
};

// Opens the window modally over parent (the menu item 逐字文章对比).
void openRewriteReviewWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
