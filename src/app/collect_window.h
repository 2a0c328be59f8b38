// The collection window (采集文章), opened modally by the 文件 menu's 采集: an article address,
// pre-filled with a sample, and a button that replaces the document with the article's text.
// The page is fetched off the window's thread; closing the window abandons it.
#pragma once

#include <QDialog>
#include <memory>

#include "app/qt_services.h"
#include "editor/editor_context.h"
#include "platform/environment.h"
#include "tools/article_collection.h"

class QLineEdit;
class QPushButton;

namespace mofa {

class CollectWindow : public QDialog, public CollectView {
  Q_OBJECT

 public:
  // document receives the article. dialogs answers the window's messages; null means real
  // message boxes over this window (tests pass a fake). document, dialogs and env's services
  // must outlive the window.
  CollectWindow(const Environment& env, EditBox& document, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~CollectWindow() override;

  QLineEdit* addressBox() const { return address_; }
  QPushButton* collectButton() const { return button_; }
  void done(int result) override;

  // CollectView
  void setCollecting(bool busy) override;
  void replaceDocument(const Text& text) override;
  void showMessage(const Text& text) override;

 private:
  EditBox& document_;
  std::unique_ptr<QtDialogs> ownDialogs_;  // message boxes over this window, unless a test gives its own
  Dialogs& dialogs_;
  QLineEdit* address_ = nullptr;   // 编辑框1
  QPushButton* button_ = nullptr;  // 按钮1
  ArticleCollector collector_;     // last: its worker stops before the controls go
};

// Opens the collection window modally over parent and returns when it is closed.
void openCollectWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
