// The workbench's process-wide state and its command runner.
//
// One Workbench lives from the main window's creation to its close: the
// settings, the tool and command directories, the recent lists, the command
// history, the deferred-action tag of the tab control, the tab-change depth
// and the listener the tools report to. It starts programs through the
// platform's spawn (never a shell) and reaches the user only through the
// WorkbenchHost. The Qt main window drives it from its event loop.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "settings.h"
#include "spawn/spawn.h"

class BatchListener;
struct DirList;
class FileListModel;
class NotifyListener;
struct ListEditState;
struct NotifyMessage;
struct NotifyReply;

// The eight pages of the main tab control.
struct TabPage {
  const char* name;     // the page's object name
  const char* caption;  // the page's caption
  int helpContext;
};
constexpr int kTabCount = 8;
extern const TabPage kTabPages[kTabCount];
constexpr int kTabMain = 0, kTabMixer = 2, kTabScriptor = 4, kTabCommand = 7;

// Deferred-action tag values besides a tab index.
constexpr int kTagIdle = -1, kTagClose = 32, kTagToolReported = 64, kTagHelp = 128;
constexpr int kHowToHelpContext = 1070;

constexpr const char* kMainCaption = "Flivoer for Windows";
constexpr size_t kRecentMax = 30;
constexpr size_t kHistoryMaxChars = 12288, kHistoryTrimChars = 1001;
// Long outputs trim the history after every so many lines.
constexpr int kLinesPerUpdate = 11;

// Everything start-up needs from outside.
struct StartInfo {
  std::vector<std::string> args;  // command-line parameters (program name excluded)
  std::string programDir;         // the running program's directory
  std::string startDir;           // the process's current directory
  int screenWidth = 0, screenHeight = 0, windowWidth = 0, windowHeight = 0;
  std::string thousandsSeparator = ",";
};

// The kind of system the workbench runs on: always 2 here (a 32-bit system
// without WinG), which picks the long-name forms of the output proposal and
// never loads WinG.
int GetWindowsKind();

// The running program's directory (from /proc/self/exe), without "/" at the end.
std::string ProgramDirectory();
// The folder of the help pages, ending in "/": help/ in the tool directory
// (the build tree: beside the programs), else the installed pages, found
// relative to the program (<prefix>/share/flivoer/help/ for
// <prefix>/bin/flivoer); toolDir + "help/" when neither holds index.html.
std::string FindHelpDir(const std::string& toolDir, const std::string& programDir);
// Where a profile name lives: a name holding "/" as given, a bare name in
// $XDG_CONFIG_HOME/flivoer (default ~/.config/flivoer).
std::string ProfilePath(const std::string& name);

// Choice of the INI files from the command-line parameters.
struct IniChoice {
  std::string loadName = "Flivoer.INI";  // the settings are read from here
  std::string iniName = "Flivoer.INI";   // and written to here at exit
  std::string batchFile;                 // a ".fbt" parameter, run once at start
};
IniChoice ChooseIniFiles(const std::vector<std::string>& args);

class Workbench {
 public:
  explicit Workbench(WorkbenchHost& host);
  ~Workbench();
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  // ---- start-up and close
  // Opens the report listener and loads the settings (start-up steps 1-15).
  // Returns the tab to select (no form is created for it yet).
  int StartUp(const StartInfo& info);
  // First show: the prompt goes into the history. The caller shows the tab.
  void FirstShow();
  // FormCloseQuery: false (with the error shown) while the main window is
  // disabled by a modal window or a running batch.
  bool CloseQuery(bool mainWindowEnabled);
  // FormClose: writes every section to the INI file. The tab form must have
  // written its controls back already. A refused or failed write keeps the
  // file and is reported on stderr; false then.
  bool SaveSettings(int currentTab, int windowX, int windowY);

  // ---- tabs, deferred actions and keys
  // Steps of ShowTab that need no form: history target, help context, and
  // the frame-rate request cleared (after the form has read it).
  void TabShown(int index);
  void TabFormCreated();
  // Page change guard: true when the change may create a form (depth 1).
  bool EnterTabChange();
  void LeaveTabChange();
  // The tab control's tag: a deferred action for the next tick. Requests
  // queue up in order, so a later one (a tool's report) never replaces one
  // not yet acted on (a close); the same request twice in a row is one.
  void RequestAction(int tag);
  // The next action to act on, kTagIdle when none waits.
  int PendingAction() const { return actions_.empty() ? kTagIdle : actions_.front(); }
  // One tick of the 20 ms timer: the pending actions in order
  // (TimerActions), then the start-up batch (RunStartupBatch). A window
  // that runs the batch from its own event loop instead keeps the timer
  // ticking while the batch runs, so that its requests ("exit") are acted on
  // (and refused) then.
  void TimerTick();
  void TimerActions();
  void RunStartupBatch();
  // F1 asks for help, F2..F9 for tabs 0..7; false for other numbers.
  bool FunctionKey(int n);
  void ShowCurrentHelp();
  void ShowHowToHelp();
  // The help page of a keyword: the first index keyword starting with it
  // (any case), else the index.
  void ShowHelpTopic(const std::string& keyword);
  // Path of the page ShowHelpTopic would open.
  std::string HelpTopicPage(const std::string& keyword) const;

