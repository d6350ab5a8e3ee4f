/*
 * Edits the keymap of the selected instrument's phrases, shown as a row of boxes, one for each
 * mapping. Edits go to the model's map, and its notices bring the boxes back in line through
 * Rebuild or UpdatePosition. Of the selection, the model holds just the current mapping; which
 * other boxes are selected is known to their views alone. A drag starts in OnBoxDragBegins; edges
 * move through OnBoxDragMoves, while the body goes through OnDragOver to OnDrop. mInsertNote holds
 * the drop place in between, with -1 for none.
 */
#include <algorithm>
#include <cmath>

#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "editors/phrase/keymap/PhraseMapKeyBindings.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/NoteText.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/widgets/DragImages.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/ModulationValueConverters.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"

namespace velmora {

using TPlaybackMode = TInstrumentTypes::TPhrasePlaybackMode;

const char16_t* const TInstrumentPhraseMapDragContent::kType = u"InstrumentPhraseMapping";

TInstrumentPhraseMapDragContent::TInstrumentPhraseMapDragContent(
    TView* source, const TDragImages& images, const TList<TPtr<TInstrumentPhraseMapping>>& mappings)
    : TDragContent(source, TString(kType), images), mMappings(mappings) {}

TInstrumentPhraseMapDragContent::~TInstrumentPhraseMapDragContent() = default;

TInstrumentPhraseMapContainerView::TInstrumentPhraseMapContainerView(TVelmoraSong* song)
    : mpSong(song) {
  mpSong->SelectedInstrumentBang().AddObserver(
      this, &TInstrumentPhraseMapContainerView::OnSelectedInstrumentChanged);
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->AddNoteListener(&TInstrumentPhraseMapContainerView::LiveNoteHeard, this);
    // Remembers that the listener was really added, since the input handler may not exist; the
    // destructor removes it only then.
    mListening = true;
  }
  // Polled with the view: the dot redraws when the note or tracking moves.
  auto* dotted = new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TInstrumentPhraseMapContainerView::DottedBaseNote));
  dotted->AddObserver(this, &TInstrumentPhraseMapContainerView::OnDottedBaseNoteChanged);
  AttachToPhraseGenerator();
}

TInstrumentPhraseMapContainerView::~TInstrumentPhraseMapContainerView() {
  StopAutoScroll();
  if (mListening) {
    if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
      // The listener was registered with a bare pointer to this view, so it has to go before the
      // view does, or the next note would call into a destroyed object.
      input->RemoveNoteListener(&TInstrumentPhraseMapContainerView::LiveNoteHeard, this);
    }
  }
  mpSong->SelectedInstrumentBang().RemoveObserver(
      this, &TInstrumentPhraseMapContainerView::OnSelectedInstrumentChanged);
  DetachFromPhraseGenerator();
}

// Null stands for no phrase generator; the edit methods test for it before they touch the map.
TInstrumentPhraseMap* TInstrumentPhraseMapContainerView::PhraseMap() const {
  TInstrumentPhraseGenerator* generator = mPhraseGenerator.Get();
  return generator ? &generator->PhraseMap() : nullptr;
}

// True also means that there is a generator, so PhraseMap is not null. Rebuild and
// OnMappingsChanged dereference the map on the strength of this test alone.
bool TInstrumentPhraseMapContainerView::IsKeymapMode() const {
  const TInstrumentPhraseGenerator* generator = mPhraseGenerator.Get();
  return generator && generator->PlaybackModeValue() == TPlaybackMode::kKeymap;
}

bool TInstrumentPhraseMapContainerView::IsEditingLocked() const {
  // Outside Keymap mode the view is locked whatever SetEditingLocked was last given, so the edit
  // methods need this one test for both conditions.
  return mEditingLocked || !IsKeymapMode();
}

void TInstrumentPhraseMapContainerView::SetEditingLocked(bool locked) {
  if (mEditingLocked == locked) return;
  mEditingLocked = locked;
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) view->ApplyColors();
  Invalidate();
}

// ---- following the selected instrument's map

void TInstrumentPhraseMapContainerView::DetachFromPhraseGenerator() {
  // Takes off the observers that AttachToPhraseGenerator adds; the two lists must stay in step.
  // mPhraseGenerator is left as it is, so the caller has to overwrite it or be on its way out.
  TInstrumentPhraseGenerator* generator = mPhraseGenerator.Get();
  if (!generator) return;
  using V = TInstrumentPhraseMapContainerView;
  generator->PlaybackMode().RemoveObserver(this, &V::OnPlaybackModeChanged);
  generator->PhraseMap().MappingsChangedBang().RemoveObserver(this, &V::OnMappingsChanged);
  generator->PhraseMap().SelectedMappingBang().RemoveObserver(this, &V::OnSelectedMappingChanged);
  generator->SelectedPhraseBang().RemoveObserver(this, &V::OnPhrasesChanged);
  generator->PhrasesChangedObservable().RemoveObserver(this, &V::OnPhrasesChanged);
}

void TInstrumentPhraseMapContainerView::AttachToPhraseGenerator() {
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
  TInstrumentPhraseGenerator* generator = instrument ? &instrument->PhraseGenerator() : nullptr;
  // The same generator needs nothing, as its observers are in place. No generator with boxes still
  // showing must go on, though: the boxes belong to a generator that is no longer there and
  // Rebuild has to remove them.
  if (generator == mPhraseGenerator.Get() && (generator || mMappingViews.IsEmpty())) return;
  DetachFromPhraseGenerator();
  mPhraseGenerator = generator;
  if (generator) {
    using V = TInstrumentPhraseMapContainerView;
    generator->PlaybackMode().AddObserver(this, &V::OnPlaybackModeChanged);
    generator->PhraseMap().MappingsChangedBang().AddObserver(this, &V::OnMappingsChanged);
    generator->PhraseMap().SelectedMappingBang().AddObserver(this, &V::OnSelectedMappingChanged);
    generator->SelectedPhraseBang().AddObserver(this, &V::OnPhrasesChanged);
    generator->PhrasesChangedObservable().AddObserver(this, &V::OnPhrasesChanged);
  }
  Rebuild();
  Invalidate();
}

// Boxes of mappings that stay are kept with their selection state.
void TInstrumentPhraseMapContainerView::Rebuild() {
  // The new list is filled before the old boxes are removed, because ViewOf searches mMappingViews
  // for boxes to reuse. Outside Keymap mode the list stays empty and the row loses its boxes.
  TList<TPtr<TInstrumentPhraseMappingView>> views;
  if (IsKeymapMode()) {
    const TInstrumentPhraseMap& map = *PhraseMap();
    for (int i = 0; i < map.MappingCount(); ++i) {
      TPtr<TInstrumentPhraseMappingView> view(ViewOf(map.MappingAt(i)));
      if (!view) view = new TInstrumentPhraseMappingView(this, map.MappingAt(i));
      views.Append(view);
    }
  }
  // All boxes leave the tree and come back in map order, so the children and mMappingViews follow
  // the order of the mappings. The new list holds the reused boxes meanwhile.
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) RemoveChild(view.Get());
  mMappingViews = views;
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    AddChild(view);
    view->UpdatePosition();
  }
  // A current box whose mapping has gone must be forgotten before the selection is read from the
  // model, or it would pass for the current one.
  if (IndexOfView(mCurrentMappingView.Get()) < 0) mCurrentMappingView = nullptr;
  SyncSelectionFromModel();
  // Colours come last, after the selection states they follow have been settled.
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) view->ApplyColors();
}

void TInstrumentPhraseMapContainerView::OnSelectedInstrumentChanged(TObservable*,
                                                                    TNotificationKind kind) {
  if (kind == kNotifyAfterChange) AttachToPhraseGenerator();
}

