/*
 * Builds the fixed-layout 语音生成 dialog and forwards its controls to SpeechWindowLogic, which drives
 * the window back through the SpeechView calls. The constructor builds the widgets first, then the
 * logic, then wires clicks and list changes to it, and connects the speech service last. Changes
 * to the status, the save caption, the start button and playback go through onWindowThread, so
 * reports from the logic's thread land on the window's thread. Playback streams a WAV file from
 * disk through a QAudioSink and replaces any sound still playing.
 */
#include "app/speech_window.h"

#include <QAbstractItemView>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMediaDevices>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QUrl>

#include "app/qt_services.h"
#include "app/qt_text.h"
#include "app/tool_window.h"
#include "editor/edit_box.h"
#include "speech/wav_writer.h"

namespace mofa {
namespace {

// One row of kListControls: which list it is, the object names and captions of its label and combo
// box, and where each sits inside the group box.
struct ListControl {
  SpeechList list;
  const char* label;  // object name
  const char* caption;
  QRect labelGeometry;
  const char* combo;  // object name
  QRect comboGeometry;
};

// The settings group's labels and lists, placed inside 分组框1.
// The lists are wide enough for their longest items ("audio/L16;rate=16000",
// "Terry（青年女英文）") and the labels for their captions.
const ListControl kListControls[] = {
    {SpeechList::Engine, "标签1", "引擎类型", {8, 24, 56, 16}, "组合框_引擎类型", {66, 21, 176, 22}},
    {SpeechList::TextEncoding, "标签7", "文本编码", {8, 50, 56, 16}, "组合框_文本编码", {66, 47, 176, 22}},
    {SpeechList::TextType, "标签6", "文本类型", {8, 76, 56, 16}, "组合框_文本类型", {66, 73, 176, 22}},
    {SpeechList::AudioFormat, "标签10", "音频格式", {8, 102, 56, 16}, "组合框_音频格式", {66, 99, 176, 22}},
    {SpeechList::AudioCoding, "标签9", "音频编码", {8, 129, 56, 16}, "组合框_音频编码", {66, 126, 176, 22}},
    {SpeechList::CompressionLevel, "标签2", "压缩等级", {8, 155, 56, 16}, "组合框_压缩等级", {66, 152, 176, 22}},
    {SpeechList::Voice, "标签5", "发音人", {256, 24, 44, 16}, "组合框_发音人", {302, 21, 176, 22}},
    {SpeechList::Background, "标签8", "背景音", {256, 50, 44, 16}, "组合框_背景音", {302, 47, 176, 22}},
    {SpeechList::Speed, "标签3", "语速", {256, 102, 44, 16}, "组合框_语速", {302, 99, 176, 22}},
    {SpeechList::Volume, "标签4", "音量", {256, 129, 44, 16}, "组合框_音量", {302, 126, 176, 22}},
};

// Converts the text to the edit box's UTF-16 form and wraps it as a QString of the same length;
// text() does the reverse.
QString boxText(const Text& text) {
  std::u16string u = toBoxCharacters(text);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

}  // namespace

SpeechWindow::SpeechWindow(const Environment& env, SpeechSession& session, EditorContext& editor, QWidget* parent)
    : QDialog(parent), editor_(editor), programDirectory_(env.programDirectory) {
  buildControls();
  // The logic is made after buildControls, because it reports to those controls, and before the
  // connections below, which call it.
  logic_ = std::make_unique<SpeechWindowLogic>(env, session, *this);
  connect(defaults_, &QPushButton::clicked, this, [this] { logic_->applySpeechDefaults(); });
  connect(import_, &QPushButton::clicked, this, [this] { logic_->importDocument(editor_.box.content()); });
  connect(start_, &QPushButton::clicked, this, [this] { logic_->startSynthesis(); });
  connect(save_, &QCheckBox::toggled, this, [this](bool on) { logic_->setSaveFile(on); });
  // Each lambda captures its list by value, so every combo box reports its own SpeechList together
  // with the new index.
  for (const auto& c : kListControls) {
    connect(list(c.list), &QComboBox::currentIndexChanged, this, [this, l = c.list](int i) { logic_->select(l, i); });
  }
  // Last, so every control and connection is in place before the engine can report anything.
  logic_->connectSpeechService();
}

SpeechWindow::~SpeechWindow() {
  // The synthesis is stopped before the sink, and both are stopped before any member goes away,
  // since the logic's thread writes to the controls.
  logic_->stop();
  if (sink_) sink_->stop();
}

void SpeechWindow::buildControls() {
  setObjectName(QStringLiteral("SpeechWindow"));
  setWindowTitle(QStringLiteral("语音生成"));
  setModal(true);
  setFixedSize(600, 470);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("编辑框1"));
  text_->setGeometry(12, 40, 576, 189);
  text_->setPlainText(boxText(speechUsageText()));

