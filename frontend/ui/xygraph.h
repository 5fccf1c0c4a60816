// A small X-Y chart drawn with QPainter: point series addressed by index,
// two axes with their ranges, steps and titles, a graph title, optional grid
// lines and value labels, horizontal lines across the plot, and conversion
// of a horizontal pixel to an X value. Only the X range in view is drawn, so
// the cost of a paint follows the visible points, not the series' length.
// No text covers another: an axis label or a value label that would
// overlap one placed before it is left out, and value labels sit only on
// the plot's background, clear of lines and marks.
// While Plotting is off, changes are collected without repainting.
#pragma once
#include <QColor>
#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <vector>

class QPainter;

class XYGraph : public QWidget {
  Q_OBJECT
 public:
  struct Axis {
    double Min = 0, Max = 1, StepSize = 0.2;
    QString Title;
  };
  struct Appearance {
    bool ShowGridLines = false, ShowValues = false;
    QString GraphTitle;
  };
  // A series' points in the order added, with increasing X.
  struct Series {
    std::vector<double> x, y;
    QColor colour = Qt::red;
    bool active = true;
    bool showMarks = true;
    int markSize = 5;
    // The Y value of the point at x, false when there is none.
    bool ValueAt(double at, double* value) const;
  };

  explicit XYGraph(QWidget* parent = nullptr, int seriesCount = 2);

  // Off: changes pile up; on: one repaint.
  void SetPlotting(bool on);
  bool Plotting() const { return plotting_; }

  Series& series(int index) { return series_[size_t(index)]; }
  const Series& series(int index) const { return series_[size_t(index)]; }
  void ClearSeries(int index);
  void AddPoint(int index, double x, double y);

  Axis XAxis, YAxis;
  Appearance appearance;
  int leftMargin = 80, bottomMargin = 45, topMargin = 24, rightMargin = 14;

  // Horizontal lines across the plot.
  void AddLine(int id, double y, const QColor& colour);
  void ClearLines();
  struct Line {
    int id;
    double y;
    QColor colour;
  };
  const std::vector<Line>& Lines() const { return lines_; }

  // The plotting area inside a widget of the given size.
  QRect PlotRect(const QSize& size) const;
  QRect PlotRect() const { return PlotRect(size()); }
  // Axis value <-> pixel within the widget (a zero range maps to the bottom
  // or left edge).
  double XToPixel(double x) const;
  double YToPixel(double y) const;
  double PixelToX(int px) const;

  // Draws the whole chart into target (the widget, an image, a printer page).
  void Render(QPainter& p, const QRect& target) const;

  // A text and the box it is drawn in, in the chart's own pixels.
  struct Label {
    QRect box;
    QString text;
    bool upright = false;  // read from the bottom up (the Y axis' title)
  };
  // The titles and the tick labels of both axes that are drawn: those
  // inside the chart that overlap no label placed before them.
  std::vector<Label> AxisLabels(const QSize& size, const QFontMetrics& fm) const;
  // With ShowValues: the values drawn beside their points, each inside the
  // plot on its background (no line, mark or other label under it); the
  // series drawn last is labelled first. Points with no such place get none.
  std::vector<Label> ValueLabels(const QSize& size, const QFontMetrics& fm) const;

 signals:
  void doubleClicked();
  void mouseReleased(QPoint pos);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void DrawAxes(QPainter& p, const QSize& size) const;
  // The horizontal lines and every active series, clipped to the plot.
  void DrawData(QPainter& p, const QRect& plot) const;
  // A series' lines and marks inside the plot.
  void DrawSeries(QPainter& p, const QRect& plot, const Series& s) const;
  // The X tick step: the axis' own step, or a step of 1, 2 or 5 times a
  // power of ten whose labels fit between their ticks.
  double XStep(const QRect& plot, const QFontMetrics& fm) const;

  bool plotting_ = true;
  std::vector<Series> series_;
  std::vector<Line> lines_;
};
