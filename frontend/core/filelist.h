// The file browsers' models: a file list (the files of one directory that
// match a filter mask, with its selection), a directory list, a drive box
// and a filter box, all synchronous over the directory reader, so refresh
// and selection are settled when a call returns. The Qt views show them;
// the tabs, the dialogs and the file menus work on the models.
//
// Also the helpers every tab and dialog shares for them: the busy counter,
// the file-menu targets, restore and remember of the controls, refresh.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Choice of masks: "Caption|mask|Caption|mask..." as the dialogs are given.
struct FilterBox {
  std::vector<std::pair<std::string, std::string>> entries;  // caption, mask
  int index = 0;
  std::function<void()> changed;  // the view's update

  void SetFilter(const std::string& filter);
  std::string Mask() const;  // "*.*" when there is none
};

class FileListModel;

struct DirList {
  // Every directory list is known while it exists, so that a folder renamed,
  // removed or made reaches all lists that show it.
  DirList();
  DirList(const DirList& other);
  DirList& operator=(const DirList& other) = default;
  ~DirList();

  std::string directory;  // full name, no "/" at the end except the root
  int selected = -1;      // the highlighted line of Lines; -1: the directory itself
  std::string hint;
  FileListModel* files = nullptr;  // the file list beside it (its browser's), when known
  std::function<void()> changed;
  // Changes to a directory (full name or relative to the current one); false
  // when it cannot be read.
  bool SetDirectory(const std::string& dir);
  // The lines shown: the directory's ancestors from the root down, then its
  // subdirectories (not those starting with "."), and the index of the
  // directory itself among them.
  std::vector<std::string> Lines(int* current) const;
  // The full directory of a line of Lines.
  std::string LineDirectory(int line) const;
  // The selected directory: the full name of the highlighted line.
  std::string SelectedDirectory() const { return selected < 0 ? directory : LineDirectory(selected); }

 private:
  // The subdirectories read by the last SetDirectory: the lines shown and
  // the ones a highlighted line refers to are the same.
  std::vector<std::string> subdirs_;
};

struct DriveBox {
  std::string drive = "/";  // one root
  std::string hint;
  std::function<void()> changed;
  // Only "/" (or a name starting with it) is a drive here.
  bool SetDrive(const std::string& name);
};

class FileListModel {
 public:
  std::string directory;  // full name
  std::string mask = "*.*";
  bool multiSelect = false;
  bool showHidden = true;  // all files, hidden ones included
  int tag = 0;             // 32: a dialog's list that is not shown yet
  std::string hint;
  FilterBox* filter = nullptr;         // the filter box that belongs to this list
  DirList* dirs = nullptr;             // the directory list beside it, when known
  std::function<void()> onChange;      // the owner's change handler
  std::function<void()> changed;       // the view's update (items or selection)

  const std::vector<std::string>& Items() const { return items_; }
  int ItemIndex() const { return itemIndex_; }
  bool Selected(int index) const;
  int SelectedCount() const;

  // Reads the directory with the mask anew (selection cleared); false when
  // the directory cannot be read.
  bool SetDirectory(const std::string& dir);
  void SetMask(const std::string& mask);
  bool Update();
  // Selects one item (multi-select: adds it); -1 clears the selection.
  void Select(int index, bool only = true);
  void Deselect(int index);
  // Selects the item named name (file name, exact), false when there is none.
  bool SelectName(const std::string& name);
  // The full name of the current item ("" when none is selected).
  std::string FileName() const;
  // The full names of the selected items, in list order.
  std::vector<std::string> SelectedNames() const;
  // Brings the items in line with the directory without clearing the list:
  // new names put in their place by name, vanished ones removed (exact
  // names); the selection stays on the names it was on.
  void Merge(const std::vector<std::string>& fresh);
  // Runs onChange unless the busy counter is raised.
  void Changed();

 private:
  std::vector<std::string> items_;
  std::vector<bool> selected_;
  int itemIndex_ = -1;
};

// While one of these exists, the file and directory lists take a
// directory's name without reading it (they show no entries): forms made
// only to measure their size do not list the folders they would show.
struct ListingsHeld {
  ListingsHeld();
  ~ListingsHeld();
  ListingsHeld(const ListingsHeld&) = delete;
  ListingsHeld& operator=(const ListingsHeld&) = delete;
};

// Code that changes file controls itself raises this counter; the tabs'
// change handlers do nothing while it is above 0.
int& BusyCounter();
struct BusyRaise {
  BusyRaise() { ++BusyCounter(); }
  ~BusyRaise() { --BusyCounter(); }
  BusyRaise(const BusyRaise&) = delete;
  BusyRaise& operator=(const BusyRaise&) = delete;
};

// The file, directory and drive menus act on these (the tab or dialog set
// up last).
struct FileMenuTargets {
  FileListModel* files = nullptr;
  DirList* dirs = nullptr;
  DriveBox* drive = nullptr;
};
FileMenuTargets& MenuTargets();
void AttachFileMenus(FileListModel* files, DirList* dirs, DriveBox* drive);
// The file list beside a directory list and the directory list beside a
// file list: their own link, else the menu targets' pair; null when neither
// tells (a form with two browsers attaches only one of them).
FileListModel* FilesBeside(const DirList& dirs);
DirList* DirsBeside(const FileListModel& files);

// Restores a tab's or dialog's file controls from kept values: the kept
// directory, or the command directory when none is kept; the tool directory
// when that cannot be shown. The directory list and the file list always
// end on the same directory.
void RestoreFileControls(FileListModel& files, DirList& dirs, DriveBox& drive, FilterBox& filter,
                         const std::string& keptName, const std::string& keptDir, int keptFilterIndex,
                         const std::string& toolDir, const std::string& commandDir);
void RememberFileControls(const FileListModel& files, std::string& keptName, std::string& keptDir);
// Brings the list up to date and selects name (bare or full; "" keeps the
// selected item).
void RefreshFileList(FileListModel& files, const std::string& name);
// True when shown is dir or lies inside it.
bool InsideDirectory(const std::string& shown, const std::string& dir);
// Where a shown directory is after dir was renamed to renamed: the same
// when it lies outside dir, else under the new name.
std::string AfterRename(const std::string& shown, const std::string& dir, const std::string& renamed);
// The bare names selected in a file list, its current item last (so that it
// is the current item again when they are selected anew).
std::vector<std::string> SelectedBareNames(const FileListModel* files);
// Shows a directory in the directory list and the file list beside it, with
// the names of keep selected again where the list holds them; then the
// list's owner hears of it, so a tab's output name and buttons follow what
// the list shows. False (nothing changed) when dir cannot be read.
bool ShowDirectory(FileListModel* files, DirList& dirs, const std::string& dir,
                   const std::vector<std::string>& keep = {});
// Every directory list (and the file list beside it) showing dir or a folder
// inside it follows dir to its new name renamed.
void FollowRenamedDirectory(const std::string& dir, const std::string& renamed);
// Every directory list whose folder no longer exists goes to the nearest
// folder above it that does.
void LeaveMissingDirectories();
// Every directory list showing parent reads it again (a folder made there shows).
void RereadDirectory(const std::string& parent);

// The first item whose lower-cased text equals lowerName, or -1.
int IndexOfNameNoCase(const FileListModel& files, const std::string& lowerName);
