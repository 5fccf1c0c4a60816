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
//     "Averages" and the one-second average of every frame ("%.6f"), and ends;
//   analyser_show --bench FILE
//     times the load, the first draw of the chart and one scroll step with
//     its draw (median of 5 each), and a draw with every frame in view.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "messform.h"
#include "tune.h"
#include "xygraph.h"

namespace {

// Median milliseconds of five runs of work.
double Median5(const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[2];
}

int Bench(const char* file) {
  Ttunef* w = nullptr;
  const double load = Median5([&] {
    delete w;
    w = new Ttunef(nullptr);
    if (!w->LoadAnalysisFile(file)) std::exit(1);
  });
  QImage image(w->chart()->size(), QImage::Format_RGB32);
  auto draw = [&] {
    QPainter p(&image);
    w->chart()->Render(p, image.rect());
  };
  const double first = Median5(draw);
  int position = 1;
  const double scroll = Median5([&] {
    w->scrollBar()->setValue(++position);
    draw();
  });
  w->SetVisibleCount(int(w->rates().frameCount));
  const double all = Median5(draw);
  std::printf("%u frames: load %.2f ms, first draw %.3f ms, scroll step %.3f ms (%d frames in view), "
              "draw with every frame in view %.2f ms\n",
              w->rates().frameCount, load, first, scroll, DefaultVisibleCount(508), all);
  delete w;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--bench") == 0) return Bench(argv[2]);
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
