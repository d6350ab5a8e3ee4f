#pragma once

#include <string>
#include <utility>

#include "foundation/text/Exceptions.h"

namespace velmora {

namespace VelmoraTest {

// The message (UTF-8) of the exception that `action` throws, "" when it
// throws none. Other exception types than the one named pass through.
template <typename TException = TReadableException, typename TAction>
std::string ThrownText(TAction&& action) {
  try {
    std::forward<TAction>(action)();
  } catch (const TException& exception) {
    return exception.Message().CString(kStringEncodingUtf8);
  }
  return "";
}

}  // namespace VelmoraTest

}  // namespace velmora
