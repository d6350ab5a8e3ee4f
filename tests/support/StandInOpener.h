#pragma once

#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora {

namespace VelmoraTest {

// An "xdg-open" of the test's, first on PATH while it lives, that writes
// its arguments ("a|b|") to a file.
class TStandInOpener {
 public:
  explicit TStandInOpener(const std::string& folder)
      : mRecord(folder + "opened.txt"), mOldPath(getenv("PATH") ? getenv("PATH") : "") {
    const std::string script = folder + "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << mRecord << ".part' && mv '"
                          << mRecord << ".part' '" << mRecord << "'\n";
    chmod(script.c_str(), 0755);
    setenv("PATH", (folder + ":" + mOldPath).c_str(), 1);
  }
  ~TStandInOpener() { setenv("PATH", mOldPath.c_str(), 1); }
  TStandInOpener(const TStandInOpener&) = delete;
  TStandInOpener& operator=(const TStandInOpener&) = delete;

  // What the next run of the opener got (it runs detached): polled without
  // sleeping for at most 10 s; empty when it never ran.
  std::string NextArguments() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(mRecord)) {
      if (std::chrono::steady_clock::now() > deadline) return std::string();
      sched_yield();
    }
    std::stringstream text;
    text << std::ifstream(mRecord).rdbuf();
    std::filesystem::remove(mRecord);
    return text.str();
  }

 private:
  std::string mRecord;
  std::string mOldPath;
};

}  // namespace VelmoraTest

}  // namespace velmora
