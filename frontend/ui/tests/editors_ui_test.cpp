// The batch player, the editors and the graphics viewer under QTest on the
// offscreen platform: the viewer's picture against ImageMagick's own
// decoding, the batch window running stand-in tools with Cancel and exit,
// the text editor's memo helpers and save questions, the list editor's
// fields and buttons.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "batchform.h"
#include "editform.h"
#include "filebrowser.h"
#include "filemenus.h"
#include "forms.h"
#include "listedit.h"
#include "messform.h"
#include "topwin.h"
#include "ui_support.h"
#include "viewform.h"
#include "viewload.h"

namespace {

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

bool Shell(const QString& command) { return std::system(command.toStdString().c_str()) == 0; }

// Clicks the named button of the next message form once it is shown.
void AnswerNextMessage(const char* button, QString* text = nullptr, int delay = 50) {
  QTimer::singleShot(delay, [button, text] {
    auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
    if (!form) return;
    if (text) *text = form->findChild<QLabel*>("prompt")->text();
    form->findChild<QPushButton*>(button)->click();
  });
}

// Runs f on the next modal window of type T once it is shown.
template <typename T, typename F>
void OnNextModal(F f, int delay = 50) {
  QTimer::singleShot(delay, [f] {
    auto* form = qobject_cast<T*>(QApplication::activeModalWidget());
    if (form) f(form);
  });
}

}  // namespace

class EditorsUiTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString work_;
  std::unique_ptr<Ttopwin> Open(const QString& toolDir = TOOL_DIR) {
    StartInfo info;
    info.programDir = toolDir.toStdString();
    info.startDir = work_.toStdString();
    auto w = std::make_unique<Ttopwin>(info);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    return w;
  }
  // The viewer's window for a file, shown, with its picture grabbed.
  static QImage Grab(const QString& file, QString* caption = nullptr, QSize* size = nullptr) {
    ImageDesc image;
    if (!ViewLoad(file.toStdString(), image, ViewDisplayBits(24))) return {};
    QImage shot;
    {
      TViewform form(nullptr, file.toStdString(), image);
      form.show();
      if (caption) *caption = form.windowTitle();
      if (size) *size = form.size();
      shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    freeimage(&image);
    return shot;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    SetUpUiTestEnvironment(dir_.path());
    work_ = dir_.path() + "/work dir";
    QDir().mkpath(work_);
  }

  // Each picture drawn at (5,5) as ImageMagick decodes it: exactly for
  // palette pictures, within the rounding of the decoders otherwise.
  void viewerShowsImageMagickFiles() {
    const QString src = "-size 41x29 gradient:red-blue -fill yellow -draw 'circle 20,15 26,15' -alpha off";
    struct Case {
      const char* name;
      const char* args;
      int tolerance;
    } cases[] = {
        {"four.bmp", "-colors 12 -type Palette BMP3:", 0},
        {"eight.bmp", "-colors 200 -type Palette BMP3:", 0},
        {"sixteen.bmp", "-define bmp:subtype=RGB555 ", 8},
        {"pic.gif", "-colors 64 ", 0},
        // ImageMagick rounds the 16-bit palette entries of its TIFF, the library cuts them.
        {"pic.tif", "-colors 64 -type Palette ", 1},
        {"pic.pcx", "-colors 64 ", 0},
        {"pic.tga", "-colors 64 -type Palette ", 0},
        {"true.tga", "-type TrueColor ", 0},
        {"photo.jpg", "-quality 85 ", 3},
    };
    for (const auto& c : cases) {
      const QString file = work_ + "/" + c.name;
      QVERIFY2(Shell("convert " + src + " " + c.args + "'" + file + "'"), c.name);
      // ImageMagick keeps a TGA's rows in file order and its origin as a
      // note; -auto-orient applies it, as the file format says.
      QVERIFY(Shell("convert '" + file + "' -auto-orient -depth 8 rgb:'" + file + ".rgb'"));
      const std::string rgb = ReadFile(file + ".rgb");
      QString caption;
      QSize size;
      const QImage shot = Grab(file, &caption, &size);
      QVERIFY2(!shot.isNull(), c.name);
      QCOMPARE(caption, QString("View graphics file: ") + c.name);
      QCOMPARE(size, QSize(41 + 10, 29 + 10));
      QCOMPARE(rgb.size(), size_t(41 * 29 * 3));
      int worst = 0;
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 41; ++x) {
          const QRgb p = shot.pixel(x + 5, y + 5);
          const uint8_t* want = reinterpret_cast<const uint8_t*>(rgb.data()) + (y * 41 + x) * 3;
          worst = std::max({worst, std::abs(qRed(p) - want[0]), std::abs(qGreen(p) - want[1]),
                            std::abs(qBlue(p) - want[2])});
        }
      QVERIFY2(worst <= c.tolerance, (QString(c.name) + " differs by " + QString::number(worst)).toUtf8());
    }
  }

  void eightBitDisplayShowsAtMost236Colours() {
    const QString file = work_ + "/rich.jpg";
    QVERIFY(Shell("convert -size 96x64 xc: -sparse-color bilinear '0,0 red 95,0 lime 0,63 blue 95,63 yellow' "
                  "-quality 95 '" + file + "'"));
    qputenv("FLIVO_DISPLAY_BITS", "8");
    const QImage shot = Grab(file);
    qunsetenv("FLIVO_DISPLAY_BITS");
    QSet<QRgb> colours;
    for (int y = 5; y < 69; ++y)
      for (int x = 5; x < 101; ++x) colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 16, QByteArray::number(colours.size()));
    QVERIFY(colours.size() <= 236);
  }

  void viewerKeysMenuAndPrint() {
    const QString file = work_ + "/menu.gif";
    QVERIFY(Shell("convert -size 20x10 xc:green '" + file + "'"));
    QVERIFY(!ViewGraphicsFile(nullptr, (work_ + "/menu.txt").toStdString()));
    WriteFile(work_ + "/text.bmp", "not a picture\n");
    QVERIFY(!ViewGraphicsFile(nullptr, (work_ + "/text.bmp").toStdString()));
    // Any key closes the window.
    OnNextModal<TViewform>([](TViewform* form) { QTest::keyClick(form, Qt::Key_Space); });
    QVERIFY(ViewGraphicsFile(nullptr, file.toStdString()));
    // A click opens the menu with Close and Print; printing goes to a PDF.
    const QString pdf = work_ + "/view.pdf";
    OnNextModal<TViewform>([pdf](TViewform* form) {
      QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(8, 8));
      QMenu* menu = form->popup();
      QVERIFY(menu->isVisible());
      QCOMPARE(menu->actions().size(), 2);
      QCOMPARE(menu->actions()[0]->text(), QString("&Close"));
      QCOMPARE(menu->actions()[1]->text(), QString("&Print"));
      QPrinter printer;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      form->PrintOn(printer);
      menu->actions()[0]->trigger();
    });
    QVERIFY(ViewGraphicsFile(nullptr, file.toStdString()));
    QVERIFY(QFileInfo(pdf).size() > 500);
    QVERIFY(ReadFile(pdf).rfind("%PDF", 0) == 0);
  }

  // A batch of stand-in tool lines in the batch window: the marker, every
  // report in the history before the next line, exit refused, and Cancel.
  void batchWindowRunsLinesAndCancels() {
    const QString tools = dir_.path() + "/tools";
    QDir().mkpath(tools);
    for (const char* name : {"flivocw", "flivoplw"}) QFile::link(STANDIN_PROGRAM, tools + "/" + name);
    qputenv("FLIVO_STANDIN_LOG", (dir_.path() + "/standin.log").toUtf8());
    // Each tool waits for a file of ours, so that every step below happens
    // while the line it is about runs, however slow the machine: the first
    // until the window's caption and marker are read, the one after exit
    // until the refused close has been answered.
    const QString go1 = dir_.path() + "/go1", go2 = dir_.path() + "/go2", go3 = dir_.path() + "/go3";
    WriteFile(work_ + "/run.fbt", "flivoc %1 standin:waitfor=" + go1.toStdString() + "\nexit\nflivoply %1 standin:waitfor=" +
                                      go2.toStdString() + "\n");
    auto w = Open(tools);
    QVERIFY(w);
    Workbench& wb = w->workbench();
    QString marker, caption;
    bool cancelAsked = false;
    // Message boxes are answered as they come, their texts kept; the batch
    // window is looked at (and cancelled, when asked) while it shows.
    QStringList messages;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&] {
      if (auto* batch = qobject_cast<Tbatchform*>(QApplication::activeModalWidget())) {
        // The first line runs once it is marked.
        const QString first = batch->findChild<QPlainTextEdit*>("batchfile")->document()->firstBlock().text();
        if (!first.startsWith("Current ==> ")) return;
        if (caption.isEmpty()) {
          caption = batch->windowTitle();
          marker = first;
          WriteFile(go1, "");
        }
        if (cancelAsked) {
          // Clicked from an event of its own: the question it asks is
          // answered by this timer, which does not fire while inside itself.
          cancelAsked = false;
          QTimer::singleShot(0, batch->findChild<QPushButton*>("cancel"), &QPushButton::click);
        }
        return;
      }
      auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
      if (!form) return;
      messages << form->findChild<QLabel*>("prompt")->text();
      const bool cancel = messages.back().startsWith("Cancel");
      form->findChild<QPushButton*>(cancel ? "yes" : "cancel")->click();
      if (messages.back() == "Error, cannot close now.") WriteFile(go2, "");
      if (cancel) WriteFile(go3, "");
    });
    answer.start();
    wb.RunCommand("", "run clip.gif");
    QCOMPARE(caption, QString("Flivoer for Windows Batch Player: run.fbt"));
    QCOMPARE(marker, "Current ==> flivoc %1 standin:waitfor=" + go1);
    const auto& h = wb.History();
    auto index = [&](const std::string& text) {
      for (size_t i = 0; i < h.size(); ++i)
        if (h[i].find(text) != std::string::npos) return int(i);
      return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(index("StandIn - flivoplw") >= 0, 120000);
    QVERIFY(index("StandIn - flivocw") < index("flivoply clip.gif"));
    QVERIFY(index("Exit") >= 0);
    // The exit line's close came while the batch ran and was refused.
    QVERIFY(w->isVisible());
    QVERIFY2(messages.contains("Error, cannot close now."), messages.join(" / ").toUtf8());

    // Cancel answered Yes while the first tool runs: the next line never runs.
    WriteFile(work_ + "/long.fbt", "flivoc slow standin:waitfor=" + go3.toStdString() + "\nflivoply never.fvo\n");
    cancelAsked = true;
    const size_t before = h.size();
    wb.RunCommand("", "long");
    QCOMPARE(messages.last(), QString("Cancel the batch file ?"));
    QVERIFY(index("never.fvo") < 0);
    // The cancelled line's own report still comes.
    auto reportedSince = [&] {
      for (size_t i = before; i < h.size(); ++i)
        if (h[i].find("Recorded 3 arguments.") != std::string::npos) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reportedSince(), 120000);
    w->close();
  }

  // Help takes input while the modal editor stays open, whether F1 opened
  // it in the editor or it was open before the editor came: the help window
  // is the editor's own (not blocked by it) and a click moves its caret; it
  // outlives the editor.
  void helpTakesInputBesideAModalWindow() {
    for (const bool openBefore : {false, true}) {
      auto w = Open();
      QVERIFY(w);
      Workbench& wb = w->workbench();
      if (openBefore) QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
      QTRY_VERIFY(!openBefore || (w->helpBrowser() && w->helpBrowser()->isVisible()));
      QPointer<QTextBrowser> help;
      bool usable = false, closed = false;
      QTimer::singleShot(100, [&] {
        auto* editor = qobject_cast<Teditform*>(QApplication::activeModalWidget());
        QVERIFY(editor);
        if (!openBefore) QTest::keyClick(editor->text(), Qt::Key_F1);
        help = w->helpBrowser();
        QVERIFY(help && help->isVisible());
        usable = help->parentWidget() == editor && help->isWindow();
        help->setPlainText("one\ntwo\nthree");
        QTest::mouseClick(help->viewport(), Qt::LeftButton, {}, QPoint(3, help->viewport()->height() - 3));
        usable = usable && help->textCursor().position() > 0;
        closed = true;
        editor->close();
      });
      wb.EditFile("");
      QVERIFY(closed);
      QVERIFY2(usable, openBefore ? "help opened before the editor" : "help opened in the editor");
      // The editor is gone, its help window is not.
      QVERIFY(help);
      QVERIFY(help->isVisible());
      QVERIFY(!help->parentWidget());
      help->close();
      w->close();
    }
  }

  void editorMemoHelpers() {
    QPlainTextEdit memo;
    memo.setPlainText("one\ntwo Two\nthree");
    struct FindCase {
      const char* find;
      int from;
      int at;
    } finds[] = {{"TWO", 0, 4}, {"two", 4, 8}, {"two", 8, 4}, {"four", 0, -1}, {"", 0, -1}};
    for (const auto& f : finds) QCOMPARE(FindInText(memo.toPlainText(), f.find, f.from), f.at);
    // The caret goes just before the break that ends line n; nothing for the last line or n < 1.
    struct GotoCase {
      long long n;
      int at;
    } gotos[] = {{1, 3}, {2, 11}, {3, -1}, {0, -1}, {-1, -1}, {99, -1}};
    for (const auto& g : gotos) QCOMPARE(GotoLinePosition(memo, g.n), g.at);
  }

  void editorSaveQuestionsAndKeys() {
    auto w = Open();
    QVERIFY(w);
    Workbench& wb = w->workbench();
    wb.editorFileName.clear();
    {
      Teditform form(w.get(), wb, *w, {"rem a", "rem b", "rem c"});
      form.show();
      QCOMPARE(form.windowTitle(), QString("Flivoer Text Editor: Untitled"));
      QPlainTextEdit* text = form.text();
      QCOMPARE(text->objectName(), QString("text"));
      for (const char* name : {"close", "help", "new", "open", "save", "saveas"})
        QVERIFY2(form.findChild<QPushButton*>(name), name);
      QStringList items;
      for (QAction* a : form.popup()->actions())
        if (!a->isSeparator()) items << a->text() + "=" + a->shortcut().toString();
      QCOMPARE(items, QStringList({"&Undo=Ctrl+Z", "Cu&t=Ctrl+X", "&Copy=Ctrl+C", "&Paste=Ctrl+V",
                                   "&Find Text=Ctrl+F", "&Goto Line=Ctrl+G"}));
      // Ctrl+PageDown goes to the end; the line label follows the caret.
      text->setFocus();
      QTest::keyClick(text, Qt::Key_PageDown, Qt::ControlModifier);
      QCOMPARE(text->textCursor().position(), text->toPlainText().size());
      QTRY_COMPARE(form.line()->text(), QString(" Line: 3"));
      // New, answered Cancel: the text stays, the editor is untitled.
      QTest::keyClicks(text, "x");
      AnswerNextMessage("cancel");
      form.NewClick();
      QCOMPARE(text->toPlainText(), QString("rem a\nrem b\nrem cx"));
      // Close, answered Cancel: the window stays open; No closes it.
      AnswerNextMessage("cancel");
      QVERIFY(!form.close());
      QString question;
      AnswerNextMessage("no", &question);
      QVERIFY(form.close());
      QCOMPARE(question, QString("Save your changes ?"));
    }
  }

  void menusOnABrowser();

  void listEditorFieldsAndButtons() {
    auto w = Open();
    QVERIFY(w);
    Workbench& wb = w->workbench();
    ListEditState state{(work_ + "/scenes.lst").toStdString(), {"clip.avi /S5 /e20", "b.bmp", "c.gif"}, false};
    {
      Tlistedit form(w.get(), wb, *w, state);
      form.show();
      QCOMPARE(form.windowTitle(), QString("List File Editor - scenes.lst"));
      for (const char* name : {"add", "del", "mup", "mdown", "save", "saveas", "help"})
        QVERIFY2(form.findChild<QPushButton*>(name), name);
      QCOMPARE(form.fstart()->text(), QString("5"));
      QCOMPARE(form.fend()->text(), QString("20"));
      form.fend()->selectAll();
      QTest::keyClicks(form.fend(), "30");
      QCOMPARE(form.lst()->item(0)->text(), QString("clip.avi /e30 /s5"));
      QVERIFY(state.modified);
      form.Move(1);
      QCOMPARE(form.lst()->currentRow(), 1);
      QCOMPARE(state.lines, (std::vector<std::string>{"b.bmp", "clip.avi /e30 /s5", "c.gif"}));
      form.lst()->setCurrentRow(0);
      form.delClick();
      QCOMPARE(form.lst()->currentRow(), 0);
      QCOMPARE(form.fstart()->text(), QString("5"));
      // Close answered No: the name is emptied (no list file to use).
      AnswerNextMessage("no");
      form.findChild<QPushButton*>("save")->click();
      QVERIFY(!form.isVisible());
    }
    QCOMPARE(state.fileName, std::string());
    QVERIFY(!QFile::exists(work_ + "/scenes.lst"));
    // Yes writes the file.
    state = ListEditState{(work_ + "/scenes.lst").toStdString(), {"a.bmp"}, true};
    {
      Tlistedit form(w.get(), wb, *w, state);
      form.show();
      AnswerNextMessage("yes");
      QTest::keyClick(&form, Qt::Key_Escape);
    }
    QCOMPARE(ReadFile(work_ + "/scenes.lst"), std::string("a.bmp\n"));
    QCOMPARE(state.fileName, (work_ + "/scenes.lst").toStdString());
  }
};

