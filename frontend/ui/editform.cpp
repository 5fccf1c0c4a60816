/*
 * Implements a text memo with search, line jump and line display, and the dialog that loads and
 * saves its text. The dialog keeps the find and goto texts and lends them to the memo by
 * reference, while a 250 ms timer polls the caret's line for the label. The file name is the
 * workbench's editorFileName, so the caption is rebuilt from it after a step that may change it.
 * SaveStep stands before New, Open and Close, and its false result keeps the text.
 */
#include "editform.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "forms.h"
#include "host.h"
#include "fileops.h"
#include "paths.h"
#include "textfile.h"
#include "workbench.h"

namespace {

constexpr int kEditorHelp = 1104, kSaveHelp = 1088;
constexpr const char* kEditorFilter =
    "Batch files (*.fbt)|*.fbt|FlivoScript files (*.fs)|*.fs|Text files (*.txt)|*.txt|All files (*.*)|*.*";

}  // namespace

// The search starts one past the selection start because Find leaves its hit selected; starting at
// the same place would find that hit again. In "abcabc" with "ABC", start 0 gives 3, and start 3
// finds nothing from 4 on, wraps and gives 0. A sole hit is therefore found again each time.
int FindInText(const QString& text, const QString& find, int selectionStart) {
  if (find.isEmpty()) return -1;
  const QString hay = text.toLower(), needle = find.toLower();
  int at = hay.indexOf(needle, selectionStart + 1);
  if (at < 0) at = hay.indexOf(needle, 0);
  return at;
}

int GotoLinePosition(const QPlainTextEdit& memo, long long n) {
  if (n < 1 || n > memo.document()->blockCount()) return -1;
  const QTextBlock next = memo.document()->findBlockByNumber(int(n));
  if (!next.isValid()) return -1;
  return next.position() - 1;
}

// ---- the memo

EditorMemo::EditorMemo(QWidget* parent, Workbench& wb, WorkbenchHost& host, const char* memoName,
                       const char* menuName, std::string& findText, std::string& gotoText, QWidget* scope)
    : QObject(parent),
      wb_(wb),
      host_(host),
      text_(new QPlainTextEdit(parent)),
      popup_(new QMenu(parent)),
      scope_(scope),
      findText_(findText),
      gotoText_(gotoText) {
  text_->setObjectName(memoName);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setContextMenuPolicy(Qt::CustomContextMenu);
  text_->installEventFilter(this);
  popup_->setObjectName(menuName);
  // The memo handles its own editing keys; their items only show them.
  auto edit = [this](const char* name, const QString& caption, const char* keys, auto slot) {
    QAction* a = popup_->addAction(caption, this, std::move(slot));
    a->setObjectName(name);
    a->setShortcut(QKeySequence(keys));
    a->setShortcutContext(Qt::WidgetShortcut);
  };
  edit("Undo", "&Undo", "Ctrl+Z", [this] { text_->undo(); });
  edit("Cut", "Cu&t", "Ctrl+X", [this] { text_->cut(); });
  edit("Copy", "&Copy", "Ctrl+C", [this] { text_->copy(); });
  edit("Paste", "&Paste", "Ctrl+V", [this] { text_->paste(); });
  popup_->addSeparator();
  AddItem("FindText", "&Find Text", "Ctrl+F", [this] { Find(); });
  AddItem("GotoLine", "&Goto Line", "Ctrl+G", [this] { Goto(); });
  connect(text_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(text_->mapToGlobal(at)); });
}

// The action is owned by the menu and also added to the scope widget. That makes its shortcut work
// while the focus is on the scope or on a child of it, even outside the memo; the editing items
// above are in the menu alone.
QAction* EditorMemo::AddItem(const char* name, const QString& caption, const char* keys, std::function<void()> slot) {
  QAction* a = popup_->addAction(caption, this, std::move(slot));
  a->setObjectName(name);
  a->setShortcut(QKeySequence(keys));
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  scope_->addAction(a);
  return a;
}

void EditorMemo::Load(const std::vector<std::string>& lines) {
  QStringList all;
  for (const auto& l : lines) all << QString::fromStdString(l);
  text_->setPlainText(all.join('\n'));
  text_->document()->setModified(false);
}

