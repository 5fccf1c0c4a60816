// The graphics processor tab (pixtoolw: pictures and flics with the
// compressor's palette and frame options) and the sound processor tab
// (wavtoolw: sound to WAV), kept in [GraphicsProcessor] and [SoundProcessor].
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "host.h"
#include "qtext.h"
#include "settings.h"
#include "text.h"
#include "toolforms.h"
#include "workbench.h"

namespace {

// The graphics tab's values kept while the program runs, not in the
// settings file.
struct KeptGraphics {
  // The same name that Load falls back to when the palette name is blank.
  std::string paletteName = kInputPaletteName;
  bool frameRate = false;
  std::string frameRateNum;
};
// The one instance is made on the first call and lives until the program ends, so the values
// outlast the form: FormClose writes them and the next constructor reads them.
KeptGraphics& Kept() {
  static KeptGraphics kept;
  return kept;
}

}  // namespace

// ---- graphics processor

Tpicoutform::Tpicoutform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : ToolTabForm(page, wb, host, ToolTab::Graphics, "picout", " Highlight a &Graphics file: "),
      s_(wb.settings.GraphicsProcessor) {
  setObjectName("picoutform");
  go_->setObjectName("picoutpicout");
  go_->setText("&Convert");
  static const char* const types[8] = {"Output as Input Format", "Output as a Flic", "Output as BMPs",
                                       "Output as JPEGs",        "Output as TGAs",   "Output as TIFs",
                                       "Output as PCXs",         "Output as GIFs"};
  // The menu receives the address of s_.Overwrite, and BindOutput below gets two more fields of
  // s_. Their current values therefore live in s_ itself and not in a control that State() would
  // read.
  MakeTypeMenu(types, &s_.Overwrite, nullptr);
  BindOutput(&s_.OutputBasedOn, &s_.OutputType);

  palette_ = MakePalettePage("picout", false);
  QGridLayout* g;
  AddPage("Frame", &g);
  frame_ = MakeFrameControls(g, "picout");

  out_->setText(Q(s_.OutputName));
  Finish(s_.Filename, s_.Directory, s_.Filter, kGraphicsFilter);
  OpenStoredPage(s_.CurrentTab);
  // The state joins two sources: the stored settings and the values kept only for this run of the
  // program.
  GraphicsTabState st;
  st.options = s_;
  st.paletteName = Kept().paletteName;
  st.frameRate = Kept().frameRate;
  st.frameRateNum = Kept().frameRateNum;
  Load(st);
}

void Tpicoutform::Load(const GraphicsTabState& st) {
  const GraphicsProcessorSettings& o = st.options;
  // State() takes the output type and the overwrite flag from s_, so both must be written there.
  // Changing only the menu would lose them at the next State().
  s_.OutputType = o.OutputType;
  s_.Overwrite = o.Overwrite;
  SetOutputType(o.OutputType);
  palette_.Load(o);
  frame_.start.Load(o.Start, o.StartNum);
  frame_.end.Load(o.End, o.EndNum);
  frame_.frame.Load(st.frameRate, st.frameRateNum);
  frame_.x.Load(o.XOffset, o.XOffsetNum);
  frame_.y.Load(o.YOffset, o.YOffsetNum);
  frame_.w.Load(o.Width, o.WidthNum);
  frame_.h.Load(o.Height, o.HeightNum);
  // A name of nothing but blanks counts as empty and gives way to the input palette name; any
  // other name is shown as it is, with its blanks.
  palname_->setText(Q(TrimText(st.paletteName).empty() ? kInputPaletteName : st.paletteName));
}

GraphicsTabState Tpicoutform::State() const {
  GraphicsTabState st;
  GraphicsProcessorSettings& o = st.options;
  // Besides the file fields, this copy brings in the output type and the overwrite flag, which
  // have no line of their own below.
  o = s_;
  palette_.Store(o);
  frame_.start.Store(o.Start, o.StartNum);
  frame_.end.Store(o.End, o.EndNum);
  frame_.frame.Store(st.frameRate, st.frameRateNum);
  frame_.x.Store(o.XOffset, o.XOffsetNum);
  frame_.y.Store(o.YOffset, o.YOffsetNum);
  frame_.w.Store(o.Width, o.WidthNum);
  frame_.h.Store(o.Height, o.HeightNum);
  st.paletteName = S(palname_->text());
  return st;
}

void Tpicoutform::FormClose() {
  const GraphicsTabState st = State();
  s_ = st.options;
  Kept().paletteName = st.paletteName;
  Kept().frameRate = st.frameRate;
  Kept().frameRateNum = st.frameRateNum;
  // Has to follow the assignment to s_ above: st was read earlier and holds the previous file
  // fields, which would overwrite the new ones.
  StoreFileControls(s_);
}

