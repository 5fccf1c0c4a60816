// The main window's pop-up menus filemenu, dirmenu and drivemenu: a right
// click on any file list, directory list or drive box (of a tab or a
// dialog) opens the menu for that control, and its items act on it.
#pragma once
#include <QObject>

class QKeyEvent;
class QMenu;
class QWidget;
class Workbench;
class FileListView;
class DirListView;

class FileMenus : public QObject {
  Q_OBJECT
 public:
  FileMenus(QWidget* owner, Workbench& wb);
  QMenu* filemenu() const { return filemenu_; }
  QMenu* dirmenu() const { return dirmenu_; }
  QMenu* drivemenu() const { return drivemenu_; }
  // Opens the menu for a control at a global point; false for other widgets.
  bool PopupFor(QWidget* control, const QPoint& at);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The menu of a file list, directory list or drive box; null for others.
  QMenu* MenuFor(QWidget* control) const;
  // A key on control that is one of its menu's shortcuts: true (the event
  // accepted), and with act the item runs on that control.
  bool Shortcut(QWidget* control, QKeyEvent* key, bool act);
  Workbench& wb_;
  QMenu* filemenu_;
  QMenu* dirmenu_;
  QMenu* drivemenu_;
  FileListView* files_ = nullptr;  // the control the menu was opened on
  DirListView* dirs_ = nullptr;
};
