/*
 * Connects the window caption, resize border, multiline text, event handlers and tooltips to the
 * code that asks for them through function pointers. StartWidgets registers the functions and
 * StopWidgets takes them out again; neither builds a widget itself.
 */
#include "gui/widgets/Widgets.h"

#include "gui/views/ToolkitWidgets.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/KeyboardEventHandler.h"
#include "gui/widgets/MouseEventHandler.h"
#include "gui/widgets/MultilineTextView.h"
#include "gui/widgets/ToolTip.h"
#include "gui/widgets/WindowChrome.h"

namespace velmora {

namespace {

constexpr int32_t kMessageTextWrapWidth = 400;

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

// The message boxes' text: wrapped at 400 pixels and sized to it.
TPtr<TReadOnlyTextView> MakeMultilineTextView(const TString& text) {
  TPtr<TMultilineTextView> view(new TMultilineTextView());
  view->SetTextAndFit(text, kMessageTextWrapWidth);
  return view;
}

}  // namespace

void StartWidgets() {
  SetEventHandlerMakers(&MakeMouseEventHandler, &MakeKeyboardEventHandler);
  TMouseEventHandler::SetToolTipHooks(
      TMouseEventHandler::TToolTipHooks{&UpdateToolTipFor, &CloseShownToolTip});
  // The table is copied, changed in three places and set back as a whole, so makers registered by
  // others stay in it.
  TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  makers.mpWindowCaption = &MakeWindowCaption;
  makers.mpWindowResizeBorder = &MakeWindowResizeBorder;
  makers.mpMultilineTextView = &MakeMultilineTextView;
  SetToolkitWidgetMakers(makers);
}

// Only the registrations are undone; windows and handlers already built are not touched.
void StopWidgets() {
  SetEventHandlerMakers(nullptr, nullptr);
  TMouseEventHandler::SetToolTipHooks(TMouseEventHandler::TToolTipHooks{});
  // Read afresh instead of restoring a table saved at the start, which would drop makers others
  // set in between.
  TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  makers.mpWindowCaption = nullptr;
  makers.mpWindowResizeBorder = nullptr;
  makers.mpMultilineTextView = nullptr;
  SetToolkitWidgetMakers(makers);
}

}  // namespace velmora
