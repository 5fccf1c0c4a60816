/*
 * Moves the file, directory, drive and filter models to a folder, reading the disk before each
 * call returns. DirList::SetDirectory resolves and checks a folder name first; the file list is
 * then given the resolved name, which is how ShowDirectory and RestoreFileControls keep the two on
 * one folder. The changed callback follows the models' state, while onChange, the owner's handler,
 * runs through Changed() when BusyCounter is 0. DirList objects enter themselves in a shared
 * vector that the rename, removal and reread passes walk. That vector, both counters and the menu
 * targets are statics without a lock, so callers belong on one thread.
 */
#include "filelist.h"

#include <algorithm>
#include <unordered_set>

#include "fileops.h"
#include "paths.h"
#include "text.h"

namespace {

void Notify(const std::function<void()>& f) {
  if (f) f();
}

// A count, not a flag, so that ListingsHeld objects can nest: with two alive, reading resumes when
// the second one ends.
int& HeldListings() {
  static int held = 0;
  return held;
}

// Built inside the first DirList constructor that asks for it, so a DirList with static storage
// finds it ready and can still take itself out at program end.
std::vector<DirList*>& LiveDirLists() {
  static std::vector<DirList*> lists;
  return lists;
}

bool Live(DirList* dirs) {
  const auto& all = LiveDirLists();
  return std::find(all.begin(), all.end(), dirs) != all.end();
}

// Runs f on every directory list that exists when its turn comes (f may
// make or end lists through the owners it notifies).
void ForEachDirList(const std::function<void(DirList&)>& f) {
  // Works on a copy, since a DirList made or ended by f would invalidate iterators into the live
  // vector. A list made during the walk is not visited.
  const std::vector<DirList*> all = LiveDirLists();
  for (DirList* d : all)
    if (Live(d)) f(*d);
}

}  // namespace

// ---- filter box

void FilterBox::SetFilter(const std::string& filter) {
  // Takes a caption and a mask per turn; a last caption without a mask gets "*.*". For
  // "Text|*.txt|All" the first turn has bar 4 and next 10 and stores ("Text", "*.txt"); the second
  // starts at 11, finds no bar and stores ("All", "*.*").
  entries.clear();
  size_t start = 0;
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    size_t next = filter.find('|', bar + 1);
    if (next == std::string::npos) next = filter.size();
    const std::string mask = bar < filter.size() ? filter.substr(bar + 1, next - bar - 1) : "*.*";
    entries.emplace_back(filter.substr(start, bar - start), mask);
    start = next + 1;
  }
  index = 0;
  Notify(changed);
}

std::string FilterBox::Mask() const {
  if (index < 0 || index >= static_cast<int>(entries.size())) return "*.*";
  return entries[static_cast<size_t>(index)].second;
}

// ---- directory list and drive box

DirList::DirList() { LiveDirLists().push_back(this); }

// Written out because a copy must register its own address; a defaulted copy would be missed by
// ForEachDirList. Copy assignment can stay the default, as both objects are registered by then.
DirList::DirList(const DirList& other)
    : directory(other.directory), selected(other.selected), hint(other.hint), files(other.files),
      changed(other.changed), subdirs_(other.subdirs_) {
  LiveDirLists().push_back(this);
}

DirList::~DirList() { std::erase(LiveDirLists(), this); }

bool DirList::SetDirectory(const std::string& dir) {
  const std::string full = FullName(directory.empty() ? "/" : directory, dir);
  if (!IsDirName(full)) return false;
  // Names and kinds only: one pass over the directory, no look at each file.
  std::vector<DirEntry> entries;
  ReadOptions namesOnly;
  namesOnly.details = false;
  // The read comes before any member is changed, so a failure leaves the list as it was. While
  // listings are held it is skipped, and the directory is taken without subdirectories.
  if (HeldListings() == 0 && !ReadDirectory(full, "*", kAttrDirectory, &entries, namesOnly)) return false;
  subdirs_.clear();
  for (auto& e : entries)
    if (e.IsDirectory()) subdirs_.push_back(std::move(e.name));
  directory = full;
  selected = -1;
  Notify(changed);
  return true;
}

std::vector<std::string> DirList::Lines(int* current) const {
  std::vector<std::string> lines{"/"};
  size_t start = 1;
  while (start < directory.size()) {
    size_t slash = directory.find('/', start);
    if (slash == std::string::npos) slash = directory.size();
    lines.push_back(directory.substr(start, slash - start));
    start = slash + 1;
  }
  if (current) *current = static_cast<int>(lines.size()) - 1;
  lines.insert(lines.end(), subdirs_.begin(), subdirs_.end());
  return lines;
}

