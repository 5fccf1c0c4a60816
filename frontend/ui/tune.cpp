/*
 * Charts how many bytes a file spends on each frame, or each second, and lets the user scroll,
 * zoom, copy and print the chart. LoadAnalysisFile settles the name; LoadFrameSizes fills rates_
 * through the core, copies it into the two chart series and resets the view. Loading, zooming and
 * resizing all end in SetVisibleCount, which keeps the X axis, visible_ and the scroll bar in
 * step. The reference line toggles live in the menu's actions and are looked up by name, so
 * BuildMenu has to run before a file is loaded. The chart's plotting is switched off around a
 * group of changes so that they cost one repaint.
 */
#include "tune.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "messform.h"
#include "paths.h"
#include "qtext.h"
#include "workbench.h"
#include "xygraph.h"

namespace {

constexpr int kClientWidth = 500, kClientHeight = 344;
// The designed form's frame: its outer width is the client width and 4
// pixels on each side; the zoom and resize rules count in outer pixels.
constexpr int kFrameWidth = 8;
// The vertical layout is counted up from the bottom in resizeEvent: at height 344 the status bar
// starts at 344 - 2 - 19 = 323 and the scroll bar at 323 - 5 - 17 = 301.
constexpr int kStatusHeight = 19, kScrollHeight = 17;
// The chart paints its series in index order, so the animation curve lies over the average.
constexpr int kAverage = 0, kAnimation = 1;  // chart series: "1 second average", "Animation"
const QColor kAqua(0, 255, 255), kLime(0, 255, 0);

// A legend text in its colour over a black copy one pixel right and down.
class ShadowLabel : public QWidget {
 public:
  ShadowLabel(const QString& text, const QColor& colour, QWidget* parent)
      : QWidget(parent), text_(text), colour_(colour) {
    // The two spare pixels leave room for the shadow, which is shifted by one.
    setMinimumSize(fontMetrics().horizontalAdvance(text) + 2, fontMetrics().height() + 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The black copy goes first so that the coloured text covers it except along the shifted edge.
    p.setPen(Qt::black);
    p.drawText(rect().translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, text_);
    p.setPen(colour_);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
  QColor colour_;
};

// The position in this list is the panel number that panelClicked sends, so a change of order also
// needs new cases in StatusClicked.
const char* const kPanelTexts[6] = {"Right click on the graph for options.", "Zoom In", "Zoom Out", "Zoom Default",
                                    "Close", ""};

}  // namespace

// ---- status bar

TuneStatusBar::TuneStatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName("StatusBar");
  // The designed widths, or what the texts need in this font.
  for (int i = 0; i < 6; ++i) widths_[i] = std::max(widths_[i], TextWidth(i));
}

int TuneStatusBar::TextWidth(int panel) const {
  // An empty text comes to 7, so the last panel keeps its designed 50.
  return fontMetrics().horizontalAdvance(kPanelTexts[panel]) + 7;  // the frame and 3 + 2 pixels inside it
}

void TuneStatusBar::SetFirstWidth(int width) {
  // The new width replaces the old one instead of growing it, so the panel shrinks again with the
  // window but never below its text.
  widths_[0] = std::max(width, TextWidth(0));
  update();
}

int TuneStatusBar::PanelLeft(int panel) const {
  // The widths of the panels before this one add up to its left edge; a number of 6 or more gives
  // the width of all six.
  int left = 0;
  for (int i = 0; i < panel && i < 6; ++i) left += widths_[i];
  return left;
}

int TuneStatusBar::PanelAt(int x) const {
  int right = 0;
  for (int i = 0; i < 6; ++i) {
    right += widths_[i];
    // A right edge belongs to the next panel: with a first width of 202, x = 201 is panel 0 and x
    // = 202 is panel 1. A negative x counts as panel 0, which has no action.
    if (x < right) return i;
  }
  return -1;
}

void TuneStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  int left = 0;
  for (int i = 0; i < 6; ++i) {
    // The frame is 2 pixels narrower than its panel, which makes the gap to the next one. With the
    // text's insets of 3 and 2 below, this is the 7 that TextWidth adds; change them together.
    const QRect r(left, 0, widths_[i] - 2, height() - 1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, kPanelTexts[i]);
    left += widths_[i];
  }
}

void TuneStatusBar::mouseReleaseEvent(QMouseEvent* e) {
  // Beyond the last panel PanelAt gives -1, which StatusClicked ignores.
  if (e->button() == Qt::LeftButton) emit panelClicked(PanelAt(int(e->position().x())));
}

// ---- window

