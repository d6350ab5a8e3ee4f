#pragma once

#include "gui/platform/surface/UiScale.h"

namespace velmora {

// The interface's scale for one test; 1 again after it.
class TScopedUiScale {
 public:
  explicit TScopedUiScale(int scale) { SetUiScale(scale); }
  ~TScopedUiScale() { SetUiScale(1); }
  TScopedUiScale(const TScopedUiScale&) = delete;
  TScopedUiScale& operator=(const TScopedUiScale&) = delete;
};

}  // namespace velmora
