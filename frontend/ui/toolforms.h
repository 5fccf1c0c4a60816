// The tool tabs that set the options of the converting tools: the
// compressor tab (Tflivoform), the graphics processor tab (Tpicoutform) and
// the sound processor tab (Tsndoutform). Each shows a file browser, an
// output name with its proposal, a notebook of option pages and the Go,
// Defaults, help and Back buttons; the command line itself is built by the
// core (tabcommands.h) from a state record the form fills from its controls.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <string>

#include "filebrowser.h"
#include "mixplay.h"
#include "qtext.h"
#include "tabcommands.h"
#include "tabform.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class Workbench;
class WorkbenchHost;

constexpr int kTabFlivo = 1, kTabGraphics = 5, kTabSound = 6;

// A rate list whose last entry, "Let me enter a specific rate.", turns it
// into an editable box for a typed rate once the click is over.
class RateBox : public QComboBox {
  Q_OBJECT
 public:
  RateBox(QWidget* parent, const char* name);
  // A pure list at that entry (the first for one beyond the list).
  void SetIndex(int index);
  // The entry, or kTypedRate while the box holds a typed rate.
  int Index() const;
  std::string TypedText() const;
  // Leaving the box: a typed text that is not a non-zero integer returns it
  // to "Copy the input playback rate.".
  void ExitCheck();
  // False while the form fills or restyles the list.
  bool ready = false;

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Chosen(int index);
};

// A masked numeric edit keeps its caret within the digits typed: a click
// into its blank part puts the caret right after them, where the next digit
// goes (the mask would otherwise place it past its last position).
void KeepCaretAtDigits(QLineEdit* edit);

// A check box with the edit whose value it enables.
struct CheckedEdit {
  QCheckBox* box = nullptr;
  QLineEdit* edit = nullptr;
  void Load(bool on, const std::string& text) const;
  void Store(bool& on, std::string& text) const;  // the edit's first eight characters
  void Clear() const;
};

// The Palette page of the compressor and the graphics processor; the
// settings of both tabs name these options alike.
struct PaletteControls {
  CheckedEdit colours, start, every;
  QComboBox* halftone = nullptr;
  QComboBox* control = nullptr;
  QComboBox* wincol = nullptr;
  template <class S>
  void Load(const S& s) const {
    colours.Load(s.PaletteColors, s.PaletteColorsNum);
    start.Load(s.PaletteStart, s.PaletteStartNum);
    every.Load(s.PaletteEvery, s.PaletteEveryNum);
    halftone->setCurrentIndex(ListIndex(s.Halftone, 3));
    control->setCurrentIndex(ListIndex(s.PaletteControl, 3));
    wincol->setCurrentIndex(ListIndex(s.WindowsColors, 3));
  }
  template <class S>
  void Store(S& s) const {
    colours.Store(s.PaletteColors, s.PaletteColorsNum);
    start.Store(s.PaletteStart, s.PaletteStartNum);
    every.Store(s.PaletteEvery, s.PaletteEveryNum);
    s.Halftone = halftone->currentIndex();
    s.PaletteControl = control->currentIndex();
    s.WindowsColors = wincol->currentIndex();
  }
};

// The frame range, frame rate and copy rectangle of a Frame page.
struct FrameControls {
  CheckedEdit start, end, frame, x, y, w, h;
};

// The output sound choices of the compressor, mixer and sound processor
// tabs: rate box, quality and channels lists (names prefix + "rate",
// "bits", "channels") with their labels.
struct SoundOutputControls {
  RateBox* rate = nullptr;
  QComboBox* bits = nullptr;
  QComboBox* channels = nullptr;
  QList<QWidget*> labels;
  // The entries; a typed rate or the entry that asks for one shows the first.
  void Load(int rateIndex, int quality, int channelsIndex) const;
};