RateMode Ttunef::mode_ = RateMode::BytesPerSecond;

Ttunef::Ttunef(Workbench* wb) : wb_(wb) {
  setObjectName("Tunef");
  setWindowTitle("Flivo Analyze");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  // Closing deletes the object, so it must be created with new, and a holder needs a pointer that
  // notices the deletion, like the main window's QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);

  panel_ = new QFrame(this);
  panel_->setObjectName("Panel1");
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setLineWidth(1);
  panel_->setGeometry(9, 8, kClientWidth - 17, 282);
  chart_ = new XYGraph(panel_);
  chart_->setObjectName("Graph");
  chart_->setGeometry(1, 1, panel_->width() - 2, panel_->height() - 2);
  chart_->XAxis.Title = "Frames";
  // mode_ is shared by all analyser windows and outlives each of them, so a new window may start
  // in either mode.
  chart_->YAxis.Title = mode_ == RateMode::BytesPerSecond ? "Bytes Per Second" : "Bytes Per Frame";
  chart_->XAxis.Min = 1;
  // Taken before the legend can widen the margin; KeepPlotOffLegend goes back to this value when
  // the legend is hidden.
  plotRightMargin_ = chart_->rightMargin;
  chart_->series(kAverage).colour = Qt::yellow;
  chart_->series(kAnimation).colour = Qt::red;
  // doubleClicked carries no position. The release of the first click has already stored it here
  // when ShowFrameInfo runs.
  connect(chart_, &XYGraph::mouseReleased, this, [this](QPoint pos) { lastMouseX_ = pos.x(); });
  connect(chart_, &XYGraph::doubleClicked, this, [this] { ShowFrameInfo(); });

  scroll_ = new QScrollBar(Qt::Horizontal, this);
  scroll_->setObjectName("ScrollBar1");
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setGeometry(8, 299, kClientWidth + kFrameWidth - 22, kScrollHeight);
  scroll_->setRange(1, 1);
  // Connected after setRange, which lifts the bar's value from 0 to 1 and would otherwise already
  // run ScrollChanged.
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) { ScrollChanged(v); });

  status_ = new TuneStatusBar(this);
  status_->setGeometry(1, kClientHeight - 2 - kStatusHeight, kClientWidth - 2, kStatusHeight);
  connect(status_, &TuneStatusBar::panelClicked, this, [this](int panel) { StatusClicked(panel); });

  BuildLegend();
  BuildMenu();

  // The resize event lays out the status bar, legend, panel, chart and scroll bar, so all of them
  // have to exist by now.
  resize(kClientWidth, kClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    move(s.x() + (s.width() - kClientWidth) / 2, s.y() + (s.height() - kClientHeight) / 2);
  }
  // Without a file there is no X range to work out, so just the count is set; LoadFrameSizes does
  // the rest.
  visible_ = DefaultVisibleCount(WindowWidth());
  // Installed on the application because a key press goes to the child with the focus, not to this
  // window first.
  QApplication::instance()->installEventFilter(this);
}

Ttunef::~Ttunef() { QApplication::instance()->removeEventFilter(this); }

int Ttunef::WindowWidth() const { return width() + kFrameWidth; }

void Ttunef::BuildLegend() {
  legend_ = new QGroupBox("Legend", this);
  legend_->setObjectName("Legend");
  // The legend lies on top of the chart, which would show through without a filled background.
  legend_->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(legend_);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->setSpacing(0);
  const std::pair<const char*, QColor> labels[] = {{"Animation", Qt::red},
                                                   {"1 second average", Qt::yellow},
                                                   {"2x CD-ROM", Qt::blue},
                                                   {"4x CD-ROM", kLime},
                                                   {"1x CD-ROM", kAqua}};
  for (const auto& [text, colour] : labels) layout->addWidget(new ShadowLabel(text, colour, legend_));
  legend_->adjustSize();
  legend_->move(kClientWidth - legend_->width() - 26, 16);
  // Hidden to match the unchecked "Show Legend" item.
  legend_->hide();
}

