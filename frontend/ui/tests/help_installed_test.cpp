// F1 in an installed workbench, offscreen: the program's folder is
// <prefix>/bin of an install made by tools/tests/install_programs.sh, which
// names the prefix in FLIVO_INSTALLED_PREFIX. The help window must show the
// Main tab's page from <prefix>/share/flivoer/help, with no "No document"
// warning from the browser.
#include <QApplication>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "topwin.h"
#include "ui_support.h"

namespace {

QStringList g_warnings;

// The browser's complaints about a page it cannot load ("QTextBrowser: No
// document for ..."); the offscreen platform's own notes are left out.
void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.contains("QTextBrowser") || text.contains("No document")) g_warnings << text;
}

}  // namespace

class HelpInstalledTest : public QObject {
  Q_OBJECT

 private slots:
  void f1ShowsTheInstalledPage() {
    const QString prefix = qEnvironmentVariable("FLIVO_INSTALLED_PREFIX");
    if (prefix.isEmpty()) QSKIP("no installed prefix named (run through install_programs.sh)");
    QTemporaryDir dir;
    SetUpUiTestEnvironment(dir.path());
    StartInfo info;
    info.programDir = (prefix + "/bin").toStdString();
    info.startDir = dir.path().toStdString();
    Ttopwin w(info);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    qInstallMessageHandler(Collect);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTRY_VERIFY(w.helpBrowser() && w.helpBrowser()->isVisible());
    qInstallMessageHandler(nullptr);
    QCOMPARE(w.helpBrowser()->source().toLocalFile(), prefix + "/share/flivoer/help/1107.html");
    QVERIFY(w.helpBrowser()->documentTitle().contains("Main tab"));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
    w.close();
  }
};

QTEST_MAIN(HelpInstalledTest)
#include "help_installed_test.moc"
