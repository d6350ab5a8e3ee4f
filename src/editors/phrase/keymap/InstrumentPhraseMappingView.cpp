/*
 * Shows one mapping of a phrase map as a draggable box that spans the mapping's note range and
 * carries the phrase's short name. The container converts notes to pixels, and UpdatePosition
 * turns those into the box's place and width. A frame timer polls the song for play positions;
 * when they change, the box is invalidated and DrawFill paints the new lines. The caption follows
 * renames through an observer on the phrase's name, which UpdateLabel moves along whenever the
 * mapping has another phrase.
 */
#include <algorithm>

#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "foundation/system/Colour.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"

namespace velmora {

TInstrumentPhraseMappingView::TInstrumentPhraseMappingView(
    TInstrumentPhraseMapContainerView* container, TInstrumentPhraseMapping* mapping)
    : TDragBoxView(container), mpMapping(mapping), mContainer(container) {
  TList<TDragBoxHandle> handles;
  handles.Append(kDragBoxBody);
  handles.Append(kDragBoxLeftEdge);
  handles.Append(kDragBoxRightEdge);
  SetHandles(handles);
  HideHandles();
  UsePhraseMapOpacities();
  UsePhraseMapMargins();
  ApplyColors();
  UpdateLabel();
  UpdatePosition();
  mLines.Reserve(16);
  mPlayPositions.Reserve(16);
  StartFrameTimer(1);
}

// Passing null detaches the name observer, so a phrase that outlives the box cannot notify a
// destroyed view.
TInstrumentPhraseMappingView::~TInstrumentPhraseMappingView() { FollowPhraseName(nullptr); }

void TInstrumentPhraseMappingView::FollowPhraseName(TInstrumentPhrase* phrase) {
  // Keeps the observer registered once per phrase. A rename also passes through here by way of
  // UpdateLabel, and with the phrase unchanged the observer list is left alone during its own
  // notification.
  if (phrase == mpNamedPhrase.Get()) return;
  if (mpNamedPhrase) {
    mpNamedPhrase->Name().RemoveObserver(this, &TInstrumentPhraseMappingView::OnPhraseNameChanged);
  }
  mpNamedPhrase = phrase;
  if (phrase) phrase->Name().AddObserver(this, &TInstrumentPhraseMappingView::OnPhraseNameChanged);
}

void TInstrumentPhraseMappingView::OnPhraseNameChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateLabel();
}

// Places the box over its notes and pulls it clear of an insert marker that touches one of its
// edges. A negative markerX means that no marker is shown.
void TInstrumentPhraseMappingView::UpdatePosition(int32_t markerX) {
  const TInstrumentPhraseMapContainerView* container = mContainer.Get();
  if (!container || container->Width() <= 0 || container->Height() <= 0) return;
  const TRange<int> notes = mpMapping->NoteRange();
  int32_t x0 = container->NoteToPixel(notes.mMin);
  // The range includes its last note, so the right edge is the left pixel of the note after it.
  const int32_t x1 = container->NoteToPixel(notes.mMax + 1);
  int32_t width = x1 - x0;
  if (markerX >= 0) {
    const int32_t markerEnd = markerX + TInstrumentPhraseMapContainerView::kInsertMarkerWidth;
    if (x1 >= markerX && x1 < markerEnd) {
      // The right edge moves as far left of the marker as it reached into it, plus one pixel. With
      // markerX 60 and x1 62 the width loses 5, which puts the edge at 57.
      width -= 2 * (x1 - markerX) + 1;
    } else if (markerX < x0 && markerEnd >= x0) {
      // The same on the left: with x0 60 and markerEnd 62 the shift is 5. Taking it off the width
      // too keeps the right edge where it was.
      const int32_t shift = 2 * (markerEnd - x0) + 1;
      x0 += shift;
      width -= shift;
    }
  }
  SetPosition(x0, 0);
  // A box of few pixels can lose more than its width to the marker, hence the floor of zero.
  SetSize(std::max(width, 0), container->Height());
}

