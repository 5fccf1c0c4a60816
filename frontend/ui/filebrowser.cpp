/*
 * Shows the file, directory, drive and filter models in Qt widgets and passes the user's choices
 * back to them. A model reports through its changed hook and the view redraws itself from the
 * model; a click goes the other way, into the model and, for directories and filters, on as a
 * signal. Redrawing fires the same Qt signals as a click, so the file list and the filter box
 * raise syncing_ while they write. FileBrowser ties the models together by pointer, so that a new
 * directory or mask reaches the file list.
 */
#include "filebrowser.h"

#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

#include "fileops.h"
#include "paths.h"
#include "qtext.h"

// ---- lines cut by a narrow list

namespace {

class CutLineTips : public QObject {
 public:
  explicit CutLineTips(QListWidget* list) : QObject(list), list_(list) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(e);
    const QListWidgetItem* item = list_->itemAt(help->pos());
    if (!item) return false;
    // The line's text from where it starts to the list's right edge.
    const QRect line = list_->visualItemRect(item);
    // The text has the focus frame margin plus one pixel on either side: a style margin of 2 gives
    // 2 * (2 + 1) = 6 pixels.
    const int margin = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
    const int need = list_->fontMetrics().horizontalAdvance(item->text()) + margin;
    // A list scrolled sideways has a negative left edge and cuts the line's start, however short
    // the line is. From left 0, a need of 120 is cut in a viewport 100 wide but not in one 120
    // wide.
    if (line.left() >= 0 && line.left() + need <= list_->viewport()->width()) return false;
    // The line's rectangle makes the tooltip vanish when the mouse leaves that line, so the next
    // one can show its own.
    QToolTip::showText(help->globalPos(), item->text().trimmed(), list_->viewport(), line);
    return true;
  }

 private:
  QListWidget* list_;
};

}  // namespace

// Tooltip events arrive at the viewport, not the list. The list owns the filter object, which goes
// away with it.
void ShowCutLinesOnHover(QListWidget* list) { list->viewport()->installEventFilter(new CutLineTips(list)); }

// ---- file list

FileListView::FileListView(QWidget* parent, bool multiSelect) : QListWidget(parent) {
  model_.multiSelect = multiSelect;
  ShowCutLinesOnHover(this);
  setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  model_.changed = [this] { Sync(); };
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { UserSelection(); });
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    emit fileActivated(Q(AppendBackslash(model_.directory)) + item->text());
  });
}

void FileListView::Sync() {
  if (syncing_) return;  // the model follows the view's own selection
  syncing_ = true;
  const auto& items = model_.Items();
  // The lines are rebuilt only when a name differs; a mere change of selection then keeps the
  // items and the scroll position.
  bool same = count() == static_cast<int>(items.size());
  for (int i = 0; same && i < count(); ++i) same = item(i)->text() == Q(items[static_cast<size_t>(i)]);
  if (!same) {
    clear();
    QStringList names;
    names.reserve(static_cast<int>(items.size()));
    for (const auto& n : items) names << Q(n);
    addItems(names);
  }
  for (int i = 0; i < count(); ++i) item(i)->setSelected(model_.Selected(i));
  // NoUpdate moves the current row without disturbing the selection set just before.
  if (model_.ItemIndex() >= 0) setCurrentRow(model_.ItemIndex(), QItemSelectionModel::NoUpdate);
  setToolTip(Q(model_.hint));
  syncing_ = false;
}

void FileListView::UserSelection() {
  if (syncing_) return;
  // Keeps Sync from redrawing the list out of a half-copied selection; the Changed() at the end
  // runs with the flag down again.
  syncing_ = true;
  model_.Select(-1);
  const int current = currentRow();
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected() && i != current) model_.Select(i, false);
  // The current row is handed over last: with rows 2, 5 and 7 selected and 5 current, the model is
  // told 2, 7, 5.
  if (current >= 0 && item(current)->isSelected()) model_.Select(current, false);
  syncing_ = false;
  model_.Changed();
}

