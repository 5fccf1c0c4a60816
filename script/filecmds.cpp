// File, directory and drive commands (FILE..., DIR..., DRIVE...). Files are
// numbered 5000-5063; names from scripts read "\" as "/". A file that cannot
// be opened, copied, renamed, deleted or found gives 0 or an empty result,
// never an error.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "file/file.h"
#include "files.h"
#include "framework.h"
#include "fsinfo/fsinfo.h"
#include "fsys/fsys.h"
#include "interp.h"
#include "params.h"
#include "text.h"
#include "sysinfo/sysinfo.h"
#include "wildcard.h"

namespace script {

namespace {

// The commands read a result variable and mostly a path, act on the file table or directly on the
// platform, and store a file number, a 0/1 flag, a size or a text. Open files live in the slots of
// s.files, and a script knows a slot only by its number. Parameters are read before any check that
// may skip the work, because what is left of the line is parsed after the command. With
// noFileEffects set, the commands that would change the disk read their parameters and then leave
// it alone.
constexpr uint32_t kLineChars = 256;  // FILEREAD's line buffer: 255 characters

enum AttributeBits : int32_t { kReadOnly = 1, kHidden = 2, kDirectory = 16, kArchive = 32 };

std::string ReadName(ScriptState& s) { return ScriptPath(ReadNonEmpty(s)); }

// Slot 0 becomes 5000 and slot 63 becomes 5063, so 0 is free to mean that no file was opened.
int32_t FileNumberOf(uint8_t slot) { return slot == kNoSlot ? 0 : kFirstFileNumber + slot; }

// The open file a number parameter names (or the bad-file error).
BufFile& ReadOpenFile(ScriptState& s) {
  const int32_t number = ReadNumber(s);
  return *s.files[FileNumber(s, std::to_string(number))];
}

// Sizes can exceed the signed 32 bits of the number commands, so the full value is stored as
// decimal text: 5000000000 stays 5000000000.
void SetVarU64(ScriptState& s, const std::string& name, uint64_t value) { SetVar(s, name, std::to_string(value)); }

// SplitPathParts with the parts chosen; a drive letter's name is taken as text.
std::string PathParts(const std::string& path, bool ext, bool name, bool dir, bool drive) {
  std::vector<char> buffer(path.begin(), path.end());
  // SplitPathParts works in place on a C string, so it gets a writable copy padded with zeros. The
  // extra byte keeps a terminating zero even when the path is longer than kMaxPath.
  buffer.resize(std::max(kMaxPath, path.size() + 1), 0);
  SplitPathParts(ext, name, dir, drive, buffer.data(), buffer.size());
  return buffer.data();
}

// IsDirectory on a script's name; a drive letter's name is none.
bool DirectoryCheck(const std::string& name, bool stay) {
  if (NamesMissingDrive(name)) return false;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.resize(std::max(kMaxPath, name.size() + 1), 0);
  return IsDirectory(stay, buffer.data(), buffer.size());
}

// result = 1 when ok, else 0.
void SetFlag(ScriptState& s, const std::string& result, bool ok) { SetVarNumber(s, result, ok ? 1 : 0); }

void FileOpenCommand(ScriptState& s, OpenMode mode) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  SetVarNumber(s, result, FileNumberOf(OpenScriptFile(s, name, mode)));
}

void WildcardCommand(ScriptState& s, FileOp op) {
  const std::string result = ReadVar(s);
  const std::string source = ReadName(s);
  // FILEDELETE has no target parameter; reading one would take text that follows the command.
  const std::string target = op == FileOp::Delete ? std::string() : ReadName(s);
  SetFlag(s, result, !s.noFileEffects && WildcardFileOperation(s, source, target, op));
}

void VolumeKindCommand(ScriptState& s, PlatformVolumeKind kind) {
  const std::string result = ReadVar(s);
  const std::string path = ReadName(s);
  SetFlag(s, result, !NamesMissingDrive(path) && PlatformVolumeKindOf(FullPathOf(path).c_str()) == kind);
}

void VolumeSpaceCommand(ScriptState& s, bool total) {
  const std::string result = ReadVar(s);
  const std::string path = ReadName(s);
  uint64_t available = 0, size = 0;
  // Both values are reset on failure, so nothing a failed call may have left in them reaches the
  // script.
  if (NamesMissingDrive(path) || !PlatformVolumeSpace(FullPathOf(path).c_str(), &available, &size)) available = size = 0;
  SetVarU64(s, result, total ? size : available);
}

void FindResult(ScriptState& s, const std::string& result, bool found, const std::string& name) {
  SetVar(s, result, found ? name : std::string());
}

// A name whose last part starts with '.'.
bool HiddenName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  // A slash is required, so callers pass a full path; a bare ".cfg" would count as not hidden.
  // With trailing slashes removed, "/home/.cfg/" is judged by ".cfg".
  return slash != std::string::npos && slash + 1 < path.size() && path[slash + 1] == '.';
}

