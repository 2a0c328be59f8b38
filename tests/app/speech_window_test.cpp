// The speech window on the offscreen platform with a fake speech engine: its controls and
// their texts, what the lists start with and how they follow each other, and a synthesis
// seen from the window (status texts, the start button, playback, the saved file).
#include "app/speech_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "editor_fakes.h"
#include "platform/fake_speech_engine.h"
#include "platform/file_system.h"
#include "speech/wav_writer.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;
using mofa::test::G;

// Exercises SpeechWindow with a FakeSpeechEngine behind a SpeechSession. The engine is scripted to
// produce 32000 bytes of audio in 8000-byte chunks. Each test looks controls up by object name,
// changes lists through their own signals and presses buttons. For a synthesis, it waits on the
// window's logic object and then processes events, so the worker's queued reports reach the
// widgets. The engine's recorded calls show what reached it: the call made when the window opens,
// then begin, put and end for a synthesis. One test swaps in the espeak-ng engine and opens the
// window modally.
class SpeechWindowTest : public QObject {
  Q_OBJECT

 private:
  // A plain member, so one environment and its home directory serve every test of this object.
  test::TestEnvironment environment_;
  std::unique_ptr<FakeSpeechEngine> engine_;
  std::unique_ptr<SpeechSession> session_;
  std::unique_ptr<test::FakeEditor> editor_;
  // Declared last, so it is destroyed first. cleanup also resets it before the session and engine
  // it uses.
  std::unique_ptr<SpeechWindow> window_;

  template <typename T>
  T* child(const char* name) {
    return window_->findChild<T*>(QString::fromUtf8(name));
  }
  QString current(const char* combo) { return child<QComboBox>(combo)->currentText(); }
  QStringList items(const char* combo) {
    QStringList out;
    auto* c = child<QComboBox>(combo);
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
  }
  // Chooses an item as the user would, through the list's own signal.
  void choose(const char* combo, const QString& text) {
    auto* c = child<QComboBox>(combo);
    // setCurrentIndex emits the list's change signal, so dependent lists refill as they do for a
    // user. An unknown text gives index -1, which clears the choice.
    c->setCurrentIndex(c->findText(text));
  }
  void clickStartAndWait() {
    QTest::mouseClick(child<QPushButton>("按钮_开始合成"), Qt::LeftButton);
    // wait blocks the test thread until the synthesis thread ends. Its reports are queued by then.
    window_->logic().wait();
    QCoreApplication::processEvents();  // the reports of the synthesis thread
  }

 private slots:
  void init() {
    engine_ = std::make_unique<FakeSpeechEngine>();
    FakeSpeechEngine::Script s;
    // Four chunks of 8000 bytes. With the 44-byte WAV header, a played or saved file is 32044
    // bytes.
    s.audio = std::string(32000, '\x10');
    s.chunkBytes = 8000;
    engine_->setScript(s);
    session_ = std::make_unique<SpeechSession>(*engine_);
    editor_ = std::make_unique<test::FakeEditor>();
    window_ = std::make_unique<SpeechWindow>(environment_.env(), *session_, editor_->context);
  }
  void cleanup() {
    window_.reset();
    session_.reset();
    engine_.reset();
  }

