// Tool framework of the converting tools: switch and argument readers, the
// status window with its progress callback and questions, the final report
// to the workbench, aligned memory, the overwrite question, temporary names
// and the path and text helpers. The script player uses the switch, text and
// path helpers only.
//
// Command lines are edited in place. On Linux a path holds "/", so the
// switch readers (and SwitchLeftOnLine) never look inside double quotes nor
// into a path token: a blank-separated token that begins with "/" and whose
// first component exists under the root (/home, /tmp, ...), or that exists
// as a whole. A token holding "/" further in ("sub/x.flc") is a path by the
// same rule with its first component looked up in the current directory, so
// that a relative name never loses "/x" to a switch reader. Over-long switch texts and arguments are refused: the reader
// reports an error through ProgressReport (which sets CancelFlag) and gives
// an empty text, so a cut name is never used.
//
// Everything runs on the tool's one thread; events of the status window
// (close box, button, Ctrl-C, restore) are handled only inside
// StatusWindowPump, StatusText, StatusAsk, StatusMessage and StatusClose.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "alloc.h"  // AlignedFree, FlivoBindAllocator

constexpr size_t kMaxPath = 4096;     // path buffers, NUL included
constexpr size_t kMaxLine = 8192;     // command-line work buffer, NUL included
constexpr size_t kStatusChars = 95;   // status text and banner, bytes
constexpr size_t kCaptionChars = 255; // caption taken into the report, bytes

// ---- Switches and arguments ----

// Value of the first number switch /<letter>[-]digits (wrapping 32-bit
// arithmetic), removed from the line; def when there is none.
int32_t GetSwitchNumber(int32_t def, char letter, char* line);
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
// Rejoins argv[1..argc-1] into one command line, putting every token that is
// a path or holds a blank in double quotes (a token that already holds a
// double quote is taken as the user's own quoting). False when the line
// does not fit size.
bool JoinArguments(int argc, char** argv, char* out, size_t size);

// ---- Status window, progress and messages ----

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
  uint8_t userActions = 0;  // close requests, button presses, interrupts
  uint32_t nextProgress = 0;
};
// The process's status window state (read-only use outside the framework).
const StatusWindow& StatusState();

// Start-up steps 1-3: rejoins argv into line, takes "/#N" (front end) and
// then a bare "/#" (no wait), pumps. False (error reported, CancelFlag set)
// when the command line does not fit.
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

// Exit codes of the tools.
enum : int { kExitSuccess = 0, kExitFailure = 1, kExitSyntax = 2, kExitCancelled = 3 };
// kExitCancelled after an agreed cancel, kExitFailure when !success or
// CancelFlag is set, else kExitSuccess.
int ToolExitCode(bool success);

// ---- Memory, files, text, paths ----

// 16-byte aligned block of size bytes; size 0 or 0xFFFFFFFF gives null
// silently; out of memory shows "Error: ran out of memory!" and gives null.
// Release with AlignedFree.
void* AlignedAlloc(uint32_t size);
// True when nothing exists under the name (a file we may not read counts as
// existing) or the user answers Yes to "File <name> exists, overwrite?".
bool AskOverwrite(const char* name);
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
