// Tool framework of the converting tools: the command-line rule, switch and
// argument readers, the status window with its progress callback and
// questions, the final report to the workbench, aligned memory, the
// overwrite question, temporary names and the path and text helpers. The
// script player uses the command-line rule, the switch, text and path
// helpers only.
//
// The command line (ClassifyArgument, SplitArguments): each argument a
// program receives (argv, from a shell or from the workbench, which splits
// its lines the same way) is one token, never split again nor merged with
// the next. An argument that does not begin with "/" is a file name, whole,
// whatever "/" it holds further in. One that begins with "/" is a file name
// when its first component exists under the root (/home, /tmp, ...) or the
// whole argument exists; otherwise it holds switches, glued ones too
// (/N240000/K20/A95). A text switch (/& palette, /@ hint) takes its value to
// the end of its argument, or, when a double quote follows its letter, up to
// the closing quote (/@"*name", the form the workbench writes). "-h",
// "--help" and "/?" ask for the help.
//
// The switches then go onto one line that the switch readers edit in place,
// as they do for lines that come as one string (list-file lines): they never
// look inside double quotes nor into a path token, a blank-separated token
// that begins with "/" and whose first component exists under the root, or
// that holds "/" further in with its first component existing in the
// current directory ("sub/x.flc"). Over-long switch texts and arguments are
// refused: the reader reports an error through ProgressReport (which sets
// CancelFlag) and gives an empty text, so a cut name is never used.
//
// Everything runs on the tool's one thread; events of the status window
// (close box, button, Ctrl-C, restore) are handled only inside
// StatusWindowPump, StatusText, StatusAsk, StatusMessage and StatusClose.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alloc.h"  // AlignedFree, FlivoBindAllocator

constexpr size_t kMaxPath = 4096;     // path buffers, NUL included
constexpr size_t kMaxLine = 8192;     // command-line work buffer, NUL included
constexpr size_t kStatusChars = 95;   // status text and banner, bytes
constexpr size_t kCaptionChars = 255; // caption taken into the report, bytes

// ---- Switches and arguments ----

// Value of the first number switch /<letter>[-]digits (wrapping 32-bit
// arithmetic), removed from the line; def when there is none.
int32_t GetSwitchNumber(int32_t def, char letter, char* line);
// The number switch's value when it lies in low..high; otherwise reports
// "Error: /<letter> must lie between <low> and <high>." (which sets the
// cancel flag) and gives def.
int32_t GetSwitchInRange(int32_t def, int32_t low, int32_t high, char letter, char* line);
// The number switch's value when it lies in low..high; otherwise gives def
// and, unless *problem already holds one, makes *problem the syntax error
// "Switch /<letter><value> is out of range (<low> to <high>)." for the
// tool's help (tools that report their command-line errors that way).
int32_t GetSwitchChecked(int32_t def, int32_t low, int32_t high, char letter, char* line, std::string* problem);
// True when a flag switch of that letter (followed by a character whose code
// is at most that of '/') was found; removes "/" and the letter.
bool GetSwitchFlag(char letter, char* line);
// True when a text switch of that letter (plain, or in double quotes) was
// found, copied into out and removed; else copies def and gives false. A
// text that does not fit outSize is refused (error reported, out empty).
bool GetSwitchString(const char* def, char* out, size_t outSize, char letter, char* line);
// Takes the next positional argument (quotes allowed) into out. False only
// when it does not fit (error reported, out empty); an empty line gives an
// empty argument and true.
bool NextArgument(char* line, char* out, size_t outSize);
// Takes the next blank-separated token (a double quote is an ordinary
// character); same refusal as NextArgument.
bool NextListToken(char* line, char* out, size_t outSize);
// Trims, then removes one pair of enclosing double quotes.
void StripQuotes(char* text);
// True when a "/" the readers would look at is still on the line: an
// unknown or malformed switch, a syntax error for the tools.
bool SwitchLeftOnLine(const char* line);
// True when the blank-free token of length n is a path by the rules above.
bool IsPathToken(const char* token, size_t n);
// The text of the first switch still on the line ("/Q5", "/N-"), or "".
std::string SwitchLeftText(const char* line);

// ---- The command line ----