void TInstrumentPhraseMappingView::UpdateLabel() {
  TInstrumentPhrase* phrase = mpMapping->Phrase();
  FollowPhraseName(phrase);
  SetCaption(phrase ? phrase->ShortDisplayName() : TString());
}

void TInstrumentPhraseMappingView::ApplyColors() {
  // The container's editing lock is applied here along with the colours, so a change of the lock
  // needs this call too.
  if (const TInstrumentPhraseMapContainerView* container = mContainer.Get()) {
    SetEditable(!container->IsEditingLocked());
  }
  SetFillColor(MainThemeColor(TSkinColors::kAutomationLineFill));
  SetFrameColor(MainThemeColor(TSkinColors::kAutomationLineEdge));
  SetTextColor(MainThemeColor(TSkinColors::kAutomationPoint));
  SetHandleColor(MainThemeColor(TSkinColors::kAutomationPoint));
}

void TInstrumentPhraseMappingView::UpdatePlayPositions() {
  const TInstrumentPhraseMapContainerView* container = mContainer.Get();
  const TInstrumentPhrase* phrase = mpMapping->Phrase();
  if (!container || !phrase) return;
  if (UpdatePhrasePlayPositions(container->Song(), *phrase, IsShownInTree(), mLines,
                                mPlayPositions)) {
    Invalidate();
  }
}

void TInstrumentPhraseMappingView::OnTimer() { UpdatePlayPositions(); }

void TInstrumentPhraseMappingView::DrawFrame(TSurface& surface) {
  const TRect inner = InnerRect();
  const bool hovered = IsHighlighted();
  switch (SelectionState()) {
    case kDragBoxSelected:
      if (const TSkin* skin = TSkin::Instance()) skin->DrawRoundedDashedFrame(surface, inner, FrameColor());
      break;
    case kDragBoxCurrent:
      surface.DrawRoundedRect(inner, FrameColor(), hovered ? 0.95f : 0.85f, 1.25f, 2, 2, 2, 2);
      break;
    default:
      surface.DrawRoundedRect(inner, FrameColor(), hovered ? 0.65f : 0.4f, 1.0f, 2, 2, 2, 2);
      break;
  }
}

int32_t TInstrumentPhraseMappingView::CursorForHandle(TDragBoxHandle handle) const {
  const TInstrumentPhraseMapContainerView* container = mContainer.Get();
  const TInstrumentPhraseGenerator* generator = container ? container->PhraseGenerator() : nullptr;
  if (!generator || container->IsEditingLocked()) return -1;
  const TRange<int> notes = mpMapping->NoteRange();
  // A mapping of one note cannot shrink, so its edge offers a cursor only if the map has room for
  // a mapping beside it. For index 2 the left edge asks about slot 2 and the right edge about slot
  // 3.
  if ((handle == kDragBoxLeftEdge || handle == kDragBoxRightEdge) && notes.mMin == notes.mMax) {
    const TInstrumentPhraseMap& map = generator->PhraseMap();
    const int index = map.IndexOfMapping(mpMapping.Get());
    if (!map.CanInsertMappingAt(handle == kDragBoxLeftEdge ? index : index + 1)) return -1;
  }
  return TDragBoxView::CursorForHandle(handle);
}

// A line where each note column plays the phrase, a darker one below it.
void TInstrumentPhraseMappingView::DrawFill(TSurface& surface) {
  TDragBoxView::DrawFill(surface);
  const TRect inner = InnerRect();
  const TColor play = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
  for (const float position : mPlayPositions) {
    // Positions are fractions of the inner height: 0.25 in a box 200 high starting at 2 gives y
    // 52, with the darker line at 53.
    const int32_t y = inner.mY + int32_t(float(inner.mHeight) * position);
    surface.FillRect(TRect{inner.mX, y, inner.mWidth, 1}, play, 1.0f);
    surface.FillRect(TRect{inner.mX, y + 1, inner.mWidth, 1}, ScaleColor(play, 0.75f), 1.0f);
  }
}

}  // namespace velmora
