// Starting programs without a shell, and reaping them.
//
// Stands in for WinExec: the program gets exactly the argument vector it is
// given (no word splitting, no globbing, no shell of any kind) and the given
// working directory. The caller never waits for it: it watches the child's
// process descriptor in its event loop and reaps it when that becomes
// readable. Children are never killed by this module.
#pragma once
#include <string>
#include <vector>

struct SpawnedChild {
  int pid = -1;
  int pidfd = -1;  // readable once the child has ended; -1 when unavailable
};

// Starts argv[0] with the arguments argv in directory cwd (empty: ours).
// A name holding "/" is used as it is (relative to cwd); a bare name is
// looked up in PATH when searchPath is set, else taken from cwd. False, with
// error telling why, when nothing was started (missing program, no exec
// permission, missing directory).
bool SpawnProgram(const std::vector<std::string>& argv, const std::string& cwd, bool searchPath,
                  SpawnedChild* child, std::string* error);

// Reaps the child when it has ended, without waiting: true with its exit
// code (128 + signal number after a signal) and the descriptor closed.
bool ReapChild(SpawnedChild& child, int* exitCode);

// True when the child has ended (or was reaped already); it stays unreaped,
// so whoever watches its descriptor still reaps it.
bool HasChildEnded(const SpawnedChild& child);

// Waits up to timeoutMs for the child to end and reaps it (tests and the
// batch player's bounded waits); false on timeout.
bool WaitChild(SpawnedChild& child, int timeoutMs, int* exitCode);

// Splits a command line at blanks and tabs outside double quotes; each
// word loses its quotes ("a b"c is one word, a bc). False when a double
// quote is left open (the words are given all the same).
bool SpawnSplitCommandLine(const std::string& line, std::vector<std::string>* args);

// ---- programs started and left to run (WinExec's use by scripts)

// Finds a program named without "/": the first regular file of that name in
// the folders given, then in PATH's folders; relative folders (and the
// empty entries that mean the current folder) are skipped. The path, or
// empty with *errorNumber ENOENT.
std::string SpawnFindProgram(const std::string& name, const std::vector<std::string>& firstFolders, int* errorNumber);
// Starts argv[0] (a path) with our environment and working folder; nobody
// waits for it. The child's process id, or -1 with the system's error
// number (ENOENT, EACCES, ENOEXEC, ...) in *errorNumber. Our descriptors are
// all opened close-on-exec, so the child inherits only 0, 1 and 2.
int SpawnDetached(const std::vector<std::string>& argv, int* errorNumber);
// Reaps the detached children that have ended, without waiting (called
// from the caller's idle loop, so none stays a zombie).
void ReapDetachedChildren();
