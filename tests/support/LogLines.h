#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/system/Log.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

// The installed log's file as it is now; empty without a log.
inline std::string LogText() {
  const TLog* log = TLog::Instance();
  return log ? ReadFileText(Utf8(log->FileName())) : std::string();
}

// Mark with LogSize, act, then read the lines written since the mark.
inline size_t LogSize() { return LogText().size(); }

// The non-empty lines written since `offset`, without line ends.
inline std::vector<std::string> LogLinesSince(size_t offset) {
  const std::string text = LogText();
  std::vector<std::string> lines;
  std::istringstream stream(text.substr(std::min(offset, text.size())));
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace VelmoraTest

}  // namespace velmora
