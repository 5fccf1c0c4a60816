/*
 * Edits the lines of a list file held in a ListEditState that belongs to the caller; the list
 * widget mirrors state_.lines row for row. The buttons change state_.lines first, set the modified
 * flag and have Fill rebuild the widget, while typing in a frame field rewrites just the selected
 * line in both places. Selecting a row works the other way, from the line into the two fields.
 * Closing goes through saveClick, which leaves the outcome in the state for the caller.
 */
#include "listedit.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "filebrowser.h"
#include "forms.h"
#include "host.h"
#include "paths.h"
#include "tabcommands.h"
#include "workbench.h"

namespace {

constexpr int kListEditorHelp = 1110;

}  // namespace

// Keeps references to host and state, so both must outlive the window.
Tlistedit::Tlistedit(QWidget* owner, Workbench& wb, WorkbenchHost& host, ListEditState& state)
    : ModalForm(owner, wb, kListEditorHelp), host_(host), state_(state) {
  setObjectName("listedit");
  setWindowTitle(QString::fromStdString(state.Caption()));

  auto* group = new QGroupBox(" &Process a list of files: ", this);
  lst_ = new QListWidget(group);
  lst_->setObjectName("lst");
  // Room for a name with both frame switches; longer lines show whole on hover.
  lst_->setMinimumWidth(lst_->fontMetrics().horizontalAdvance("a_long_file_name.gif /s12345 /e12345") +
                        2 * lst_->frameWidth() + 8);
  ShowCutLinesOnHover(lst_);
  QPushButton* add = AddButton("add", "&Insert");
  QPushButton* del = AddButton("del", "&Remove");
  QPushButton* mup = AddButton("mup", "Move &Up");
  QPushButton* mdown = AddButton("mdown", "Move &Down");
  auto field = [group](const char* name) {
    auto* f = new QLineEdit(group);
    f->setObjectName(name);
    f->setMaxLength(5);
    // The pattern also accepts an empty text, so a frame number can be deleted again.
    f->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), f));
    return f;
  };
  fstart_ = field("fstart");
  fend_ = field("fend");
  auto* side = new QVBoxLayout;
  for (auto* b : {add, del, mup, mdown}) side->addWidget(b);
  auto* fields = new QFormLayout;
  fields->addRow("Start frame: ", fstart_);
  fields->addRow("End frame: ", fend_);
  side->addLayout(fields);
  side->addStretch();
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->addWidget(lst_, 1);
  groupLayout->addLayout(side);

  QPushButton* save = AddButton("save", "&Close");
  save->setDefault(true);
  QPushButton* saveas = AddButton("saveas", "Save &As");
  QPushButton* help = AddHelpButton();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  for (auto* b : {save, saveas, help}) bottom->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group, 1);
  layout->addLayout(bottom);

  connect(add, &QPushButton::clicked, this, [this] { addClick(); });
  connect(del, &QPushButton::clicked, this, [this] { delClick(); });
  connect(mup, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(mdown, &QPushButton::clicked, this, [this] { Move(1); });
  connect(save, &QPushButton::clicked, this, [this] { saveClick(); });
  connect(saveas, &QPushButton::clicked, this, [this] { saveasClick(); });
  connect(lst_, &QListWidget::currentRowChanged, this, [this] { LineSelected(); });
  // textEdited fires for the user's typing but not for setText, so filling the fields in
  // LineSelected does not rewrite the line.
  connect(fstart_, &QLineEdit::textEdited, this, [this] { FieldEdited(true); });
  connect(fend_, &QLineEdit::textEdited, this, [this] { FieldEdited(false); });

  // At the main window's left edge + half the Close button, its top + that button's height.
  if (owner) {
    const QWidget* main = owner->window();
    TakeShownSize(this);
    MoveOnScreen(this, QPoint(main->x() + save->sizeHint().width() / 2, main->y() + save->sizeHint().height()));
  }
  Fill(0);
}

