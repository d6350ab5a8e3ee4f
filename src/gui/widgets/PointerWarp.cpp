/*
 * Hides, moves and restores the mouse pointer for drags that work by displacement. The caller owns
 * the saved cursor id, which must start as kNoSavedCursor; HidePointerForDrag fills it and
 * ShowPointerAfterDrag empties it again. In between, WarpPointerTo takes points in window
 * coordinates and converts them to screen coordinates.
 */
#include "gui/widgets/PointerWarp.h"

#include "gui/platform/windows/WindowServices.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/View.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

bool WarpsPointerOnDrag() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mWarpCursorOnDrag.Value();
}

TPoint PointerScreenPosition() {
  const TCursor* cursor = TCursor::Instance();
  return cursor ? cursor->MousePosition() : TPoint{};
}

TPoint WindowToScreen(const TView& view, const TPoint& point) {
  const TMainFrameView* frame = view.MainFrame();
  const TViewWindow* window = frame ? frame->Window() : nullptr;
  if (!window) return point;
  const TPoint client = window->ClientPosition();
  return TPoint{point.mX + client.mX, point.mY + client.mY};
}

void WarpPointerTo(const TView& view, const TPoint& point) {
  if (TCursor* cursor = TCursor::Instance()) cursor->SetMousePosition(WindowToScreen(view, point));
}

void HidePointerForDrag(int32_t& savedCursor) {
  // Without this check a second call would save the empty cursor, and the pointer would stay
  // hidden after the drag.
  if (savedCursor != kNoSavedCursor) return;
  savedCursor = ShownCursorId();
  ShowCursorId(TCursor::kEmptyCursor);
}

void ShowPointerAfterDrag(int32_t& savedCursor) {
  if (savedCursor == kNoSavedCursor) return;
  ShowCursorId(savedCursor);
  // Marks the slot as free, so that the next drag can save a cursor again.
  savedCursor = kNoSavedCursor;
}

}  // namespace velmora
