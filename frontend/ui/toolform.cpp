// What the three tool tabs share: rate box, checked edits, the file
// browser with the output proposal, the type menu, the palette name, the
// notebook and the buttons.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "forms.h"
#include "host.h"
#include "paths.h"
#include "qtext.h"
#include "text.h"
#include "toolforms.h"
#include "workbench.h"

// ---- rate box

RateBox::RateBox(QWidget* parent, const char* name) : QComboBox(parent) {
  // The entry order is part of the interface: the position in this list is the index that Chosen,
  // SetIndex and Index work with, so a new entry in the middle would shift the meaning of stored
  // settings.
  setObjectName(name);
  addItems({"Copy the input playback rate.", "Output as 11,025 hz.", "Output as 22,050 hz.", "Output as 44,100 hz.",
            "Let me enter a specific rate."});
  // The list changes its style only once the click that chose the entry is over.
  connect(this, &QComboBox::activated, this, [this](int index) {
    // With this as the context object, the pending call is dropped if the box is destroyed before
    // the timer fires.
    QTimer::singleShot(1, this, [this, index] { Chosen(index); });
  });
}

// Switches the box between a plain list and a typed rate. ready stays false meanwhile, so an
// ExitCheck set off by the focus or style change returns at once; the earlier value is put back
// instead of true, so a caller that had cleared it keeps it cleared.
void RateBox::Chosen(int index) {
  const bool wasReady = ready;
  ready = false;
  if (index == kEnterRate) {
    setEditable(true);
    // Without NoInsert, pressing Enter would add the typed rate to the list and change count(),
    // which SetIndex relies on.
    setInsertPolicy(QComboBox::NoInsert);
    // setEditable(true) brings its own completer, which would fill in list captions while a number
    // is typed, so it is removed after that call.
    setCompleter(nullptr);
    // Editable with no current entry is the mark of a typed rate; Index and ExitCheck both test
    // for it.
    setCurrentIndex(-1);
    setEditText("");
    // Turning the box back into a list deletes its line edit, so the filter has to be installed
    // again each time typing starts.
    lineEdit()->installEventFilter(this);
    lineEdit()->setFocus();
  } else {
    SetIndex(index);
  }
  ready = wasReady;
}

// Returns to list style before choosing the entry, which discards any typed text along with the
// line edit.
void RateBox::SetIndex(int index) {
  setEditable(false);
  setCurrentIndex(ListIndex(index, count()));
}

// Reports kTypedRate for the typed state. A plain list with nothing selected has currentIndex() -1
// and is reported as 0, so callers never see a negative index from the list.
int RateBox::Index() const {
  if (isEditable() && currentIndex() < 0) return kTypedRate;
  return std::max(currentIndex(), 0);
}

std::string RateBox::TypedText() const { return Index() == kTypedRate ? S(currentText()) : ""; }

// Falls back to entry 0 when the typed rate is not one that TypedRateKept accepts. The first test
// also stops nested calls, and because it has passed, ready is known to be true and can simply be
// set again at the end.
void RateBox::ExitCheck() {
  if (!ready || !isEditable() || currentIndex() >= 0) return;
  if (TypedRateKept(S(currentText()))) return;
  ready = false;
  SetIndex(0);
  ready = true;
}

void RateBox::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  // The line edit goes away when the box turns back into a list: not while
  // its own event is handled.
  QTimer::singleShot(0, this, [this] {
    // By the time the timer fires the focus has settled. A move between the box and its own line
    // edit does not count as leaving, so the half-typed rate is not checked then.
    if (!hasFocus() && !(lineEdit() && lineEdit()->hasFocus())) ExitCheck();
  });
}

// ---- checked edits

void CheckedEdit::Load(bool on, const std::string& text) const {
  box->setChecked(on);
  edit->setText(Q(text));
}

// The text is stored even when the box is off, so a number survives being switched off and Load
// can show it again.
void CheckedEdit::Store(bool& on, std::string& text) const {
  on = box->isChecked();
  text = CutCharacters(S(edit->text()), 8);
}

// Can be const because only the widgets behind the pointers change, not the pointers themselves.
void CheckedEdit::Clear() const { Load(false, ""); }

// ---- the shared form

