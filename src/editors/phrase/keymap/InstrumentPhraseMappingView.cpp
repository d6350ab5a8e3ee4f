#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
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

}  // namespace velmora
