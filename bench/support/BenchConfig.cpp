/*
 * Creates a per-process folder, exports its path through the environment, and deletes the tree on
 * destruction.
 */
#include "support/BenchConfig.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace velmora {

namespace BenchConfig {

TTemporaryConfigFolder::TTemporaryConfigFolder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR means /tmp, so name "x" in process 42 gives /tmp/x-42/.
  mPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(mPath);
  setenv("XDG_CONFIG_HOME", mPath.c_str(), 1);
}

TTemporaryConfigFolder::~TTemporaryConfigFolder() {
  std::error_code error;
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(mPath, error);
}

}  // namespace BenchConfig

}  // namespace velmora
