#include "app/main_window.h"

#include "app/collect_window.h"
#include "app/forbidden_words_window.h"
#include "app/history_window.h"
#include "app/keyword_window.h"
#include "app/local_duplicate_window.h"
#include "app/md5_changer_window.h"
#include "app/originality_window.h"
#include "app/rewrite_controller.h"
#include "app/speech_window.h"
#include "app/tool_window.h"
#include "app/video_link_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/command_table.h"
#include "app/qt_text.h"
#include "editor/chinese_conversion.h"
#include "editor/document_commands.h"
#include "editor/editing_commands.h"
#include "editor/tool_commands.h"
#include "platform/settings.h"

namespace mofa {
namespace {

QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }
QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
Rect fromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// A small drawn image for a toolbar button: a coloured tile with the button's first character.
// It stands in where the desktop's icon theme has no image for the button.
QIcon toolbarIcon(int index, const QString& caption) {
  static const QColor colours[] = {QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0), QColor(0x6A, 0x1B, 0x9A),
                                   QColor(0xC6, 0x28, 0x28), QColor(0xEF, 0x6C, 0x00), QColor(0x00, 0x83, 0x8F)};
  QPixmap pm(16, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colours[index % 6]);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 14), 3, 3);
  QFont f = p.font();
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, caption.left(1));
  return QIcon(pm);
}

// 插入分割线's picture where the theme has none: lines of text above and below a bold rule
// across the whole width, which is what the command puts into the document.
QIcon separatorLineIcon() {
  QPixmap pm(16, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x70, 0x70, 0x70));
  for (int y : {1, 4}) p.drawRect(QRect(2, y, 12, 1));
  for (int y : {10, 13}) p.drawRect(QRect(2, y, y == 13 ? 8 : 12, 1));
  p.setBrush(QColor(0x15, 0x65, 0xC0));
  p.drawRect(QRect(0, 6, 16, 2));
  return QIcon(pm);
}

// The window's icon: the 墨 of the product's name on an ink-blue tile.
QIcon productIcon() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1F, 0x3A, 0x5F));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  QFont f = p.font();
  f.setPixelSize(40);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("墨"));
  return QIcon(pm);
}

bool localFileOf(const QMimeData* mime, QString& path) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) {
      path = url.toLocalFile();
      return true;
    }
  return false;
}

}  // namespace

MainWindow::MainWindow(const Environment& env, Dialogs* dialogs, QWidget* parent)
    : QMainWindow(parent),
      env_(env),
      ownDialogs_(dialogs ? nullptr : std::make_unique<QtDialogs>(this)),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()),
      editor_(new QPlainTextEdit),
      box_(editor_),
      context_{box_, clipboard_, *dialogs_, *this, env_.clock, env_.files, state_},
      handlers_(kCommandCount) {
  setObjectName(QStringLiteral("MainWindow"));
  setGeometry(50, 50, 1077, 522);
  setWindowIcon(productIcon());
  setWindowTitle(toQString(designTitle(env_.settings().endpoint("vendor_site"))));
  buildControls();
  buildTranslationPanel();
  // The rewriting finds the translation panel and the edit box by their names.
  rewrite_ = std::make_unique<RewriteController>(env_, context_, this);
  bindCommands();
  buildMenus();
  buildToolbar();
  applyGeometry(designGeometry());
}

MainWindow::~MainWindow() {
  updateWorker_.stop();
  // The list window watches the edit box: it goes before the box does.
  delete forbiddenWords_;
}

void MainWindow::buildControls() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);
  client_->installEventFilter(this);

  dropSurface_ = new QFrame(client_);
  dropSurface_->setObjectName(QStringLiteral("外形框1"));
  dropSurface_->setAcceptDrops(true);
  dropSurface_->installEventFilter(this);

  editor_->setParent(client_);
  editor_->setObjectName(QStringLiteral("超级编辑框1"));
  editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  editor_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { editMenu_->popup(editor_->mapToGlobal(pos)); });
  // A file dropped on the edit box opens like one dropped on the surface behind it; dropped
  // text keeps the edit box's own behaviour.
  editor_->viewport()->installEventFilter(this);

  status_ = new QLabel(client_);
  status_->setObjectName(QStringLiteral("标签1"));
  status_->installEventFilter(this);

  announcement_ = new QGroupBox(QStringLiteral("公告& 资源"), client_);
  announcement_->setObjectName(QStringLiteral("分组框1"));
  auto* version = new QLabel(QStringLiteral("当前版本：v3.0"), announcement_);
  version->setObjectName(QStringLiteral("标签2"));
  version->setGeometry(8, 20, 168, 16);
  const QString site = pathToQString(env_.settings().endpoint("vendor_site"));
  auto* link = new QLabel(announcement_);
  link->setObjectName(QStringLiteral("超级链接框1"));
  link->setText(QStringLiteral("<a href=\"%1\">官方网站：%1</a>").arg(site.toHtmlEscaped()));
  link->setOpenExternalLinks(true);
  link->setGeometry(6, 37, 160, 24);
  announcementText_ = new QPlainTextEdit(announcement_);
  announcementText_->setObjectName(QStringLiteral("编辑框1"));
  announcementText_->setGeometry(3, 105, 176, 108);
  announcementText_->setReadOnly(true);

  dropSurface_->lower();

  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("时钟1"));
  connect(timer_, &QTimer::timeout, this, [this] { clipboardMonitorStep(context_); });
}

