// The tool tabs (compressor, graphics processor, sound processor, mixer and
// player) under QTest on the offscreen platform, their tools replaced by the
// recording stand-in: controls found by their names, the output proposals
// and the type menu, the compression edits, the rate box with a typed rate,
// the sound and input-type enabling, the track mask, Defaults, and the lines
// the buttons run.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <fstream>

#include "forms.h"
#include "messform.h"
#include "qtext.h"
#include "standin.h"
#include "toolforms.h"
#include "tooltab.h"
#include "topwin.h"
#include "ui_support.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Clicks the named button of the message form that shows next.
void AnswerNextMessage(const char* button) {
  QTimer::singleShot(50, [button] {
    auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
    QVERIFY(form);
    form->findChild<QPushButton*>(button)->click();
  });
}

// Runs `act` while every modal window that shows is handed to `answer`
// once, also when it is the active one again after a window it opened has
// closed (guarded pointers: a message form may reuse a closed one's
// address). Each window is answered when it shows, whatever the machine's
// speed.
void AnswerWindowsDuring(const std::function<void()>& act, const std::function<void(QWidget*)>& answer) {
  std::vector<QPointer<QWidget>> handled;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || std::find(handled.begin(), handled.end(), modal) != handled.end()) return;
    handled.push_back(modal);
    answer(modal);
  });
  look.start(30);
  act();
}

// Clicks a window's button from the event loop: a window the click opens
// runs its own loop, in which AnswerWindowsDuring must look again.
void ClickLater(QWidget* window, const char* button) {
  QMetaObject::invokeMethod(window->findChild<QPushButton*>(button), "click", Qt::QueuedConnection);
}

QString Prompt(QWidget* messageForm) { return messageForm->findChild<QLabel*>("prompt")->text(); }

template <class T>
T* Child(QObject* parent, const char* name) {
  T* c = parent->findChild<T*>(name);
  if (!c) qWarning() << "no control" << name;
  return c;
}

}  // namespace

class ToolFormsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::string root_, work_, tools_, log_;

  // The main window on a tab; the settings name the stand-ins' tool directory.
  std::unique_ptr<Ttopwin> Open(int tab) {
    auto w = OpenTopwin(Q(work_));
    if (w) w->SelectTab(tab);
    return w;
  }
  std::vector<StandInRun> WaitForRuns(size_t n) {
    std::vector<StandInRun> runs;
    QTest::qWaitFor([&] { return (runs = ReadStandInLog(log_)).size() >= n; }, 10000);
    return runs;
  }
  std::string Ini(const std::string& sections) {
    const std::string path = root_ + "/config/flivoer/Flivoer.INI";
    fs::create_directories(root_ + "/config/flivoer");
    WriteFile(path, "[FlivoMain]\nDirectory=" + tools_ + "\n" + sections);
    return path;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    root_ = dir_.path().toStdString();
    SetUpUiTestEnvironment(dir_.path());
    log_ = root_ + "/standin.log";
    qputenv("FLIVO_STANDIN_LOG", Q(log_).toUtf8());
    fs::create_directories(root_ + "/tmp");
    qputenv("TMPDIR", Q(root_ + "/tmp").toUtf8());
    tools_ = root_ + "/tools";
    InstallStandIns(tools_, STANDIN_PROGRAM);
    work_ = root_ + "/clips";
    fs::create_directories(work_);
    for (const char* name : {"clip.avi", "voice.wav", "frame001.tga", "take.lst"}) WriteFile(work_ + "/" + name, "x");
  }
  void init() {
    fs::remove(log_);
    fs::remove_all(root_ + "/tmp");  // the stand-in leaves the hint files
    fs::create_directories(root_ + "/tmp");
  }

  void compressorTab() {
    Ini("[Flivo]\nDirectory=" + work_ + "\nFilename=clip.avi\nRate=2\nQuality=2\nCurrentTab=3\n");
    auto w = Open(kTabFlivo);
    QVERIFY(w);
    auto* form = qobject_cast<Tflivoform*>(w->currentTabForm());
    QVERIFY(form);
    for (const char* name :
         {"flivofile", "flivodir", "flivodrive", "flivofilter", "flivoout", "outtype", "flivotab", "regcomptype",
          "keycomptype", "regedit", "keyedit", "autokey", "flivokey", "flivokeynum", "flivoyscale", "palname",
          "browsepal", "flivopalcol", "flivopalstart", "flivopalevery", "halftone", "palcontrol", "flivowincol",
          "flivostart", "flivoend", "flivoframe", "flivox", "flivoy", "flivow", "flivoh", "flivoring", "flivoevery",
          "dosound", "mixlossy", "mixrate", "mixbits", "mixchannels", "flivoframeinfo", "flivoflivo"})
      QVERIFY2(form->findChild<QWidget*>(name), name);
    for (const char* name : {"oorg", "oflic", "obmp", "ojpg", "otga", "otif", "opcx", "ogif", "mixorig", "overwrite"})
      QVERIFY2(form->typeMenu()->findChild<QAction*>(name), name);
    QCOMPARE(form->notebook()->currentIndex(), 3);
    QCOMPARE(form->outputEdit()->text(), QString("clip.fvo"));
    QVERIFY(form->goButton()->isEnabled());

    // The example line.
    form->goButton()->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].program, std::string("flivocw"));
    QCOMPARE(runs[0].cwd, work_);
    const std::vector<std::string> example = {"clip.avi", "clip.fvo", "/N240000/K20/A95/L0", "/R22050/B16"};
    QCOMPARE(std::vector<std::string>(runs[0].args.begin(), runs[0].args.end() - 1), example);

    // Type menu: TGA proposes clip.tga; Overwrite stays; mix-original only
    // for pictures and flics.
    Child<QAction>(form->typeMenu(), "overwrite")->trigger();
    Child<QAction>(form->typeMenu(), "otga")->trigger();
    QCOMPARE(form->outputEdit()->text(), QString("clip.tga"));
    QVERIFY(Child<QAction>(form->typeMenu(), "overwrite")->isChecked());
    QVERIFY(Child<QAction>(form->typeMenu(), "mixorig")->isEnabled());
    Child<QAction>(form->typeMenu(), "oorg")->trigger();
    QVERIFY(!Child<QAction>(form->typeMenu(), "mixorig")->isEnabled());
    QVERIFY(w->workbench().settings.Flivo.Overwrite);

    // Key frames as a % of their size: the edit shows the stored 90, /K-490;
    // lossless hides the edit.
    auto* keytype = Child<QComboBox>(form, "keycomptype");
    auto* keyedit = Child<QLineEdit>(form, "keyedit");
    keytype->setCurrentIndex(2);
    QCOMPARE(keyedit->text().left(2), QString("90"));
    QVERIFY(FlivoSwitches(form->State(), "", work_).find("/K-490") != std::string::npos);
    keyedit->setText("75");
    QCOMPARE(w->workbench().settings.Flivo.KeyFramePerc, std::string("75"));
    keytype->setCurrentIndex(4);
    QVERIFY(keyedit->isHidden());

    // A typed rate: the last entry makes the box editable once the click is over.
    auto* rate = Child<RateBox>(form, "mixrate");
    rate->setCurrentIndex(kEnterRate);
    emit rate->activated(kEnterRate);
    QTRY_VERIFY(rate->isEditable());
    QCOMPARE(rate->currentText(), QString(""));
    rate->setEditText("32000");
    rate->ExitCheck();
    QCOMPARE(rate->Index(), kTypedRate);
    std::string line = FlivoSwitches(form->State(), "", work_);
    QVERIFY2(line.find("/R32000") != std::string::npos, line.c_str());
    // No sound: /L-1 and no sound switches; the controls are disabled.
    Child<QCheckBox>(form, "dosound")->setChecked(true);
    QVERIFY(!Child<QScrollBar>(form, "mixlossy")->isEnabled());
    line = FlivoSwitches(form->State(), "", work_);
    QVERIFY2(line.find("/L-1") != std::string::npos && line.find("/R") == std::string::npos, line.c_str());
    Child<QCheckBox>(form, "dosound")->setChecked(false);
    rate->setEditText("fast");
    rate->ExitCheck();
    QVERIFY(!rate->isEditable());
    QCOMPARE(rate->currentIndex(), 0);

    // The palette name never stays empty.
    auto* palname = Child<QLineEdit>(form, "palname");
    palname->clear();
    QCOMPARE(palname->text(), QString(kInputPaletteName));

    // The frame table goes to the compressor in a hint file.
    Child<QPlainTextEdit>(form, "flivoframeinfo")->setPlainText("5 10 0 0\n");
    form->goButton()->click();
    runs = WaitForRuns(2);
    QCOMPARE(runs.size(), size_t(2));
    QCOMPARE(runs[1].hint, std::string("5 10 0 0\r|"));

    // Defaults after the question; the error percentage becomes 65.
    AnswerNextMessage("yes");
    Child<QPushButton>(form, "defaults")->click();
    QCOMPARE(w->workbench().settings.Flivo.NormalErrorPerc, std::string("65"));
    QVERIFY(Child<QPlainTextEdit>(form, "flivoframeinfo")->toPlainText().isEmpty());
    QVERIFY(!w->workbench().settings.Flivo.Overwrite);
    QCOMPARE(keytype->currentIndex(), 3);

    // A typed rate is not kept: the next start shows the first entry.
    rate->setCurrentIndex(kEnterRate);
    emit rate->activated(kEnterRate);
    QTRY_VERIFY(rate->isEditable());
    rate->setEditText("16000");
    w->close();
    QVERIFY(ReadAll(root_ + "/config/flivoer/Flivoer.INI").find("\nRate=-1") != std::string::npos);
    w = Open(kTabFlivo);
    QVERIFY(w);
    rate = Child<RateBox>(w->currentTabForm(), "mixrate");
    QVERIFY(!rate->isEditable());
    QCOMPARE(rate->currentIndex(), 0);
    w->close();
  }

  void graphicsTab() {
    Ini("[GraphicsProcessor]\nDirectory=" + work_ + "\nFilename=clip.avi\nOverwrite=1\n");
    auto w = Open(kTabGraphics);
    QVERIFY(w);
    auto* form = qobject_cast<Tpicoutform*>(w->currentTabForm());
    QVERIFY(form);
    for (const char* name : {"picoutfile", "picoutout", "outtype", "palname", "browsepal", "picoutpalcol",
                             "picoutpalstart", "picoutpalevery", "halftone", "palcontrol", "picoutwincol",
                             "picoutstart", "picoutend", "picoutframe", "picoutx", "picouty", "picoutw", "picouth",
                             "picoutpicout"})
      QVERIFY2(form->findChild<QWidget*>(name), name);
    // Type 0 follows the input: a flic for an AVI, the input's own format otherwise.
    QCOMPARE(form->outputEdit()->text(), QString("clip.flc"));
    FileListModel& files = form->browser().files->model();
    files.SelectName("frame001.tga");
    files.Changed();
    QCOMPARE(form->outputEdit()->text(), QString("New_frame001.tga"));
    files.Select(-1);
    files.Changed();
    QVERIFY(!form->goButton()->isEnabled());
    QVERIFY(form->outputEdit()->text().isEmpty());
    files.SelectName("clip.avi");
    files.Changed();
    Child<QAction>(form->typeMenu(), "obmp")->trigger();
    QCOMPARE(form->outputEdit()->text(), QString("clip.bmp"));
    QVERIFY(Child<QAction>(form->typeMenu(), "overwrite")->isChecked());

    // The palette name and the frame rate are kept while the program runs.
    Child<QLineEdit>(form, "palname")->setText(Q(work_ + "/pal.bmp"));
    Child<QCheckBox>(form, "picoutframe")->setChecked(true);
    Child<QLineEdit>(form, "picoutframenum")->setText("12");
    form->goButton()->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].program, std::string("pixtoolw"));
    const std::vector<std::string> want = {"clip.avi", "clip.bmp", "/&pal.bmp", "/O/F12"};
    QCOMPARE(std::vector<std::string>(runs[0].args.begin(), runs[0].args.end() - 1), want);
    w->SelectTab(kTabMain);
    w->SelectTab(kTabGraphics);
    form = qobject_cast<Tpicoutform*>(w->currentTabForm());
    QVERIFY(form);
    QCOMPARE(Child<QLineEdit>(form, "palname")->text(), Q(work_ + "/pal.bmp"));
    QVERIFY(Child<QCheckBox>(form, "picoutframe")->isChecked());
    // Defaults: type 0, no overwrite, the input file's palette.
    AnswerNextMessage("yes");
    Child<QPushButton>(form, "defaults")->click();
    QCOMPARE(Child<QLineEdit>(form, "palname")->text(), QString(kInputPaletteName));
    QCOMPARE(form->outputEdit()->text(), QString("clip.flc"));
    QVERIFY(PixToolSwitches(form->State(), work_).empty());
    w->close();
    const std::string ini = ReadAll(root_ + "/config/flivoer/Flivoer.INI");
    const size_t section = ini.find("[GraphicsProcessor]");
    QVERIFY(section != std::string::npos);
    QVERIFY(ini.substr(section, ini.find('[', section + 1) - section).find("pal.bmp") == std::string::npos);
  }

  void soundTab() {
    Ini("[SoundProcessor]\nDirectory=" + work_ + "\nFilename=voice.wav\nRate=4\nQuality=1\nChannels=1\n");
    auto w = Open(kTabSound);
    QVERIFY(w);
    auto* form = qobject_cast<Tsndoutform*>(w->currentTabForm());
    QVERIFY(form);
    for (const char* name : {"sndoutfile", "sndoutout", "sndoutrate", "sndoutbits", "sndoutchannels", "sndoutover",
                             "inputtype", "forcerate", "skipbytes", "sndouttrack", "sndoutstart", "sndoutend",
                             "sndoutsndout"})
      QVERIFY2(form->findChild<QWidget*>(name), name);
    // A kept "Let me enter a specific rate." shows the first entry.
    auto* rate = Child<RateBox>(form, "sndoutrate");
    QCOMPARE(rate->currentIndex(), 0);
    QVERIFY(!rate->isEditable());
    QCOMPARE(form->outputEdit()->text(), QString("New_voice.wav"));
    QVERIFY(!Child<QLineEdit>(form, "forcerate")->isEnabled());
    Child<QComboBox>(form, "inputtype")->setCurrentIndex(4);
    QVERIFY(Child<QLineEdit>(form, "forcerate")->isEnabled());
    Child<QLineEdit>(form, "forcerate")->setText("22050");
    rate->setCurrentIndex(2);
    emit rate->activated(2);
    QTest::qWait(20);
    form->goButton()->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].program, std::string("wavtoolw"));
    const std::vector<std::string> want = {"voice.wav", "New_voice.wav", "/R22050/B8/C1/Y4/D22050"};
    QCOMPARE(std::vector<std::string>(runs[0].args.begin(), runs[0].args.end() - 1), want);
    AnswerNextMessage("yes");
    Child<QPushButton>(form, "defaults")->click();
    QVERIFY(WavToolSwitches(form->State()).empty());
    QVERIFY(!Child<QLineEdit>(form, "forcerate")->isEnabled());
    w->close();
  }

  // Several files selected: refused without a list file; made into one
  // through the list editor and its save dialog, the list is then selected
  // and compressed.
  void multipleSelectionGoesThroughAListFile() {
    Ini("[Flivo]\nDirectory=" + work_ + "\nFilename=clip.avi\n");
    auto w = Open(kTabFlivo);
    QVERIFY(w);
    auto* form = qobject_cast<Tflivoform*>(w->currentTabForm());
    QVERIFY(form);
    FileListModel& files = form->browser().files->model();
    auto selectTwo = [&files] {
      files.SelectName("clip.avi");
      const auto& items = files.Items();
      files.Select(static_cast<int>(std::find(items.begin(), items.end(), "frame001.tga") - items.begin()), false);
    };
    selectTwo();
    QCOMPARE(files.SelectedCount(), 2);
    // No, then the refusal that follows (it opens only after the question
    // has closed).
    std::vector<QString> prompts;
    AnswerWindowsDuring([form] { form->goButton()->click(); },
                        [&prompts](QWidget* modal) {
                          if (!qobject_cast<Tmessform*>(modal)) return;
                          prompts.push_back(Prompt(modal));
                          ClickLater(modal, prompts.size() == 1 ? "no" : "cancel");
                        });
    QCOMPARE(prompts.size(), size_t(2));
    QVERIFY(prompts[0].startsWith("You have highlighted more than one file"));
    QVERIFY(prompts[1].startsWith("You must create a list file"));
    QTest::qWait(50);
    QVERIFY(ReadStandInLog(log_).empty());

    // Yes: the editor, its save question, the save dialog, the information.
    selectTwo();
    std::vector<QString> seen;
    AnswerWindowsDuring([form] { form->goButton()->click(); },
                        [&seen](QWidget* modal) {
                          seen.push_back(modal->objectName());
                          if (qobject_cast<Tmessform*>(modal)) {
                            ClickLater(modal, Prompt(modal).startsWith("The list file") ? "cancel" : "yes");
                          } else if (modal->objectName() == "listedit") {
                            ClickLater(modal, "save");
                          } else if (modal->objectName() == "outwin") {
                            modal->findChild<QLineEdit*>("outtext")->setText("pair.lst");
                            ClickLater(modal, "outok");
                          }
                        });
    const std::vector<QString> want = {"messform", "listedit", "messform", "outwin", "messform"};
    QCOMPARE(seen, want);
    QCOMPARE(ReadAll(work_ + "/pair.lst"), std::string("clip.avi\nframe001.tga\n"));
    QCOMPARE(Q(files.FileName()), Q(work_ + "/pair.lst"));
    QCOMPARE(form->outputEdit()->text(), QString("pair.fvo"));
    QVERIFY(ReadStandInLog(log_).empty());
    form->goButton()->click();
    const auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].args[0], std::string("pair.lst"));
    QCOMPARE(runs[0].args[1], std::string("pair.fvo"));
    QVERIFY(fs::is_empty(root_ + "/tmp"));
    w->close();
  }

  // The mixer: two file lists, the proposal that needs both, the line with a
  // sound from another folder whose name holds a blank, the input type,
  // the frame-rate change through the missing outside tool, Defaults, the
  // settings and the main tab's frame-rate request.
  void mixerTab() {
    const std::string other = root_ + "/other sounds";
    fs::create_directories(other);
    WriteFile(other + "/my voice.wav", "x");
    WriteFile(work_ + "/clip.fvo", "x");
    Ini("[FlivoMix]\nFlivoDirectory=" + work_ + "\nFlivoFilename=clip.fvo\nWaveDirectory=" + other +
        "\nWaveFilename=my voice.wav\nLossy=4\nTrack=2\nOverwrite=1\nCurrentTab=1\nRate=4\nFormat=9\n");
    auto w = Open(kTabMixer);
    QVERIFY(w);
    auto* form = qobject_cast<Tmixform*>(w->currentTabForm());
    QVERIFY(form);
    for (const char* name :
         {"mixfvofile", "mixfvodir", "mixfvodrive", "mixfvofilter", "mixwavfile", "mixwavdir", "mixwavdrive",
          "mixwavfilter", "mixout", "mixtab", "mixtrack", "mixlossy", "mixframerate", "mixframeratenum", "mixperm",
          "mixstart", "mixstartnum", "mixloop", "mixover", "mixrate", "mixbits", "mixchannels", "inputtype",
          "forcerate", "skipbytes", "mixintrack", "mixintracknum", "mixstartm", "mixstartmnum", "mixendm",
          "mixendmnum", "mixmix", "mixtune"})
      QVERIFY2(form->findChild<QWidget*>(name), name);
    QCOMPARE(form->notebook()->currentIndex(), 1);
    QCOMPARE(form->outputEdit()->text(), QString("Mix_clip.fvo"));
    QVERIFY(form->goButton()->isEnabled());
    auto* rate = Child<RateBox>(form, "mixrate");
    QVERIFY(!rate->isEditable());
    QCOMPARE(rate->currentIndex(), 0);
    QCOMPARE(Child<QComboBox>(form, "inputtype")->currentIndex(), 0);
    QVERIFY(!Child<QLineEdit>(form, "forcerate")->isEnabled());

    form->goButton()->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].program, std::string("flivomiw"));
    QCOMPARE(runs[0].cwd, work_);
    std::vector<std::string> want = {"clip.fvo", other + "/my voice.wav", "Mix_clip.fvo", "/L4/M2/O"};
    QCOMPARE(std::vector<std::string>(runs[0].args.begin(), runs[0].args.end() - 1), want);

    // Without a sound: no output and no Mix, but Analyze while a video is highlighted.
    FileListModel& sounds = form->soundBrowser().files->model();
    sounds.Select(-1);
    sounds.Changed();
    QVERIFY(form->outputEdit()->text().isEmpty());
    QVERIFY(!form->goButton()->isEnabled());
    QVERIFY(Child<QPushButton>(form, "mixtune")->isEnabled());
    FileListModel& videos = form->browser().files->model();
    videos.Select(-1);
    videos.Changed();
    QVERIFY(!Child<QPushButton>(form, "mixtune")->isEnabled());
    videos.SelectName("clip.fvo");
    sounds.SelectName("my voice.wav");
    sounds.Changed();
    QCOMPARE(form->outputEdit()->text(), QString("Mix_clip.fvo"));

    // The last input type: the forced rate and skip are enabled and given.
    Child<QComboBox>(form, "inputtype")->setCurrentIndex(5);
    QVERIFY(Child<QLineEdit>(form, "forcerate")->isEnabled());
    Child<QLineEdit>(form, "forcerate")->setText("8000");
    QVERIFY(MixSwitches(form->State()).find("/Y5/D8000") != std::string::npos);

    // Perm.: a rate is needed; then the question, and the outside tool is missing.
    AnswerNextMessage("cancel");
    Child<QPushButton>(form, "mixperm")->click();
    Child<QLineEdit>(form, "mixframeratenum")->setText("12");
    // Yes to the question; the missing tool is then told where the user
    // clicked (the history is out of sight here).
    QStringList told;
    AnswerWindowsDuring([&] { Child<QPushButton>(form, "mixperm")->click(); },
                        [&](QWidget* modal) {
                          told << Prompt(modal);
                          ClickLater(modal, told.size() == 1 ? "yes" : "cancel");
                        });
    QCOMPARE(told.size(), 2);
    QCOMPARE(told[1], "Error, could not start " + Q(tools_) + "/flivofrw: No such file or directory");
    const auto& h = w->workbench().History();
    QVERIFY(h.size() >= 3);
    QCOMPARE(h[h.size() - 3], work_ + "> FlivoFR clip.fvo /f12");
    QCOMPARE(h[h.size() - 2], std::string("  Command not found."));

    AnswerNextMessage("yes");
    Child<QPushButton>(form, "defaults")->click();
    QCOMPARE(MixSwitches(form->State()), std::string(""));
    QVERIFY(!Child<QLineEdit>(form, "forcerate")->isEnabled());
    QCOMPARE(form->outputEdit()->text(), QString("Mix_clip.fvo"));
    Child<QComboBox>(form, "mixtrack")->setCurrentIndex(6);

    // The main tab's frame-rate button: the first page and Perm. focused.
    form->notebook()->setCurrentIndex(2);
    w->SelectTab(kTabMain);
    w->workbench().frameRateRequest = true;
    w->SelectTab(kTabMixer);
    form = qobject_cast<Tmixform*>(w->currentTabForm());
    QVERIFY(form);
    QCOMPARE(form->notebook()->currentIndex(), 0);
    QTRY_COMPARE(w->focusWidget(), Child<QWidget>(form, "mixperm"));
    w->close();
    const std::string ini = ReadAll(root_ + "/config/flivoer/Flivoer.INI");
    for (const std::string key : std::vector<std::string>{"\nTrack=7\n", "\nWaveFilename=my voice.wav\n", "\nWaveDirectory=" + other + "\n",
                                  "\nFlivoFilename=clip.fvo\n", "\nOutputName=Mix_clip.fvo\n"})
      QVERIFY2(ini.find(key) != std::string::npos, key.c_str());
  }

  // The player: the example line from the settings, the track boxes and
  // their mask, the double click, nothing highlighted, Defaults.
  void playerTab() {
    WriteFile(work_ + "/clip.fvo", "x");
    Ini("[FlivoPlay]\nDirectory=" + work_ + "\nFilename=clip.fvo\nLoop=1\nShowSummary=1\nTracks=5\nYScale=2\n"
        "CurrentTab=2\nDisplay=9\n");
    auto w = Open(kTabPlayer);
    QVERIFY(w);
    auto* form = qobject_cast<Tplayform*>(w->currentTabForm());
    QVERIFY(form);
    for (const char* name :
         {"playfile", "playdir", "playdrive", "playfilter", "playtab", "playloop", "playloopnum", "playframe",
          "playframenum", "playperm", "playpreload", "playsummary", "playnodrop", "shownums", "playdisplay", "playuse",
          "playx", "playy", "playw", "playh", "playxnum", "playyscale", "playtrack1", "playtrack7", "playsoundonly",
          "directsound", "playdouble", "playnoclear", "playnoremap", "playloadex", "nopause", "deltasonly",
          "playsimulate", "playsimulatenum", "playextra", "playextranum", "playcont", "playnotitle", "playplay",
          "tune"})
      QVERIFY2(form->findChild<QWidget*>(name), name);
    QCOMPARE(form->notebook()->currentIndex(), 2);
    QCOMPARE(Child<QComboBox>(form, "playdisplay")->currentIndex(), 0);
    for (int i = 1; i <= 7; ++i)
      QCOMPARE(Child<QCheckBox>(form, ("playtrack" + std::to_string(i)).c_str())->isChecked(), i == 1 || i == 3);
    form->goButton()->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].program, std::string("flivoplw"));
    QCOMPARE(runs[0].cwd, work_);
    std::vector<std::string> want = {"clip.fvo", "/L/S/T5/A2"};
    QCOMPARE(std::vector<std::string>(runs[0].args.begin(), runs[0].args.end() - 1), want);

    // Each track box sets or clears its bit; all seven give no /T.
    Child<QCheckBox>(form, "playtrack2")->click();
    QVERIFY(PlaySwitches(form->State()).find("/T7/") != std::string::npos);
    for (int i = 4; i <= 7; ++i) Child<QCheckBox>(form, ("playtrack" + std::to_string(i)).c_str())->click();
    QVERIFY(PlaySwitches(form->State()).find("/T") == std::string::npos);
    Child<QCheckBox>(form, "playloop")->setChecked(false);

    // A double click plays; with nothing highlighted nothing does.
    emit form->browser().files->fileActivated(Q(work_ + "/clip.fvo"));
    runs = WaitForRuns(2);
    QCOMPARE(runs.size(), size_t(2));
    QCOMPARE(runs[1].args[1], std::string("/S/A2"));
    FileListModel& files = form->browser().files->model();
    files.Select(-1);
    files.Changed();
    QVERIFY(!form->goButton()->isEnabled());
    QVERIFY(!Child<QPushButton>(form, "tune")->isEnabled());
    emit form->browser().files->fileActivated("");
    QTest::qWait(100);
    QCOMPARE(ReadStandInLog(log_).size(), size_t(2));

    AnswerNextMessage("yes");
    Child<QPushButton>(form, "defaults")->click();
    QCOMPARE(PlaySwitches(form->State()), std::string(""));
    QVERIFY(Child<QCheckBox>(form, "playtrack2")->isChecked());
    Child<QCheckBox>(form, "playtrack7")->click();
    w->close();
    QVERIFY(ReadAll(root_ + "/config/flivoer/Flivoer.INI").find("\nTracks=63\n") != std::string::npos);
  }

  // A tab whose folder was never chosen, after "cd sub" on the Command tab:
  // both lists show sub, the directory list is filled, the tool runs there
  // with the bare name, and the folder is saved.
  void foldersFollowTheCommandDirectory() {
    const std::string sub = work_ + "/sub";
    fs::create_directories(sub);
    WriteFile(sub + "/ball.fvo", "x");
    Ini("");
    auto w = Open(kTabCommand);
    QVERIFY(w);
    w->workbench().RunCommand("", "cd sub");
    for (int tab : {kTabFlivo, kTabMixer, kTabPlayer, kTabGraphics, kTabSound}) {
      w->SelectTab(tab);
      auto* form = dynamic_cast<ToolTabForm*>(w->currentTabForm());
      QVERIFY(form);
      QCOMPARE(form->browser().files->model().directory, sub);
      QCOMPARE(form->browser().dirs->model().directory, sub);
      QVERIFY(form->browser().dirs->count() > 1);
    }
    w->SelectTab(kTabPlayer);
    auto* form = qobject_cast<Tplayform*>(w->currentTabForm());
    QVERIFY(form);
    emit form->browser().files->fileActivated(Q(sub + "/ball.fvo"));
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].cwd, sub);
    QCOMPARE(runs[0].args[0], std::string("ball.fvo"));
    w->close();
    const std::string ini = ReadAll(root_ + "/config/flivoer/Flivoer.INI");
    const size_t section = ini.find("[FlivoPlay]");
    QVERIFY(section != std::string::npos);
    QVERIFY(ini.find("\nDirectory=" + sub + "\n", section) != std::string::npos);
  }

  // A click into the blank part of a masked number edit, then digits: they
  // land in the edit and the switch is given.
  void maskedEditTakesDigitsAfterAClick() {
    Ini("[GraphicsProcessor]\nDirectory=" + work_ + "\nFilename=clip.avi\n");
    auto w = Open(kTabGraphics);
    QVERIFY(w);
    auto* form = qobject_cast<Tpicoutform*>(w->currentTabForm());
    QVERIFY(form);
    auto* edit = Child<QLineEdit>(form, "picoutxnum");
    QWidget* page = edit;
    while (page && form->notebook()->indexOf(page) < 0) page = page->parentWidget();
    QVERIFY(page);
    form->notebook()->setCurrentWidget(page);
    Child<QCheckBox>(form, "picoutx")->setChecked(true);
    QTRY_VERIFY(edit->isVisible());
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
    QTest::keyClicks(edit, "12");
    QCOMPARE(edit->text(), QString("12"));
    QVERIFY(PixToolSwitches(form->State(), work_).find("/X12") != std::string::npos);
    w->close();
  }

  // A name holding a double quote never reaches a command line: the tab
  // refuses it with the name (not the line's internal switches).
  void quoteInANameIsRefused() {
    const std::string quoted = "qu\"ote.bmp";
    WriteFile(work_ + "/" + quoted, "x");
    Ini("[GraphicsProcessor]\nDirectory=" + work_ + "\nFilename=clip.avi\n");
    auto w = Open(kTabGraphics);
    QVERIFY(w);
    auto* form = qobject_cast<Tpicoutform*>(w->currentTabForm());
    QVERIFY(form);
    FileListModel& files = form->browser().files->model();
    QVERIFY(files.SelectName(quoted));
    files.Changed();
    QString message;
    QTimer::singleShot(50, [&message] {
      auto* box = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
      QVERIFY(box);
      message = box->findChild<QLabel*>("prompt")->text();
      box->findChild<QPushButton*>("yes")->click();
    });
    form->goButton()->click();
    QCOMPARE(message, "Error, a file name cannot hold a double quote: " + Q(quoted));
    QTest::qWait(200);
    QVERIFY(ReadStandInLog(log_).empty());
    w->close();
    fs::remove(work_ + "/" + quoted);
  }

  // The menus' shortcuts on a focused file list and directory list; the
  // directory items act on the highlighted entry.
  // The compression and auto-key fields take only what their switches
  // accept: a digit that would pass the type's largest percentage is
  // refused, a data rate between quality and rate becomes 1000, and kept
  // values out of range come back in range.
  void compressionFieldsTakeOnlyWhatTheirSwitchAccepts() {
    Ini("[Flivo]\nDirectory=" + work_ + "\nFilename=clip.avi\nKeyErrorPerc=207\nAutoKeyFrame=500\nNormalRate=500\n");
    auto w = Open(kTabFlivo);
    QVERIFY(w);
    auto* form = qobject_cast<Tflivoform*>(w->currentTabForm());
    QVERIFY(form);
    form->notebook()->setCurrentIndex(0);
    auto digits = [form](const char* name) { return LeadingDigits(S(Child<QLineEdit>(form, name)->text())); };
    QCOMPARE(digits("keyedit"), std::string("100"));
    QCOMPARE(digits("autokey"), std::string("100"));
    QCOMPARE(digits("regedit"), std::string("1000"));
    struct Row {
      const char* edit;
      int type;  // of the compression list beside it; -1 for the auto-key field
      const char* typed;
      const char* kept;
    } rows[] = {
        {"keyedit", 1, "250", "25"}, {"keyedit", 1, "200", "200"}, {"keyedit", 2, "201", "20"},
        {"keyedit", 3, "100", "100"}, {"keyedit", 3, "207", "20"},  {"autokey", -1, "101", "10"},
        {"regedit", 3, "65", "65"},  {"regedit", 0, "24000", "24000"}, {"regedit", 0, "500", "500"},
    };
    for (const Row& r : rows) {
      auto* edit = Child<QLineEdit>(form, r.edit);
      if (r.type >= 0) Child<QComboBox>(form, r.edit == std::string("keyedit") ? "keycomptype" : "regcomptype")
                           ->setCurrentIndex(r.type);
      edit->clear();
      edit->setFocus();
      QTest::keyClicks(edit, r.typed);
      QVERIFY2(digits(r.edit) == r.kept, r.typed);
    }
    // The rate of 500 goes to the compressor as the least data rate.
    form->goButton()->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].args[2], std::string("/N1000/K20/A10/L0"));
    QCOMPARE(digits("regedit"), std::string("1000"));
    w->close();
  }

  // Yes to the series question: the output box shows the name written
  // (frame.fvo), also after the list is refreshed for the tool's report.
  void seriesOutputNameIsShown() {
    const std::string dir = work_ + "/series";
    fs::create_directories(dir);
    for (const char* name : {"frame001.tga", "frame002.tga", "frame003.tga"}) WriteFile(dir + "/" + name, "x");
    Ini("[Flivo]\nDirectory=" + dir + "\nFilename=frame001.tga\n");
    auto w = Open(kTabFlivo);
    QVERIFY(w);
    auto* form = qobject_cast<Tflivoform*>(w->currentTabForm());
    QVERIFY(form);
    QCOMPARE(form->outputEdit()->text(), QString("frame001.fvo"));
    AnswerNextMessage("yes");
    form->goButton()->click();
    auto runs = WaitForRuns(1);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].args[1], std::string("frame.fvo"));
    QCOMPARE(form->outputEdit()->text(), QString("frame.fvo"));
    form->RefreshFileLists();
    QCOMPARE(form->outputEdit()->text(), QString("frame.fvo"));
    w->close();
  }

  void shortcutsOnFocusedLists() {
    const std::string dir = work_ + "/keys";
    fs::create_directories(dir + "/data");
    WriteFile(dir + "/gone.fvo", "x");
    WriteFile(dir + "/kept.fvo", "x");
    Ini("[FlivoPlay]\nDirectory=" + dir + "\nFilename=gone.fvo\n");
    auto w = Open(kTabPlayer);
    QVERIFY(w);
    auto* form = qobject_cast<Tplayform*>(w->currentTabForm());
    QVERIFY(form);
    FileListView* list = form->browser().files;
    list->setFocus();
    AnswerNextMessage("yes");
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!fs::exists(dir + "/gone.fvo"));
    // Ctrl+E on the directory list with "data" highlighted: that one is renamed.
    DirListView* dirs = form->browser().dirs;
    const auto rows = dirs->findItems("data", Qt::MatchEndsWith);
    QCOMPARE(rows.size(), 1);
    dirs->setCurrentItem(rows[0]);
    dirs->setFocus();
    QString label;
    QTimer::singleShot(50, [&label] {
      auto* prompt = qobject_cast<Tstrwin*>(QApplication::activeModalWidget());
      QVERIFY(prompt);
      label = prompt->findChild<QLabel*>("prompt")->text();
      prompt->strtext->setText("renamed");
      prompt->findChild<QPushButton*>("strok")->click();
    });
    auto* tune = Child<QPushButton>(form, "tune");
    QCOMPARE(list->currentItem()->text(), QString("kept.fvo"));
    QVERIFY(form->goButton()->isEnabled() && tune->isEnabled());
    QTest::keyClick(dirs, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(label, "Rename " + Q(dir) + "/data to:");
    QVERIFY(fs::is_directory(dir + "/renamed"));
    QVERIFY(!fs::exists(dir + "/data"));
    QCOMPARE(dirs->model().directory, dir);
    // The file stays highlighted and Play and Analyze stay on; so after
    // Make new.
    QVERIFY(list->currentItem() && list->currentItem()->isSelected());
    QCOMPARE(list->currentItem()->text(), QString("kept.fvo"));
    QVERIFY(form->goButton()->isEnabled() && tune->isEnabled());
    QTimer::singleShot(50, [] {
      auto* prompt = qobject_cast<Tstrwin*>(QApplication::activeModalWidget());
      QVERIFY(prompt);
      prompt->strtext->setText("made");
      prompt->findChild<QPushButton*>("strok")->click();
    });
    QTest::keyClick(dirs, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(fs::is_directory(dir + "/made"));
    QVERIFY(list->currentItem() && list->currentItem()->isSelected());
    QVERIFY(form->goButton()->isEnabled() && tune->isEnabled());
    // A key that is no shortcut of the menu stays the list's own.
    QTest::keyClick(dirs, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!QApplication::activeModalWidget());
    w->close();
  }
};

QTEST_MAIN(ToolFormsTest)
#include "toolforms_test.moc"
