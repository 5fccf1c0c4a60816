/*
 * Builds a page of buttons in four titled groups, with a row for exit and help below them, and
 * passes every click on to the Workbench. Tab changes and the exit are posted with RequestAction,
 * while the system information and help buttons call their Workbench methods directly. The page
 * itself keeps no state beyond its widgets.
 */
#include "mainform.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "workbench.h"

// Adds the form to the page's layout, which also makes the page its parent. A page without a
// layout gets one with no margins, so that the form reaches the edges; an existing layout keeps
// its settings.
void EmbedTabForm(QWidget* page, TabForm* form) {
  auto* layout = page->layout();
  if (!layout) {
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(form);
}

QPushButton* Tmainform::AddButton(const char* name, const QString& caption) {
  // The form is the first parent; adding the button to a group's layout later hands it to that
  // group box.
  auto* b = new QPushButton(caption, this);
  b->setObjectName(name);
  return b;
}

Tmainform::Tmainform(QWidget* page, Workbench& wb) : TabForm(page), wb_(wb) {
  setObjectName("mainform");
  // Without this a child widget does not paint its own Window colour, and the palette set below
  // would not show.
  setAutoFillBackground(true);
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(192, 192, 192));
  setPalette(silver);

  // Asking for a tab stores its number; the main window switches on its
  // next tick, after this handler has returned.
  auto ask = [this](QPushButton* b, int tab) {
    // The tab number is captured by value because the click comes long after the constructor's
    // locals are gone.
    connect(b, &QPushButton::clicked, this, [this, tab] { wb_.RequestAction(tab); });
  };
  struct Group {
    const char* title;
    std::vector<QPushButton*> buttons;
  };
  flivo_ = AddButton("flivo", "Flivo (compress) a graphics file");
  auto* mix = AddButton("mix", "Mix sound into a Flivoer file");
  auto* play = AddButton("play", "Playback a Flivoer file");
  auto* script = AddButton("script", "Use the FlivoScript environment");
  auto* flivofr = AddButton("flivofr", "Change a Flivoer file frame rate");
  auto* picout = AddButton("picout", "Convert a graphics file");
  auto* sndout = AddButton("sndout", "Convert a sound file");
  auto* cmdline = AddButton("cmdline", "Use the Flivoer command line");
  auto* sysinfo = AddButton("sysinfo", "View your system information");
  exit_ = AddButton("exit", "E&xit");
  auto* help = AddButton("help", "&Help");
  auto* how = AddButton("how", "Ho&w do I...?");

  ask(flivo_, 1);
  ask(mix, 2);
  ask(play, 3);
  ask(script, 4);
  ask(picout, 5);
  ask(sndout, 6);
  ask(cmdline, 7);
  connect(flivofr, &QPushButton::clicked, this, [this] {
    // Raised before the request, so the flag is already set when the main window acts on the
    // stored tab number.
    wb_.frameRateRequest = true;
    wb_.RequestAction(kTabMixer);
  });
  connect(sysinfo, &QPushButton::clicked, this, [this] { wb_.RunCommand("", "QORSIW"); });
  connect(exit_, &QPushButton::clicked, this, [this] { wb_.RequestAction(kTagClose); });
  connect(help, &QPushButton::clicked, this, [this] { wb_.ShowCurrentHelp(); });
  connect(how, &QPushButton::clicked, this, [this] { wb_.ShowHowToHelp(); });

  const Group groups[] = {{" &Compression Options: ", {flivo_, mix}},
                          {" &Playback Options: ", {play, script, flivofr}},
                          {" &Utility Options: ", {picout, sndout, cmdline}},
                          {" &Support Options: ", {sysinfo}}};
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 4; ++i) {
    auto* box = new QGroupBox(groups[i].title, this);
    auto* column = new QVBoxLayout(box);
    for (auto* b : groups[i].buttons) column->addWidget(b);
    // The groups hold between one and three buttons; the stretch keeps them at the top of boxes of
    // equal height.
    column->addStretch();
    // Fills the grid row by row: group 2, the utilities, goes to row 1, column 0.
    grid->addWidget(box, i / 2, i % 2);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(exit_);
  bottom->addWidget(help);
  bottom->addWidget(how);
  bottom->addStretch();
  auto* picture = new QLabel("Flivoer", this);
  picture->setObjectName("picture");
  QFont big = picture->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  big.setItalic(true);
  picture->setFont(big);
  bottom->addWidget(picture);
  // Row 2 lies below both rows of groups and spans their two columns.
  grid->addLayout(bottom, 2, 0, 1, 2);
}

QWidget* Tmainform::FocusControl() { return flivo_; }
