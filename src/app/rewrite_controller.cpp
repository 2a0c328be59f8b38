/*
 * Builds the hidden translation panel and runs rewrites for the main window. QtTranslationPanel
 * reuses or creates its controls under the window and reaches every one of them by object name.
 * RewriteController passes each menu command to RewriteDriver. When a rewrite starts, it makes the
 * document read-only and shows a progress dialog. Reports from the rewrite's thread are queued
 * onto this object's thread, and each one is dropped once the driver is no longer busy. A finish
 * report first unlocks the document and hides the dialog, then gives the result back to the
 * driver.
 */
#include "app/rewrite_controller.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>

#include "app/qt_text.h"
#include "app/rewrite_review_window.h"
#include "editor/edit_box.h"

namespace mofa {
namespace {

// Searches all of root's descendants, not just its direct children, for the first one with this
// object name; gives null when there is none.
template <class T>
T* child(QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromUtf8(name));
}

// Sets the object name so that child() can find the widget again later; the panel takes ownership
// through setParent.
template <class T>
T* placed(QWidget* panel, const char* name, int x, int y, int w, int h, T* widget) {
  widget->setParent(panel);
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// The panel's two content boxes convert with toBoxCharacters instead of toQString; fromBox is the
// matching conversion for reading them back.
QString boxText(const Text& text) {
  const std::u16string u = toBoxCharacters(text);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

Text fromBox(const QString& s) {
  return fromBoxCharacters(
      std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

// Clears the list first so that filling it again replaces the items instead of adding to them.
void fillCombo(QComboBox* box, const TextList& names, int selected) {
  box->clear();
  for (const Text& name : names) box->addItem(toQString(name));
  box->setCurrentIndex(selected);
}

// Any index outside the list, including the -1 of an empty selection, gives empty Text instead of
// reading past the end.
Text comboItem(const QComboBox* box, int index) {
  return index >= 0 && index < box->count() ? fromQString(box->itemText(index)) : Text();
}

}  // namespace

// An existing group is reused as it is; in both cases the controls are then found by the same
// names, so a reused group must name its children that way.
QtTranslationPanel::QtTranslationPanel(QWidget* root) {
  group_ = child<QGroupBox>(root, "收费伪原创");
  if (!group_) {
    // The panel lives above the window's top edge for the whole run; the user never sees it.
    group_ = new QGroupBox(QStringLiteral("收费伪原创"), root);
    group_->setObjectName(QStringLiteral("收费伪原创"));
    // The negative y places the group 800 pixels above the window's top edge.
    group_->setGeometry(520, -800, 640, 480);
    placed(group_, "FromLanguage", 80, 10, 128, 20, new QComboBox);
    placed(group_, "ToLanguage", 80, 34, 128, 20, new QComboBox);
    placed(group_, "FromContent", 8, 56, 200, 256, new QPlainTextEdit);
    placed(group_, "ToContent", 240, 8, 200, 272, new QPlainTextEdit);
    placed(group_, "密钥", 184, 320, 296, 24, new QLineEdit);
    placed(group_, "AppID", 152, 376, 296, 24, new QLineEdit);
    placed(group_, "Set", 64, 376, 80, 32, new QPushButton(QStringLiteral("Set")));
    placed(group_, "Translate", 288, 280, 216, 32, new QPushButton(QStringLiteral("翻译")));
  }
  from_ = child<QComboBox>(group_, "FromLanguage");
  to_ = child<QComboBox>(group_, "ToLanguage");
  fromContent_ = child<QPlainTextEdit>(group_, "FromContent");
  toContent_ = child<QPlainTextEdit>(group_, "ToContent");
  appId_ = child<QLineEdit>(group_, "AppID");
  secretKey_ = child<QLineEdit>(group_, "密钥");
  set_ = child<QPushButton>(group_, "Set");
  secretKey_->setEchoMode(QLineEdit::Password);  // a secret is never shown in the clear
}

void QtTranslationPanel::setAppIdText(const Text& text) { appId_->setText(toQString(text)); }
void QtTranslationPanel::setSecretKeyText(const Text& text) { secretKey_->setText(toQString(text)); }
void QtTranslationPanel::setFromLanguages(const TextList& names, int selected) { fillCombo(from_, names, selected); }
void QtTranslationPanel::setToLanguages(const TextList& names, int selected) { fillCombo(to_, names, selected); }
Text QtTranslationPanel::fromLanguage(int index) const { return comboItem(from_, index); }
Text QtTranslationPanel::toLanguage(int index) const { return comboItem(to_, index); }
void QtTranslationPanel::setFromContent(const Text& text) { fromContent_->setPlainText(boxText(text)); }
void QtTranslationPanel::setToContent(const Text& text) { toContent_->setPlainText(boxText(text)); }
Text QtTranslationPanel::toContent() const { return fromBox(toContent_->toPlainText()); }

// The panel is found or built under parent. editor_ stays null when parent has no 超级编辑框1, so
// started() and ended() check it before use.
RewriteController::RewriteController(const Environment& env, EditorContext& ctx, QWidget* parent,
                                     StatusSetter setStatus)
    : env_(env),
      ctx_(ctx),
      parent_(parent),
      setStatus_(std::move(setStatus)),
      client_(env),
      panel_(parent),
      editor_(child<QPlainTextEdit>(parent, "超级编辑框1")) {
  if (!setStatus_) setStatus_ = [this](const Text& text) { ctx_.window.setStatus(text); };
  // The driver reports back through this object's private RewriteView base and writes status
  // through the same setter.
  driver_ = std::make_unique<RewriteDriver>(env_, ctx_, static_cast<RewriteView&>(*this), setStatus_);
  connect(panel_.setButton(), &QPushButton::clicked, this,
          [this] { storeBuiltInCredentials(client_, env_, ctx_.dialogs); });
}

// The driver is stopped before the dialog is deleted, so a running rewrite ends before any widget
// it reports to goes away; progress_ may be null here.
RewriteController::~RewriteController() {
  driver_->stop();
  delete progress_;
}

void RewriteController::loadTranslationPanel() {
  loadClientSettings(client_, env_, panel_);
  fillLanguageLists(client_, panel_);
}

// The progress dialog appears only when the driver has actually started; the unit names what is
// counted, lines here and requests for the paid rewrite.
void RewriteController::rewriteFreeOne() {
  if (driver_->rewriteFreeOne()) started(QStringLiteral("行"));
}

void RewriteController::rewriteFreeTwo() {
  if (driver_->rewriteFreeTwo()) started(QStringLiteral("行"));
}

void RewriteController::rewriteByApi() {
  if (driver_->rewriteByApi(client_, panel_)) started(QStringLiteral("次请求"));
}

// While a rewrite runs, neither text is swapped in.
void RewriteController::showOriginalText() {
  if (!driver_->busy()) driver_->showOriginalText();
}

void RewriteController::showRewrittenText() {
  if (!driver_->busy()) driver_->showRewrittenText();
}

void RewriteController::openReview() { openRewriteReviewWindow(env_, ctx_, parent_); }

std::vector<std::pair<QString, std::function<void()>>> RewriteController::commands() {
  return {
      {QStringLiteral("伪原创收费"), [this] { rewriteByApi(); }},
      {QStringLiteral("伪原创免费一"), [this] { rewriteFreeOne(); }},
      {QStringLiteral("伪原创免费二"), [this] { rewriteFreeTwo(); }},
      {QStringLiteral("显示原文"), [this] { showOriginalText(); }},
      {QStringLiteral("显示伪原创"), [this] { showRewrittenText(); }},
      {QStringLiteral("逐字文章对比"), [this] { openReview(); }},
  };
}

QProgressDialog* RewriteController::progressWindow() const { return progress_; }

// Only relabels the dialog; it stays visible until the rewrite's finish report calls ended().
void RewriteController::cancel() {
  driver_->cancel();
  if (progress_) progress_->setLabelText(QStringLiteral("正在取消……"));
}

// The dialog is made once and reused for every later rewrite; each start resets its range, value,
// unit and label.
void RewriteController::started(const QString& unit) {
  if (editor_) editor_->setReadOnly(true);
  if (!progress_) {
    progress_ = new QProgressDialog(parent_);
    progress_->setObjectName(QStringLiteral("伪原创进度"));
    progress_->setWindowTitle(QStringLiteral("伪原创"));
    progress_->setWindowModality(Qt::NonModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    progress_->setCancelButtonText(QStringLiteral("取消"));
    // The dialog hides itself when 取消 is pressed; it stays up until the rewrite has stopped.
    disconnect(progress_, &QProgressDialog::canceled, progress_, &QProgressDialog::cancel);
    connect(progress_, &QProgressDialog::canceled, this, [this] { cancel(); });
  }
  // A 0..0 range shows a busy indicator instead of a percentage.
  progress_->setRange(0, 0);  // busy until the first report gives the count
  progress_->setValue(0);
  // The unit is kept as a dynamic property because rewriteProgress reads it on a later, queued
  // call.
  progress_->setProperty("unit", unit);
  progress_->setLabelText(QStringLiteral("伪原创中……"));
  progress_->show();
}

void RewriteController::ended() {
  if (editor_) editor_->setReadOnly(false);
  if (progress_) progress_->hide();
}

// Called on the rewrite's thread. The values are copied into the lambda because the caller's
// statusText may be gone before the queued call runs. For example, done 3, total 10 and unit 行
// give the label "已完成 3 / 10 行".
void RewriteController::rewriteProgress(int done, int total, const Text& statusText) {
  QMetaObject::invokeMethod(
      this,
      [this, done, total, statusText] {
        // A report that arrives after the driver is no longer busy would reopen or relabel a
        // finished run, so it is dropped.
        if (!driver_->busy()) return;
        if (!statusText.empty()) setStatus_(statusText);
        if (!progress_) return;
        progress_->setRange(0, total);
        progress_->setValue(done);
        progress_->setLabelText(
            QStringLiteral("已完成 %1 / %2 %3").arg(done).arg(total).arg(progress_->property("unit").toString()));
      },
      Qt::QueuedConnection);
}

void RewriteController::freeRewriteFinished(const FreeRewriteResult& result) {
  QMetaObject::invokeMethod(
      this,
      [this, result] {
        // The busy check makes a second finish report do nothing; the document is unlocked and the
        // dialog hidden before the driver takes the result.
        if (!driver_->busy()) return;
        ended();
        driver_->finishFreeRewrite(result);
      },
      Qt::QueuedConnection);
}

void RewriteController::apiRewriteFinished(const ApiRewriteOutcome& outcome) {
  QMetaObject::invokeMethod(
      this,
      [this, outcome] {
        // Same order as the free rewrite; the panel is passed along so the driver can read or fill
        // it while finishing.
        if (!driver_->busy()) return;
        ended();
        driver_->finishApiRewrite(outcome, panel_);
      },
      Qt::QueuedConnection);
}

}  // namespace mofa
