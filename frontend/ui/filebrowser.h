// The file browsers' Qt views over the core's synchronous models: a file
// list, a directory list, a drive box and a filter box, and FileBrowser,
// which wires the four together (drive and directory choose the file
// list's directory, the filter its mask). The models stay the truth; the
// views only show them and pass the user's choices on.
#pragma once
#include <QComboBox>
#include <QListWidget>
#include <string>

#include "filelist.h"

// Hovering over a line that the list is too narrow to show whole shows the
// whole line (without the indent of a directory level) as a tooltip; lines
// shown whole keep the list's own tooltip.
void ShowCutLinesOnHover(QListWidget* list);

class FileListView : public QListWidget {
  Q_OBJECT
 public:
  explicit FileListView(QWidget* parent, bool multiSelect = false);
  FileListModel& model() { return model_; }
  // Shows the model's items and selection.
  void Sync();

 signals:
  // A file was double-clicked (its full name).
  void fileActivated(const QString& name);

 private:
  void UserSelection();
  FileListModel model_;
  bool syncing_ = false;
};

class DirListView : public QListWidget {
  Q_OBJECT
 public:
  explicit DirListView(QWidget* parent);
  DirList& model() { return model_; }
  void Sync();

 signals:
  void directoryChanged();

 private:
  DirList model_;
};

class DriveCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveCombo(QWidget* parent);
  DriveBox& model() { return model_; }

 private:
  DriveBox model_;
};

class FilterCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit FilterCombo(QWidget* parent);
  FilterBox& model() { return model_; }
  void Sync();

 signals:
  void maskChanged();

 private:
  FilterBox model_;
  bool syncing_ = false;
};

// The four controls of a file dialog, named prefix + "drive", "dir",
// "filter", "file".
struct FileBrowser {
  FileBrowser(QWidget* parent, const QString& prefix, bool multiSelect = false);
  // Shows the directory of name and selects its file part when present.
  void ShowName(const std::string& name);
  void AttachMenus();

  DriveCombo* drive;
  DirListView* dirs;
  FilterCombo* filter;
  FileListView* files;
};