std::vector<std::string> EditorMemo::Lines() const {
  std::vector<std::string> lines;
  const QString all = text_->toPlainText();
  // Splitting an empty text would give one empty line, so an empty memo is answered with no lines.
  // A closing line break does count: "a" and a break give "a" and "".
  if (all.isEmpty()) return lines;
  for (const QString& l : all.split('\n')) lines.push_back(l.toStdString());
  return lines;
}

void EditorMemo::Find() {
  if (!host_.AskString({"Find Text:", "Find:", "&Find Next", 1098}, findText_)) return;
  const QTextCursor caret = text_->textCursor();
  const QString find = QString::fromStdString(findText_);
  const int at = FindInText(text_->toPlainText(), find, caret.selectionStart());
  QTextCursor c = text_->textCursor();
  if (at < 0) {
    host_.ShowError("Find text was not found.");
    // A miss, which includes an empty find text, drops the selection but keeps its start, so the
    // next search begins from the same place.
    c.setPosition(c.selectionStart());
  } else {
    c.setPosition(at);
    // Moving with the anchor kept selects the hit, and its start is where the next Find goes on
    // from.
    c.setPosition(at + int(find.size()), QTextCursor::KeepAnchor);
  }
  text_->setTextCursor(c);
  text_->setFocus();
  text_->ensureCursorVisible();
}

void EditorMemo::Goto() {
  if (host_.AskString({"Goto Line Number:", "Goto:", "&Goto", 1097}, gotoText_)) {
    bool number = false;
    // Text that is no number, or too large for 64 bits, clears the flag and the caret stays where
    // it is, without a message. The focus goes back to the memo in that case too, and after a
    // cancelled prompt.
    const long long n = QString::fromStdString(gotoText_).trimmed().toLongLong(&number);
    const int p = number ? GotoLinePosition(*text_, n) : -1;
    if (p >= 0) {
      QTextCursor c = text_->textCursor();
      c.setPosition(p);
      text_->setTextCursor(c);
      text_->ensureCursorVisible();
    }
  }
  text_->setFocus();
}

void EditorMemo::ShowLine(QLabel* label) {
  if (!text_->hasFocus()) return;
  const int line = text_->textCursor().blockNumber();
  // Called on each timer tick, so an unchanged line ends here without touching the label.
  // lastLine_ starts at -1, which is no block's number, so the first tick with focus writes the
  // label.
  if (line == lastLine_) return;
  lastLine_ = line;
  label->setText(" Line: " + QString::fromStdString(FormatThousands(uint64_t(line) + 1, wb_.thousandsSeparator)));
}

bool EditorMemo::eventFilter(QObject* watched, QEvent* e) {
  if (watched == text_ && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // The modifiers must be Ctrl alone, so Ctrl+Shift+Page Down still reaches the memo.
    if (key->key() == Qt::Key_PageDown && key->modifiers() == Qt::ControlModifier) {
      text_->moveCursor(QTextCursor::End);
      return true;
    }
  }
  return QObject::eventFilter(watched, e);
}

// ---- the text editor