void TInstrumentPhraseMapContainerView::OnPlaybackModeChanged(TObservable*,
                                                              TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  Rebuild();
  Invalidate();
}

// Ranges and phrases change the boxes in place; a changed list of
// mappings gives new boxes.
void TInstrumentPhraseMapContainerView::OnMappingsChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !IsKeymapMode()) return;
  const TInstrumentPhraseMap& map = *PhraseMap();
  bool same = map.MappingCount() == mMappingViews.Count();
  // Stopping at the first difference also keeps the index in range: with unequal counts the loop
  // does not run at all.
  for (int i = 0; same && i < map.MappingCount(); ++i) {
    same = mMappingViews[i]->Mapping() == map.MappingAt(i);
  }
  if (!same) {
    Rebuild();
  } else {
    for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
      view->UpdatePosition();
      view->UpdateLabel();
    }
  }
  Invalidate();
}

// Only the status text shows the phrases.
void TInstrumentPhraseMapContainerView::OnPhrasesChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && mMappingViews.IsEmpty()) Invalidate();
}

void TInstrumentPhraseMapContainerView::OnSelectedMappingChanged(TObservable*,
                                                                 TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  SyncSelectionFromModel();
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) view->ApplyColors();
}

// ---- selection

TInstrumentPhraseMappingView* TInstrumentPhraseMapContainerView::ViewOf(
    const TInstrumentPhraseMapping* mapping) const {
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    // A null mapping matches no box, so the model's missing selection can be passed straight in.
    if (mapping && view->Mapping() == mapping) return view.Get();
  }
  return nullptr;
}

int TInstrumentPhraseMapContainerView::IndexOfView(const TInstrumentPhraseMappingView* view) const {
  for (int i = 0; i < mMappingViews.Count(); ++i) {
    if (mMappingViews[i].Get() == view) return i;
  }
  return -1;
}

TInstrumentPhraseMappingView* TInstrumentPhraseMapContainerView::MappingViewAt(int32_t x,
                                                                               int32_t y) const {
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    // Hidden boxes are skipped, so while a move has hidden the selected ones the place beneath
    // them counts as free.
    if (view->IsVisible() && RectContains(view->AbsoluteRect(), TPoint{x, y})) return view.Get();
  }
  return nullptr;
}

void TInstrumentPhraseMapContainerView::MakeCurrent(TInstrumentPhraseMappingView* view) {
  // The view is stored before the model is told. The model's notice comes back here through
  // SyncSelectionFromModel with the same view, and this test ends the round.
  if (view == mCurrentMappingView.Get()) return;
  mCurrentMappingView = view;
  if (TInstrumentPhraseMap* map = PhraseMap()) {
    map->SetSelectedMappingIndex(view ? map->IndexOfMapping(view->Mapping()) : -1);
  }
}

// Makes one mapping current. With exclusive set the others are unselected; without it they keep
// their state, except that the old current box steps down to selected. If A is selected and B
// current, selecting A without exclusive leaves A current and B selected. A null mapping with
// exclusive set clears the whole selection.
void TInstrumentPhraseMapContainerView::SelectMapping(TInstrumentPhraseMapping* mapping,
                                                      bool exclusive) {
  TInstrumentPhraseMappingView* found = nullptr;
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    if (mapping && view->Mapping() == mapping) {
      view->SetSelectionState(kDragBoxCurrent);
      found = view.Get();
    } else if (exclusive) {
      view->SetSelectionState(kDragBoxUnselected);
    } else if (view->SelectionState() == kDragBoxCurrent) {
      view->SetSelectionState(kDragBoxSelected);
    }
  }
  MakeCurrent(found);
}

void TInstrumentPhraseMapContainerView::SelectRange(TInstrumentPhraseMappingView* anchor,
                                                    TInstrumentPhraseMappingView* box) {
  if (anchor == box) {
    SelectMapping(box->Mapping(), true);
    return;
  }
  // The span is taken from the lowest notes of both boxes, in either order. With an anchor
  // starting at 48 and a box at 24, the boxes that start from 24 to 48 are selected, and the one
  // at 24 becomes current.
  const int a = anchor->Mapping()->NoteRange().mMin;
  const int b = box->Mapping()->NoteRange().mMin;
  const int low = std::min(a, b);
  const int high = std::max(a, b);
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    const int start = view->Mapping()->NoteRange().mMin;
    view->SetSelectionState(start < low || start > high ? kDragBoxUnselected : kDragBoxSelected);
  }
  box->SetSelectionState(kDragBoxCurrent);
  MakeCurrent(box);
}

void TInstrumentPhraseMapContainerView::SelectAll() {
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    // The current box keeps its state, so the model's selected mapping is not touched.
    if (view->SelectionState() == kDragBoxUnselected) view->SetSelectionState(kDragBoxSelected);
  }
}

void TInstrumentPhraseMapContainerView::DeselectAll() {
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    view->SetSelectionState(kDragBoxUnselected);
  }
  MakeCurrent(nullptr);
}

// A move of the current mapping inside the selection keeps the selection.
void TInstrumentPhraseMapContainerView::SyncSelectionFromModel() {
  TInstrumentPhraseMap* map = PhraseMap();
  TInstrumentPhraseMappingView* view = map ? ViewOf(map->SelectedMapping()) : nullptr;
  if (!view) {
    SelectMapping(nullptr, true);
  } else {
    // A box that was not selected replaces the selection, while one already in it just takes over
    // as current.
    SelectMapping(view->Mapping(), view->SelectionState() == kDragBoxUnselected);
  }
}

void TInstrumentPhraseMapContainerView::MoveCursor(TMoveKind kind) {
  TInstrumentPhraseMap* map = PhraseMap();
  const int n = mMappingViews.Count();
  if (!map || n == 0) return;
  // Changes the model only; the boxes follow through OnSelectedMappingChanged. From an index of -1
  // a step forward lands on the first mapping, and a step back does nothing.
  const int i = map->SelectedMappingIndex();
  switch (kind) {
    case kMoveNext:
    case kMoveSelectionNext:
      if (i < n - 1) map->SetSelectedMappingIndex(i + 1);
      break;
    case kMovePrevious:
    case kMoveSelectionPrevious:
      if (i > 0) map->SetSelectedMappingIndex(i - 1);
      break;
    case kMoveFirst:
      map->SetSelectedMappingIndex(0);
      break;
    case kMoveLast:
      map->SetSelectedMappingIndex(n - 1);
      break;
  }
}

void TInstrumentPhraseMapContainerView::MoveSelection(TMoveKind kind) {
  const int n = mMappingViews.Count();
  if (n == 0) return;
  const int current = IndexOfView(mCurrentMappingView.Get());
  int target = -1;
  switch (kind) {
    case kMoveNext:
    case kMoveSelectionNext:
      // With no current box, a step forward starts at the first box and a step back at the last.
      // At either end the target becomes -1 and the method returns: with five boxes, a step
      // forward from index 4 or back from index 0 changes nothing.
      target = current < 0 ? 0 : (current < n - 1 ? current + 1 : -1);
      break;
    case kMovePrevious:
    case kMoveSelectionPrevious:
      target = current < 0 ? n - 1 : current - 1;
      break;
    case kMoveFirst:
      target = 0;
      break;
    case kMoveLast:
      target = n - 1;
      break;
  }
  if (target < 0) return;
  TInstrumentPhraseMappingView* box = mMappingViews[target].Get();
  // The anchor is an index kept since shift went down, and boxes may have gone in the meantime, so
  // it is checked against the present count before use.
  if (mAnchorIndex >= 0 && mAnchorIndex < n && current >= 0) {
    SelectRange(mMappingViews[mAnchorIndex].Get(), box);
  } else {
    SelectMapping(box->Mapping(), true);
  }
}

