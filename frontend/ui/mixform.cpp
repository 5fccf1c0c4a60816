// The mixer tab: a sound mixed into one track of a Flivoer file by
// flivomiw, with the pages Mixing, Output Info and Input Info, kept in the
// [FlivoMix] settings; it also starts the analyser on the video file and
// changes its frame rate permanently.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "filelist.h"
#include "forms.h"
#include "host.h"
#include "qtext.h"
#include "text.h"
#include "toolforms.h"
#include "workbench.h"

// Stored options travel in a loop: the constructor passes s_ through a MixTabState to Load, which
// fills the controls; State() lays the controls over a copy of s_, and FormClose puts the result
// back. Go hands the same State() to RunMixTab with both file lists, so a run uses what is on
// screen. SelectionChanged links the lists to the output name and to the Mix and Analyze buttons,
// and does nothing while the busy counter is raised. The controls must exist before the lists are
// restored, because restoring them can reach SelectionChanged.
Tmixform::Tmixform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : ToolTabForm(page, wb, host, ToolTab::Mix, "mixfvo", " Highlight a &Flivoer file to mix: ", false),
      s_(wb.settings.FlivoMix),
      sound_(this, "mixwav", true) {
  setObjectName("mixform");
  out_->setObjectName("mixout");
  notebook_->setObjectName("mixtab");
  go_->setObjectName("mixmix");
  go_->setText("Mi&x");
  analyze_ = new QPushButton("&Analyze", this);
  analyze_->setObjectName("mixtune");
  listBrowser_ = &sound_;

  QGridLayout* g;
  AddPage("Mixing", &g);
  QStringList tracks;
  for (int i = 1; i <= kMixTracks; ++i) tracks << "Track " + QString::number(i);
  // The rows count from 0 while the tracks count from 1, so State() adds 1 to the row when it
  // stores the track.
  track_ = MakeList(g, 0, "mixtrack", "Mix data into:", tracks);
  lossyLabel_ = new QLabel("Lossy (0):", g->parentWidget());
  lossy_ = new QScrollBar(Qt::Horizontal, g->parentWidget());
  lossy_->setObjectName("mixlossy");
  lossy_->setRange(0, 9);
  lossy_->setPageStep(1);
  lossy_->setToolTip("All the way left is lossless (0), and all the way right is highest lossy (9).");
  g->addWidget(lossyLabel_, 1, 0);
  g->addWidget(lossy_, 1, 1);
  frame_ = MakeCheckedEdit(g, 2, "mixframerate", "Frame rate:", "#00000");
  perm_ = new QPushButton("Perm.", g->parentWidget());
  perm_->setObjectName("mixperm");
  perm_->setToolTip(
      "ONLY click here if you want to change the frame rate of the highlighted Flivoer file PERMANENTLY!");
  g->addWidget(perm_, 2, 2);
  start_ = MakeCheckedEdit(g, 3, "mixstart", "Frame to begin mixing at:", "00000");
  loop_ = new QCheckBox("Loop sound?", g->parentWidget());
  loop_->setObjectName("mixloop");
  over_ = new QCheckBox("Overwrite without asking?", g->parentWidget());
  over_->setObjectName("mixover");
  g->addWidget(loop_, 4, 0);
  g->addWidget(over_, 5, 0, 1, 2);
  connect(lossy_, &QScrollBar::valueChanged, this,
          [this](int v) { lossyLabel_->setText("Lossy (" + QString::number(v) + "):"); });

  AddPage("Output Info", &g);
  output_ = MakeSoundOutput(g, 0, "mix", true);
  input_ = MakeSoundInputPage(kMixInputTypes, "mixintrack", "mixstartm", "mixendm");
  // The input type decides which of the other input fields apply, so each change of it runs
  // Enabling() again.
  connect(input_.inputtype, &QComboBox::currentIndexChanged, this, [this] { input_.Enabling(); });

  connect(analyze_, &QPushButton::clicked, this, [this] {
    RunAnalyserTab(wb_, browser_.files->model().FileName(), browser_.files->model().directory);
  });
  connect(perm_, &QPushButton::clicked, this, [this] {
    // The rate is taken straight from the edit field; the state of its check box is not looked at
    // here.
    ChangeFrameRate(wb_, host_, browser_.files->model().FileName(), S(frame_.edit->text()));
  });
  // Activating a sound passes its name to the view hook, and nothing happens while no hook is set.
  connect(sound_.files, &FileListView::fileActivated, this, [](const QString& name) {
    if (ViewFileHook()) ViewFileHook()(S(name));
  });
  sound_.files->model().onChange = [this] { SelectionChanged(); };

  // FormCreate: the output name and the video list with the change handling
  // held back, then the sound list, whose change handling proposes the
  // output; then the page and the options.
  out_->setText(Q(s_.OutputName));
  {
    BusyRaise busy;
    // SelectionChanged returns at once while the busy counter is raised, so filling the video list
    // cannot replace the output name just restored. The sound list is filled after this block,
    // when both lists can take part in the proposal.
    Finish(s_.FlivoFilename, s_.FlivoDirectory, s_.FlivoFilter, kFvoFilter);
  }
  // The sound controls are added to the grid that already holds the video browser, from row 2
  // down. The cast is unchecked, so the layout of fileGroup_ has to stay a QGridLayout.
  auto* files = static_cast<QGridLayout*>(fileGroup_->layout());
  auto* soundLabel = new QLabel(" Highlight a &WAV file to mix: ", fileGroup_);
  // As the label's buddy, the sound list gets the focus on Alt+W.
  soundLabel->setBuddy(sound_.files);
  files->addWidget(soundLabel, 2, 0, 1, 2);
  files->addWidget(sound_.files, 3, 0);
  files->addWidget(sound_.dirs, 3, 1);
  files->addWidget(sound_.filter, 4, 0);
  files->addWidget(sound_.drive, 4, 1);
  sound_.dirs->setMaximumWidth(90);
  // The filter entries go in before the restore, because the stored WaveFilter is an index into
  // them.
  sound_.filter->model().SetFilter(kMixSoundFilter);
  RestoreFileControls(sound_.files->model(), sound_.dirs->model(), sound_.drive->model(), sound_.filter->model(),
                      s_.WaveFilename, s_.WaveDirectory, s_.WaveFilter, wb_.toolDir, wb_.commandDir);
  OpenStoredPage(s_.CurrentTab);
  MixTabState st;
  st.options = s_;
  Load(st);
}

