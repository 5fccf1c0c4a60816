// The file dialogs and the Command tab under QTest on the offscreen
// platform: the output dialog's three modes and a typed directory, recall
// and Esc in the command entry, Save As refusing a read-only file, and the
// open dialog's multiple selection.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "commandform.h"
#include "forms.h"
#include "messform.h"
#include "topwin.h"
#include "ui_support.h"

namespace {

// Runs fn once the event loop (of a modal window) runs again.
void Later(int ms, std::function<void()> fn) { QTimer::singleShot(ms, std::move(fn)); }

// Clicks the named button of the message form that shows next; its text goes to *text.
void AnswerNextMessage(const char* button, QString* text) {
  Later(50, [button, text] {
    auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
    QVERIFY(form);
    *text = form->findChild<QLabel*>("prompt")->text();
    form->findChild<QPushButton*>(button)->click();
  });
}

void WriteFile(const QString& path, const char* text) { std::ofstream(path.toStdString()) << text; }

}  // namespace

class FormsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString P(const QString& name) const { return dir_.path() + "/" + name; }
  std::unique_ptr<Ttopwin> Open() { return OpenTopwin(dir_.path()); }
  // Runs an output dialog on name typed into it; answers any message with button.
  std::string OutputDialog(Ttopwin& w, int mode, const QString& typed, const char* button, QString* message) {
    OutputNameRequest r;
    r.caption = "Save:";
    r.prompt = " Save As: ";
    r.filter = "Text files (*.Txt)|*.TXT|All files (*.*)|*.*";
    r.initialName = P("untitled.txt").toStdString();
    r.mode = mode;
    Toutwin dialog(&w, w.workbench(), r);
    Later(0, [&] {
      QCOMPARE(dialog.outtext->text(), QString("untitled.txt"));
      dialog.outtext->setText(typed);
      if (button) AnswerNextMessage(button, message);
      dialog.outok->click();
      // Still open after a refusal: cancel it.
      if (dialog.isVisible()) dialog.findChild<QPushButton*>("cancel")->click();
    });
    dialog.Run();
    return dialog.result();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    SetUpUiTestEnvironment(dir_.path());
    WriteFile(P("exists.txt"), "x");
    WriteFile(P("other.txt"), "y");
    WriteFile(P("ro.txt"), "r");
    chmod(P("ro.txt").toLocal8Bit().constData(), 0444);
    QDir().mkpath(P("sub"));
  }

  void outputDialogModes() {
    auto w = Open();
    QVERIFY(w);
    QString message;
    // Mode 0 asks before overwriting (No stays, Yes takes it).
    QCOMPARE(OutputDialog(*w, 0, "exists.txt", "no", &message), std::string());
    QCOMPARE(message, QString("Overwrite exists.txt ?"));
    QCOMPARE(OutputDialog(*w, 0, "exists", "yes", &message), P("exists.txt").toStdString());
    // Mode 1 refuses an existing name and stays open.
    QCOMPARE(OutputDialog(*w, 1, "exists.txt", "cancel", &message), std::string());
    QCOMPARE(message, QString("Error: output filename must not already exist."));
    // Mode 2 takes it without a question.
    QCOMPARE(OutputDialog(*w, 2, "exists.txt", nullptr, &message), P("exists.txt").toStdString());
    // A typed directory gets the initial file name; a new name is taken at once.
    QCOMPARE(OutputDialog(*w, 1, "sub", nullptr, &message), P("sub/untitled.txt").toStdString());
    QCOMPARE(OutputDialog(*w, 0, "fresh.txt", nullptr, &message), P("fresh.txt").toStdString());
    // The help context is the dialog's while it is shown, and back afterwards.
    QCOMPARE(w->workbench().helpContext, 1107);
  }

  // The find window keeps its width whatever folder it shows (its Cancel
  // question stays on the screen with it).
  void findWindowKeepsItsWidth() {
    auto w = Open();
    QVERIFY(w);
    w->FindWindow(true);
    auto* find = w->findChild<Tfindform*>("findform");
    QVERIFY(find);
    QVERIFY(QTest::qWaitForWindowExposed(find));
    const int width = find->width();
    FindStatus status;
    status.directory = "/" + std::string(3000, 'd') + "/deep";
    w->FindStep(status);
    QApplication::processEvents();
    QCOMPARE(find->width(), width);
    auto* curdir = find->findChild<ElidedLabel*>("curdir");
    QVERIFY(curdir->ShownText().startsWith("Current directory: /dd"));
    QVERIFY(curdir->ShownText().endsWith("/deep"));
    QVERIFY(curdir->ShownText().size() < 200);
    w->FindWindow(false);
    w->close();
  }

  // The list chooser: Select (and Enter) need a highlighted line; the first
  // line made current by the focus alone is not one.
  void listChooserNeedsAHighlightedLine() {
    auto w = Open();
    QVERIFY(w);
    Tlistwin dialog(w.get(), w->workbench(), {" Select a recently used file: ", "List of Recent Files:", {"/a", "/b"}, -1, 1101});
    bool checked = false;
    Later(50, [&] {
      auto* select = dialog.findChild<QPushButton*>("select");
      dialog.list->setFocus();
      dialog.list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
      QVERIFY(!select->isEnabled());
      QTest::keyClick(dialog.list, Qt::Key_Return);
      QVERIFY(dialog.isVisible());
      dialog.list->setCurrentRow(1);
      QVERIFY(select->isEnabled());
      checked = true;
      select->click();
    });
    dialog.Run();
    QVERIFY(checked);
    QCOMPARE(dialog.choice(), std::string("/b"));
    w->close();
  }

  void outputDialogShowsTheDirectory() {
    auto w = Open();
    QVERIFY(w);
    OutputNameRequest r;
    r.filter = "Text files (*.Txt)|*.TXT|All files (*.*)|*.*";
    r.initialName = P("other.txt").toStdString();
    Toutwin dialog(w.get(), w->workbench(), r);
    Later(0, [&] {
      // Whatever fails below, the dialog closes.
      struct Closer {
        QDialog* d;
        ~Closer() { d->reject(); }
      } closer{&dialog};
      auto* files = dialog.findChild<QListWidget*>("outfile");
      QVERIFY(files);
      QStringList names;
      for (int i = 0; i < files->count(); ++i) names << files->item(i)->text();
      QCOMPARE(names, QStringList({"exists.txt", "other.txt", "ro.txt"}));
      QCOMPARE(files->currentItem()->text(), QString("other.txt"));
      QCOMPARE(MenuTargets().files, &dialog.browser().files->model());
      // Choosing a file puts its name into the edit.
      files->setCurrentRow(0);
      QCOMPARE(dialog.outtext->text(), QString("exists.txt"));
      dialog.findChild<QPushButton*>("cancel")->click();
    });
    const FileMenuTargets before = MenuTargets();
    dialog.Run();
    QCOMPARE(MenuTargets().files, before.files);
    QCOMPARE(dialog.result(), std::string());
  }

  void openDialogMultipleSelection() {
    auto w = Open();
    QVERIFY(w);
    OpenRequest r;
    r.filter = "All files (*.*)|*.*";
    r.initialName = P("exists.txt").toStdString();
    r.multiSelect = true;
    Topenform dialog(w.get(), w->workbench(), r);
    Later(0, [&] {
      struct Closer {
        QDialog* d;
        ~Closer() { d->reject(); }
      } closer{&dialog};
      auto* files = dialog.findChild<QListWidget*>("openfile");
      QVERIFY(files);
      QVERIFY(dialog.openbtn->isEnabled());
      files->item(1)->setSelected(true);
      dialog.openbtn->click();
    });
    dialog.Run();
    QCOMPARE(dialog.result(),
             (std::vector<std::string>{P("exists.txt").toStdString(), P("other.txt").toStdString()}));
  }

  void commandTabRecallAndEscape() {
    auto w = Open();
    QVERIFY(w);
    w->maintab()->setCurrentIndex(kTabCommand);
    auto* form = qobject_cast<Tcommandform*>(w->currentTabForm());
    QVERIFY(form);
    w->workbench().recentCommands.clear();
    QLineEdit* entry = form->commandtorun;
    QCOMPARE(QApplication::focusWidget(), entry);
    for (const char* line : {"rem a", "rem b", "rem c"}) {
      QTest::keyClicks(entry, line);
      QVERIFY(form->runbtn->isEnabled());
      QTest::keyClick(entry, Qt::Key_Return);
      QCOMPARE(entry->text(), QString());
      QVERIFY(!form->runbtn->isEnabled());
    }
    QTRY_VERIFY(form->commandhistory->toPlainText().contains("> rem c"));
    QStringList recalled;
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(entry, Qt::Key_Up);
      recalled << entry->text();
    }
    QCOMPARE(recalled, QStringList({"rem c", "rem b", "rem a", "rem c"}));
    // Ctrl+C in the entry is "Recent Commands" (not the entry's copy): the
    // chosen line goes into it with the caret at its end.
    QString caption;
    Later(50, [&] {
      auto* chooser = qobject_cast<Tlistwin*>(QApplication::activeModalWidget());
      QVERIFY(chooser);
      caption = chooser->windowTitle();
      chooser->list->setCurrentRow(1);
      chooser->findChild<QPushButton*>("select")->click();
    });
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(caption, QString("List of Recent Commands:"));
    QCOMPARE(entry->text(), QString("rem b"));
    QCOMPARE(entry->cursorPosition(), 5);
    // "dir" lists into the memo.
    entry->clear();
    QTest::keyClicks(entry, "dir");
    QTest::keyClick(entry, Qt::Key_Return);
    QTRY_VERIFY(form->commandhistory->toPlainText().contains("exists.txt"));
    QVERIFY(form->commandhistory->toPlainText().contains("Dir " + dir_.path() + "/*.*"));
    // Esc twice: the first empties the entry, the second goes to the Main tab.
    QTest::keyClicks(entry, "text");
    QTest::keyClick(entry, Qt::Key_Escape);
    QCOMPARE(entry->text(), QString());
    QCOMPARE(w->maintab()->currentIndex(), kTabCommand);
    QTest::keyClick(entry, Qt::Key_Escape);
    QTRY_COMPARE(w->maintab()->currentIndex(), kTabMain);
    // On a button Esc is "Back to Main" too.
    w->maintab()->setCurrentIndex(kTabCommand);
    form = qobject_cast<Tcommandform*>(w->currentTabForm());
    QVERIFY(form);
    form->runbtn->setEnabled(true);
    form->runbtn->setFocus();
    QTest::keyClick(form->runbtn, Qt::Key_Escape);
    QTRY_COMPARE(w->maintab()->currentIndex(), kTabMain);
  }

  // The copy window's Cancel (answered Yes) stops the copy; the target is untouched.
  void copyWindowCancels() {
    std::ofstream(P("big.bin").toStdString()) << std::string(8 << 20, 'b');
    WriteFile(P("target.bin"), "old");
    auto w = Open();
    QVERIFY(w);
    w->maintab()->setCurrentIndex(kTabCommand);
    auto* form = qobject_cast<Tcommandform*>(w->currentTabForm());
    QVERIFY(form);
    QString caption, message;
    Later(0, [&] {
      auto* copy = w->findChild<Tcopyform*>("copyform");
      QVERIFY(copy);
      caption = copy->windowTitle();
      AnswerNextMessage("yes", &message);
      copy->findChild<QPushButton*>("cancel")->click();
    });
    w->workbench().RunCommand("", "copy big.bin target.bin");
    QCOMPARE(caption, QString("Copying big.bin..."));
    QCOMPARE(message, QString("Do you want to cancel the file copy?"));
    QVERIFY(!w->findChild<Tcopyform*>("copyform"));
    std::ifstream target(P("target.bin").toStdString());
    QCOMPARE(std::string(std::istreambuf_iterator<char>(target), {}), std::string("old"));
    QTRY_VERIFY(form->commandhistory->toPlainText().contains("  Copy was cancelled."));
    QFile::remove(P("big.bin"));
    QFile::remove(P("target.bin"));
  }

  void saveAsRefusesAReadOnlyFile() {
    auto w = Open();
    QVERIFY(w);
    w->maintab()->setCurrentIndex(kTabCommand);
    auto* form = qobject_cast<Tcommandform*>(w->currentTabForm());
    QVERIFY(form);
    QString message;
    Later(0, [&] {
      auto* dialog = qobject_cast<Toutwin*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QCOMPARE(dialog->windowTitle(), QString("Save Command History:"));
      QCOMPARE(w->workbench().helpContext, 1090);
      dialog->outtext->setText("ro.txt");
      AnswerNextMessage("cancel", &message);
      dialog->outok->click();
      QVERIFY(dialog->isVisible());
      dialog->outtext->setText("history.txt");
      dialog->outok->click();
    });
    form->findChild<QAction*>("saveas")->trigger();
    QCOMPARE(message, QString("Error: output filename must be a normal file (not read-only, hidden, etc)."));
    std::ifstream ro(P("ro.txt").toStdString());
    QCOMPARE(std::string(std::istreambuf_iterator<char>(ro), {}), std::string("r"));
    std::ifstream saved(P("history.txt").toStdString());
    const std::string text(std::istreambuf_iterator<char>(saved), {});
    QVERIFY(text.find(w->workbench().Prompt() + "\r\n") != std::string::npos);
  }
};

QTEST_MAIN(FormsTest)
#include "forms_test.moc"
