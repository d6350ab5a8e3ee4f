#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "gui/views/View.h"

namespace velmora {

class TRecolorableBitmap;

// A page of the preferences: the window that lists the pages shows its
// title, and its icon with the sidebar name under it in its sidebar.
class TPreferencePaneView : public TView {
 public:
  virtual TString Title() const = 0;
  virtual TString SidebarName() const = 0;
  // A new icon on every call; null when its file is missing.
  virtual TPtr<TRecolorableBitmap> Icon() const = 0;
};

}  // namespace velmora
