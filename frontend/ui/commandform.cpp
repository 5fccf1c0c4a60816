/*
 * Takes a command line from the user, hands it to the workbench and shows the workbench's history.
 * The history lives in the workbench; the memo is a copy that ShowHistory rebuilds whole, so text
 * put straight into the memo would not last. The entry's special keys are caught in eventFilter
 * before the line edit sees them. Recall and the typing handler share one static position, which
 * outlives the form.
 */
#include "commandform.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "fileops.h"
#include "host.h"
#include "paths.h"
#include "qtext.h"
#include "settings.h"
#include "workbench.h"

// Returned by reference so that callers move the position in place. It belongs to the process, so
// two forms would share it, and it may be stale when the list has changed; Recall checks it before
// use.
uint16_t& RecallIndex() {
  static uint16_t index = 0;
  return index;
}

Tcommandform::Tcommandform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : TabForm(page), wb_(wb), host_(host) {
  setObjectName("commandform");
  auto* entryGroup = new QGroupBox(" Enter a specific command to run:  ", this);
  commandtorun = new QLineEdit(entryGroup);
  commandtorun->setObjectName("commandtorun");
  commandtorun->setToolTip("Right click for command options.");
  commandtorun->setContextMenuPolicy(Qt::CustomContextMenu);
  auto add = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    return b;
  };
  runbtn = add("runbtn", "&Run Specific");
  runbtn->setDefault(true);
  // The entry starts empty without a textChanged signal, so the button has to be disabled by hand
  // here.
  runbtn->setEnabled(false);
  auto* how = add("how", "Ho&w do I...?");
  auto* help = add("help", "&Help");
  backbtn = add("backbtn", "Back to &Main");
  auto* batch = add("newbatch", "&New Batch");

  auto* historyGroup = new QGroupBox(" Command History: ", this);
  commandhistory = new QPlainTextEdit(historyGroup);
  commandhistory->setObjectName("commandhistory");
  commandhistory->setReadOnly(true);
  commandhistory->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Listings (dir, type) line up in columns only in a fixed-pitch font.
  commandhistory->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  commandhistory->setBackgroundRole(QPalette::Button);
  commandhistory->setToolTip("Right click for command history options.");
  commandhistory->setContextMenuPolicy(Qt::CustomContextMenu);
  commandhistory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  histmenu = new QMenu(this);
  histmenu->setObjectName("histmenu");
  auto* copy = histmenu->addAction("&Copy", QKeySequence("Ctrl+C"), commandhistory, &QPlainTextEdit::copy);
  copy->setObjectName("copy");
  histmenu->addAction("Clear &History", QKeySequence("Ctrl+H"), this, [this] { ClearHistory(); })
      ->setObjectName("clearhistory");
  histmenu->addSeparator();
  histmenu->addAction("Save &As", QKeySequence("Ctrl+A"), this, [this] { SaveHistoryAs(); })
      ->setObjectName("saveas");
  commandmenu = new QMenu(this);
  commandmenu->setObjectName("commandmenu");
  commandmenu->addAction("Recent &Commands", QKeySequence("Ctrl+C"), this, [this] { RecentCommands(); })
      ->setObjectName("recentcommands");
  commandmenu->addAction("Recen&t Directories", QKeySequence("Ctrl+T"), this, [this] { RecentDirectories(); })
      ->setObjectName("recentdirs");
  // The menus' short cuts work while their control has the focus.
  for (QAction* a : histmenu->actions()) a->setShortcutContext(Qt::WidgetShortcut);
  for (QAction* a : commandmenu->actions()) a->setShortcutContext(Qt::WidgetShortcut);
  // A widget shortcut fires only for a widget that holds the action, so the menu's actions are
  // added to the memo as well. This is also what lets Ctrl+C stand for Copy here and for Recent
  // Commands in the entry.
  commandhistory->addActions(histmenu->actions());
  commandtorun->addActions(commandmenu->actions());

  auto* entryRow = new QHBoxLayout(entryGroup);
  entryRow->addWidget(commandtorun);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {runbtn, how, help, backbtn, batch}) buttons->addWidget(b);
  auto* historyBox = new QVBoxLayout(historyGroup);
  historyBox->addWidget(commandhistory);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(entryGroup);
  v->addLayout(buttons);
  v->addWidget(historyGroup, 1);

  // textEdited comes from the user's typing and not from setText, so a recalled line keeps the
  // position while a typed change restarts recall at entry 0. textChanged comes in both cases,
  // which keeps the Run button right after a recall too.
  connect(commandtorun, &QLineEdit::textEdited, this, [] { RecallIndex() = 0; });
  connect(commandtorun, &QLineEdit::textChanged, this,
          [this](const QString& t) { runbtn->setEnabled(!t.trimmed().isEmpty()); });
  connect(commandtorun, &QLineEdit::returnPressed, this, [this] {
    if (runbtn->isEnabled()) Run();
  });
  connect(commandtorun, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { commandmenu->popup(commandtorun->mapToGlobal(p)); });
  connect(commandhistory, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { histmenu->popup(commandhistory->mapToGlobal(p)); });
  connect(runbtn, &QPushButton::clicked, this, [this] { Run(); });
  connect(how, &QPushButton::clicked, this, [this] { wb_.ShowHowToHelp(); });
  connect(help, &QPushButton::clicked, this, [this] { wb_.ShowCurrentHelp(); });
  connect(backbtn, &QPushButton::clicked, this, [this] { wb_.RequestAction(kTabMain); });
  connect(batch, &QPushButton::clicked, this, [this] { wb_.RunCommand("", "Edit"); });
  commandtorun->installEventFilter(this);
  commandhistory->installEventFilter(this);
  ShowHistory();
}