// The process id in base 32 (digits 0-9 and A-V).
std::string Base32(uint32_t value) {
  std::string digits;
  // Digits come out lowest first and are inserted at the front: 1000 is 31 * 32 + 8, giving "V8".
  // The loop runs at least once, so 0 gives "0".
  do {
    const uint32_t d = value % 32;
    digits.insert(digits.begin(), char(d < 10 ? '0' + d : 'A' + d - 10));
    value /= 32;
  } while (value);
  return digits;
}

// Counts AAA, AAB, ... ZZZ (the last letter first); false after ZZZ.
bool NextLetters(std::string& letters) {
  for (size_t i = letters.size(); i-- > 0;) {
    if (letters[i] != 'Z') {
      ++letters[i];
      return true;
    }
    // A 'Z' turns back to 'A' and the carry moves one letter left: "AAZ" becomes "ABA". After
    // "ZZZ" the letters are "AAA" again and the result is false.
    letters[i] = 'A';
  }
  return false;
}

}  // namespace

void CmdFileOpen(ScriptState& s) { FileOpenCommand(s, OpenMode::Read); }
void CmdFileCreate(ScriptState& s) { FileOpenCommand(s, OpenMode::Create); }

void CmdFileAppend(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  // An existing file is tried first because Create would empty it. Its position is moved to the
  // end so that writes add to it; a newly created file needs no move.
  uint8_t slot = OpenScriptFile(s, name, OpenMode::ReadWrite);
  if (slot != kNoSlot) s.files[slot]->Seek(s.files[slot]->Size());
  else slot = OpenScriptFile(s, name, OpenMode::Create);
  SetVarNumber(s, result, FileNumberOf(slot));
}

void CmdFileClose(ScriptState& s) {
  // The parameter is the variable holding the number, not the number, so that it can be emptied
  // afterwards. If the close reports lost data, the error leaves this function first and the
  // variable keeps its value.
  const std::string var = ReadVar(s);
  CloseScriptFileChecked(s, static_cast<uint8_t>(FileNumber(s, GetVarValue(s, var))));
  SetVar(s, var, "");
}

void CmdFileRead(ScriptState& s) {
  const std::string result = ReadVar(s);
  BufFile& file = ReadOpenFile(s);
  char line[kLineChars];
  SetVar(s, result, file.ReadTextLine(line, sizeof line));
}

void CmdFileWrite(ScriptState& s) {
  const int32_t number = ReadNumber(s);
  const int slot = FileNumber(s, std::to_string(number));
  // The line end is joined to the text before writing, so a failed write takes both back together.
  WriteScriptFile(s, uint8_t(slot), ReadText(s) + "\r\n");
}

void CmdFileEof(ScriptState& s) {
  const std::string result = ReadVar(s);
  SetFlag(s, result, ReadOpenFile(s).AtEnd());
}

void CmdFileExists(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  SetFlag(s, result, ScriptFileExists(s, name));
}

