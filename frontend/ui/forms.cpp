/*
 * Holds the modal dialogs for output names, opening files, one-line answers, lists, attributes and
 * progress, with the helpers that size and place their windows. ModalForm::Run() is their common
 * path: it saves the help context and menu targets, calls the form's Shown(), runs the dialog and
 * puts both back. A button handler leaves the answer in a member of the form before it ends the
 * dialog. The two progress forms are fed through Step() instead, which handles waiting events and
 * returns false once the user has cancelled.
 */
#include "forms.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "fileops.h"
#include "messform.h"
#include "paths.h"
#include "qtext.h"
#include "workbench.h"

// The hook is made at the first call and returned by reference, so that a caller can assign it. It
// is empty until then, and the dialogs test it before calling.
std::function<void(const std::string&)>& ViewFileHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// ---- common

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // With Ignored the text's length has no say in the layout, so a long path cannot widen the
  // window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

bool ElidedLabel::event(QEvent* e) {
  // Only a shortened text gets this tooltip; one shown whole falls through to the label's own.
  if (e->type() == QEvent::ToolTip && ShownText() != text()) {
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(e);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The short form is worked out at each paint and not stored, so text() stays whole for the
  // tooltip and a wider window shows more of it.
  style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}

ModalForm::ModalForm(QWidget* owner, Workbench& wb, int helpContext)
    : QDialog(owner), wb_(wb), helpContext_(helpContext), owner_(owner) {
  setModal(true);
}

int ModalForm::Run() {
  const int savedHelp = wb_.helpContext;
  const FileMenuTargets savedTargets = MenuTargets();
  // A context of 0 leaves the caller's in place, as the copy form does, so F1 still shows the help
  // of what was going on before.
  if (helpContext_) wb_.helpContext = helpContext_;
  // Lays an arrow over a busy cursor set by the caller; the restore after exec() removes this one
  // layer and the busy cursor shows again.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  // Runs before the dialog is visible, so forms place themselves and fill their lists without
  // being seen to move.
  Shown();
  const int r = exec();
  QApplication::restoreOverrideCursor();
  // Shown() may aim the file menus at models inside this form. The former targets have to return
  // before the form is destroyed, or the menus would be left with pointers into it.
  MenuTargets() = savedTargets;
  wb_.helpContext = savedHelp;
  return r;
}

void ModalForm::keyPressEvent(QKeyEvent* e) {
  // F1 together with a modifier is not taken as help and goes to the dialog.
  if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
    wb_.ShowCurrentHelp();
    return;
  }
  QDialog::keyPressEvent(e);
}

QPushButton* ModalForm::AddButton(const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(name);
  // In a dialog a focused auto-default button takes Enter. Turning that off leaves Enter to the
  // one button made default with setDefault().
  b->setAutoDefault(false);
  return b;
}

QPushButton* ModalForm::AddHelpButton() {
  auto* help = AddButton("help", "&Help");
  connect(help, &QPushButton::clicked, this, [this] { wb_.ShowCurrentHelp(); });
  return help;
}

void TakeShownSize(QWidget* window) {
  // Before the first show the layout has not been worked out; activating it makes the minimum size
  // count the buttons and labels.
  if (QLayout* layout = window->layout()) layout->activate();
  // The window grows where it is too small for its contents and never shrinks: 351 by 239 with a
  // minimum of 370 by 200 becomes 370 by 239.
  window->resize(window->size().expandedTo(window->minimumSizeHint()));
}

QSize OuterSize(const QWidget* window) {
  if (window->isVisible() || !window->parentWidget()) return window->frameGeometry().size();
  // Not shown yet: the frame the window manager gives the owner's window.
  const QWidget* owner = window->parentWidget()->window();
  // The difference is the owner's borders and title bar. A frame of 816 by 639 around 800 by 600
  // adds 16 by 39, so a dialog of 351 by 239 counts as 367 by 278.
  return window->size() + (owner->frameGeometry().size() - owner->size());
}

