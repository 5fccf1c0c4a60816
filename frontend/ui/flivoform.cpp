// The compressor tab: the options of flivocw on the pages Flivo, Palette,
// Frame, Sound and Expert, kept in the [Flivo] settings.
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QValidator>

#include "host.h"
#include "qtext.h"
#include "text.h"
#include "tooltab.h"
#include "toolforms.h"
#include "workbench.h"

namespace {

// The position in this list is the compression type used throughout the form: 0 is a data rate, 1
// to 3 are percentages and 4 has no value. kPercentMax and CompressTypeChanged() depend on this
// order.
const QStringList kCompressTypes = {"to a specific data rate.", "as a % of the average frame.", "as a % of its size.",
                                    "under a total error %.", "losslessly."};
// In a Qt input mask 0 stands for an optional digit: up to eight for a rate, up to three before a
// fixed " %" for a percentage.
const QString kRateMask = "00000000", kPercentMask = "000 %";

// Keeps a compression or auto-key edit to the values its switch accepts: a
// percentage up to max (a digit that would pass it is refused), or, for a
// data rate, 0 to 100 (a quality) or 1000 and up, the values between being
// only a step of the typing that fixup raises to 1000.
class SwitchValueValidator : public QValidator {
 public:
  // max counts for percentages only; with rate true the limits are those of a data rate.
  SwitchValueValidator(QObject* parent, int max, bool rate) : QValidator(parent), max_(max), rate_(rate) {}
  State validate(QString& input, int&) const override {
    const long long v = Value(input);
    if (v < 0) return Acceptable;  // blank: the switch is left out
    // Typing 1500 passes through 150, which has to be let through as Intermediate or the rate
    // could not be typed at all.
    if (rate_) return v > 100 && v < 1000 ? Intermediate : Acceptable;
    // Invalid makes the line edit drop the keystroke: with max 200, a 0 typed after 25 is refused
    // and 25 stays.
    return v <= max_ ? Acceptable : Invalid;
  }
  void fixup(QString& input) const override {
    const long long v = Value(input);
    // A rate of 150 becomes 1000, and 250 % with max 200 becomes 200. Other values, blank
    // included, are left alone.
    if (rate_ && v > 100 && v < 1000) input = "1000";
    else if (!rate_ && v > max_) input = QString::number(max_);
  }

 private:
  static long long Value(const QString& text) {
    // Twelve digits at most keep stoll within long long whatever text comes in. Reading just the
    // leading digits drops the mask's percent sign, so "45 %" gives 45; text without digits gives
    // -1.
    const std::string digits = LeadingDigits(S(text)).substr(0, 12);
    return digits.empty() ? -1 : std::stoll(digits);
  }
  int max_;
  bool rate_;
};

// The largest value of each compression type's percentage: of the input's
// own data rate and of each frame's size 200, the total error 100.
constexpr int kPercentMax[5] = {0, 200, 200, 100, 0};

// A value kept from an earlier run that the switch would refuse is put in
// range as the field shows it.
void FixToRange(QLineEdit* edit) {
  // An edit without a validator has no range to be brought into.
  if (edit->hasAcceptableInput() || !edit->validator()) return;
  QString text = edit->text();
  // fixup works on a copy of the text, and setText then fires textChanged, so a handler connected
  // to the edit sees the corrected value.
  edit->validator()->fixup(text);
  edit->setText(text);
}

}  // namespace

