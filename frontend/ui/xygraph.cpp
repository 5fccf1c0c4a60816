/*
 * Draws series of points and horizontal lines in a framed plot with axes, and converts mouse
 * positions back to axis values. Render paints the background, the axes, the data and last the
 * value labels, which are placed where the data left room. Drawing, labelling and conversion all
 * take the plot from PlotRect and so agree on it. The x values of a series must be in rising
 * order, because the points in view are found by binary search. The methods that change data
 * repaint at once unless SetPlotting(false) came before; SetPlotting(true) then does it once for
 * all.
 */
#include "xygraph.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Maps axis values onto a pixel span; a zero or reversed range puts every
// value at the span's start.
struct Scale {
  // length may be negative, which makes the axis run towards smaller pixel values.
  double min, max, from, length;
  double operator()(double v) const {
    const double range = max - min;
    // Written as a negation so that a NaN range is caught as well.
    if (!(range > 0)) return from;
    // With min 1, max 101, from 50 and length 400, the value 26 lands at 50 + 25 / 100 * 400 =
    // 150. Values outside the range are not held back and land outside the span.
    return from + (v - min) / range * length;
  }
};

Scale XScale(const XYGraph::Axis& a, const QRect& plot) {
  // One less than the width, so that Max falls on the plot's last column and not one beyond it.
  return {a.Min, a.Max, double(plot.left()), double(plot.width() - 1)};
}
// Y grows upwards: the bottom row is Min.
Scale YScale(const XYGraph::Axis& a, const QRect& plot) {
  // A plot 201 high with its bottom row at 220 puts Max at 220 - 200 = 20, its top row.
  return {a.Min, a.Max, double(plot.bottom()), -double(plot.height() - 1)};
}

// The first step of 1, 2 or 5 times a power of ten (at least 1) that is at
// least least.
double NiceStepAtLeast(double least) {
  // Anything up to 1, and NaN too, gives 1, so the logarithm below gets only values above 1.
  if (!(least > 1)) return 1;
  // For 30 the power is 10; 10 and 20 are too small, so the step becomes 50.
  const double power = std::pow(10.0, std::floor(std::log10(least)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (least <= m * power) return m * power;
  // Reached only when rounding in the logarithm leaves the power slightly too small.
  return 10 * power;
}

QString Number(double v) { return QString::number(v, 'f', 0); }

// Space kept free around every label.
constexpr int kLabelGap = 2;

bool Overlaps(const QRect& box, const std::vector<XYGraph::Label>& placed) {
  // Widening the new box alone is enough to keep the gap to each label already placed.
  const QRect around = box.adjusted(-kLabelGap, -kLabelGap, kLabelGap, kLabelGap);
  return std::any_of(placed.begin(), placed.end(), [&](const XYGraph::Label& l) { return l.box.intersects(around); });
}

// Counts the drawn pixels of an image in any rectangle at once (a table of
// sums over the rectangles from the top left corner).
class InkCount {
 public:
  // The table has one extra row and column of zeros at the top and left, so the sums need no
  // special case at the image's edge.
  explicit InkCount(const QImage& image) : w_(image.width() + 1), sums_(size_t(w_) * size_t(image.height() + 1)) {
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x)
        At(x + 1, y + 1) = (qAlpha(line[x]) != 0) + At(x, y + 1) + At(x + 1, y) - At(x, y);
    }
  }
  // Drawn pixels in r (which lies inside the image).
  int In(const QRect& r) const {
    // Takes the strips above and left of r from the sum up to its lower right corner, then adds
    // back the corner that was taken off twice. QRect's right and bottom are the last pixels
    // inside, hence the + 1.
    return At(r.right() + 1, r.bottom() + 1) - At(r.left(), r.bottom() + 1) - At(r.right() + 1, r.top()) +
           At(r.left(), r.top());
  }

 private:
  int& At(int x, int y) { return sums_[size_t(y) * size_t(w_) + size_t(x)]; }
  int At(int x, int y) const { return sums_[size_t(y) * size_t(w_) + size_t(x)]; }
  // Must stay declared before sums_, whose size is computed from it.
  int w_;
  std::vector<int> sums_;
};

}  // namespace