QWidget* Tcommandform::FocusControl() { return commandtorun; }

// Merges a burst of changes: if 50 lines arrive before the event loop runs again, the first call
// queues the rebuild and the other 49 return at once. The flag drops before ShowHistory, so a
// change made from then on queues a new rebuild. With the form as the timer's context, the call is
// dropped if the form is gone.
void Tcommandform::HistoryChanged() {
  if (historyDirty_) return;
  historyDirty_ = true;
  QTimer::singleShot(0, this, [this] {
    historyDirty_ = false;
    ShowHistory();
  });
}

void Tcommandform::ShowHistory() {
  std::string text;
  const auto& lines = wb_.History();
  for (size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between the lines and not after the last, so the memo gets no empty line at its
    // end.
    if (i) text += '\n';
    text += lines[i];
  }
  commandhistory->setPlainText(Q(text));
  // setPlainText puts the caret back at the top; scrolling to the maximum brings the newest lines
  // into view.
  commandhistory->verticalScrollBar()->setValue(commandhistory->verticalScrollBar()->maximum());
}

void Tcommandform::Run() {
  commandtorun->setFocus();
  // The former value is put back instead of false, so a Run nested inside RunCommand leaves the
  // flag set for the outer one.
  const bool saved = wb_.commandTabFlag;
  wb_.commandTabFlag = true;
  wb_.RunCommand("", commandtorun->text().toStdString());
  wb_.commandTabFlag = saved;
  commandtorun->clear();
}

void Tcommandform::ClearHistory() {
  // This empties the workbench's own list. The memo is not touched here and follows at the next
  // ShowHistory.
  wb_.History().clear();
  wb_.ShowPrompt();
  commandtorun->setFocus();
}

void Tcommandform::SaveHistoryAs() {
  OutputNameRequest r;
  r.caption = "Save Command History:";
  r.prompt = " Save As: ";
  r.okCaption = "&Save";
  r.filter = "Text files (*.Txt)|*.TXT|All files (*.*)|*.*";
  r.initialName = AppendBackslash(wb_.commandDir) + "untitled.txt";
  r.mode = kOutAskOverwrite;
  r.helpContext = 1090;
  const std::string name = host_.AskOutputName(r);
  // An empty name ends the save without writing and without a message.
  if (name.empty()) return;
  if (!WriteLinesFile(name, wb_.History())) host_.ShowError("Error saving to " + name);
}

// The list chooser over one of the recent lists; the chosen line or "".
std::string Tcommandform::ChooseRecent(const char* prompt, const char* caption,
                                       const std::vector<std::string>& items, int helpContext) {
  ListRequest r;
  r.prompt = prompt;
  r.caption = caption;
  r.items = items;
  r.helpContext = helpContext;
  return host_.ChooseFromList(r);
}