// ---- directory list

DirListView::DirListView(QWidget* parent) : QListWidget(parent) {
  ShowCutLinesOnHover(this);
  model_.changed = [this] { Sync(); };
  connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // A directory the model does not accept emits nothing, so the file list stays where it is.
    if (model_.SetDirectory(model_.LineDirectory(row(item)))) emit directoryChanged();
  });
  // The highlighted entry is the directory menu's selected directory.
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) { model_.selected = row; });
}

void DirListView::Sync() {
  clear();
  int current = 0;
  const auto lines = model_.Lines(&current);
  for (size_t i = 0; i < lines.size(); ++i) {
    // The lines up to current form the path, one space deeper per level, and those after it sit
    // one level below. With current 2 the first three get 0, 1 and 2 spaces and the rest 3.
    const int depth = static_cast<int>(i) <= current ? static_cast<int>(i) : current + 1;
    addItem(QString(depth, ' ') + Q(lines[i]));
  }
  setCurrentRow(current);
  setToolTip(Q(model_.hint));
}

// ---- drive and filter boxes

DriveCombo::DriveCombo(QWidget* parent) : QComboBox(parent) {
  addItem("/");
  model_.changed = [this] { setToolTip(Q(model_.hint)); };
}

FilterCombo::FilterCombo(QWidget* parent) : QComboBox(parent) {
  // A long filter ("Graphics files (*.avi;*.flc;...") does not widen its
  // window: the box shows its start, the open list and the tooltip the
  // whole text.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(14);
  model_.changed = [this] { Sync(); };
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    setToolTip(currentText());  // the whole filter on hover
    if (syncing_ || index < 0) return;
    model_.index = index;
    emit maskChanged();
  });
}

void FilterCombo::Sync() {
  // clear() reports index -1 and the first item added reports 0; without the flag that 0 would
  // overwrite model_.index before setCurrentIndex reads it.
  syncing_ = true;
  clear();
  for (const auto& e : model_.entries) addItem(Q(e.first));
  setCurrentIndex(model_.index);
  syncing_ = false;
}

// ---- the four together

FileBrowser::FileBrowser(QWidget* parent, const QString& prefix, bool multiSelect)
    : drive(new DriveCombo(parent)),
      dirs(new DirListView(parent)),
      filter(new FilterCombo(parent)),
      files(new FileListView(parent, multiSelect)) {
  drive->setObjectName(prefix + "drive");
  dirs->setObjectName(prefix + "dir");
  filter->setObjectName(prefix + "filter");
  files->setObjectName(prefix + "file");
  files->model().filter = &filter->model();
  files->model().dirs = &dirs->model();
  dirs->model().files = &files->model();
  // The handlers capture the widgets rather than this, so they do not depend on where the
  // FileBrowser struct lives.
  FileListView* list = files;
  DirListView* dirView = dirs;
  QObject::connect(dirs, &DirListView::directoryChanged, files,
                   [list, dirView] {
                     list->model().SetDirectory(dirView->model().directory);
                     list->model().Changed();
                   });
  QObject::connect(filter, &FilterCombo::maskChanged, files,
                   [list] { list->model().SetMask(list->model().filter->Mask()); });
}

void FileBrowser::ShowName(const std::string& name) {
  const std::string dir = IsDirName(name) ? name : DirectoryPart(name);
  BusyRaise busy;
  drive->model().SetDrive("/");
  if (!dirs->model().SetDirectory(dir.empty() ? "/" : dir)) dirs->model().SetDirectory("/");
  files->model().mask = filter->model().Mask();
  // Reads the directory back from the model instead of using dir, because the root may have taken
  // its place. The file is selected last, once the list stands in its directory.
  files->model().SetDirectory(dirs->model().directory);
  if (!IsDirName(name)) files->model().SelectName(FilePart(name));
}

void FileBrowser::AttachMenus() { AttachFileMenus(&files->model(), &dirs->model(), &drive->model()); }