bool XYGraph::Series::ValueAt(double at, double* value) const {
  // Finds an exact x only, with no interpolation between points. On a miss *value is left
  // untouched, and of equal x values the first one counts.
  const auto it = std::lower_bound(x.begin(), x.end(), at);
  if (it == x.end() || *it != at) return false;
  *value = y[size_t(it - x.begin())];
  return true;
}

XYGraph::XYGraph(QWidget* parent, int seriesCount) : QWidget(parent), series_(size_t(seriesCount)) {
  // Render fills the whole widget with white, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void XYGraph::SetPlotting(bool on) {
  // This holds back just the repaints the chart asks for itself; a paint event from elsewhere
  // still draws the data as it stands.
  plotting_ = on;
  if (on) update();
}

void XYGraph::ClearSeries(int index) {
  series(index).x.clear();
  series(index).y.clear();
  if (plotting_) update();
}

void XYGraph::AddPoint(int index, double x, double y) {
  // The point goes to the end, so x must not be smaller than the last one added.
  series(index).x.push_back(x);
  series(index).y.push_back(y);
  if (plotting_) update();
}

void XYGraph::AddLine(int id, double y, const QColor& colour) {
  // An id that is already there is not replaced; the new line is added beside it.
  lines_.push_back({id, y, colour});
  if (plotting_) update();
}

void XYGraph::ClearLines() {
  lines_.clear();
  if (plotting_) update();
}

QRect XYGraph::PlotRect(const QSize& s) const {
  // At least 2 pixels each way, so the spans of width - 1 and height - 1 never become zero. In a
  // tiny widget the plot may therefore reach past the edge.
  return QRect(leftMargin, topMargin, std::max(2, s.width() - leftMargin - rightMargin),
               std::max(2, s.height() - topMargin - bottomMargin));
}

double XYGraph::XToPixel(double x) const { return XScale(XAxis, PlotRect())(x); }
double XYGraph::YToPixel(double y) const { return YScale(YAxis, PlotRect())(y); }

double XYGraph::PixelToX(int px) const {
  const QRect plot = PlotRect();
  const double range = XAxis.Max - XAxis.Min;
  if (!(range > 0) || plot.width() < 2) return XAxis.Min;
  // The inverse of XToPixel: for the range 1..101 on a plot 401 wide, 100 pixels from the left
  // edge is 26. Positions outside the plot give values outside the axis.
  return XAxis.Min + (px - plot.left()) * range / (plot.width() - 1);
}

void XYGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
}

void XYGraph::Render(QPainter& p, const QRect& target) const {
  p.save();
  p.translate(target.topLeft());
  const QRect area(QPoint(0, 0), target.size());
  p.fillRect(area, Qt::white);
  const QRect plot = PlotRect(target.size());
  DrawAxes(p, target.size());
  // DrawData sets a clip on the painter, and the restore after it lifts that again.
  p.save();
  DrawData(p, plot);
  p.restore();
  p.setPen(Qt::black);
  for (const Label& l : ValueLabels(target.size(), p.fontMetrics())) p.drawText(l.box, Qt::AlignCenter, l.text);
  p.restore();
}

double XYGraph::XStep(const QRect& plot, const QFontMetrics& fm) const {
  // A step set by the user of the chart wins; otherwise it is chosen from the range and the label
  // width.
  if (XAxis.StepSize > 1) return XAxis.StepSize;
  const double range = XAxis.Max - XAxis.Min;
  if (!(range > 0)) return 1;
  // The widest label and a gap between neighbours, in axis units.
  const int widest = std::max(fm.horizontalAdvance(Number(XAxis.Min)), fm.horizontalAdvance(Number(XAxis.Max)));
  const double perPixel = range / std::max(1, plot.width() - 1);
  // At most about eight steps, and never closer than the labels allow. For a range of 100 on 401
  // pixels with labels 20 wide, the labels need 28 * 0.25 = 7 and the range asks for 12.5, so the
  // step is 20.
  return NiceStepAtLeast(std::max(range / 8, (widest + 4 * kLabelGap) * perPixel));
}

