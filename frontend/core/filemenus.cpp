// The file, directory and drive menus: each item asks through a dialog and
// then runs a command line through the runner (so it is echoed into the
// history like a typed command), or moves the browser.
#include <algorithm>
#include <filesystem>

#include "fileops.h"
#include "filelist.h"
#include "paths.h"
#include "text.h"
#include "workbench.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMegabyte = 1048576;

// The filter box's entries as a dialog's filter text.
std::string FilterText(const FilterBox* box) {
  // SetFilter's format in reverse: entries ("Text", "*.txt") and ("All", "*.*") give
  // "Text|*.txt|All|*.*". A null box or one without entries gets the single all-files choice.
  std::string text;
  if (box)
    for (const auto& [caption, mask] : box->entries) text += (text.empty() ? "" : "|") + caption + "|" + mask;
  return text.empty() ? "All files (*.*)|*.*" : text;
}

}  // namespace

// ---- file items

bool Workbench::MenuFileSelected(FileListModel& files, std::string* name) {
  *name = files.FileName();
  // On false the error has already been shown, so callers just return.
  if (!name->empty()) return true;
  host_.ShowError("Error, you must highlight a file.");
  return false;
}

void Workbench::MenuView(FileListModel& files) {
  std::string name;
  if (!MenuFileSelected(files, &name)) return;
  ViewFile(name);
  if (LowerAscii(ExtensionPart(name)) == ".lst") RefreshFileList(files, "");
}

void Workbench::MenuCopyOrRename(FileListModel& files, bool rename) {
  std::string name;
  if (!MenuFileSelected(files, &name)) return;
  OutputNameRequest ask;
  ask.caption = rename ? "Rename or Move a File" : "Copy a File";
  ask.prompt = (rename ? " Rename " : " Copy ") + FilePart(name) + " to: ";
  ask.okCaption = rename ? "&Rename" : "C&opy";
  ask.mode = rename ? kOutAcceptExisting : kOutAskOverwrite;
  ask.helpContext = rename ? 1089 : 1091;
  ask.filter = FilterText(files.filter);
  ask.initialName = name;
  const std::string target = host_.AskOutputName(ask);
  if (target.empty() || !NamesFitOnLine({name, target})) return;
  const std::string dir = files.directory;
  RunCommand(dir, std::string(rename ? "Ren " : "Copy ") + QuoteFileName(name, dir) + " " + QuoteFileName(target, dir));
  // A target inside the shown folder ends up highlighted. After a move elsewhere RefreshFileList
  // finds no name to select and keeps the old position, so the next file moves under the
  // highlight.
  RefreshFileList(files, target);
}

void Workbench::MenuDelete(FileListModel& files) {
  std::string name;
  if (!MenuFileSelected(files, &name)) return;
  RunCommand(DirectoryPart(name), "Del " + FilePart(name));
  RefreshFileList(files, "");
}

void Workbench::MenuAttributes(FileListModel& files) {
  std::string name;
  if (!MenuFileSelected(files, &name)) return;
  const int old = GetAttributes(name);
  int attributes = old < 0 ? 0 : old;
  // Compared with old, not with the 0 that stands in for it: when GetAttributes returned a
  // negative value, accepting an unchanged 0 still runs the command.
  if (!host_.AskAttributes(attributes) || attributes == old || !NamesFitOnLine({name})) return;
  // All four switches are written every time, so the command states the whole set: read-only and
  // hidden alone give "+R +H -S -A".
  auto sign = [attributes](int bit) { return attributes & bit ? "+" : "-"; };
  const std::string dir = DirectoryPart(name);
  RunCommand(dir, "Attrib " + QuoteFileName(name, dir) + " " + sign(kAttrReadOnly) + "R " + sign(kAttrHidden) + "H " +
                      sign(kAttrSystem) + "S " + sign(kAttrArchive) + "A");
  RefreshFileList(files, "");
}

void Workbench::MenuProperties(FileListModel& files) {
  std::string name;
  if (!MenuFileSelected(files, &name)) return;
  const std::string dir = DirectoryPart(name);
  if (!NamesFitOnLine({name})) return;
  RunCommand(dir, "FvoInfoW " + QuoteFileName(name, dir));
  AddRecentFile(name);
}