void Tpicoutform::Go() {
  std::string output;
  // The run reports the output name through its last argument, and ShowOutputUsed then brings it
  // to the form.
  RunGraphicsTab(wb_, host_, State(), ListState(), S(out_->text()), Steps(), &output);
  ShowOutputUsed(output);
}

void Tpicoutform::Defaults() {
  GraphicsTabState st = State();
  // Starts from the current state, so whatever GraphicsDefaults does not set stays as the user
  // left it.
  GraphicsDefaults(st);
  out_->clear();
  Load(st);
}

// The cast is needed because the two branches are pointers to different widget classes with no
// common type of their own. Page 0 is the palette page, added first.
QWidget* Tpicoutform::PageFocus(int page) { return page == 0 ? static_cast<QWidget*>(palname_) : frame_.start.box; }

// ---- sound processor

Tsndoutform::Tsndoutform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : ToolTabForm(page, wb, host, ToolTab::Sound, "sndout", " Highlight a file containing &sound: "),
      s_(wb.settings.SoundProcessor) {
  setObjectName("sndoutform");
  go_->setObjectName("sndoutsndout");
  go_->setText("&Convert");
  // The null pointer stands where the graphics tab passes its output type; this tab has no such
  // choice.
  BindOutput(&s_.OutputBasedOn, nullptr);

  QGridLayout* g;
  AddPage("Output Info", &g);
  output_ = MakeSoundOutput(g, 0, "sndout", false);
  over_ = new QCheckBox("Overwrite without asking?", g->parentWidget());
  over_->setObjectName("sndoutover");
  g->addWidget(over_, 3, 0, 1, 2);
  // The 5 is the number of input types and must agree with the limit given to ListIndex in Load.
  input_ = MakeSoundInputPage(5, "sndouttrack", "sndoutstart", "sndoutend");
  connect(input_.inputtype, &QComboBox::currentIndexChanged, this, [this] { input_.Enabling(); });

  out_->setText(Q(s_.OutputName));
  Finish(s_.Filename, s_.Directory, s_.Filter, kSoundFilter);
  OpenStoredPage(s_.CurrentTab);
  SoundTabState st;
  st.options = s_;
  Load(st);
}

void Tsndoutform::Load(const SoundTabState& st) {
  const SoundProcessorSettings& o = st.options;
  over_->setChecked(o.Overwrite);
  input_.track.Load(o.Track, o.TrackNum);
  input_.start.Load(o.Start, o.StartNum);
  input_.end.Load(o.End, o.EndNum);
  input_.forcerate->setText(Q(o.ForceRate));
  input_.skipbytes->setText(Q(o.SkipBytes));
  input_.inputtype->setCurrentIndex(ListIndex(o.InputType, 5));
  output_.Load(o.Rate, o.Quality, o.Channels);
  // Setting the input type signals only a change of row, so the fields are enabled here for the
  // case where the row stays the same.
  input_.Enabling();
}

SoundTabState Tsndoutform::State() const {
  SoundTabState st;
  SoundProcessorSettings& o = st.options;
  o = s_;
  o.Rate = output_.rate->Index();
  // Returned beside the options, which have room only for the list index of the rate.
  st.typedRate = output_.rate->TypedText();
  o.Quality = output_.bits->currentIndex();
  o.Channels = output_.channels->currentIndex();
  o.Overwrite = over_->isChecked();
  input_.track.Store(o.Track, o.TrackNum);
  input_.start.Store(o.Start, o.StartNum);
  input_.end.Store(o.End, o.EndNum);
  o.InputType = input_.inputtype->currentIndex();
  // At most eight characters of the rate and of the bytes to skip are kept; a longer entry loses
  // its end.
  o.ForceRate = CutCharacters(S(input_.forcerate->text()), 8);
  o.SkipBytes = CutCharacters(S(input_.skipbytes->text()), 8);
  return st;
}

void Tsndoutform::FormClose() {
  s_ = State().options;
  // Follows the assignment so that the file fields taken from the browser are the ones that
  // remain.
  StoreFileControls(s_);
}

void Tsndoutform::Go() {
  std::string output;
  RunSoundTab(wb_, host_, State(), ListState(), S(out_->text()), Steps(), &output);
  ShowOutputUsed(output);
}

void Tsndoutform::Defaults() {
  SoundTabState st = State();
  SoundDefaults(st);
  // The filter box back at its first entry.
  browser_.filter->model().index = st.options.Filter;
  // The index was set on the model directly, so the box has to be told to show it and the list,
  // below, to use the new mask.
  browser_.filter->Sync();
  browser_.files->model().SetMask(browser_.filter->model().Mask());
  out_->clear();
  Load(st);
  // The new mask can change which files are listed and selected, so the selection is handled
  // again, after the old output name is gone.
  SelectionChanged();
}

QWidget* Tsndoutform::PageFocus(int page) {
  // Page 0 is Output Info; the other page is Input Info.
  return page == 0 ? static_cast<QWidget*>(output_.rate) : input_.start.box;
}