std::string DirList::LineDirectory(int line) const {
  int current = 0;
  const std::vector<std::string> lines = Lines(&current);
  if (line < 0 || line >= static_cast<int>(lines.size())) return directory;
  if (line > current) return AppendBackslash(directory) + lines[static_cast<size_t>(line)];
  std::string dir = "/";
  for (int i = 1; i <= line; ++i) dir = AppendBackslash(dir) + lines[static_cast<size_t>(i)];
  return dir;
}

bool DriveBox::SetDrive(const std::string& name) {
  if (name.empty() || name[0] != '/') return false;
  drive = "/";
  Notify(changed);
  return true;
}

// ---- file list

bool FileListModel::Selected(int index) const {
  return index >= 0 && index < static_cast<int>(selected_.size()) && selected_[static_cast<size_t>(index)];
}

int FileListModel::SelectedCount() const {
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

bool FileListModel::SetDirectory(const std::string& dir) {
  const std::string full = FullName(directory.empty() ? "/" : directory, dir);
  if (!IsDirName(full)) return false;
  const std::string old = directory;
  directory = full;
  if (!Update()) {
    directory = old;
    return false;
  }
  return true;
}

void FileListModel::SetMask(const std::string& m) {
  mask = m.empty() ? "*.*" : m;
  Update();
}

namespace {

std::vector<std::string> ReadNames(const std::string& directory, const std::string& mask, bool hidden, bool* ok) {
  std::vector<DirEntry> entries;
  if (HeldListings() > 0) {
    *ok = true;
    return {};
  }
  ReadOptions namesOnly;  // the list shows names: no look at each file
  namesOnly.caseBlind = true;
  namesOnly.details = false;
  *ok = ReadDirectory(directory, mask, hidden ? kAttrHidden | kAttrReadOnly : kAttrReadOnly, &entries, namesOnly);
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (auto& e : entries)
    if (!e.IsDirectory()) names.push_back(std::move(e.name));
  return names;
}

}  // namespace

bool FileListModel::Update() {
  bool ok = false;
  items_ = ReadNames(directory, mask, showHidden, &ok);
  // selected_ must match items_ entry for entry: SelectedNames and Merge index it without a range
  // check.
  selected_.assign(items_.size(), false);
  itemIndex_ = -1;
  Notify(changed);
  return ok;
}

void FileListModel::Select(int index, bool only) {
  // With only false in a multi-select list the earlier marks stay and index is added to them.
  // There an index out of range just drops the current item; otherwise the marks are cleared too.
  if (only || !multiSelect) selected_.assign(items_.size(), false);
  if (index >= 0 && index < static_cast<int>(items_.size())) {
    selected_[static_cast<size_t>(index)] = true;
    itemIndex_ = index;
  } else {
    itemIndex_ = -1;
  }
  Notify(changed);
}

void FileListModel::Deselect(int index) {
  if (index >= 0 && index < static_cast<int>(selected_.size())) selected_[static_cast<size_t>(index)] = false;
  Notify(changed);
}

bool FileListModel::SelectName(const std::string& name) {
  const auto it = std::find(items_.begin(), items_.end(), name);
  if (it == items_.end()) return false;
  Select(static_cast<int>(it - items_.begin()));
  return true;
}

std::string FileListModel::FileName() const {
  if (!Selected(itemIndex_)) return "";
  return AppendBackslash(directory) + items_[static_cast<size_t>(itemIndex_)];
}

std::vector<std::string> FileListModel::SelectedNames() const {
  std::vector<std::string> names;
  for (size_t i = 0; i < items_.size(); ++i)
    if (selected_[i]) names.push_back(AppendBackslash(directory) + items_[i]);
  return names;
}

void FileListModel::Merge(const std::vector<std::string>& fresh) {
  const std::unordered_set<std::string> now(fresh.begin(), fresh.end());
  // Both sets copy their names before the loop below moves strings out of items_, which cannot be
  // searched reliably after that.
  const std::unordered_set<std::string> had(items_.begin(), items_.end());
  // Kept items with their selection, then the new names; all in name order,
  // as the directory lists them.
  struct Item {
    std::string name;
    bool selected;
    bool current;
  };
  // Example: items a, c, d with c current, and fresh a, b, c. d drops out, a and c are carried
  // over, b is appended, and sorting gives a, b, c with c current at index 2. If the current item
  // has vanished, itemIndex_ stays -1.
  std::vector<Item> merged;
  for (size_t i = 0; i < items_.size(); ++i)
    if (now.count(items_[i]))
      merged.push_back({std::move(items_[i]), selected_[i], static_cast<int>(i) == itemIndex_});
  for (const auto& name : fresh)
    if (!had.count(name)) merged.push_back({name, false, false});
  std::stable_sort(merged.begin(), merged.end(), [](const Item& a, const Item& b) { return NameOrder(a.name, b.name); });
  items_.clear();
  selected_.clear();
  itemIndex_ = -1;
  for (auto& item : merged) {
    if (item.current) itemIndex_ = static_cast<int>(items_.size());
    items_.push_back(std::move(item.name));
    selected_.push_back(item.selected);
  }
  Notify(changed);
}

void FileListModel::Changed() {
  // A call made while the counter is raised is dropped, not queued, so RestoreFileControls and
  // RefreshFileList call Changed() after their raise has ended.
  if (BusyCounter() == 0) Notify(onChange);
}

// ---- shared helpers

ListingsHeld::ListingsHeld() { ++HeldListings(); }
ListingsHeld::~ListingsHeld() { --HeldListings(); }

int& BusyCounter() {
  static int busy = 0;
  return busy;
}

FileMenuTargets& MenuTargets() {
  static FileMenuTargets targets;
  return targets;
}

FileListModel* FilesBeside(const DirList& dirs) {
  if (dirs.files) return dirs.files;
  return MenuTargets().dirs == &dirs ? MenuTargets().files : nullptr;
}

DirList* DirsBeside(const FileListModel& files) {
  if (files.dirs) return files.dirs;
  return MenuTargets().files == &files ? MenuTargets().dirs : nullptr;
}

void AttachFileMenus(FileListModel* files, DirList* dirs, DriveBox* drive) {
  MenuTargets() = FileMenuTargets{files, dirs, drive};
  if (files) files->hint = "Right click for file managment options.";
  if (dirs) dirs->hint = "Right click for directory managment options.";
  if (drive) drive->hint = "Right click for drive managment options.";
}

void RestoreFileControls(FileListModel& files, DirList& dirs, DriveBox& drive, FilterBox& filter,
                         const std::string& keptName, const std::string& keptDir, int keptFilterIndex,
                         const std::string& toolDir, const std::string& commandDir) {
  {
    BusyRaise busy;
    AttachFileMenus(&files, &dirs, &drive);
    if (keptFilterIndex >= 0 && keptFilterIndex < static_cast<int>(filter.entries.size()))
      filter.index = keptFilterIndex;
    if (filter.changed) filter.changed();
    files.filter = &filter;
    // Assigned directly, since SetMask would read the folder the list still holds before the new
    // one is set.
    files.mask = filter.Mask();
    // A tab whose folder was never chosen shows the command directory, where
    // its commands run; the lists always show one and the same folder.
    const std::string dir = keptDir.empty() ? commandDir : keptDir;
    // Each step runs only if the one before it succeeded; a name without a leading "/" already
    // stops at SetDrive. The file list gets the resolved dirs.directory, not dir.
    const bool shown =
        !dir.empty() && drive.SetDrive(dir) && dirs.SetDirectory(dir) && files.SetDirectory(dirs.directory);
    if (!shown) {
      const std::string tools = RemoveBackslash(toolDir.empty() ? "/" : toolDir);
      if (!dirs.SetDirectory(tools)) dirs.SetDirectory("/");
      files.SetDirectory(dirs.directory);
      drive.SetDrive(dirs.directory);
    }
  }
  if (!keptName.empty()) files.SelectName(keptName);
  if (files.ItemIndex() <= 0 && !files.Items().empty()) files.Select(0);
  files.Changed();
}

void RememberFileControls(const FileListModel& files, std::string& keptName, std::string& keptDir) {
  keptDir = files.directory;
  keptName = FilePart(files.FileName());
}

void RefreshFileList(FileListModel& files, const std::string& name) {
  // A folder renamed or removed behind the workbench's back: the lists
  // leave it rather than show it empty.
  if (!files.directory.empty() && !IsDirName(files.directory)) LeaveMissingDirectories();
  {
    BusyRaise busy;
    int index = files.ItemIndex();
    std::string select;
    // A bare name is taken as it is, a full name only when it lies in this folder. A full name
    // from elsewhere, such as the target of a move, leaves select empty, so the old position
    // decides.
    if (!name.empty() && DirectoryPart(name).empty()) select = name;
    else if (!name.empty() && AppendBackslash(DirectoryPart(name)) == AppendBackslash(files.directory))
      select = FilePart(name);
    else if (files.Selected(files.ItemIndex())) select = files.Items()[static_cast<size_t>(files.ItemIndex())];
    if (files.multiSelect && index >= 0) files.Deselect(index);
    bool ok = false;
    files.Merge(ReadNames(files.directory, files.mask, files.showHidden, &ok));
    const auto& items = files.Items();
    const auto it = std::find(items.begin(), items.end(), select);
    if (!select.empty() && it != items.end()) index = static_cast<int>(it - items.begin());
    // index is still the position from before the merge unless select was found. With the last of
    // five files (index 4) deleted, four remain and min(4, 3) highlights index 3; with a middle
    // file gone, the next one moves up under the highlight.
    if (index < 0) files.Select(-1);
    else files.Select(items.empty() ? 0 : std::min(index, static_cast<int>(items.size()) - 1));
  }
  files.Changed();
}

bool InsideDirectory(const std::string& shown, const std::string& dir) {
  // The added "/" keeps siblings apart: for dir "/a/b", "/a/b/c" matches and "/a/bc" does not. dir
  // must come without a slash at its end.
  return shown == dir || shown.compare(0, dir.size() + 1, dir + "/") == 0;
}

std::string AfterRename(const std::string& shown, const std::string& dir, const std::string& renamed) {
  return InsideDirectory(shown, dir) ? renamed + shown.substr(dir.size()) : shown;
}

std::vector<std::string> SelectedBareNames(const FileListModel* files) {
  std::vector<std::string> names;
  if (!files) return names;
  const std::string current = FilePart(files->FileName());
  for (const std::string& full : files->SelectedNames())
    if (FilePart(full) != current) names.push_back(FilePart(full));
  if (!current.empty()) names.push_back(current);
  return names;
}

bool ShowDirectory(FileListModel* files, DirList& dirs, const std::string& dir, const std::vector<std::string>& keep) {
  if (!dirs.SetDirectory(dir)) return false;
  if (dirs.changed) dirs.changed();
  if (files) {
    files->SetDirectory(dirs.directory);
    // Reading cleared the selection, so the names are added one by one with only false; in a
    // single-select list each replaces the one before. The last name found ends as the current
    // item.
    for (const std::string& name : keep) {
      const auto& items = files->Items();
      const auto it = std::find(items.begin(), items.end(), name);
      if (it != items.end()) files->Select(static_cast<int>(it - items.begin()), false);
    }
    files->Changed();
  }
  return true;
}

void FollowRenamedDirectory(const std::string& dir, const std::string& renamed) {
  const std::string from = RemoveBackslash(dir), to = RemoveBackslash(renamed);
  if (from.empty() || to.empty() || from == to) return;
  // The folder must already have its new name on disk, or SetDirectory refuses it.
  // SelectedBareNames runs as an argument, before ShowDirectory clears the selection it reads.
  ForEachDirList([&](DirList& d) {
    if (d.directory.empty() || !InsideDirectory(d.directory, from)) return;
    ShowDirectory(d.files, d, AfterRename(d.directory, from, to), SelectedBareNames(d.files));
  });
}

void LeaveMissingDirectories() {
  ForEachDirList([](DirList& d) {
    if (d.directory.empty() || IsDirName(d.directory)) return;
    // Climbs one level per turn and ends at "/" at the latest: with "/a/b/c" shown and only "/a"
    // left, it tries "/a/b" and stops at "/a".
    std::string up = d.directory;
    while (up != "/" && !IsDirName(up)) up = ParentDirectory(up).empty() ? "/" : RemoveBackslash(ParentDirectory(up));
    ShowDirectory(d.files, d, up);
  });
}

void RereadDirectory(const std::string& parent) {
  const std::string dir = RemoveBackslash(parent);
  ForEachDirList([&](DirList& d) {
    if (d.directory == dir) ShowDirectory(d.files, d, dir, SelectedBareNames(d.files));
  });
}

int IndexOfNameNoCase(const FileListModel& files, const std::string& lowerName) {
  // lowerName must arrive in lower case, as only the items are converted here.
  const auto& items = files.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (LowerAscii(items[i]) == lowerName) return static_cast<int>(i);
  return -1;
}