void CmdFileSize(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  const int32_t number = IsNumeric(name) ? TextToInt(name) : 0;
  // A numeric name is an open file's number first: "5003" gives the size of slot 3 if that is
  // open, and is otherwise looked up as a file name.
  if (number >= kFirstFileNumber && number < kFirstFileNumber + int32_t(kFileSlots) && s.files[number - kFirstFileNumber]) {
    SetVarU64(s, result, s.files[number - kFirstFileNumber]->FullSize());
    return;
  }
  int64_t size = 0;
  const int file = NamesMissingDrive(name) ? kNoFile : PlatformFileOpen(name.c_str(), FileAccess::Read);
  if (file != kNoFile) {
    // A negative size is raised to 0, since the unsigned cast below would turn -1 into
    // 18446744073709551615.
    size = std::max<int64_t>(PlatformFileSize(file), 0);
    PlatformFileClose(file);
  }
  SetVarU64(s, result, static_cast<uint64_t>(size));
}

void CmdFileCopy(ScriptState& s) { WildcardCommand(s, FileOp::Copy); }
void CmdFileRename(ScriptState& s) { WildcardCommand(s, FileOp::Rename); }
void CmdFileDelete(ScriptState& s) { WildcardCommand(s, FileOp::Delete); }

void CmdFileFind(ScriptState& s) {
  const std::string result = ReadVar(s);
  std::string pattern = ScriptPath(ReadText(s));
  if (pattern.empty()) pattern = "*.*";
  if (pattern.back() == '/' || DirectoryCheck(pattern, false)) pattern += pattern.back() == '/' ? "*.*" : "/*.*";
  std::string found;
  const bool ok = !NamesMissingDrive(pattern) && FindFirst(s, FullPathOf(pattern), false, &found);
  FindResult(s, result, ok, found);
}

void CmdFileFindNext(ScriptState& s) {
  const std::string result = ReadVar(s);
  std::string found;
  const bool ok = FindNext(s, &found);
  FindResult(s, result, ok, found);
}

void CmdFileFullPath(ScriptState& s) {
  const std::string result = ReadVar(s);
  SetVar(s, result, FullPathOf(ReadName(s)));
}

void CmdFilePieces(ScriptState& s) {
  const std::string result = ReadVar(s);
  // Only the low byte of each switch counts: 256 is off, while 257 and -1 are on.
  const bool drive = (ReadNumber(s) & 0xFF) != 0;
  const bool dir = (ReadNumber(s) & 0xFF) != 0;
  const bool name = (ReadNumber(s) & 0xFF) != 0;
  const bool ext = (ReadNumber(s) & 0xFF) != 0;
  // The script gives the switches as drive, directory, name, extension, but PathParts takes them
  // in the reverse order.
  SetVar(s, result, PathParts(ReadName(s), ext, name, dir, drive));
}

void CmdFileTemp(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string path = ReadName(s);
  // The stem is the drive and directory, three characters of the name, and the process id. For
  // "report.txt" in process 1000 the last part is "rep_V8.", and the first name tried ends in
  // "rep_V8.AAA".
  const std::string stem = PathParts(path, false, false, true, true) + PathParts(path, false, true, false, false).substr(0, 3) +
                           "_" + Base32(PlatformProcessId()) + ".";
  // The file is made here, exclusively and for the user alone (mode 0600),
  // so that nobody can plant a file or a link under the name between
  // FILETEMP and the script's use of it; a name that is taken moves on to
  // the next letters. No file can be made: an empty result.
  std::string letters = "AAA";
  for (;;) {
    const std::string name = stem + letters;
    if (s.noFileEffects) return SetVar(s, result, name);
    int error = 0;
    const int file = NamesMissingDrive(name) ? kNoFile : PlatformFileCreateNew(name.c_str(), &error);
    if (file != kNoFile) {
      PlatformFileClose(file);
      return SetVar(s, result, name);
    }
    // Only a name that is already taken leads to another try, at most 26 * 26 * 26 = 17576 of
    // them; any other failure ends the search at once.
    if (!PlatformFileExistsError(error) || !NextLetters(letters)) return SetVar(s, result, "");
  }
}

