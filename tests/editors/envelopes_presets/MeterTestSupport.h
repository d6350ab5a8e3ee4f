#pragma once

#include <vector>

#include "gui/views/ContextMenu.h"

namespace velmora {

namespace MeterTest {

// The context menus open below the window.
inline std::vector<TContextMenu*> OpenMenusOf(TWindow& window) {
  std::vector<TContextMenu*> menus;
  for (const TPtr<TWindow>& child : window.ChildWindows()) {
    if (auto* menu = dynamic_cast<TContextMenu*>(child.Get()); menu && child->HasHandle()) {
      menus.push_back(menu);
    }
  }
  return menus;
}

}  // namespace MeterTest

}  // namespace velmora