std::vector<XYGraph::Label> XYGraph::AxisLabels(const QSize& size, const QFontMetrics& fm) const {
  const QRect plot = PlotRect(size);
  const Scale xs = XScale(XAxis, plot), ys = YScale(YAxis, plot);
  std::vector<Label> placed;
  const QRect chart(QPoint(0, 0), size);
  auto place = [&](const QRect& box, const QString& text, bool upright = false) {
    // Whatever is placed first wins: a text that would leave the chart or come too close to an
    // earlier one is dropped, and its tick stays without a number.
    if (!text.isEmpty() && chart.contains(box) && !Overlaps(box, placed)) placed.push_back({box, text, upright});
  };
  // The titles first: the graph's above the plot, the X axis' under the
  // tick labels, the Y axis' turned along the left edge; each shortened to
  // the plot's side.
  const QString title = fm.elidedText(appearance.GraphTitle, Qt::ElideMiddle, plot.width() - 2);
  const int titleWidth = fm.horizontalAdvance(title) + 2;
  place(QRect(plot.left() + (plot.width() - titleWidth) / 2, (plot.top() - fm.height()) / 2, titleWidth,
              fm.height()),
        title);
  const QString xTitle = fm.elidedText(XAxis.Title, Qt::ElideRight, plot.width() - 2);
  const int xTitleWidth = fm.horizontalAdvance(xTitle) + 2;
  place(QRect(plot.left() + (plot.width() - xTitleWidth) / 2, plot.bottom() + 7 + fm.height(), xTitleWidth,
              fm.height()),
        xTitle);
  const QString yTitle = fm.elidedText(YAxis.Title, Qt::ElideRight, plot.height() - 2);
  const int yTitleWidth = fm.horizontalAdvance(yTitle) + 2;
  // The box is given as it appears after turning, so the text's length is its height.
  place(QRect(2, plot.top() + (plot.height() - yTitleWidth) / 2, fm.height(), yTitleWidth), yTitle, true);
  // Y ticks from Min in steps of StepSize (one tick at Min for a zero step).
  const double yStep = YAxis.StepSize > 0 ? YAxis.StepSize : std::max(1.0, YAxis.Max - YAxis.Min);
  // The bound keeps a tiny step from making endless ticks. Multiplying by k avoids the rounding
  // errors that repeated adding would pile up.
  for (int k = 0; k <= 1000; ++k) {
    const double v = YAxis.Min + k * yStep;
    // The small allowance keeps the tick at Max when rounding puts it a trace above.
    if (v > YAxis.Max + yStep * 1e-9) break;
    const QString text = Number(v);
    const int width = fm.horizontalAdvance(text) + 2;
    place(QRect(plot.left() - 6 - width, int(std::lround(ys(v))) - fm.height() / 2, width, fm.height()), text);
    if (!(YAxis.Max > YAxis.Min)) break;
  }
  // X ticks on whole multiples of the step.
  const double xRange = XAxis.Max - XAxis.Min;
  const double xStep = XStep(plot, fm);
  // With Min 1 and step 20 the first tick is at 20, not at 1; an empty range gets none.
  for (double v = std::ceil(XAxis.Min / xStep) * xStep; xRange > 0 && v <= XAxis.Max; v += xStep) {
    const QString text = Number(v);
    const int width = fm.horizontalAdvance(text) + 2;
    place(QRect(int(std::lround(xs(v))) - width / 2, plot.bottom() + 5, width, fm.height()), text);
  }
  return placed;
}