ToolTabForm::ToolTabForm(QWidget* page, Workbench& wb, WorkbenchHost& host, ToolTab tab, const QString& prefix,
                         const QString& fileCaption, bool multiSelect)
    : TabForm(page),
      wb_(wb),
      host_(host),
      tab_(tab),
      browser_(this, prefix, multiSelect),
      fileGroup_(new QGroupBox(fileCaption, this)),
      outGroup_(new QGroupBox(" &Enter the output file name:", this)),
      out_(new QLineEdit(outGroup_)),
      notebook_(new QTabWidget(this)),
      go_(new QPushButton(this)) {
  out_->setObjectName(prefix + "out");
  fileGroup_->setObjectName("filegroup");
  outGroup_->setObjectName("outgroup");
  notebook_->setObjectName("notebook");
  // QTabWidget also emits currentChanged when its first page is added, so PageChanged can run
  // while the notebook is still being filled; pageDepth_ decides whether it acts.
  connect(notebook_, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  connect(go_, &QPushButton::clicked, this, [this] { Go(); });
  // The hook is looked up at each activation, so it may be set after the form is built; with no
  // hook, activating a file does nothing.
  connect(browser_.files, &FileListView::fileActivated, this, [](const QString& name) {
    if (ViewFileHook()) ViewFileHook()(S(name));
  });
  browser_.files->model().onChange = [this] { SelectionChanged(); };
}

// Lays out what exists at this moment, so the type menu and the analyze button must be made before
// the call. The file controls are restored last.
void ToolTabForm::Finish(const std::string& keptName, const std::string& keptDir, int filterIndex,
                         const char* filter) {
  auto* files = new QGridLayout(fileGroup_);
  files->addWidget(browser_.files, 0, 0);
  files->addWidget(browser_.dirs, 0, 1);
  files->addWidget(browser_.filter, 1, 0);
  files->addWidget(browser_.drive, 1, 1);
  auto* output = new QHBoxLayout(outGroup_);
  output->addWidget(out_);
  if (outtype_) output->addWidget(outtype_);

  auto button = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    return b;
  };
  auto* defaults = button("defaults", "&Defaults");
  auto* how = button("how", "Ho&w do I...?");
  auto* help = button("help", "&Help");
  auto* back = button("back", "Back to &Main");
  connect(defaults, &QPushButton::clicked, this, [this] {
    if (AskResetDefaults(host_)) Defaults();
  });
  connect(how, &QPushButton::clicked, this, [this] { wb_.ShowHowToHelp(); });
  connect(help, &QPushButton::clicked, this, [this] { wb_.ShowCurrentHelp(); });
  connect(back, &QPushButton::clicked, this, [this] { wb_.RequestAction(kTabMain); });
  auto* buttons = new QHBoxLayout;
  // The order here is the order from left to right. A form without an analyze button leaves
  // analyze_ null, and it is skipped.
  for (QPushButton* b : {go_, analyze_, defaults, how, help, back})
    if (b) buttons->addWidget(b);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  // The file group fills the left column over two rows, with the output name above the notebook on
  // the right and the buttons below both columns.
  grid->addWidget(fileGroup_, 0, 0, 2, 1);
  grid->addWidget(outGroup_, 0, 1);
  grid->addWidget(notebook_, 1, 1);
  grid->addLayout(buttons, 2, 0, 1, 2);
  fileGroup_->setMaximumWidth(250);
  browser_.dirs->setMaximumWidth(90);

  // The filter list goes in before RestoreFileControls receives the same model together with
  // filterIndex.
  browser_.filter->model().SetFilter(filter);
  RestoreFileControls(browser_.files->model(), browser_.dirs->model(), browser_.drive->model(),
                      browser_.filter->model(), keptName, keptDir, filterIndex, wb_.toolDir, wb_.commandDir);
}

// Keeps the raw pointers without owning them, so the targets must outlive the form or be bound
// again. A null basedOn turns output proposals off; a null outputType makes them use type 0.
void ToolTabForm::BindOutput(std::string* basedOn, int* outputType) {
  basedOn_ = basedOn;
  outputType_ = outputType;
}

QWidget* ToolTabForm::FocusControl() { return browser_.files; }

void ToolTabForm::RefreshFileLists() { RefreshFileList(browser_.files->model(), ""); }

