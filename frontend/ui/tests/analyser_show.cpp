// Shows the analyser window on a file, as the "fvotune" command does, for
// the screenshot check under Xvfb. Prints the chart's geometry in window
// pixels and its Y axis ("plot <left> <top> <width> <height> ymax <n>"),
// then runs until the window is closed (Esc). Exit status 1 when the file
// does not load.
#include <QApplication>
#include <cstdio>

#include "tune.h"
#include "xygraph.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  auto* w = new Ttunef(nullptr);
  if (!w->LoadAnalysisFile(argv[1])) {
    delete w;
    return 1;
  }
  w->show();
  const QRect plot = w->chart()->PlotRect().translated(w->chart()->mapTo(w, QPoint(0, 0)));
  std::printf("plot %d %d %d %d ymax %.0f\n", plot.left(), plot.top(), plot.width(), plot.height(),
              w->chart()->YAxis.Max);
  std::fflush(stdout);
  return app.exec();
}
