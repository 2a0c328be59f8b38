#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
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

#include "app/qt_text.h"
#include "editor/document_commands.h"
#include "editor/editing_commands.h"
#include "editor/tool_commands.h"
#include "platform/settings.h"

namespace mofa {
namespace {

QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }
Rect fromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

struct MenuItem {
  const char* caption;  // empty for a separator
  const char* shortcut;
};

struct Menu {
  const char* title;
  std::vector<MenuItem> items;
};

const std::vector<Menu>& menuTable() {
  static const std::vector<Menu> menus = {
      {"文件(&F)",
       {{"新建", "Ctrl+N"}, {"采集", ""}, {"打开", "Ctrl+O"}, {"保存", "Ctrl+S"}, {"保存为(带分行符)", ""}, {"", ""},
        {"退出", "Ctrl+Q"}}},
      {"编辑(&E)",
       {{"显示原文", ""}, {"显示伪原创", ""}, {"", ""}, {"剪切", "Ctrl+X"}, {"复制", "Ctrl+C"}, {"粘贴", "Ctrl+V"},
        {"", ""}, {"撤销", "Ctrl+Z"}, {"删除", ""}, {"全选", "Ctrl+A"}, {"", ""}, {"查找替换", "Ctrl+F"},
        {"字体加大", ""}, {"", ""}, {"首行缩进", ""}, {"段后插入空行", ""}, {"", ""}, {"删除一行", "Ctrl+Y"},
        {"删除所有行首空格", ""}, {"删除全部空行", "Ctrl+R"}, {"删除同类字符", ""}, {"删除选中段落中的换行符", ""}}},
      {"工具(&I)",
       {{"全选并复制到剪贴板", "F10"}, {"", ""}, {"插入分割线", "F11"}, {"插入当前日期", "Ctrl+D"},
        {"插入当前时间", "Ctrl+T"}, {"", ""}, {"行末插入硬回车", "Ctrl+F10"}, {"", ""}, {"打开监视剪贴板", "Ctrl+F11"},
        {"关闭监视剪贴板", "Ctrl+F12"}, {"", ""}, {"全角转半角", ""}, {"半角转全角", ""}, {"", ""},
        {"是否自动折行", ""}, {"是否总在最前", ""}, {"字数行数统计", ""}}},
      {"伪原创(&X)",
       {{"伪原创收费", "F1"}, {"伪原创免费一", ""}, {"伪原创免费二", ""}, {"", ""}, {"原创度检测", ""},
        {"头条号去重", ""}, {"逐字文章对比", ""}, {"", ""}, {"关于伪原创", ""}}},
      {"自媒体(&Z)",
       {{"自媒体热点", ""}, {"长尾关键词", ""}, {"历史上今天", ""}, {"", ""}, {"语音生成", ""}, {"抖音解析", ""},
        {"视频修改MD5", ""}}},
  };
  return menus;
}

// The toolbar's buttons by index; an empty caption is a separator.
const std::vector<const char*>& toolbarTable() {
  static const std::vector<const char*> buttons = {
      "新建", "打开", "保存", "", "剪切", "复制", "粘贴", "", "撤销", "删除", "全选并复制到剪贴板", "",
      "插入分割线", "插入日期", "", "打开剪贴板监视", "关闭剪贴板监视", "", "总在最前"};
  return buttons;
}

// A small drawn image for a toolbar button: a coloured tile with the button's first character.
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

// The window's icon: the 墨 of the product's name on an ink-blue tile.
QIcon windowIcon() {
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

QString menuCaptionOf(MenuCheck item) {
  switch (item) {
    case MenuCheck::MonitorOn:
      return QStringLiteral("打开监视剪贴板");
    case MenuCheck::MonitorOff:
      return QStringLiteral("关闭监视剪贴板");
    case MenuCheck::WordWrap:
      return QStringLiteral("是否自动折行");
    case MenuCheck::AlwaysOnTop:
      return QStringLiteral("是否总在最前");
  }
  return {};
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
      context_{box_, clipboard_, *dialogs_, *this, env_.clock, env_.files, state_} {
  setObjectName(QStringLiteral("MainWindow"));
  setGeometry(50, 50, 1077, 522);
  setWindowIcon(windowIcon());
  setWindowTitle(toQString(designTitle(env_.settings().endpoint("vendor_site"))));
  buildControls();
  buildTranslationPanel();
  buildMenus();
  buildToolbar();
  applyGeometry(designGeometry());
}

MainWindow::~MainWindow() { updateWorker_.stop(); }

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

void MainWindow::buildMenus() {
  operations_ = {
      {QStringLiteral("新建"), [this] { newDocument(context_); }},
      {QStringLiteral("打开"), [this] { openDocument(context_); }},
      {QStringLiteral("保存"), [this] { saveDocument(context_); }},
      {QStringLiteral("保存为(带分行符)"), [this] { saveWrapped(context_); }},
      {QStringLiteral("退出"), [this] { quit(); }},
      {QStringLiteral("剪切"), [this] { box_.cut(); }},
      {QStringLiteral("复制"), [this] { box_.copy(); }},
      {QStringLiteral("粘贴"), [this] { box_.paste(); }},
      {QStringLiteral("行末插入硬回车"), [this] { hardBreakLines(context_); }},
      {QStringLiteral("撤销"), [this] { undoByKeys(context_); }},
      {QStringLiteral("删除"), [this] { deleteSelectionOrNext(context_); }},
      {QStringLiteral("全选"), [this] { selectAll(context_); }},
      {QStringLiteral("查找替换"), [this] { findAndReplaceCommand(context_); }},
      {QStringLiteral("字体加大"), [this] { enlargeFont(context_); }},
      {QStringLiteral("首行缩进"), [this] { indentFirstLinesCommand(context_); }},
      {QStringLiteral("段后插入空行"), [this] { insertBlankLinesCommand(context_); }},
      {QStringLiteral("删除一行"), [this] { deleteCurrentLine(context_); }},
      {QStringLiteral("删除所有行首空格"), [this] { trimAllLinesCommand(context_); }},
      {QStringLiteral("删除全部空行"), [this] { deleteBlankLinesCommand(context_); }},
      {QStringLiteral("删除同类字符"), [this] { deleteAllOccurrencesCommand(context_); }},
      {QStringLiteral("删除选中段落中的换行符"), [this] { joinSelectedLines(context_); }},
      {QStringLiteral("全选并复制到剪贴板"), [this] { selectAllAndCopy(context_); }},
      {QStringLiteral("插入分割线"), [this] { insertSeparatorLine(context_); }},
      {QStringLiteral("插入当前日期"), [this] { insertDate(context_); }},
      {QStringLiteral("插入当前时间"), [this] { insertTime(context_); }},
      {QStringLiteral("打开监视剪贴板"), [this] { startClipboardMonitor(context_); }},
      {QStringLiteral("关闭监视剪贴板"), [this] { stopClipboardMonitor(context_); }},
      {QStringLiteral("全角转半角"), [this] { toHalfWidthCommand(context_); }},
      {QStringLiteral("半角转全角"), [this] { toFullWidthCommand(context_); }},
      {QStringLiteral("是否自动折行"), [this] { toggleWordWrap(context_); }},
      {QStringLiteral("是否总在最前"), [this] { toggleAlwaysOnTop(context_); }},
      {QStringLiteral("字数行数统计"), [this] { countCharactersAndLines(context_); }},
  };
  for (const Menu& m : menuTable()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.title));
    if (QString::fromUtf8(m.title) == QStringLiteral("编辑(&E)")) editMenu_ = menu;
    for (const MenuItem& item : m.items) {
      if (!*item.caption) {
        menu->addSeparator();
        continue;
      }
      const QString caption = QString::fromUtf8(item.caption);
      QAction* a = menu->addAction(caption);
      a->setObjectName(caption);
      if (*item.shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut)));
      connect(a, &QAction::triggered, this, [this, a, caption] {
        // A check mark flips itself when chosen; the command decides what it shows.
        if (a->isCheckable()) {
          QSignalBlocker block(a);
          a->setChecked(!a->isChecked());
        }
        route(caption);
      });
      menuActions_[caption] = a;
    }
  }
  for (MenuCheck c : {MenuCheck::MonitorOn, MenuCheck::MonitorOff, MenuCheck::WordWrap, MenuCheck::AlwaysOnTop})
    menuActions_[menuCaptionOf(c)]->setCheckable(true);
  setMenuChecked(MenuCheck::MonitorOff, true);
  setMenuChecked(MenuCheck::WordWrap, true);
}

