/*
 * Draws one phrase as a numbered square and turns the mouse into selecting it, opening the editor
 * or starting a drag. A tile stores no selection state: it writes the selection to the phrase's
 * generator, reads it back from there and redraws on the generator's notifications. The play
 * positions are polled by a frame timer instead, and a redraw follows only when they differ from
 * the last ones. The drag content defined here carries the phrase to the grid's drop handler.
 */
#include <algorithm>

#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/widgets/DragImages.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

constexpr int kRightButtonHeld = 0x40;

}  // namespace

// The grid compares this text to accept a drag, before OnDrop casts to the class.
const char16_t* const TInstrumentPhraseDragContent::kType = u"InstrumentPhrase";

TInstrumentPhraseDragContent::TInstrumentPhraseDragContent(
    TView* source, const TDragImages& images, const TList<TPtr<TInstrumentPhrase>>& phrases)
    : TDragContent(source, TString(kType), images), mPhrases(phrases) {}

TInstrumentPhraseDragContent::~TInstrumentPhraseDragContent() = default;

TInstrumentPhraseGridTileView::TInstrumentPhraseGridTileView(TInstrumentPhrase* phrase,
                                                             TInstrumentPhraseGridView* grid)
    : mpGenerator(phrase->PhraseGenerator()), mpPhrase(phrase), mpGridView(grid) {
  using V = TInstrumentPhraseGridTileView;
  // A phrase without a generator still gets a tile, which then never counts as selected and can't
  // select.
  if (mpGenerator) {
    mpGenerator->SelectedPhraseBang().AddObserver(this, &V::OnRedrawNeeded);
    mpGenerator->PlaybackMode().AddObserver(this, &V::OnRedrawNeeded);
    // The key map matters to the look, because Draw marks mapped phrases in playback mode 2.
    mpGenerator->PhraseMap().MappingsChangedBang().AddObserver(this, &V::OnRedrawNeeded);
  }
  // Room for sixteen playing columns up front, so the timer's regular refills seldom need to
  // allocate.
  mLines.Reserve(16);
  mPlayPositions.Reserve(16);
  StartFrameTimer(1);
}

TInstrumentPhraseGridTileView::~TInstrumentPhraseGridTileView() {
  using V = TInstrumentPhraseGridTileView;
  // The tile holds the generator itself, so it is still there to take the observers off.
  if (mpGenerator) {
    mpGenerator->SelectedPhraseBang().RemoveObserver(this, &V::OnRedrawNeeded);
    mpGenerator->PlaybackMode().RemoveObserver(this, &V::OnRedrawNeeded);
    mpGenerator->PhraseMap().MappingsChangedBang().RemoveObserver(this, &V::OnRedrawNeeded);
  }
}

void TInstrumentPhraseGridTileView::OnRedrawNeeded(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

void TInstrumentPhraseGridTileView::SelectPhrase() {
  // The index is asked for at the time of the call, as inserts, deletes and swaps shift it.
  if (mpGenerator) mpGenerator->SetSelectedPhraseIndex(mpPhrase->PhraseIndex());
}

void TInstrumentPhraseGridTileView::PreviewPhrase() {
  SelectPhrase();
  PlayPhrase(*mpPhrase);
}

bool TInstrumentPhraseGridTileView::IsSelected() const {
  return mpGenerator && mpGenerator->SelectedPhrase() == mpPhrase.Get();
}

TInstrumentPhraseMapping* TInstrumentPhraseGridTileView::FirstKeymapMapping() const {
  if (!mpGenerator) return nullptr;
  const TInstrumentPhraseMap& map = mpGenerator->PhraseMap();
  // A linear search, so Draw calls it only in the mode that shows the result.
  for (int i = 0; i < map.MappingCount(); ++i) {
    if (map.MappingAt(i)->Phrase() == mpPhrase.Get()) return map.MappingAt(i);
  }
  return nullptr;
}

bool UpdatePhrasePlayPositions(TVelmoraSong* song, const TInstrumentPhrase& phrase, bool shown,
                               TList<int>& lines, TList<float>& positions) {
  // Emptied first, so that a hidden view, a missing engine or a missing instrument ends up with no
  // lines, which also clears positions shown before.
  lines.ClearCount();
  TPlayerEngine* engine = TPlayerEngine::Instance();
  const TInstrumentPhraseGenerator* generator = phrase.PhraseGenerator();
  const TVelmoraInstrument* instrument = generator ? generator->Instrument() : nullptr;
  if (engine && instrument && song && shown) {
    for (int track = 0; track < song->TrackCount(); ++track) {
      // The same list goes in for each track and is not cleared in between, so it gathers the
      // lines of all tracks.
      engine->PlayerSong().ActivePhraseLines(track, instrument->InstrumentIndex(),
                                             phrase.PhraseIndex(), lines);
    }
  }
  // At least 1, to keep the divisions below valid for a phrase without lines.
  const float count = float(std::max(1, phrase.NumberOfLines()));
  // The positions still hold the result of the previous call, so the caller must pass the same
  // list each time. A different count is a change by itself and skips the comparison.
  bool changed = lines.Count() != positions.Count();
  for (int i = 0; !changed && i < lines.Count(); ++i) {
    changed = float(lines[i]) / count != positions[i];
  }
  if (!changed) return false;
  positions.ClearCount();
  for (int i = 0; i < lines.Count(); ++i) positions.Append(float(lines[i]) / count);
  return true;
}

void TInstrumentPhraseGridTileView::UpdatePlayPositions() {
  TVelmoraSong* song = mpGridView ? mpGridView->Song() : nullptr;
  // A tile that is not shown gets an empty list, so it does not keep old lines for when it
  // reappears.
  if (UpdatePhrasePlayPositions(song, *mpPhrase, IsShownInTree(), mLines, mPlayPositions)) {
    Invalidate();
  }
}

bool TInstrumentPhraseGridTileView::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  // Without the capture a right press does not select in OnMouseDown; the grid's OnRightMouseUp
  // selects the tile and opens the menu.
  return (flags & kRightButtonHeld) == 0 && TControl::WantsMouseCapture(x, y, flags);
}

