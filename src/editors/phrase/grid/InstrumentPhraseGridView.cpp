/*
 * Puts the pane together: the identicon strip at the left in playback mode 1, the scrolled tiles
 * in the middle, and the delete and insert buttons at the right while editing is unlocked. The
 * buttons and the wheel pass their work to the content view. The mode and the lock both change the
 * width the pane needs, so each such change lays the children out again and fires the width bang
 * for whoever hosts the pane. Refresh catches a new mode by comparing it with whether the strip is
 * visible.
 */
#include "editors/phrase/grid/InstrumentPhraseGridView.h"

#include "foundation/product/ProductMacros.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/SkinBitmaps.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Shared by the scroller's own step and the wheel handlers, so both move the tiles equally far.
constexpr int kWheelStep = 22;

TPtr<TRecolorableBitmapView> GridButton(const char16_t* icon, const char16_t* toolTip,
                                        const std::function<void()>& click) {
  const TPtr<TRecolorableBitmap> bitmap = LoadKeyedSkinIcon(TString(icon));
  TPtr<TRecolorableBitmapView> button(new TRecolorableBitmapView(bitmap));
  button->SetHoverBitmap(bitmap);
  button->SetSize(TInstrumentPhraseGridView::kButtonSize, TInstrumentPhraseGridView::kButtonSize);
  button->SetToolTip(ExpandProductMacros(TString(toolTip)));
  button->SetClickHandler(click);
  return button;
}

}  // namespace

TInstrumentPhraseGridView::TInstrumentPhraseGridView(TVelmoraSong* song)
    : mpSong(song),
      mpIdenticonView(new TInstrumentPhraseIdenticonView(song, this)),
      // No bar of its own: one that came and went would change the tiles'
      // width and so the content's height, and again.
      mpScroller(new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarNone)) {
  AddChild(mpIdenticonView);
  // Sets the state that Refresh later compares with the mode.
  mpIdenticonView->SetVisible(PlaybackMode() == 1);
  mpContentView = new TInstrumentPhraseGridContentView(song, this);
  mpScroller->SetClipperDrawMode(0);
  mpScroller->SetScrollStep(1, kWheelStep);
  mpScroller->SetContentView(mpContentView);
  AddChild(mpScroller);
  // The handlers take a plain pointer: the grid owns both the content view and the buttons, so the
  // buttons need no share in it.
  TInstrumentPhraseGridContentView* content = mpContentView.Get();
  mpDeleteButton = GridButton(u"Icons/Minus.bmp", u"Delete the selected phrase.",
                              [content] { content->DeleteSelectedPhrase(); });
  // Asked for when needed rather than set on each change of the selection. The insert button has
  // no such condition, as inserting works without a selected tile.
  mpDeleteButton->SetEnabledCallback([content] { return content->HasSelectedTile(); });
  mpInsertButton = GridButton(u"Icons/Plus.bmp", u"Insert a new phrase.",
                              [content] { content->InsertPhraseAfterSelection(); });
  AddChild(mpDeleteButton);
  AddChild(mpInsertButton);
  mpPanel = new TBackgroundView(kBackgroundFramedBackPanel);
  // Comes last because OnResized places the strip, the scroller and both buttons, which must exist
  // by then.
  SetSize(MinimumWidth(), 88);
}

TInstrumentPhraseGridView::~TInstrumentPhraseGridView() = default;

void TInstrumentPhraseGridView::SetEditingLocked(bool locked) {
  // Taken before the flag changes, since MinimumWidth depends on it.
  const int before = MinimumWidth();
  mEditingLocked = locked;
  // The content view keeps its own copy of the flag for keys, menu and drops, so it must be set
  // along with this one.
  mpContentView->SetEditingLocked(locked);
  mpDeleteButton->SetVisible(!locked);
  mpInsertButton->SetVisible(!locked);
  // Gives the buttons' room to the tiles, or takes it back, even if the pane's own size stays the
  // same.
  OnResized();
  NotifyWidthChange(before);
}

int TInstrumentPhraseGridView::MinimumWidth() const {
  const int strip = PlaybackMode() == 1 ? TInstrumentPhraseIdenticonView::kWidth + 2 : 0;
  const int buttons = mEditingLocked ? 0 : kButtonSize + 2;
  // Unlocked without the strip this is 4 + 66 + 20 = 90; the strip adds 24, and locking takes off
  // the 20 of the buttons.
  return strip + 2 * kPanelMargin + kMinimumTilesWidth + buttons;
}