// Serves both the constructor and Defaults. It sets only the option controls; the output name, the
// file lists and the open page are left to the callers.
void Tmixform::Load(const MixTabState& st) {
  const FlivoMixSettings& o = st.options;
  track_->setCurrentIndex(MixTrackIndex(o.Track));
  // A stored value outside the scroll bar's range is pulled to the nearer end: 12 becomes 9 and -1
  // becomes 0.
  lossy_->setValue(std::clamp(o.Lossy, 0, 9));
  // The scroll bar signals only a real change of value, so the caption is also set here and does
  // not depend on the signal.
  lossyLabel_->setText("Lossy (" + QString::number(lossy_->value()) + "):");
  frame_.Load(o.FrameRate, o.FrameRateNum);
  start_.Load(o.Start, o.StartNum);
  loop_->setChecked(o.Loop);
  over_->setChecked(o.Overwrite);
  input_.inputtype->setCurrentIndex(ListIndex(o.Format, kMixInputTypes));
  input_.forcerate->setText(Q(o.ForceRate));
  input_.skipbytes->setText(Q(o.SkipIntoNum));
  input_.track.Load(o.InputTrack, o.InputTrackNum);
  input_.start.Load(o.InputStart, o.InputStartNum);
  input_.end.Load(o.InputEnd, o.InputEndNum);
  output_.Load(o.Rate, o.Quality, o.Channels);
  // Called directly because setting the input type to the row it already has emits no signal,
  // which would leave the fields enabled for an earlier state.
  input_.Enabling();
}

