// The Scriptor tab: a list page to pick a script and run or edit it, and an
// editor page to write one, save it and run it with the script player. The
// editor's lines, name, modified flag, page and caret stay in the
// workbench's kept script while another tab is shown; the list's
// directory, file and filter and the last find and goto texts are kept in
// [FlivoScript].
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "editform.h"
#include "host.h"
#include "paths.h"
#include "qtext.h"
#include "scripttab.h"
#include "toolforms.h"
#include "workbench.h"

namespace {

// These equal the order of the addTab calls in the constructor and are also kept in
// keptScript.page, so the pages, the constants and the kept value must agree.
constexpr int kListPage = 0, kEditPage = 1;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then press
  // the focused or next one.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

Tscriptform::Tscriptform(QWidget* page, Workbench& wb, WorkbenchHost& host)
    : TabForm(page),
      wb_(wb),
      host_(host),
      browser_(this, "script"),
      scripttab_(new QTabWidget(this)),
      scriptline_(new QLabel(this)),
      timer_(new QTimer(this)) {
  setObjectName("scriptform");
  FlivoScriptSettings& s = wb_.settings.FlivoScript;
  scripttab_->setObjectName("scripttab");

  // Page 0: the file browser and how to use the tab.
  auto* listPage = new QWidget(scripttab_);
  auto* pick = new QGroupBox(" Highlight &FlivoScript program: ", listPage);
  auto* files = new QGridLayout(pick);
  // The list type is spelled out because the four controls have different classes, from which no
  // common pointer type could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{browser_.files, browser_.dirs, browser_.filter, browser_.drive})
    w->setParent(pick);
  files->addWidget(browser_.files, 0, 0);
  files->addWidget(browser_.dirs, 0, 1);
  files->addWidget(browser_.filter, 1, 0);
  files->addWidget(browser_.drive, 1, 1);
  auto* usage = new QGroupBox(" Using FlivoScript: ", listPage);
  auto* texts = new QVBoxLayout(usage);
  for (const char* text :
       {"To run a script, just highlight the name to the left and then click the \"Run\" button to the right.",
        "To edit or change an existing script, highlight the name to the left and click on the \"Edit\" button to "
        "the right.",
        "Finally, to create your own, new scripts, just click on the \"New\" button to the right."}) {
    auto* label = new QLabel(text, usage);
    label->setWordWrap(true);
    texts->addWidget(label);
  }
  texts->addStretch();
  auto* listLayout = new QHBoxLayout(listPage);
  listLayout->addWidget(pick, 3);
  listLayout->addWidget(usage, 2);
  scripttab_->addTab(listPage, "Script Handling");

  // Page 1: the editor with its menu.
  auto* editPage = new QWidget(scripttab_);
  // The editor is handed the find and goto fields of the settings themselves; FormClose does not
  // store them.
  memo_ = new EditorMemo(editPage, wb_, host_, "scriptmemo", "scriptmenu", s.FindText, s.GotoLine, editPage);
  memo_->AddItem("HelpOnCommand", "Help on Current Command", "Ctrl+F1", [this] { HelpOnCommand(); });
  scriptmemo()->setToolTip("Right click for edit options.");
  // Lets eventFilter see the editor's keys before the editor does, which the Esc handling needs.
  scriptmemo()->installEventFilter(this);
  auto* editLayout = new QVBoxLayout(editPage);
  editLayout->setContentsMargins(2, 2, 2, 2);
  editLayout->addWidget(scriptmemo());
  scripttab_->addTab(editPage, "Edit - Untitled");

  auto* options = new QGroupBox(" FlivoScript Options: ", this);
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(scripttab_);

  scriptrun_ = MakeButton(this, "scriptrun", "&Run");
  scriptedit_ = MakeButton(this, "scriptedit", "&Edit");
  scriptnew_ = MakeButton(this, "scriptnew", "&New");
  saveas_ = MakeButton(this, "saveas", "Save &As");
  auto* back = MakeButton(this, "back", "Back to &Main");
  auto* help = MakeButton(this, "help", "&Help");
  auto* how = MakeButton(this, "how", "Ho&w do I...?");
  connect(scriptrun_, &QPushButton::clicked, this, [this] { scriptrunClick(); });
  connect(scriptedit_, &QPushButton::clicked, this, [this] { scripteditClick(); });
  connect(scriptnew_, &QPushButton::clicked, this, [this] { scriptnewClick(); });
  connect(saveas_, &QPushButton::clicked, this, [this] { saveasClick(); });
  connect(back, &QPushButton::clicked, this, [this] { wb_.RequestAction(kTabMain); });
  connect(help, &QPushButton::clicked, this, [this] { wb_.ShowCurrentHelp(); });
  connect(how, &QPushButton::clicked, this, [this] { wb_.ShowHowToHelp(); });
  scriptline_->setObjectName("scriptline");
  scriptline_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {scriptrun_, scriptedit_, scriptnew_, saveas_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(scriptline_);
  for (QPushButton* b : {back, help, how}) buttons->addWidget(b);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(options, 1);
  layout->addLayout(buttons);

  timer_->setObjectName("Timer");
  timer_->setInterval(1);
  connect(timer_, &QTimer::timeout, this, [this] { TimerTimer(); });
  // This connection is made while pageDepth_ still holds PageChanged back, so opening the kept
  // page below does not run it too early.
  connect(scripttab_, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  // A file can be activated only on the list page, so this takes the branch of scriptrunClick that
  // runs the listed file.
  connect(browser_.files, &FileListView::fileActivated, this, [this] { scriptrunClick(); });
  browser_.files->model().onChange = [this] { SelectionChanged(); };

  // FormCreate: the file controls, then the kept script with its caret,
  // the kept page (the page change held back) and that page's handling.
  browser_.filter->model().SetFilter(kScriptFilter);
  // The script filter is set just before, since the stored s.Filter is an index into its entries.
  RestoreFileControls(browser_.files->model(), browser_.dirs->model(), browser_.drive->model(),
                      browser_.filter->model(), s.Filename, s.Directory, s.Filter, wb_.toolDir, wb_.commandDir);
  const Workbench::KeptScript& kept = wb_.keptScript;
  memo_->ForgetLine();
  // The text goes in before the caret, because loading lines replaces the document and would lose
  // a position set earlier.
  SetText({kept.lines, kept.modified});
  QTextCursor caret = scriptmemo()->textCursor();
  // The kept position is limited to the text at hand: with 10 characters, a kept 25 becomes 10,
  // the end of the text, and a negative one becomes 0.
  caret.setPosition(std::clamp(kept.caret, 0, int(scriptmemo()->toPlainText().size())));
  scriptmemo()->setTextCursor(caret);
  // Only noted here, as the editor has no final size during construction; TimerTimer scrolls to
  // the caret on a later tick.
  pendingCaret_ = caret.position();
  // Any kept value other than the editor page opens the list page.
  scripttab_->setCurrentIndex(kept.page == kEditPage ? kEditPage : kListPage);
  // Ends the hold on PageChanged. The call that follows is made by hand because the tab widget
  // emits no signal if the kept page was already the current one, and the buttons, timer and focus
  // still need their first setup.
  --pageDepth_;
  PageChanged();
}

QPlainTextEdit* Tscriptform::scriptmemo() const { return memo_->text(); }
QMenu* Tscriptform::scriptmenu() const { return memo_->popup(); }

// Save and run calls receive the folder the list shows, not the process's current directory.
std::string Tscriptform::ListDir() const { return browser_.files->model().directory; }

// A copy for the core functions to work on. The button handlers follow one pattern: take Text(),
// let the call change it, then give it back with SetText, so the core never touches the editor
// itself.
ScriptText Tscriptform::Text() const { return {memo_->Lines(), scriptmemo()->document()->isModified()}; }

// The text and the modified flag into the editor; the lines only when they
// changed, so that the caret and the undo steps stay.
void Tscriptform::SetText(const ScriptText& text) {
  if (text.lines != memo_->Lines()) memo_->Load(text.lines);
  // Set after the lines, as loading text into a document resets its modified flag.
  scriptmemo()->document()->setModified(text.modified);
  // The caption is built from wb_.keptScript.name, so a call that renames the script must have
  // stored the new name before SetText runs.
  scripttab_->setTabText(kEditPage, Q(EditPageCaption(wb_.keptScript.name)));
}

void Tscriptform::ShowEditor() {
  scripttab_->setCurrentIndex(kEditPage);
  // Changing the page already moves the focus through PageChanged, but not if the editor page was
  // showing before, so the focus is set here as well.
  scriptmemo()->setFocus();
}

void Tscriptform::FormClose() {
  FlivoScriptSettings& s = wb_.settings.FlivoScript;
  RememberFileControls(browser_.files->model(), s.Filename, s.Directory);
  s.Filter = browser_.filter->model().index;
  // The script's name is not written here, because it lives in keptScript all along. Unsaved text
  // is kept with its modified flag and without a question; asking belongs to CloseQuery.
  Workbench::KeptScript& kept = wb_.keptScript;
  kept.page = scripttab_->currentIndex();
  kept.modified = scriptmemo()->document()->isModified();
  kept.lines = memo_->Lines();
  kept.caret = scriptmemo()->textCursor().position();
}

bool Tscriptform::CloseQuery() {
  ScriptText text = Text();
  const bool goOn = SaveScript(wb_, text.lines, text.modified, false, ListDir());
  // Done whatever the answer was, since saving may have changed the modified flag or the name in
  // the caption.
  SetText(text);
  return goOn;
}

// An empty name asks for no particular file, unlike ShowSavedScript, which passes the script just
// saved.
void Tscriptform::RefreshFileLists() { RefreshFileList(browser_.files->model(), ""); }

QWidget* Tscriptform::FocusControl() {
  return scripttab_->currentIndex() == kEditPage ? static_cast<QWidget*>(scriptmemo()) : browser_.files;
}

// ---- buttons

void Tscriptform::scriptrunClick() {
  // The list page runs the highlighted file by name, while the editor page runs the text as it
  // stands in the editor.
  if (scripttab_->currentIndex() == kListPage) {
    RunListedScript(wb_, ListDir(), browser_.files->model().FileName());
    return;
  }
  ScriptText text = Text();
  RunEditedScript(wb_, host_, text, ListDir());
  // The run may change the text's state, for example by saving it first, so it is put back into
  // the editor.
  SetText(text);
}

void Tscriptform::scripteditClick() {
  ScriptText text = Text();
  // One button serves both pages: PageChanged captions it Save on the editor page and Edit on the
  // list page, and this test must match that caption.
  if (scripttab_->currentIndex() == kEditPage) {
    // Only a successful save refreshes the list; the false asks for a plain save, where Save As
    // passes true.
    if (SaveScriptClick(wb_, text, false, ListDir())) ShowSavedScript();
    SetText(text);
    return;
  }
  // The editor's present text goes in with its modified flag, so unsaved work is known to the call
  // before another script takes its place.
  const bool loaded = EditListedScript(wb_, host_, text, ListDir(), browser_.files->model().FileName());
  SetText(text);
  // Without a loaded script the list page stays open, so another file can be picked.
  if (loaded) ShowEditor();
}

void Tscriptform::scriptnewClick() {
  ScriptText text = Text();
  // The current text is passed for the same reason as in scripteditClick, and the editor opens
  // only if it was really cleared.
  const bool cleared = NewScript(wb_, text, ListDir());
  SetText(text);
  if (cleared) ShowEditor();
}

void Tscriptform::saveasClick() {
  ScriptText text = Text();
  // The true asks for Save As; otherwise this is the same path as the Save button.
  if (SaveScriptClick(wb_, text, true, ListDir())) ShowSavedScript();
  SetText(text);
}

// A script saved into the list's folder is listed and highlighted there;
// the list page's buttons follow it.
void Tscriptform::ShowSavedScript() { RefreshFileList(browser_.files->model(), wb_.keptScript.name); }

void Tscriptform::HelpOnCommand() {
  const QTextCursor caret = scriptmemo()->textCursor();
  // A selection wins over the line with the caret. The selection goes through a document fragment
  // because selectedText() would return paragraph separators in place of line feeds.
  const QString text = caret.hasSelection() ? caret.selection().toPlainText() : caret.block().text();
  ShowScriptHelp(wb_, S(text));
}

// ---- pages, selection and the line indicator

void Tscriptform::PageChanged() {
  // The counter blocks calls during construction and also nested ones, should setting the focus or
  // the buttons below change the page again.
  if (pageDepth_ > 0) return;
  ++pageDepth_;
  const bool editing = scripttab_->currentIndex() == kEditPage;
  scriptline_->setVisible(editing);
  scriptedit_->setText(editing ? "&Save" : "&Edit");
  saveas_->setEnabled(editing);
  if (editing) {
    // The list page may have left both buttons disabled for want of a selected file, but the
    // editor's text can be run and saved without one.
    scriptrun_->setEnabled(true);
    scriptedit_->setEnabled(true);
    timer_->start();
    scriptmemo()->setFocus();
  } else {
    // The list page is already current at this point, so SelectionChanged passes its own page test
    // and sets Run and Edit.
    SelectionChanged();
    // The line indicator is hidden on the list page, so nothing needs the ticks there.
    timer_->stop();
    browser_.files->setFocus();
  }
  --pageDepth_;
}

// On the list page Run and Edit need a selected script.
void Tscriptform::SelectionChanged() {
  // On the editor page Run and Save stay enabled whatever the list does. Without the page test,
  // the refresh after a save could disable them when no file is highlighted.
  if (BusyCounter() > 0 || scripttab_->currentIndex() != kListPage) return;
  const bool selected = !browser_.files->model().FileName().empty();
  scriptrun_->setEnabled(selected);
  scriptedit_->setEnabled(selected);
}

void Tscriptform::TimerTimer() {
  if (pendingCaret_ != 0) {
    // Scrolls to the restored caret once, now that the form has been laid out; clearing
    // pendingCaret_ keeps later ticks from pulling the view back while the user scrolls.
    scriptmemo()->ensureCursorVisible();
    pendingCaret_ = 0;
    timer_->setInterval(250);
  }
  memo_->ShowLine(scriptline_);
}

// Esc in the editor goes back to the Main tab.
bool Tscriptform::eventFilter(QObject* watched, QEvent* e) {
  if (watched == scriptmemo() && e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    // Only Esc by itself counts; with Shift, Ctrl or Alt the key goes on to the editor.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      wb_.RequestAction(kTabMain);
      // Returning true ends the event here, so neither the editor nor the form handles this Esc
      // again.
      return true;
    }
  }
  // Everything else, including events of other watched objects, is left to the base class.
  return TabForm::eventFilter(watched, e);
}