void MainWindow::buildTranslationPanel() {
  // The translation client keeps its settings and language lists in these controls; the
  // panel sits above the client area, out of sight, for the whole run.
  auto* panel = new QGroupBox(QStringLiteral("收费伪原创"), client_);
  panel->setObjectName(QStringLiteral("收费伪原创"));
  panel->setGeometry(520, -800, 640, 480);
  auto place = [panel](QWidget* w, const char* name, int x, int y, int width, int height) {
    w->setParent(panel);
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
  };
  place(new QComboBox, "FromLanguage", 80, 10, 128, 20);
  place(new QComboBox, "ToLanguage", 80, 34, 128, 20);
  place(new QPlainTextEdit, "FromContent", 8, 56, 200, 256);
  place(new QPlainTextEdit, "ToContent", 240, 8, 200, 272);
  place(new QLineEdit, "密钥", 184, 320, 296, 24);
  place(new QLineEdit, "AppID", 152, 376, 296, 24);
  place(new QPushButton(QStringLiteral("Set")), "Set", 64, 376, 80, 32);
  place(new QPushButton(QStringLiteral("翻译")), "Translate", 288, 280, 216, 32);
}

void MainWindow::bindCommands() {
  using enum CommandId;
  // Items that the product shows without an action: choosing them does nothing.
  auto noAction = [] {};
  const std::pair<CommandId, CommandHandler> handlers[] = {
      {NewDocument, [this] { newDocument(context_); }},
      {Collect, [this] { openCollectWindow(env_, context_, this); }},
      {OpenDocument, [this] { openDocument(context_); }},
      {SaveDocument, [this] { saveDocument(context_); }},
      {SaveWrapped, [this] { saveWrapped(context_); }},
      {Quit, [this] { quit(); }},

      {ShowOriginalText, [this] { rewrite_->showOriginalText(); }},
      {ShowRewrittenText, [this] { rewrite_->showRewrittenText(); }},
      {Cut, [this] { box_.cut(); }},
      {Copy, [this] { box_.copy(); }},
      {Paste, [this] { box_.paste(); }},
      {UndoByKeys, [this] { undoByKeys(context_); }},
      {DeleteSelectionOrNext, [this] { deleteSelectionOrNext(context_); }},
      {SelectAll, [this] { selectAll(context_); }},
      {FindReplace, [this] { findAndReplaceCommand(context_); }},
      {EnlargeFont, [this] { enlargeFont(context_); }},
      {IndentFirstLines, [this] { indentFirstLinesCommand(context_); }},
      {InsertBlankLines, [this] { insertBlankLinesCommand(context_); }},
      {DeleteCurrentLine, [this] { deleteCurrentLine(context_); }},
      {TrimAllLines, [this] { trimAllLinesCommand(context_); }},
      {DeleteBlankLines, [this] { deleteBlankLinesCommand(context_); }},
      {DeleteAllOccurrences, [this] { deleteAllOccurrencesCommand(context_); }},
      {JoinSelectedLines, [this] { joinSelectedLines(context_); }},

      {SelectAllAndCopy, [this] { selectAllAndCopy(context_); }},
      {InsertSeparatorLine, [this] { insertSeparatorLine(context_); }},
      {InsertDate, [this] { insertDate(context_); }},
      {InsertTime, [this] { insertTime(context_); }},
      {HardBreakLines, [this] { hardBreakLines(context_); }},
      {StartClipboardMonitor, [this] { startClipboardMonitor(context_); }},
      {StopClipboardMonitor, [this] { stopClipboardMonitor(context_); }},
      {ToHalfWidth, [this] { toHalfWidthCommand(context_); }},
      {ToFullWidth, [this] { toFullWidthCommand(context_); }},
      {ToggleWordWrap, [this] { toggleWordWrap(context_); }},
      {ToggleAlwaysOnTop, [this] { toggleAlwaysOnTop(context_); }},
      {CountCharactersAndLines, [this] { countCharactersAndLines(context_); }},
      {ToTraditional, [this] { convertChinese(ChineseConversion::S2T); }},
      {ToTraditionalTaiwan, [this] { convertChinese(ChineseConversion::S2TWP); }},
      {ToTraditionalHongKong, [this] { convertChinese(ChineseConversion::S2HK); }},
      {ToSimplified, [this] { convertChinese(ChineseConversion::T2S); }},
      {ForbiddenWordCheck, [this] { toggleForbiddenWordCheck(); }},

      {RewriteByApi, [this] { rewrite_->rewriteByApi(); }},
      {RewriteFreeOne, [this] { rewrite_->rewriteFreeOne(); }},
      {RewriteFreeTwo, [this] { rewrite_->rewriteFreeTwo(); }},
      {OriginalityCheck, [this] { openOriginalityWindow(env_, context_, this); }},
      {ToutiaoDedup, noAction},
      {CompareArticles, [this] { rewrite_->openReview(); }},
      {AboutRewriting, noAction},

      {TrendingTopics, noAction},
      {LongTailKeywords, [this] { openKeywordWindow(env_, context_, this); }},
      {TodayInHistory, [this] { openHistoryWindow(env_, context_, this); }},
      {SpeechSynthesis, [this] { openSpeech(); }},
      {VideoLink, [this] { openVideoLinkWindow(env_, context_, this); }},
      {VideoMd5, [this] { openMd5ChangerWindow(env_, context_, this); }},
      {LocalDuplicates, [this] { openLocalDuplicateWindow(env_, context_, this); }},

      {UndoButton, [this] { box_.undo(); }},
      {DeleteButton, [this] { deleteFromToolbar(context_); }},
  };
  for (const auto& [id, handler] : handlers) setCommandHandler(id, handler);
}

