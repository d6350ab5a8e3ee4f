#include "foundation/system/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora {

bool ResolveProgramPath(const char* program, char* path, size_t pathSize) {
  if (!program || !*program || pathSize == 0) {
    return false;
  }
  if (strchr(program, '/')) {
    if (strlen(program) >= pathSize || access(program, X_OK) != 0) {
      return false;
    }
    strcpy(path, program);
    return true;
  }
  const char* searchPath = getenv("PATH");
  if (!searchPath || !*searchPath) {
    searchPath = "/usr/local/bin:/usr/bin:/bin";
  }
  const size_t programLength = strlen(program);
  for (const char* p = searchPath; *p;) {
    const char* end = strchr(p, ':');
    size_t length = end ? size_t(end - p) : strlen(p);
    // An empty entry means the current folder.
    const char* folder = length ? p : ".";
    size_t folderLength = length ? length : 1;
    if (folderLength + 1 + programLength < pathSize) {
      memcpy(path, folder, folderLength);
      path[folderLength] = '/';
      memcpy(path + folderLength + 1, program, programLength + 1);
      if (access(path, X_OK) == 0) {
        return true;
      }
    }
    if (!end) {
      break;
    }
    p = end + 1;
  }
  return false;
}

namespace {

// Children start with a clean signal state and none of the host's files.
bool PrepareSpawnAttributes(posix_spawnattr_t& attributes, posix_spawn_file_actions_t& actions) {
  if (posix_spawnattr_init(&attributes) != 0) {
    return false;
  }
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributes);
    return false;
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  return true;
}

}  // namespace

namespace {

// Starts the program as our child, its output sent to /dev/null when asked.
pid_t SpawnChild(const char* const* argv, bool discardOutput) {
  char path[4096];
  if (!argv || !argv[0] || !ResolveProgramPath(argv[0], path, sizeof(path))) {
    return 0;
  }
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (!PrepareSpawnAttributes(attributes, actions)) {
    return 0;
  }
  if (discardOutput) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int error = posix_spawn(&pid, path, &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    errno = error;
    return 0;
  }
  return pid;
}

}  // namespace

pid_t LaunchChildProcess(const char* const* argv) { return SpawnChild(argv, false); }

int RunChildProcess(const char* const* argv) {
  const pid_t pid = SpawnChild(argv, true);
  if (pid == 0) {
    return -1;
  }
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LaunchDetachedProcess(const char* const* argv) {
  char path[4096];
  if (!argv || !argv[0] || !ResolveProgramPath(argv[0], path, sizeof(path))) {
    return false;
  }
  // The grandchild reports a failed exec through this pipe; a successful
  // exec closes it (close-on-exec), which the parent reads as end of file.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on: the host may run threads.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      sigset_t empty;
      sigemptyset(&empty);
      sigprocmask(SIG_SETMASK, &empty, nullptr);
      signal(SIGPIPE, SIG_DFL);
      signal(SIGCHLD, SIG_DFL);
      // None of the host's files reach the program (the report pipe is
      // close-on-exec already).
      close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      execve(path, const_cast<char* const*>(argv), environ);
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof(error));
      (void)ignored;
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return forked && got == 0;
}

bool IsChildProcessRunning(pid_t pid) {
  if (pid <= 0) {
    return false;
  }
  int status = 0;
  pid_t reaped = waitpid(pid, &status, WNOHANG);
  if (reaped == pid) {
    return false;  // our child, ended just now
  }
  if (reaped == 0) {
    return true;  // our child, still running
  }
  // Not our child: ask whether it exists (EPERM means it does, owned by
  // another user).
  return kill(pid, 0) == 0 || errno == EPERM;
}

bool TerminateChildProcess(pid_t pid) {
  if (pid <= 0 || pid == getpid()) {
    return false;
  }
  if (kill(pid, SIGKILL) != 0) {
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace velmora
