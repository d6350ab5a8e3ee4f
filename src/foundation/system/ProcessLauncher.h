#pragma once

#include <sys/types.h>

namespace velmora {

// Starting other programs on Linux. Arguments always travel as an argument
// vector straight to execve: no shell ever sees them, so blanks, quotes,
// backslashes and shell characters reach the program unaltered.
// `argv` is a null-terminated vector whose first entry is the program.

// The program's full path: a name with a '/' is taken as it is, any other
// name is searched in $PATH. Writes into `path` (size `pathSize`) and
// returns false when no executable file is found.
bool ResolveProgramPath(const char* program, char* path, size_t pathSize);

// Starts the program as a child of this process; its id, or 0 on failure.
// The child is reaped by IsChildProcessRunning / TerminateChildProcess.
pid_t LaunchChildProcess(const char* const* argv);

// Runs the program as a child to its end, its standard output and error
// discarded; its exit status, or -1 when it could not start or was ended
// by a signal.
int RunChildProcess(const char* const* argv);

// Starts the program detached (it is not our child, so nothing has to reap
// it). True when the program was executed.
bool LaunchDetachedProcess(const char* const* argv);

// True while a process with that id exists. Children of ours that have
// ended are reaped here, so they don't linger as zombies.
bool IsChildProcessRunning(pid_t pid);

// Ends the process at once (SIGKILL) and reaps it when it is our child.
bool TerminateChildProcess(pid_t pid);

}  // namespace velmora
