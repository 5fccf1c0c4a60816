// The data-rate analyser window Ttunef: a chart of a Flivoer file's bytes
// per second (or per frame) frame by frame with a one-second average and
// CD-ROM reference lines, a scroll bar over the frames, a status bar whose
// panels zoom and close, a legend, and the options menu (zoom, toggles,
// mode, copy values or graph, print). One window exists at a time; the main
// window keeps it and closes it when the workbench closes. The numbers come
// from the core (analysis.h).
#pragma once
#include <QAction>
#include <QWidget>
#include <string>

#include "analysis.h"

class QFrame;
class QGroupBox;
class QMenu;
class QPrinter;
class QScrollBar;
class Workbench;
class XYGraph;

// The status bar: six panels, the first as wide as the window allows; a
// left click names the panel under the mouse. Right clicks reach the window's
// pop-up menu.
class TuneStatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit TuneStatusBar(QWidget* parent);
  // The first panel gets width, or the width its text needs when that is
  // more (the other panels move right).
  void SetFirstWidth(int width);
  // The panel under a horizontal position (0..5), -1 beyond the last.
  int PanelAt(int x) const;
  // The left edge of a panel.
  int PanelLeft(int panel) const;
  // The width each panel's text needs in the bar's font.
  int TextWidth(int panel) const;

 signals:
  void panelClicked(int panel);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int widths_[6] = {202, 65, 70, 90, 50, 50};
};

class Ttunef : public QWidget {
  Q_OBJECT
 public:
  // wb gives the help topic; it may be null (tests).
  explicit Ttunef(Workbench* wb);
  ~Ttunef() override;

  // Loads a file (name as written on a command line: quotes removed, ".fvo"
  // added without an extension). Shows "Error loading Flivoer file." and
  // returns false on failure.
  bool LoadAnalysisFile(const std::string& name);

  // The mode for every analyser window of the process.
  static RateMode Mode() { return mode_; }
  static void ResetMode() { mode_ = RateMode::BytesPerSecond; }

  XYGraph* chart() const { return chart_; }
  QScrollBar* scrollBar() const { return scroll_; }
  TuneStatusBar* statusBar() const { return status_; }
  QGroupBox* legend() const { return legend_; }
  QMenu* optionsMenu() const { return menu_; }
  const FrameRates& rates() const { return rates_; }
  int visible() const { return visible_; }
  const std::string& fileName() const { return name_; }
  // The item of the options menu with this object name.
  QAction* item(const char* name) const;

  // The menu's actions.
  void ZoomIn();
  void ZoomOut();
  void ZoomDefault();
  void CopyGraph();
  void CopyValues();
  void PrintGraph();
  // Draws the window's client area scaled to fit the printer's page.
  void PrintTo(QPrinter& printer);
  // Double click at the last mouse position: the frame's size and rate.
  void ShowFrameInfo();
  // Sets the visible frame count (at least 2) and the X range.
  void SetVisibleCount(int n);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildMenu();
  void BuildLegend();
  // The plot ends left of the legend while the legend is shown, so that
  // the legend covers no data.
  void KeepPlotOffLegend();
  bool LoadFrameSizes();
  void DrawReferenceLines();
  void ScrollChanged(int position);
  void StatusClicked(int panel);
  void SwitchMode();
  void ShowMenuAt(QPoint globalPos);
  int WindowWidth() const;

  static RateMode mode_;
  Workbench* wb_;
  QFrame* panel_ = nullptr;
  XYGraph* chart_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  TuneStatusBar* status_ = nullptr;
  QGroupBox* legend_ = nullptr;
  QMenu* menu_ = nullptr;
  std::string name_;
  FrameRates rates_;
  int visible_ = 2;
  int lastMouseX_ = 0;
  int plotRightMargin_ = 0;  // the chart's own, without the legend
  bool scrollHeld_ = false;
};
