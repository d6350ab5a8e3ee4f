#include "gui/widgets/Widgets.h"

#include "gui/views/ToolkitWidgets.h"
#include "gui/widgets/WindowChrome.h"

namespace velmora {

namespace {

TPtr<TView> MakeWindowCaption(TWindow* window, int32_t buttons) {
  return TPtr<TView>(new TWindowCaption(window, buttons));
}

TPtr<TView> MakeWindowResizeBorder(TWindow* window) {
  return TPtr<TView>(new TWindowResizeBorder(window));
}

}  // namespace

void StartWidgets() {
  TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  makers.mpWindowCaption = &MakeWindowCaption;
  makers.mpWindowResizeBorder = &MakeWindowResizeBorder;
  SetToolkitWidgetMakers(makers);
}

void StopWidgets() {
  TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  makers.mpWindowCaption = nullptr;
  makers.mpWindowResizeBorder = nullptr;
  SetToolkitWidgetMakers(makers);
}

}  // namespace velmora