void Tcommandform::RecentCommands() {
  const std::string chosen = ChooseRecent(" Select a recently used command: ", "List of Recent Commands:",
                                          wb_.recentCommands, 1086);
  if (chosen.empty()) return;
  // The command is only placed in the entry, caret at its end, so that it can be changed before it
  // is run.
  commandtorun->setText(Q(chosen));
  commandtorun->setCursorPosition(static_cast<int>(commandtorun->text().size()));
}

void Tcommandform::RecentDirectories() {
  const std::string chosen = ChooseRecent(" Select a recently used directory: ", "List of Recent Directories:",
                                          wb_.recentDirs, 1100);
  // Unlike a recent command, a chosen directory is acted on at once, through the same runner as a
  // typed line.
  if (!chosen.empty()) wb_.RunCommand("", "CD " + chosen);
}

// The position names the entry to show next, not the one on show. With three commands and position
// 0, repeated Up shows entries 0, 1, 2 and then 0 again; repeated Down from 0 shows 0, 2, 1. The
// text is selected, so typing replaces it.
void Tcommandform::Recall(bool older) {
  const auto& recent = wb_.recentCommands;
  if (recent.empty()) return;
  uint16_t& index = RecallIndex();
  // The list may have become shorter since the position was kept; starting over at 0 keeps the
  // subscript in range.
  if (index >= recent.size()) index = 0;
  commandtorun->setText(Q(recent[index]));
  commandtorun->selectAll();
  // Adding 1u widens the sum beyond 16 bits, so the comparison still holds at position 65535.
  if (older) index = index + 1u >= recent.size() ? 0 : index + 1;
  else index = index == 0 ? static_cast<uint16_t>(recent.size() - 1) : index - 1;
}

// Serves Esc from the tab's other controls, such as the buttons; the entry and the memo have their
// Esc taken in eventFilter.
void Tcommandform::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    backbtn->click();
    return;
  }
  TabForm::keyPressEvent(e);
}

// Returning true swallows the event; what falls through goes to TabForm's filter and then to the
// control.
bool Tcommandform::eventFilter(QObject* watched, QEvent* e) {
  if (watched == commandtorun) {
    // Ctrl+C is the entry's own copy key; here it is "Recent &Commands":
    // claimed before the entry takes it, acted on at the key press.
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
      // Both event types carry a QKeyEvent, so the cast holds. Accepting the override makes Qt
      // deliver the key as a plain press instead of firing the menu action, so the list opens
      // once.
      auto* key = static_cast<QKeyEvent*>(e);
      if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_C)) {
        key->accept();
        if (e->type() == QEvent::KeyPress) RecentCommands();
        return true;
      }
    }
    // There is no return here, since the entry still needs the event to show its caret. The memo
    // moves to its end only on the first focus, so later visits keep the user's place in it.
    if (e->type() == QEvent::FocusIn) {
      backbtn->setAutoDefault(false);
      if (firstEntry_) {
        firstEntry_ = false;
        commandhistory->moveCursor(QTextCursor::End);
        commandhistory->ensureCursorVisible();
      }
    }
    if (e->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(e);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        Recall(key->key() == Qt::Key_Up);
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        // Esc works in two stages: the first press empties the entry, and a press on an empty
        // entry leaves the tab.
        if (!commandtorun->text().isEmpty()) commandtorun->clear();
        else wb_.RequestAction(kTabMain);
        return true;
      }
    }
  } else if (watched == commandhistory) {
    // The memo leaves the tab when Esc is released. The press is swallowed further down, because
    // it would otherwise travel up to keyPressEvent and click Back as well.
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      wb_.RequestAction(kTabMain);
      return true;
    }
    if (e->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(e);
      if (key->key() == Qt::Key_PageDown && key->modifiers() == Qt::ControlModifier) {
        commandhistory->moveCursor(QTextCursor::End);
        return true;
      }
      if (key->key() == Qt::Key_Escape) return true;
    }
  }
  return TabForm::eventFilter(watched, e);
}