void MainWindow::buildMenus() {
  std::map<std::string_view, QMenu*> menus;
  for (std::string_view title : menuTitles()) {
    QMenu* menu = menuBar()->addMenu(fromUtf8(title));
    menus[title] = menu;
    // The edit box's context menu is the 编辑 menu itself.
    if (title == commandEntry(CommandId::Cut).menu) editMenu_ = menu;
  }
  std::map<std::pair<std::string_view, std::string_view>, QMenu*> submenus;
  for (const CommandEntry& c : commandTable()) {
    if (c.menu.empty()) continue;
    QMenu* menu = menus.at(c.menu);
    if (!c.submenu.empty()) {
      QMenu*& sub = submenus[{c.menu, c.submenu}];
      if (!sub) {
        if (c.separatorBefore) menu->addSeparator();
        sub = menu->addMenu(fromUtf8(c.submenu));
        sub->setObjectName(fromUtf8(c.submenu));
      } else if (c.separatorBefore) {
        sub->addSeparator();
      }
      menu = sub;
    } else if (c.separatorBefore) {
      menu->addSeparator();
    }
    const QString caption = fromUtf8(c.caption);
    QAction* a = menu->addAction(caption);
    a->setObjectName(caption);
    if (!c.shortcut.empty()) a->setShortcut(QKeySequence(fromUtf8(c.shortcut)));
    a->setCheckable(c.checkable);
    const CommandId id = c.id;
    connect(a, &QAction::triggered, this, [this, a, id] {
      // A check mark flips itself when chosen; the command decides what it shows.
      if (a->isCheckable()) {
        QSignalBlocker block(a);
        a->setChecked(!a->isChecked());
      }
      runCommand(id);
    });
    menuActions_[id] = a;
  }
  setMenuChecked(CommandId::StopClipboardMonitor, true);
  setMenuChecked(CommandId::ToggleWordWrap, true);
}

