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
  std::string paletteName = kInputPaletteName;
  bool frameRate = false;
  std::string frameRateNum;
};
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
  MakeTypeMenu(types, &s_.Overwrite, nullptr);
  BindOutput(&s_.OutputBasedOn, &s_.OutputType);

  palette_ = MakePalettePage("picout", false);
  QGridLayout* g;
  AddPage("Frame", &g);
  frame_ = MakeFrameControls(g, "picout");

  out_->setText(Q(s_.OutputName));
  Finish(s_.Filename, s_.Directory, s_.Filter, kGraphicsFilter);
  notebook_->setCurrentIndex(ListIndex(s_.CurrentTab, notebook_->count()));
  --pageDepth_;
  GraphicsTabState st;
  st.options = s_;
  st.paletteName = Kept().paletteName;
  st.frameRate = Kept().frameRate;
  st.frameRateNum = Kept().frameRateNum;
  Load(st);
}

void Tpicoutform::Load(const GraphicsTabState& st) {
  const GraphicsProcessorSettings& o = st.options;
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
  palname_->setText(Q(TrimText(st.paletteName).empty() ? kInputPaletteName : st.paletteName));
}

GraphicsTabState Tpicoutform::State() const {
  GraphicsTabState st;
  GraphicsProcessorSettings& o = st.options;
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
  StoreFileControls(s_);
}

void Tpicoutform::Go() { RunGraphicsTab(wb_, host_, State(), ListState(), S(out_->text()), Steps()); }

void Tpicoutform::Defaults() {
  GraphicsTabState st = State();
  GraphicsDefaults(st);
  out_->clear();
  Load(st);
}

QWidget* Tpicoutform::PageFocus(int page) { return page == 0 ? static_cast<QWidget*>(palname_) : frame_.start.box; }

// ---- sound processor

Tsndoutform::Tsndoutform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : ToolTabForm(page, wb, host, ToolTab::Sound, "sndout", " Highlight a file containing &sound: "),
      s_(wb.settings.SoundProcessor) {
  setObjectName("sndoutform");
  go_->setObjectName("sndoutsndout");
  go_->setText("&Convert");
  BindOutput(&s_.OutputBasedOn, nullptr);

  QGridLayout* g;
  AddPage("Output Info", &g);
  g->addWidget(new QLabel("Output playback rate (sound frequency):", g->parentWidget()), 0, 0);
  rate_ = new RateBox(g->parentWidget(), "sndoutrate");
  g->addWidget(rate_, 0, 1);
  bits_ = MakeList(g, 1, "sndoutbits", "Sound quality:",
                   {"Copy the input sound quality.", "Output as 8 bit sound.", "Output as 16 bit sound."});
  channels_ = MakeList(g, 2, "sndoutchannels", "Sound channels:",
                       {"Copy the input sound channels.", "Output as mono sound.", "Output as stereo sound."});
  over_ = new QCheckBox("Overwrite without asking?", g->parentWidget());
  over_->setObjectName("sndoutover");
  g->addWidget(over_, 3, 0, 1, 2);

  AddPage("Input Info", &g);
  inputtype_ = MakeList(g, 0, "inputtype", "Input sound file type:",
                        {"Use the default input type.", "Force to 8 bit, mono.", "Force to 8 bit, stereo.",
                         "Force to 16 bit, mono.", "Force to 16 bit, stereo."});
  g->addWidget(new QLabel("Forced input data rate:", g->parentWidget()), 1, 0);
  forcerate_ = new QLineEdit(g->parentWidget());
  forcerate_->setObjectName("forcerate");
  forcerate_->setInputMask("000000");
  g->addWidget(forcerate_, 1, 1);
  g->addWidget(new QLabel("Skip into input  (bytes):", g->parentWidget()), 2, 0);
  skipbytes_ = new QLineEdit(g->parentWidget());
  skipbytes_->setObjectName("skipbytes");
  skipbytes_->setInputMask("000000");
  g->addWidget(skipbytes_, 2, 1);
  track_ = MakeCheckedEdit(g, 3, "sndouttrack", "Convert a specific track:", "0000000");
  start_ = MakeCheckedEdit(g, 4, "sndoutstart", "Starting time (milliseconds):", "0000000");
  end_ = MakeCheckedEdit(g, 5, "sndoutend", "Ending time (milliseconds):", "0000000");
  connect(inputtype_, &QComboBox::currentIndexChanged, this, [this] { InputTypeEnabling(); });

  out_->setText(Q(s_.OutputName));
  Finish(s_.Filename, s_.Directory, s_.Filter, kSoundFilter);
  notebook_->setCurrentIndex(ListIndex(s_.CurrentTab, notebook_->count()));
  --pageDepth_;
  // A typed rate or the entry that asks for one is not kept.
  if (s_.Rate > 3) s_.Rate = 0;
  SoundTabState st;
  st.options = s_;
  Load(st);
}

void Tsndoutform::Load(const SoundTabState& st) {
  const SoundProcessorSettings& o = st.options;
  rate_->ready = false;
  rate_->SetIndex(o.Rate);
  bits_->setCurrentIndex(ListIndex(o.Quality, 3));
  channels_->setCurrentIndex(ListIndex(o.Channels, 3));
  over_->setChecked(o.Overwrite);
  track_.Load(o.Track, o.TrackNum);
  start_.Load(o.Start, o.StartNum);
  end_.Load(o.End, o.EndNum);
  forcerate_->setText(Q(o.ForceRate));
  skipbytes_->setText(Q(o.SkipBytes));
  rate_->ready = true;
  inputtype_->setCurrentIndex(ListIndex(o.InputType, 5));
  rate_->ExitCheck();
  InputTypeEnabling();
}

SoundTabState Tsndoutform::State() const {
  SoundTabState st;
  SoundProcessorSettings& o = st.options;
  o = s_;
  o.Rate = rate_->Index();
  st.typedRate = rate_->TypedText();
  o.Quality = bits_->currentIndex();
  o.Channels = channels_->currentIndex();
  o.Overwrite = over_->isChecked();
  track_.Store(o.Track, o.TrackNum);
  start_.Store(o.Start, o.StartNum);
  end_.Store(o.End, o.EndNum);
  o.InputType = inputtype_->currentIndex();
  o.ForceRate = CutCharacters(S(forcerate_->text()), 8);
  o.SkipBytes = CutCharacters(S(skipbytes_->text()), 8);
  return st;
}

void Tsndoutform::FormClose() {
  s_ = State().options;
  StoreFileControls(s_);
}

void Tsndoutform::Go() { RunSoundTab(wb_, host_, State(), ListState(), S(out_->text()), Steps()); }

void Tsndoutform::Defaults() {
  SoundTabState st = State();
  SoundDefaults(st);
  // The filter box back at its first entry.
  browser_.filter->model().index = st.options.Filter;
  browser_.filter->Sync();
  browser_.files->model().SetMask(browser_.filter->model().Mask());
  out_->clear();
  Load(st);
  SelectionChanged();
}

void Tsndoutform::InputTypeEnabling() {
  const bool forced = inputtype_->currentIndex() > 0;
  forcerate_->setEnabled(forced);
  skipbytes_->setEnabled(forced);
}

QWidget* Tsndoutform::PageFocus(int page) { return page == 0 ? static_cast<QWidget*>(rate_) : start_.box; }
