#include "xygraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Maps axis values onto a pixel span; a zero or reversed range puts every
// value at the span's start.
struct Scale {
  double min, max, from, length;
  double operator()(double v) const {
    const double range = max - min;
    if (!(range > 0)) return from;
    return from + (v - min) / range * length;
  }
};

Scale XScale(const XYGraph::Axis& a, const QRect& plot) {
  return {a.Min, a.Max, double(plot.left()), double(plot.width() - 1)};
}
// Y grows upwards: the bottom row is Min.
Scale YScale(const XYGraph::Axis& a, const QRect& plot) {
  return {a.Min, a.Max, double(plot.bottom()), -double(plot.height() - 1)};
}

// A step of 1, 2 or 5 times a power of ten giving at most about eight ticks.
double NiceStep(double range) {
  if (!(range > 0)) return 1;
  const double raw = range / 8;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return std::max(1.0, m * power);
  return std::max(1.0, 10 * power);
}

QString Number(double v) { return QString::number(v, 'f', 0); }

}  // namespace

bool XYGraph::Series::ValueAt(double at, double* value) const {
  const auto it = std::lower_bound(x.begin(), x.end(), at);
  if (it == x.end() || *it != at) return false;
  *value = y[size_t(it - x.begin())];
  return true;
}

XYGraph::XYGraph(QWidget* parent, int seriesCount) : QWidget(parent), series_(size_t(seriesCount)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void XYGraph::SetPlotting(bool on) {
  plotting_ = on;
  if (on) update();
}

void XYGraph::ClearSeries(int index) {
  series(index).x.clear();
  series(index).y.clear();
  if (plotting_) update();
}

void XYGraph::AddPoint(int index, double x, double y) {
  series(index).x.push_back(x);
  series(index).y.push_back(y);
  if (plotting_) update();
}

void XYGraph::AddLine(int id, double y, const QColor& colour) {
  lines_.push_back({id, y, colour});
  if (plotting_) update();
}

void XYGraph::ClearLines() {
  lines_.clear();
  if (plotting_) update();
}

QRect XYGraph::PlotRect(const QSize& s) const {
  return QRect(leftMargin, topMargin, std::max(2, s.width() - leftMargin - rightMargin),
               std::max(2, s.height() - topMargin - bottomMargin));
}

double XYGraph::XToPixel(double x) const { return XScale(XAxis, PlotRect())(x); }
double XYGraph::YToPixel(double y) const { return YScale(YAxis, PlotRect())(y); }

double XYGraph::PixelToX(int px) const {
  const QRect plot = PlotRect();
  const double range = XAxis.Max - XAxis.Min;
  if (!(range > 0) || plot.width() < 2) return XAxis.Min;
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
  DrawAxes(p, plot);
  // Nothing drawn from the data leaves the plot's frame.
  p.setClipRect(plot);
  for (const Line& line : lines_) {
    const int y = int(std::lround(YScale(YAxis, plot)(line.y)));
    if (y < plot.top() || y > plot.bottom()) continue;
    p.setPen(QPen(line.colour, 1));
    p.drawLine(plot.left(), y, plot.right(), y);
  }
  std::vector<QRect> labels;
  for (const Series& s : series_)
    if (s.active) DrawSeries(p, plot, s, labels);
  p.restore();
}

void XYGraph::DrawAxes(QPainter& p, const QRect& plot) const {
  const Scale xs = XScale(XAxis, plot), ys = YScale(YAxis, plot);
  const QFontMetrics fm = p.fontMetrics();
  p.setPen(Qt::black);
  p.drawText(QRect(plot.left(), 0, plot.width(), plot.top()), Qt::AlignCenter, appearance.GraphTitle);
  // Y ticks from Min in steps of StepSize (one tick at Min for a zero step).
  const double yStep = YAxis.StepSize > 0 ? YAxis.StepSize : std::max(1.0, YAxis.Max - YAxis.Min);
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
    p.drawText(QRect(0, y - fm.height() / 2, plot.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               Number(v));
    if (!(YAxis.Max > YAxis.Min)) break;
  }
  // X ticks on whole numbers.
  const double xRange = XAxis.Max - XAxis.Min;
  const double xStep = XAxis.StepSize > 1 ? XAxis.StepSize : NiceStep(xRange);
  for (double v = std::ceil(XAxis.Min / xStep) * xStep; xRange > 0 && v <= XAxis.Max; v += xStep) {
    const int x = int(std::lround(xs(v)));
    if (appearance.ShowGridLines) {
      p.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
      p.drawLine(x, plot.top(), x, plot.bottom());
    }
    p.setPen(Qt::black);
    p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
    p.drawText(QRect(x - 40, plot.bottom() + 5, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, Number(v));
  }
  p.setPen(Qt::black);
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  p.drawText(QRect(plot.left(), plot.bottom() + 5 + fm.height(), plot.width(), fm.height() + 4), Qt::AlignCenter,
             XAxis.Title);
  p.save();
  p.translate(2, plot.top() + plot.height() / 2);
  p.rotate(-90);
  p.drawText(QRect(-plot.height() / 2, 0, plot.height(), fm.height()), Qt::AlignCenter, YAxis.Title);
  p.restore();
}

void XYGraph::DrawSeries(QPainter& p, const QRect& plot, const Series& s, std::vector<QRect>& labels) const {
  const Scale xs = XScale(XAxis, plot), ys = YScale(YAxis, plot);
  // The points in view and one on each side, so lines reach the edges.
  size_t first = size_t(std::lower_bound(s.x.begin(), s.x.end(), XAxis.Min) - s.x.begin());
  size_t last = size_t(std::upper_bound(s.x.begin(), s.x.end(), XAxis.Max) - s.x.begin());
  if (first > 0) --first;
  if (last < s.x.size()) ++last;
  if (first >= last) return;
  p.setPen(QPen(s.colour, 1));
  QPointF previous;
  for (size_t i = first; i < last; ++i) {
    const QPointF point(xs(s.x[i]), ys(s.y[i]));
    if (i > first) p.drawLine(previous, point);
    previous = point;
  }
  const double half = s.markSize / 2.0;
  for (size_t i = first; i < last; ++i) {
    if (s.x[i] < XAxis.Min || s.x[i] > XAxis.Max) continue;
    const QPointF point(xs(s.x[i]), ys(s.y[i]));
    if (s.showMarks) p.fillRect(QRectF(point.x() - half, point.y() - half, s.markSize, s.markSize), s.colour);
    if (appearance.ShowValues) {
      // Above and right of the point, or left of it at the plot's right
      // edge, kept below the top; left out where it would cover another.
      const QString text = Number(s.y[i]);
      const QFontMetrics fm = p.fontMetrics();
      QRect box(0, 0, fm.horizontalAdvance(text) + 2, fm.height());
      box.moveBottomLeft(QPoint(int(point.x() + half + 1), int(point.y() - half - 1)));
      if (box.right() > plot.right()) box.moveRight(int(point.x() - half - 1));
      if (box.top() < plot.top()) box.moveTop(plot.top());
      if (std::none_of(labels.begin(), labels.end(), [&](const QRect& r) { return r.intersects(box); })) {
        labels.push_back(box);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        p.setPen(QPen(s.colour, 1));
      }
    }
  }
}

void XYGraph::mouseDoubleClickEvent(QMouseEvent* e) {
  QWidget::mouseDoubleClickEvent(e);
  emit doubleClicked();
}

void XYGraph::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  emit mouseReleased(e->position().toPoint());
}
