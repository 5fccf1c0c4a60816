// The player tab: a Flivoer file played by flivoplw with the options of the
// pages Common, Position, Sound and Expert, kept in the [FlivoPlay]
// settings; it also starts the analyser on the file and changes its frame
// rate permanently.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "filelist.h"
#include "qtext.h"
#include "toolforms.h"
#include "workbench.h"

// The constructor builds four option pages, restores the file list and then calls Load with the
// stored settings. State() reads the controls back over a copy of s_, and its result serves Go,
// Defaults and FormClose alike, so a run uses unsaved changes while s_ itself changes only on
// closing. The sound tracks are the exception to reading controls: their check boxes keep mask_ up
// to date, and mask_ is what gets stored. SelectionChanged needs only a file name to enable Play
// and Analyze, as there is no output to propose.
Tplayform::Tplayform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : ToolTabForm(page, wb, host, ToolTab::Play, "play", " Highlight a &Flivoer file to play: ", false),
      s_(wb.settings.FlivoPlay) {
  setObjectName("playform");
  outGroup_->hide();  // the player writes no file
  notebook_->setObjectName("playtab");
  go_->setObjectName("playplay");
  go_->setText("&Play");
  analyze_ = new QPushButton("&Analyze", this);
  analyze_->setObjectName("tune");
  // A double click plays the file.
  disconnect(browser_.files, &FileListView::fileActivated, this, nullptr);
  // Connected after the disconnect above, which drops every fileActivated connection to this form
  // and would otherwise take this one with it.
  connect(browser_.files, &FileListView::fileActivated, this, [this] { Go(); });

  QGridLayout* g;
  AddPage("Common", &g);
  loop_ = MakeCheckedEdit(g, 0, "playloop", "Loop [forever]:", "00000");
  loop_.box->setToolTip("Leave blank to loop forever.");
  frame_ = MakeCheckedEdit(g, 1, "playframe", "Frame rate [fast]:", "#0000");
  frame_.box->setToolTip("Leave blank to play as fast as possible.");
  perm_ = new QPushButton("Perm.", g->parentWidget());
  perm_->setObjectName("playperm");
  perm_->setToolTip(
      "ONLY click here if you want to change the frame rate of the highlighted Flivoer file PERMANENTLY!");
  g->addWidget(perm_, 1, 2);
  preload_ = MakeBox(g, 2, 0, "playpreload", "Preload the entire file.");
  summary_ = MakeBox(g, 3, 0, "playsummary", "Show a playback summary.");
  nodrop_ = MakeBox(g, 4, 0, "playnodrop", "Don't drop frames.");
  shownums_ = MakeBox(g, 5, 0, "shownums", "Show frame numbers.");
  // The row number is stored as it is and reads as a sum of bits: 1 for no pause, 2 for no skip, 4
  // for no quit. Row 5 is therefore 1 + 4, no pause and no quit. Reordering the rows would break
  // this.
  cont_ = MakeList(g, 6, "playcont", "Controls:",
                   {"All enabled.", "No pause.", "No skip.", "No pause, no skip.", "No quit.", "No pause, no quit.",
                    "No skip, no quit.", "No pause. no skip, no quit."});

  AddPage("Position", &g);
  // The row index itself is what the settings keep, here and in the lists below, so a new entry
  // belongs at the end if stored choices are to keep their meaning.
  display_ = MakeList(g, 0, "playdisplay", "Display:",
                      {"Automatic", "Full Screen 320x240", "Full Screen 320x200", "Standard Windows DIBs",
                       "CreateDIBSection or WinG"});
  use_ = MakeList(g, 1, "playuse", "Use:",
                  {"Current Resolution", "640 x 400", "640 x 480", "800 x 600", "1024 x 768"});
  x_ = MakeCheckedEdit(g, 2, "playx", "Use X Coordinate:", "00000");
  y_ = MakeCheckedEdit(g, 3, "playy", "Use Y Coordinate:", "00000");
  w_ = MakeCheckedEdit(g, 4, "playw", "Stretch to Width:", "#00000");
  h_ = MakeCheckedEdit(g, 5, "playh", "Stretch to Height:", "#00000");
  yscale_ = MakeList(g, 6, "playyscale", "Height scaling:", {"Default.", "Interlace.", "Double.", "Force no scaling."});

  AddPage("Sound", &g);
  for (int i = 0; i < 7; ++i) {
    const QString n = QString::number(i + 1);
    // Tracks 1 to 4 fill rows 0 to 3 from column 0, and tracks 5 to 7 start again at row 0 in
    // column 2, since each box spans two columns. Track 6 (i = 5) lands in row 1, column 2.
    tracks_[i] = MakeBox(g, i % 4, (i / 4) * 2, nullptr, "Play track " + n + ".");
    tracks_[i]->setObjectName("playtrack" + n);
    // The clicked signal comes from the user and not from setChecked, so Load can set the boxes
    // without changing mask_. Track 3 (i = 2) switches the bit of value 4 and leaves the other
    // bits as they are.
    connect(tracks_[i], &QCheckBox::clicked, this, [this, i](bool on) {
      mask_ = on ? uint8_t(mask_ | (1 << i)) : uint8_t(mask_ & ~(1 << i));
    });
  }
  soundonly_ = MakeBox(g, 4, 0, "playsoundonly", "Sound only.");
  directsound_ = MakeBox(g, 5, 0, "directsound", "Use DirectSound for playback?");

  AddPage("Expert", &g);
  double_ = MakeBox(g, 0, 0, "playdouble", "Double-buffer.");
  noclear_ = MakeBox(g, 1, 0, "playnoclear", "Don't clear between.");
  noremap_ = MakeBox(g, 2, 0, "playnoremap", "Don't remap palette.");
  // Column 2 puts this box beside the first one, whose two columns end at column 1.
  loadex_ = MakeBox(g, 0, 2, "playloadex", "Load extra memory.");
  nopause_ = MakeBox(g, 1, 2, "nopause", "Don't pause on lost focus.");
  deltas_ = MakeBox(g, 2, 2, "deltasonly", "Show differences only.");
  simulate_ = MakeCheckedEdit(g, 3, "playsimulate", "Simulate bytes/sec:", "0000000");
  simulate_.box->setToolTip("This is a bytes per second value, so a double-speed CD-ROM would be 300,000.");
  extra_ = MakeCheckedEdit(g, 4, "playextra", "Use extra memory:", "0000000");
  style_ = MakeList(g, 5, "playnotitle", "Style:",
                    {"Caption, thick border.", "Caption, thin border.", "No caption, thin border.",
                     "No caption, thick border.", "No caption, no border."});

  connect(analyze_, &QPushButton::clicked, this, [this] {
    RunAnalyserTab(wb_, browser_.files->model().FileName(), browser_.files->model().directory);
  });
  connect(perm_, &QPushButton::clicked, this, [this] {
    // The text of the rate field is used whether or not its box is checked.
    ChangeFrameRate(wb_, host_, browser_.files->model().FileName(), S(frame_.edit->text()));
  });

  Finish(s_.Filename, s_.Directory, s_.Filter, kFvoFilter);
  // The stored page can only be opened once all four AddPage calls have been made.
  OpenStoredPage(s_.CurrentTab);
  Load(s_);
}