void Tlistedit::Fill(int select) {
  // Blocked so that LineSelected does not run while the widget and state_.lines are out of step.
  lst_->blockSignals(true);
  lst_->clear();
  for (const auto& line : state_.lines) lst_->addItem(QString::fromStdString(line));
  lst_->blockSignals(false);
  // With an empty list, select 0 is not below count 0, so no row is selected.
  lst_->setCurrentRow(select < lst_->count() ? select : -1);
  // Called directly because currentRowChanged stays silent when the row is still -1; the fields
  // would otherwise keep the numbers of a removed last line.
  LineSelected();
}

void Tlistedit::LineSelected() {
  std::string start, end;
  const int row = lst_->currentRow();
  if (row >= 0) ListLineFields(state_.lines[size_t(row)], &start, &end);
  fstart_->setText(QString::fromStdString(start));
  fend_->setText(QString::fromStdString(end));
}

void Tlistedit::FieldEdited(bool startField) {
  const int row = lst_->currentRow();
  if (row < 0) return;
  QLineEdit* f = startField ? fstart_ : fend_;
  std::string& line = state_.lines[size_t(row)];
  line = RebuildListLine(line, startField, f->text().toStdString(), &state_.modified);
  // Changes the one item instead of calling Fill, which would reset the field and the cursor while
  // the user types.
  lst_->item(row)->setText(QString::fromStdString(line));
}

void Tlistedit::addClick() {
  OpenRequest ask;
  ask.caption = "Insert files:";
  ask.prompt = " Highlight files to insert: ";
  ask.okCaption = "&Insert";
  ask.multiSelect = true;
  ask.filter = kListInsertFilter;
  ask.initialName = AppendBackslash(DirectoryPart(state_.fileName));
  ask.helpContext = kListEditorHelp;
  const auto names = host_.AskOpenNames(ask);
  if (names.empty()) return;
  int at = lst_->currentRow() < 0 ? 0 : lst_->currentRow();
  const int first = at;
  // Only the file part is stored. With row 2 selected, three names land in rows 2, 3 and 4 in the
  // order given, and the old row 2 becomes row 5.
  for (const auto& name : names) state_.lines.insert(state_.lines.begin() + at++, FilePart(name));
  state_.modified = true;
  Fill(first);
}

void Tlistedit::delClick() {
  const int row = lst_->currentRow();
  if (row < 0) return;
  state_.lines.erase(state_.lines.begin() + row);
  state_.modified = true;
  // Selects the line above the removed one: removing row 3 selects row 2, and removing row 0
  // selects the new row 0, if there is one.
  Fill(row > 0 ? row - 1 : 0);
}

void Tlistedit::Move(int step) {
  const int row = lst_->currentRow(), to = row + step;
  // A step past either end returns before the modified flag is touched.
  if (row < 0 || to < 0 || to >= int(state_.lines.size())) return;
  std::swap(state_.lines[size_t(row)], state_.lines[size_t(to)]);
  state_.modified = true;
  // The selection follows the moved line, so repeated clicks carry it further.
  Fill(to);
}

void Tlistedit::saveClick() {
  // A false answer keeps the window open with the changes intact.
  if (state_.modified && !wb_.ConfirmSaveList(state_)) return;
  // Closed without saving the changes: no list file to use.
  if (state_.modified) state_.fileName.clear();
  // Set before accept() so that closeEvent lets a close event through from here on instead of
  // asking again.
  closing_ = true;
  accept();
}

void Tlistedit::saveasClick() {
  wb_.SaveListFileAs(state_);
  setWindowTitle(QString::fromStdString(state_.Caption()));
}

// Esc, Enter and the close box all act as the Close button.
void Tlistedit::reject() { saveClick(); }

void Tlistedit::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // Refused first; the window goes away only if saveClick gets as far as accept().
  e->ignore();
  saveClick();
}