// The Input Info page of the mixer and the sound processor: the input type
// with the forced rate and skip it enables, and the track and time range.
struct SoundInputControls {
  QComboBox* inputtype = nullptr;
  QLineEdit* forcerate = nullptr;
  QLineEdit* skipbytes = nullptr;
  QList<QWidget*> forced;  // the forced rate and skip edits with their labels
  CheckedEdit track, start, end;
  void Enabling() const;
};

// What the three tabs share: the file browser, the output name and its type
// menu, the notebook, the buttons and the palette name.
class ToolTabForm : public TabForm, private ListFileSteps {
  Q_OBJECT
 public:
  QLineEdit* outputEdit() const { return out_; }
  QPushButton* goButton() const { return go_; }
  QTabWidget* notebook() const { return notebook_; }
  FileBrowser& browser() { return browser_; }
  QMenu* typeMenu() const { return typemenu_; }
  void RefreshFileLists() override;
  QWidget* FocusControl() override;

 protected:
  ToolTabForm(QWidget* page, Workbench& wb, WorkbenchHost& host, ToolTab tab, const QString& prefix,
              const QString& fileCaption, bool multiSelect = true);
  // A file list as the core's input selection sees it (the tab's own by
  // default).
  FileListState ListState() { return ListState(browser_); }
  FileListState ListState(FileBrowser& browser);
  // The list-file steps work on listBrowser_.
  ListFileSteps* Steps() { return this; }
  // Restores the file controls and lays the form out (the option pages
  // filled by the caller first).
  void Finish(const std::string& keptName, const std::string& keptDir, int filterIndex, const char* filter);
  // At close: the file controls, the output name and the notebook page into
  // the tab's settings.
  template <class Settings>
  void StoreFileControls(Settings& s) {
    RememberFileControls(browser_.files->model(), s.Filename, s.Directory);
    s.Filter = browser_.filter->model().index;
    s.OutputName = S(out_->text());
    s.CurrentTab = notebook_->currentIndex();
  }
  // The kept output name and proposal base of the tab's settings.
  void BindOutput(std::string* basedOn, int* outputType);
  virtual void SelectionChanged();
  // The output type menu: items with the captions, the overwrite item and,
  // for the compressor, the mix-original item.
  void MakeTypeMenu(const char* const* captions, bool* overwrite, bool* mixOriginal);
  void SetOutputType(int type);
  void Repropose();
  // After a run: the output edit shows the name the command wrote to (a
  // numbered series' own name); "" (nothing ran) leaves it.
  void ShowOutputUsed(const std::string& output);
  // A Palette page's name edit and "..." button; emptyBack: the name is put
  // back while typing (else when leaving the edit).
  QLineEdit* MakePaletteName(QGridLayout* grid, int row, bool emptyBack);
  CheckedEdit MakeCheckedEdit(QGridLayout* grid, int row, const QString& name, const QString& caption,
                              const QString& mask);
  QComboBox* MakeList(QGridLayout* grid, int row, const QString& name, const QString& caption,
                      const QStringList& items);
  // The Palette page (names prefix + "palcol", ...) and a Frame page's
  // controls (prefix + "start", ...).
  PaletteControls MakePalettePage(const QString& prefix, bool emptyBack);
  FrameControls MakeFrameControls(QGridLayout* grid, const QString& prefix);
  // The sound output lists from row on; longCaptions: the mixer's labels.
  SoundOutputControls MakeSoundOutput(QGridLayout* grid, int row, const QString& prefix, bool longCaptions);
  // The Input Info page with the first types entries of the input type list
  // and the names of the track, start and end boxes.
  SoundInputControls MakeSoundInputPage(int types, const QString& track, const QString& start, const QString& end);
  QWidget* AddPage(const QString& caption, QGridLayout** grid);
  // Focuses a page's first control, guarded against re-entry.
  void PageChanged();
  // Turns the notebook to the stored page (the first for one beyond it)
  // while the form is made; from then on a page change focuses.
  void OpenStoredPage(int stored);
  virtual QWidget* PageFocus(int page) = 0;
  virtual void Go() = 0;
  virtual void Defaults() = 0;

