#pragma once

#include <cstdint>

#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TView;

// What relative ("warped") drags of the value widgets share: the pointer
// hides while the mouse moves values by its displacement and is put back
// onto the widget after each step, so that it never reaches a screen edge.
// GUI role.

// The base views' preference "warp cursor on drag"; off without one.
bool WarpsPointerOnDrag();
// Screen coordinates; (0, 0) without a cursor service.
TPoint PointerScreenPosition();
// A point of the view's window in screen coordinates (unchanged while the
// view is in no window).
TPoint WindowToScreen(const TView& view, const TPoint& point);
// Moves the pointer onto a point of the view's window.
void WarpPointerTo(const TView& view, const TPoint& point);
// Saves the shown cursor id and shows the empty cursor; a second call
// keeps the first save.
void HidePointerForDrag(int32_t& savedCursor);
// Shows the saved cursor again and forgets it; nothing when none is saved.
void ShowPointerAfterDrag(int32_t& savedCursor);

constexpr int32_t kNoSavedCursor = -1;

}  // namespace velmora
