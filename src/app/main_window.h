// The editor's main window: the document's edit box, the toolbar, the menus, the status
// line, the announcement panel, the hidden translation panel and the drop surface. It only
// adapts widgets: every command is a function in the core, reached through the EditorContext
// this window provides.
//
// Its menus, accelerators, toolbar and context menu come from the command table
// (app/command_table.h); what each command does is the handler bound to its id in
// MainWindow::bindCommands(). A feature window is wired in there with one line, for example
//   {CommandId::Collect, [this] { openCollectWindow(env_, context_, this); }},
// in place of the notYetBuilt entry, or from outside with setCommandHandler().
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/qt_edit_box.h"
#include "app/qt_services.h"
#include "editor/chinese_conversion.h"
#include "editor/command_id.h"
#include "editor/editor_context.h"
#include "editor/main_window_layout.h"
#include "platform/environment.h"
#include "platform/program_starter.h"
#include "speech/speech_session.h"
#include "update/update_check.h"

class QAction;
namespace mofa {
class ForbiddenWordsWindow;
class RewriteController;
}  // namespace mofa
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolBar;

namespace mofa {

class MainWindow : public QMainWindow, public EditorWindow, public AnnouncementView {
  Q_OBJECT

 public:
  using CommandHandler = std::function<void()>;

  // env is what the window's commands reach the outside world through; its services must
  // outlive the window. dialogs answers the window's questions; null means real dialog boxes
  // (tests pass a fake).
  explicit MainWindow(const Environment& env, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up steps once the window exists: show it, start the update check (which fills
  // the announcement panel when the server answers, without holding the window up), and load
  // the file named by the first argument (the program path excluded) when it is not empty.
  void start(const QStringList& arguments);

  const Environment& environment() const { return env_; }
  EditorContext& context() { return context_; }
  EditorState& state() { return state_; }
  QtEditBox& editBox() { return box_; }
  QPlainTextEdit* editor() const { return editor_; }
  QPlainTextEdit* announcementBox() const { return announcementText_; }
  QLabel* statusLabel() const { return status_; }
  QTimer* clipboardTimer() const { return timer_; }
  // What choosing the command does, from its menu item, its accelerator or its toolbar
  // button alike. Replaces the handler bound before; an empty handler unbinds it.
  void setCommandHandler(CommandId id, CommandHandler handler);
  bool hasCommandHandler(CommandId id) const;
  // The commands of the table that have no handler; empty in a window that is complete.
  std::vector<CommandId> commandsWithoutHandler() const;
  // Runs the command's handler, as choosing the command does (a command without one says it
  // is not built yet).
  void runCommand(CommandId id);
  // The handler of the commands whose feature is still to come: it says so in the status line.
  void notYetBuilt(CommandId id);

  // The menu item of a command, or null when it has none.
  QAction* menuAction(CommandId id) const;
  // The menu item with this caption (e.g. "保存"), or null.
  QAction* menuAction(const QString& caption) const;
  // The toolbar button of a command, or null when it has none.
  QAction* toolbarAction(CommandId id) const;
  // The toolbar button at this index (separators give null).
  QAction* toolbarAction(int index) const;
  // Clicks the toolbar button at index.
  void clickToolbar(int index);
  // Loads a dropped file, after the close question when there are unsaved changes.
  void dropFile(const QString& path);
  // The window's controls as they are now laid out.
  MainWindowGeometry currentGeometry() const;
  // Applies the resize rule for a client area of width x height.
  void layoutClientArea(int width, int height);
  // The room the status line's current text needs; nothing while it is hidden.
  StatusSize statusSize() const;

  // EditorWindow
  void setStatus(const Text& text) override;
  void setStatusVisible(bool visible) override;
  void setTitle(const Text& title) override;
  bool menuChecked(CommandId command) const override;
  void setMenuChecked(CommandId command, bool checked) override;
  void setToolbarPressed(CommandId command, bool pressed) override;
  void setTimerPeriod(int milliseconds) override;
  void setAlwaysOnTop(bool onTop) override;

  // AnnouncementView: may be called from any thread (the update check's); the text reaches
  // the announcement box on the window's own thread.
  void setAnnouncementText(const Text& text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void bindCommands();
  void buildMenus();
  void buildToolbar();
  void buildTranslationPanel();
  void quit();
  void openSpeech();
  void convertChinese(ChineseConversion conversion);
  void toggleForbiddenWordCheck();
  void applyGeometry(const MainWindowGeometry& g);

  Environment env_;
  std::unique_ptr<QtDialogs> ownDialogs_;
  Dialogs* dialogs_;
  QtClipboard clipboard_;
  EditorState state_;

  QWidget* client_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;            // 超级编辑框1
  QLabel* status_ = nullptr;                    // 标签1
  QGroupBox* announcement_ = nullptr;           // 分组框1
  QPlainTextEdit* announcementText_ = nullptr;  // 编辑框1
  QFrame* dropSurface_ = nullptr;               // 外形框1
  QToolBar* toolbar_ = nullptr;                 // 工具条1
  QTimer* timer_ = nullptr;                     // 时钟1
  QMenu* editMenu_ = nullptr;

  QtEditBox box_;
  EditorContext context_;
  // After the context it works on, so it is destroyed (its worker stopped) first.
  std::unique_ptr<RewriteController> rewrite_;
  // The run's one speech session over the environment's engine, made on the first 语音生成:
  // a session a synthesis leaves open is ended by the next synthesis, in whichever window.
  std::unique_ptr<SpeechSession> speechSession_;
  std::vector<CommandHandler> handlers_;  // by CommandId
  std::map<CommandId, QAction*> menuActions_;
  std::map<CommandId, QAction*> toolbarButtons_;
  std::vector<QAction*> toolbarActions_;            // by slot; null for a separator
  bool closing_ = false;                            // 退出 already asked its question
  ForbiddenWordsWindow* forbiddenWords_ = nullptr;  // made on the first 违禁词检测; a child

  SystemProgramStarter updaterStarter_;
  // Declared last so it is stopped (and its thread joined) before anything it reports to.
  UpdateCheckWorker updateWorker_;
};

}  // namespace mofa
