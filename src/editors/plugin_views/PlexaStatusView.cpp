/*
 * Draws the status message over a control bar panel and connects the view to its presenter. The
 * presenter asks for redraws through two hooks: one invalidates the view for the next frame, the
 * other paints through an offscreen surface straight to the window. That direct path reuses the
 * rectangle stored by the last regular Draw, so it relies on a frame having been drawn first.
 */
#include "editors/plugin_views/PlexaStatusView.h"

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

// The presenter of the view: its redraws are the view's. A message command
// of another thread may hold it past the view's end: then it draws nothing.
class TPlexaStatusView::TViewPresenter : public TPlexaStatusPresenter {
 public:
  explicit TViewPresenter(TPlexaStatusView& view) : mpView(&view) {}

  void Detach() {
    // Cleared first, so a hook called from here on finds no view.
    mpView = nullptr;
    Uninstall();
  }

 protected:
  void Invalidate() override {
    if (mpView) mpView->Invalidate();
  }
  void PaintNow() override {
    if (mpView) mpView->PaintNow();
  }

 private:
  TPlexaStatusView* mpView;
};

TPlexaStatusView::TPlexaStatusView()
    : mpPresenter(new TViewPresenter(*this)),
      mpTextArea(new TView()),
      mpBackground(new TDynamicRowLayoutView()) {
  // The text goes over the panel.
  SetDrawOrder(2);
  mpTextArea->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)),
                         TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  mpBackground->SetMargin(4);
  mpBackground->SetVerticalAlignment(kLayoutAlignCenter);
  mpBackground->SetBackgroundStyle(kBackgroundControlBar);
  mpBackground->AddChild(mpTextArea);
  AddChild(mpBackground);
}

// The presenter is reference counted and can outlive the view, so its plain back pointer must be
// cut here.
TPlexaStatusView::~TPlexaStatusView() { mpPresenter->Detach(); }

TPlexaStatusPresenter& TPlexaStatusView::Presenter() const { return *mpPresenter; }

// Takes the view's top left corner in the target surface as origin, so the same code serves the
// window and the offscreen copy. With the view at (100, 500), the text area at (104, 504) and
// origin (0, 0), the text starts at x 4; an area 20 high and text 12 high put it at y 4 + 4 = 8.
void TPlexaStatusView::DrawLine(TSurface& surface, const TPoint& origin) const {
  const TString& message = Message();
  if (message.IsEmpty()) return;
  const TRect area = mpTextArea->AbsoluteRect();
  const TString text = FitTextToWidth(message, area.mWidth, TFontRole::kBold);
  const int height = surface.TextHeight(text, TFontRole::kBold);
  const TPoint at{area.mX - AbsoluteOrigin().mX + origin.mX,
                  area.mY - AbsoluteOrigin().mY + origin.mY + (area.mHeight - height) / 2};
  surface.DrawText(at, text, MainThemeColor(TSkinColors::kStrongBodyFont), TFontRole::kBold);
}

void TPlexaStatusView::Draw(TSurface& surface) {
  DrawLine(surface, AbsoluteOrigin());
  mLastDrawnRect = AbsoluteRect();
}

void TPlexaStatusView::Refresh() {
  if (!IsShownInTree()) return;
  mpPresenter->Refresh();
}

void TPlexaStatusView::OnResized() {
  // Installs at the first layout that gives the view a size; the IsPresenter test keeps later
  // resizes from installing again.
  if (HasSize() && !mpPresenter->IsPresenter()) mpPresenter->Install();
  mpBackground->SetSize(Width(), Height());
}

// Returning early loses no message: the presenter's mShownMessage still differs, so its next
// Refresh invalidates the view.
void TPlexaStatusView::PaintNow() {
  TViewWindow* window = MainFrame() ? MainFrame()->Window() : nullptr;
  TGraphPort* port = TGraphPort::Instance();
  // The port draws where the window has its surface: a plug-in's port
  // never places a main window, so it has no screen mode to ask.
  if (!IsShownInTree() || !window || !port || !window->Surface() ||
      mLastDrawnRect.mWidth <= 0 || mLastDrawnRect.mHeight <= 0) {
    return;
  }
  const TSurfaceSize size{mLastDrawnRect.mWidth, mLastDrawnRect.mHeight};
  // The surface is kept between calls and replaced only when the drawn size changes.
  if (!mpOffscreenSurface || mpOffscreenSurface->Size() != size) {
    mpOffscreenSurface = port->CreateOffscreenSurface(size);
    if (!mpOffscreenSurface) return;
  }
  TSurface& surface = *mpOffscreenSurface;
  if (!surface.Activate()) return;
  if (surface.Lock()) {
    const TRect whole{0, 0, size.mWidth, size.mHeight};
    surface.SetClipRect(whole);
    // The panel covers the previous message left in the reused surface before the new text is
    // drawn.
    mpBackground->Background().DrawStyle(surface, whole);
    DrawLine(surface, TPoint{0, 0});
    const float dim = window->DimFactor();
    // Applies the window's dimming to the copy as well: a factor of 0.75 lays black over it at
    // 0.25 opacity.
    if (dim < 1.0f) surface.FillRect(whole, TColor(0, 0, 0), 1.0f - dim);
    surface.Unlock();
  }
  surface.Deactivate();
  port->BlitSurfaceToWindow(*window, TPoint{mLastDrawnRect.mX, mLastDrawnRect.mY}, surface,
                            TRect{0, 0, size.mWidth, size.mHeight});
}

}  // namespace velmora