void XYGraph::DrawAxes(QPainter& p, const QSize& size) const {
  const QRect plot = PlotRect(size);
  const Scale xs = XScale(XAxis, plot), ys = YScale(YAxis, plot);
  const QFontMetrics fm = p.fontMetrics();
  // Ticks and grid lines.
  const double yStep = YAxis.StepSize > 0 ? YAxis.StepSize : std::max(1.0, YAxis.Max - YAxis.Min);
  // The same values as in AxisLabels, here and in the X loop below; a change to one has to be made
  // in the other, or numbers and ticks part.
  for (int k = 0; k <= 1000; ++k) {
    const double v = YAxis.Min + k * yStep;
    if (v > YAxis.Max + yStep * 1e-9) break;
    const int y = int(std::lround(ys(v)));
    if (appearance.ShowGridLines) {
      p.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
      p.drawLine(plot.left(), y, plot.right(), y);
    }
    p.setPen(Qt::black);
    p.drawLine(plot.left() - 4, y, plot.left(), y);
    if (!(YAxis.Max > YAxis.Min)) break;
  }
  const double xRange = XAxis.Max - XAxis.Min;
  const double xStep = XStep(plot, fm);
  for (double v = std::ceil(XAxis.Min / xStep) * xStep; xRange > 0 && v <= XAxis.Max; v += xStep) {
    const int x = int(std::lround(xs(v)));
    if (appearance.ShowGridLines) {
      p.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
      p.drawLine(x, plot.top(), x, plot.bottom());
    }
    p.setPen(Qt::black);
    p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
  }
  p.setPen(Qt::black);
  // drawRect paints one pixel more than the rectangle's size each way, so it is made smaller to
  // stay on the plot's edge.
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  for (const Label& l : AxisLabels(size, fm)) {
    if (l.upright) {
      p.save();
      // Turning by -90 degrees about the box's lower left corner makes the text run upwards, so
      // width and height change places in the rectangle it is drawn in.
      p.translate(l.box.left(), l.box.bottom() + 1);
      p.rotate(-90);
      p.drawText(QRect(0, 0, l.box.height(), l.box.width()), Qt::AlignCenter, l.text);
      p.restore();
    } else {
      p.drawText(l.box, Qt::AlignCenter, l.text);
    }
  }
}

void XYGraph::DrawData(QPainter& p, const QRect& plot) const {
  // Nothing drawn from the data leaves the plot's frame.
  p.setClipRect(plot);
  for (const Line& line : lines_) {
    const int y = int(std::lround(YScale(YAxis, plot)(line.y)));
    // A line outside the Y range is left out, not moved to the edge.
    if (y < plot.top() || y > plot.bottom()) continue;
    p.setPen(QPen(line.colour, 1));
    p.drawLine(plot.left(), y, plot.right(), y);
  }
  for (const Series& s : series_)
    if (s.active) DrawSeries(p, plot, s);
}

void XYGraph::DrawSeries(QPainter& p, const QRect& plot, const Series& s) const {
  const Scale xs = XScale(XAxis, plot), ys = YScale(YAxis, plot);
  // The points in view and one on each side, so lines reach the edges.
  size_t first = size_t(std::lower_bound(s.x.begin(), s.x.end(), XAxis.Min) - s.x.begin());
  // upper_bound takes in a point exactly at Max. With points at 1, 2, 3 and so on and a view of
  // 10..20, the two steps below widen the run to 9..21.
  size_t last = size_t(std::upper_bound(s.x.begin(), s.x.end(), XAxis.Max) - s.x.begin());
  if (first > 0) --first;
  if (last < s.x.size()) ++last;
  // True for an empty series, which has nothing to draw.
  if (first >= last) return;
  p.setPen(QPen(s.colour, 1));
  QPointF previous;
  for (size_t i = first; i < last; ++i) {
    const QPointF point(xs(s.x[i]), ys(s.y[i]));
    if (i > first) p.drawLine(previous, point);
    previous = point;
  }
  if (!s.showMarks) return;
  const double half = s.markSize / 2.0;
  for (size_t i = first; i < last; ++i) {
    // The neighbours outside the view serve the lines alone and get no mark.
    if (s.x[i] < XAxis.Min || s.x[i] > XAxis.Max) continue;
    const QPointF point(xs(s.x[i]), ys(s.y[i]));
    p.fillRect(QRectF(point.x() - half, point.y() - half, s.markSize, s.markSize), s.colour);
  }
}