  // ---- command runner
  // Runs a line in directory (empty: the command directory). True when its
  // first word named a tool of the table. A directory given with the line is
  // where its names live: when it cannot be entered the line is refused
  // (reported, nothing runs) and the file lists leave the missing folder.
  bool RunCommand(const std::string& directory, const std::string& line);
  // Rewrites the line for a tool of the table: "program rest /#N" (and a
  // second "/#" from the batch player or the Command tab). program gets the
  // program's file name. False, line unchanged, for any other first word.
  bool MapToolCommand(std::string& line, std::string* program = nullptr) const;
  // Names about to go on a command line: false, with the error shown, when
  // one holds a double quote (no quoting can carry it; nothing may run).
  bool NamesFitOnLine(const std::vector<std::string>& names);
  // The console's own commands (commands.cpp). True when the line was
  // handled here, false when it is not internal (the runner then starts it).
  bool RunInternalCommand(const std::string& line);
  // False when the directory could not be entered (the command directory
  // stays as it was).
  bool ChangeCommandDir(std::string directory);

  // ---- internal commands (console): commands.cpp
  // Actions of command words that live in other windows, set by the module
  // that provides each. While one is unset its word is not internal (the
  // line is started as a program, "  Command not found.").
  struct CommandHooks {
    // "edit", "listedit", "fvotune": the argument text (the line is echoed already).
    std::function<void(const std::string& argument)> edit, listEdit, analyse;
    // Any other first word: true when it named a batch file, which then ran
    // with the rest of the line as its arguments; false leaves the line not internal.
    std::function<bool(const std::string& word, const std::string& rest)> batch;
  } hooks;
  // "  " + text into the history; off the Command tab also "Error, " + text.
  void ReportCommandError(const std::string& text);
  void MakeDirCommand(std::string name);
  void RemoveDirCommand(std::string name);
  void ListCommand(std::string pattern);
  void DeleteCommand(std::string name);
  void RenameCommand(std::string source, std::string target);
  void CopyCommand(std::string source, std::string target);
  void AttribCommand(std::string arguments);
  void TypeCommand(std::string name);
  void SaveHistoryCommand(std::string name);
  // Copies source to target (a directory or a wildcard pattern names the
  // target through MakeTargetName) with the progress window; both become
  // full names. 0 failed, 1 copied, 2 cancelled.
  int CopyWithProgress(std::string& source, std::string& target);
  // Searches the tree under pattern's directory for its file part. With
  // toHistory the found names go into the history; otherwise the user
  // chooses one of them, which is returned ("" for none).
  std::string FindFiles(const std::string& pattern, bool toHistory);
  // Every kept directory (the tab directories, the command, tool, start and
  // remembered directories), for updating after a rename or removal.
  std::vector<std::string*> KeptDirectories();
  std::string rememberedDir = " ";  // the start directory's drive's last directory
  int shownTab = kTabMain;          // the tab whose form is shown

  // ---- history and recent lists
  void EchoCommand(const std::string& text);
  void ShowPrompt();
  // Deletes lines from the top (at least 1001 characters) when the history
  // is longer than its size; true when it deleted.
  bool TrimHistory();
  void AddHistoryLine(const std::string& line);
  static void AddRecentItem(std::vector<std::string>& list, const std::string& text);
  void AddRecentFile(const std::string& name);

  // ---- tool reports
  // Serves every request waiting at the listener; true when one was handled.
  bool ServeReports();
  // Descriptor of the listener's socket (readable when a request waits), -1 without.
  int ReportDescriptor() const;
  uint32_t ReportId() const { return notifyWindow; }
  // WM_COPYDATA: a report with id 0x1234 goes into the history; 1 when taken.
  uint32_t WMCopyData(uint32_t dataId, const std::vector<uint8_t>& data);
  void WMStatusRestored();
  // The started child whose descriptor became readable has ended: reap it.
  void ChildEnded(int pidfd);
  // Reaps the ended children (all, or only those without a descriptor the
  // event loop watches); the number still running.
  size_t ReapChildren(bool all = true);
  // Reaps child pid when it has ended.
  void ReapChildPid(int pid);
  // A tool's final report came from process pid.
  void NoteReportFrom(uint32_t pid);