Tflivoform::Tflivoform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : ToolTabForm(page, wb, host, ToolTab::Flivo, "flivo", " Highlight a &Flic to Flivo: "), s_(wb.settings.Flivo) {
  setObjectName("flivoform");
  notebook_->setObjectName("flivotab");
  go_->setObjectName("flivoflivo");
  go_->setText("&Flivo");
  static const char* const types[8] = {"Create a Flivoer file", "Create a Flic", "Create BMPs", "Create JPEGs",
                                       "Create TGAs",           "Create TIFs",   "Create PCXs", "Create GIFs"};
  MakeTypeMenu(types, &s_.Overwrite, &s_.MixOriginal);
  BindOutput(&s_.OutputBasedOn, &s_.OutputType);

  QGridLayout* g;
  AddPage("Flivo", &g);
  regcomptype_ = MakeList(g, 0, "regcomptype", "Compress regular frames: ", kCompressTypes);
  regedit_ = new QLineEdit(g->parentWidget());
  regedit_->setObjectName("regedit");
  g->addWidget(regedit_, 0, 2);
  keycomptype_ = MakeList(g, 1, "keycomptype", "Compress key frames:", kCompressTypes);
  keyedit_ = new QLineEdit(g->parentWidget());
  keyedit_->setObjectName("keyedit");
  g->addWidget(keyedit_, 1, 2);
  auto* autoLabel = new QLabel("Auto-key frame at what % change:", g->parentWidget());
  autokey_ = new QLineEdit(g->parentWidget());
  autokey_->setObjectName("autokey");
  autokey_->setInputMask(kPercentMask);
  autokey_->setValidator(new SwitchValueValidator(autokey_, 100, false));
  autokey_->setMaximumWidth(90);
  // These two get their mask and validator from CompressTypeChanged(), because both depend on the
  // chosen type; autokey_ has a fixed range and got its own above.
  for (QLineEdit* e : {regedit_, keyedit_}) e->setMinimumWidth(90);
  for (QLineEdit* e : {regedit_, keyedit_, autokey_}) KeepCaretAtDigits(e);
  g->addWidget(autoLabel, 2, 0);
  g->addWidget(autokey_, 2, 1);
  keyEvery_ = MakeCheckedEdit(g, 3, "flivokey", "Use a key frame at least every:", "0000");
  yscale_ = MakeList(g, 4, "flivoyscale", "Height compression:", {"None.", "Interlace.", "Double."});
  connect(regcomptype_, &QComboBox::currentIndexChanged, this, [this] { CompressTypeChanged(false); });
  connect(keycomptype_, &QComboBox::currentIndexChanged, this, [this] { CompressTypeChanged(true); });
  connect(regedit_, &QLineEdit::textChanged, this, [this] { EditTyped(false); });
  connect(keyedit_, &QLineEdit::textChanged, this, [this] { EditTyped(true); });

  palette_ = MakePalettePage("flivo", true);

  AddPage("Frame", &g);
  frame_ = MakeFrameControls(g, "flivo");
  ring_ = new QCheckBox("Create ring?", g->parentWidget());
  ring_->setObjectName("flivoring");
  every_ = new QCheckBox("Skip every other?", g->parentWidget());
  every_->setObjectName("flivoevery");
  g->addWidget(ring_, 0, 2);
  g->addWidget(every_, 1, 2);

  AddPage("Sound", &g);
  dosound_ = new QCheckBox("Don't process the sound in the input file.", g->parentWidget());
  dosound_->setObjectName("dosound");
  g->addWidget(dosound_, 0, 0, 1, 2);
  lossyLabel_ = new QLabel("Lossy (0):", g->parentWidget());
  mixlossy_ = new QScrollBar(Qt::Horizontal, g->parentWidget());
  mixlossy_->setObjectName("mixlossy");
  mixlossy_->setRange(0, 9);
  mixlossy_->setPageStep(1);
  mixlossy_->setToolTip("All the way left is lossless (0), and all the way right is highest lossy (9).");
  g->addWidget(lossyLabel_, 1, 0);
  g->addWidget(mixlossy_, 1, 1);
  sound_ = MakeSoundOutput(g, 2, "mix", false);
  // What SoundEnabling() greys out. The check box itself is not among them, or it could not be
  // cleared again.
  soundControls_ = {lossyLabel_, mixlossy_, sound_.rate, sound_.bits, sound_.channels};
  soundControls_ << sound_.labels;
  connect(dosound_, &QCheckBox::toggled, this, [this] { SoundEnabling(); });
  connect(mixlossy_, &QScrollBar::valueChanged, this,
          [this](int v) { lossyLabel_->setText("Lossy (" + QString::number(v) + "):"); });

  AddPage("Expert", &g);
  auto* text = new QLabel(
      "Enter your specific frame compression choices in the window below, separated by spaces.  For example, "
      "if you wanted to compress frames 50 to 60 at 300 kps, then enter \"50 60 300000 0\".",
      g->parentWidget());
  text->setWordWrap(true);
  g->addWidget(text, 0, 0, 1, 4);
  int column = 0;
  for (const char* head : {"Start", "End", "Data Rate", "Key?"})
    g->addWidget(new QLabel(head, g->parentWidget()), 1, column++);
  frameinfo_ = new QPlainTextEdit(g->parentWidget());
  frameinfo_->setObjectName("flivoframeinfo");
  frameinfo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Lets eventFilter() below see the table's keys first.
  frameinfo_->installEventFilter(this);
  g->addWidget(frameinfo_, 2, 0, 1, 4);

  // FormCreate: the kept frame table, the output name, the file controls,
  // then the options with the page change held back.
  frameinfo_->setPlainText(Q([&] {
    std::string all;
    for (const auto& line : wb_.frameSpecific) all += line + "\n";
    return all;
  }()));
  // The name is set before Finish() and LoadOptions() run, as the file controls and options follow
  // it.
  out_->setText(Q(s_.OutputName));
  Finish(s_.Filename, s_.Directory, s_.Filter, kFlivoFilter);
  notebook_->setCurrentIndex(ListIndex(s_.CurrentTab, notebook_->count()));
  LoadOptions();
  // Lowered last, so the page switch and the loading above still run under the hold.
  --pageDepth_;
}