void Workbench::MenuMakeList(FileListModel& files) {
  std::vector<std::string> names;
  if (files.multiSelect) {
    for (const auto& full : files.SelectedNames()) names.push_back(FilePart(full));
  } else if (!files.FileName().empty()) {
    names.push_back(FilePart(files.FileName()));
  }
  const std::string list = MakeListFile(files.directory, names);
  RefreshFileList(files, list);
}

// A found or recent file: its directory shown, the file selected.
void Workbench::MenuShowFile(FileListModel& files, const std::string& name) {
  if (name.empty()) return;
  if (DirList* dirs = DirsBeside(files)) ShowDirectory(&files, *dirs, DirectoryPart(name));
  else files.SetDirectory(DirectoryPart(name));
  files.SelectName(FilePart(name));
  // ShowDirectory already told the owner, but before the file was selected; this call lets it see
  // the selection. The branch without a directory list has sent no notice yet.
  files.Changed();
  AddRecentFile(name);
}

void Workbench::MenuSwitchToFile(FileListModel& files) {
  std::string text;
  if (!host_.AskString({"Enter a File Name:", "Switch to file:", "&Switch", 1093}, text)) return;
  text = TrimText(text);
  if (text.empty()) return;
  // A name without extension takes the mask's (when the mask names one).
  const std::string maskExt = ExtensionPart(files.mask.substr(0, files.mask.find(';')));
  // With mask "*.pas;*.inc" the extension is ".pas", so "main" becomes "main.pas". With "*.*" it
  // is ".*", whose wildcard stops the addition.
  if (ExtensionPart(text).empty() && maskExt.find_first_of("*?") == std::string::npos) text += maskExt;
  MenuShowFile(files, FullName(files.directory, text));
}

void Workbench::MenuFindFile(FileListModel& files) {
  std::string text;
  if (!host_.AskString({"Find a File Name:", "Find what file:", "&Find", 1092}, text)) return;
  MenuShowFile(files, FindFiles(FullName(files.directory, TrimText(text)), false));
}

void Workbench::MenuRecentFiles(FileListModel& files) {
  MenuShowFile(files, host_.ChooseFromList({" Select a recently used file: ", "List of Recent Files:", recentFiles, -1, 1101}));
}

// ---- directory items

void Workbench::MenuMakeDir(DirList& dirs) {
  const std::string dir = dirs.SelectedDirectory();
  std::string text;
  if (!host_.AskString({"Make New Directory:", "Make in " + dir + ":", "&Make Dir.", 1096}, text)) return;
  text = TrimText(text);
  if (text.empty()) return;
  const std::string name = FullName(dir, text);
  if (!NamesFitOnLine({name})) return;
  // The typed text may hold a path: "a/b" made in "/src" runs MD for "b" in "/src/a".
  RunCommand(DirectoryPart(name), "MD " + QuoteFileName(FilePart(name), ""));
  FileListModel* files = FilesBeside(dirs);
  // Shows the same folder again to read the new subdirectory in; the selected names are collected
  // before that read clears them.
  ShowDirectory(files, dirs, dirs.directory, SelectedBareNames(files));
}

void Workbench::MenuRenameDir(DirList& dirs) {
  const std::string dir = dirs.SelectedDirectory();
  if (dir == "/") {
    host_.ShowError("Error, the root directory can't be renamed.");
    return;
  }
  std::string text;
  if (!host_.AskString({"Rename Directory To:", "Rename " + dir + " to:", "&Rename", 1095}, text)) return;
  text = TrimText(text);
  if (text.empty() || !NamesFitOnLine({dir, text})) return;
  FileListModel* files = FilesBeside(dirs);
  // Taken, like shown, before the list moves, since ShowDirectory replaces both the folder and the
  // selection.
  const std::vector<std::string> kept = SelectedBareNames(files);
  const std::string parent = ParentDirectory(dir);
  const std::string shown = dirs.directory;
  // The list leaves the directory (or one inside it) before it is renamed;
  // its owner hears only of where it ends.
  if (InsideDirectory(shown, dir)) {
    // The block ends the raise before the command runs; the ShowDirectory calls after it have to
    // reach the owner's handler.
    BusyRaise busy;
    ShowDirectory(files, dirs, parent);
  }
  RunCommand(parent, "Ren " + QuoteFileName(FilePart(dir), "") + " " + QuoteFileName(text, parent));
  // The old name still works when the rename failed or when shown lies outside dir, as with a
  // highlighted subdirectory. Otherwise the list follows: shown "/a/b/c" with "/a/b" renamed to
  // "x" goes to "/a/x/c". If neither can be read, the list stays where it is.
  if (!ShowDirectory(files, dirs, shown, kept))
    ShowDirectory(files, dirs, AfterRename(shown, dir, FullName(parent, text)), kept);
}