// The grid must already belong to a widget, because that widget becomes the parent and owner of
// the box. A null name leaves the object unnamed for the caller to name, as the track boxes do.
QCheckBox* Tplayform::MakeBox(QGridLayout* grid, int row, int column, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, grid->parentWidget());
  if (name) box->setObjectName(name);
  grid->addWidget(box, row, column, 1, 2);
  return box;
}

void Tplayform::Load(const FlivoPlaySettings& o) {
  loop_.Load(o.Loop, o.LoopNum);
  frame_.Load(o.FrameRate, o.FrameRateNum);
  preload_->setChecked(o.Preload);
  summary_->setChecked(o.ShowSummary);
  nodrop_->setChecked(o.NoFrameDrop);
  shownums_->setChecked(o.ShowFrames);
  // The list's own count is passed as the limit, so adding an entry above needs no second change
  // here.
  cont_->setCurrentIndex(ListIndex(o.DisabledControls, cont_->count()));
  display_->setCurrentIndex(ListIndex(o.Display, display_->count()));
  use_->setCurrentIndex(ListIndex(o.Use, use_->count()));
  x_.Load(o.X, o.XNum);
  y_.Load(o.Y, o.YNum);
  w_.Load(o.W, o.WNum);
  h_.Load(o.H, o.HNum);
  yscale_->setCurrentIndex(ListIndex(o.YScale, yscale_->count()));
  // Only the low eight bits are kept. Seven have a box; the eighth is carried along unseen and
  // returned by State().
  mask_ = uint8_t(o.Tracks);
  // A mask of 5 checks tracks 1 and 3, as 5 = 1 + 4.
  for (int i = 0; i < 7; ++i) tracks_[i]->setChecked(mask_ & (1 << i));
  soundonly_->setChecked(o.SoundOnly);
  directsound_->setChecked(o.DirectSound);
  double_->setChecked(o.DoubleBuffer);
  noclear_->setChecked(o.NoClear);
  noremap_->setChecked(o.NoRemap);
  loadex_->setChecked(o.LoadExtra);
  nopause_->setChecked(o.NoPause);
  deltas_->setChecked(o.DeltasOnly);
  simulate_.Load(o.Simulate, o.SimulateNum);
  extra_.Load(o.ExtraMem, o.ExtraMemNum);
  style_->setCurrentIndex(ListIndex(o.Style, style_->count()));
}

