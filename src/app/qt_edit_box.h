// The document's edit box: the EditBox interface over a QPlainTextEdit.
//
// Line breaks: the widget keeps paragraphs; the box reports them as CR LF and takes CR LF, a
// lone CR or a lone LF as one break each, as the editor's commands expect. Replacing the
// content goes through one edit block, so Ctrl+Z brings the previous text back.
//
// The box keeps the document as content() last gave it (or as the program last set it) until
// the widget's text changes, so a command reads a large article for nothing, and replacing the
// document changes only the lines that differ: a clean-up of a 10 MB article costs what it
// changes, not a conversion of the whole text out of the widget and back.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <string>

#include "editor/edit_box.h"

namespace mofa {

class QtEditBox : public EditBox {
 public:
  explicit QtEditBox(QPlainTextEdit* editor);
  ~QtEditBox() override;
  QtEditBox(const QtEditBox&) = delete;
  QtEditBox& operator=(const QtEditBox&) = delete;

  QPlainTextEdit* widget() const { return editor_; }

  // A large opened document goes into the widget a part at a time from the event loop, the
  // first screen at once: the window shows the file without waiting for the rest, and stays
  // answerable while it comes. content() answers from the whole text meanwhile; whatever
  // changes the document or asks the widget about it through the box, any command of the
  // window, and any key, click or drop in the widget first puts the rest in.
  bool loading() const { return loadedTo_ < loadingEnd_; }
  void finishLoading() const;

  Text content() const override;
  SharedText sharedContent() const override;
  void setContent(Text text) override;
  void openContent(Text text, bool plainCharacters) override;
  bool modified() const override;

  void setSelectionStart(int position) override;
  int selectionLength() const override;
  void setSelectionLength(int length) override;
  Text selectedText() const override;
  void setSelectedText(const Text& text) override;

  int displayLineCount() override;
  Text displayLineText(int index) override;
  std::vector<Text> displayLines() override;
  int lineStart(int index) override;
  int caretLine() override;
  DisplayLine caretDisplayLine() override;

  void clearSelection() override;
  void cut() override;
  void copy() override;
  void paste() override;
  void undo() override;
  void pasteOverAll(Text text) override;

  bool wordWrap() const override;
  void setWordWrap(bool on) override;
  void setFont(const FontSpec& font) override;

  void simulateKeys(const std::vector<Key>& keys) override;

 private:
  // The block and line within it of a display line; false for a bad index.
  bool locateDisplayLine(int index, class QTextBlock& block, int& lineInBlock);

  // Replaces what differs between the widget's characters and text, in the open edit block;
  // says whether text reads back from the widget as it is.
  bool replaceChanged(const Text& text);
  // Replaces the document by text as one undo step (nothing when it is the same) and keeps
  // what the widget then holds as the document's copy.
  void replaceAll(Text text);

  // Puts the next part of the document being opened into the widget.
  void loadNextPart();
  // Appends the text being opened up to byte end to the widget's document, recording nothing
  // to undo: it belongs to the opened file.
  void appendPending(size_t end) const;
  // The text being opened: the kept copy when that is the text itself.
  const std::string& loadingText() const;
  // Forgets the text being opened.
  void stopLoading() const;

  QPlainTextEdit* editor_;
  // The text being opened, when not the kept copy; its bytes from loadedTo_ to loadingEnd_ are
  // not in the widget yet.
  mutable std::string loadingText_;
  mutable bool loadingFromCache_ = false;
  mutable size_t loadedTo_ = 0, loadingEnd_ = 0;
  mutable bool appending_ = false;
  // Children of the widget, whichever of the two goes first.
  QPointer<QTimer> loader_;
  QPointer<QObject> inputWatch_;
  // The document as content() gives it; valid until the widget's text changes.
  mutable SharedText cache_;
  mutable bool cacheValid_ = false;
  // Whether the kept copy reads back from the widget as it is (see readsBackAsIs).
  mutable bool cacheAsIs_ = false;
  QMetaObject::Connection watch_;
};

}  // namespace mofa