bool TInstrumentPhraseGridTileView::OnMouseDown(int32_t, int32_t, int32_t) {
  // Selects only while this tile has the capture, but reports the press as handled either way.
  if (IsEnabled() && HoldsMouseCapture(this)) SelectPhrase();
  return true;
}

bool TInstrumentPhraseGridTileView::OnMouseDoubleClick(int32_t, int32_t, int32_t) {
  if (IsEnabled() && mpGridView) mpGridView->OpenEditor();
  return true;
}

bool TInstrumentPhraseGridTileView::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TInstrumentPhraseGridView* grid = mpGridView.Get();
  // No drag while editing is locked, since a drop would reorder the phrases, and none until the
  // pointer has moved far enough to tell a drag from a click.
  if (!grid || grid->IsEditingLocked() || !DragThresholdPassed(x, y)) return false;
  TDragContent::TDragImages images;
  const TPoint origin = AbsoluteOrigin();
  // The offset is where the pointer grabbed the tile: with the origin at 100, 50 and the pointer
  // at 120, 80 it is 20, 30, so the picture stays under the pointer in the same place.
  images.Append(TDragContent::TDragImage(TPtr<TView>(new TCaptureView(this)),
                                         TPoint{x - origin.mX, y - origin.mY}));
  TList<TPtr<TInstrumentPhrase>> phrases;
  phrases.Append(mpPhrase);
  const TPtr<TDragContent> content(new TInstrumentPhraseDragContent(grid, images, phrases));
  // Keeps the tile alive to the end of the method, in case giving up the capture or starting the
  // drag drops the last other reference.
  const TPtr<TView> keep(this);
  // Given up before the drag content is set, so this tile no longer claims the mouse when the drag
  // begins.
  if (HoldsMouseCapture(this)) ReleaseMouseCapture(x, y, 0);
  SetDragContent(content.Get());
  return true;
}

void TInstrumentPhraseGridTileView::OnTimer() { UpdatePlayPositions(); }

void TInstrumentPhraseGridTileView::Draw(TSurface& surface) {
  const TRect r = AbsoluteRect();
  const TSkin* skin = TSkin::Instance();
  const bool selected = IsSelected();
  surface.FillRect(TRect{r.mX + 2, r.mY + 2, r.mWidth - 4, r.mHeight - 4},
                   AutomationThemeColor(TSkinColors::kAutomationLineFill), selected ? 1.0f : 0.35f);
  // Without a grid the tile draws as in mode 0.
  const int mode = mpGridView ? mpGridView->PlaybackMode() : 0;
  // In mode 1 the selected tile leaves its play lines out; the identicon strip beside the grid
  // shows them for the selected phrase.
  if (!(mode == 1 && selected)) {
    const TColor play = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
    for (int i = 0; i < mPlayPositions.Count(); ++i) {
      // Maps 0 .. 1 onto the height inside the frame: a tile 66 high with position 0.5 gives 1 +
      // 32 = 33 below its top.
      const int y = r.mY + 1 + int((r.mHeight - 2) * mPlayPositions[i]);
      surface.FillRect(TRect{r.mX + 2, y, r.mWidth - 4, 1}, play, 1.0f);
      surface.FillRect(TRect{r.mX + 2, y + 1, r.mWidth - 4, 1}, ScaleColor(play, 0.75f), 1.0f);
    }
  }
  const TRect inner{r.mX + 1, r.mY + 1, r.mWidth - 2, r.mHeight - 2};
  const TColor point = AutomationThemeColor(TSkinColors::kAutomationPoint);
  if (skin) {
    skin->DrawRoundedFrame(surface, inner, AutomationThemeColor(TSkinColors::kAutomationLineEdge));
    // Counts from one with at least two digits, so index 4 reads "05" and index 99 reads "100".
    skin->DrawText(surface, inner, IntToString(mpPhrase->PhraseIndex() + 1, TString(u"%.2d")), 2, point,
                   TFontRole::kStandard);
  }
  // A thin line near the bottom marks a phrase that has a mapping in the key map, shown in mode 2
  // only.
  if (mode == 2 && FirstKeymapMapping()) {
    surface.FillRect(TRect{r.mX + 4, r.mY + r.mHeight - 5, r.mWidth - 8, 1}, point, 1.0f);
  }
}

TString TInstrumentPhraseGridTileView::ToolTip() const { return mpPhrase->DisplayName(); }

}  // namespace velmora