enum class ArgumentKind { Name, Switches, Help };
// How one command-line argument is read, by the rule in the header above.
ArgumentKind ClassifyArgument(const char* argument);
// True for the letters of text switches: '&' (palette file), '@' (hint file).
bool IsTextSwitchLetter(char letter);
// Splits argv[1..argc-1] by ClassifyArgument: the switch arguments go onto
// line, blank-separated, each text switch's value put in double quotes so
// that GetSwitchString takes it whole; file names go into names in order;
// *help is set when the help was asked for. False (error reported, CancelFlag
// set) when the line does not fit size or a text switch's value holds a
// double quote of its own.
bool SplitArguments(int argc, char** argv, char* line, size_t size, std::vector<std::string>* names, bool* help);
// The file names of the command line that ToolStartUp split, in order.
const std::vector<std::string>& ToolNames();
// True when the command line asked for the help (the tool shows it, exit 0).
bool ToolHelpAsked();
// Copies the first count names of the command line into names[i] (size
// bytes each; "" when not given). Gives "" when exactly count names came,
// else the first line of the syntax error: "Unexpected argument: X" for the
// first name beyond count, or "Missing the <roles[i]>." for the first one
// not given. A name too long for its buffer is refused as NextArgument
// refuses it (error reported, CancelFlag set).
std::string TakeToolNames(char* const* names, const char* const* roles, size_t count, size_t size);
// Shows a tool's help boxes, texts[0..n-1], each an error box when
// errors[i] (information boxes when the help was asked for); a problem (the
// syntax error's first line) goes first, on a line of its own. Then
// StatusClose; gives the exit code: kExitSuccess when no problem was given
// (the help was asked for), else kExitSyntax with CancelFlag set.
int ShowToolHelp(const std::string& problem, const char* const* texts, const bool* errors, size_t n);
// The first line of a syntax error for what is left on a line of switch
// arguments after the switches were read: "Unknown or malformed switch: /Q5",
// or "Unexpected text among the switches: -" (from "/O-"); "" when nothing is
// left.
std::string SwitchProblem(const char* line);

// ---- Status window, progress and messages ----

// A warning that lets the run go on: one line on stderr, no box to click.
void StatusWarning(const char* text);
// The warning for an input cut short that is used as far as it goes, once
// per file and part (lists and second passes open their members again):
// "Warning: <name> ends before its <what> (<held> of <claimed> <unit>);
// only what it holds is used.", as in "its sound data does" ... "bytes" or
// "its frames do" ... "frames".
void WarnCutInput(const char* name, const char* what, uint64_t held, uint64_t claimed, const char* unit);
// The line added under an "Error opening" text: the system's reason when the
// file cannot be opened for reading ("No such file or directory",
// "Permission denied"), else notReadable (the file opens, so the tool cannot
// read what it holds).
std::string OpenFailureCause(const char* name, const char* notReadable);
// An "Error opening" text whose file is named on a line of its own with the
// cause: text, "\r\n", name, ": ", OpenFailureCause.
std::string OpenErrorText(const char* text, const char* name, const char* notReadable);

// Readers and writers report through this; it returns CancelFlag.
using ProgressCallback = bool (*)(int32_t type, const char* text);
enum : int32_t { ProgressThrottled = 0, ProgressNow = 1, ProgressError = 2, ProgressCancel = 3 };

// Set by an agreed cancel, ProgressError and ProgressCancel; never cleared.
extern volatile bool CancelFlag;

constexpr uint32_t StatusReportId = 0x1234;        // dwData of the final report
constexpr uint32_t StatusRestoredMessage = 0x900;  // restore notice to the workbench

struct StatusWindow {
  uint32_t frontEnd = 0;    // number of "/#N"; 0 when absent
  bool noWait = false;      // a bare "/#": close without waiting for "&Done"
  bool opened = false;      // StatusOpen succeeded (the report is due at the end)
  bool window = false;      // the window exists
  char statusText[kStatusChars + 1] = {};
  char banner[kStatusChars + 1] = {};
  char caption[kCaptionChars + 1] = {};
  bool closing = false;     // cancel agreed, or waiting for "&Done"
  bool cancelAgreed = false;
  bool outputInPlace = false;  // the run's output replaced the old file
  uint8_t userActions = 0;  // close requests, button presses, interrupts
  uint32_t nextProgress = 0;
};
// The process's status window state (read-only use outside the framework).
const StatusWindow& StatusState();

// Start-up steps 1-3: splits argv (SplitArguments: the switches into line,
// the names kept for ToolNames), takes "/#N" (front end) and then a bare "/#"
// (no wait), pumps. False (error reported, CancelFlag set) when the command
// line cannot be split.
bool ToolStartUp(int argc, char** argv, char* line, size_t size);
// Creates the hidden status window; false when none could be created.
bool StatusOpen(const char* banner, const char* caption);
// Shows the window if hidden, sets the status text (cut to 95 bytes), pumps.
void StatusText(const char* text);
// Yes/No question (No as default when noIsDefault); true for Yes.
bool StatusAsk(bool noIsDefault, const char* question);
// Error or information message; pumps afterwards.
void StatusMessage(bool isError, const char* text);
// Handles every pending event.
void StatusWindowPump();
// Sends the report to the front end, waits for "&Done" when due, removes the
// window. The report is sent after a close-box cancel too.
void StatusClose(bool success);
// The framework's ProgressCallback (250 ms throttle for ProgressThrottled).
bool ProgressReport(int32_t type, const char* text);

