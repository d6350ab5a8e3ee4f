/*
 * Shows a small grip bitmap and turns mouse drags on it into new sizes for the editor's window.
 * The start of a capture stores the pointer's screen position and the client size. Each drag step
 * measures from that pair, resizes the window, asks the host to follow and then moves the pair on
 * by what was applied.
 */
#include "plugin_shell/plugin/PlexaPluginGuiResizeCornerView.h"

#include <algorithm>

#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BitmapView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/ViewWindow.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"
#include "plugin_shell/plugin/PlexaPrefs.h"

namespace velmora {

TPlexaPluginGuiResizeCornerView::TPlexaPluginGuiResizeCornerView(TPlexaPluginGui& gui)
    : mGui(gui) {
  TPtr<TRecolorableBitmap> bitmap =
      LoadSkinBitmap<TRecolorableBitmap>(TString(u"Icons/ResizeCorner.bmp"));
  if (bitmap) bitmap->SetColorKey(true, TColor{0, 0, 0});
  mpBitmapView = new TRecolorableBitmapView(bitmap);
  // Without the skin's bitmap the grip keeps its place and still drags.
  TSurfaceSize size = SafeBitmapSize(bitmap.Get());
  if (size.mWidth == 0 || size.mHeight == 0) size = TSurfaceSize{kDefaultSize, kDefaultSize};
  mpBitmapView->SetPosition(0, 0);
  mpBitmapView->SetSize(size.mWidth, size.mHeight);
  AddChild(mpBitmapView);
  SetSize(size.mWidth, size.mHeight);
  SetCursor(kResizeCursor);
  OnSkinChanged();
}

TPlexaPluginGuiResizeCornerView::~TPlexaPluginGuiResizeCornerView() = default;

bool TPlexaPluginGuiResizeCornerView::WantsMouseCapture(int32_t, int32_t, int32_t) { return true; }

void TPlexaPluginGuiResizeCornerView::OnCaptureStarted(int32_t, int32_t, int32_t) {
  // Screen coordinates are used because the grip moves with the window's corner, so positions
  // relative to the view would shift under a resting pointer.
  if (TCursor* cursor = TCursor::Instance()) mDragAnchor = cursor->MousePosition();
  if (const TViewWindow* window = mGui.EditorWindow()) mDragSize = window->ClientSize();
}

bool TPlexaPluginGuiResizeCornerView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  TViewWindow* window = mGui.EditorWindow();
  TCursor* cursor = TCursor::Instance();
  if (!window || !cursor) return true;
  const TPoint pointer = cursor->MousePosition();
  const TSurfaceSize client = mDragSize;
  const TSurfaceSize minimum = window->MinimumClientSize();
  // The anchor follows only what was applied, so a drag back past the
  // minimum grows the window only once the pointer returns.
  const int32_t dx = std::max(pointer.mX - mDragAnchor.mX, minimum.mWidth - client.mWidth);
  const int32_t dy = std::max(pointer.mY - mDragAnchor.mY, minimum.mHeight - client.mHeight);
  if (dx == 0 && dy == 0) return true;
  const TSurfaceSize size{client.mWidth + dx, client.mHeight + dy};
  // Taking the capture again starts it anew: the anchor is set after.
  const TPoint anchor{mDragAnchor.mX + dx, mDragAnchor.mY + dy};
  if (!(size == client)) {
    window->SetClientSize(size);
    // A refusing host leaves the window as dragged.
    if (mGui.Shell()) mGui.ResizeEditor(size.mWidth, size.mHeight);
    const TPlexaPrefs* prefs = TPlexaPrefs::Instance();
    window->Show(false, prefs && prefs->mEditorIsVisible.Value());
    SetMouseCapture(this, x, y, flags);
    // The new capture stored the window's actual size, so the requested one is put back. If the
    // host made 810 out of 800, another 5 pixels ask for 805, not 815.
    mDragSize = size;
  }
  mDragAnchor = anchor;
  return true;
}

void TPlexaPluginGuiResizeCornerView::OnSkinChanged() {
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  mpBitmapView->SetRecolorColors(DivideColor(back, 2.0f), ScaleColor(back, 1.5f));
}

}  // namespace velmora
