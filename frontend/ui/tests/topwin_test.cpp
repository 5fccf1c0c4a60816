// The main window under QTest on the offscreen platform: pages and buttons
// by their names, the function keys acting on the next tick, closing with
// the settings written, Esc on the Main tab, the message form and tool
// reports served from the event loop.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

#include "mainform.h"
#include "messform.h"
#include "notify/notify.h"
#include "topwin.h"
#include "ui_support.h"

namespace {

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Clicks the named button of the next message form once it is shown.
void AnswerNextMessage(const char* button, QString* text = nullptr) {
  QTimer::singleShot(50, [button, text] {
    auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
    QVERIFY(form);
    if (text) *text = form->findChild<QLabel*>("prompt")->text();
    form->findChild<QPushButton*>(button)->click();
  });
}

}  // namespace

class TopwinTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Ini() const { return dir_.path() + "/config/flivoer/Flivoer.INI"; }
  std::unique_ptr<Ttopwin> Open() { return OpenTopwin(dir_.path()); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    SetUpUiTestEnvironment(dir_.path());
  }

  void pagesAndButtonsCarryTheirNames() {
    auto w = Open();
    QVERIFY(w);
    const char* pages[] = {"Main", "Flivo", "Mix", "Player", "Scriptor", "Convert", "Multimedia", "Command"};
    const char* captions[] = {"Main", "Flivo", "Mixer", "Player", "Scriptor", "Graphics Processor",
                              "Sound Processor", "Command"};
    for (int i = 0; i < 8; ++i) {
      QCOMPARE(w->maintab()->widget(i)->objectName(), QString(pages[i]));
      QCOMPARE(w->maintab()->tabText(i), QString(captions[i]));
    }
    QCOMPARE(w->windowTitle(), QString("Flivoer for Windows"));
    auto* main = qobject_cast<Tmainform*>(w->currentTabForm());
    QVERIFY(main);
    for (const char* name : {"flivo", "mix", "play", "script", "flivofr", "picout", "sndout", "cmdline", "sysinfo",
                             "exit", "help", "how"})
      QVERIFY2(main->findChild<QPushButton*>(name), name);
    QCOMPARE(QApplication::focusWidget(), main->findChild<QPushButton*>("flivo"));
    QCOMPARE(w->workbench().History().back(), w->workbench().Prompt());
  }

  // A push button with the focus looks different from one without, also
  // when the focus did not come from the Tab key (the tab's first button
  // when the window opens, a button clicked).
  void pushButtonsShowTheFocus() {
    auto w = Open();
    QVERIFY(w);
    auto* main = qobject_cast<Tmainform*>(w->currentTabForm());
    QVERIFY(main);
    auto* flivo = main->findChild<QPushButton*>("flivo");
    QTRY_VERIFY(flivo->hasFocus());
    const QImage focused = flivo->grab().toImage();
    main->findChild<QPushButton*>("mix")->setFocus(Qt::MouseFocusReason);
    QVERIFY(!flivo->hasFocus());
    QVERIFY(flivo->grab().toImage() != focused);
    flivo->setFocus(Qt::MouseFocusReason);
    QCOMPARE(flivo->grab().toImage(), focused);
    w->close();
  }

  void functionKeyActsOnTheNextTickAndCloseWritesTheTab() {
    auto w = Open();
    QVERIFY(w);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    QCOMPARE(w->maintab()->currentIndex(), 0);  // not inside the key handler
    QTRY_COMPARE(w->maintab()->currentIndex(), 2);
    QCOMPARE(w->currentTabForm()->parentWidget(), w->maintab()->widget(2));
    QCOMPARE(w->workbench().helpContext, 1077);
    QVERIFY(!w->findChild<Tmainform*>());  // one tab form at a time
    w->close();
    QVERIFY(ReadFile(Ini()).find("[FlivoMain]\nX=") == 0);
    QVERIFY(ReadFile(Ini()).find("\nCurrentTab=2\n") != std::string::npos);

    // The next start shows the Mixer page; Main's frame-rate button asks for it too.
    w = Open();
    QCOMPARE(w->maintab()->currentIndex(), 2);
    w->maintab()->setCurrentIndex(0);
    auto* main = qobject_cast<Tmainform*>(w->currentTabForm());
    QVERIFY(main);
    main->findChild<QPushButton*>("flivofr")->click();
    QVERIFY(w->workbench().frameRateRequest);
    QTRY_COMPARE(w->maintab()->currentIndex(), 2);
    QVERIFY(!w->workbench().frameRateRequest);
  }

  void escapeOnMainEndsTheProgram() {
    auto w = Open();
    QVERIFY(w);
    w->maintab()->setCurrentIndex(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(ReadFile(Ini()).find("\nCurrentTab=0\n") != std::string::npos);
  }

  void helpKeyOpensTheTabsPage() {
    auto w = Open();
    QVERIFY(w);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTRY_VERIFY(w->helpBrowser() && w->helpBrowser()->isVisible());
    QVERIFY(w->helpBrowser()->source().toLocalFile().endsWith("/help/1107.html"));
    QVERIFY(w->helpBrowser()->toPlainText().contains("Main tab"));
    w->workbench().ShowHelpTopic("command");
    QVERIFY(w->helpBrowser()->source().toLocalFile().endsWith("/help/1083.html"));
    // A progress window opened and deleted after it leaves the help window
    // open and its own again.
    w->FindWindow(true);
    QVERIFY(QApplication::activeModalWidget());
    QCOMPARE(w->helpBrowser()->parentWidget(), QApplication::activeModalWidget());
    w->FindWindow(false);
    QVERIFY(w->helpBrowser() && w->helpBrowser()->isVisible());
    QVERIFY(!w->helpBrowser()->parentWidget());
    w->close();
    QTRY_VERIFY(!w->helpBrowser());
  }

  // The start lists a folder only for the lists the shown tab puts on the
  // screen: the forms made to measure the window read none, so a folder of
  // many files does not slow the start, and the lists of the shown tab read
  // it once. Counted by the kernel's open notices on the folder (closes
  // watched too, so that two opens in a row are not merged into one notice):
  // none for the Main tab, one for the Player tab's directory and file lists,
  // one for the Mixer tab's two browsers on the same folder.
  void startListsTheFolderOnlyForTheShownLists() {
    const QString folder = dir_.path() + "/frames";
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 40; ++i) std::ofstream((folder + QString("/frame%1.bmp").arg(i, 3, 10, QChar('0'))).toStdString());
    const QString ini = dir_.path() + "/start.INI";
    for (const auto& [tab, opens] : {std::pair{0, 0}, std::pair{3, 1}, std::pair{2, 1}}) {
      std::ofstream(ini.toStdString()) << "[FlivoMain]\nCurrentTab=" << tab << "\n[FlivoCommand]\nDirectory="
                                       << folder.toStdString() << "\n";
      const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      QVERIFY(watch >= 0 && inotify_add_watch(watch, folder.toUtf8().constData(), IN_OPEN | IN_CLOSE_NOWRITE) >= 0);
      StartInfo info;
      info.programDir = TOOL_DIR;
      info.startDir = folder.toStdString();
      info.args = {ini.toStdString()};
      auto w = std::make_unique<Ttopwin>(info);
      w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.get()));
      QCOMPARE(w->maintab()->currentIndex(), tab);
      int seen = 0;
      alignas(inotify_event) char buffer[4096];
      for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
          const auto* event = reinterpret_cast<inotify_event*>(p);
          if (event->len == 0 && (event->mask & IN_OPEN)) ++seen;  // the folder itself, not a file in it
        }
      close(watch);
      QCOMPARE(seen, opens);
      w->close();
    }
  }

  void closingIsRefusedWhileDisabled() {
    auto w = Open();
    QVERIFY(w);
    w->setEnabled(false);
    QString text;
    AnswerNextMessage("cancel", &text);
    QVERIFY(!w->close());
    QCOMPARE(text, QString("Error, cannot close now."));
    QVERIFY(w->isVisible());
    w->setEnabled(true);
    QVERIFY(w->close());
  }

  void messageFormAnswers() {
    AnswerNextMessage("yes");
    QVERIFY(AskYesNo(nullptr, "Overwrite x ?", 2));
    // Enter takes the default button; Esc on a Yes/No question answers nothing.
    QTimer::singleShot(50, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
    QVERIFY(!AskYesNo(nullptr, "Overwrite x ?", 2));
    QTimer::singleShot(50, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    QCOMPARE(AskYesNoCancel(nullptr, "Save?", 1), 3);
    AnswerNextMessage("no");
    QCOMPARE(AskYesNoCancel(nullptr, "Save?", 1), 2);
  }

  // A tool's report reaches the history through the event loop.
  void reportsAreServedFromTheEventLoop() {
    auto w = Open();
    QVERIFY(w);
    const uint32_t id = w->workbench().notifyWindow;
    std::thread tool([id] {
      const char report[] = "Tool - banner\r\n  Done.";
      NotifyRequest(id, kNotifyCopyData, 0x1234, report, sizeof report, nullptr, 5000);
    });
    QTRY_VERIFY(w->workbench().History().size() >= 3);
    tool.join();
    QCOMPARE(w->workbench().History()[1], std::string("  Tool - banner"));
    QCOMPARE(w->workbench().History()[2], std::string("  Done."));
    w->close();
  }
};

QTEST_MAIN(TopwinTest)
#include "topwin_test.moc"
