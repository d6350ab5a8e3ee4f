/*
 * Supplies what a drag carries and shows: dropped files wrapped as drag content and offered to the
 * view under the pointer, a text label, and a snapshot of a view. The snapshot is painted once by
 * Capture and then only blitted, so it does not follow later changes of the view. Its surface can
 * be dropped through the restore callback, after which the image draws nothing until the next
 * Capture.
 */
#include "gui/widgets/DragImages.h"

#include <algorithm>

#include "foundation/text/Exceptions.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

TFileDragContent::TFileDragContent(TView* source, const TList<TString>& files,
                                   const TDragImages& images)
    : TDragContent(source, TString(u"File"), images), mFiles(files) {}

// With drop false this only asks whether some view would take the files; with drop true the same
// search is followed by the delivery. The result tells that a target was found, not what OnDrop
// did.
bool ViewTakesDroppedFiles(TWindow& window, const TPoint& at, const TStringList& paths, bool drop) {
  auto* viewWindow = dynamic_cast<TViewWindow*>(&window);
  // A window of another kind yields a null frame and so takes nothing.
  const TPtr<TMainFrameView> frame(viewWindow ? viewWindow->MainFrameView() : nullptr);
  // A window under a modal one takes nothing, as with the mouse.
  if (!frame || paths.IsEmpty() || !window.AcceptsInput()) return false;
  const TPtr<TDragContent> content(new TFileDragContent(nullptr, paths, {}));
  const TPtr<TView> target(frame->FindDropTargetAt(at.mX, at.mY, content.Get(), kDragMove));
  if (!target) return false;
  if (drop) target->OnDrop(at.mX, at.mY, content.Get(), kDragMove);
  return true;
}

// ---- the text image

TDefaultDragImage::TDefaultDragImage(const TString& text) : mText(text) {
  // The width leaves 8 beyond the text: a text of 50 makes an image of 58 by 16.
  SetSize(TextWidthInRole(text, TFontRole::kStandard) + 8, 16);
}

void TDefaultDragImage::Draw(TSurface& surface) {
  if (const TSkin* skin = TSkin::Instance()) {
    skin->DrawSelection(surface, AbsoluteRect(), mText, 2, 1.0f);
  }
}

// ---- the snapshot image

TCaptureView::TCaptureView(TView* view) { Capture(view); }

TCaptureView::~TCaptureView() = default;

void TCaptureView::Capture(TView* view) {
  mpCapturedView = view;
  if (!view) return;
  // A huge view (a long list) is cut to what could ever show.
  const auto screen = ScreenGeometry().mpDesktopWorkArea;
  const TRect work = screen ? screen() : TRect{};
  TSurfaceSize size{view->Width(), view->Height()};
  if (!work.IsEmpty()) {
    // On a work area 1000 wide, a view 3000 wide is cut to 1500. An empty work area sets no limit.
    size.mWidth = std::min(size.mWidth, static_cast<int32_t>(1.5 * work.mWidth));
    size.mHeight = std::min(size.mHeight, static_cast<int32_t>(1.5 * work.mHeight));
  }
  TGraphPort* port = TGraphPort::Instance();
  if (port && size.mWidth > 0 && size.mHeight > 0) {
    try {
      mpSnapshot = port->CreateLockedOffscreenSurface(
          size, TRestoreCallback(this, &TCaptureView::DropSnapshot));
    } catch (const TReadableException&) {
      // A surface that cannot be created is no error for the drag; the image merely stays blank.
      mpSnapshot.Reset();
    }
  }
  if (mpSnapshot) {
    view->PaintDetached(*mpSnapshot);
  }
  // Takes the view's full size even when the snapshot was cut.
  SetSize(view->Width(), view->Height());
  Invalidate();
}

void TCaptureView::DropSnapshot() { mpSnapshot.Reset(); }

void TCaptureView::SetBlendFactor(float factor) {
  if (factor == mBlendFactor) return;
  mBlendFactor = factor;
  Invalidate();
}

void TCaptureView::Draw(TSurface& surface) {
  if (!mpSnapshot) return;
  // Blits by the snapshot's own size, which may be smaller than this view.
  const TSurfaceSize size = mpSnapshot->Size();
  surface.BlitLuminanceAsAlpha(AbsoluteOrigin(), mpSnapshot.Get(),
                               TRect{0, 0, size.mWidth, size.mHeight}, mBlendFactor);
}

}  // namespace velmora