void TInstrumentPhraseMapContainerView::SetShiftHeld(bool held) {
  TInstrumentPhraseMap* map = PhraseMap();
  // Holding shift pins the current mapping as the fixed end of the range that MoveSelection
  // extends; releasing it, or having no current box, clears the anchor to -1.
  mAnchorIndex = held && map && mCurrentMappingView.Get() ? map->SelectedMappingIndex() : -1;
}

// ---- edits

bool TInstrumentPhraseMapContainerView::HasRoomForPhrase(int count) const {
  const TInstrumentPhraseGenerator* generator = mPhraseGenerator.Get();
  return generator && TInstrumentPhraseGridContentView::HasRoomForPhrase(*generator, count);
}

// ---- targets

// Mappings whose phrase index names no phrase are left out of both lists.
TList<TInstrumentPhrase*> TInstrumentPhraseMapContainerView::TargetPhrases() const {
  TList<TInstrumentPhrase*> phrases;
  if (IsKeymapMode()) {
    for (TInstrumentPhraseMapping* mapping : SelectedMappings()) {
      if (TInstrumentPhrase* phrase = mapping->Phrase()) phrases.Append(phrase);
    }
  } else if (TInstrumentPhrase* phrase = TargetPhrase()) {
    phrases.Append(phrase);
  }
  return phrases;
}

// Null has several causes: no generator, nothing selected or current, or a current mapping whose
// index names no phrase.
TInstrumentPhrase* TInstrumentPhraseMapContainerView::TargetPhrase() const {
  const TInstrumentPhraseGenerator* generator = mPhraseGenerator.Get();
  if (!generator) return nullptr;
  if (!IsKeymapMode()) return generator->SelectedPhrase();
  const TInstrumentPhraseMappingView* current = mCurrentMappingView.Get();
  return current ? current->Mapping()->Phrase() : nullptr;
}

TList<TInstrumentPhraseTriggerOptions*> TInstrumentPhraseMapContainerView::TargetTriggerOptionsList() const {
  TList<TInstrumentPhraseTriggerOptions*> options;
  if (IsKeymapMode()) {
    for (TInstrumentPhraseMapping* mapping : SelectedMappings()) {
      if (mapping->Phrase()) options.Append(&mapping->TriggerOptions());
    }
  } else if (TInstrumentPhraseTriggerOptions* own = TargetTriggerOptions()) {
    options.Append(own);
  }
  return options;
}

TInstrumentPhraseTriggerOptions* TInstrumentPhraseMapContainerView::TargetTriggerOptions() const {
  if (!IsKeymapMode()) {
    TInstrumentPhrase* phrase = TargetPhrase();
    return phrase ? &phrase->TriggerOptions() : nullptr;
  }
  const TInstrumentPhraseMappingView* current = mCurrentMappingView.Get();
  // Unlike the list, the single target does not ask whether the mapping has a phrase, so options
  // can come back where TargetPhrase gives null.
  return current ? &current->Mapping()->TriggerOptions() : nullptr;
}

// The result follows the order of the boxes, which is the order of the map. CloneSelection depends
// on that when it takes the first and last entries as the ends of the block.
TList<TInstrumentPhraseMapping*> TInstrumentPhraseMapContainerView::SelectedMappings() const {
  TList<TInstrumentPhraseMapping*> mappings;
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    if (view->SelectionState() != kDragBoxUnselected) mappings.Append(view->Mapping());
  }
  return mappings;
}

void TInstrumentPhraseMapContainerView::InsertMapping() {
  TInstrumentPhraseMap* map = PhraseMap();
  TInstrumentPhraseMappingView* current = mCurrentMappingView.Get();
  if (!map || !current || IsEditingLocked()) return;
  const int index = map->IndexOfMapping(current->Mapping()) + 1;
  // The place and the room for a phrase are both tested before the map is changed, so a refusal
  // leaves it untouched.
  if (!map->CanInsertMappingAt(index) || !HasRoomForPhrase()) return;
  // SelectMapping looks for the box of the new mapping, so this relies on the map's notice having
  // rebuilt the boxes by now.
  SelectMapping(map->InsertNewPhrase(index, nullptr), true);
}

// The boxes follow each removal, so the mappings are taken first.
void TInstrumentPhraseMapContainerView::DeleteMappings() {
  TInstrumentPhraseMap* map = PhraseMap();
  if (!map || IsEditingLocked()) return;
  TList<TPtr<TInstrumentPhraseMapping>> doomed;
  for (TInstrumentPhraseMapping* mapping : SelectedMappings()) doomed.Append(mapping);
  for (int i = doomed.Count() - 1; i >= 0; --i) {
    // The index is looked up for each mapping at the moment of removal, because earlier removals
    // may have shifted it.
    map->RemovePhrase(map->IndexOfMapping(doomed[i].Get()));
  }
}

void TInstrumentPhraseMapContainerView::CloneSelection(int note) {
  TInstrumentPhraseMap* map = PhraseMap();
  TList<TPtr<TInstrumentPhraseMapping>> sources;
  for (TInstrumentPhraseMapping* mapping : SelectedMappings()) sources.Append(mapping);
  if (!map || IsEditingLocked() || sources.IsEmpty()) return;
  // The block runs from the first selected note to the last, gaps included, and the clones keep
  // their distances within it.
  const int first = sources[0]->NoteRange().mMin;
  const int last = sources[sources.Count() - 1]->NoteRange().mMax;
  // A negative note asks for the place right after the block.
  if (note < 0) note = last + 1;
  const int offset = note - first;
  const int width = last - first + 1;
  const int index = map->MappingIndexForNote(note);
  const int limit = index < map->MappingCount() ? map->MappingAt(index)->NoteRange().mMin : kNotes;
  // A block from 24 to 35 is 12 wide. Placed at 36 with the next mapping at 48 it just fits; with
  // the next one at 45 there are 9 keys and the clone is refused. A note inside a mapping leaves
  // no room at all, as the limit is then not above the note.
  if (limit - note < width) {
    ShowMessage(TString(u"Couldn't clone, not enough space."), kInfoMessage);
    return;
  }
  if (!HasRoomForPhrase(sources.Count())) return;
  // The pointer is taken before the inserts change the boxes. It stays usable because Rebuild
  // keeps the box of a mapping that is still in the map.
  const TInstrumentPhraseMappingView* current = mCurrentMappingView.Get();
  TList<TInstrumentPhraseMapping*> clones;
  TInstrumentPhraseMapping* currentClone = nullptr;
  for (int i = 0; i < sources.Count(); ++i) {
    const TInstrumentPhraseMapping& source = *sources[i];
    TInstrumentPhraseMapping* clone = map->InsertNewPhrase(index + i, nullptr);
    if (!clone) continue;
    TInstrumentPhraseTriggerOptions& options = clone->TriggerOptions();
    TInstrumentPhraseTriggerOptions& from = source.TriggerOptions();
    options.KeyTracking().SetEnumValue(from.KeyTrackingValue());
    options.Loop() = from.Loop().Value();
    // The base note moves with the block, so the clone plays its phrase at the same pitch relative
    // to its keys. A base of 48 cloned 12 keys up becomes 60; the clamp stops it at the ends of
    // the keyboard.
    options.BaseNote() = std::clamp(from.BaseNoteValue() + offset, 0, kNotes - 1);
    const TRange<int> range = source.NoteRange();
    clone->SetNoteRange(TRange<int>{range.mMin + offset, range.mMax + offset});
    TInstrumentPhrase* phrase = clone->Phrase();
    if (const TInstrumentPhrase* original = source.Phrase(); phrase && original) {
      phrase->CopyFrom(*original);
      phrase->Name() = TString(u"#") + original->NameValue();
    }
    clones.Append(clone);
    if (current && current->Mapping() == &source) currentClone = clone;
  }
  // If the current box was not among the cloned ones there is nothing to make current, and the
  // selection is left as the inserts left it.
  if (!currentClone) return;
  // The exclusive selection drops the sources first; the loop then adds the other clones, so the
  // clones end up selected in place of the originals.
  SelectMapping(currentClone, true);
  for (TInstrumentPhraseMapping* clone : clones) {
    TInstrumentPhraseMappingView* view = ViewOf(clone);
    if (view && view->SelectionState() != kDragBoxCurrent) view->SetSelectionState(kDragBoxSelected);
  }
}

