// Shows the analyser window on a file, as the "fvotune" command does, for
// the checks run from scripts. Message forms are answered at once, their
// text going to stderr; exit status 1 when the file does not load.
//
//   analyser_show FILE
//     shows the window, prints "plot <left> <top> <width> <height> ymax <n>"
//     (the chart's plot area in window pixels and its Y-axis end) and runs
//     until the window is closed (Esc);
//   analyser_show --values [--per-frame] FILE
//     prints what the window's Copy Values puts on the clipboard, then
//     "Averages" and the one-second average of every frame ("%.6f"), and ends.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "messform.h"
#include "tune.h"
#include "xygraph.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bool values = false, perFrame = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
    values |= std::strcmp(argv[arg], "--values") == 0;
    perFrame |= std::strcmp(argv[arg], "--per-frame") == 0;
  }
  if (arg != argc - 1) return 2;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget())) {
      std::fprintf(stderr, "%s\n", form->findChild<QLabel*>("prompt")->text().toUtf8().constData());
      form->findChild<QPushButton*>("cancel")->click();
    }
  });
  answer.start(20);

  auto* w = new Ttunef(nullptr);
  if (perFrame) w->item("ShowAs1")->trigger();
  if (!w->LoadAnalysisFile(argv[arg])) {
    delete w;
    return 1;
  }
  if (values) {
    w->item("CopyValues1")->trigger();
    std::fputs(QGuiApplication::clipboard()->text().toUtf8().constData(), stdout);
    std::printf("Averages\n");
    for (double v : w->chart()->series(0).y) std::printf("%.6f\n", v);
    delete w;
    return 0;
  }
  w->show();
  const QRect plot = w->chart()->PlotRect().translated(w->chart()->mapTo(w, QPoint(0, 0)));
  std::printf("plot %d %d %d %d ymax %.0f\n", plot.left(), plot.top(), plot.width(), plot.height(),
              w->chart()->YAxis.Max);
  std::fflush(stdout);
  return app.exec();
}
