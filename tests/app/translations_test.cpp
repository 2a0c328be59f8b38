// Qt's standard buttons speak Chinese once the translations are installed, whatever the
// locale the test runs under.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/translations.h"

class TranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void standardButtonsAreChinese() {
    // The translations are installed before the box is built, so its standard buttons are created
    // with them in place; the box is never shown, only asked for its buttons.
    QVERIFY(mofa::installChineseTranslations(*QCoreApplication::instance()));
    QMessageBox box(QMessageBox::Question, QStringLiteral("墨筏"), QStringLiteral("是否保存文档？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const QString yes = box.button(QMessageBox::Yes)->text();
    const QString no = box.button(QMessageBox::No)->text();
    const QString cancel = box.button(QMessageBox::Cancel)->text();
    // Checked with contains rather than equality, so a translated text that adds a shortcut marker
    // still passes; the text actually found is printed when a check fails.
    QVERIFY2(yes.contains(QStringLiteral("是")), qPrintable(yes));
    QVERIFY2(no.contains(QStringLiteral("否")), qPrintable(no));
    QVERIFY2(cancel.contains(QStringLiteral("取消")), qPrintable(cancel));
  }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