void Ttunef::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName("PopupMenu1");
  auto add = [this](const char* name, const QString& caption, const QKeySequence& key, auto handler) {
    auto* a = new QAction(caption, this);
    // item() finds the action by this name, so renaming one here breaks the lookups in
    // DrawReferenceLines and SwitchMode.
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, handler);
    menu_->addAction(a);
    addAction(a);  // the shortcuts work while the menu is closed
    return a;
  };
  auto toggle = [&](const char* name, const QString& caption, const QKeySequence& key, bool checked,
                    auto handler) {
    QAction* a = add(name, caption, key, handler);
    a->setCheckable(true);
    // setChecked sends toggled but not triggered, so no handler runs while the menu is being
    // built. DrawReferenceLines would otherwise look for items that are not added yet.
    a->setChecked(checked);
    return a;
  };
  add("Close1", "Close", QKeySequence(), [this] { close(); });
  menu_->addSeparator();
  add("ZoomIn1", "Zoom In", QKeySequence("Ctrl+I"), [this] { ZoomIn(); });
  add("ZoomOut1", "Zoom Out", QKeySequence("Ctrl+O"), [this] { ZoomOut(); });
  add("ZoomDefault1", "Zoom Default", QKeySequence("Ctrl+D"), [this] { ZoomDefault(); });
  menu_->addSeparator();
  // The legend is switched first because KeepPlotOffLegend asks whether it is shown.
  toggle("ShowLegend1", "Show Legend", QKeySequence("Ctrl+L"), false,
         [this](bool on) {
           legend_->setVisible(on);
           KeepPlotOffLegend();
         });
  toggle("ShowValues1", "Show Values", QKeySequence("Ctrl+V"), false, [this](bool on) {
    chart_->appearance.ShowValues = on;
    chart_->update();
  });
  toggle("ShowGrid1", "Show Grid", QKeySequence("Ctrl+G"), false, [this](bool on) {
    chart_->appearance.ShowGridLines = on;
    chart_->update();
  });
  toggle("ShowAverage1", "Show 1 Second Ave.", QKeySequence("Ctrl+A"), true, [this](bool on) {
    chart_->series(kAverage).active = on;
    chart_->update();
  });
  // The three CD-ROM toggles share one handler, which reads the state of all three; Qt has changed
  // the check mark before triggered arrives.
  toggle("Show2x1", "Show 2x CD-ROM", QKeySequence("Ctrl+F2"), true, [this] { DrawReferenceLines(); });
  toggle("Show4x1", "Show 4x CD-ROM", QKeySequence("Ctrl+F4"), false, [this] { DrawReferenceLines(); });
  toggle("Show1x1", "Show 1x CD-ROM", QKeySequence("Ctrl+F1"), false, [this] { DrawReferenceLines(); });
  // The caption names the mode a click leads to, so it is the opposite of the current one.
  add("ShowAs1",
      mode_ == RateMode::BytesPerSecond ? "Show as Bytes Per Frame" : "Show as Bytes Per Second",
      QKeySequence("Ctrl+S"), [this] { SwitchMode(); });
  menu_->addSeparator();
  add("CopyGraph1", "Copy Graph", QKeySequence(), [this] { CopyGraph(); });
  add("CopyValues1", "Copy Values", QKeySequence("Ctrl+C"), [this] { CopyValues(); });
  add("PrintGraph1", "Print Graph...", QKeySequence("Ctrl+P"), [this] { PrintGraph(); });
}

void Ttunef::KeepPlotOffLegend() {
  int margin = plotRightMargin_;
  // isVisibleTo also holds while the window itself is still hidden, so a layout done before
  // showing comes out right.
  if (legend_->isVisibleTo(this)) {
    const int chartRight = chart_->mapTo(this, QPoint(chart_->width(), 0)).x();
    // For a 500 pixel window the chart's right edge is at 491. A legend 120 wide sits at x = 354,
    // so the margin becomes 491 - 354 + 6 = 143 and the plot ends 6 pixels left of the legend.
    margin = std::max(margin, chartRight - legend_->x() + 6);
  }
  chart_->rightMargin = margin;
  chart_->update();
}

// An unknown name gives null, and the callers here use the result unchecked.
QAction* Ttunef::item(const char* name) const { return findChild<QAction*>(name); }

// ---- loading

bool Ttunef::LoadAnalysisFile(const std::string& text) {
  std::string name = text;
  Unquote(name);
  if (ExtensionPart(name).empty()) name += ".fvo";
  // Stored before loading because LoadFrameSizes reads it, and SwitchMode loads the same name
  // again later.
  name_ = name;
  if (!LoadFrameSizes()) {
    ::ShowError(nullptr, "Error loading Flivoer file.");
    return false;
  }
  return true;
}

