#include "filemenus.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

#include "filebrowser.h"
#include "workbench.h"

FileMenus::FileMenus(QWidget* owner, Workbench& wb)
    : QObject(owner), wb_(wb), filemenu_(new QMenu(owner)), dirmenu_(new QMenu(owner)), drivemenu_(new QMenu(owner)) {
  filemenu_->setObjectName("filemenu");
  dirmenu_->setObjectName("dirmenu");
  drivemenu_->setObjectName("drivemenu");
  auto add = [](QMenu* menu, const char* name, const QString& caption, const char* keys, auto act) {
    QAction* a = menu->addAction(caption, act);
    a->setObjectName(name);
    a->setShortcut(QKeySequence(keys));
    return a;
  };
  auto files = [this](void (Workbench::*item)(FileListModel&)) {
    return [this, item] {
      if (files_) (wb_.*item)(files_->model());
    };
  };
  auto dirs = [this](void (Workbench::*item)(DirList&)) {
    return [this, item] {
      if (dirs_) (wb_.*item)(dirs_->model());
    };
  };
  filemenu_->setDefaultAction(add(filemenu_, "View", "&View", "Ctrl+V", files(&Workbench::MenuView)));
  add(filemenu_, "Copy", "&Copy", "Ctrl+C", [this] {
    if (files_) wb_.MenuCopyOrRename(files_->model(), false);
  });
  add(filemenu_, "Rename", "R&ename/Move", "Ctrl+E", [this] {
    if (files_) wb_.MenuCopyOrRename(files_->model(), true);
  });
  add(filemenu_, "Delete", "&Delete", "Del", files(&Workbench::MenuDelete));
  add(filemenu_, "Attributes", "&Attributes", "Ctrl+A", files(&Workbench::MenuAttributes));
  add(filemenu_, "Properties", "P&roperties", "Ctrl+R", files(&Workbench::MenuProperties));
  add(filemenu_, "MakeList", "Create a &list file", "Ctrl+L", files(&Workbench::MenuMakeList));
  filemenu_->addSeparator();
  add(filemenu_, "SwitchFile", "&Switch to a specific file", "Ctrl+S", files(&Workbench::MenuSwitchToFile));
  add(filemenu_, "FindFile", "&Find a file", "Ctrl+F", files(&Workbench::MenuFindFile));
  add(filemenu_, "RecentFiles", "Recen&t files", "Ctrl+T", files(&Workbench::MenuRecentFiles));

  add(dirmenu_, "MakeDir", "&Make new...", "Ctrl+M", dirs(&Workbench::MenuMakeDir));
  add(dirmenu_, "RenameDir", "R&ename", "Ctrl+E", dirs(&Workbench::MenuRenameDir));
  add(dirmenu_, "DeleteDir", "&Delete", "Del", dirs(&Workbench::MenuRemoveDir));
  add(dirmenu_, "DirProperties", "P&roperties", "Ctrl+R", dirs(&Workbench::MenuDirProperties));
  dirmenu_->addSeparator();
  add(dirmenu_, "SwitchDir", "&Switch to a specific directory", "Ctrl+S", dirs(&Workbench::MenuSwitchToDir));
  add(dirmenu_, "RecentDirs", "Recen&t directories", "Ctrl+T", dirs(&Workbench::MenuRecentDirs));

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
    menu = drivemenu_;
  }
  if (!menu) return false;
  menu->popup(at);
  return true;
}

bool FileMenus::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::ContextMenu) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // The lists' viewports receive the clicks.
  if (w && !qobject_cast<FileListView*>(w) && !qobject_cast<DirListView*>(w) && w->parentWidget() &&
      (qobject_cast<FileListView*>(w->parentWidget()) || qobject_cast<DirListView*>(w->parentWidget())))
    w = w->parentWidget();
  return w && PopupFor(w, static_cast<QContextMenuEvent*>(e)->globalPos());
}
