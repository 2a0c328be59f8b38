/*
 * Draws the text before and after the last free rewrite side by side as an HTML table in a dialog,
 * with a summary label above it. The constructor passes both texts to compareRewrite and puts
 * changeShareText's line in the label. It puts the table built by comparisonHtml in the browser,
 * and comparisonHtml calls paragraphHtml for each paragraph. When both texts are empty it never
 * compares and shows an explanation and a close button instead.
 */
#include "app/rewrite_review_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/qt_text.h"
#include "app/tool_window.h"
#include "rewrite/rewrite_diff.h"

namespace mofa {
namespace {

// A paragraph as HTML, its changed characters on the given background.
QString paragraphHtml(const ComparedParagraph& p, const char* colour) {
  QString html;
  int at = 0;
  // Escaping each piece keeps characters such as < and & in the article from being read as markup.
  auto plain = [&](int from, int to) {
    html += toQString(std::string_view(p.text).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)))
                .toHtmlEscaped();
  };
  // The changed ranges are taken in order as byte offsets into p.text. The text between them is
  // written plain and each range goes inside a span: for "abcdef" with one range {1, 2} the result
  // is a<span…>bc</span>def.
  for (const ByteRange& r : p.changed) {
    plain(at, r.begin);
    html += QStringLiteral("<span style=\"background-color:%1\">").arg(QLatin1String(colour));
    plain(r.begin, r.begin + r.length);
    html += QStringLiteral("</span>");
    at = r.begin + r.length;
  }
  // The tail after the last range, or the whole text when nothing changed.
  plain(at, static_cast<int>(p.text.size()));
  return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

QString comparisonHtml(const RewriteComparison& c) {
  QString html = QStringLiteral(
      "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\" border=\"1\" style=\"border-collapse:collapse\">"
      "<tr><th width=\"50%\">原文</th><th width=\"50%\">伪原创</th></tr>");
  // One table row per comparison row. A cell may hold several paragraphs, so one original
  // paragraph can face more or fewer rewritten ones.
  for (const ComparisonRow& row : c.rows) {
    html += QStringLiteral("<tr><td valign=\"top\">");
    for (const ComparedParagraph& p : row.original) html += paragraphHtml(p, "#ffd6d6");
    html += QStringLiteral("</td><td valign=\"top\">");
    for (const ComparedParagraph& p : row.rewritten) html += paragraphHtml(p, "#c8f0c8");
    html += QStringLiteral("</td></tr>");
  }
  return html + QStringLiteral("</table>");
}

}  // namespace

RewriteReviewWindow::RewriteReviewWindow(const EditorState& state, QWidget* parent)
    : QDialog(parent), summary_(new QLabel(this)), view_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("CompareWindow"));
  setWindowTitle(QStringLiteral("逐字文章对比"));
  resize(900, 600);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setWordWrap(true);
  view_->setObjectName(QStringLiteral("comparison"));
  view_->setOpenLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(view_, 1);

  // Only when both texts are empty; if just one is, the comparison still runs.
  if (state.originalText.empty() && state.rewrittenText.empty()) {
    // Nothing to compare yet: a small window that says what the comparison shows and how to
    // get one, instead of an empty 900 × 600 one.
    summary_->setText(
        QStringLiteral("逐字文章对比把最近一次伪原创前的原文和改写后的文章逐段并排列出，标出改动的字，"
                       "并算出改动了多少。\n\n还没有伪原创过：先在编辑框里放好文章，用菜单“伪原创”中的"
                       "“伪原创免费一”或“伪原创免费二”改写，再来逐字对比。"));
    summary_->setMinimumWidth(360);
    view_->hide();
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(420, 190);
    return;
  }
  const RewriteComparison c = compareRewrite(state.originalText, state.rewrittenText);
  summary_->setText(toQString(changeShareText(c)));
  view_->setHtml(comparisonHtml(c));
}

void openRewriteReviewWindow(const Environment&, EditorContext& ctx, QWidget* parent) {
  // The window lives on the stack and exec blocks until it closes. fitToScreen runs first so the
  // 900 × 600 size is cut to the screen before the window shows.
  RewriteReviewWindow window(ctx.state, parent);
  fitToScreen(&window);
  window.exec();
}

}  // namespace mofa
