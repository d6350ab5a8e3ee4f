#include "gui/widgets/Widgets.h"

#include "gui/views/ToolkitWidgets.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/KeyboardEventHandler.h"
#include "gui/widgets/MouseEventHandler.h"
#include "gui/widgets/WindowChrome.h"

namespace velmora {

namespace {

TPtr<TView> MakeWindowCaption(TWindow* window, int32_t buttons) {
  return TPtr<TView>(new TWindowCaption(window, buttons));
}

TPtr<TView> MakeWindowResizeBorder(TWindow* window) {
  return TPtr<TView>(new TWindowResizeBorder(window));
}

TPtr<TBasicMouseEventHandler> MakeMouseEventHandler(TMainFrameView* mainFrame) {
  return TPtr<TBasicMouseEventHandler>(new TMouseEventHandler(mainFrame));
}

TPtr<TBasicKeyboardEventHandler> MakeKeyboardEventHandler(TMainFrameView* mainFrame) {
  return TPtr<TBasicKeyboardEventHandler>(new TKeyboardEventHandler(mainFrame));
}

}  // namespace

void StartWidgets() {
  SetEventHandlerMakers(&MakeMouseEventHandler, &MakeKeyboardEventHandler);
  TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  makers.mpWindowCaption = &MakeWindowCaption;
  makers.mpWindowResizeBorder = &MakeWindowResizeBorder;
  SetToolkitWidgetMakers(makers);
}

void StopWidgets() {
  SetEventHandlerMakers(nullptr, nullptr);
  TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  makers.mpWindowCaption = nullptr;
  makers.mpWindowResizeBorder = nullptr;
  SetToolkitWidgetMakers(makers);
}

}  // namespace velmora