bool Ttunef::LoadFrameSizes() {
  // Both curves are emptied before the file is read, so a failed load leaves none of the previous
  // file's. Each way out has to switch plotting on again.
  chart_->SetPlotting(false);
  chart_->ClearSeries(kAverage);
  chart_->ClearSeries(kAnimation);
  // The leading :: picks the core's function, which the member of the same name hides.
  if (!::LoadFrameSizes(name_, mode_, &rates_)) {
    chart_->SetPlotting(true);
    return false;
  }
  auto& average = chart_->series(kAverage);
  auto& animation = chart_->series(kAnimation);
  for (size_t i = 0; i < rates_.values.size(); ++i) {
    // Frames count from 1 while the vectors count from 0: values[0] becomes the point at x = 1.
    // averages needs an entry for each value.
    average.x.push_back(double(i + 1));
    average.y.push_back(rates_.averages[i]);
    animation.x.push_back(double(i + 1));
    animation.y.push_back(rates_.values[i]);
  }
  // Set before SetVisibleCount, which takes the current minimum as the first frame to show.
  chart_->XAxis.Min = 1;
  SetVisibleCount(DefaultVisibleCount(WindowWidth()));
  // SetVisibleCount has cleared the flag at its end, so it is set once more to keep setValue from
  // running ScrollChanged.
  scrollHeld_ = true;
  scroll_->setMinimum(1);
  scroll_->setValue(1);
  scrollHeld_ = false;
  // The reference rates and the Y scale depend on the file and the mode, so they are renewed with
  // each load.
  DrawReferenceLines();
  const QString file = Q(FilePart(name_));
  setWindowTitle("Flivo Analyze: " + file);
  chart_->appearance.GraphTitle = file.left(255);
  chart_->SetPlotting(true);
  return true;
}

void Ttunef::DrawReferenceLines() {
  chart_->SetPlotting(false);
  // AddLine only appends, so the old lines have to go first.
  chart_->ClearLines();
  ReferenceLines shown;
  shown.show1x = item("Show1x1")->isChecked();
  shown.show2x = item("Show2x1")->isChecked();
  shown.show4x = item("Show4x1")->isChecked();
  // A file without timing has no rate to compare with.
  if (rates_.period != 0) {
    if (shown.show1x) chart_->AddLine(3, rates_.ref1x, kAqua);
    if (shown.show2x) chart_->AddLine(1, rates_.ref2x, Qt::blue);
    if (shown.show4x) chart_->AddLine(2, rates_.ref4x, kLime);
  }
  // The Y range is worked out together with the choice of lines, which is why toggling a line
  // comes through here and not just through AddLine.
  const YAxisRange axis = RateAxis(rates_, shown);
  chart_->YAxis.Min = 0;
  chart_->YAxis.Max = axis.max;
  chart_->YAxis.StepSize = axis.step;
  chart_->SetPlotting(true);
}

void Ttunef::SwitchMode() {
  // Changed before loading because LoadFrameSizes passes mode_ to the core. The file is read anew,
  // so the view returns to frame 1 and the default zoom.
  mode_ = mode_ == RateMode::BytesPerSecond ? RateMode::BytesPerFrame : RateMode::BytesPerSecond;
  const bool perSecond = mode_ == RateMode::BytesPerSecond;
  chart_->YAxis.Title = perSecond ? "Bytes Per Second" : "Bytes Per Frame";
  item("ShowAs1")->setText(perSecond ? "Show as Bytes Per Frame" : "Show as Bytes Per Second");
  if (!LoadFrameSizes()) ::ShowError(nullptr, "Error loading Flivoer file.");
}

// ---- visible range and scrolling

void Ttunef::SetVisibleCount(int n) {
  chart_->SetPlotting(false);
  // setValue and setRange below can both change the bar's value; until the flag is cleared at the
  // end, ScrollChanged ignores that.
  scrollHeld_ = true;
  const XRange x = ::SetVisibleCount(chart_->XAxis.Min, rates_.frameCount, n);
  chart_->XAxis.Min = x.min;
  chart_->XAxis.Max = x.max;
  // The core's count is kept, not n, because it may have been adjusted, and the next zoom step
  // starts from it.
  visible_ = x.visible;
  if (x.moved) scroll_->setValue(x.scrollPosition);
  scroll_->setPageStep(std::max(1, x.largeChange));
  // A scrollMax below 1 becomes the range 1..1, in which the bar cannot move.
  scroll_->setRange(1, std::max(1, x.scrollMax));
  chart_->SetPlotting(true);
  scrollHeld_ = false;
}

void Ttunef::ScrollChanged(int position) {
  if (scrollHeld_) return;
  chart_->SetPlotting(false);
  // The bar's position is the first frame shown: position 11 with 20 visible gives the X range
  // 11..31. The zoom stays as it is.
  chart_->XAxis.Min = position;
  chart_->XAxis.Max = position + visible_;
  chart_->SetPlotting(true);
}

