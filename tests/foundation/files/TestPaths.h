#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "foundation/files/Directory.h"
#include "foundation/system/ProcessLauncher.h"
#include "support/TestEnvironment.h"

namespace velmora {

// Small conversions and checks shared by the file and system tests.
inline TString T(const std::string& text) { return PathFromBytes(text.c_str()); }
inline std::string S(const TString& text) { return TPathBytes(text).CStr(); }

// Anything at the path, links included (not followed).
inline bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

inline std::string ReadWholeFile(const std::string& path) { return VelmoraTest::ReadFileText(path); }

using VelmoraTest::CurrentTestFolder;

// The id of a process that has ended (a child of ours, reaped).
inline pid_t DeadProcessId() {
  const char* argv[] = {"true", nullptr};
  const pid_t pid = LaunchChildProcess(argv);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

}  // namespace velmora
