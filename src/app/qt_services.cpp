#include "app/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

#include "app/qt_text.h"
#include "app/tool_window.h"

namespace mofa {
namespace {

// The title of a box that brings none of its own: the title of the tool window it is over, or
// the product's name over the main window (whose title holds the document's path) and where
// there is no window; never the program's file name.
QString boxTitle(const Text& title, QWidget* parent) {
  if (!title.empty()) return toQString(title);
  QWidget* window = parent ? parent->window() : nullptr;
  if (window && !window->inherits("QMainWindow") && !window->windowTitle().isEmpty()) return window->windowTitle();
  return productName();
}

// The filter of the file dialog: text files first, then everything.
const QString& fileFilter() {
  static const QString f = QStringLiteral("文本文件(*.txt);;所有文件(*)");
  return f;
}

}  // namespace

Text QtClipboard::text() const { return fromQString(QApplication::clipboard()->text()); }

bool QtClipboard::hasText() const {
  const QMimeData* m = QApplication::clipboard()->mimeData();
  return m && m->hasText() && !m->text().isEmpty();
}

void QtClipboard::setText(const Text& text) { QApplication::clipboard()->setText(toQString(text)); }

void QtClipboard::clear() { QApplication::clipboard()->clear(); }

MessageAnswer QtDialogs::message(const Text& text, const Text& title, MessageIcon icon, MessageButtons buttons) {
  QMessageBox box(parent_);
  box.setText(toQString(text));
  box.setWindowTitle(boxTitle(title, parent_));
  switch (icon) {
    case MessageIcon::None:
      break;
    case MessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case MessageIcon::Exclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  if (buttons == MessageButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the box's close button give the escape button's answer. Left to itself the box
    // takes No for it, which would discard a document the writer only meant to look at again;
    // a hidden Cancel button makes a dismissal no answer at all.
    QAbstractButton* dismiss = box.addButton(QMessageBox::Cancel);
    dismiss->hide();
    box.setEscapeButton(dismiss);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  int r = box.exec();
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  if (r == QMessageBox::Yes) return MessageAnswer::Yes;
  return r == QMessageBox::No ? MessageAnswer::No : MessageAnswer::Cancel;
}

std::optional<Text> QtDialogs::input(const Text& title, const Text& prompt, const Text& initial) {
  bool ok = false;
  QString s = QInputDialog::getText(parent_, boxTitle(title, parent_), toQString(prompt), QLineEdit::Normal,
                                    toQString(initial), &ok);
  if (!ok) return std::nullopt;
  return fromQString(s);
}

std::optional<std::string> QtDialogs::openFile(const std::string& initialDirectory) {
  QString path = QFileDialog::getOpenFileName(parent_, QString(), pathToQString(initialDirectory), fileFilter());
  if (path.isEmpty()) return std::nullopt;
  return pathFromQString(path);
}

std::optional<std::string> QtDialogs::saveFile(const std::string& initialDirectory, const std::string& proposedName) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(fileFilter());
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setDirectory(pathToQString(initialDirectory));
  dialog.selectFile(pathToQString(proposedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return pathFromQString(dialog.selectedFiles().first());
}

}  // namespace mofa