std::vector<XYGraph::Label> XYGraph::ValueLabels(const QSize& size, const QFontMetrics& fm) const {
  std::vector<Label> placed;
  if (!appearance.ShowValues) return placed;
  const QRect plot = PlotRect(size);
  // What the data draws, as ink to keep the labels off.
  QImage ink(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, and stray pixels would count as ink.
  ink.fill(Qt::transparent);
  {
    QPainter p(&ink);
    // The same drawing as on the screen, so the ink lies exactly where the curves, marks and lines
    // will be.
    DrawData(p, plot);
  }
  const InkCount count(ink);
  // Inside the plot's frame, with room for the gap (a chart smaller than
  // its margins has a plot reaching out of it: only the chart counts).
  const QRect inside = plot.adjusted(1 + kLabelGap, 1 + kLabelGap, -1 - kLabelGap, -1 - kLabelGap)
                           .intersected(ink.rect().adjusted(kLabelGap, kLabelGap, -kLabelGap, -kLabelGap));
  const Scale xs = XScale(XAxis, plot), ys = YScale(YAxis, plot);
  // Backwards, so that the series painted last, on top of the others, gets the first choice of
  // places.
  for (auto s = series_.rbegin(); s != series_.rend(); ++s) {
    if (!s->active) continue;
    const size_t first = size_t(std::lower_bound(s->x.begin(), s->x.end(), XAxis.Min) - s->x.begin());
    const size_t last = size_t(std::upper_bound(s->x.begin(), s->x.end(), XAxis.Max) - s->x.begin());
    // The distance from the point to its label: marks of size 6 give 3 + 2 + 1 = 6, no marks give
    // 3.
    const int off = (s->showMarks ? s->markSize / 2 : 0) + kLabelGap + 1;
    for (size_t i = first; i < last; ++i) {
      const QString text = Number(s->y[i]);
      const QSize box(fm.horizontalAdvance(text) + 2, fm.height());
      const QPoint at(int(std::lround(xs(s->x[i]))), int(std::lround(ys(s->y[i]))));
      // Above right, above left, below right, below left, above, below.
      const QPoint corners[] = {{at.x() + off, at.y() - off - box.height()},
                                {at.x() - off - box.width(), at.y() - off - box.height()},
                                {at.x() + off, at.y() + off},
                                {at.x() - off - box.width(), at.y() + off},
                                {at.x() - box.width() / 2, at.y() - off - box.height()},
                                {at.x() - box.width() / 2, at.y() + off}};
      for (const QPoint& corner : corners) {
        const QRect r(corner, box);
        if (!inside.contains(r) || Overlaps(r, placed)) continue;
        // The box is widened by the gap here too; inside was made smaller by as much, so the count
        // stays within the image.
        if (count.In(r.adjusted(-kLabelGap, -kLabelGap, kLabelGap, kLabelGap)) != 0) continue;
        placed.push_back({r, text});
        // The first free place is taken. A point with none of the six free goes without a label.
        break;
      }
    }
  }
  return placed;
}

void XYGraph::mouseDoubleClickEvent(QMouseEvent* e) {
  QWidget::mouseDoubleClickEvent(e);
  emit doubleClicked();
}

void XYGraph::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  // Sent for each mouse button, in the widget's own coordinates, which is what PixelToX expects.
  emit mouseReleased(e->position().toPoint());
}