// Fills the controls from the settings, both at construction and after Defaults(). Setting a
// control to the value it already has fires no signal, so the dependent steps are called outright.
void Tflivoform::LoadOptions() {
  const FlivoSettings& s = s_;
  regcomptype_->setCurrentIndex(ListIndex(s.RegularCompressType, 5));
  // With a stored type of 0 the list may already stand at 0 and stay silent; this call still gives
  // the edit its mask, validator and text.
  CompressTypeChanged(false);
  keycomptype_->setCurrentIndex(ListIndex(s.KeyCompressType, 5));
  CompressTypeChanged(true);
  autokey_->setText(Q(s.AutoKeyFrame));
  // A kept auto-key value of 150 is shown as 100.
  FixToRange(autokey_);
  yscale_->setCurrentIndex(ListIndex(s.YScale, 3));
  keyEvery_.Load(s.KeyFrames, s.KeyFramesNum);
  frame_.start.Load(s.Start, s.StartNum);
  frame_.end.Load(s.End, s.EndNum);
  frame_.frame.Load(s.FrameRate, s.FrameRateNum);
  frame_.x.Load(s.X, s.XNum);
  frame_.y.Load(s.Y, s.YNum);
  frame_.w.Load(s.W, s.WNum);
  frame_.h.Load(s.H, s.HNum);
  ring_->setChecked(s.Ring);
  every_->setChecked(s.EveryOther);
  palette_.Load(s);
  SetOutputType(s.OutputType);
  // The sound controls; then the rate box is ready and checked once.
  dosound_->setChecked(s.NoSound);
  // The scroll bar has the ten steps 0 to 9; a setting of 12 is shown as 9.
  mixlossy_->setValue(std::clamp(s.LossySound, 0, 9));
  lossyLabel_->setText("Lossy (" + QString::number(mixlossy_->value()) + "):");
  // toggled stays silent when the box keeps its state, so the sound controls are enabled or greyed
  // here in either case.
  SoundEnabling();
  sound_.Load(s.Rate, s.Quality, s.Channels);
}

// Writes to the settings it is given, so State() can fill a copy while FormClose() fills the kept
// ones. The two compression values are not written here: EditTyped() has already stored them in s_
// as they were typed.
void Tflivoform::StoreOptions(FlivoSettings& s) const {
  s.RegularCompressType = regcomptype_->currentIndex();
  s.KeyCompressType = keycomptype_->currentIndex();
  s.AutoKeyFrame = CutCharacters(S(autokey_->text()), 4);
  s.YScale = yscale_->currentIndex();
  keyEvery_.Store(s.KeyFrames, s.KeyFramesNum);
  frame_.start.Store(s.Start, s.StartNum);
  frame_.end.Store(s.End, s.EndNum);
  frame_.frame.Store(s.FrameRate, s.FrameRateNum);
  frame_.x.Store(s.X, s.XNum);
  frame_.y.Store(s.Y, s.YNum);
  frame_.w.Store(s.W, s.WNum);
  frame_.h.Store(s.H, s.HNum);
  s.Ring = ring_->isChecked();
  s.EveryOther = every_->isChecked();
  palette_.Store(s);
  s.NoSound = dosound_->isChecked();
  s.LossySound = mixlossy_->value();
  s.Rate = sound_.rate->Index();
  s.Quality = sound_.bits->currentIndex();
  s.Channels = sound_.channels->currentIndex();
}

FlivoTabState Tflivoform::State() const {
  FlivoTabState st;
  // Starting from a copy of s_ brings along what StoreOptions() does not write, such as the
  // compression values. The run thus sees the controls as they stand, without the kept settings
  // being changed.
  st.options = s_;
  StoreOptions(st.options);
  st.typedRate = sound_.rate->TypedText();
  st.paletteName = S(palname_->text());
  st.frameTable = SplitLines(S(frameinfo_->toPlainText()));
  return st;
}