  void controlsCaptionsAndGeometry() {
    QVERIFY(window_->isModal());
    QCOMPARE(window_->size(), QSize(600, 470));
    auto* text = child<QPlainTextEdit>("编辑框1");
    QVERIFY(text);
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("声音生成多用于自媒体视频配音，抖音等短视频配音\n\n")));
    QVERIFY(text->toPlainText().endsWith(
        QStringLiteral("导入编辑器中的文章-----同步编辑 按钮\n\n也可以自行输入文字内容！")));
    auto* group = child<QGroupBox>("分组框1");
    QCOMPARE(group->title(), QStringLiteral("语音设置"));
    struct Label {
      const char* name;
      const char* caption;
      const char* combo;
    } labels[] = {
        {"标签1", "引擎类型", "组合框_引擎类型"}, {"标签7", "文本编码", "组合框_文本编码"},
        {"标签6", "文本类型", "组合框_文本类型"}, {"标签10", "音频格式", "组合框_音频格式"},
        {"标签9", "音频编码", "组合框_音频编码"}, {"标签2", "压缩等级", "组合框_压缩等级"},
        {"标签5", "发音人", "组合框_发音人"},     {"标签8", "背景音", "组合框_背景音"},
        {"标签3", "语速", "组合框_语速"},         {"标签4", "音量", "组合框_音量"},
    };
    // Every caption and every item of every list (after each engine and audio coding, whose
    // choices refill the others) can be read whole: "audio/L16;rate=16000" is not cut.
    auto checkFit = [&] {
      for (const auto& l : labels) {
        auto* label = child<QLabel>(l.name);
        QVERIFY2(label && label->parent() == group, l.name);
        QCOMPARE(label->text(), QString::fromUtf8(l.caption));
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), l.name);
        auto* combo = child<QComboBox>(l.combo);
        QVERIFY2(combo && combo->parent() == group, l.combo);
        QVERIFY(!combo->isEditable());
        QVERIFY2(!combo->geometry().intersects(label->geometry()), l.combo);
        QVERIFY2(group->rect().contains(combo->geometry()), l.combo);
        // The closed list shows its text beside the drop-down arrow.
        const int room = combo->width() - 28;
        for (int i = 0; i < combo->count(); ++i)
          QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) <= room, qPrintable(combo->itemText(i)));
      }
    };
    checkFit();
    for (int engine = 0; engine < child<QComboBox>("组合框_引擎类型")->count(); ++engine) {
      child<QComboBox>("组合框_引擎类型")->setCurrentIndex(engine);
      checkFit();
    }
    for (int coding = 0; coding < child<QComboBox>("组合框_音频编码")->count(); ++coding) {
      child<QComboBox>("组合框_音频编码")->setCurrentIndex(coding);
      checkFit();
    }
    QCOMPARE(child<QPushButton>("按钮_恢复默认")->text(), QStringLiteral("默认值"));
    QCOMPARE(child<QPushButton>("按钮1")->text(), QStringLiteral("同步编辑"));
    QCOMPARE(child<QPushButton>("按钮_开始合成")->text(), QStringLiteral("开始合成"));
    QVERIFY(!child<QPushButton>("按钮_打开文件夹")->isEnabled());  // nothing saved yet
    QCOMPARE(child<QCheckBox>("选择框1")->text(), QStringLiteral("保存语音文件"));
    QVERIFY(!child<QCheckBox>("选择框1")->isChecked());
    QVERIFY(child<QLabel>("标签EX1")->text().isEmpty());
    // The controls outside the group stay inside the window and clear of each other.
    const char* const outside[] = {"按钮1", "按钮_开始合成", "选择框1", "按钮_打开文件夹", "标签EX1", "状态条1"};
    for (const char* name : outside) {
      auto* w = window_->findChild<QWidget*>(QString::fromUtf8(name));
      QVERIFY2(w && window_->rect().contains(w->geometry()), name);
      QVERIFY2(!w->geometry().intersects(group->geometry()), name);
    }
  }

  // The dialect speakers keep their names in the list; a note beside it says the offline
  // engine reads them in Mandarin.
  void dialectVoiceHasANote() {
    auto* voices = child<QComboBox>("组合框_发音人");
    QCOMPARE(window_->voiceNote()->text(), QString());
    // Choosing the Sichuan speaker shows the note, while the Cantonese one clears it again, so not
    // every dialect speaker gets the note.
    voices->setCurrentIndex(voices->findText(QStringLiteral("小蓉（四川话）")));
    QCOMPARE(window_->voiceNote()->text(), QStringLiteral("离线引擎以普通话朗读此发音人"));
    QVERIFY(!window_->voiceNote()->isHidden());
    QVERIFY(window_->voiceNote()->fontMetrics().horizontalAdvance(window_->voiceNote()->text()) <=
            window_->voiceNote()->width());
    QVERIFY(!window_->voiceNote()->geometry().intersects(voices->geometry()));
    voices->setCurrentIndex(voices->findText(QStringLiteral("小梅（粤语）")));
    QCOMPARE(window_->voiceNote()->text(), QString());
  }

  void opensWithTheDefaultsAndConnects() {
    QCOMPARE(current("组合框_引擎类型"), QStringLiteral("个性化语音引擎"));
    QCOMPARE(current("组合框_发音人"), QStringLiteral("艳萍（带语气）"));
    QCOMPARE(items("组合框_发音人").size(), 15);
    QCOMPARE(current("组合框_语速"), QStringLiteral("6"));
    QCOMPARE(current("组合框_音量"), QStringLiteral("8"));
    QCOMPARE(current("组合框_文本类型"), QStringLiteral("普通格式文本"));
    QCOMPARE(current("组合框_文本编码"), QStringLiteral("GB2312"));
    QCOMPARE(current("组合框_背景音"), QStringLiteral("0"));
    QCOMPARE(current("组合框_音频编码"), QStringLiteral("speex"));
    QCOMPARE(current("组合框_压缩等级"), QStringLiteral("7"));
    QCOMPARE(current("组合框_音频格式"), QStringLiteral("audio/L16;rate=16000"));
    // The window connects as it opens. The status says so, and that connection is the engine's
    // only call so far.
    QCOMPARE(window_->statusText(), QStringLiteral("已成功连接服务器"));
    QCOMPARE(engine_->calls().size(), size_t(1));
  }

  void listsFollowTheEngineAndCodingAndDefaultsComeBack() {
    choose("组合框_引擎类型", QStringLiteral("英文合成引擎"));
    QCOMPARE(items("组合框_发音人"),
             (QStringList{QStringLiteral("Catherine（英文女声）"), QStringLiteral("henry（英文男声）")}));
    QCOMPARE(current("组合框_发音人"), QStringLiteral("Catherine（英文女声）"));
    choose("组合框_引擎类型", QStringLiteral("中文合成引擎"));
    QCOMPARE(items("组合框_发音人"), (QStringList{QStringLiteral("小妍(青年女声)"), QStringLiteral("小宇(青年男声)")}));
    // raw offers a single compression level, 无压缩. amr-wb offers eight and selects 5.
    choose("组合框_音频编码", QStringLiteral("raw"));
    QCOMPARE(items("组合框_压缩等级"), QStringList{QStringLiteral("无压缩")});
    choose("组合框_音频编码", QStringLiteral("amr-wb"));
    QCOMPARE(items("组合框_压缩等级").size(), 8);
    QCOMPARE(current("组合框_压缩等级"), QStringLiteral("5"));
    choose("组合框_发音人", QStringLiteral("小宇(青年男声)"));
    choose("组合框_语速", QStringLiteral("2"));
    choose("组合框_音频格式", QStringLiteral("audio/L16;rate=8000"));

    // 默认值 resets every list, the engine included, which in turn refills the speakers.
    QTest::mouseClick(child<QPushButton>("按钮_恢复默认"), Qt::LeftButton);
    QCOMPARE(current("组合框_引擎类型"), QStringLiteral("个性化语音引擎"));
    QCOMPARE(current("组合框_发音人"), QStringLiteral("艳萍（带语气）"));
    QCOMPARE(current("组合框_语速"), QStringLiteral("6"));
    QCOMPARE(current("组合框_音频编码"), QStringLiteral("speex"));
    QCOMPARE(current("组合框_压缩等级"), QStringLiteral("7"));
    QCOMPARE(current("组合框_音频格式"), QStringLiteral("audio/L16;rate=16000"));
  }

  void theSelectionsReachTheSession() {
    choose("组合框_引擎类型", QStringLiteral("中文合成引擎"));
    choose("组合框_发音人", QStringLiteral("小宇(青年男声)"));
    choose("组合框_音频编码", QStringLiteral("raw"));
    choose("组合框_音频格式", QStringLiteral("audio/L16;rate=8000"));
    child<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("第一行\n第二行"));
    clickStartAndWait();
    const auto calls = engine_->calls();
    // Three calls: the connection made at opening, begin with the parameters, and put with the
    // text.
    QCOMPARE(calls.size(), size_t(3));
    QCOMPARE(QString::fromStdString(calls[1]),
             QStringLiteral("begin ssm=1,ent=intp65,vcn=xiaoyu,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=raw,"
                            "auf=audio/L16;rate=8000"));
    // The edit box's newline reaches the engine as CRLF.
    QCOMPARE(calls[2], "put sid1 " + G("第一行\r\n第二行"));
    QCOMPARE(window_->statusText(), QStringLiteral("语音已合成"));
    QCOMPARE(window_->soundsPlayed(), 1);
    const QByteArray wav = window_->lastSound();
    QCOMPARE(wav.size(), 44 + 32000);
    // Bytes 24 to 27 of the WAV header hold the sample rate little-endian: 0x1f40 is 8000.
    QCOMPARE(wav.mid(24, 4), QByteArray::fromHex("401f0000"));  // 8000
    QVERIFY(child<QPushButton>("按钮_开始合成")->isEnabled());
    QVERIFY(child<QLabel>("标签EX1")->text().isEmpty());
  }

  void speechPastFourGibibytesIsRefusedInTheStatusBar() {
    choose("组合框_语速", QStringLiteral("5"));
    // 900,000 characters: more than a WAV file holds at 16000 samples a second.
    child<QPlainTextEdit>("编辑框1")->setPlainText(QString(900000, QChar(0x4F60)));
    clickStartAndWait();
    QCOMPARE(window_->statusText(),
             QStringLiteral("语音超过 WAV 的 4 GiB 上限：采样率 16000、语速 5 时最多约 478221 字"));
    QCOMPARE(engine_->calls().size(), size_t(1));  // init only
    QCOMPARE(window_->soundsPlayed(), 0);
    // Setting MOFA_SCREENSHOT saves an image of the window showing this message.
    if (qEnvironmentVariableIsSet("MOFA_SCREENSHOT")) window_->grab().save(qEnvironmentVariable("MOFA_SCREENSHOT"));
  }

  void theStartButtonWaitsForTheSynthesis() {
    // Holding the engine keeps the synthesis running, so the disabled button can be seen.
    engine_->hold();
    QTest::mouseClick(child<QPushButton>("按钮_开始合成"), Qt::LeftButton);
    QVERIFY(!child<QPushButton>("按钮_开始合成")->isEnabled());
    engine_->release();
    window_->logic().wait();
    // Re-enabling arrives as a queued report, hence the polling after wait.
    QTRY_VERIFY(child<QPushButton>("按钮_开始合成")->isEnabled());
    QCOMPARE(window_->statusText(), QStringLiteral("语音已合成"));
  }

  void savingShowsTheFileName() {
    QTest::mouseClick(child<QCheckBox>("选择框1"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>("选择框1")->isChecked());
    clickStartAndWait();
    const QString name = QStringLiteral("语音2019年01月25日09时05分30秒.wav");
    QCOMPARE(child<QLabel>("标签EX1")->text(), QStringLiteral("已保存 ") + name);
    QCOMPARE(window_->statusText(),
             QStringLiteral("语音文件已合成并保存于 ") + QString::fromStdString(environment_.home()));
    QVERIFY(child<QPushButton>("按钮_打开文件夹")->isEnabled());
    // The WAV and an .srt file with the same base name land in the environment's home directory.
    QCOMPARE(readFileBytes(environment_.file(name.toStdString())).value_or("").size(), size_t(44 + 32000));
    QVERIFY(fileExists(environment_.file("语音2019年01月25日09时05分30秒.srt")));
  }

  void anEngineErrorEndsThePolling() {
    FakeSpeechEngine::Script s;
    s.audio = std::string(32000, '\x10');
    s.chunkBytes = 1000;
    // The engine fails after two 1000-byte chunks, while audio is still coming. The window then
    // stops polling, reports failure, plays nothing and frees the button.
    s.failAfterChunks = 2;
    engine_->setScript(s);
    clickStartAndWait();
    QCOMPARE(window_->statusText(), QStringLiteral("语音合成失败"));
    QCOMPARE(window_->soundsPlayed(), 0);
    QVERIFY(child<QPushButton>("按钮_开始合成")->isEnabled());
  }

  void importCopiesTheEditorsDocument() {
    editor_->box.setContent(G("编辑器里的文章\r\n第二段"));
    QTest::mouseClick(child<QPushButton>("按钮1"), Qt::LeftButton);
    // The editor's CRLF becomes a plain newline in the window's text box.
    QCOMPARE(child<QPlainTextEdit>("编辑框1")->toPlainText(), QStringLiteral("编辑器里的文章\n第二段"));
  }

  // The menu's open function: a modal window on the run's espeak-ng engine, speaking for real.
  void openFunctionSpeaksWithTheRealEngine() {
    QString opened, spoken;
    int played = 0;
    // singleShot(0) runs once the modal window's own event loop is going. It drives the window and
    // then rejects it, which lets openSpeechWindow return.
    QTimer::singleShot(0, this, [&] {
      auto* w = qobject_cast<SpeechWindow*>(QApplication::activeModalWidget());
      // With no active modal SpeechWindow the lambda does nothing, and the comparisons below fail.
      if (!w) return;
      opened = w->statusText();
      w->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))->setPlainText(QStringLiteral("你好，世界。"));
      w->logic().startSynthesis();
      w->logic().wait();
      QCoreApplication::processEvents();
      spoken = w->statusText();
      played = w->soundsPlayed();
      w->reject();
    });
    EspeakSpeechEngine engine;
    SpeechSession session(engine);
    openSpeechWindow(environment_.env(), session, editor_->context, nullptr);
    QCOMPARE(opened, QStringLiteral("已成功连接服务器"));
    QCOMPARE(spoken, QStringLiteral("语音已合成"));
    QCOMPARE(played, 1);
  }

  void closingDuringASynthesisStopsIt() {
    engine_->hold();
    QTest::mouseClick(child<QPushButton>("按钮_开始合成"), Qt::LeftButton);
    // A stop is requested before the held engine is let go, so the synthesis ends at its next
    // chance.
    window_->logic().requestStop();
    engine_->release();
    window_.reset();  // joins the synthesis thread; its late reports are dropped
    QCoreApplication::processEvents();
    // The session still closes with an end call that carries the normal-close text 正常关闭.
    QCOMPARE(engine_->calls().back(), "end sid1 " + G("正常关闭"));
  }
};

QTEST_MAIN(SpeechWindowTest)
#include "speech_window_test.moc"