  // ---- state of the unit glob
  GlobalSettings settings;
  std::string iniFileName, loadName;
  std::string toolDir;     // always ending in "/" unless empty
  std::string helpDir;     // the help pages (FindHelpDir), ending in "/"
  std::string commandDir;  // no "/" at the end except the root
  std::vector<std::string> recentCommands, recentFiles, recentDirs, frameSpecific;
  struct KeptScript {
    std::vector<std::string> lines;
    std::string name;
    bool modified = false, modifiedAgain = false;
    int caret = 0;
    int page = 0;  // the Scriptor tab's notebook page
  } keptScript;
  std::vector<std::string> hiddenHistory;
  std::vector<std::string>* historyTarget = &hiddenHistory;
  int helpContext = 1107;
  uint32_t notifyWindow = 0;
  std::string startupBatch;
  int windowsKind = 2;
  std::string thousandsSeparator = ",";
  bool batchFlag = false, commandTabFlag = false;
  bool frameRateRequest = false;
  bool firstShow = true;
  int tabChangeDepth = 0;
  std::string startDir;     // the process's directory; commands never change it
  std::string batchArgs;    // arguments of the running batch file
  // Tool tabs: whether the last RunCommand started a program.
  bool lastCommandStarted = false;

  // ---- batch files, editors and file viewing (batch.cpp, editors.cpp)
  // Runs a batch file's lines in the batch player's window with these
  // arguments; batch files nest up to kMaxBatchDepth levels.
  void RunBatchFile(const std::string& name, const std::string& args);
  // True while the started child pid has not ended.
  bool ChildRunning(int pid) const;
  // Keeps a cancelled batch's listener until its tool has ended, so the
  // tool's report still reaches the history.
  void KeepBatchListener(std::unique_ptr<BatchListener> listener);
  // The text editor on a file (empty: untitled).
  void EditFile(std::string name);
  // The save step of an editor: asks, or asks for a name, and writes the
  // lines. False when cancelled or the write failed.
  bool SaveEditorText(std::string& fileName, const std::vector<std::string>& lines, bool& modified, bool saveAs,
                      const std::string& extension, const std::string& filter, std::string startDir,
                      int helpContext);
  // The list editor on a file; the name it ends with (empty when closed
  // without saving changes).
  std::string EditListFile(std::string name);
  // The list editor on a new list of these names in directory dir.
  std::string MakeListFile(const std::string& dir, const std::vector<std::string>& names);
  bool ConfirmSaveList(ListEditState& state);
  bool SaveListFileAs(ListEditState& state);
  // Views a file by its extension.
  void ViewFile(const std::string& name);
  // The edit and listedit words and the batch-file word (in hooks).
  void InstallEditorHooks();

  // ---- the file, directory and drive menus (filemenus.cpp), acting on
  // the browser the menu was opened on
  bool MenuFileSelected(FileListModel& files, std::string* name);
  void MenuView(FileListModel& files);
  void MenuCopyOrRename(FileListModel& files, bool rename);
  void MenuDelete(FileListModel& files);
  void MenuAttributes(FileListModel& files);
  void MenuProperties(FileListModel& files);
  void MenuMakeList(FileListModel& files);
  void MenuShowFile(FileListModel& files, const std::string& name);
  void MenuSwitchToFile(FileListModel& files);
  void MenuFindFile(FileListModel& files);
  void MenuRecentFiles(FileListModel& files);
  void MenuMakeDir(DirList& dirs);
  void MenuRenameDir(DirList& dirs);
  void MenuRemoveDir(DirList& dirs);
  void MenuDirProperties(DirList& dirs);
  void MenuSwitchToDir(DirList& dirs);
  void MenuRecentDirs(DirList& dirs);
  void MenuDriveProperties();
  // "Drive summary on /:" with the free and total megabytes of the file
  // system holding directory.
  std::string DriveSummary(const std::string& directory) const;

  int lastChildPid = -1;  // the child the last started line made; -1 when none started
  int batchDepth = 0;
  std::string editorFileName;  // the text editor's file, kept between editor windows

  std::vector<std::string>& History() { return *historyTarget; }
  std::string Prompt() const { return commandDir + "> "; }

 private:
  NotifyReply HandleNotify(const NotifyMessage& msg);
  bool OpenListener();
  // Starts the mapped line; typed is the line as given, for the error.
  void StartProgram(const std::string& line, const std::string& program, const std::string& typed);
  // A line whose last double quote is not closed (not a remark): echoed,
  // reported, and true (it must not run).
  bool RefuseOpenQuote(const std::string& line);
  // A line whose directory could not be entered: echoed, reported, not run.
  void RefuseOutsideDirectory(const std::string& line, const std::string& dir);
  void ReapWhere(const std::function<bool(const SpawnedChild&)>& which);
  // A reaped child: a tool of the table that sent no report gets a history
  // line telling how it ended.
  void ToolEnded(int pid, int exitCode);

  WorkbenchHost& host_;
  std::deque<int> actions_;  // deferred actions not yet acted on
  std::unique_ptr<NotifyListener> listener_;
  std::vector<SpawnedChild> children_;
  std::map<int, std::string> toolChildren_;  // running tools of the table: pid, program
  std::set<int> reportedPids_;                // those of them that reported
  std::vector<std::unique_ptr<BatchListener>> keptListeners_;
  void ServeKeptListeners();
};

// Opens listener under a random number; false when none could be opened.
bool OpenNotifyListener(NotifyListener& listener);