  auto* group = new QGroupBox(QStringLiteral("语音设置"), this);
  group->setObjectName(QStringLiteral("分组框1"));
  group->setGeometry(12, 235, 490, 182);
  for (const auto& c : kListControls) {
    auto* label = new QLabel(QString::fromUtf8(c.caption), group);
    label->setObjectName(QString::fromUtf8(c.label));
    label->setGeometry(c.labelGeometry);
    auto* combo = new QComboBox(group);
    combo->setObjectName(QString::fromUtf8(c.combo));
    combo->setGeometry(c.comboGeometry);
    // The drop-down shows whole items even where the closed list is too narrow for them.
    combo->view()->setMinimumWidth(200);
    // Indexed by the SpeechList value, the same index list() uses to find the box.
    lists_[static_cast<int>(c.list)] = combo;
  }
  voiceNote_ = new QLabel(group);
  voiceNote_->setObjectName(QStringLiteral("标签_发音人说明"));
  voiceNote_->setGeometry(302, 73, 180, 22);
  voiceNote_->setStyleSheet(QStringLiteral("color: #a15c00;"));
  defaults_ = new QPushButton(QStringLiteral("默认值"), group);
  defaults_->setObjectName(QStringLiteral("按钮_恢复默认"));
  defaults_->setGeometry(398, 152, 80, 24);

  import_ = new QPushButton(QStringLiteral("同步编辑"), this);
  import_->setObjectName(QStringLiteral("按钮1"));
  import_->setGeometry(510, 237, 78, 26);
  start_ = new QPushButton(QStringLiteral("开始合成"), this);
  start_->setObjectName(QStringLiteral("按钮_开始合成"));
  start_->setGeometry(510, 267, 78, 26);

  save_ = new QCheckBox(QStringLiteral("保存语音文件"), this);
  save_->setObjectName(QStringLiteral("选择框1"));
  save_->setGeometry(504, 360, 92, 18);

  openFolder_ = new QPushButton(QStringLiteral("打开文件夹"), this);
  openFolder_->setObjectName(QStringLiteral("按钮_打开文件夹"));
  openFolder_->setGeometry(510, 386, 78, 26);
  openFolder_->setToolTip(pathToQString(programDirectory_));
  // Stays disabled until setSaveCaption reports a saved file.
  openFolder_->setEnabled(false);
  connect(openFolder_, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(pathToQString(programDirectory_))); });
  // With auto-default off, pressing Enter in the dialog does not press one of these buttons.
  for (QPushButton* b : {defaults_, import_, start_, openFolder_}) b->setAutoDefault(false);

  saveCaption_ = new QLabel(this);
  saveCaption_->setObjectName(QStringLiteral("标签EX1"));
  saveCaption_->setGeometry(14, 420, 574, 24);

  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("状态条1"));
  bar->setGeometry(5, 446, 590, 20);
  bar->setSizeGripEnabled(false);
  status_ = new QLabel(bar);
  status_->setObjectName(QStringLiteral("状态条1_1"));
  bar->addWidget(status_, 1);
}

template <typename F>
void SpeechWindow::onWindowThread(F f) {
  // On the window's thread the function runs at once. From another thread it is queued with this
  // window as context, so Qt drops it if the window is deleted first.
  if (QThread::currentThread() == thread()) {
    f();
  } else {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
  }
}

