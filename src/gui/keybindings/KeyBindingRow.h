#pragma once

#include <cstdint>

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// One row of a registration table: a command of a category with its
// handler, default key and repeat flag.
struct TKeyBindingRow {
  const char16_t* mTopic;
  const char16_t* mName;
  TKeyBindingHandler::TFunction mHandler;
  int32_t mKeyCode;
  int32_t mModifiers;
  bool mAutoRepeat;
};

}  // namespace velmora