// Takes a copy of the directory, items and selection, with the selected names cut to their file
// part, so the result does not follow later changes in the browser.
FileListState ToolTabForm::ListState(FileBrowser& browser) {
  const FileListModel& m = browser.files->model();
  FileListState list{m.directory, m.Items(), {}, m.multiSelect};
  for (const auto& name : m.SelectedNames()) list.selected.push_back(FilePart(name));
  // The current item is "the selected file" when only one is selected.
  const std::string current = FilePart(m.FileName());
  // With one selected entry, the model's current file name replaces it. With two or more, or when
  // there is no current name, the selection stays as collected.
  if (list.selected.size() == 1 && !current.empty()) list.selected[0] = current;
  return list;
}

// Runs on every change in the file list and after a type change. Nothing is proposed while
// BusyCounter is above zero, or before BindOutput has supplied basedOn_.
void ToolTabForm::SelectionChanged() {
  if (BusyCounter() > 0 || !basedOn_) return;
  std::string text = S(out_->text());
  const int type = outputType_ ? *outputType_ : 0;
  // The current output text goes in with the selection and is written back to the edit afterwards;
  // the result decides whether the go button can be pressed.
  const bool any =
      ProposeTabOutput(tab_, type, browser_.files->model().directory, browser_.files->model().FileName(), *basedOn_, text);
  out_->setText(Q(text));
  go_->setEnabled(any);
}

void ToolTabForm::Repropose() { SelectionChanged(); }

void ToolTabForm::ShowOutputUsed(const std::string& output) {
  if (!output.empty()) out_->setText(Q(output));
}

// captions must hold eight entries in type order, matching names. overwrite must not be null,
// since SetOutputType reads through it; mixOriginal may be null, and then the mix entry is left
// out.
void ToolTabForm::MakeTypeMenu(const char* const* captions, bool* overwrite, bool* mixOriginal) {
  static const char* const names[8] = {"oorg", "oflic", "obmp", "ojpg", "otga", "otif", "opcx", "ogif"};
  outtype_ = new QPushButton("&Type", outGroup_);
  outtype_->setObjectName("outtype");
  typemenu_ = new QMenu(this);
  typemenu_->setObjectName("typemenu");
  auto* group = new QActionGroup(typemenu_);
  group->setExclusive(true);
  for (int i = 0; i < 8; ++i) {
    typeItems_[i] = typemenu_->addAction(captions[i]);
    typeItems_[i]->setObjectName(names[i]);
    typeItems_[i]->setCheckable(true);
    group->addAction(typeItems_[i]);
    // triggered comes from the user's choice, not from setChecked, so SetOutputType can tick the
    // item without calling itself again.
    connect(typeItems_[i], &QAction::triggered, this, [this, i] { SetOutputType(i); });
  }
  typemenu_->addSeparator();
  overwriteSetting_ = overwrite;
  mixSetting_ = mixOriginal;
  if (mixOriginal) {
    mixorig_ = typemenu_->addAction("Mix original into output?");
    mixorig_->setObjectName("mixorig");
    mixorig_->setCheckable(true);
    connect(mixorig_, &QAction::triggered, this, [this](bool on) { *mixSetting_ = on; });
  }
  overwrite_ = typemenu_->addAction("Overwrite without asking?");
  overwrite_->setObjectName("overwrite");
  overwrite_->setCheckable(true);
  connect(overwrite_, &QAction::triggered, this, [this](bool on) { *overwriteSetting_ = on; });
  connect(outtype_, &QPushButton::clicked, this, [this] {
    // popup returns at once, so the choice arrives later through the actions' triggered signals.
    // The point is relative to the output group and is mapped to the screen.
    typemenu_->popup(outGroup_->mapToGlobal(QPoint(30, outtype_->y() + 20)));
  });
}

// Used both for a menu choice and for a type set from code. The new type is stored before
// Repropose, because SelectionChanged reads it through outputType_.
void ToolTabForm::SetOutputType(int type) {
  type = ListIndex(type, 8);
  if (basedOn_) DropProposalExtension(*basedOn_);
  if (typeItems_[type]) typeItems_[type]->setChecked(true);
  if (outputType_) *outputType_ = type;
  if (mixorig_) {
    // Type 0 greys out the mix entry but leaves the stored setting alone, so its tick is still
    // there when another type is chosen.
    mixorig_->setEnabled(type > 0);
    mixorig_->setChecked(*mixSetting_);
  }
  if (overwrite_) overwrite_->setChecked(*overwriteSetting_);
  Repropose();
}

