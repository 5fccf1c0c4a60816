// The workbench console's own commands: directories, listing, delete,
// rename, copy, attributes, type, find, history and the words whose actions
// live in other windows (hooks).
//
// Names typed here are taken relative to the command directory, with "\"
// read as "/" (batch files from the original platform). The process's own
// directory never changes: every operation works on full names.
#include <algorithm>
#include <ctime>
#include <filesystem>

#include "filelist.h"
#include "fileops.h"
#include "file/file.h"
#include "fileid/fileid.h"
#include "outfile/outfile.h"
#include "paths.h"
#include "settings.h"
#include "text.h"
#include "workbench.h"

namespace fs = std::filesystem;

namespace {

// A typed name: enclosing quotes dropped, "\" read as "/".
std::string CleanName(std::string name) {
  // The quotes must go first, so that what is turned into "/" is the bare name. "\"sub\\a.txt\""
  // without its escapes becomes sub/a.txt.
  Unquote(name);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// "X:" and "X:..." name a drive, which this system does not have.
bool IsDrivePath(const std::string& name) {
  // Setting bit 32 folds an ASCII capital to its small letter, so "C:" and "c:x" both count as
  // drives while "1:" does not. The length test keeps name[1] in range for names of one character.
  return name.size() >= 2 && name[1] == ':' && ((name[0] | 32) >= 'a' && (name[0] | 32) <= 'z');
}

// The switch words of attrib; a word's position selects its attribute.
constexpr const char* kAttribSwitches = "a+ r+ h+ s+ +a +r +h +s a- r- h- s- -a -r -h -s";
// The order must match the letters in kAttribSwitches: each switch there takes three characters,
// and four of them (a, r, h, s) make one group.
constexpr int kAttribBits[4] = {kAttrArchive, kAttrReadOnly, kAttrHidden, kAttrSystem};

// The listing's date and time in the locale's short form.
std::string ListingTime(int64_t seconds) {
  // A time that localtime cannot convert gives an empty string, and so does a text too long for
  // the buffer, because strftime then returns 0 as the length.
  const std::time_t t = static_cast<std::time_t>(seconds);
  const std::tm* local = std::localtime(&t);
  if (!local) return "";
  char text[128];
  const size_t n = std::strftime(text, sizeof text, "%x %X", local);
  return std::string(text, n);
}

// Why a file operation failed: the system's reason, else the rule it broke.
std::string Reason(const std::error_code& ec, const char* otherwise) { return ec ? ec.message() : otherwise; }

// value equal to old or below it (old + "/..."): the same place under new.
bool RenamePathPrefix(std::string& value, const std::string& oldName, const std::string& newName) {
  // Remembers a trailing slash so that it can be put back, but does not count the root "/" as
  // having one.
  const bool slash = value.size() > 1 && value.back() == '/';
  // With old /a/b and new /a/x, the value /a/b/c/ loses its slash, keeps the tail /c and becomes
  // /a/x/c/. The "/" added to oldName in the comparison below keeps a neighbour such as /a/bc from
  // matching. oldName must come without a trailing slash.
  const std::string v = RemoveBackslash(value);
  if (v != oldName && v.compare(0, oldName.size() + 1, oldName + "/") != 0) return false;
  value = newName + v.substr(oldName.size()) + (slash ? "/" : "");
  return true;
}

}  // namespace

// Gives pointers to the fields themselves, so that removing or renaming a directory can rewrite
// each of them in place. A new setting that holds a directory has to be listed here, or it will
// keep the old name after such a command.
std::vector<std::string*> Workbench::KeptDirectories() {
  return {&settings.Flivo.Directory,       &settings.FlivoMix.FlivoDirectory,
          &settings.FlivoMix.WaveDirectory, &settings.FlivoPlay.Directory,
          &settings.FlivoScript.Directory,  &settings.GraphicsProcessor.Directory,
          &settings.SoundProcessor.Directory, &commandDir,
          &toolDir,                         &startDir,
          &rememberedDir};
}

// Returns true when the line was dealt with here. A word that is not known goes to the batch hook,
// whose answer is then the result. The blank-free directory forms are tried before the line is
// split into words, as "cd.." would otherwise be one unknown word.
bool Workbench::RunInternalCommand(const std::string& text) {
  std::string line = text;
  // The "@" is dropped only from the working copy; the commands that echo the text still show it
  // as typed.
  if (!line.empty() && line[0] == '@') line.erase(0, 1);
  // Two-letter directory commands need no blank before a "\", "/" or ".".
  const std::string prefix = LowerAscii(line.substr(0, 3));
  const std::string two = prefix.substr(0, 2);
  // The third character decides, so "cd.." and "md/x" are directory commands but "cdx" is not. The
  // argument is cut after two characters, which keeps the "/" or "." as part of the name: "cd.."
  // passes "..".
  const bool shortForm = prefix.size() == 3 && (prefix[2] == ' ' || prefix[2] == '\\' || prefix[2] == '/' ||
                                                prefix[2] == '.');
  if (shortForm && (two == "cd" || two == "md" || two == "rd")) {
    const std::string argument = TrimText(line.substr(2));
    if (two == "cd") ChangeCommandDir(argument);
    else if (two == "md") MakeDirCommand(argument);
    else RemoveDirCommand(argument);
    return true;
  }
  // A lone drive such as "c:" is sent on as a change of directory, which then reports that it was
  // not found.
  if (line.size() == 2 && line[1] == ':') {
    ChangeCommandDir(line);
    return true;
  }
  std::string word, rest = line;
  SplitFirstWord(word, rest);
  // Only the comparisons ignore case. The batch hook needs the word as typed, because it may be a
  // file name.
  const std::string typedWord = word;
  word = LowerAscii(word);
  if (word == "chdir") {
    ChangeCommandDir(rest);
  } else if (word == "mkdir") {
    MakeDirCommand(rest);
  } else if (word == "rmdir") {
    RemoveDirCommand(rest);
  } else if (word == "dir") {
    ListCommand(rest);
  } else if (word == "del" || word == "erase" || word == "delete") {
    DeleteCommand(rest);
  } else if (word == "help") {
    EchoCommand(text);
    ShowCurrentHelp();
  } else if ((word == "fvotune" && hooks.analyse) || (word == "edit" && hooks.edit) ||
             (word == "listedit" && hooks.listEdit)) {
    EchoCommand(text);
    (word == "fvotune" ? hooks.analyse : word == "edit" ? hooks.edit : hooks.listEdit)(rest);
  } else if (word == "type" || word == "display") {
    EchoCommand(text);
    TypeCommand(rest);
  } else if (word == "attr" || word == "attrib") {
    EchoCommand(text);
    AttribCommand(rest);
  } else if (word == "ren" || word == "rename" || word == "move" || word == "rendir") {
    std::string source;
    // The first word becomes the source and what remains is the target, so a blank inside the
    // target needs no splitting here.
    SplitFirstWord(source, rest);
    RenameCommand(source, rest);
  } else if (word == "copy") {
    std::string source;
    SplitFirstWord(source, rest);
    CopyCommand(source, rest);
  } else if (word == "cls" || word == "clear") {
    EchoCommand(text);
    History().clear();
    host_.HistoryChanged();
  } else if (word == "find" || word == "ff" || word == "wh" || word == "filefind" || word == "whereis") {
    EchoCommand(text);
    FindFiles(FullName(commandDir, CleanName(rest)), true);
  } else if (word == "exit") {
    EchoCommand("Exit");
    // Decided now, while the batch is known to run: a close asked for
    // later would be judged after the batch may have ended.
    if (batchDepth > 0) {
      AddHistoryLine("  Error, cannot close now.");
      host_.ShowError("Error, cannot close now.");
    } else {
      RequestAction(kTagClose);
    }
  } else if (word == "savehist") {
    EchoCommand(text);
    SaveHistoryCommand(rest);
  } else if (word == "rem" || word == "echo") {
    EchoCommand(text);
  } else {
    // An empty line or an unset hook gives false. A word such as "edit" also ends up here while
    // its own hook is unset, because the test above includes the hook.
    return !word.empty() && hooks.batch && hooks.batch(typedWord, rest);
  }
  return true;
}

// The history gets the error in either case. The message box is added only while another tab is
// shown, where the user would not see the new history line.
void Workbench::ReportCommandError(const std::string& text) {
  AddHistoryLine("  " + text);
  if (shownTab != kTabCommand) host_.ShowError("Error, " + text);
}

// ---- directories

bool Workbench::ChangeCommandDir(std::string directory) {
  // Blanks are trimmed before the quotes are dropped, so blanks inside the quotes stay part of the
  // name.
  directory = CleanName(TrimText(directory));
  if (directory.empty()) return false;
  // Both sides get a trailing slash, so "/a" and "/a/" count as the same directory. Staying where
  // we are succeeds without an echo or a recent entry.
  if (AppendBackslash(directory) == AppendBackslash(commandDir)) return true;
  // A relative name is taken from the command directory.
  auto enter = [this](const std::string& dir) -> std::string {
    if (IsDrivePath(dir)) return "";
    std::error_code ec;
    // Joining with an absolute name replaces commandDir altogether, so one expression serves both
    // relative and absolute names.
    const fs::path wanted = fs::path(commandDir) / dir;
    if (!fs::is_directory(wanted, ec)) return "";
    // Resolves links and ".." so that commandDir holds a real absolute path, against which later
    // names can be completed. It works on existing paths only, and a failure counts as not found.
    const fs::path real = fs::canonical(wanted, ec);
    return ec ? "" : real.string();
  };
  std::string now = enter(directory);
  // Back on the start directory's drive: continue where the user was there.
  if (!now.empty() && !startDir.empty() && startDir[0] == rememberedDir[0] && now[0] == startDir[0]) {
    const std::string remembered = rememberedDir;
    // The blank means that nothing is remembered. It cannot equal the first character of an
    // absolute path, so this branch is not taken again until a directory has been stored.
    rememberedDir = " ";
    now = enter(remembered);
  }
  EchoCommand("CD " + directory);
  if (now.empty()) {
    AddHistoryLine("  Directory not found.");
    return false;
  }
  // Has to come before commandDir is overwritten, since it stores the directory being left.
  if (!startDir.empty() && now[0] != startDir[0] && !commandDir.empty() && commandDir[0] == startDir[0])
    rememberedDir = commandDir;
  commandDir = now;
  AddRecentItem(recentDirs, commandDir);
  return true;
}

void Workbench::MakeDirCommand(std::string name) {
  if (name.empty()) {
    EchoCommand("MD - error, no directory name given.");
    return;
  }
  EchoCommand("MD " + name);
  // The messages show the name as it was typed, while the work is done on the cleaned one.
  const std::string typed = name;
  name = CleanName(name);
  std::error_code ec;
  // Makes one level only, so the parent must exist. For a directory that is already there
  // create_directory returns false with ec clear, which is why Reason falls back to "it exists
  // already".
  const bool made = !IsDrivePath(name) && fs::create_directory(FullName(commandDir, name), ec) && !ec;
  if (!made) {
    const std::string why = IsDrivePath(name) ? "there are no drive letters here" : Reason(ec, "it exists already");
    AddHistoryLine("  Could not make " + typed + ": " + why);
    if (shownTab != kTabCommand) host_.ShowError("Error, could not make " + typed + ": " + why);
    return;
  }
  AddHistoryLine("  " + typed + " was made.");
  // The trailing slash is removed first; otherwise the parent of "x/new/" would come out as x/new
  // itself instead of x.
  RereadDirectory(ParentDirectory(RemoveBackslash(FullName(commandDir, name))));
}

void Workbench::RemoveDirCommand(std::string name) {
  if (name.empty()) {
    EchoCommand("RD - error, no directory name given.");
    return;
  }
  EchoCommand("RD " + name);
  const std::string typed = name;
  name = CleanName(name);
  // A trailing slash would make the system look through a link at its target, and the status check
  // below must see the link itself.
  const std::string full = RemoveBackslash(FullName(commandDir, name));
  const std::string parent = ParentDirectory(full);
  const std::string last = FilePart(full);
  std::error_code ec;
  // Only an empty directory itself goes, never a file or the target of a link.
  const bool removed = !IsDrivePath(name) && !last.empty() && last != "." && last != ".." &&
                       fs::symlink_status(full, ec).type() == fs::file_type::directory &&
                       fs::remove(full, ec) && !ec;
  if (!removed) {
    // When the name was turned down by the checks alone, ec is clear and the fixed text is used. A
    // directory that still has entries makes fs::remove fail, and its system message is shown.
    const std::string why = Reason(ec, "it is no directory");
    AddHistoryLine("  Could not remove " + typed + ": " + why);
    if (shownTab != kTabCommand) host_.ShowError("Error, could not remove " + typed + ": " + why);
    return;
  }
  AddHistoryLine("  " + typed + " was removed.");
  // Directories that were the removed one fall back to its parent.
  for (std::string* kept : KeptDirectories()) {
    const bool slash = kept->size() > 1 && kept->back() == '/';
    // An exact match is enough here: the directory was empty, so no other directory can have been
    // below it. The form with or without a trailing slash is kept for each field.
    if (RemoveBackslash(*kept) == full) *kept = slash ? AppendBackslash(parent) : parent;
  }
  LeaveMissingDirectories();
}

// ---- listing

void Workbench::ListCommand(std::string pattern) {
  pattern = CleanName(pattern);
  if (pattern.empty()) pattern = AppendBackslash(commandDir) + "*.*";
  else if (IsDirName(FullName(commandDir, pattern))) pattern = AppendBackslash(pattern) + "*.*";
  // Echoes the completed pattern, so a plain "dir" shows which directory is being listed.
  EchoCommand("Dir " + pattern);
  const std::string full = FullName(commandDir, pattern);
  std::vector<DirEntry> entries;
  ReadOptions options;
  // Called while the directory is being read, so that the window stays responsive in a large one.
  options.every = [this] { host_.ProcessEvents(); };
  // A drive name skips the read and leaves the entries empty, which gives the ordinary "No files
  // found." line.
  if (!IsDrivePath(pattern)) ReadDirectory(ParentDirectory(full), FilePart(full), kMaskListing, &entries, options);
  if (entries.empty()) {
    AddHistoryLine("  No files found.");
    return;
  }
  uint64_t total = 0, files = 0;
  int lines = 0;
  for (const auto& e : entries) {
    // Both forms are 12 characters wide, "<DIR>" with seven blanks before it, so the columns after
    // them line up.
    const std::string size =
        e.IsDirectory() ? "       <DIR>" : PadText(FormatThousands(e.size, thousandsSeparator), 12, true);
    AddHistoryLine("    " + PadText(e.name, 12, false) + "  " + size + "  " + AttributeLetters(e.attributes) +
                   "  " + ListingTime(e.mtime));
    // Directories add no bytes, but named ones do count as entries: a listing of ".", "..", "sub"
    // and one file of 10 bytes ends with 10 bytes in 2 file(s).
    if (!e.IsDirectory()) total += e.size;
    // "." and ".." are shown but are no entries of their own.
    if (e.name != "." && e.name != "..") ++files;
    // A long listing is trimmed and shown in portions, which bounds the history's growth and lets
    // the host handle events in between.
    if (++lines % kLinesPerUpdate == 0) {
      TrimHistory();
      host_.ProcessEvents();
    }
  }
  // A negative result is shown as 0, since the cast to unsigned would turn it into a huge number.
  const int64_t free = FreeBytes(commandDir);
  AddHistoryLine("  " + FormatThousands(total, thousandsSeparator) + " bytes in " +
                 FormatThousands(files, thousandsSeparator) + " file(s).  " +
                 FormatThousands(free < 0 ? 0 : static_cast<uint64_t>(free), thousandsSeparator) +
                 " bytes free.");
}

// ---- delete

void Workbench::DeleteCommand(std::string name) {
  name = CleanName(name);
  if (name.empty()) {
    EchoCommand("Del - error, no file name given.");
    return;
  }
  EchoCommand("Del " + name);
  // Decided from the typed name and not from the number of matches, so a pattern ends with a
  // totals line even if nothing was deleted.
  const bool wild = HasWildcards(FilePart(name));
  uint64_t count = 0, bytes = 0;
  for (const std::string& file : ExpandName(commandDir, name, kMaskFiles)) {
    std::string shown = file;
    MakeRelativeName(shown, commandDir);
    // Each file is asked about separately. Answer 1 deletes it, 3 ends the whole command, and
    // anything else goes on to the next file.
    const int answer = host_.AskYesNoCancel("Delete the file: " + shown + " ?", 2);
    if (answer == 3) break;
    if (answer != 1) continue;
    std::error_code ec;
    // Looks at a link itself and not at its target. Removing a link therefore leaves the target
    // alone and adds no bytes.
    const fs::file_status st = fs::symlink_status(file, ec);
    // The size has to be read before the removal, because afterwards there is nothing left to
    // measure.
    const uint64_t size = fs::is_regular_file(st) ? fs::file_size(file, ec) : 0;
    // A directory is never deleted as a file.
    if (!ec && fs::exists(st) && !fs::is_directory(st) && fs::remove(file, ec) && !ec) {
      AddHistoryLine("  " + shown + " was deleted.");
      ++count;
      bytes += size;
    } else {
      ReportCommandError("Could not delete " + shown + ": " +
                         (fs::is_directory(st) ? "it is a directory" : Reason(ec, "it does not exist")));
    }
  }
  if (wild)
    AddHistoryLine("  " + FormatThousands(count, thousandsSeparator) + " file(s) deleted.  " +
                   FormatThousands(bytes, thousandsSeparator) + " bytes freed.");
}

// ---- rename

void Workbench::RenameCommand(std::string source, std::string target) {
  if (source.empty() || target.empty()) {
    EchoCommand("Ren - error, must give input and output names.");
    return;
  }
  EchoCommand("Ren " + source + " " + target);
  source = FullName(commandDir, CleanName(source));
  target = FullName(commandDir, CleanName(target));
  // A directory as the source is renamed as a whole: its target gets no "*.*", and its name is not
  // counted as a pattern.
  const bool sourceIsDir = IsDirName(source);
  if (!sourceIsDir && IsDirName(target)) target = AppendBackslash(target) + "*.*";
  const bool wild = !sourceIsDir && HasWildcards(FilePart(source));
  int count = 0;
  for (const std::string& oldName : ExpandName(commandDir, source, kMaskFiles)) {
    const std::string newName = MakeTargetName(target, FilePart(oldName));
    std::string oldShown = oldName, newShown = newName;
    MakeRelativeName(oldShown, commandDir);
    MakeRelativeName(newShown, commandDir);
    int error = 0;
    // An existing target is not replaced. It comes back as EEXIST, for which the message below
    // names the target.
    bool ok = RenameNoReplace(oldName, newName, &error);
    // A move of a file to another file system copies it, and the source goes
    // only once the copy is complete.
    if (!ok && error == EXDEV && !IsDirName(oldName) && GetAttributes(newName) < 0) {
      // CopyWithProgress rewrites both of its arguments, so it gets copies; oldName and newName
      // are still needed afterwards.
      std::string from = oldName, to = newName;
      std::error_code ec;
      // The order of the conditions protects the source: a failed or cancelled copy stops before
      // the removal is reached.
      ok = CopyWithProgress(from, to) == kCopyDone && fs::remove(oldName, ec) && !ec;
    }
    if (!ok) {
      ReportCommandError("Could not rename " + oldShown + ": " +
                         (error == EEXIST ? newShown + " exists already" : std::string(PlatformErrorText(error))));
      continue;
    }
    ++count;
    // Runs after each successful rename, so that settings pointing at or below a renamed directory
    // follow it at once.
    for (std::string* kept : KeptDirectories()) RenamePathPrefix(*kept, RemoveBackslash(oldName), newName);
    if (IsDirName(newName)) FollowRenamedDirectory(oldName, newName);
    AddHistoryLine("  Renamed " + oldShown + " to " + newShown);
  }
  if (wild) AddHistoryLine("  " + std::to_string(count) + " file(s) renamed.");
}

// ---- copy

int Workbench::CopyWithProgress(std::string& source, std::string& target) {
  // Both arguments are completed in place, so after the call the caller can read from target the
  // name that was really written.
  source = FullName(commandDir, source);
  target = MakeTargetName(FullName(commandDir, target), FilePart(source));
  // Different names can lead to one file, for example through a link, so comparing the text alone
  // would not be enough. This return comes before the window is opened, so there is none to close.
  if (source == target || PlatformSameFile(source.c_str(), target.c_str())) {
    host_.ShowError("Error, cannot copy a file onto itself.");
    return kCopyFailed;
  }
  host_.CopyWindow(true, "Copying " + FilePart(source) + "...");
  // The host sees the progress for each step, and its answer goes back to the copying loop. The
  // callers tell three results apart: done, failed and, for the rest, cancelled.
  const CopyResult result =
      CopyFileBlocks(source, target, [this](uint64_t done, uint64_t blocks) { return host_.CopyStep(done, blocks); });
  host_.CopyWindow(false, "");
  return result;
}

void Workbench::CopyCommand(std::string source, std::string target) {
  source = CleanName(source);
  target = CleanName(target);
  if (source.empty()) {
    EchoCommand("Copy - error, must give an input name.");
    return;
  }
  EchoCommand("Copy " + source + " " + target);
  // Without a target the files go to the command directory under their own names; a directory as
  // the target is treated the same way.
  if (target.empty()) target = AppendBackslash(commandDir) + "*.*";
  else if (IsDirName(FullName(commandDir, target))) target = AppendBackslash(target) + "*.*";
  target = FullName(commandDir, target);
  const bool wild = HasWildcards(FilePart(source));
  uint64_t count = 0, bytes = 0;
  for (const std::string& file : ExpandName(commandDir, source, kMaskFiles)) {
    // Built anew for each file from the unchanged pattern in target, because CopyWithProgress
    // overwrites what it is given.
    std::string from = file, to = MakeTargetName(target, FilePart(file));
    std::string shown = file;
    MakeRelativeName(shown, commandDir);
    const int result = CopyWithProgress(from, to);
    if (result == kCopyDone) {
      std::string toShown = to;
      MakeRelativeName(toShown, commandDir);
      ++count;
      std::error_code ec;
      bytes += fs::file_size(to, ec);
      AddHistoryLine("  Copied " + shown + " to " + toShown);
    } else if (result == kCopyFailed) {
      ReportCommandError("Could not copy " + shown);
    } else {
      AddHistoryLine("  Copy was cancelled.");
      // One cancel ends the whole pattern copy; files already copied stay and are included in the
      // totals below.
      if (wild) break;
    }
  }
  if (wild)
    AddHistoryLine("  " + FormatThousands(count, thousandsSeparator) + " file(s) copied.  " +
                   FormatThousands(bytes, thousandsSeparator) + " bytes copied.");
}

// ---- attributes

void Workbench::AttribCommand(std::string arguments) {
  // The new attributes are (before & andMask) | orMask. The mask 63 keeps the low six bits, and
  // each switch takes its own bit out of it, whether it sets or clears the attribute.
  int andMask = 63, orMask = 0;
  std::string name;
  const std::string switches = kAttribSwitches;
  // Switches and the name may come in any order. A second name ends the command here, before a
  // file has been touched.
  while (true) {
    std::string word;
    SplitFirstWord(word, arguments);
    if (word.empty()) break;
    const size_t at = switches.find(LowerAscii(word));
    if (at != std::string::npos) {
      const size_t p = at + 1;
      // p counts from 1. For "+h", at is 18 and p is 19, so 18 / 3 = 6 and 6 % 4 = 2 selects
      // kAttrHidden. The forms that set an attribute fill the first 24 characters, hence p < 25;
      // "r-" at 27 gives p 28 and clears kAttrReadOnly.
      const int bit = kAttribBits[((p - 1) / 3) % 4];
      andMask &= ~bit;
      // Of two opposite switches the last one counts: "a+ a-" first puts the bit into orMask and
      // then takes it out again.
      if (p < 25) orMask |= bit;
      else orMask &= ~bit;
    } else if (name.empty()) {
      name = word;
    } else {
      ReportCommandError("Attribute command error.");
      return;
    }
  }
  if (name.empty()) {
    ReportCommandError("Attribute command error.");
    return;
  }
  name = CleanName(name);
  const std::vector<std::string> files = ExpandName(commandDir, name, kMaskAttrib);
  if (files.empty()) {
    AddHistoryLine("  No files found.");
    return;
  }
  for (const std::string& file : files) {
    std::string shown = file;
    MakeRelativeName(shown, commandDir);
    const int before = GetAttributes(file);
    // A negative value means that the attributes could not be read; that file is reported and the
    // others are still done.
    if (before < 0) {
      AddHistoryLine("  Error changing attributes of " + shown);
      continue;
    }
    SetAttributes(file, (before & andMask) | orMask);
    // Read back from the file, so the line shows what it has now and not merely what was asked
    // for.
    const int after = GetAttributes(file);
    AddHistoryLine("  Attributes from '" + AttributeLetters(before) + "' to '" + AttributeLetters(after) +
                   "' on " + shown);
  }
}

// ---- type and save history

void Workbench::TypeCommand(std::string name) {
  name = CleanName(name);
  const std::string full = FullName(commandDir, name);
  // An empty name is not opened, as it would stand for the directory itself, and takes the same
  // error path as a failed open.
  const int handle = name.empty() ? kNoFile : PlatformFileOpen(full.c_str(), FileAccess::Read);
  if (handle == kNoFile) {
    AddHistoryLine("  Error displaying the file " + name);
    return;
  }
  // The whole file is gathered before it is split, so a line that crosses the border between two
  // blocks stays in one piece.
  std::string text;
  char block[65536];
  uint32_t n;
  while ((n = PlatformFileRead(handle, block, sizeof block)) > 0) text.append(block, n);
  PlatformFileClose(handle);
  int lines = 0;
  for (auto& line : SplitLines(text)) {
    AddHistoryLine("  " + line);
    if (++lines % kLinesPerUpdate == 0) {
      TrimHistory();
      host_.ProcessEvents();
    }
  }
}

void Workbench::SaveHistoryCommand(std::string name) {
  name = CleanName(name);
  // "notes" is saved as notes.txt, while a name that has an extension keeps it.
  if (ExtensionPart(name).empty()) name += ".txt";
  // The message is added after the writing, so the saved file does not contain it.
  if (WriteLinesFile(FullName(commandDir, name), History())) AddHistoryLine("  History saved to " + name);
  else AddHistoryLine("  Error saving to " + name);
}

// ---- find

std::string Workbench::FindFiles(const std::string& pattern, bool toHistory) {
  const std::string start = RemoveBackslash(ParentDirectory(pattern));
  const std::string mask = FilePart(pattern);
  std::vector<std::string> found;
  FindStatus status;
  bool cancelled = false;
  host_.FindWindow(true);
  // Depth first; directory links are not followed (a link loop never ends),
  // nor are directories whose names start with ".".
  std::vector<std::string> pending{start.empty() ? "/" : start};
  // pending is a stack whose last entry is searched next. Using a list instead of recursion keeps
  // the depth of the tree off the call stack, and a cancel has just this one loop to leave.
  while (!pending.empty() && !cancelled) {
    const std::string dir = pending.back();
    pending.pop_back();
    ++status.directories;
    status.directory = dir;
    std::vector<DirEntry> entries;
    ReadOptions options;
    // Only names and types are needed here, so the further details of each entry are not
    // requested.
    options.details = false;
    // Reads with "*" and not with the mask: searching for *.txt must still see the subdirectories,
    // whose names do not match it.
    ReadDirectory(dir, "*", kMaskFind | kAttrDirectory, &entries, options);
    std::vector<std::string> subdirs;
    for (const auto& e : entries) {
      // Asked for each entry, so a search can be stopped in the middle of a large directory. Files
      // found up to then are still offered or stay in the history.
      if (!host_.FindStep(status)) {
        cancelled = true;
        break;
      }
      if (e.IsDirectory()) {
        // The test for a leading "." also keeps out "." and "..", which would send the search
        // round in circles.
        if (e.name[0] != '.' && !e.link) subdirs.push_back(AppendBackslash(dir) + e.name);
        continue;
      }
      if (!MatchWildcard(mask, e.name)) continue;
      const std::string name = AppendBackslash(dir) + e.name;
      ++status.found;
      if (toHistory) AddHistoryLine("  " + name);
      else found.push_back(name);
    }
    // The first subdirectory is searched next.
    pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
  }
  host_.FindWindow(false);
  if (toHistory) {
    if (status.found == 0) AddHistoryLine("  No matching files found.");
    return "";
  }
  if (found.empty()) {
    host_.ShowError("Error, no matching files found.");
    return "";
  }
  ListRequest request;
  request.prompt = " Select a found file: ";
  request.caption = "List of Found Files:";
  request.items = std::move(found);
  request.helpContext = 1099;
  // Hands back the host's choice. The earlier returns give an empty string, so the caller can
  // treat that as no file.
  return host_.ChooseFromList(request);
}
