#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "gui/views/View.h"

namespace velmora {

class TString;
class TWindow;

// A read-only multi-line text with a selection of its own: the text of the
// message boxes.
class TReadOnlyTextView : public TView {
 public:
  virtual void SelectAllText() = 0;
  // To the clipboard's text slot; nothing without a selection.
  virtual void CopySelectedText() = 0;
  virtual void ClearTextSelection() = 0;
};

// The widgets the toolkit's dialogs make but the widgets define: the
// widgets fill the table when they start and clear it when they end.
struct TToolkitWidgetMakers {
  // A read-only multi-line text view in the message look, sized to the
  // text, at most 400 wide.
  TPtr<TReadOnlyTextView> (*mpMultilineTextView)(const TString& text) = nullptr;
  // The caption bar of an own-framed window with its button set (bit 1 the
  // close button).
  TPtr<TView> (*mpWindowCaption)(TWindow* window, int32_t buttons) = nullptr;
  // The border views of an own-framed resizable window.
  TPtr<TView> (*mpWindowResizeBorder)(TWindow* window) = nullptr;
  bool operator==(const TToolkitWidgetMakers&) const = default;
};
void SetToolkitWidgetMakers(const TToolkitWidgetMakers& makers);
// An empty table while the widgets are not started.
TToolkitWidgetMakers ToolkitWidgetMakers();

}  // namespace velmora