FlivoPlaySettings Tplayform::State() const {
  // The file name, directory, filter and page have no option control, so they come from s_
  // unchanged until FormClose replaces them.
  FlivoPlaySettings o = s_;
  loop_.Store(o.Loop, o.LoopNum);
  frame_.Store(o.FrameRate, o.FrameRateNum);
  o.Preload = preload_->isChecked();
  o.ShowSummary = summary_->isChecked();
  o.NoFrameDrop = nodrop_->isChecked();
  o.ShowFrames = shownums_->isChecked();
  o.DisabledControls = cont_->currentIndex();
  o.Display = display_->currentIndex();
  o.Use = use_->currentIndex();
  x_.Store(o.X, o.XNum);
  y_.Store(o.Y, o.YNum);
  w_.Store(o.W, o.WNum);
  h_.Store(o.H, o.HNum);
  o.YScale = yscale_->currentIndex();
  // Taken from mask_ and not from the boxes, so a bit without a box survives a load and store.
  o.Tracks = mask_;
  o.SoundOnly = soundonly_->isChecked();
  o.DirectSound = directsound_->isChecked();
  o.DoubleBuffer = double_->isChecked();
  o.NoClear = noclear_->isChecked();
  o.NoRemap = noremap_->isChecked();
  o.LoadExtra = loadex_->isChecked();
  o.NoPause = nopause_->isChecked();
  o.DeltasOnly = deltas_->isChecked();
  simulate_.Store(o.Simulate, o.SimulateNum);
  extra_.Store(o.ExtraMem, o.ExtraMemNum);
  o.Style = style_->currentIndex();
  return o;
}

void Tplayform::FormClose() {
  // The options come first, still with the earlier file fields, which are then overwritten from
  // the browser.
  s_ = State();
  RememberFileControls(browser_.files->model(), s_.Filename, s_.Directory);
  s_.Filter = browser_.filter->model().index;
  s_.CurrentTab = notebook_->currentIndex();
}

void Tplayform::SelectionChanged() {
  // While the busy counter is raised the list may be half filled, so the buttons are left alone.
  if (BusyCounter() > 0) return;
  const bool any = !browser_.files->model().FileName().empty();
  go_->setEnabled(any);
  analyze_->setEnabled(any);
}

void Tplayform::Go() {
  // Reached by a double click in the list as well as by the button. State() is read at this
  // moment, so the options need not be saved first.
  RunPlayTab(wb_, State(), browser_.files->model().FileName(), browser_.files->model().directory);
}

void Tplayform::Defaults() {
  FlivoPlaySettings o = State();
  // The defaults are laid over the current state, so a field that PlayDefaults leaves alone keeps
  // its present value. The file selection does not change, and the buttons need no update.
  PlayDefaults(o);
  Load(o);
}

QWidget* Tplayform::PageFocus(int page) {
  switch (page) {
    case 0:
      // isVisible() is true only when the box and all its parents are shown, so while the page is
      // not on screen no control is offered.
      return loop_.box->isVisible() ? loop_.box : nullptr;
    case 1:
      return x_.box;
    case 2:
      return directsound_;
    case 3:
      return double_;
    default:
      return nullptr;
  }
}