QWidget* ToolTabForm::AddPage(const QString& caption, QGridLayout** grid) {
  auto* page = new QWidget(notebook_);
  *grid = new QGridLayout(page);
  (*grid)->setContentsMargins(4, 4, 4, 4);
  notebook_->addTab(page, caption);
  return page;
}

// Moves the focus to the control PageFocus names for the new page, or leaves it when there is
// none. The counter keeps a page change caused by setFocus from moving the focus a second time.
void ToolTabForm::PageChanged() {
  if (pageDepth_ > 0) return;
  ++pageDepth_;
  if (QWidget* w = PageFocus(notebook_->currentIndex())) w->setFocus();
  --pageDepth_;
}

// Lowers pageDepth_ without raising it here, so it closes a raise made earlier and must be called
// once for each. The page is selected first, so that while the counter is above zero the restored
// page does not take the focus.
void ToolTabForm::OpenStoredPage(int stored) {
  notebook_->setCurrentIndex(ListIndex(stored, notebook_->count()));
  --pageDepth_;
}

namespace {

// Keeps the caret out of the blank tail of a masked number edit. With mask "00000" and the text
// "12", end becomes 2: a click at position 4 moves the caret to 2, while one at position 1 stays.
class DigitCaret : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease && e->type() != QEvent::FocusIn) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Setting the cursor position would drop a selection, so selected text is left alone.
    if (!edit || edit->hasSelectedText()) return false;
    const QString shown = edit->displayText();
    int end = 0;
    for (int i = 0; i < shown.size(); ++i)
      if (shown[i].isDigit()) end = i + 1;
    if (edit->cursorPosition() > end) edit->setCursorPosition(end);
    // False lets the edit go on to handle the event itself.
    return false;
  }
};

}  // namespace

void KeepCaretAtDigits(QLineEdit* edit) {
  // One filter serves all edits, as it keeps no state of its own. It is created at the first call
  // and owned by qApp, so the application object must exist by then.
  static DigitCaret* filter = new DigitCaret(qApp);
  edit->installEventFilter(filter);
}

// The new widgets take the grid's parent widget as parent, so the grid must already be installed
// on a page.
CheckedEdit ToolTabForm::MakeCheckedEdit(QGridLayout* grid, int row, const QString& name, const QString& caption,
                                         const QString& mask) {
  CheckedEdit c;
  c.box = new QCheckBox(caption, grid->parentWidget());
  c.box->setObjectName(name);
  c.edit = new QLineEdit(grid->parentWidget());
  c.edit->setObjectName(name + "num");
  // A 0 in the mask permits a digit without requiring one, so the mask length is the digit limit:
  // "000" takes up to 999 and may stay empty.
  c.edit->setInputMask(mask);
  KeepCaretAtDigits(c.edit);
  c.edit->setMaximumWidth(90);
  grid->addWidget(c.box, row, 0);
  grid->addWidget(c.edit, row, 1);
  return c;
}

QComboBox* ToolTabForm::MakeList(QGridLayout* grid, int row, const QString& name, const QString& caption,
                                 const QStringList& items) {
  auto* label = new QLabel(caption, grid->parentWidget());
  auto* list = new QComboBox(grid->parentWidget());
  list->setObjectName(name);
  list->addItems(items);
  label->setBuddy(list);
  grid->addWidget(label, row, 0);
  grid->addWidget(list, row, 1);
  return list;
}

PaletteControls ToolTabForm::MakePalettePage(const QString& prefix, bool emptyBack) {
  QGridLayout* g;
  AddPage("Palette", &g);
  MakePaletteName(g, 0, emptyBack);
  PaletteControls p;
  p.colours = MakeCheckedEdit(g, 1, prefix + "palcol", "Total palette colors to use:", "000");
  p.start = MakeCheckedEdit(g, 2, prefix + "palstart", "Starting palette index to use:", "000");
  p.every = MakeCheckedEdit(g, 3, prefix + "palevery", "New palette at least every:", "00000");
  p.halftone = MakeList(g, 4, "halftone", "Halftone input files?", {"When high color.", "Always.", "Never."});
  p.control = MakeList(g, 5, "palcontrol", "8-bit input palettes?", {"Copy existing.", "Create new.", "New when changes."});
  p.wincol = MakeList(g, 6, prefix + "wincol", "Win system colors?", {"On new palettes.", "Always.", "Never."});
  return p;
}