void TInstrumentPhraseGridView::NotifyWidthChange(int before) {
  if (MinimumWidth() == before) return;
  // Both notifications go out after the change, as a pair, because observers commonly act on just
  // one of the two kinds.
  mWidthChanged.NotifyBeforeChange();
  mWidthChanged.NotifyAfterChange();
}

void TInstrumentPhraseGridView::OpenEditor() {
  if (mOpenEditorAction) {
    mOpenEditorAction();
  } else if (auto* instrument = dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument())) {
    // Without an installed action the editor is opened through the instrument's visibility value;
    // with no fitting instrument nothing happens.
    instrument->PhraseEditorVisible() = true;
  }
}

int TInstrumentPhraseGridView::PlaybackMode() const {
  const auto* instrument = dynamic_cast<const TVelmoraInstrument*>(mpSong->SelectedInstrument());
  // No fitting instrument reads as mode 0, so the strip is hidden then.
  return instrument ? int(instrument->PhraseGenerator().PlaybackModeValue()) : 0;
}

bool TInstrumentPhraseGridView::OnMouseWheelUp(int32_t, int32_t, int32_t) {
  // The wheel counts as handled even at the end of the range, so it does not go on to scroll
  // something around the grid.
  if (mpContentView->CanScrollVertically(-kWheelStep)) mpContentView->ScrollVertically(-kWheelStep);
  return true;
}

bool TInstrumentPhraseGridView::OnMouseWheelDown(int32_t, int32_t, int32_t) {
  if (mpContentView->CanScrollVertically(kWheelStep)) mpContentView->ScrollVertically(kWheelStep);
  return true;
}

TRect TInstrumentPhraseGridView::PanelRect() const {
  // Goes by what is shown, not by the mode, so the panel fits the strip on screen until Refresh
  // has caught up. With the strip, a width of 114 gives a panel of 90 starting at 24.
  const int strip = mpIdenticonView->IsVisible() ? TInstrumentPhraseIdenticonView::kWidth + 2 : 0;
  return TRect{strip, 0, std::max(0, Width() - strip), Height()};
}

void TInstrumentPhraseGridView::OnResized() {
  // The buttons stand right of the tiles while editing is open, both
  // inside the panel's margin.
  const int buttons = mEditingLocked ? 0 : kButtonSize + 2;
  const TRect panel = PanelRect();
  const int m = kPanelMargin;
  mpIdenticonView->SetPosition(0, 0);
  mpIdenticonView->SetSize(TInstrumentPhraseIdenticonView::kWidth, Height());
  mpScroller->SetPosition(panel.mX + m, m);
  // At a width of 90, unlocked and without the strip, the tiles get 90 - 20 - 4 = 66, and the
  // buttons start at 70, two pixels after them. The lower bound of 0 covers a pane narrower than
  // its parts.
  mpScroller->SetSize(std::max(0, panel.mWidth - buttons - 2 * m), std::max(0, Height() - 2 * m));
  mpDeleteButton->SetPosition(Width() - m - kButtonSize, m);
  // Two pixels up, so the buttons' edges overlap.
  mpInsertButton->SetPosition(Width() - m - kButtonSize, m + kButtonSize - 2);
}

void TInstrumentPhraseGridView::Draw(TSurface& surface) {
  const TRect panel = PanelRect();
  const TPoint origin = AbsoluteOrigin();
  mpPanel->DrawStyle(surface, TRect{origin.mX + panel.mX, origin.mY, panel.mWidth, panel.mHeight});
}

void TInstrumentPhraseGridView::Refresh() {
  const bool strip = PlaybackMode() == 1;
  if (strip != mpIdenticonView->IsVisible()) {
    mpIdenticonView->SetVisible(strip);
    OnResized();
    Invalidate();
    // Fired directly, because MinimumWidth already reads the new mode here and NotifyWidthChange
    // would have no old width to compare with.
    mWidthChanged.NotifyBeforeChange();
    mWidthChanged.NotifyAfterChange();
  }
}

}  // namespace velmora