void MainWindow::buildToolbar() {
  toolbar_ = new QToolBar(client_);
  toolbar_->setObjectName(QStringLiteral("工具条1"));
  toolbar_->setIconSize(QSize(16, 15));
  toolbar_->setMovable(false);
  for (int slot = 0; slot < kToolbarSlotCount; ++slot) {
    std::optional<CommandId> id = commandAtToolbarSlot(slot);
    if (!id) {
      toolbar_->addSeparator();
      toolbarActions_.push_back(nullptr);
      continue;
    }
    const CommandEntry& c = commandEntry(*id);
    const QString text = fromUtf8(buttonTextOf(c));
    // The desktop's own icon where its theme has one; the drawn tile keeps a button from
    // ever showing blank.
    const QIcon drawn = *id == CommandId::InsertSeparatorLine ? separatorLineIcon() : toolbarIcon(slot, text);
    const QIcon icon = c.iconName.empty() ? drawn : QIcon::fromTheme(fromUtf8(c.iconName), drawn);
    QAction* a = toolbar_->addAction(icon, text);
    a->setToolTip(text);
    a->setObjectName(QStringLiteral("toolbar%1").arg(slot));
    a->setCheckable(c.checkable);
    connect(a, &QAction::triggered, this, [this, a, id = *id] {
      // A checkable button flips itself on a click; its pressed state is the command's to set.
      if (a->isCheckable()) {
        QSignalBlocker block(a);
        a->setChecked(!a->isChecked());
      }
      runCommand(id);
    });
    toolbarActions_.push_back(a);
    toolbarButtons_[*id] = a;
  }
  toolbar_->setGeometry(4, 0, 394, 28);
}

void MainWindow::setCommandHandler(CommandId id, CommandHandler handler) {
  handlers_.at(static_cast<size_t>(id)) = std::move(handler);
}

bool MainWindow::hasCommandHandler(CommandId id) const {
  return static_cast<bool>(handlers_.at(static_cast<size_t>(id)));
}

std::vector<CommandId> MainWindow::commandsWithoutHandler() const {
  std::vector<CommandId> missing;
  for (const CommandEntry& c : commandTable())
    if (!hasCommandHandler(c.id)) missing.push_back(c.id);
  return missing;
}

void MainWindow::runCommand(CommandId id) {
  // A command sees the whole of a document still being opened.
  box_.finishLoading();
  if (const CommandHandler& handler = handlers_.at(static_cast<size_t>(id)))
    handler();
  else
    notYetBuilt(id);
}

void MainWindow::notYetBuilt(CommandId id) {
  setStatusVisible(true);
  setStatus(fromQString(fromUtf8(commandEntry(id).caption) + QStringLiteral("：此功能尚未开放。")));
}

QAction* MainWindow::menuAction(CommandId id) const {
  auto it = menuActions_.find(id);
  return it == menuActions_.end() ? nullptr : it->second;
}

QAction* MainWindow::menuAction(const QString& caption) const {
  for (const auto& [id, action] : menuActions_)
    if (action->text() == caption) return action;
  return nullptr;
}

QAction* MainWindow::toolbarAction(CommandId id) const {
  auto it = toolbarButtons_.find(id);
  return it == toolbarButtons_.end() ? nullptr : it->second;
}

QAction* MainWindow::toolbarAction(int index) const {
  if (index < 0 || index >= static_cast<int>(toolbarActions_.size())) return nullptr;
  return toolbarActions_[static_cast<size_t>(index)];
}

void MainWindow::clickToolbar(int index) {
  if (QAction* a = toolbarAction(index)) a->trigger();
}

void MainWindow::start(const QStringList& arguments) {
  // Designed 1077 × 522 at (50, 50); on a smaller screen the window opens within it, the
  // announcement panel and the title bar's buttons in reach.
  fitToScreen(this);
  show();
  rewrite_->loadTranslationPanel();
  // The check runs on its own thread; its answer comes back to this window's thread.
  updateWorker_.start(env_, UpdateCheck::optionsFrom(env_), updaterStarter_, *this);
  state_.documentSaved = false;
  if (!arguments.isEmpty() && !arguments.first().isEmpty())
    loadDocumentFile(context_, pathFromQString(arguments.first()));
}

void MainWindow::dropFile(const QString& path) {
  // A drop replaces the document, so unsaved changes get the close question first.
  if (!confirmClose(context_)) return;
  loadDocumentFile(context_, pathFromQString(path));
}

void MainWindow::openSpeech() {
  if (env_.speech == nullptr) {
    dialogs_->message(utf8ToGbk("没有可用的语音引擎。"), utf8ToGbk("语音生成"), MessageIcon::Exclamation,
                      MessageButtons::Ok);
    return;
  }
  if (!speechSession_) speechSession_ = std::make_unique<SpeechSession>(*env_.speech);
  openSpeechWindow(env_, *speechSession_, context_, this);
}

void MainWindow::convertChinese(ChineseConversion conversion) {
  // A long document takes OpenCC a moment (about a second for 10 MB): the cursor says so.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  convertChineseCommand(context_, env_.chinese, conversion);
  QApplication::restoreOverrideCursor();
}