void Ttunef::ZoomIn() { SetVisibleCount(ZoomInCount(visible_)); }
void Ttunef::ZoomOut() { SetVisibleCount(ZoomOutCount(visible_)); }
void Ttunef::ZoomDefault() { SetVisibleCount(DefaultVisibleCount(WindowWidth())); }

void Ttunef::StatusClicked(int panel) {
  switch (panel) {
    case 1: ZoomIn(); break;
    case 2: ZoomOut(); break;
    case 3: ZoomDefault(); break;
    // The deletion on close is left to the event loop, so the status bar that sent the signal
    // still exists when this returns.
    case 4: close(); break;
    default: break;
  }
}

void Ttunef::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = width(), h = height();
  status_->setGeometry(1, h - 2 - kStatusHeight, w - 2, kStatusHeight);
  // The 298 pixels are kept for the other panels: at the designed width of 500 the first one gets
  // its designed 202.
  status_->SetFirstWidth(w - 298);
  legend_->move(w - legend_->width() - 26, legend_->y());
  const int scrollTop = status_->y() - 5 - kScrollHeight;
  // Read before the bar gets its new geometry below, since ResizedVisibleCount needs the width
  // from before the resize.
  const int oldScrollWidth = scroll_->width();
  // At height 344 this gives 301 - 11 - 8 = 282, the height set in the constructor; a very low
  // window still leaves 20.
  panel_->setGeometry(9, 8, w - 17, std::max(20, scrollTop - 11 - 8));
  chart_->setGeometry(1, 1, panel_->width() - 2, panel_->height() - 2);
  // Measures the chart and the legend, so both must have their new places.
  KeepPlotOffLegend();
  const int count = ResizedVisibleCount(WindowWidth(), visible_, oldScrollWidth);
  scroll_->setGeometry(8, scrollTop, WindowWidth() - 22, kScrollHeight);
  SetVisibleCount(count);
}

// ---- values, clipboard, printing

void Ttunef::ShowFrameInfo() {
  // The 5 pixels let a click slightly left of a point still pick its frame. With 20 pixels to a
  // frame, a click 3 pixels left of frame 10 reads as 10.1 and is cut to 10.
  const int64_t n = int64_t(std::trunc(chart_->PixelToX(lastMouseX_ + 5)));
  const std::string text = FrameInfoText(rates_, n);
  // An empty text means there is nothing to show, and no window opens.
  if (!text.empty()) ::ShowInfo(this, Q(text));
}

// Takes the rates of the whole file, whatever part is in view.
void Ttunef::CopyValues() { QGuiApplication::clipboard()->setText(Q(CopyValuesText(rates_))); }

// The picture holds the whole client area, with the scroll bar, the status bar and the legend if
// it is shown.
void Ttunef::CopyGraph() { QGuiApplication::clipboard()->setImage(grab().toImage()); }

void Ttunef::PrintGraph() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  dialog.setObjectName("PrintDialog1");
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
}

void Ttunef::PrintTo(QPrinter& printer) {
  const QPixmap picture = grab();
  QPainter p(&printer);
  const QRect page = p.viewport();
  // The picture grows or shrinks until one side fits: 500 x 344 on a page of 1000 x 2000 becomes
  // 1000 x 688, placed at the top left.
  const QSize fitted = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
  p.drawPixmap(QRect(page.topLeft(), fitted), picture);
}

// ---- keys and menus

void Ttunef::ShowMenuAt(QPoint globalPos) { menu_->popup(globalPos); }

void Ttunef::contextMenuEvent(QContextMenuEvent* e) { ShowMenuAt(e->globalPos()); }

bool Ttunef::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  // The application's filter also sees the key press on its way to the QWindow, which is no
  // widget; leaving that one out makes a key act once.
  auto* w = qobject_cast<QWidget*>(watched);
  // The pop-up menu and dialogs are windows of their own, so Escape in them does not close the
  // analyser.
  if (!w || w->window() != this) return false;
  const auto* key = static_cast<QKeyEvent*>(e);
  // Enter on the number pad carries KeypadModifier and still has to count as a plain key.
  // Combinations with Ctrl, Shift or Alt pass on to the shortcuts.
  if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
  switch (key->key()) {
    case Qt::Key_F1:
      // Without a workbench F1 is still consumed.
      if (wb_) wb_->ShowHelpTopic("Analysis Window");
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      ShowMenuAt(mapToGlobal(QPoint(width() / 2, height() / 4)));
      return true;
    case Qt::Key_Escape:
      close();
      return true;
    default:
      return false;
  }
}