void TInstrumentPhraseMapContainerView::PlaceInOctave(TInstrumentPhraseMapping& mapping, int note) {
  const TInstrumentPhraseMap& map = *PhraseMap();
  const int index = map.IndexOfMapping(&mapping);
  const int previousEnd = index > 0 ? map.MappingAt(index - 1)->NoteRange().mMax : -1;
  const int nextStart =
      index + 1 < map.MappingCount() ? map.MappingAt(index + 1)->NoteRange().mMin : kNotes;
  // Takes the octave that holds the note and cuts it to the free keys between the neighbours. For
  // note 40 the octave is 36 to 47; if the previous mapping ends at 37 and the next starts at 46,
  // the range becomes 38 to 45.
  int low = std::min(note / 12 * 12, kNotes);
  low = std::max(low, previousEnd + 1);
  // Leaves at least the key before the next mapping, so the caller must have made sure that a free
  // key exists there.
  low = std::min(low, nextStart - 1);
  const int high = std::min(low + 11, nextStart - 1);
  mapping.SetNoteRange(TRange<int>{low, high});
  mapping.TriggerOptions().BaseNote() = low;
  SelectMapping(&mapping, true);
}

void TInstrumentPhraseMapContainerView::CreateMappingAt(const TPoint& point) {
  TInstrumentPhraseMap* map = PhraseMap();
  if (!map || IsEditingLocked() || !HasRoomForPhrase()) return;
  TInstrumentPhraseMapping* mapping = nullptr;
  if (map->MappingCount() == 0) {
    mapping = map->CreateInitialPhrase();
  } else {
    // The place in the map is found from the boxes on screen: it steps back over each box whose
    // left edge lies to the right of the point.
    int index = mMappingViews.Count();
    while (index > 0 && mMappingViews[index - 1]->AbsoluteRect().mX > point.mX) --index;
    if (!map->CanInsertMappingAt(index)) return;
    mapping = map->InsertNewPhrase(index, nullptr);
  }
  if (mapping) PlaceInOctave(*mapping, std::clamp(NoteAt(point.mX), 0, kNotes - 1));
}

// ---- notes and pixels

int32_t TInstrumentPhraseMapContainerView::NoteToPixel(double note) const {
  // Each edge is rounded by itself, so neighbouring keys share an edge without gaps, though their
  // widths differ by a pixel. At 8.4 pixels a note the edges are 0, 8, 17 and 25, giving keys 8, 9
  // and 8 wide.
  return int32_t(std::lround(note * Width() / kNotes));
}

// Turns a distance into a number of keys, rounded to the nearest key edge: at 8 pixels a note, 5
// pixels already count as one key. A view without width gives 0 rather than a division by zero.
int TInstrumentPhraseMapContainerView::PixelToNote(double dx) const {
  return Width() > 0 ? int(std::lround(dx * kNotes / Width())) : 0;
}

int TInstrumentPhraseMapContainerView::NoteAt(int32_t x) const {
  // Takes an absolute position. The result can lie below 0 or past the last key, so callers clamp
  // it.
  return PixelToNote(x - AbsoluteOrigin().mX);
}

void TInstrumentPhraseMapContainerView::RelayoutBoxes() {
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) view->UpdatePosition();
}

void TInstrumentPhraseMapContainerView::RelayoutAroundMarker() {
  const int32_t marker = mInsertNote >= 0 ? InsertMarkerX() : -1;
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) view->UpdatePosition(marker);
}

// ---- boxes

void TInstrumentPhraseMapContainerView::OnBoxDragBegins(TDragBoxView* box, TDragBoxHandle handle) {
  auto* grabbed = static_cast<TInstrumentPhraseMappingView*>(box);
  mHeldBox = grabbed;
  mHeldHandle = handle;
  // Only the body carries mappings to a drop place. An edge changes ranges in OnBoxDragMoves and
  // needs no drag content, but both kinds use the auto-scroll.
  if (handle == kDragBoxBody) StartMappingDrag(*grabbed);
  StartAutoScroll();
  Invalidate();
}

// Each selected box rides along as a snapshot; a move hides the boxes
// themselves. The grabbed box keeps the capture until the drag ends.
void TInstrumentPhraseMapContainerView::StartMappingDrag(TInstrumentPhraseMappingView& grabbed) {
  const TPoint press = grabbed.CapturePoint();
  TDragContent::TDragImages images;
  TList<TPtr<TInstrumentPhraseMapping>> mappings;
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    if (view->SelectionState() == kDragBoxUnselected) continue;
    const TPoint origin = view->AbsoluteOrigin();
    // The offset runs from the box's corner to the press, so each image keeps its place relative
    // to the pointer. With a press at 200, a box at 180 gets 20 and one at 230 gets -30.
    images.Append(TDragContent::TDragImage(TPtr<TView>(new TCaptureView(view.Get())),
                                           TPoint{press.mX - origin.mX, press.mY - origin.mY}));
    mappings.Append(TPtr<TInstrumentPhraseMapping>(view->Mapping()));
  }
  if (mappings.IsEmpty()) return;
  // Kept relative to this view, which moves with the scrolled content, so scrolling under a still
  // pointer counts as movement of the block.
  mPressX = press.mX - AbsoluteOrigin().mX;
  mInsertNote = -1;
  const TPtr<TDragContent> content(new TInstrumentPhraseMapDragContent(this, images, mappings));
  SetDragContent(content.Get());
  // A copy leaves the originals in sight. The snapshots were set up above, before a move hides the
  // boxes they show.
  if (content->CurrentDragOperation(CurrentModifierMask()) != kDragMove) return;
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    if (view->SelectionState() != kDragBoxUnselected) view->SetVisible(false);
  }
}

void TInstrumentPhraseMapContainerView::ShowSelectedBoxes() {
  for (const TPtr<TInstrumentPhraseMappingView>& view : mMappingViews) {
    if (view->SelectionState() != kDragBoxUnselected) view->SetVisible(true);
  }
}

// Gives the first and last selected index, -1 for both when nothing is selected. Unselected boxes
// may lie between them.
TRange<int> TInstrumentPhraseMapContainerView::SelectedIndexes() const {
  TRange<int> indexes{-1, -1};
  for (int i = 0; i < mMappingViews.Count(); ++i) {
    if (mMappingViews[i]->SelectionState() == kDragBoxUnselected) continue;
    if (indexes.mMin < 0) indexes.mMin = i;
    indexes.mMax = i;
  }
  return indexes;
}