FrameControls ToolTabForm::MakeFrameControls(QGridLayout* g, const QString& prefix) {
  FrameControls f;
  f.start = MakeCheckedEdit(g, 0, prefix + "start", "Starting frame:", "00000");
  f.end = MakeCheckedEdit(g, 1, prefix + "end", "Ending frame:", "00000");
  // The # also permits a plus or minus sign in the first place, so this field can hold -9999 as
  // well as 99999.
  f.frame = MakeCheckedEdit(g, 2, prefix + "frame", "Frame rate override:", "#0000");
  f.x = MakeCheckedEdit(g, 3, prefix + "x", "X Offset:", "00000");
  f.y = MakeCheckedEdit(g, 4, prefix + "y", "Y Offset:", "00000");
  f.w = MakeCheckedEdit(g, 5, prefix + "w", "Width:", "00000");
  f.h = MakeCheckedEdit(g, 6, prefix + "h", "Height:", "00000");
  return f;
}

SoundOutputControls ToolTabForm::MakeSoundOutput(QGridLayout* g, int row, const QString& prefix, bool longCaptions) {
  SoundOutputControls c;
  auto* rateLabel = new QLabel("Output playback rate (sound frequency):", g->parentWidget());
  // The Latin-1 bytes live until the end of this statement, which is enough because the
  // constructor copies them into the object name.
  c.rate = new RateBox(g->parentWidget(), (prefix + "rate").toLatin1().constData());
  g->addWidget(rateLabel, row, 0);
  g->addWidget(c.rate, row, 1);
  c.bits = MakeList(g, row + 1, prefix + "bits",
                    longCaptions ? "Output sound quality (sound bit depth):" : "Sound quality:",
                    {"Copy the input sound quality.", "Output as 8 bit sound.", "Output as 16 bit sound."});
  c.channels = MakeList(g, row + 2, prefix + "channels",
                        longCaptions ? "Output sound channels (mono or stereo):" : "Sound channels:",
                        {"Copy the input sound channels.", "Output as mono sound.", "Output as stereo sound."});
  // MakeList returns only the combo box, so its labels are fetched back from the grid; both lists
  // must be in place first.
  c.labels = {rateLabel, g->itemAtPosition(row + 1, 0)->widget(), g->itemAtPosition(row + 2, 0)->widget()};
  return c;
}

void SoundOutputControls::Load(int rateIndex, int quality, int channelsIndex) const {
  rate->ready = false;
  // Entries 0 to 3 are complete choices, while the fifth only opens the typed rate. A stored 3 is
  // therefore shown as it is, and a stored 4 becomes 0.
  rate->SetIndex(rateIndex > 3 ? 0 : rateIndex);
  bits->setCurrentIndex(ListIndex(quality, 3));
  channels->setCurrentIndex(ListIndex(channelsIndex, 3));
  rate->ready = true;
  rate->ExitCheck();
}

SoundInputControls ToolTabForm::MakeSoundInputPage(int types, const QString& track, const QString& start,
                                                   const QString& end) {
  QGridLayout* g;
  AddPage("Input Info", &g);
  SoundInputControls c;
  const QStringList all = {"Use the default input type.", "Force to 8 bit, mono.",     "Force to 8 bit, stereo.",
                           "Force to 16 bit, mono.",      "Force to 16 bit, stereo.", "Input file contains non-sound data."};
  // types cuts the list from the end: 5 leaves out the non-sound entry, 6 shows all of them.
  c.inputtype = MakeList(g, 0, "inputtype", "Input sound file type:", all.mid(0, types));
  auto edit = [g](int row, const char* name, const QString& caption, QList<QWidget*>& forced) {
    auto* label = new QLabel(caption, g->parentWidget());
    auto* e = new QLineEdit(g->parentWidget());
    e->setObjectName(name);
    e->setInputMask("000000");
    KeepCaretAtDigits(e);
    g->addWidget(label, row, 0);
    g->addWidget(e, row, 1);
    // Label and edit are both collected, so Enabling greys them out together.
    forced << label << e;
    return e;
  };
  c.forcerate = edit(1, "forcerate", "Forced input data rate:", c.forced);
  c.skipbytes = edit(2, "skipbytes", "Skip into input  (bytes):", c.forced);
  c.track = MakeCheckedEdit(g, 3, track, "Convert a specific track:", "0000000");
  c.start = MakeCheckedEdit(g, 4, start, "Starting time (milliseconds):", "0000000");
  c.end = MakeCheckedEdit(g, 5, end, "Ending time (milliseconds):", "0000000");
  return c;
}