void MainWindow::buildToolbar() {
  toolbar_ = new QToolBar(client_);
  toolbar_->setObjectName(QStringLiteral("工具条1"));
  toolbar_->setIconSize(QSize(16, 15));
  toolbar_->setMovable(false);
  const auto& table = toolbarTable();
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    if (!*table[i]) {
      toolbar_->addSeparator();
      toolbarActions_.push_back(nullptr);
      continue;
    }
    const QString caption = QString::fromUtf8(table[i]);
    QAction* a = toolbar_->addAction(toolbarIcon(i, caption), caption);
    a->setToolTip(caption);
    a->setObjectName(QStringLiteral("toolbar%1").arg(i));
    if (i == kToolbarMonitorOn || i == kToolbarMonitorOff || i == kToolbarAlwaysOnTop) a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { clickToolbar(i); });
    toolbarActions_.push_back(a);
  }
  toolbar_->setGeometry(4, 0, 394, 28);
}

QAction* MainWindow::menuAction(const QString& caption) const {
  auto it = menuActions_.find(caption);
  return it == menuActions_.end() ? nullptr : it->second;
}

QAction* MainWindow::toolbarAction(int index) const {
  if (index < 0 || index >= static_cast<int>(toolbarActions_.size())) return nullptr;
  return toolbarActions_[static_cast<size_t>(index)];
}