// Every selected mapping moves the grabbed edge by the same keys, each
// stopped by its own neighbours and its other edge.
void TInstrumentPhraseMapContainerView::OnBoxDragMoves(TDragBoxView* box, TDragBoxHandle handle,
                                                       int32_t x, int32_t) {
  // The body is left out because its movement is handled by the drop target methods.
  if (handle != kDragBoxLeftEdge && handle != kDragBoxRightEdge) return;
  const TInstrumentPhraseMapping& grabbed =
      *static_cast<TInstrumentPhraseMappingView*>(box)->Mapping();
  const TRange<int> range = grabbed.NoteRange();
  const int note = std::clamp(NoteAt(x), 0, kNotes - 1);
  const bool left = handle == kDragBoxLeftEdge;
  // The delta is limited so that the grabbed box keeps a key. With 24 to 35 and the left edge
  // pulled to 40, it is 35 - 24 = 11, leaving just key 35. It is measured from the range as it
  // stands, so a repeated call at the same position gives 0.
  const int delta = left ? std::min(note, range.mMax) - range.mMin
                         : std::max(note, range.mMin) - range.mMax;
  if (delta == 0) return;
  mDragChanged = true;
  for (int i = 0; i < mMappingViews.Count(); ++i) {
    if (mMappingViews[i]->SelectionState() == kDragBoxUnselected) continue;
    TInstrumentPhraseMapping& mapping = *mMappingViews[i]->Mapping();
    const TRange<int> own = mapping.NoteRange();
    if (left) {
      const int previousEnd = i > 0 ? mMappingViews[i - 1]->Mapping()->NoteRange().mMax : -1;
      // If a mapping starts at 24, the previous one ends at 20 and the delta is -6, the start
      // would be 18 and is held at 21.
      mapping.NoteRangeStart() = std::clamp(own.mMin + delta, previousEnd + 1, own.mMax);
      // The other end is written back to the value read before, so the grabbed edge alone moves.
      mapping.NoteRangeEnd() = own.mMax;
    } else {
      const int nextStart = i + 1 < mMappingViews.Count()
                                ? mMappingViews[i + 1]->Mapping()->NoteRange().mMin
                                : kNotes;
      mapping.NoteRangeEnd() = std::clamp(own.mMax + delta, own.mMin, nextStart - 1);
      mapping.NoteRangeStart() = own.mMin;
    }
  }
  Invalidate();
}

// A click on a box of a multi-selection selects it alone.
void TInstrumentPhraseMapContainerView::OnBoxDragEnds(TDragBoxView*) {
  if (TInstrumentPhraseMappingView* current = mCurrentMappingView.Get(); current && !mDragChanged) {
    SelectMapping(current->Mapping(), true);
  }
  // DropMappings reads this flag to tell a drag from a click, so a drop has to be handled before
  // it is cleared here.
  mDragChanged = false;
  mHeldBox = nullptr;
  mHeldHandle = kDragBoxNoHandle;
  // Brings back the boxes that a move hid, whether or not a drop showed them already.
  ShowSelectedBoxes();
  StopAutoScroll();
  Invalidate();
}

// ---- auto-scroll

TScrollableContentView* TInstrumentPhraseMapContainerView::ScrolledContent() const {
  for (TView* view = Parent(); view; view = view->Parent()) {
    if (auto* content = dynamic_cast<TScrollableContentView*>(view)) return content;
  }
  return nullptr;
}

void TInstrumentPhraseMapContainerView::StartAutoScroll() {
  if (!IsTimerRunning()) StartMillisecondTimer(kAutoScrollIntervalMs);
}

void TInstrumentPhraseMapContainerView::StopAutoScroll() {
  if (IsTimerRunning()) StopTimer();
}

// While a box drags, the mouse's last point is the drop target's; before
// that the box's, which holds the capture.
void TInstrumentPhraseMapContainerView::OnTimer() {
  const TPtr<TView> keep(this);
  TInstrumentPhraseMappingView* box = mHeldBox.Get();
  TScrollableContentView* content = ScrolledContent();
  // The timer ends itself when the box has gone or lost the capture, when no handle is held, or
  // when the view is hidden or has no scrolled content, so it does not depend on OnBoxDragEnds
  // being called.
  if (!box || MouseCaptureTarget() != box || mHeldHandle == kDragBoxNoHandle || !IsShownInTree() ||
      !content) {
    StopAutoScroll();
    return;
  }
  const TPoint mouse = IsDragging() ? LastMousePoint() : box->LastMousePoint();
  // After a scroll the pointer rests on other keys although the mouse did not move, so the drag
  // steps below are repeated by hand. Without a scroll there is nothing to follow.
  if (!content->ScrollHorizontallyNearEdge(mouse.mX, kAutoScrollEdge, kAutoScrollStep)) return;
  OnBoxDragMoves(box, mHeldHandle, mouse.mX, mouse.mY);
  // The drop place follows the content under the pointer (the visible
  // part of a keymap wider than the view does not change).
  if (TDragContent* drag = DragContent(); drag && drag->TargetView() == this) {
    OnDragOver(mouse.mX, mouse.mY, drag);
  }
}

// ---- phrases dropped from the grid

TInstrumentPhrase* TInstrumentPhraseMapContainerView::DraggedPhrase(TDragContent* content) const {
  const auto* drag = dynamic_cast<TInstrumentPhraseDragContent*>(content);
  const TInstrumentPhraseGenerator* generator = mPhraseGenerator.Get();
  if (!drag || !generator || drag->mPhrases.IsEmpty()) return nullptr;
  TInstrumentPhrase* phrase = drag->mPhrases[0].Get();
  // The phrase must belong to the generator shown here; one dragged from another instrument counts
  // as no phrase. Of several dragged phrases the first is used.
  return generator->IndexOfPhrase(phrase) >= 0 ? phrase : nullptr;
}

TInstrumentPhraseMapDragContent* TInstrumentPhraseMapContainerView::DraggedMappings(
    TDragContent* content) const {
  auto* drag = dynamic_cast<TInstrumentPhraseMapDragContent*>(content);
  // Mappings are accepted only from this very view, since the drop works on its selected boxes and
  // not on the list in the drag content.
  return drag && drag->SourceView() == this ? drag : nullptr;
}

bool TInstrumentPhraseMapContainerView::CanAcceptDrop(int32_t, int32_t, TDragContent* content,
                                                      int32_t) {
  return !IsEditingLocked() && (DraggedPhrase(content) || DraggedMappings(content));
}

