#pragma once

#include <string>
#include <utility>

#include "foundation/system/Exceptions.h"

namespace VelmoraTest {

// The message (UTF-8) of the TReadableException that `action` throws, ""
// when it throws none.
template <typename TAction>
std::string ThrownText(TAction&& action) {
  try {
    std::forward<TAction>(action)();
  } catch (const TReadableException& exception) {
    return exception.Message().CString(kStringEncodingUtf8);
  }
  return "";
}

}  // namespace VelmoraTest