Teditform::Teditform(QWidget* owner, Workbench& wb, WorkbenchHost& host, const std::vector<std::string>& lines)
    : ModalForm(owner, wb, kEditorHelp), host_(host) {
  setObjectName("editform");
  resize(572, 277);

  // The form is both parent and shortcut scope, so Ctrl+F and Ctrl+G also work while a button has
  // the focus. The two strings are members, so their texts last from one prompt to the next while
  // the form lives.
  memo_ = new EditorMemo(this, wb, host, "text", "popup", findText_, gotoText_, this);
  line_ = new QLabel(" Line: 1", this);
  line_->setObjectName("line");
  auto* buttons = new QHBoxLayout;
  struct Button {
    const char* name;
    const char* caption;
  } const defs[] = {{"close", "&Close"}, {"help", "&Help"}, {"new", "&New"},
                    {"open", "&Open"},   {"save", "&Save"}, {"saveas", "Save &As"}};
  // The connections and the placement below go by position in defs: made[0] is Close and made[1]
  // is Help. A change in the table's order or length has to be carried into those indexes, this
  // size and the loop.
  QPushButton* made[6];
  for (int i = 0; i < 6; ++i) {
    made[i] = new QPushButton(defs[i].caption, this);
    made[i]->setObjectName(defs[i].name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Return could then press
    // one.
    made[i]->setAutoDefault(false);
    buttons->addWidget(made[i]);
  }
  buttons->addStretch();
  buttons->addWidget(line_);
  connect(made[0], &QPushButton::clicked, this, &QWidget::close);
  connect(made[1], &QPushButton::clicked, this, [this] { wb_.ShowCurrentHelp(); });
  connect(made[2], &QPushButton::clicked, this, [this] { NewClick(); });
  connect(made[3], &QPushButton::clicked, this, [this] { OpenClick(); });
  connect(made[4], &QPushButton::clicked, this, [this] {
    SaveStep(false);
    text()->setFocus();
  });
  connect(made[5], &QPushButton::clicked, this, [this] {
    SaveStep(true);
    text()->setFocus();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text(), 1);
  layout->addLayout(buttons);

  // At the main window's left edge + half a Help button, its top + one button height.
  if (owner) {
    const QWidget* main = owner->window();
    TakeShownSize(this);
    MoveOnScreen(this, QPoint(main->x() + made[1]->sizeHint().width() / 2, main->y() + made[1]->sizeHint().height()));
  }
  timer_ = new QTimer(this);
  timer_->setObjectName("Timer");
  timer_->setInterval(250);
  connect(timer_, &QTimer::timeout, this, [this] { memo_->ShowLine(line_); });
  timer_->start();
  Load(lines);
  text()->setFocus();
}

void Teditform::Load(const std::vector<std::string>& lines) {
  memo_->Load(lines);
  SetCaption();
}

void Teditform::SetCaption() {
  const std::string& name = wb_.editorFileName;
  setWindowTitle("Flivoer Text Editor: " + (name.empty() ? QString("Untitled") : QString::fromStdString(name)));
}

bool Teditform::SaveStep(bool saveAs) {
  bool modified = text()->document()->isModified();
  const bool goOn = wb_.SaveEditorText(wb_.editorFileName, memo_->Lines(), modified, saveAs, ".fbt",
                                       kEditorFilter, "", kSaveHelp);
  // The flag is written back after the call, so the value the save step leaves in it becomes the
  // document's state; the caption follows in case the name has changed.
  text()->document()->setModified(modified);
  SetCaption();
  return goOn;
}

void Teditform::NewClick() {
  if (SaveStep(false)) {
    text()->clear();
    text()->document()->setModified(false);
  }
  text()->setFocus();
  wb_.editorFileName.clear();
  SetCaption();
}

void Teditform::OpenClick() {
  if (SaveStep(false)) {
    OpenRequest ask;
    ask.filter = kEditorFilter;
    ask.initialName =
        wb_.editorFileName.empty() ? AppendBackslash(wb_.commandDir) + "untitled" : wb_.editorFileName;
    ask.helpContext = 1105;
    const auto names = host_.AskOpenNames(ask);
    // Only the first name is opened, and an empty list leaves everything as it was.
    const std::string name = names.empty() ? std::string() : names.front();
    std::vector<std::string> lines;
    if (!name.empty()) {
      std::string why;
      // The file is read into a local list first, so a failed read leaves the memo and the file
      // name untouched. On success the name is set before Load, which builds the caption from it.
      if (ReadTextLines(name, lines, &why)) {
        wb_.editorFileName = name;
        Load(lines);
      } else {
        host_.ShowError("Error, cannot open file: " + name + " (" + why + ")");
      }
    }
  }
  text()->setFocus();
}

// The Close button and Esc both end up here through close(), so the save step sits in one place.
// QDialog's own handler is not called: it would call reject(), which in this class calls close()
// again.
void Teditform::closeEvent(QCloseEvent* e) {
  if (SaveStep(false)) e->accept();
  else e->ignore();
}

// Esc closes as the Close button does (with the save step).
void Teditform::reject() { close(); }