void CmdFileGetAttrib(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  const PlatformFileKind kind = NamesMissingDrive(name) ? PlatformFileKind{} : PlatformFileKindOf(name.c_str());
  int32_t bits = 0;
  if (kind.exists) {
    if (!kind.ownerWrite) bits |= kReadOnly;
    // The full path supplies the slash that HiddenName needs. The bits add up: a writable regular
    // file whose name starts with '.' gives 2 + 32 = 34.
    if (HiddenName(FullPathOf(name))) bits |= kHidden;
    if (kind.directory) bits |= kDirectory;
    if (kind.regular) bits |= kArchive;
  }
  SetVarNumber(s, result, bits);
}

void CmdFileSetAttrib(ScriptState& s) {
  const std::string name = ReadName(s);
  const int32_t bits = ReadNumber(s);
  // Only the read-only bit is applied and the others are ignored. There is no result variable, so
  // the script is not told whether it worked.
  if (!s.noFileEffects && !NamesMissingDrive(name)) PlatformSetWriteProtected(name.c_str(), (bits & kReadOnly) != 0);
}

void CmdFileCdrom(ScriptState& s) { VolumeKindCommand(s, PlatformVolumeKind::Cdrom); }
void CmdFileRemovable(ScriptState& s) { VolumeKindCommand(s, PlatformVolumeKind::Removable); }
void CmdFileRemote(ScriptState& s) { VolumeKindCommand(s, PlatformVolumeKind::Remote); }

void CmdFileList(ScriptState& s) {
  ListOpenFiles(s);
  // The command has no parameters, and FinishCommand expects a ';' or '#' as the very first
  // character of what remains.
  SkipLeadingBlanks(s);
}

void ListOpenFiles(ScriptState& s) {
  // A window is required even when the list goes to the debug file.
  RequireWindow(s);
  DebugNewline(s);
  for (size_t slot = 0; slot < kFileSlots; ++slot) {
    if (!s.files[slot]) continue;
    const std::string line =
        "Number: " + std::to_string(kFirstFileNumber + int32_t(slot)) + "  File: " + s.files[slot]->Name();
    // An open debug file takes the list in place of the window, and is itself listed because it
    // occupies a slot.
    if (DebugOpen(s)) DebugLine(s, line);
    else PrintLine(s, line);
  }
}

void CmdDirChange(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  // The check with stay set is the whole directory change; no other call makes it. FILEFIND and
  // DIREXISTS pass false because they only test.
  SetFlag(s, result, !s.noFileEffects && DirectoryCheck(name, true));
}

void CmdDirExists(ScriptState& s) {
  const std::string result = ReadVar(s);
  SetFlag(s, result, DirectoryCheck(ReadName(s), false));
}

void CmdDirCurrent(ScriptState& s) {
  const std::string result = ReadVar(s);
  char cwd[kMaxPath];
  // A failed query gives an empty text, and a long path is cut to kTextLimit before it is stored.
  std::string current = PlatformGetCurrentDirectory(cwd, sizeof cwd) ? cwd : "";
  if (current.size() > kTextLimit) current.resize(kTextLimit);
  SetVar(s, result, current);
}

void CmdDirMake(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  SetFlag(s, result, !s.noFileEffects && !NamesMissingDrive(name) && PlatformMakeDirectory(name.c_str()));
}

void CmdDirRemove(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string name = ReadName(s);
  SetFlag(s, result, !s.noFileEffects && !NamesMissingDrive(name) && PlatformRemoveDirectory(name.c_str()));
}

void CmdDriveAvail(ScriptState& s) { VolumeSpaceCommand(s, false); }
void CmdDriveSize(ScriptState& s) { VolumeSpaceCommand(s, true); }

}  // namespace script