QString SpeechWindow::statusText() const { return status_->text(); }

void SpeechWindow::showList(SpeechList which, const TextList& items, int selected) {
  QComboBox* combo = list(which);
  // Blocks currentIndexChanged while the list is refilled, so clear, addItem and setCurrentIndex
  // do not echo back into logic_->select.
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const Text& item : items) combo->addItem(toQString(item));
  combo->setCurrentIndex(selected);
}

Text SpeechWindow::text() const {
  const QString s = text_->toPlainText();
  return fromBoxCharacters(
      std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

void SpeechWindow::setText(const Text& text) { text_->setPlainText(boxText(text)); }

void SpeechWindow::setStatus(const Text& text) {
  // The text is converted before queuing, so the lambda holds its own QString rather than a
  // reference to the caller's Text.
  onWindowThread([this, s = toQString(text)] {
    status_->setText(s);
    status_->setToolTip(s);
  });
}

void SpeechWindow::setVoiceNote(const Text& text) { voiceNote_->setText(toQString(text)); }

void SpeechWindow::reject() {
  // Esc and the close button: a synthesis still running would be thrown away.
  if (logic_->running()) {
    QtDialogs dialogs(this);
    if (!confirmCloseWhileRunning(dialogs, QStringLiteral("语音合成"), windowTitle())) return;
  }
  QDialog::reject();
}

void SpeechWindow::setSaveCaption(const Text& text) {
  onWindowThread([this, s = toQString(text)] {
    saveCaption_->setText(s);
    // Once a file is saved its folder can be opened.
    if (s.startsWith(QStringLiteral("已保存"))) openFolder_->setEnabled(true);
  });
}

void SpeechWindow::play(const std::string& wavPath) {
  onWindowThread([this, path = QString::fromStdString(wavPath)] { startPlayback(path); });
}

void SpeechWindow::setStartEnabled(bool enabled) {
  onWindowThread([this, enabled] { start_->setEnabled(enabled); });
}

QByteArray SpeechWindow::lastSound() const {
  // The file is read afresh at each call. The result is an empty array when nothing has been
  // played yet or the file cannot be opened.
  QFile f(lastSound_);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SpeechWindow::startPlayback(const QString& wavPath) {
  // The path and count are recorded before any check, so they change even where no device plays
  // the sound.
  lastSound_ = wavPath;
  ++soundsPlayed_;
  // The old sink is stopped and freed before the file it reads from is closed and reused.
  if (sink_) sink_->stop();
  sink_.reset();
  playing_.close();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  playing_.setFileName(wavPath);
  if (!playing_.open(QIODevice::ReadOnly)) return;
  // The header is read off first, so the sink starts at the first sample.
  const QByteArray header = playing_.read(static_cast<qint64>(kWavHeaderBytes));
  if (header.size() < static_cast<qsizetype>(kWavHeaderBytes)) {
    playing_.close();
    return;
  }
  QAudioFormat format;
  const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
  // The sample rate is the little-endian value at bytes 24 to 26 of the WAV header, so bytes 0x80,
  // 0x3E, 0x00 give 16000. Channels and sample format are set to mono 16-bit rather than read from
  // the header.
  format.setSampleRate(static_cast<int>(h[24] | h[25] << 8 | h[26] << 16));
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  sink_ = std::make_unique<QAudioSink>(device, format);
  // Stops the sink once it goes idle at the end of the file; the file itself stays open until the
  // next playback.
  connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::IdleState && sink_) sink_->stop();
  });
  // The sink pulls from the open file as it plays, so only the header was read into memory.
  sink_->start(&playing_);
}

void openSpeechWindow(const Environment& env, SpeechSession& session, EditorContext& editor, QWidget* parent) {
  // Modal: exec returns when the window closes, and the destructor then stops any synthesis still
  // running.
  SpeechWindow window(env, session, editor, parent);
  fitToScreen(&window);
  window.exec();
}

}  // namespace mofa
