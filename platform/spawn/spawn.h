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