// The block keeps its span: a move stays on the keys and out of the
// unselected mappings' way (onto one it lands beside it); a copy needs a
// gap that holds it, else no place.
void TInstrumentPhraseMapContainerView::DragMappingsOver(int32_t x, int32_t y,
                                                         TDragContent& content) {
  const TInstrumentPhraseMap* map = PhraseMap();
  const TRange<int> block = SelectedIndexes();
  if (!map || block.mMin < 0) return;
  const auto start = [&](int i) { return map->MappingAt(i)->NoteRange().mMin; };
  const auto end = [&](int i) { return map->MappingAt(i)->NoteRange().mMax; };
  // MappingIndexForNote can also name a later mapping when the note lies in a gap, so the start
  // has to be compared to know whether the note is really inside.
  const auto inside = [&](int i, int note) { return i < map->MappingCount() && start(i) <= note; };
  const auto beyondMiddle = [&](int i, int note) {
    return note > start(i) + (end(i) - start(i)) * 0.5;
  };
  const auto selected = [&](int i) {
    return mMappingViews[i]->SelectionState() != kDragBoxUnselected;
  };
  // The end of the last unselected mapping before the index, -1 for none.
  const auto unselectedEndBefore = [&](int index) {
    for (int i = index - 1; i >= 0; --i) {
      if (!selected(i)) return end(i);
    }
    return -1;
  };
  // Gaps inside the block count: selected mappings at 24 to 35 and 40 to 45 span 22 keys.
  const int span = end(block.mMax) - start(block.mMin) + 1;
  const TPoint left = AbsoluteOrigin();
  const int delta = PixelToNote(x - left.mX - mPressX);
  int d = std::clamp(start(block.mMin) + delta, 0, kNotes - 1);
  // Once the block has moved by a key the flag stays set, even if the pointer returns to where it
  // was pressed. Until then the block keeps its own place.
  if (delta != 0) mDragChanged = true;
  if (mDragChanged) {
    const int r = map->MappingIndexForNote(d);
    if (content.CurrentDragOperation(CurrentModifierMask()) == kDragMove) {
      if (!inside(r, d) || selected(r)) {
        // Selected mappings are stepped over, since they move along and are no obstacle. With a
        // block of 24 to 35, an unselected mapping at 48 and a wanted start of 40, the block is
        // held at 48 - 12 = 36.
        int s = r;
        while (s < map->MappingCount() && selected(s)) ++s;
        d = std::min(d, (s < map->MappingCount() ? start(s) : kNotes) - span);
        d = std::max({d, 0, unselectedEndBefore(s) + 1});
      }
      if (const int r2 = map->MappingIndexForNote(d); inside(r2, d) && !selected(r2)) {
        // On an unselected mapping of 48 to 59, a block 12 wide wanted at 50 goes before it to 36,
        // and one wanted at 56 goes after it to 60. Going before never passes the end of the
        // previous unselected mapping.
        d = beyondMiddle(r2, d) ? end(r2) + 1
                                : std::max(start(r2) - span, unselectedEndBefore(r2) + 1);
      }
    } else {
      if (inside(r, d)) d = beyondMiddle(r, d) ? end(r) + 1 : start(r);
      const int g = map->MappingIndexForNote(d);
      const int next = g < map->MappingCount() ? start(g) : kNotes;
      if (next - d < span) {
        const int previousEnd = g > 0 ? end(g - 1) : -1;
        // The block slides back to end at the next mapping if the whole gap can hold it. With the
        // previous end at 35, the next start at 48 and a span of 12, a copy wanted at 40 lands on
        // 36; with the next start at 47 there is no place.
        d = next - previousEnd - 1 >= span ? next - span : -1;
      }
    }
  }
  mInsertNote = d;
  // The images ride on the row, inside it.
  for (TDragContent::TDragImage& image : content.DragImages()) {
    const int32_t grab = image.InitialOffset().mX;
    const int32_t width = image.View() ? image.View()->Width() : 0;
    // A larger offset draws the image further left. In a row from 0 to 1000, a box 100 wide held
    // at 30 with the pointer at 980 would reach 1050, so the offset grows by 50 to 80 and the
    // image ends at 1000.
    image.SetOffset(TPoint{std::min(grab, x - left.mX) +
                               std::max(0, x - grab + width - (left.mX + Width())),
                           y - left.mY});
    if (auto* capture = dynamic_cast<TCaptureView*>(image.View())) {
      // The weaker blend shows that a drop would find no place.
      capture->SetBlendFactor(mInsertNote < 0 ? 0.4f : 2.0f);
    }
  }
  RelayoutAroundMarker();
  Invalidate();
}

// The note under the dragged image's left edge; inside a mapping it goes
// to the nearer end, and it must leave a free key before the next one.
void TInstrumentPhraseMapContainerView::OnDragOver(int32_t x, int32_t y, TDragContent* content) {
  if (DraggedMappings(content)) {
    DragMappingsOver(x, y, *content);
    return;
  }
  const TInstrumentPhraseMap* map = PhraseMap();
  if (!map || !DraggedPhrase(content)) return;
  const TDragContent::TDragImages& images = content->DragImages();
  const int32_t grab = images.IsEmpty() ? 0 : images[0].Offset().mX;
  // The grab offset is taken off, so the note belongs to the left edge of the image and not to the
  // pointer.
  int note = std::clamp(PixelToNote(x - AbsoluteOrigin().mX - grab), 0, kNotes - 1);
  const auto start = [&](int index) {
    return index < map->MappingCount() ? map->MappingAt(index)->NoteRange().mMin : kNotes;
  };
  const int inside = map->MappingIndexForNote(note);
  if (start(inside) <= note) {
    const TRange<int> range = map->MappingAt(inside)->NoteRange();
    // For a mapping of 24 to 35 the middle is 29.5, so note 28 goes to 24 and note 31 to 36.
    note = note > range.mMin + (range.mMax - range.mMin) * 0.5 ? range.mMax + 1 : range.mMin;
  }
  const int index = map->MappingIndexForNote(note);
  if (start(index) <= note) {
    const int previousEnd = index > 0 ? map->MappingAt(index - 1)->NoteRange().mMax : -1;
    // The chosen note is the start of a mapping here, so the phrase takes the last free key before
    // it. With a mapping at 24 and the previous one ending at 20 that is 23; if the previous one
    // ends at 23 there is no place.
    note = previousEnd < note - 1 ? start(index) - 1 : -1;
  }
  if (note != mInsertNote) {
    mInsertNote = note;
    RelayoutAroundMarker();
    Invalidate();
  }
}

void TInstrumentPhraseMapContainerView::OnDragLeave(int32_t, int32_t, TDragContent* content) {
  // Dragged mappings keep their drop place when the pointer leaves the row; a dragged phrase loses
  // its marker at once.
  if (!DraggedMappings(content)) EndDrop();
}

void TInstrumentPhraseMapContainerView::OnDragCancelled(TDragContent* content) {
  if (DraggedMappings(content)) ShowSelectedBoxes();
  EndDrop();
}

// Scrolling under a drag moves the place the drop would take.
void TInstrumentPhraseMapContainerView::OnVisibleRectChanged() {
  TDragContent* content = DragContent();
  if (content && content->TargetView() == this) {
    OnDragOver(LastMousePoint().mX, LastMousePoint().mY, content);
  }
}

// A drop where the block never left its keys changes nothing.
void TInstrumentPhraseMapContainerView::DropMappings(int32_t operation) {
  TInstrumentPhraseMap* map = PhraseMap();
  // The selection state is what marks the block from here on, so the hidden boxes can be shown
  // before the map changes.
  ShowSelectedBoxes();
  const TRange<int> block = SelectedIndexes();
  if (!map || block.mMin < 0 || mInsertNote < 0 || !mDragChanged) return;
  if (operation == kDragCopy) {
    CloneSelection(mInsertNote);
    return;
  }
  if (operation != kDragMove) return;
  const int current = IndexOfView(mCurrentMappingView.Get());
  const int shift =
      map->MoveMappings(block, mInsertNote - map->MappingAt(block.mMin)->NoteRange().mMin);
  if (current < 0) {
    DeselectAll();
    return;
  }
  if (current + shift < 0 || current + shift >= map->MappingCount()) return;
  // The map may be in a new order now, so the selection is set again by index. For a block of
  // indexes 1 to 2 with 2 current, a shift of 1 makes 3 current and selects 2 as well.
  SelectMapping(map->MappingAt(current + shift), true);
  for (int i = block.mMin + shift; i <= block.mMax + shift && i < mMappingViews.Count(); ++i) {
    if (mMappingViews[i]->SelectionState() != kDragBoxCurrent) {
      mMappingViews[i]->SetSelectionState(kDragBoxSelected);
    }
  }
}

void TInstrumentPhraseMapContainerView::EndDrop() {
  // The marker must be cleared before the layout, so that the boxes take the places they have
  // without it.
  mInsertNote = -1;
  RelayoutBoxes();
  Invalidate();
}

// The phrase leaves its earlier mapping even when no place takes it.
void TInstrumentPhraseMapContainerView::OnDrop(int32_t, int32_t, TDragContent* content,
                                               int32_t operation) {
  if (DraggedMappings(content)) {
    if (!IsEditingLocked()) DropMappings(operation);
    EndDrop();
    return;
  }
  TInstrumentPhraseMap* map = PhraseMap();
  TInstrumentPhrase* phrase = DraggedPhrase(content);
  if (map && phrase && !IsEditingLocked() && mInsertNote >= 0) {
    // Counting down keeps the indexes still to be visited valid while mappings are removed.
    for (int i = map->MappingCount() - 1; i >= 0; --i) {
      if (map->MappingAt(i)->Phrase() == phrase) map->RemovePhrase(i);
    }
    // Looked up after the removals, since those can shift the indexes and free the very keys the
    // drop is aimed at.
    const int index = map->MappingIndexForNote(mInsertNote);
    if (map->CanInsertMappingAt(index)) {
      if (TInstrumentPhraseMapping* mapping = map->InsertNewPhrase(index, phrase)) {
        PlaceInOctave(*mapping, mInsertNote);
      }
    }
  }
  EndDrop();
}