  Workbench& wb_;
  WorkbenchHost& host_;
  ToolTab tab_;
  FileBrowser browser_;
  QGroupBox* fileGroup_;
  QGroupBox* outGroup_;
  QLineEdit* out_;
  QPushButton* outtype_ = nullptr;
  QMenu* typemenu_ = nullptr;
  QAction* typeItems_[8] = {};
  QAction* overwrite_ = nullptr;
  QAction* mixorig_ = nullptr;
  QTabWidget* notebook_;
  QPushButton* go_;
  QPushButton* analyze_ = nullptr;    // put beside go_ when made before Finish
  FileBrowser* listBrowser_ = &browser_;  // the list a multiple selection is made into a list file from
  QLineEdit* palname_ = nullptr;
  std::string* basedOn_ = nullptr;
  int* outputType_ = nullptr;
  bool* overwriteSetting_ = nullptr;
  bool* mixSetting_ = nullptr;
  int pageDepth_ = 1;  // held back while the form is made

 private:
  std::string MakeListFile() override;
  void ShowListFile(const std::string& name) override;
  void BrowsePalette();
};

class Tflivoform : public ToolTabForm {
  Q_OBJECT
 public:
  Tflivoform(QWidget* page, Workbench& wb, WorkbenchHost& host);
  void FormClose() override;
  // The state the command line is built from.
  FlivoTabState State() const;

 protected:
  QWidget* PageFocus(int page) override;
  void Go() override;
  void Defaults() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LoadOptions();
  void StoreOptions(FlivoSettings& s) const;
  void CompressTypeChanged(bool key);
  void EditTyped(bool key);
  void SoundEnabling();

  FlivoSettings& s_;
  QComboBox* regcomptype_;
  QComboBox* keycomptype_;
  QLineEdit* regedit_;
  QLineEdit* keyedit_;
  QLineEdit* autokey_;
  CheckedEdit keyEvery_;
  PaletteControls palette_;
  FrameControls frame_;
  QComboBox* yscale_;
  QCheckBox* ring_;
  QCheckBox* every_;
  QCheckBox* dosound_;
  QScrollBar* mixlossy_;
  QLabel* lossyLabel_;
  SoundOutputControls sound_;
  QList<QWidget*> soundControls_;
  QPlainTextEdit* frameinfo_;
  bool editLock_ = false;
};

class Tpicoutform : public ToolTabForm {
  Q_OBJECT
 public:
  Tpicoutform(QWidget* page, Workbench& wb, WorkbenchHost& host);
  void FormClose() override;
  GraphicsTabState State() const;

 protected:
  QWidget* PageFocus(int page) override;
  void Go() override;
  void Defaults() override;

 private:
  void Load(const GraphicsTabState& st);

  GraphicsProcessorSettings& s_;
  PaletteControls palette_;
  FrameControls frame_;
};

class Tsndoutform : public ToolTabForm {
  Q_OBJECT
 public:
  Tsndoutform(QWidget* page, Workbench& wb, WorkbenchHost& host);
  void FormClose() override;
  SoundTabState State() const;

 protected:
  QWidget* PageFocus(int page) override;
  void Go() override;
  void Defaults() override;

 private:
  void Load(const SoundTabState& st);

  SoundProcessorSettings& s_;
  SoundOutputControls output_;
  QCheckBox* over_;
  SoundInputControls input_;
};

// ---- the mixer tab (Tmixform, mixform.cpp) and the player tab (Tplayform,
// playform.cpp): options of flivomiw and flivoplw, the analyser and the
// permanent frame-rate change.

constexpr int kTabPlayer = 3;