void MoveOnScreen(QWidget* window, QPoint topLeft) {
  const QScreen* screen = QGuiApplication::screenAt(topLeft);
  // A point that lies on no screen, say beyond the right edge, falls back to the window's own
  // screen.
  if (!screen) screen = window->screen();
  if (!screen) {
    window->move(topLeft);
    return;
  }
  const QRect free = screen->availableGeometry();
  const QSize outer = OuterSize(window);
  // right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 a window 367 wide
  // asked to 1800 goes to 1920 - 367 = 1553. The outer max wins when the window is wider than the
  // screen, which keeps its left edge in view.
  const int x = std::max(free.left(), std::min(topLeft.x(), free.right() + 1 - outer.width()));
  const int y = std::max(free.top(), std::min(topLeft.y(), free.bottom() + 1 - outer.height()));
  window->move(x, y);
}

QWidget* MainWindowOf(QWidget* widget) {
  // Climbs from a dialog to the window that owns it until one has no parent; null gives null.
  QWidget* w = widget ? widget->window() : nullptr;
  while (w && w->parentWidget()) w = w->parentWidget()->window();
  return w;
}

void MoveInside(QWidget* window, const QRect& area, QPoint topLeft) {
  // The area is applied first and the screen after it, so for an area partly off the screen the
  // window leaves the area rather than the screen.
  const QSize outer = OuterSize(window);
  const int x = std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - outer.width()));
  const int y = std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - outer.height()));
  MoveOnScreen(window, QPoint(x, y));
}

void ModalForm::PlaceAtOwnerCorner() {
  if (!owner_) return;
  // The corner is reckoned from the window's size, so the size has to be final first.
  TakeShownSize(this);
  if (qobject_cast<Toutwin*>(owner_)) {
    // Over an output name dialog the form is set off by 24 pixels, so that the dialog beneath
    // stays recognisable.
    MoveOnScreen(this, owner_->pos() + QPoint(24, 24));
    return;
  }
  const QRect g = owner_->window()->frameGeometry();
  const QSize outer = OuterSize(this);
  // Lines up the lower right corners: an owner at 100, 100 of 800 by 600 and a form of 367 by 278
  // give 533, 422.
  MoveOnScreen(this, QPoint(g.x() + g.width() - outer.width(), g.y() + g.height() - outer.height()));
}

// ---- output name

