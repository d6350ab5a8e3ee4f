#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "foundation/system/Colour.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/instrument/InstrumentPhrase.h"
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

TInstrumentPhraseMappingView::~TInstrumentPhraseMappingView() = default;

void TInstrumentPhraseMappingView::UpdatePosition() {
  const TInstrumentPhraseMapContainerView* container = mContainer.Get();
  if (!container || container->Width() <= 0 || container->Height() <= 0) return;
  const TRange<int> notes = mpMapping->NoteRange();
  const int32_t x0 = container->NoteToPixel(notes.mMin);
  const int32_t x1 = container->NoteToPixel(notes.mMax + 1);
  SetPosition(x0, 0);
  SetSize(x1 - x0, container->Height());
}

void TInstrumentPhraseMappingView::UpdateLabel() {
  const TInstrumentPhrase* phrase = mpMapping->Phrase();
  SetCaption(phrase ? phrase->ShortDisplayName() : TString());
}

void TInstrumentPhraseMappingView::ApplyColors() {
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

// A line where each note column plays the phrase, a darker one below it.
void TInstrumentPhraseMappingView::DrawFill(TSurface& surface) {
  TDragBoxView::DrawFill(surface);
  const TRect inner = InnerRect();
  const TColor play = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
  for (const float position : mPlayPositions) {
    const int32_t y = inner.mY + int32_t(float(inner.mHeight) * position);
    surface.FillRect(TRect{inner.mX, y, inner.mWidth, 1}, play, 1.0f);
    surface.FillRect(TRect{inner.mX, y + 1, inner.mWidth, 1}, ScaleColor(play, 0.75f), 1.0f);
  }
}

}  // namespace velmora