void MainWindow::route(const QString& caption) {
  auto it = operations_.find(caption);
  if (it != operations_.end()) it->second();
}

void MainWindow::clickToolbar(int index) {
  // A checkable button flips itself on a click; its pressed state is the command's to set.
  if (QAction* a = toolbarAction(index); a && a->isCheckable()) {
    QSignalBlocker block(a);
    a->setChecked(!a->isChecked());
  }
  switch (index) {
    case 0:
      route(QStringLiteral("新建"));
      break;
    case 1:
      route(QStringLiteral("打开"));
      break;
    case 2:
      route(QStringLiteral("保存"));
      break;
    case 4:
      box_.cut();
      break;
    case 5:
      box_.copy();
      break;
    case 6:
      box_.paste();
      break;
    case 8:
      box_.undo();
      break;
    case 9:
      deleteFromToolbar(context_);
      break;
    case 10:
      route(QStringLiteral("全选并复制到剪贴板"));
      break;
    case 12:
      route(QStringLiteral("插入分割线"));
      break;
    case 13:
      route(QStringLiteral("插入当前日期"));
      break;
    case 15:
      route(QStringLiteral("打开监视剪贴板"));
      break;
    case 16:
      route(QStringLiteral("关闭监视剪贴板"));
      break;
    case 18:
      route(QStringLiteral("是否总在最前"));
      break;
    default:
      break;
  }
}

void MainWindow::start(const QStringList& arguments) {
  show();
  // The check runs on its own thread; its answer comes back to this window's thread.
  updateWorker_.start(env_, UpdateCheck::optionsFrom(env_), updaterStarter_, *this);
  state_.documentSaved = false;
  if (!arguments.isEmpty() && !arguments.first().isEmpty()) loadDocumentFile(context_, pathFromQString(arguments.first()));
}

void MainWindow::dropFile(const QString& path) {
  // Mend: a drop replaces the document, so unsaved changes get the close question first.
  if (!confirmClose(context_)) return;
  loadDocumentFile(context_, pathFromQString(path));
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
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) status_->setVisible(!status_->isVisible());
  } else if (watched == dropSurface_ || watched == editor_->viewport()) {
    QString path;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (localFileOf(e->mimeData(), path)) {
        e->acceptProposedAction();
        return true;
      }
      return watched == dropSurface_;
    }
    if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      if (localFileOf(e->mimeData(), path)) {
        e->acceptProposedAction();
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
  applyGeometry(layoutMainWindow(currentGeometry(), width, height, isVisible()));
}

void MainWindow::applyGeometry(const MainWindowGeometry& g) {
  dropSurface_->setGeometry(toQRect(g.dropSurface));
  status_->setGeometry(toQRect(g.statusLabel));
  editor_->setGeometry(toQRect(g.editBox));
  announcement_->setGeometry(toQRect(g.announcement));
}

void MainWindow::setStatus(const Text& text) {
  status_->setText(toQString(text));
  // A multi-line status (the count result) grows upwards so every line can be read.
  QRect r = status_->geometry();
  int lines = status_->text().count(QLatin1Char('\n')) + 1;
  int height = std::max(16, lines * status_->fontMetrics().lineSpacing());
  status_->setGeometry(r.x(), r.bottom() + 1 - height, r.width(), height);
  status_->raise();
}

void MainWindow::setStatusVisible(bool visible) { status_->setVisible(visible); }

void MainWindow::setTitle(const Text& title) { setWindowTitle(toQString(title)); }

bool MainWindow::menuChecked(MenuCheck item) const {
  QAction* a = menuAction(menuCaptionOf(item));
  return a && a->isChecked();
}

void MainWindow::setMenuChecked(MenuCheck item, bool checked) {
  if (QAction* a = menuAction(menuCaptionOf(item))) {
    QSignalBlocker block(a);
    a->setChecked(checked);
  }
}

void MainWindow::setToolbarPressed(int index, bool pressed) {
  if (QAction* a = toolbarAction(index)) {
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
