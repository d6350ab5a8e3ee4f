#pragma once

#include <vector>

#include "document/observables/Serializable.h"

namespace velmora::VelmoraTest {

// The GUI's side of the plug-in editors as a test keeps it while this
// lives: the keyboard access preference, the windows registered with the
// keyboard handler, and a 1920 x 1080 screen at the origin. One at a time.
class TEditorGuiStandIn {
 public:
  TEditorGuiStandIn();
  ~TEditorGuiStandIn();
  TEditorGuiStandIn(const TEditorGuiStandIn&) = delete;
  TEditorGuiStandIn& operator=(const TEditorGuiStandIn&) = delete;

  TObservableBaseType<bool> mKeyboardAccess{false};
  std::vector<unsigned long> mKeyboardWindows;
};

}  // namespace velmora::VelmoraTest