void MainWindow::toggleForbiddenWordCheck() {
  if (menuChecked(CommandId::ForbiddenWordCheck)) {
    if (forbiddenWords_) forbiddenWords_->stop();
    setMenuChecked(CommandId::ForbiddenWordCheck, false);
    return;
  }
  if (!forbiddenWords_) {
    auto openFile = [](const std::string& path) {
      return QDesktopServices::openUrl(QUrl::fromLocalFile(pathToQString(path)));
    };
    forbiddenWords_ = new ForbiddenWordsWindow(
        env_, context_, editor_, openFile, [this] { setMenuChecked(CommandId::ForbiddenWordCheck, false); }, this);
  }
  if (!forbiddenWords_->runCheck()) return;
  setMenuChecked(CommandId::ForbiddenWordCheck, true);
  forbiddenWords_->show();
  forbiddenWords_->raise();
}

void MainWindow::quit() {
  if (!confirmClose(context_)) return;
  closing_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_ || confirmClose(context_)) {
    closing_ = true;
    updateWorker_.stop();
    event->accept();
  } else {
    event->ignore();
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    layoutClientArea(client_->width(), client_->height());
  } else if (watched == status_ && event->type() == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) setStatusVisible(!status_->isVisible());
  } else if (watched == dropSurface_ || watched == editor_->viewport()) {
    QString path;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (localFileOf(e->mimeData(), path)) {
        // A dropped file is read, never taken: accepting a proposed move would let the file
        // manager delete the writer's original once the editor has read it.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
      }
      return watched == dropSurface_;
    }
    if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      if (localFileOf(e->mimeData(), path)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
        dropFile(path);
        return true;
      }
      return watched == dropSurface_;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

MainWindowGeometry MainWindow::currentGeometry() const {
  return {fromQRect(dropSurface_->geometry()), fromQRect(status_->geometry()), fromQRect(editor_->geometry()),
          fromQRect(announcement_->geometry())};
}

void MainWindow::layoutClientArea(int width, int height) {
  applyGeometry(layoutMainWindow(currentGeometry(), width, height, isVisible(), statusSize()));
}

StatusSize MainWindow::statusSize() const {
  if (status_->isHidden()) return {};
  // The text keeps the document's CR LF line breaks; each CR is dropped when measuring.
  const QFontMetrics metrics = status_->fontMetrics();
  const QStringList lines = status_->text().split(QLatin1Char('\n'));
  int width = 0;
  for (QString line : lines) width = std::max(width, metrics.horizontalAdvance(line.remove(QLatin1Char('\r'))));
  const int margins = 2 * (status_->margin() + status_->frameWidth());
  return {width + margins + 4, static_cast<int>(lines.size()) * metrics.lineSpacing() + margins};
}

void MainWindow::applyGeometry(const MainWindowGeometry& g) {
  dropSurface_->setGeometry(toQRect(g.dropSurface));
  status_->setGeometry(toQRect(g.statusLabel));
  editor_->setGeometry(toQRect(g.editBox));
  announcement_->setGeometry(toQRect(g.announcement));
}

void MainWindow::setStatus(const Text& text) {
  status_->setText(toQString(text));
  // A multi-line status (the count result) takes room of its own below the edit box, so
  // every line of it and of the document can be read at once. A window not yet shown lays
  // itself out when it shows.
  if (isVisible()) layoutClientArea(client_->width(), client_->height());
  status_->raise();
}

void MainWindow::setStatusVisible(bool visible) {
  status_->setVisible(visible);
  // Hiding the status line gives its room back to the edit box.
  if (isVisible()) layoutClientArea(client_->width(), client_->height());
}

void MainWindow::setTitle(const Text& title) { setWindowTitle(toQString(title)); }

bool MainWindow::menuChecked(CommandId command) const {
  QAction* a = menuAction(command);
  return a && a->isChecked();
}

void MainWindow::setMenuChecked(CommandId command, bool checked) {
  if (QAction* a = menuAction(command)) {
    QSignalBlocker block(a);
    a->setChecked(checked);
  }
}

void MainWindow::setToolbarPressed(CommandId command, bool pressed) {
  if (QAction* a = toolbarAction(command)) {
    QSignalBlocker block(a);
    a->setCheckable(true);
    a->setChecked(pressed);
  }
}

void MainWindow::setTimerPeriod(int milliseconds) {
  if (milliseconds <= 0)
    timer_->stop();
  else
    timer_->start(milliseconds);
}

void MainWindow::setAnnouncementText(const Text& text) {
  // The update check calls this on its own thread; the box is set on the window's.
  QMetaObject::invokeMethod(
      this, [this, text] { announcementText_->setPlainText(toQString(text)); }, Qt::QueuedConnection);
}

void MainWindow::setAlwaysOnTop(bool onTop) {
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (wasVisible) show();  // changing a window flag hides the window
}

}  // namespace mofa