void Workbench::MenuRemoveDir(DirList& dirs) {
  const std::string dir = dirs.SelectedDirectory();
  if (dir == "/") {
    host_.ShowError("Error, the root directory can't be removed.");
    return;
  }
  if (!host_.AskYesNo("Remove directory " + dir + " ?", 2) || !NamesFitOnLine({dir})) return;
  FileListModel* files = FilesBeside(dirs);
  const std::vector<std::string> kept = SelectedBareNames(files);
  const std::string parent = ParentDirectory(dir);
  const std::string shown = dirs.directory;
  if (InsideDirectory(shown, dir)) {
    // Moves to the parent without telling the owner. If shown is gone after the command, the last
    // line shows the parent once more, now with notice and without kept, whose names belonged to
    // the removed folder.
    BusyRaise busy;
    ShowDirectory(files, dirs, parent);
  }
  RunCommand(parent, "RD " + QuoteFileName(FilePart(dir), ""));
  // Back to what was shown; it stays on the parent when that is gone.
  if (!ShowDirectory(files, dirs, shown, kept)) ShowDirectory(files, dirs, dirs.directory);
}

void Workbench::MenuDirProperties(DirList& dirs) {
  const std::string dir = dirs.SelectedDirectory();
  host_.SetBusyCursor(true);
  uint64_t files = 0, bytes = 0, subdirs = 0;
  std::vector<DirEntry> entries;
  // Sizes are summed below, so this read goes without the details = false that the lists use. It
  // covers one level; subdirectories are counted, not entered.
  ReadDirectory(dir, "*.*", kMaskListing, &entries);
  for (const auto& e : entries) {
    if (!e.IsDirectory()) {
      ++files;
      bytes += e.size;
    } else if (e.name[0] != '.') {
      // The test on the first character leaves out "." and "..", and with them hidden folders such
      // as ".git".
      ++subdirs;
    }
  }
  host_.SetBusyCursor(false);
  const std::string& sep = thousandsSeparator;
  host_.ShowInfo("Directory summary on " + dir + ":\n  Total files: " + FormatThousands(files, sep) +
                 "\n  Total bytes: " + FormatThousands(bytes, sep) +
                 "\n  Total subdirectories: " + FormatThousands(subdirs, sep));
}

void Workbench::MenuSwitchToDir(DirList& dirs) {
  std::string text;
  if (!host_.AskString({"Enter a Directory Name:", "Switch to directory:", "&Switch", 1094}, text)) return;
  text = TrimText(text);
  if (text.empty()) return;
  // Recorded before the move, because ShowDirectory overwrites dirs.directory.
  AddRecentItem(recentDirs, dirs.directory);
  ShowDirectory(FilesBeside(dirs), dirs,
                RemoveBackslash(FullName(dirs.directory, text)));
}

void Workbench::MenuRecentDirs(DirList& dirs) {
  const std::string chosen =
      host_.ChooseFromList({" Select a recently used directory: ", "List of Recent Directories:", recentDirs, -1, 1100});
  if (chosen.empty()) return;
  AddRecentItem(recentDirs, dirs.directory);
  ShowDirectory(FilesBeside(dirs), dirs, chosen);
}

// ---- drive item

std::string Workbench::DriveSummary(const std::string& directory) const {
  // The error_code overload of fs::space does not throw; on failure both figures print as 0.
  // available is the space an ordinary process may use, which can be less than the free space.
  std::error_code ec;
  const fs::space_info space = fs::space(directory.empty() ? "/" : directory, ec);
  const uint64_t free = ec ? 0 : space.available, total = ec ? 0 : space.capacity;
  // Integer division drops the remainder: 1572864 bytes show as 1 MB.
  return "Drive summary on /:\n   Available space: " + FormatThousands(free / kMegabyte, thousandsSeparator) +
         " MB\n   Total space: " + FormatThousands(total / kMegabyte, thousandsSeparator) + " MB";
}

void Workbench::MenuDriveProperties() {
  // No control is passed in: the directory list attached last decides, and commandDir stands in
  // when none is attached.
  host_.ShowInfo(DriveSummary(MenuTargets().dirs ? MenuTargets().dirs->directory : commandDir));
}