// The forced rate and skip fields apply to any entry but the first, the default type. Nothing here
// connects this to the list, so it has to be called after inputtype changes or is loaded.
void SoundInputControls::Enabling() const {
  const bool forced_type = inputtype->currentIndex() > 0;
  for (QWidget* w : forced) w->setEnabled(forced_type);
}

QLineEdit* ToolTabForm::MakePaletteName(QGridLayout* grid, int row, bool emptyBack) {
  auto* label = new QLabel("Use/Create palette from: ", grid->parentWidget());
  palname_ = new QLineEdit(kInputPaletteName, grid->parentWidget());
  palname_->setObjectName("palname");
  auto* browse = new QPushButton("...", grid->parentWidget());
  browse->setObjectName("browsepal");
  browse->setFixedWidth(28);
  auto* line = new QHBoxLayout;
  line->addWidget(palname_);
  line->addWidget(browse);
  grid->addWidget(label, row, 0);
  grid->addLayout(line, row, 1);
  // Puts kInputPaletteName back when the name is blank or only spaces, and selects it so that the
  // next key typed replaces it.
  auto putBack = [this] {
    if (TrimText(S(palname_->text())).empty()) {
      palname_->setText(kInputPaletteName);
      palname_->selectAll();
    }
  };
  // With emptyBack the name returns as soon as the field is emptied; otherwise it waits for Enter
  // or loss of focus. In the first case setText fires textChanged again, and the nested call ends
  // because the text is no longer blank.
  if (emptyBack) connect(palname_, &QLineEdit::textChanged, this, putBack);
  else connect(palname_, &QLineEdit::editingFinished, this, putBack);
  connect(browse, &QPushButton::clicked, this, [this] { BrowsePalette(); });
  return palname_;
}

void ToolTabForm::BrowsePalette() {
  OpenRequest request;
  request.caption = "Use the palette from:";
  request.filter = tab_ == ToolTab::Flivo ? kFlivoFilter : kGraphicsFilter;
  request.filterIndex = browser_.filter->model().index;
  const std::string selected = browser_.files->model().FileName();
  // The dialog starts from the selected file, or from "untitled" in the current directory when
  // nothing is selected.
  request.initialName = !selected.empty() ? selected : AppendBackslash(browser_.dirs->model().directory) + "untitled";
  request.helpContext = wb_.helpContext;
  const std::vector<std::string> chosen = host_.AskOpenNames(request);
  // An empty answer leaves the palette name as it was.
  if (!chosen.empty() && !chosen[0].empty()) palname_->setText(Q(chosen[0]));
}

// ---- the list file of a multiple selection

std::string ToolTabForm::MakeListFile() {
  std::vector<std::string> names;
  // The directory is passed separately, so each name is cut to its file part.
  for (const auto& name : listBrowser_->files->model().SelectedNames()) names.push_back(FilePart(name));
  return wb_.MakeListFile(listBrowser_->files->model().directory, names);
}

// Moves the browser to the list file's directory and hands its name to RefreshFileList. The
// repaint comes first, so the window is drawn before the directories are read.
void ToolTabForm::ShowListFile(const std::string& name) {
  window()->repaint();
  FileListModel& files = listBrowser_->files->model();
  {
    // busy lives only for this block: the directory changes and the cleared selection are over
    // before RefreshFileList gets the name.
    BusyRaise busy;
    const std::string dir = DirectoryPart(name);
    listBrowser_->dirs->model().SetDirectory(dir);
    files.SetDirectory(dir);
    files.Select(-1);
  }
  RefreshFileList(files, name);
}