void Tflivoform::FormClose() {
  // Emptied first, so the table replaces the earlier lines instead of adding to them. Blank lines
  // are dropped; the others are kept as typed, spaces included, and the constructor joins them
  // again with line ends.
  wb_.frameSpecific.clear();
  for (const std::string& line : SplitLines(S(frameinfo_->toPlainText())))
    if (!TrimText(line).empty()) wb_.frameSpecific.push_back(line);
  StoreOptions(s_);
  StoreFileControls(s_);
}

void Tflivoform::Go() {
  // A data rate still between quality and rate (typed, not yet left).
  for (QLineEdit* e : {regedit_, keyedit_, autokey_})
    if (!e->isHidden()) FixToRange(e);
  std::string output;
  // The edits are corrected before State() is taken. FixToRange() changes the text, EditTyped()
  // stores it in s_, and State() copies s_; in another order a rate of 150 would reach the run
  // unraised. An edit hidden by the lossless type is passed over, while one on a page not in front
  // still counts.
  RunFlivoTab(wb_, host_, State(), ListState(), S(out_->text()), Steps(), &output);
  ShowOutputUsed(output);
}

void Tflivoform::Defaults() {
  // The settings come first, because LoadOptions() at the end shows what they hold. The frame
  // table, palette name and output name are not loaded by it and are reset by hand in between.
  FlivoDefaults(s_);
  frameinfo_->clear();
  palname_->setText(kInputPaletteName);
  out_->clear();
  LoadOptions();
}

void Tflivoform::CompressTypeChanged(bool key) {
  QComboBox* list = key ? keycomptype_ : regcomptype_;
  QLineEdit* edit = key ? keyedit_ : regedit_;
  const int type = list->currentIndex();
  // Changing the mask and the text fires textChanged. The lock keeps EditTyped() from storing the
  // old type's digits as the new type's value, such as the start of a data rate as a percentage.
  editLock_ = true;
  if (type == 4) {
    edit->hide();  // its text stays
  } else {
    edit->setInputMask(type == 0 ? kRateMask : kPercentMask);
    // The edit owns its validator, so without this each change of type would leave one more
    // behind. The first time there is none, and deleting null does nothing.
    delete edit->validator();
    edit->setValidator(new SwitchValueValidator(edit, kPercentMax[type], type == 0));
    // The text is looked up by key and type, so going to another type does not carry the shown
    // number over.
    edit->setText(Q(CompressionEditText(s_, key, type)));
    edit->show();
  }
  editLock_ = false;
  // Done with the lock off, so a corrected value is stored as well: a total error of 150 becomes
  // 100 both in the field and in s_. The lossless type has no value to correct.
  if (type != 4) FixToRange(edit);
}

void Tflivoform::EditTyped(bool key) {
  // Text set by CompressTypeChanged() came from s_ and need not go back. What the user types is
  // stored at each keystroke, even a rate of 150 on its way to 1500; Go() puts such a leftover in
  // range.
  if (editLock_) return;
  StoreCompressionEdit(s_, key, (key ? keycomptype_ : regcomptype_)->currentIndex(),
                       S((key ? keyedit_ : regedit_)->text()));
}

void Tflivoform::SoundEnabling() {
  for (QWidget* w : soundControls_) w->setEnabled(!dosound_->isChecked());
}

// The page numbers follow the order in which the constructor adds the pages, with the palette page
// second; a page added or moved there changes the cases here. Null names no control.
QWidget* Tflivoform::PageFocus(int page) {
  switch (page) {
    case 0:
      return regcomptype_->isVisible() ? regcomptype_ : nullptr;
    case 1:
      return palname_;
    case 2:
      return frame_.start.box;
    case 3:
      return dosound_;
    case 4:
      return frameinfo_;
    default:
      return nullptr;
  }
}

// In the frame table Ctrl+Page Down goes to the end as Ctrl+End does.
bool Tflivoform::eventFilter(QObject* watched, QEvent* e) {
  if (watched == frameinfo_ && e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_PageDown && (key->modifiers() & Qt::ControlModifier)) {
      frameinfo_->moveCursor(QTextCursor::End);
      // Stops the key here, or the edit would also act on it after the cursor has moved.
      return true;
    }
  }
  // Other keys and other watched objects are left to the base form's filter.
  return ToolTabForm::eventFilter(watched, e);
}