// ---- view

void TInstrumentPhraseMapContainerView::OnResized() { RelayoutBoxes(); }

TString TInstrumentPhraseMapContainerView::StatusText() const {
  const TInstrumentPhraseGenerator* generator = mPhraseGenerator.Get();
  if (!generator || !mMappingViews.IsEmpty()) return TString();
  const bool phrases = generator->PhraseCount() > 0;
  switch (generator->PlaybackModeValue()) {
    case TPlaybackMode::kOff:
      return TString(u"Phrase playback disabled.");
    case TPlaybackMode::kSelective: {
      if (!phrases) return TString(u"No phrases present.");
      const int selected = generator->SelectedPhraseIndex();
      if (selected < 0) return TString(u"No phrase selected - Single playback mode.");
      // The number counts from 1 and is padded to two digits: index 4 reads as 05 and index 11 as
      // 12.
      const TString number = IntToString(selected + 1);
      return TString(u"Phrase ") + (selected + 1 < 10 ? TString(u"0") + number : number) +
             TString(u" - Single playback mode.");
    }
    case TPlaybackMode::kKeymap:
      if (DragContent() && DragContent()->TargetView() == this) return TString();
      if (mEditingLocked) {
        return phrases ? TString(u"No phrases mapped - Open editor to create mappings.")
                       : TString(u"No phrases present - Open editor to create mappings.");
      }
      return phrases ? TString(u"Drag and drop phrases from grid here.")
                     : TString(u"No phrases present - double-click to create and map.");
  }
  return TString();
}

// The boxes stand on the back colour; without them the single playback
// label looks like a box over the row, the other texts stand alone.
void TInstrumentPhraseMapContainerView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  surface.FillRect(rect, MainThemeColor(TSkinColors::kMainBack), 1.0f);
  if (mShowKeys) DrawKeys(surface);
  DrawBaseNoteDot(surface);
  const TSkin* skin = TSkin::Instance();
  const TString text = StatusText();
  if (!skin || text.Length() == 0) return;
  // StatusText is empty when there is no generator, so the return above makes this dereference
  // valid.
  const TInstrumentPhraseGenerator& generator = *mPhraseGenerator.Get();
  if (generator.PlaybackModeValue() == TPlaybackMode::kSelective &&
      generator.SelectedPhraseIndex() >= 0) {
    surface.FillRect(rect, MainThemeColor(TSkinColors::kAutomationLineFill), 1.0f);
    skin->DrawRoundedFrame(surface, rect, MainThemeColor(TSkinColors::kAutomationLineEdge));
    skin->DrawText(surface, rect, ExpandProductMacros(text), 2,
                   MainThemeColor(TSkinColors::kAutomationPoint), TFontRole::kStandard);
    return;
  }
  skin->DrawText(surface, rect, ExpandProductMacros(text), 2,
                 MainThemeColor(TSkinColors::kMainFont), TFontRole::kStandard);
}

// ---- the keys under the boxes

void TInstrumentPhraseMapContainerView::ShowKeys() {
  if (mShowKeys) return;
  mShowKeys = true;
  // OnLiveNote ignores notes until the keys are shown, so the row starts with none of them lit.
  mSoundingNotes.fill(false);
  Invalidate();
}

bool TInstrumentPhraseMapContainerView::IsNoteSounding(int note) const {
  return note >= 0 && note < kNotes && mSoundingNotes[size_t(note)];
}

void TInstrumentPhraseMapContainerView::LiveNoteHeard(void* context, int32_t, int32_t note,
                                                      int32_t, bool noteOn) {
  // The context is the view that was passed to AddNoteListener, which is why it can be cast back
  // without a check.
  static_cast<TInstrumentPhraseMapContainerView*>(context)->OnLiveNote(note, noteOn);
}

// Only the note's column is drawn anew. A hidden keymap still follows
// the notes, or a key released meanwhile would stay lit.
void TInstrumentPhraseMapContainerView::OnLiveNote(int note, bool on) {
  // The range test comes before the array access. A notice that repeats the present state, such as
  // a second note-on, draws nothing.
  if (!mShowKeys || note < 0 || note >= kNotes || mSoundingNotes[size_t(note)] == on) return;
  mSoundingNotes[size_t(note)] = on;
  // Uses the same rounded edges as DrawKeys, so the area covers exactly the width of the key.
  const int32_t x0 = NoteToPixel(note);
  InvalidateRect(TRect{x0, 0, NoteToPixel(note + 1) - x0, Height()});
}

void TInstrumentPhraseMapContainerView::DrawKeys(TSurface& surface) {
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor grid = AutomationGridColour();
  const TColor k1 = MixColors(back, 218, grid);
  const TColor k2 = MixColors(back, 167, grid);
  // Which mix is darker depends on the skin, so the two are compared and the black keys get the
  // darker one on light and dark skins alike.
  const TColor dark = k2.IsDarkerThan(k1) ? k2 : k1;
  const TColor light = k2.IsDarkerThan(k1) ? k1 : k2;
  const TColor selection = MainThemeColor(TSkinColors::kSelectionBack);
  const TColor darkSounding = MixColors(dark, 89, selection);
  const TColor lightSounding = MixColors(light, 89, selection);
  const TColor line = MixColors(dark, 192, light);
  const TPoint o = AbsoluteOrigin();
  const int32_t h = Height() - 2;
  // The black keys take about 65 percent of the height: a view 40 high gives h = 38 and b = 1 + 24
  // = 25.
  const int32_t b = 1 + int32_t(0.65 * h);
  const TSkin* skin = TSkin::Instance();
  for (int n = 0; n < kNotes; ++n) {
    const int32_t x0 = o.mX + NoteToPixel(n);
    const int32_t x1 = o.mX + NoteToPixel(n + 1);
    const int32_t w = x1 - x0;
    const bool sounding = mSoundingNotes[size_t(n)];
    if (IsBlackKey(n)) {
      surface.FillRect(TRect{x0, o.mY + 1, w, b}, sounding ? darkSounding : dark, 1.0f);
      // Below a black key the two white neighbours meet, so both halves are drawn light with a
      // line down the middle.
      surface.FillRect(TRect{x0, o.mY + b, w / 2, h - b + 1}, light, 1.0f);
      surface.FillRect(TRect{(x0 + x1) / 2, o.mY + b, w / 2 + 1, h - b + 1}, light, 1.0f);
      surface.FillRect(TRect{(x0 + x1) / 2, o.mY + b, 1, h - b}, line, 1.0f);
    } else {
      surface.FillRect(TRect{x0, o.mY + 1, w, h}, sounding ? lightSounding : light, 1.0f);
      // Keys 4 and 11 of an octave, E and B, have no black key after them, so their border with
      // the next white key needs its own line.
      if (n % 12 == 4 || n % 12 == 11) surface.FillRect(TRect{x1 - 1, o.mY + 1, 1, h}, line, 1.0f);
    }
    if (n % 12 == 0 && skin) {
      // Each C carries its octave number in the lower half of the key; note 48 shows 4.
      skin->DrawText(surface, TRect{x0, o.mY + h / 2, w, h / 2}, IntToString(n / 12), 2, dark,
                     TFontRole::kStandard);
    }
  }
}