// The run's output has replaced the old file: the run has succeeded, so a
// close, interrupt or termination from now on ends it without cancelling
// (no question, exit code unchanged). Call it right after the rename, with
// no pump in between; a cancel agreed before it must keep the old file.
void StatusOutputInPlace();

// Runs a program's main function; an allocation that fails where nobody
// checks it (std::bad_alloc) ends the run with "Error: ran out of memory!"
// and kExitFailure instead of an abort, temporary files removed at exit.
int ToolRunGuarded(int (*run)(int, char**), int argc, char** argv);

// Exit codes of the tools.
enum : int { kExitSuccess = 0, kExitFailure = 1, kExitSyntax = 2, kExitCancelled = 3 };
// kExitCancelled after an agreed cancel, kExitFailure when !success or
// CancelFlag is set, else kExitSuccess.
int ToolExitCode(bool success);

// ---- Memory, files, text, paths ----

// 16-byte aligned block of size bytes; size 0 or 0xFFFFFFFF gives null
// silently; out of memory shows "Error: ran out of memory!", sets CancelFlag
// (the run fails) and gives null.
// Release with AlignedFree.
void* AlignedAlloc(uint32_t size);
// True when nothing exists under the name (a file we may not read counts as
// existing), when it is a character device (nothing of the user's is
// replaced) or the user answers Yes to "File <name> exists, overwrite?".
bool AskOverwrite(const char* name);
// True when an output may be put under name (nothing there, a file the user
// may write, a symbolic link, or a character device such as /dev/null,
// which takes the output's bytes); otherwise the error box "Cannot write
// <name>: <reason>" (a folder or a name ending in '/', a FIFO, a block
// device, a write-protected file),
// CancelFlag set and false, even with /O.
bool OutputReplaceable(const char* name);
// The check of an output name before its default extension is added: only a
// folder, or a name ending in '/', is refused (as OutputReplaceable does),
// since what else is under the bare name is not the output.
bool OutputNotAFolder(const char* name);
// dir + a twelve-letter name made from value and prefix (e.g. palAAAAA.AAA);
// out, or null when it does not fit size.
char* MakeTempName(uint32_t value, const char* prefix, const char* dir, char* out, size_t size);
// Creates a new temporary file named as MakeTempName gives for the current
// time, exclusively with mode 0600, retrying other values on collision; it
// is removed however the program ends unless put in place or removed first
// (platform/outfile). The name goes to out; returns a platform/file handle
// or -1 with the system's error number in *error (when given).
int CreateTempFile(const char* prefix, const char* dir, char* out, size_t size, int* error = nullptr);
// An error text followed by a line naming the file that could not be
// written and the system's reason: "<text>\nCannot write <name>: <reason>".
std::string WriteErrorText(const char* text, const char* name, int error);
// The extension's '.', or null (scanning back stops at '/').
char* FindExtension(char* path);
const char* FindExtension(const char* path);
// Remove characters 0x01..0x20 at both ends / at the start.
void TrimBlanks(char* text);
void TrimLeftBlanks(char* text);
// Replaces the path by its absolute form ("." and ".." resolved by text,
// links are not followed). False (path unchanged) when empty or too long.
bool MakeFullPath(char* path, size_t size);
// Trims; appends '/' unless empty or already ending in '/'. False when no room.
bool AddBackslash(char* path, size_t size);
// True when the path names a directory; the path becomes its absolute form.
// With stay set the current directory becomes that directory.
bool IsDirectory(bool stay, char* path, size_t size);
// Keeps only the selected parts of the absolute path (there are no drives
// here, so keepDrive selects nothing); a directory keeps no name or extension.
void SplitPathParts(bool keepExt, bool keepName, bool keepDir, bool keepDrive, char* path, size_t size);
// Size of the file in bytes; 0 when it does not exist or is a directory.
uint64_t FileSizeByName(const char* name);
// Decimal text of value into buf (at least 12 bytes); the terminating NUL.
char* IntToText(int32_t value, char* buf);
// "65000 ms" as "1 minute 5 seconds" into buf (at least 48 bytes); buf.
char* ElapsedText(uint32_t ms, char* buf);