Toutwin::Toutwin(QWidget* owner, Workbench& wb, const OutputNameRequest& request)
    : ModalForm(owner, wb, request.helpContext), request_(request), browser_(this, "out") {
  setObjectName("outwin");
  setWindowTitle(Q(request.caption));
  resize(351, 239);
  auto* group = new QGroupBox(this);
  group->setObjectName("prompt");
  // A long file name in the prompt is shortened in its middle to the
  // window's width less the margins and frames around the title (whole in
  // the tooltip); the window keeps its size.
  constexpr int kAroundTitle = 48;
  const QString prompt = Q(request.prompt);
  // Needs the width set by resize() above: 351 - 48 leaves 303 pixels for the title.
  group->setTitle(group->fontMetrics().elidedText(prompt, Qt::ElideMiddle, width() - kAroundTitle));
  if (group->title() != prompt) group->setToolTip(prompt);
  outtext = new QLineEdit(group);
  outtext->setObjectName("outtext");
  outok = AddButton("outok", Q(request.okCaption));
  outok->setDefault(true);
  // Carries the request's mode to Ok(), which hands it to CheckOutputName().
  outok->setProperty("tag", request.mode);
  auto* cancel = AddButton("cancel", "&Cancel");
  auto* help = AddHelpButton();
  browser_.filter->model().SetFilter(request.filter);
  browser_.files->model().tag = 32;

  auto* g = new QGridLayout(group);
  g->addWidget(outtext, 0, 0, 1, 2);
  g->addWidget(browser_.files, 1, 0);
  g->addWidget(browser_.dirs, 1, 1);
  g->addWidget(browser_.filter, 2, 0);
  g->addWidget(browser_.drive, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(outok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* v = new QVBoxLayout(this);
  v->addWidget(group);
  v->addLayout(buttons);

  initialPart_ = FilePart(request.initialName);
  FileListView* files = browser_.files;
  files->model().onChange = [this, files] {
    const std::string name = FilePart(files->model().FileName());
    // Picking a file offers its name for the output; when none is picked the first suggestion
    // comes back.
    outtext->setText(Q(name.empty() ? initialPart_ : name));
  };
  // A double click shows the file and leaves the dialog open; it does not choose the name.
  connect(files, &FileListView::fileActivated, this, [](const QString& name) {
    if (ViewFileHook()) ViewFileHook()(S(name));
  });
  connect(outok, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    result_.clear();
    reject();
  });
}

void Toutwin::Shown() {
  browser_.ShowName(request_.initialName);
  browser_.files->model().tag = 0;
  browser_.AttachMenus();
  // Set after ShowName(), whose selection can run onChange and put another name in the field. It
  // is selected whole, so that typing replaces it.
  outtext->setText(Q(initialPart_));
  outtext->selectAll();
  outtext->setFocus();
  PlaceAtOwnerCorner();
}

void Toutwin::Ok() {
  // The answer has three outcomes. Refuse shows the reason and keeps the dialog open, Ask goes on
  // only if the user agrees, and anything else goes straight on. The name kept is the one the
  // check returns, not the text as typed.
  const OutputNameDecision d = CheckOutputName(S(outtext->text()), browser_.files->model().directory,
                                               request_.initialName, outok->property("tag").toInt());
  if (d.kind == OutputNameDecision::Refuse) {
    ::ShowError(this, Q(d.text));
    return;
  }
  if (d.kind == OutputNameDecision::Ask && !::AskYesNo(this, Q(d.text), 2)) return;
  result_ = d.name;
  outok->setProperty("tag", 0);
  accept();
}

// ---- open

Topenform::Topenform(QWidget* owner, Workbench& wb, const OpenRequest& request)
    : ModalForm(owner, wb, request.helpContext), request_(request), browser_(this, "open", request.multiSelect) {
  setObjectName("openform");
  setWindowTitle(Q(request.caption));
  resize(351, 211);
  auto* group = new QGroupBox(Q(request.prompt), this);
  openbtn = AddButton("openbtn", Q(request.okCaption));
  openbtn->setDefault(true);
  // Nothing is selected yet; onChange enables the button as soon as at least one file is.
  openbtn->setEnabled(false);
  auto* cancel = AddButton("cancel", "&Cancel");
  auto* help = AddHelpButton();
  browser_.filter->model().SetFilter(request.filter);
  // Written to the model alone; the box shows it after the Sync() in Shown().
  browser_.filter->model().index = request.filterIndex;
  browser_.files->model().tag = 32;

  auto* g = new QGridLayout(group);
  g->addWidget(browser_.files, 0, 0);
  g->addWidget(browser_.dirs, 0, 1);
  g->addWidget(browser_.filter, 1, 0);
  g->addWidget(browser_.drive, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(openbtn);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* v = new QVBoxLayout(this);
  v->addWidget(group);
  v->addLayout(buttons);

  FileListView* files = browser_.files;
  files->model().onChange = [this, files] { openbtn->setEnabled(files->model().SelectedCount() > 0); };
  connect(files, &FileListView::fileActivated, this, [](const QString& name) {
    if (ViewFileHook()) ViewFileHook()(S(name));
  });
  connect(openbtn, &QPushButton::clicked, this, [this, files] {
    // The names are copied before accept() ends the dialog, and Cancel empties them, so an empty
    // result means that nothing was chosen.
    result_ = files->model().SelectedNames();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    result_.clear();
    reject();
  });
}

void Topenform::Shown() {
  browser_.filter->Sync();
  browser_.AttachMenus();
  PlaceAtOwnerCorner();
  browser_.ShowName(request_.initialName);
  browser_.files->model().tag = 0;
  browser_.files->model().Changed();
  browser_.files->setFocus();
}

// ---- one-line prompt

Tstrwin::Tstrwin(QWidget* owner, Workbench& wb, const StringRequest& request, const std::string& text)
    : ModalForm(owner, wb, request.helpContext), text_(text) {
  setObjectName("strwin");
  setWindowTitle(Q(request.caption));
  resize(353, 101);
  // A long folder in the label is shortened; the window keeps its size.
  auto* label = new ElidedLabel(Q(request.label), this);
  label->setObjectName("prompt");
  strtext = new QLineEdit(this);
  strtext->setObjectName("strtext");
  auto* ok = AddButton("strok", Q(request.okCaption));
  ok->setDefault(true);
  auto* cancel = AddButton("cancel", "&Cancel");
  auto* help = AddHelpButton();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* v = new QVBoxLayout(this);
  v->addWidget(label);
  v->addWidget(strtext);
  v->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { Close(true); });
  connect(cancel, &QPushButton::clicked, this, [this] { Close(false); });
}

void Tstrwin::Shown() {
  if (owner_) {
    TakeShownSize(this);
    const QRect g = owner_->window()->frameGeometry();
    const QSize outer = OuterSize(this);
    // At the owner's right edge, halfway down: an owner at 100, 100 of 800 by 600 and a form of
    // 369 by 140 give 531, 330.
    MoveOnScreen(this, QPoint(g.x() + g.width() - outer.width(), g.y() + (g.height() - outer.height()) / 2));
  }
  strtext->setText(Q(text_));
  strtext->selectAll();
  strtext->setFocus();
}

void Tstrwin::Close(bool ok) {
  // The text is kept for Cancel too, so ok_ has to be asked whether it counts.
  text_ = S(strtext->text());
  ok_ = ok;
  ok ? accept() : reject();
}

// ---- list chooser

Tlistwin::Tlistwin(QWidget* owner, Workbench& wb, const ListRequest& request)
    : ModalForm(owner, wb, request.helpContext) {
  setObjectName("listwin");
  setWindowTitle(Q(request.caption));
  resize(419, 259);
  auto* group = new QGroupBox(Q(request.prompt), this);
  list = new QListWidget(group);
  list->setObjectName("List");
  ShowCutLinesOnHover(list);
  for (const auto& item : request.items) list->addItem(Q(item));
  // An index outside the list, such as -1, leaves no line highlighted and Select disabled.
  if (request.selected >= 0 && request.selected < list->count()) list->setCurrentRow(request.selected);
  select_ = AddButton("select", "&Select");
  select_->setDefault(true);
  // Select needs a highlighted line; the list's focus alone makes its first
  // line current without highlighting it.
  select_->setEnabled(!list->selectedItems().isEmpty());
  auto* cancel = AddButton("cancel", "&Cancel");
  auto* help = AddHelpButton();
  auto* g = new QVBoxLayout(group);
  g->addWidget(list);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(select_);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* v = new QVBoxLayout(this);
  v->addWidget(group);
  v->addLayout(buttons);
  connect(list, &QListWidget::itemSelectionChanged, this,
          [this] { select_->setEnabled(!list->selectedItems().isEmpty()); });
  connect(list, &QListWidget::itemDoubleClicked, this, [this] { Choose(); });
  connect(select_, &QPushButton::clicked, this, [this] { Choose(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    choice_.clear();
    reject();
  });
}

void Tlistwin::Shown() {
  PlaceAtOwnerCorner();
  // Run() calls Shown() before exec(), so the focus waits for the event loop to be running. Naming
  // the list as context drops the call if the list is gone by then.
  QTimer::singleShot(1, list, [this] { list->setFocus(); });
}

void Tlistwin::Choose() {
  const auto chosen = list->selectedItems();
  // Guards the common end of the Select button and the double click, since front() of an empty
  // selection is undefined.
  if (chosen.isEmpty()) return;
  choice_ = S(chosen.front()->text());
  accept();
}

// ---- attributes

Tattrform::Tattrform(QWidget* owner, Workbench& wb, int attributes)
    : ModalForm(owner, wb, 1106), attributes_(attributes) {
  setObjectName("attrform");
  setWindowTitle("Change File Attributes");
  resize(296, 103);
  const char* captions[4] = {"Read Only", "Hidden", "System", "Archive"};
  const char* names[4] = {"readonly", "hidden", "system", "archive"};
  // Captions, names and bits are matched by position, so a change to one array needs the same
  // change in the others.
  const int bits[4] = {kAttrReadOnly, kAttrHidden, kAttrSystem, kAttrArchive};
  auto* boxes = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    boxes_[i] = new QCheckBox(captions[i], this);
    boxes_[i]->setObjectName(names[i]);
    boxes_[i]->setChecked(attributes & bits[i]);
    boxes->addWidget(boxes_[i]);
  }
  auto* change = AddButton("change", "C&hange");
  change->setDefault(true);
  auto* cancel = AddButton("cancel", "&Cancel");
  auto* help = AddHelpButton();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(change);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* v = new QVBoxLayout(this);
  v->addLayout(boxes);
  v->addLayout(buttons);
  // bits is captured by value because the array is gone once the constructor returns.
  connect(change, &QPushButton::clicked, this, [this, bits] {
    // Built anew from the boxes: with Read Only and Archive ticked the result is those two bits,
    // and a bit without a box is dropped. Cancel leaves the value that was passed in.
    attributes_ = 0;
    for (int i = 0; i < 4; ++i)
      if (boxes_[i]->isChecked()) attributes_ |= bits[i];
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- find progress

Tfindform::Tfindform(QWidget* owner, Workbench& wb) : ModalForm(owner, wb, 1103) {
  setObjectName("findform");
  setWindowTitle("Finding File...");
  resize(468, 107);
  dirLabel_ = new ElidedLabel(QString(), this);
  dirLabel_->setObjectName("curdir");
  countLabel_ = new QLabel(this);
  countLabel_->setObjectName("dircount");
  filesLabel_ = new QLabel("Files found: 0", this);
  filesLabel_->setObjectName("filecount");
  auto* cancel = AddButton("cancel", "&Cancel");
  auto* help = AddHelpButton();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* v = new QVBoxLayout(this);
  v->addWidget(dirLabel_);
  v->addWidget(countLabel_);
  v->addWidget(filesLabel_);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] { AskCancel(); });
}

void Tfindform::AskCancel() {
  // Only raises a flag: the search is still running further up the call stack and learns of it
  // from the next Step().
  if (::AskYesNo(this, "Cancel the file find ?", 2)) cancelled_ = true;
}

// Escape and the window's close button arrive here. Asking instead of closing keeps the form open
// while the search still reports to it.
void Tfindform::reject() { AskCancel(); }

bool Tfindform::Step(const FindStatus& status) {
  countLabel_->setText("Directories searched: " + QString::number(status.directories));
  dirLabel_->setText("Current directory: " + Q(status.directory));
  filesLabel_->setText("Files found: " + QString::number(status.found));
  // Repaints the labels and delivers a click on Cancel, with the question running inside this
  // call. The flag is therefore read after it, and a Yes stops the search at this very step.
  QApplication::processEvents();
  return !cancelled_;
}

// ---- copy progress

Tcopyform::Tcopyform(QWidget* owner, Workbench& wb, const QString& caption) : ModalForm(owner, wb, 0) {
  setObjectName("copyform");
  setWindowTitle(caption);
  resize(306, 74);
  bar = new QProgressBar(this);
  bar->setObjectName("bar");
  bar->setTextVisible(false);
  // The bar counts in thousandths, because a block count of 64 bits might not fit its int range.
  bar->setRange(0, 1000);
  bar->setValue(0);
  auto* cancel = AddButton("cancel", "&Cancel");
  auto* v = new QVBoxLayout(this);
  v->addWidget(bar);
  v->addWidget(cancel, 0, Qt::AlignCenter);
  connect(cancel, &QPushButton::clicked, this, [this] { AskCancel(); });
}

void Tcopyform::AskCancel() {
  if (::AskYesNo(this, "Do you want to cancel the file copy?", 2)) cancelled_ = true;
}

// Escape and the close button ask as well, so the form stays open until the copy has ended.
void Tcopyform::reject() { AskCancel(); }

// Multiplies before dividing, as done / blocks alone would be 0 in whole numbers. The last of 4
// blocks comes with done 3 and shows 3 * 1000 / 4 = 750. An empty file has no blocks and stays at
// 0 instead of dividing by zero.
bool Tcopyform::Step(uint64_t done, uint64_t blocks) {
  // The blocks done before this one: the bar never quite reaches its end.
  bar->setValue(blocks ? static_cast<int>(done * 1000 / blocks) : 0);
  QApplication::processEvents();
  return !cancelled_;
}
