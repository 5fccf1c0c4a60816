// The Scriptor tab under QTest on the offscreen platform, the script player
// replaced by the recording stand-in: its controls and menu, the pages and
// buttons, a new script saved through Save As into a directory whose name
// holds a blank and run from the editor page, the editor kept across tabs,
// Ctrl+F1, Edit on a script that vanished, Esc and the close question.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "forms.h"
#include "messform.h"
#include "qtext.h"
#include "standin.h"
#include "toolforms.h"
#include "topwin.h"
#include "ui_support.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Clicks the named button of the next message form; its text into *text.
// then: what to do once that form is answered.
void AnswerNextMessage(const char* button, QString* text = nullptr, std::function<void()> then = {}) {
  QTimer::singleShot(50, [button, text, then] {
    auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
    QVERIFY(form);
    if (text) *text = form->findChild<QLabel*>("prompt")->text();
    form->findChild<QPushButton*>(button)->click();
    if (then) then();
  });
}

// Types name into the next save-as dialog and confirms it.
void SaveAsNext(const std::string& name) {
  QTimer::singleShot(50, [name] {
    auto* dialog = qobject_cast<Toutwin*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Save As Filename:"));
    dialog->outtext->setText(Q(name));
    dialog->outok->click();
  });
}

}  // namespace

class ScriptFormTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::string root_, work_, tools_, log_;

  std::unique_ptr<Ttopwin> Open() {
    auto w = OpenTopwin(Q(work_));
    if (w) w->SelectTab(kTabScriptor);
    return w;
  }
  static Tscriptform* Form(Ttopwin& w) { return qobject_cast<Tscriptform*>(w.currentTabForm()); }
  template <class T>
  static T* Child(QObject* parent, const char* name) {
    T* c = parent->findChild<T*>(name);
    if (!c) qWarning() << "no control" << name;
    return c;
  }
  std::vector<StandInRun> WaitForRuns(size_t n) {
    std::vector<StandInRun> runs;
    QTest::qWaitFor([&] { return (runs = ReadStandInLog(log_)).size() >= n; }, 10000);
    return runs;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    root_ = dir_.path().toStdString();
    SetUpUiTestEnvironment(dir_.path());
    log_ = root_ + "/standin.log";
    qputenv("FLIVO_STANDIN_LOG", Q(log_).toUtf8());
    tools_ = root_ + "/tools";
    InstallStandIns(tools_, STANDIN_PROGRAM);
    fs::create_symlink(std::string(TOOL_DIR) + "/help", tools_ + "/help");
    work_ = root_ + "/scripts";
    fs::create_directories(work_ + "/my shows");
    for (const char* name : {"intro.fs", "other.fs", "clip.avi"}) WriteFile(work_ + "/" + name, "END\n");
    fs::create_directories(root_ + "/config/flivoer");
    WriteFile(root_ + "/config/flivoer/Flivoer.INI", "[FlivoMain]\nDirectory=" + tools_ +
                                                         "\n[FlivoScript]\nDirectory=" + work_ +
                                                         "\nFilename=intro.fs\n");
  }

  void pagesButtonsAndTheKeptEditor() {
    auto w = Open();
    QVERIFY(w);
    Tscriptform* form = Form(*w);
    QVERIFY(form);
    for (const char* name : {"scripttab", "scriptfile", "scriptdir", "scriptdrive", "scriptfilter", "scriptmemo",
                             "scriptline", "scriptrun", "scriptedit", "scriptnew", "saveas", "back", "help", "how"})
      QVERIFY2(form->findChild<QWidget*>(name), name);
    QVERIFY(Child<QTimer>(form, "Timer"));
    QStringList items;
    for (QAction* a : form->scriptmenu()->actions())
      if (!a->isSeparator()) items << a->text() + "=" + a->shortcut().toString();
    QCOMPARE(items, QStringList({"&Undo=Ctrl+Z", "Cu&t=Ctrl+X", "&Copy=Ctrl+C", "&Paste=Ctrl+V", "&Find Text=Ctrl+F",
                                 "&Goto Line=Ctrl+G", "Help on Current Command=Ctrl+F1"}));
    QCOMPARE(form->scriptmenu()->objectName(), QString("scriptmenu"));

    // The list page: only scripts, the kept one selected, Run and Edit on.
    QTabWidget* tab = form->scripttab();
    QCOMPARE(tab->tabText(0), QString("Script Handling"));
    QCOMPARE(tab->tabText(1), QString("Edit - Untitled"));
    QCOMPARE(tab->currentIndex(), 0);
    QCOMPARE(form->browser().files->model().Items(), (std::vector<std::string>{"intro.fs", "other.fs"}));
    auto* run = Child<QPushButton>(form, "scriptrun");
    auto* edit = Child<QPushButton>(form, "scriptedit");
    auto* saveas = Child<QPushButton>(form, "saveas");
    QCOMPARE(edit->text(), QString("&Edit"));
    QVERIFY(run->isEnabled() && edit->isEnabled() && !saveas->isEnabled());
    QVERIFY(!Child<QLabel>(form, "scriptline")->isVisible());
    form->browser().files->model().Select(-1);
    form->browser().files->model().Changed();
    QVERIFY(!run->isEnabled() && !edit->isEnabled());
    form->browser().files->model().SelectName("intro.fs");
    form->browser().files->model().Changed();
    run->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].program, std::string("flivoscw"));
    QCOMPARE(runs[0].cwd, work_);
    QCOMPARE(runs[0].args[0], std::string("intro.fs"));

    // New: the editor page, untitled; a script typed there.
    Child<QPushButton>(form, "scriptnew")->click();
    QCOMPARE(tab->currentIndex(), 1);
    QCOMPARE(tab->tabText(1), QString("Edit - Untitled"));
    QCOMPARE(edit->text(), QString("&Save"));
    QVERIFY(run->isEnabled() && saveas->isEnabled());
    QPlainTextEdit* memo = form->scriptmemo();
    QVERIFY(memo->hasFocus());
    QTest::keyClicks(memo, "SCREENGRAPHICS OK 64 48");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, ":Again");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "  BITMAPALLOC B 32 32");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "END");
    QTest::keyClick(memo, Qt::Key_Up);
    QTRY_COMPARE(Child<QLabel>(form, "scriptline")->text(), QString(" Line: 3"));
    const int caret = memo->textCursor().position();

    // Another tab and back: text, modified flag, page and caret are kept.
    w->SelectTab(kTabMain);
    w->SelectTab(kTabScriptor);
    form = Form(*w);
    QVERIFY(form);
    memo = form->scriptmemo();
    QCOMPARE(form->scripttab()->currentIndex(), 1);
    QCOMPARE(memo->toPlainText(), QString("SCREENGRAPHICS OK 64 48\n:Again\n  BITMAPALLOC B 32 32\nEND"));
    QVERIFY(memo->document()->isModified());
    QCOMPARE(memo->textCursor().position(), caret);
    QVERIFY(memo->hasFocus());
    QTRY_COMPARE(Child<QLabel>(form, "scriptline")->text(), QString(" Line: 3"));
    QTRY_COMPARE(Child<QTimer>(form, "Timer")->interval(), 250);

    // Ctrl+F1 on the BITMAPALLOC line opens that command's help; on a label nothing.
    QTest::keyClick(memo, Qt::Key_F1, Qt::ControlModifier);
    QVERIFY(w->helpBrowser());
    QCOMPARE(w->helpBrowser()->source().fragment(), QString("BITMAPALLOC"));
    QCOMPARE(w->helpBrowser()->source().fileName(), QString("1080.html"));
    w->helpBrowser()->close();
    QTRY_VERIFY(!w->helpBrowser());
    QTest::keyClick(memo, Qt::Key_Up);
    QTest::keyClick(memo, Qt::Key_F1, Qt::ControlModifier);
    QVERIFY(!w->helpBrowser());

    // Run from the editor: save it first (Yes, then the name in a folder
    // with a blank); the script player gets the full name in its folder.
    const std::string saved = work_ + "/my shows/first show.fs";
    AnswerNextMessage("yes", nullptr, [saved] { SaveAsNext(saved); });
    form->findChild<QPushButton*>("scriptrun")->click();
    runs = WaitForRuns(2);
    QCOMPARE(runs.size(), size_t(2));
    QCOMPARE(runs[1].args[0], saved);
    QCOMPARE(runs[1].cwd, work_ + "/my shows");
    QCOMPARE(ReadFile(saved), std::string("SCREENGRAPHICS OK 64 48\n:Again\n  BITMAPALLOC B 32 32\nEND\n"));
    QCOMPARE(form->scripttab()->tabText(1), QString("Edit: first show.fs"));
    QVERIFY(!memo->document()->isModified());

    // Save As into the list's folder: the editor page keeps Run and Save;
    // the list shows the saved script highlighted, and back on the list
    // page Run and Edit follow it.
    run = Child<QPushButton>(form, "scriptrun");
    edit = Child<QPushButton>(form, "scriptedit");
    SaveAsNext(work_ + "/copy.fs");
    Child<QPushButton>(form, "saveas")->click();
    QCOMPARE(ReadFile(work_ + "/copy.fs"), ReadFile(saved));
    QVERIFY(run->isEnabled() && edit->isEnabled());
    QCOMPARE(form->browser().files->model().FileName(), work_ + "/copy.fs");
    form->scripttab()->setCurrentIndex(0);
    QVERIFY(form->browser().files->currentItem()->isSelected());
    QVERIFY(run->isEnabled() && edit->isEnabled());
    form->scripttab()->setCurrentIndex(1);

    // Esc in the editor goes back to the Main tab (at the next timer tick).
    QTest::keyClick(memo, Qt::Key_Escape);
    QCOMPARE(w->workbench().PendingAction(), int(kTabMain));
    w->close();
  }

  // Edit on the list page loads the selected script; one that went away
  // in the meantime is reported and the editor stays as it was.
  void editAndTheCloseQuestion() {
    auto w = Open();
    QVERIFY(w);
    Tscriptform* form = Form(*w);
    QVERIFY(form);
    form->scripttab()->setCurrentIndex(0);
    FileListModel& files = form->browser().files->model();
    QVERIFY(files.SelectName("other.fs"));
    files.Changed();
    form->scripteditClick();
    QCOMPARE(form->scripttab()->currentIndex(), 1);
    QCOMPARE(form->scripttab()->tabText(1), QString("Edit: other.fs"));
    QCOMPARE(form->scriptmemo()->toPlainText(), QString("END"));
    QTest::keyClicks(form->scriptmemo(), "X");

    form->scripttab()->setCurrentIndex(0);
    WriteFile(work_ + "/gone.fs", "DELAY 1\n");
    RefreshFileList(files, "gone.fs");
    fs::remove(work_ + "/gone.fs");
    QString question, error;
    AnswerNextMessage("no", &question, [&error] { AnswerNextMessage("cancel", &error); });
    form->scripteditClick();
    QCOMPARE(question, QString("Save changes to other.fs ?"));
    QCOMPARE(error, Q("Error, cannot open file: " + work_ + "/gone.fs (No such file or directory)"));
    QCOMPARE(form->scripttab()->currentIndex(), 0);
    QCOMPARE(form->scripttab()->tabText(1), QString("Edit: other.fs"));
    QCOMPARE(form->scriptmemo()->toPlainText(), QString("XEND"));
    QVERIFY(form->scriptmemo()->document()->isModified());

    // Closing asks for the changes; Cancel keeps the window open.
    AnswerNextMessage("cancel", &question);
    QVERIFY(!w->close());
    QCOMPARE(question, QString("Save changes to other.fs ?"));
    AnswerNextMessage("yes");
    QVERIFY(w->close());
    QCOMPARE(ReadFile(work_ + "/other.fs"), std::string("XEND\n"));
  }
};

QTEST_MAIN(ScriptFormTest)
#include "scriptform_test.moc"
