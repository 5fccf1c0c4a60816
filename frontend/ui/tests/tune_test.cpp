// The analyser window and its chart under QTest on the offscreen platform:
// the chart's axis mapping, lines and zero range; loading, the menu with its
// shortcuts and check marks, zoom, scroll, status-bar clicks, the mode kept
// for the next window, double clicks, copying, printing, resizing, keys, and
// the one window of the workbench with its failures.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "bytes/bytes.h"
#include "messform.h"
#include "topwin.h"
#include "tune.h"
#include "ui_support.h"
#include "xygraph.h"

namespace {

// A Flivoer header and its size table (nothing else is read).
std::vector<uint8_t> Movie(int32_t rateCode, const std::vector<uint32_t>& sizes) {
  std::vector<uint8_t> b(104, 0);
  std::copy_n("FVO2", 4, b.begin());
  PutLE32(&b[12], uint32_t(sizes.size()));
  PutLE32(&b[16], uint32_t(rateCode));
  for (uint32_t s : sizes) AppendLE32(b, s);
  return b;
}

void WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Answers the next message form with OK and keeps its text.
void AnswerNextMessage(QString* text) {
  QTimer::singleShot(50, [text] {
    auto* form = qobject_cast<Tmessform*>(QApplication::activeModalWidget());
    QVERIFY(form);
    *text = form->findChild<QLabel*>("prompt")->text();
    form->findChild<QPushButton*>("cancel")->click();
  });
}

// Where the left button releases and then double clicks on the chart.
void DoubleClickAt(XYGraph* chart, int x) {
  const QPoint at(x, chart->height() / 2);
  QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, at);
}

// A chart of that size showing X from 1 to xMax and Y from 0 to yMax.
void SizeAndRanges(XYGraph& g, const QSize& size, double xMax, double yMax, double yStep) {
  g.resize(size);
  g.XAxis.Min = 1;
  g.XAxis.Max = xMax;
  g.YAxis.Max = yMax;
  g.YAxis.StepSize = yStep;
}

// Where the chart's texts overlap each other, the data or the legend
// (legend: in the chart's pixels, empty when hidden); empty when nowhere.
QStringList LabelFaults(XYGraph* chart, const QRect& legend) {
  QStringList faults;
  const QRect plot = chart->PlotRect();
  if (legend.intersects(plot)) faults << "the legend covers the plot";
  const auto values = chart->ValueLabels(chart->size(), chart->fontMetrics());
  auto labels = chart->AxisLabels(chart->size(), chart->fontMetrics());
  for (const auto& v : values)
    if (!plot.adjusted(1, 1, -1, -1).contains(v.box)) faults << "value " + v.text + " leaves the plot";
  labels.insert(labels.end(), values.begin(), values.end());
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].box.intersects(legend)) faults << labels[i].text + " under the legend";
    if (!chart->rect().contains(labels[i].box)) faults << labels[i].text + " leaves the chart";
    for (size_t j = i + 1; j < labels.size(); ++j)
      if (labels[i].box.adjusted(-1, -1, 1, 1).intersects(labels[j].box))
        faults << labels[i].text + " touches " + labels[j].text;
  }
  // Under each value only background: the chart drawn without values is
  // white there (no line, mark or reference line).
  const bool shown = chart->appearance.ShowValues;
  chart->appearance.ShowValues = false;
  QImage image(chart->size(), QImage::Format_RGB32);
  {
    QPainter p(&image);
    chart->Render(p, image.rect());
  }
  chart->appearance.ShowValues = shown;
  for (const auto& v : values)
    for (int y = v.box.top(); y <= v.box.bottom(); ++y)
      for (int x = v.box.left(); x <= v.box.right(); ++x)
        if (image.pixelColor(x, y) != QColor(Qt::white)) {
          faults << "value " + v.text + " covers the data";
          y = v.box.bottom(), x = v.box.right();
        }
  return faults;
}

}  // namespace

class TuneTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  std::vector<uint32_t> sizes_;

  std::unique_ptr<Ttunef> Open(const QString& name = "clip.fvo") {
    auto w = std::make_unique<Ttunef>(nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->LoadAnalysisFile(Path(name).toStdString())) return nullptr;
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get())) return nullptr;
    return w;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    for (uint32_t i = 0; i < 60; ++i) sizes_.push_back(4000 + 400 * (i % 7));
    WriteFile(Path("clip.fvo"), Movie(-6667, sizes_));
    WriteFile(Path("other clip.fvo"), Movie(66, {100, 200, 300}));
    WriteFile(Path("notime.fvo"), Movie(0, {100, 200, 300}));
    WriteFile(Path("bad.fvo"), {'F', 'V', 'O', '1'});
    WriteFile(Path("empty.fvo"), Movie(66, {}));
    SetUpUiTestEnvironment(dir_.path());
  }
  void init() { Ttunef::ResetMode(); }

  // ---- the chart widget

  void chartMapsAxesOntoThePlot() {
    XYGraph g;
    g.resize(481, 280);
    const QRect plot = g.PlotRect();
    QCOMPARE(plot.left(), 80);
    QCOMPARE(plot.bottom(), 280 - 45 - 1);
    g.XAxis.Min = 11;
    g.XAxis.Max = 21;
    g.YAxis.Min = 0;
    g.YAxis.Max = 1000;
    QCOMPARE(g.XToPixel(11), double(plot.left()));
    QCOMPARE(g.XToPixel(21), double(plot.right()));
    QCOMPARE(g.YToPixel(0), double(plot.bottom()));
    QCOMPARE(g.YToPixel(1000), double(plot.top()));
    QCOMPARE(g.PixelToX(plot.left()), 11.0);
    QCOMPARE(g.PixelToX(plot.right()), 21.0);
    QVERIFY(std::abs(g.PixelToX(int(g.XToPixel(16))) - 16) < 0.05);
  }

  void chartDrawsLinesAndAZeroRange() {
    XYGraph g;
    SizeAndRanges(g, QSize(300, 200), 10, 400, 80);
    g.AddLine(1, 100, Qt::blue);
    g.AddLine(2, 300, Qt::green);
    QImage image(g.size(), QImage::Format_RGB32);
    {
      QPainter p(&image);
      g.Render(p, image.rect());
    }
    const int x = g.PlotRect().center().x();
    QCOMPARE(image.pixelColor(x, int(std::lround(g.YToPixel(100)))), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(x, int(std::lround(g.YToPixel(300)))), QColor(Qt::green));
    g.ClearLines();
    QVERIFY(g.Lines().empty());
    // Zero ranges on both axes draw without dividing by zero.
    g.YAxis.Max = 0;
    g.YAxis.StepSize = 0;
    g.XAxis.Max = 1;
    g.AddPoint(0, 1, 0);
    QPainter p(&image);
    g.Render(p, image.rect());
    QCOMPARE(g.YToPixel(5), double(g.PlotRect().bottom()));
    QCOMPARE(g.PixelToX(200), 1.0);
  }

  void chartPaintsOnlyWhilePlotting() {
    XYGraph g;
    double v = 0;
    g.SetPlotting(false);
    g.AddPoint(1, 1, 10);
    g.AddPoint(1, 2, 20);
    QVERIFY(g.series(1).ValueAt(2, &v));
    QCOMPARE(v, 20.0);
    QVERIFY(!g.series(1).ValueAt(3, &v));
    QVERIFY(!g.Plotting());
    g.SetPlotting(true);
    QVERIFY(g.Plotting());
  }

  // ---- the window

  void loadShowsTheFile() {
    auto w = Open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("Flivo Analyze: clip.fvo"));
    QCOMPARE(w->chart()->appearance.GraphTitle, QString("clip.fvo"));
    QCOMPARE(w->chart()->YAxis.Title, QString("Bytes Per Second"));
    QCOMPARE(w->chart()->XAxis.Title, QString("Frames"));
    QCOMPARE(w->chart()->series(1).y.size(), size_t(60));
    QCOMPARE(w->chart()->series(1).colour, QColor(Qt::red));
    QCOMPARE(w->chart()->series(0).colour, QColor(Qt::yellow));
    QCOMPARE(w->visible(), 14);
    QCOMPARE(w->chart()->XAxis.Min, 1.0);
    QCOMPARE(w->chart()->XAxis.Max, 15.0);
    QCOMPARE(w->chart()->Lines().size(), size_t(1));
    QCOMPARE(w->chart()->Lines()[0].id, 1);
    QCOMPARE(w->chart()->Lines()[0].y, 240000.0);
    QCOMPARE(w->chart()->YAxis.Max, 240000.0);
    QCOMPARE(w->chart()->YAxis.StepSize, 48000.0);
    QVERIFY(!w->legend()->isVisible());
    // Without an extension ".fvo" is added; quotes are removed.
    QVERIFY(w->LoadAnalysisFile(("\"" + Path("other clip") + "\"").toStdString()));
    QCOMPARE(w->fileName(), Path("other clip.fvo").toStdString());
    QCOMPARE(w->windowTitle(), QString("Flivo Analyze: other clip.fvo"));
  }

  void menuHoldsEveryItem() {
    auto w = Open();
    QVERIFY(w);
    struct Item {
      const char* caption;
      const char* key;
      int checked;  // -1: no check mark
    } items[] = {{"Close", "", -1},
                 {nullptr, nullptr, 0},
                 {"Zoom In", "Ctrl+I", -1},
                 {"Zoom Out", "Ctrl+O", -1},
                 {"Zoom Default", "Ctrl+D", -1},
                 {nullptr, nullptr, 0},
                 {"Show Legend", "Ctrl+L", 0},
                 {"Show Values", "Ctrl+V", 0},
                 {"Show Grid", "Ctrl+G", 0},
                 {"Show 1 Second Ave.", "Ctrl+A", 1},
                 {"Show 2x CD-ROM", "Ctrl+F2", 1},
                 {"Show 4x CD-ROM", "Ctrl+F4", 0},
                 {"Show 1x CD-ROM", "Ctrl+F1", 0},
                 {"Show as Bytes Per Frame", "Ctrl+S", -1},
                 {nullptr, nullptr, 0},
                 {"Copy Graph", "", -1},
                 {"Copy Values", "Ctrl+C", -1},
                 {"Print Graph...", "Ctrl+P", -1}};
    const auto actions = w->optionsMenu()->actions();
    QCOMPARE(actions.size(), qsizetype(std::size(items)));
    for (int i = 0; i < actions.size(); ++i) {
      const Item& it = items[i];
      if (!it.caption) {
        QVERIFY(actions[i]->isSeparator());
        continue;
      }
      QCOMPARE(actions[i]->text(), QString(it.caption));
      QCOMPARE(actions[i]->shortcut(), QKeySequence(it.key));
      QCOMPARE(actions[i]->isCheckable(), it.checked >= 0);
      if (it.checked >= 0) QCOMPARE(actions[i]->isChecked(), it.checked == 1);
    }
  }

  void shortcutsToggle() {
    auto w = Open();
    QVERIFY(w);
    w->activateWindow();
    QTest::keyClick(w.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(w->legend()->isVisible());
    QVERIFY(w->item("ShowLegend1")->isChecked());
    QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(w->chart()->appearance.ShowValues);
    QTest::keyClick(w.get(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(w->chart()->appearance.ShowGridLines);
    QTest::keyClick(w.get(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(!w->chart()->series(0).active);
    QVERIFY(!w->item("ShowAverage1")->isChecked());
    // The reference lines: 2x off, 4x and 1x on; the axis follows the top line.
    QTest::keyClick(w.get(), Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(w->chart()->Lines().empty());
    QTest::keyClick(w.get(), Qt::Key_F4, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_F1, Qt::ControlModifier);
    QCOMPARE(w->chart()->Lines().size(), size_t(2));
    QCOMPARE(w->chart()->Lines()[0].id, 3);
    QCOMPARE(w->chart()->Lines()[0].colour, QColor(0, 255, 255));
    QCOMPARE(w->chart()->Lines()[1].id, 2);
    QCOMPARE(w->chart()->YAxis.Max, 480000.0);
    QTest::keyClick(w.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!w->legend()->isVisible());
  }

  void zoomScrollAndStatusBar() {
    auto w = Open();
    QVERIFY(w);
    QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(w->visible(), 10);
    QCOMPARE(w->chart()->XAxis.Max, 11.0);
    QCOMPARE(w->scrollBar()->maximum(), 50);
    QCOMPARE(w->scrollBar()->pageStep(), 9);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w->visible(), 13);
    QTest::keyClick(w.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(w->visible(), 14);
    // Scrolling moves the range; a zoom near the end moves it back.
    w->scrollBar()->setValue(40);
    QCOMPARE(w->chart()->XAxis.Min, 40.0);
    QCOMPARE(w->chart()->XAxis.Max, 54.0);
    for (int i = 0; i < 3; ++i) w->ZoomOut();
    QCOMPARE(w->visible(), 33);
    QCOMPARE(w->chart()->XAxis.Max, 60.0);
    QCOMPARE(w->chart()->XAxis.Min, 27.0);
    QCOMPARE(w->scrollBar()->value(), 27);
    // Far out: every frame from 1; far in: 2 frames.
    for (int i = 0; i < 5; ++i) w->ZoomOut();
    QCOMPARE(w->chart()->XAxis.Min, 1.0);
    QCOMPARE(w->chart()->XAxis.Max, 60.0);
    for (int i = 0; i < 20; ++i) w->ZoomIn();
    QCOMPARE(w->visible(), 2);
    // Status-bar panels: Zoom Out, Zoom In, Zoom Default, the first (nothing), Close.
    // Each panel holds its whole text, the first one too.
    for (int i = 0; i < 5; ++i)
      QVERIFY2(w->statusBar()->PanelLeft(i + 1) - w->statusBar()->PanelLeft(i) >= w->statusBar()->TextWidth(i),
               qPrintable(QString("panel %1").arg(i)));
    auto click = [&](int panel) {
      QTest::mouseClick(w->statusBar(), Qt::LeftButton, Qt::NoModifier, QPoint(w->statusBar()->PanelLeft(panel) + 10, 5));
    };
    click(2);
    QCOMPARE(w->visible(), 3);
    click(1);
    QCOMPARE(w->visible(), 2);
    click(3);
    QCOMPARE(w->visible(), 14);
    click(0);
    QCOMPARE(w->visible(), 14);
    QVERIFY(w->isVisible());
    click(4);
    QVERIFY(!w->isVisible());
  }

  void resizingKeepsFramesPerPixel() {
    auto w = Open();
    QVERIFY(w);
    w->resize(1008, 600);
    QCOMPARE(w->visible(), 28);
    QCOMPARE(w->scrollBar()->width(), 1008 + 8 - 22);
    QCOMPARE(w->statusBar()->width(), 1006);
    QCOMPARE(w->statusBar()->geometry().bottom(), 600 - 3);
    QCOMPARE(w->statusBar()->PanelAt(1008 - 298 - 1), 0);
    QCOMPARE(w->statusBar()->PanelAt(1008 - 298), 1);
    QCOMPARE(w->legend()->geometry().right(), 1008 - 26 - 1);
    QCOMPARE(w->scrollBar()->geometry().bottom(), w->statusBar()->y() - 6);
  }

  // Values and legend on a dense 150-frame movie in both modes, at the
  // default zoom, with every frame in view and in a larger window: every
  // text stands apart from the others and off the data, and the legend
  // covers no part of the plot. Then axis labels on a cramped chart.
  void labelsStayApartAndOffTheData() {
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < 150; ++i) sizes.push_back(i % 7 == 5 ? 41000 + 37 * i : 2000 + (i * 7919) % 9000);
    WriteFile(Path("dense.fvo"), Movie(-6667, sizes));
    auto w = Open("dense.fvo");
    QVERIFY(w);
    w->item("ShowValues1")->trigger();
    w->item("ShowLegend1")->trigger();
    XYGraph* chart = w->chart();
    for (int mode = 0; mode < 2; ++mode) {
      for (const char* view : {"default zoom", "every frame", "larger window"}) {
        if (view[0] == 'e') w->SetVisibleCount(150);
        if (view[0] == 'l') w->resize(900, 600);
        QApplication::processEvents();
        const QRect legend(chart->mapFrom(w.get(), w->legend()->pos()), w->legend()->size());
        const QString where = QString("mode %1, %2: ").arg(mode).arg(view);
        const QStringList faults = LabelFaults(chart, legend);
        QVERIFY2(faults.isEmpty(), qPrintable(where + faults.join("; ")));
        if (view[0] == 'd')
          QVERIFY2(chart->ValueLabels(chart->size(), chart->fontMetrics()).size() >= 3, qPrintable(where));
      }
      w->resize(500, 344);
      w->ZoomDefault();
      w->item("ShowAs1")->trigger();
    }
    // Many frames and a tall axis in a small chart: labels are left out.
    XYGraph small;
    SizeAndRanges(small, QSize(260, 130), 20000, 1000000, 100000);
    small.appearance.GraphTitle = "a_rather_long_file_name_of_a_movie_that_fills_the_title.fvo";
    small.YAxis.Title = "Bytes Per Second";
    QVERIFY2(LabelFaults(&small, QRect()).isEmpty(), qPrintable(LabelFaults(&small, QRect()).join("; ")));
    QVERIFY(small.AxisLabels(small.size(), small.fontMetrics()).size() >= 5);
    // Smaller than its margins, with values: nothing is placed outside it.
    small.resize(60, 40);
    small.appearance.ShowValues = true;
    for (int i = 1; i <= 20000; i += 500) small.AddPoint(1, i, i * 25);
    QVERIFY(LabelFaults(&small, QRect()).isEmpty());
  }

  // Bytes per frame: the axis title, the item's caption, the values and
  // the reference line; the mode stays for the next window.
  void modeSwitchReloadsAndStays() {
    auto w = Open();
    QVERIFY(w);
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w->chart()->YAxis.Title, QString("Bytes Per Frame"));
    QCOMPARE(w->item("ShowAs1")->text(), QString("Show as Bytes Per Second"));
    QCOMPARE(w->chart()->series(1).y[1], double(sizes_[1]));
    QVERIFY(std::abs(w->chart()->Lines()[0].y - 16000.8) < 1e-6);
    QCOMPARE(w->chart()->YAxis.Max, 16000.0);
    auto next = Open();
    QVERIFY(next);
    QCOMPARE(next->chart()->YAxis.Title, QString("Bytes Per Frame"));
    QCOMPARE(next->item("ShowAs1")->text(), QString("Show as Bytes Per Second"));
    QTest::keyClick(next.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Ttunef::Mode(), RateMode::BytesPerSecond);
    QCOMPARE(next->chart()->YAxis.Title, QString("Bytes Per Second"));
  }

  void doubleClickShowsTheFrame() {
    auto w = Open();
    QVERIFY(w);
    XYGraph* chart = w->chart();
    QString text;
    AnswerNextMessage(&text);
    DoubleClickAt(chart, int(std::ceil(chart->XToPixel(3))) + 1 - 5);
    const FrameRates& r = w->rates();
    QCOMPARE(text, QString::fromStdString(FrameInfoText(r, 3)));
    QVERIFY(text.startsWith("Frame: 3  Size: "));
    // Left of frame 1 (X below 1) and right of the last frame: nothing.
    w->SetVisibleCount(100);
    bool shown = false;
    QTimer::singleShot(100, [&] {
      if (auto* form = QApplication::activeModalWidget()) {
        shown = true;
        form->close();
      }
    });
    DoubleClickAt(chart, chart->PlotRect().left() - 40);
    DoubleClickAt(chart, chart->PlotRect().right() + 30);
    QTest::qWait(150);
    QVERIFY(!shown);
  }

  void copyAndPrint() {
    auto w = Open();
    QVERIFY(w);
    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);
    const QString values = QGuiApplication::clipboard()->text();
    QCOMPARE(values, QString::fromStdString(CopyValuesText(w->rates())));
    QVERIFY(values.startsWith("Flivoer file: " + Path("clip.fvo") + "\r\n\r\nFrame\tSize\tBytes per Second\r\n1\t"));
    QCOMPARE(values.count("\r\n"), 3 + 60);
    w->CopyGraph();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), w->size());
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path("graph.pdf"));
    w->PrintTo(printer);
    QFile pdf(Path("graph.pdf"));
    QVERIFY(pdf.size() > 1000);
  }

  void keysOpenTheMenuAndClose() {
    auto w = Open();
    QVERIFY(w);
    QTest::keyClick(w.get(), Qt::Key_Space);
    QTRY_VERIFY(w->optionsMenu()->isVisible());
    const QPoint expected = w->mapToGlobal(QPoint(w->width() / 2, w->height() / 4));
    QCOMPARE(w->optionsMenu()->pos(), expected);
    w->optionsMenu()->hide();
    QTest::keyClick(w.get(), Qt::Key_Return);
    QTRY_VERIFY(w->optionsMenu()->isVisible());
    w->optionsMenu()->hide();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
  }

  void notimeFileHasNoLines() {
    auto w = Open("notime.fvo");
    QVERIFY(w);
    QVERIFY(w->chart()->Lines().empty());
    QCOMPARE(w->chart()->YAxis.Max, 500.0);
    QCOMPARE(w->chart()->series(1).y[2], 300.0);
  }

  // A movie without frames loads; zooming, scrolling and drawing stay sound.
  void emptyMovieDraws() {
    auto w = Open("empty.fvo");
    QVERIFY(w);
    w->ZoomIn();
    w->ZoomOut();
    w->scrollBar()->setValue(w->scrollBar()->maximum());
    QCOMPARE(w->grab().size(), w->size());
    QCOMPARE(w->rates().frameCount, 0u);
  }

  // ---- in the workbench: one window, failures, closed with the workbench

  void workbenchKeepsOneWindow() {
    auto top = OpenTopwin(dir_.path());
    QVERIFY(top);
    QString text;
    AnswerNextMessage(&text);
    QVERIFY(!top->RunAnalyser(Path("bad.fvo").toStdString()));
    QCOMPARE(text, QString("Error loading Flivoer file."));
    QVERIFY(!top->analyser());
    AnswerNextMessage(&text);
    QVERIFY(!top->RunAnalyser(Path("missing").toStdString()));
    QVERIFY(!top->analyser());

    QVERIFY(top->RunAnalyser(Path("clip.fvo").toStdString()));
    QPointer<Ttunef> first = top->analyser();
    QVERIFY(first && first->isVisible());
    QVERIFY(top->RunAnalyser(Path("other clip.fvo").toStdString()));
    QCOMPARE(top->analyser(), first.data());
    QCOMPARE(first->windowTitle(), QString("Flivo Analyze: other clip.fvo"));
    // A failed load closes the window that was open.
    AnswerNextMessage(&text);
    QVERIFY(!top->RunAnalyser(Path("bad.fvo").toStdString()));
    QVERIFY(!first);
    QVERIFY(!top->analyser());

    // F1 opens the window's help page; closing forgets the window.
    QVERIFY(top->RunAnalyser(Path("clip.fvo").toStdString()));
    QTest::keyClick(top->analyser(), Qt::Key_F1);
    QVERIFY(top->helpBrowser());
    QVERIFY(top->helpBrowser()->source().toString().endsWith("1117.html"));
    QTest::keyClick(top->analyser(), Qt::Key_Escape);
    QTRY_VERIFY(!top->analyser());
    // The command word: echoed, the name taken from the command directory,
    // one window; a failed load closes it.
    Workbench& wb = top->workbench();
    wb.RunCommand(dir_.path().toStdString(), "FvoTune \"other clip\"");
    QVERIFY(top->analyser());
    QCOMPARE(top->analyser()->fileName(), Path("other clip.fvo").toStdString());
    bool echoed = false;
    for (const auto& line : wb.History()) echoed |= line.find("FvoTune \"other clip\"") != std::string::npos;
    QVERIFY(echoed);
    first = top->analyser();
    wb.RunCommand("", "fvotune clip.fvo");
    QCOMPARE(top->analyser(), first.data());
    QCOMPARE(first->fileName(), Path("clip.fvo").toStdString());
    AnswerNextMessage(&text);
    wb.RunCommand("", "fvotune bad");
    QCOMPARE(text, QString("Error loading Flivoer file."));
    QTRY_VERIFY(!first);
    QVERIFY(!top->analyser());
    // The workbench closes the window when it closes itself.
    QVERIFY(top->RunAnalyser(Path("clip.fvo").toStdString()));
    first = top->analyser();
    top->close();
    QTRY_VERIFY(!first);
  }
};

QTEST_MAIN(TuneTest)
#include "tune_test.moc"
