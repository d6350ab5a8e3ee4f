/*
 * Frames the container of mapping boxes with a margin, a background and two lines, and filters
 * clicks before they take effect. The editing lock is kept in the container and asked for on each
 * click: while locked, a click takes no focus and a double click skips the handler. The container
 * gets its place and size from OnResized alone.
 */
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

TInstrumentPhraseMapView::TInstrumentPhraseMapView(TVelmoraSong* song)
    : mpContainerView(new TInstrumentPhraseMapContainerView(song)), mpSong(song) {
  AddChild(mpContainerView);
  SetSize(2 * kMargin, kMinimumBoxHeight + 2 * kMargin);
}

TInstrumentPhraseMapView::~TInstrumentPhraseMapView() = default;

bool TInstrumentPhraseMapView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  return !IsEditingLocked() && TFocusRootView::WantsFocusOnClick(x, y, flags);
}

// The boxes still see the click: on free keys the container maps a phrase.
bool TInstrumentPhraseMapView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t) {
  if (mDoubleClickHandler && !IsEditingLocked()) mDoubleClickHandler(TPoint{x, y}, this);
  return false;
}

void TInstrumentPhraseMapView::OnResized() {
  mpContainerView->SetPosition(kMargin, kMargin);
  // Views smaller than both margins would give a negative size: a width of 3 yields -1, which
  // becomes 0.
  mpContainerView->SetSize(std::max(Width() - 2 * kMargin, 0), std::max(Height() - 2 * kMargin, 0));
}

void TInstrumentPhraseMapView::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin || Width() <= 0 || Height() < 4) return;
  const TRect rect = AbsoluteRect();
  surface.FillRect(rect, MainThemeColor(TSkinColors::kBodyBack), 1.0f);
  const TColor line = skin->BodyShadeColor();
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + 1}, rect.mWidth, line, 1.0f);
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + rect.mHeight - 3}, rect.mWidth, line, 1.0f);
}

}  // namespace velmora