MixTabState Tmixform::State() const {
  MixTabState st;
  FlivoMixSettings& o = st.options;
  // Starting from s_ keeps the fields that have no option control here, such as the file names,
  // the filters and the output name.
  o = s_;
  // Row 0 is track 1, so choosing the third row (index 2) stores 3.
  o.Track = track_->currentIndex() + 1;
  o.Lossy = lossy_->value();
  frame_.Store(o.FrameRate, o.FrameRateNum);
  start_.Store(o.Start, o.StartNum);
  o.Loop = loop_->isChecked();
  o.Overwrite = over_->isChecked();
  o.Rate = output_.rate->Index();
  // The typed rate travels beside the options, since the options hold only the index from the rate
  // list.
  st.typedRate = output_.rate->TypedText();
  o.Quality = output_.bits->currentIndex();
  o.Channels = output_.channels->currentIndex();
  o.Format = input_.inputtype->currentIndex();
  o.ForceRate = CutCharacters(S(input_.forcerate->text()), 8);
  o.SkipIntoNum = CutCharacters(S(input_.skipbytes->text()), 8);
  input_.track.Store(o.InputTrack, o.InputTrackNum);
  input_.start.Store(o.InputStart, o.InputStartNum);
  input_.end.Store(o.InputEnd, o.InputEndNum);
  return st;
}

void Tmixform::FormClose() {
  // State() still carries the earlier names, filters and page, which the lines below replace with
  // the current ones.
  s_ = State().options;
  RememberFileControls(browser_.files->model(), s_.FlivoFilename, s_.FlivoDirectory);
  RememberFileControls(sound_.files->model(), s_.WaveFilename, s_.WaveDirectory);
  s_.FlivoFilter = browser_.filter->model().index;
  s_.WaveFilter = sound_.filter->model().index;
  s_.OutputName = S(out_->text());
  s_.CurrentTab = notebook_->currentIndex();
}

QWidget* Tmixform::FocusControl() {
  // A pending frame rate request sends the user to the Perm. button. It lies on the first page, so
  // that page has to be opened before the button can take the focus.
  if (!wb_.frameRateRequest) return browser_.files;
  notebook_->setCurrentIndex(0);
  return perm_;
}

void Tmixform::RefreshFileLists() {
  RefreshFileList(browser_.files->model(), "");
  RefreshFileList(sound_.files->model(), "");
}

void Tmixform::SelectionChanged() {
  if (BusyCounter() > 0) return;
  const FileListModel& video = browser_.files->model();
  std::string text = S(out_->text());
  // The proposal works on text and s_.OutputBasedOn in place. The result tells whether a mix can
  // be started, while Analyze needs only the video.
  const bool both =
      ProposeMixOutput(video.directory, video.FileName(), sound_.files->model().SelectedCount() > 0, s_.OutputBasedOn,
                       text);
  out_->setText(Q(text));
  go_->setEnabled(both);
  analyze_->setEnabled(!video.FileName().empty());
}

void Tmixform::Go() {
  const FileListModel& video = browser_.files->model();
  RunMixTab(wb_, host_, State(), video.FileName(), video.directory, ListState(sound_), S(out_->text()), Steps());
}

void Tmixform::Defaults() {
  MixTabState st = State();
  MixDefaults(st);
  out_->clear();
  Load(st);
  // Load leaves the output name alone, so the name cleared above is proposed again from the files
  // still selected.
  SelectionChanged();
}

QWidget* Tmixform::PageFocus(int page) {
  // The page numbers follow the order of the AddPage calls in the constructor; a page inserted
  // there shifts them.
  switch (page) {
    case 0:
      return lossy_;
    case 1:
      return output_.rate;
    case 2:
      return input_.start.box;
    default:
      return nullptr;
  }
}