class Tmixform : public ToolTabForm {
  Q_OBJECT
 public:
  Tmixform(QWidget* page, Workbench& wb, WorkbenchHost& host);
  void FormClose() override;
  // The video list's focus; with the main tab's frame-rate request the
  // first page and "Perm." instead.
  QWidget* FocusControl() override;
  void RefreshFileLists() override;
  MixTabState State() const;
  FileBrowser& soundBrowser() { return sound_; }

 protected:
  QWidget* PageFocus(int page) override;
  void Go() override;
  void Defaults() override;
  void SelectionChanged() override;

 private:
  void Load(const MixTabState& st);

  FlivoMixSettings& s_;
  FileBrowser sound_;
  QPushButton* perm_;
  QComboBox* track_;
  QScrollBar* lossy_;
  QLabel* lossyLabel_;
  CheckedEdit frame_, start_;
  QCheckBox* loop_;
  QCheckBox* over_;
  SoundOutputControls output_;
  SoundInputControls input_;
};

class Tplayform : public ToolTabForm {
  Q_OBJECT
 public:
  Tplayform(QWidget* page, Workbench& wb, WorkbenchHost& host);
  void FormClose() override;
  FlivoPlaySettings State() const;

 protected:
  QWidget* PageFocus(int page) override;
  void Go() override;
  void Defaults() override;
  void SelectionChanged() override;

 private:
  void Load(const FlivoPlaySettings& o);
  QCheckBox* MakeBox(QGridLayout* grid, int row, int column, const char* name, const QString& caption);

  FlivoPlaySettings& s_;
  QPushButton* perm_;
  CheckedEdit loop_, frame_, x_, y_, w_, h_, simulate_, extra_;
  QCheckBox* preload_;
  QCheckBox* summary_;
  QCheckBox* nodrop_;
  QCheckBox* shownums_;
  QCheckBox* soundonly_;
  QCheckBox* directsound_;
  QCheckBox* double_;
  QCheckBox* noclear_;
  QCheckBox* noremap_;
  QCheckBox* loadex_;
  QCheckBox* nopause_;
  QCheckBox* deltas_;
  QCheckBox* tracks_[7] = {};
  uint8_t mask_ = 127;  // the tracks to play, one bit each
  QComboBox* display_;
  QComboBox* use_;
  QComboBox* yscale_;
  QComboBox* cont_;
  QComboBox* style_;
};

// ---- the Scriptor tab (scriptform.cpp): a list page to pick and run a
// script and an editor page to write one, the editor kept across tabs.
class EditorMemo;
class QTimer;
struct ScriptText;

class Tscriptform : public TabForm {
  Q_OBJECT
 public:
  Tscriptform(QWidget* page, Workbench& wb, WorkbenchHost& host);
  void FormClose() override;
  bool CloseQuery() override;
  void RefreshFileLists() override;
  QWidget* FocusControl() override;
  QTabWidget* scripttab() const { return scripttab_; }
  QPlainTextEdit* scriptmemo() const;
  QMenu* scriptmenu() const;
  FileBrowser& browser() { return browser_; }

  void scriptrunClick();
  void scripteditClick();
  void scriptnewClick();
  void saveasClick();
  void ShowSavedScript();
  // Ctrl+F1: help on the command of the selection or of the caret's line.
  void HelpOnCommand();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PageChanged();
  void SelectionChanged();
  void TimerTimer();
  ScriptText Text() const;
  void SetText(const ScriptText& text);
  void ShowEditor();
  std::string ListDir() const;

  Workbench& wb_;
  WorkbenchHost& host_;
  FileBrowser browser_;
  QTabWidget* scripttab_;
  EditorMemo* memo_;
  QLabel* scriptline_;
  QTimer* timer_;
  QPushButton* scriptrun_;
  QPushButton* scriptedit_;
  QPushButton* scriptnew_;
  QPushButton* saveas_;
  int pageDepth_ = 1;      // held back while the form is made
  int pendingCaret_ = 0;   // the kept caret, scrolled into view at the first tick
};