int TInstrumentPhraseMapContainerView::DottedBaseNote() const {
  const TInstrumentPhraseMappingView* current = mCurrentMappingView.Get();
  if (!current || !IsKeymapMode()) return -1;
  const TInstrumentPhraseTriggerOptions& options = current->Mapping()->TriggerOptions();
  // Gives -1 when the tracking value is 0, so the polled number changes with the tracking as well
  // as with the note, and either one redraws the dot.
  return int(options.KeyTrackingValue()) == 0 ? -1 : options.BaseNoteValue();
}

void TInstrumentPhraseMapContainerView::OnDottedBaseNoteChanged(TObservable*,
                                                                TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

// On the base note's key while the current mapping tracks keys.
void TInstrumentPhraseMapContainerView::DrawBaseNoteDot(TSurface& surface) {
  const int dotted = DottedBaseNote();
  if (dotted < 0) return;
  const int note = std::min(dotted, kNotes - 1);
  const int32_t x0 = NoteToPixel(note);
  const int32_t x1 = NoteToPixel(note + 1);
  const int32_t h = Height() - 2;
  // On a black key the dot sits halfway down its upper part, on a white one at about half the
  // height of the row. A view 40 high gives 13 and 19.
  const int32_t y = IsBlackKey(note) ? int32_t(0.65 * Height()) / 2 : h - h / 2;
  const TPoint o = AbsoluteOrigin();
  surface.FillCircle(TPointF{float(o.mX + x0 + (x1 - x0) / 2), float(o.mY + y)}, 3.0f,
                     TColor(0, 0, 0), 1.0f);
}

int32_t TInstrumentPhraseMapContainerView::InsertMarkerX() const {
  // The marker is centred on the key's left edge and held inside the row. The inner floor of 0
  // keeps the upper bound from falling below the lower one, which std::clamp requires.
  return std::clamp(NoteToPixel(mInsertNote) - kInsertMarkerWidth / 2, 0,
                    std::max(Width() - kInsertMarkerWidth, 0));
}

std::vector<TInstrumentPhraseMapContainerView::TNoteLabel> TInstrumentPhraseMapContainerView::NoteLabels() const {
  std::vector<TNoteLabel> labels;
  const TPoint origin = AbsoluteOrigin();
  const TNoteValueConverter<int> names(TRange<int>{0, kNotes - 1});
  // Left of a left edge, inside the row when there is no room.
  const auto leftOf = [&](int32_t x, int note) {
    // An edge at 100 puts the label at 71; at 20 there is no room to its left, so the label goes
    // to 25.
    const int32_t at = x - 29 > 0 ? x - 29 : x + 5;
    labels.push_back({TRect{origin.mX + at, origin.mY, kNoteLabelWidth, Height()},
                      names.ToString(note, TRange<int>{0, kNotes - 1})});
  };
  if (const TInstrumentPhraseMappingView* box = mHeldBox.Get(); box && box->Mapping()) {
    const TRange<int> range = box->Mapping()->NoteRange();
    const int32_t x = box->Position().mX;
    if (mHeldHandle == kDragBoxLeftEdge) leftOf(x, range.mMin);
    if (mHeldHandle == kDragBoxRightEdge) {
      int32_t at = x + box->Width() + 4;
      // A label that would reach the right end of the row moves back by 34 pixels, to the inner
      // side of the edge.
      if (at + kNoteLabelWidth >= Width()) at -= 34;
      labels.push_back({TRect{origin.mX + at, origin.mY, kNoteLabelWidth, Height()},
                        names.ToString(range.mMax, TRange<int>{0, kNotes - 1})});
    }
  }
  if (mInsertNote >= 0) leftOf(InsertMarkerX(), std::min(mInsertNote, kNotes - 1));
  return labels;
}

void TInstrumentPhraseMapContainerView::DrawOverlay(TSurface& surface) {
  // The marker needs just the surface and theme colours, so it is drawn before the test for a skin
  // that the labels need.
  if (mInsertNote >= 0) {
    surface.FillRect(TRect{AbsoluteOrigin().mX + InsertMarkerX(), AbsoluteOrigin().mY, kInsertMarkerWidth, Height()},
                     MainThemeColor(TSkinColors::kSelectionBack), 1.0f);
  }
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  for (const TNoteLabel& label : NoteLabels()) {
    surface.FillRect(label.mRect, MainThemeColor(TSkinColors::kBodyBack), 1.0f);
    skin->DrawText(surface, label.mRect, label.mText, 2, MainThemeColor(TSkinColors::kBodyFont),
                   TFontRole::kStandard);
  }
}

bool TInstrumentPhraseMapContainerView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (IsRepeatedClick(flags)) return true;
  const bool shift = (flags & kMouseFlagShift) != 0;
  if (TInstrumentPhraseMappingView* box = MappingViewAt(x, y)) {
    TInstrumentPhraseMappingView* current = mCurrentMappingView.Get();
    if (shift && current) {
      // The current box stays current and the clicked one is the other end, so further shift
      // clicks all measure from the same box.
      SelectRange(box, current);
    } else {
      // A press on a box that is already selected keeps the others, so the whole selection can be
      // dragged. If nothing moves, OnBoxDragEnds reduces it to one box.
      SelectMapping(box->Mapping(), box->SelectionState() == kDragBoxUnselected);
    }
  }
  // A plain press is reported as not taken even when it selected a box; shift presses and repeated
  // clicks are reported as taken.
  return shift;
}

// ---- the context menu

TMenuEntry::TEntries TInstrumentPhraseMapContainerView::ContextMenuEntries(const TPoint& point) {
  const TPtr<TInstrumentPhraseMapContainerView> self(this);
  // The point is stored for the Insert action, which runs later. Over a box it is -1, which
  // disables that entry and makes its action do nothing.
  mMenuPoint = MappingViewAt(point.mX, point.mY) ? TPoint{-1, -1} : point;
  struct TRow {
    const char16_t* mCaption;
    bool mSeparatorAbove;
    bool mEnabled;
    std::function<void()> mAction;
  };
  const TRow rows[] = {
      {u"Insert", false, mMenuPoint.mX >= 0,
       [self] {
         if (self->mMenuPoint.mX >= 0) self->CreateMappingAt(self->mMenuPoint);
       }},
      {u"Duplicate", false, true, [self] { self->DuplicateMappings(); }},
      {u"Delete", false, mCurrentMappingView.Get() != nullptr, [self] { self->DeleteMappings(); }},
      {u"Select All", true, true, [self] { self->SelectAll(); }},
  };
  TMenuEntry::TEntries entries;
  for (const TRow& row : rows) {
    TPtr<TMenuEntry> entry =
        NewMenuEntry(ExpandProductMacros(TString(row.mCaption)), row.mAction, row.mSeparatorAbove);
    entry->SetEnabled(row.mEnabled);
    // Shows the key the user bound to the row of the same name.
    entry->SetFunctionHandler(PhraseMapKeyHandler(TString(row.mCaption)));
    entries.Append(entry);
  }
  return entries;
}

bool TInstrumentPhraseMapContainerView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (IsEditingLocked() || IsRepeatedClick(flags)) return false;
  // A right click on a selected box leaves the selection whole, so the menu's Delete and Duplicate
  // act on all of it.
  if (TInstrumentPhraseMappingView* box = MappingViewAt(x, y);
      box && box->SelectionState() == kDragBoxUnselected) {
    SelectMapping(box->Mapping(), true);
  }
  if (MainFrame()) {
    TPtr<TContextMenu> menu(new TContextMenu(this, TString(u"Phrase Mappings"),
                                             ContextMenuEntries(TPoint{x, y}), TPoint{x, y}, false));
  }
  return true;
}

bool TInstrumentPhraseMapContainerView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t) {
  // A double click creates a mapping only on free keys; on a box, or while locked, it is taken
  // without any effect.
  if (IsKeymapMode() && !MappingViewAt(x, y) && !IsEditingLocked()) CreateMappingAt(TPoint{x, y});
  return true;
}

}  // namespace velmora
