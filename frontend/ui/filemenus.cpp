/*
 * Builds the pop-up menus for file lists, directory lists and drive boxes and brings right clicks
 * and shortcut keys to them. The event filter finds the control an event belongs to, notes it in
 * files_ or dirs_, then opens the menu or triggers the item. The item's handler reads that pointer
 * when it runs and passes the control's model to the Workbench, so the pointer has to be set
 * first.
 */
#include "filemenus.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include "filebrowser.h"
#include "workbench.h"

FileMenus::FileMenus(QWidget* owner, Workbench& wb)
    : QObject(owner), wb_(wb), filemenu_(new QMenu(owner)), dirmenu_(new QMenu(owner)), drivemenu_(new QMenu(owner)) {
  filemenu_->setObjectName("filemenu");
  dirmenu_->setObjectName("dirmenu");
  drivemenu_->setObjectName("drivemenu");
  // The action's object name is the fixed English word, independent of the caption with its &
  // mark.
  auto add = [](QMenu* menu, const char* name, const QString& caption, const char* keys, auto act) {
    QAction* a = menu->addAction(caption, std::move(act));  // stored by value, not by reference
    a->setObjectName(name);
    a->setShortcut(QKeySequence(keys));
    return a;
  };
  // Each item acts on the control its menu was opened on.
#define FILE_ITEM(call) [this] { if (files_) wb_.call(files_->model()); }
// Both pointers start null, so an item triggered before a control was noted does nothing.
#define DIR_ITEM(call) [this] { if (dirs_) wb_.call(dirs_->model()); }
  filemenu_->setDefaultAction(add(filemenu_, "View", "&View", "Ctrl+V", FILE_ITEM(MenuView)));
  add(filemenu_, "Copy", "&Copy", "Ctrl+C", [this] {
    if (files_) wb_.MenuCopyOrRename(files_->model(), false);
  });
  add(filemenu_, "Rename", "R&ename/Move", "Ctrl+E", [this] {
    if (files_) wb_.MenuCopyOrRename(files_->model(), true);
  });
  add(filemenu_, "Delete", "&Delete", "Del", FILE_ITEM(MenuDelete));
  add(filemenu_, "Attributes", "&Attributes", "Ctrl+A", FILE_ITEM(MenuAttributes));
  add(filemenu_, "Properties", "P&roperties", "Ctrl+R", FILE_ITEM(MenuProperties));
  add(filemenu_, "MakeList", "Create a &list file", "Ctrl+L", FILE_ITEM(MenuMakeList));
  filemenu_->addSeparator();
  add(filemenu_, "SwitchFile", "&Switch to a specific file", "Ctrl+S", FILE_ITEM(MenuSwitchToFile));
  add(filemenu_, "FindFile", "&Find a file", "Ctrl+F", FILE_ITEM(MenuFindFile));
  add(filemenu_, "RecentFiles", "Recen&t files", "Ctrl+T", FILE_ITEM(MenuRecentFiles));

  add(dirmenu_, "MakeDir", "&Make new...", "Ctrl+M", DIR_ITEM(MenuMakeDir));
  // Ctrl+E, Del, Ctrl+R, Ctrl+S and Ctrl+T also occur in the file menu. They do not clash because
  // Shortcut() searches only the menu of the control that got the key.
  add(dirmenu_, "RenameDir", "R&ename", "Ctrl+E", DIR_ITEM(MenuRenameDir));
  add(dirmenu_, "DeleteDir", "&Delete", "Del", DIR_ITEM(MenuRemoveDir));
  add(dirmenu_, "DirProperties", "P&roperties", "Ctrl+R", DIR_ITEM(MenuDirProperties));
  dirmenu_->addSeparator();
  add(dirmenu_, "SwitchDir", "&Switch to a specific directory", "Ctrl+S", DIR_ITEM(MenuSwitchToDir));
  add(dirmenu_, "RecentDirs", "Recen&t directories", "Ctrl+T", DIR_ITEM(MenuRecentDirs));

#undef FILE_ITEM
#undef DIR_ITEM
  add(drivemenu_, "DriveProperties", "P&roperties", "Ctrl+R", [this] { wb_.MenuDriveProperties(); });
}

bool FileMenus::PopupFor(QWidget* control, const QPoint& at) {
  QMenu* menu = nullptr;
  if (auto* f = qobject_cast<FileListView*>(control)) {
    files_ = f;
    menu = filemenu_;
  } else if (auto* d = qobject_cast<DirListView*>(control)) {
    dirs_ = d;
    menu = dirmenu_;
  } else if (qobject_cast<DriveCombo*>(control)) {
    // No control is noted here, since the drive menu's one item takes none.
    menu = drivemenu_;
  }
  if (!menu) return false;
  // popup() returns at once, before an item is picked; the control noted above must therefore
  // outlast this call.
  menu->popup(at);
  return true;
}

QMenu* FileMenus::MenuFor(QWidget* control) const {
  if (qobject_cast<FileListView*>(control)) return filemenu_;
  if (qobject_cast<DirListView*>(control)) return dirmenu_;
  if (qobject_cast<DriveCombo*>(control)) return drivemenu_;
  return nullptr;
}

bool FileMenus::Shortcut(QWidget* control, QKeyEvent* key, bool act) {
  QMenu* menu = MenuFor(control);
  if (!menu) return false;
  // The key and its modifiers together form a one-step sequence, so Ctrl+C does not match
  // Ctrl+Shift+C.
  const QKeySequence pressed(key->keyCombination());
  for (QAction* a : menu->actions()) {
    // A disabled item does not claim its key, which then goes on to the control as usual.
    if (a->shortcut().isEmpty() || a->shortcut() != pressed || !a->isEnabled()) continue;
    if (act) {
      // The key may come from another control than the last menu did, so the pointer is moved
      // before the item runs.
      if (auto* f = qobject_cast<FileListView*>(control)) files_ = f;
      if (auto* d = qobject_cast<DirListView*>(control)) dirs_ = d;
      a->trigger();
    }
    // Accepting the ShortcutOverride makes Qt send the key on as a plain KeyPress, and that second
    // event is the one that runs the item. The true result keeps the control from handling the key
    // as well.
    key->accept();
    return true;
  }
  return false;
}

bool FileMenus::eventFilter(QObject* watched, QEvent* e) {
  // The menus' shortcuts act on the focused list or box, as its own keys:
  // claimed before any other shortcut, acted on at the key press.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)
    return Shortcut(qobject_cast<QWidget*>(watched), static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
  if (e->type() != QEvent::ContextMenu) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // The lists' viewports receive the clicks.
  if (w && !qobject_cast<FileListView*>(w) && !qobject_cast<DirListView*>(w) && w->parentWidget() &&
      (qobject_cast<FileListView*>(w->parentWidget()) || qobject_cast<DirListView*>(w->parentWidget())))
    w = w->parentWidget();
  // A false result, for a widget of another kind, lets the event continue to the widget.
  return w && PopupFor(w, static_cast<QContextMenuEvent*>(e)->globalPos());
}
