// ForbiddenWordsWindow: 违禁词检测 beside the main window (non-modal). A check reads the word
// list (违禁词.txt in the program directory, written with its defaults on first use), marks
// every occurrence in the edit box and lists the words found: word, occurrences, lines,
// suggestion. A double-click on a row selects the word's next occurrence in the document;
// 全部替换 replaces every occurrence that has a suggestion as one undo step and checks again;
// 编辑词库 opens the list file in the desktop's text editor.
//
// The marks go when the document changes (the list then says the check is out of date) or
// when the check is turned off (the menu item again, or closing this window). Every decision
// is made by the core (tools/forbidden_words.h); this window only shows it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "tools/forbidden_words.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace mofa {

class ForbiddenWordsWindow : public QDialog {
  Q_OBJECT

 public:
  // Opens a file in the desktop's default program; false when it could not.
  using OpenFileFunction = std::function<bool(const std::string& path)>;

  // env, ctx and editor (the document's widget, where the marks are drawn) must outlive the
  // window. stopped runs when the check is turned off from the window (it is closed).
  ForbiddenWordsWindow(const Environment& env, EditorContext& ctx, QPlainTextEdit* editor, OpenFileFunction openFile,
                       std::function<void()> stopped, QWidget* parent = nullptr);

  // Checks the document now: true when the list could be read (the marks and rows then show
  // what was found, none included); false after a message saying why not, nothing marked.
  bool runCheck();
  // Removes the marks and hides the window.
  void stop();

  // The actions of the controls.
  void selectNextOccurrence(int row);  // double-click on a row
  void replaceAll();                   // 全部替换
  void editList();                     // 编辑词库

  QTreeWidget* list() const { return list_; }
  QLabel* summary() const { return summary_; }
  QPushButton* replaceButton() const { return replace_; }
  QPushButton* editButton() const { return edit_; }
  // The document ranges marked now, in the edit box's characters.
  const std::vector<BoxRange>& marks() const { return ranges_; }
  std::string listPath() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void documentChanged();
  void clearMarks();

  Environment env_;
  EditorContext& ctx_;
  QPlainTextEdit* editor_;
  OpenFileFunction openFile_;
  std::function<void()> stopped_;
  QTreeWidget* list_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* edit_ = nullptr;

  ForbiddenWordList words_;
  std::vector<ForbiddenOccurrence> occurrences_;
  std::vector<BoxRange> ranges_;
  std::vector<ForbiddenWordRow> rows_;
  std::vector<std::size_t> nextOfRow_;  // the occurrence a row's next double-click selects
  Text checkedText_;                    // the document the marks belong to
  bool marking_ = false;
};

}  // namespace mofa
