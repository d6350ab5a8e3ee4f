#pragma once

#include <string>

namespace velmora {

namespace BenchConfig {

// While it lives, $XDG_CONFIG_HOME names a temporary folder of its own, so
// that logs and preferences never go into the user's.
class TTemporaryConfigFolder {
 public:
  explicit TTemporaryConfigFolder(const std::string& name);
  ~TTemporaryConfigFolder();
  TTemporaryConfigFolder(const TTemporaryConfigFolder&) = delete;
  TTemporaryConfigFolder& operator=(const TTemporaryConfigFolder&) = delete;

 private:
  std::string mPath;
};

}  // namespace BenchConfig

}  // namespace velmora