// The menus opened by a right click on a browser's controls, each item
// acting on the control it was opened on.
void EditorsUiTest::menusOnABrowser() {
  auto w = Open();
  QVERIFY(w);
  Workbench& wb = w->workbench();
  const QString dir = work_ + "/menus";
  QDir().mkpath(dir);
  WriteFile(dir + "/gone.txt", "12345");
  QWidget page;
  FileBrowser browser(&page, "test");
  auto* layout = new QHBoxLayout(&page);
  for (QWidget* c : {(QWidget*)browser.files, (QWidget*)browser.dirs, (QWidget*)browser.drive}) layout->addWidget(c);
  page.show();
  QVERIFY(QTest::qWaitForWindowExposed(&page));
  browser.ShowName((dir + "/gone.txt").toStdString());
  browser.AttachMenus();
  QCOMPARE(QString::fromStdString(browser.files->model().FileName()), dir + "/gone.txt");

  auto rightClick = [](QWidget* control) {
    QWidget* target = qobject_cast<QAbstractScrollArea*>(control)
                          ? qobject_cast<QAbstractScrollArea*>(control)->viewport() : control;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
  };
  FileMenus* menus = w->fileMenus();
  QStringList items;
  rightClick(browser.files);
  QVERIFY(menus->filemenu()->isVisible());
  for (QAction* a : menus->filemenu()->actions())
    if (!a->isSeparator()) items << a->text();
  QCOMPARE(items, QStringList({"&View", "&Copy", "R&ename/Move", "&Delete", "&Attributes", "P&roperties",
                               "Create a &list file", "&Switch to a specific file", "&Find a file", "Recen&t files"}));
  menus->filemenu()->hide();
  AnswerNextMessage("yes");
  menus->filemenu()->findChild<QAction*>("Delete")->trigger();
  QVERIFY(!QFile::exists(dir + "/gone.txt"));
  QVERIFY(wb.History()[wb.History().size() - 3].ends_with("> Del gone.txt"));

  rightClick(browser.dirs);
  QVERIFY(menus->dirmenu()->isVisible());
  menus->dirmenu()->hide();
  OnNextModal<Tstrwin>([](Tstrwin* form) {
    form->strtext->setText("made here");
    form->findChild<QPushButton*>("strok")->click();
  });
  menus->dirmenu()->findChild<QAction*>("MakeDir")->trigger();
  QVERIFY(QFileInfo(dir + "/made here").isDir());
  QString text;
  AnswerNextMessage("cancel", &text);
  menus->dirmenu()->findChild<QAction*>("DirProperties")->trigger();
  QCOMPARE(text, "Directory summary on " + dir + ":\n  Total files: 0\n  Total bytes: 0\n  Total subdirectories: 1");

  rightClick(browser.drive);
  QVERIFY(menus->drivemenu()->isVisible());
  menus->drivemenu()->hide();
  AnswerNextMessage("cancel", &text);
  menus->drivemenu()->findChild<QAction*>("DriveProperties")->trigger();
  QVERIFY(text.startsWith("Drive summary on /:\n   Available space: "));
  w->close();
}

QTEST_MAIN(EditorsUiTest)
#include "editors_ui_test.moc"
