/*
 * Shows one layer of the selected instrument's keyzones as boxes on a grid of notes by velocities,
 * and edits them by mouse, keys, menu and dropped files. A change of instrument, shown layer or
 * mapping list discards the boxes and builds new ones, carrying the selection over by mapping. The
 * selection lives in the boxes' states, beside a current box and an anchor box for ranges; edits
 * to it run inside ChangeSelection, which sends the notices. Drags write to the mappings, and each
 * box lays itself out again when its mapping's range changes.
 */
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"
#include "editors/instrument/keyzones/SamplePaneHooks.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Colour.h"
#include "foundation/system/Messages.h"
#include "foundation/text/NoteText.h"
#include "gui/platform/events/KeyboardKey.h"
#include "foundation/system/FileDialogs.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/DragImages.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/widgets/PixelTimeConverter.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

constexpr int kNotes = TSampleSplitMapping::kNoteCount;
constexpr int kVelocities = 128;

int ClampNote(int note) { return std::clamp(note, 0, kNotes - 1); }
int ClampVelocity(int velocity) { return std::clamp(velocity, 0, kVelocities - 1); }
// The nearest integer, halves away from zero.
int32_t Near(double value) { return int32_t(std::lround(value)); }

// Both ends belong to a range, so sharing a single value counts: 10 to 20 overlaps 20 to 30, but
// not 21 to 30.
bool RangesOverlap(const TRange<int>& a, const TRange<int>& b) {
  return !(a.mMax < b.mMin || b.mMax < a.mMin);
}

TString ZoneNoteName(int note) { return NoteValueToString(note, TRange<int>{0, kNotes - 1}, kNotes); }

// Pads to two hexadecimal digits: 5 becomes 05 and 127 becomes 7F.
TString HexVelocity(int velocity) {
  char text[16];
  std::snprintf(text, sizeof(text), "%.2X", unsigned(velocity));
  return TString(text);
}

// No song, no selected instrument and an instrument of another type all end in null, so callers
// have a single case to test.
TInstrumentSampleGenerator* SelectedSampleGenerator(TVelmoraSong* song) {
  auto* instrument = song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
  return instrument ? &instrument->SampleGenerator() : nullptr;
}

// The index of the sample whose keyzone it is; -1 when none.
int SampleIndexOf(const TInstrumentSampleGenerator& generator, const TSampleSplitMapping* mapping) {
  // Compares addresses, so two samples with equal ranges are still told apart. The index holds
  // only until samples are inserted or deleted.
  for (int i = 0; i < generator.SampleCount(); ++i) {
    if (&generator.Sample(i)->Mapping() == mapping) return i;
  }
  return -1;
}

}  // namespace

// ---- zone view

TSampleSplitMapContainerView::TMappingView::TMappingView(TSampleSplitMapContainerView* container,
                                                         TSampleSplitMapping* mapping)
    : TDragBoxView(container), mpMapping(mapping), mpContainer(container) {
  SetEditable(container->IsEditable());
  SetCaption(mapping->DisplayName());
  // From here on range changes drive the layout. The direct call at the end gives the first one,
  // since nothing has changed yet.
  mapping->NoteRangeObservable().AddObserver(this, &TMappingView::OnRangeChanged);
  mapping->VelocityRangeObservable().AddObserver(this, &TMappingView::OnRangeChanged);
  UpdateLayout();
}

TSampleSplitMapContainerView::TMappingView::~TMappingView() = default;

void TSampleSplitMapContainerView::TMappingView::OnRangeChanged(TObservable* /*sender*/,
                                                                TNotificationKind kind) {
  // The notice before the change is skipped, as the mapping would still give its old range.
  if (kind == kNotifyAfterChange) UpdateLayout();
}

void TSampleSplitMapContainerView::TMappingView::UpdateLayout() {
  SetCaption(mpMapping->DisplayName());
  const int32_t w = mpContainer->Width();
  const int32_t h = mpContainer->Height();
  const TRange<int> notes = mpMapping->NoteRange();
  const TRange<int> velocities = mpMapping->VelocityRange();
  // Each edge is rounded by itself instead of adding a rounded width, so a zone ending at note 20
  // and one starting at 21 share the same pixel edge. The + 1 takes in the whole last note.
  const int32_t x = Near(double(notes.mMin) * w / kNotes);
  const int32_t right = Near(double(notes.mMax + 1) * w / kNotes);
  // Velocity grows upwards while y grows downwards, so the highest velocity gives the top. At
  // height 256, velocities 0 to 63 run from y 128 to 256, the lower half.
  const int32_t y = h - Near(double(velocities.mMax + 1) * h / kVelocities);
  const int32_t bottom = h - Near(double(velocities.mMin) * h / kVelocities);
  SetPosition(x, y);
  // At least 3 pixels each way, so that a one-note zone on a narrow map does not vanish. Such a
  // box may reach over its neighbour.
  SetSize(std::max(right - x, 3), std::max(bottom - y, 3));
}

TString TSampleSplitMapContainerView::TMappingView::ToolTip() const {
  TSampleSplitMapping& m = *mpMapping;
  return TString(u"Sample: ") + m.DisplayName() + TString(u"\nBase Note: ") +
         ZoneNoteName(m.BaseNote().Value()) + TString(u"\nNote Range: (") +
         ZoneNoteName(m.NoteStart().Value()) + TString(u" to ") + ZoneNoteName(m.NoteEnd().Value()) +
         TString(u")\nVelocity Range: (") + HexVelocity(m.VelocityStart().Value()) +
         TString(u" to ") + HexVelocity(m.VelocityEnd().Value()) + TString(u")");
}

void TSampleSplitMapContainerView::TMappingView::DrawCaption(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const int32_t w = Width();
  // Narrow boxes give up their margin for the text: from 15 pixels it is 2, from 11 to 14 it is 1,
  // below that none.
  const int32_t inset = w > 14 ? 2 : (w > 10 ? 1 : 0);
  if (w <= 2 * inset || Height() <= 2 * inset) return;
  const TRect rect = AbsoluteRect();
  const TRect inner{rect.mX + inset, rect.mY + inset, rect.mWidth - 2 * inset,
                    rect.mHeight - 2 * inset};
  const TRect visible = VisibleRect();
  // The caption is placed in the part on show, so it stays readable when the box is partly
  // scrolled out of view.
  const TRect text = IntersectRects(inner, visible);
  if (text.IsEmpty()) return;
  // The visible shape decides, not the whole box: a wide zone of which only a narrow strip shows
  // gets its caption rotated.
  if (visible.mWidth > visible.mHeight) {
    skin->DrawText(surface, text, Caption(), 0, TextColor(), TFontRole::kBold);
  } else {
    skin->DrawRotatedText(surface, text, Caption(), 0, TextColor(), 3, TFontRole::kBold);
  }
}

void TSampleSplitMapContainerView::TMappingView::OnCaptureEnded(int32_t x, int32_t y,
                                                                int32_t flags) {
  TDragBoxView::OnCaptureEnded(x, y, flags);
  // Clears the flag of this box alone. The next drag sets it afresh for all boxes in
  // OnBoxDragBegins.
  mIsDragged = false;
}

// ---- container

TSampleSplitMapContainerView::TSampleSplitMapContainerView(TSampleSplitMapContentView* content,
                                                           TVelmoraSong* song)
    : mpContentView(content),
      mpSong(song),
      mpVelocityConverter(new TVelocityPixelTimeConverter()),
      mpNoteConverter(new TNotePixelTimeConverter()) {
  // -1 marks a silent note; 0 would count as a sounding velocity and be drawn.
  std::fill(std::begin(mPlayingVelocities), std::end(mPlayingVelocities), -1);
  mActiveNotes.Reserve(64);
  if (mpSong) mpSong->SelectedInstrumentBang().AddObserver(this, &TSampleSplitMapContainerView::OnObserved);
  MapView()->EditableObservable().AddObserver(this, &TSampleSplitMapContainerView::OnObserved);
  MapView()->LayerObservable().AddObserver(this, &TSampleSplitMapContainerView::OnObserved);
  // Must come before the rebuild, which reads mSplitMap. OnObserved keeps the same order when the
  // instrument changes.
  ObserveSplitMap();
  RebuildZoneViews();
}

TSampleSplitMapContainerView::~TSampleSplitMapContainerView() = default;

TSampleSplitMapView* TSampleSplitMapContainerView::MapView() const {
  return mpContentView->SplitMapView();
}

int TSampleSplitMapContainerView::ShownLayer() const { return MapView()->Layer(); }

bool TSampleSplitMapContainerView::IsEditable() const { return MapView()->IsEditable(); }

// One handler serves all the observables and tells them apart by the sender's address. A change in
// a mapping list matters only while its layer is the one shown; the other layer is read when the
// user switches to it.
void TSampleSplitMapContainerView::OnObserved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TSampleSplitMap* map = mSplitMap.Get();
  if (mpSong && sender == &mpSong->SelectedInstrumentBang()) {
    ObserveSplitMap();
    RebuildZoneViews();
  } else if (sender == &MapView()->EditableObservable()) {
    // The boxes themselves stay; only their editable state and the veil painted by DrawOverlay
    // change.
    UpdateZoneViewsEnabled();
    Invalidate();
  } else if (sender == &MapView()->LayerObservable()) {
    RebuildZoneViews();
  } else if (map && sender == &map->LayerObservable(0)) {
    if (ShownLayer() == 0) RebuildZoneViews();
  } else if (map && sender == &map->LayerObservable(1)) {
    if (ShownLayer() == 1) RebuildZoneViews();
  }
}

void TSampleSplitMapContainerView::ObserveSplitMap() {
  TInstrumentSampleGenerator* generator = SelectedSampleGenerator(mpSong);
  TSampleSplitMap* map = generator ? &generator->SplitMap() : nullptr;
  // With the same map the observers are already in place, and going on would take them off and add
  // them again.
  if (map == mSplitMap.Get()) return;
  if (TSampleSplitMap* old = mSplitMap.Get()) {
    old->LayerObservable(0).RemoveObserver(this, &TSampleSplitMapContainerView::OnObserved);
    old->LayerObservable(1).RemoveObserver(this, &TSampleSplitMapContainerView::OnObserved);
  }
  // The old map's observers are removed before the pointer moves on, since afterwards nothing here
  // could reach that map.
  mSplitMap = map;
  if (map) {
    map->LayerObservable(0).AddObserver(this, &TSampleSplitMapContainerView::OnObserved);
    map->LayerObservable(1).AddObserver(this, &TSampleSplitMapContainerView::OnObserved);
  }
}

void TSampleSplitMapContainerView::RebuildZoneViews() {
  // Read before the boxes go, as both answers come from them. The old pointers are only compared
  // with the new mappings and not followed, so a mapping deleted in the meantime does no harm
  // here.
  TSampleSplitMapping* current = CurrentMapping();
  const TList<TSampleSplitMapping*> selected = SelectedMappings();
  const int before = mZoneViews.Count();
  for (int i = mZoneViews.Count() - 1; i >= 0; --i) {
    RemoveChild(mZoneViews[i].Get());
  }
  mZoneViews.ReleaseAll();
  mCurrentZoneView = nullptr;
  TSampleSplitMap* map = mSplitMap.Get();
  const int layer = ShownLayer();
  // Only layers 0 and 1 hold mappings; for a higher layer, or with no map, the view ends up with
  // no boxes. The boxes follow the map's own order, which DeleteSelected relies on.
  for (int i = 0; map && layer <= 1 && i < map->MappingCount(layer); ++i) {
    TSampleSplitMapping* mapping = map->Mapping(layer, i);
    const TPtr<TMappingView> view(new TMappingView(this, mapping));
    if (mapping == current) {
      view->SetSelectionState(kDragBoxCurrent);
      // Set directly instead of through ChangeSelection, so a rebuild sends no selection notices.
      // A former current mapping that is not in this layer leaves no current box.
      mCurrentZoneView = view.Get();
    } else {
      view->SetSelectionState(selected.Contains(mapping) ? kDragBoxSelected : kDragBoxUnselected);
    }
    mZoneViews.Append(view);
    AddChild(view);
  }
  BringCurrentToFront();
  // The hint for an instrument without samples is painted by this view and not by a box, so going
  // from no zones to some, or back, needs a full repaint.
  if ((before == 0) != (mZoneViews.Count() == 0)) Invalidate();
}

void TSampleSplitMapContainerView::UpdateZoneViewsEnabled() {
  for (const TPtr<TMappingView>& view : mZoneViews) view->SetEditable(IsEditable());
}

// ZoneViewAt searches from the last child, so moving the current box there makes it win where
// zones overlap. Only the child list is reordered; mZoneViews keeps the map's order.
void TSampleSplitMapContainerView::BringCurrentToFront() {
  // The strong pointer holds the box across the moment between its removal and its return.
  const TPtr<TMappingView> current(mCurrentZoneView.Get());
  if (!current || Children().IsEmpty() || Children().Last().Get() == current.Get()) return;
  RemoveChild(current.Get());
  AddChild(current);
}

// ---- selection

TSampleSplitMapContainerView::TMappingView* TSampleSplitMapContainerView::ViewOf(
    const TSampleSplitMapping* mapping) const {
  for (const TPtr<TMappingView>& view : mZoneViews) {
    // A null mapping matches no box, so callers may pass one to mean no zone.
    if (mapping && view->Mapping() == mapping) return view.Get();
  }
  return nullptr;
}

TSampleSplitMapping* TSampleSplitMapContainerView::CurrentMapping() const {
  TMappingView* view = mCurrentZoneView.Get();
  return view ? view->Mapping() : nullptr;
}

TList<TSampleSplitMapping*> TSampleSplitMapContainerView::SelectedMappings() const {
  TList<TSampleSplitMapping*> mappings;
  // The current zone counts as selected too. The result follows the order of the boxes and not
  // that in which they were picked.
  for (const TPtr<TMappingView>& view : mZoneViews) {
    if (view->SelectionState() != kDragBoxUnselected) mappings.Append(view->Mapping());
  }
  return mappings;
}

// Frames a change of the selection: observers hear of it before and after, and in between of a new
// current box, if the change left a different one. The callback sets box states, mCurrentZoneView
// and the anchor directly and must keep them in step, as nothing is checked afterwards.
void TSampleSplitMapContainerView::ChangeSelection(const std::function<void()>& change,
                                                   bool bringToFront) {
  mSelectionChanged.NotifyBeforeChange();
  // Kept for its address only, to see whether the change left another box as current.
  TMappingView* before = mCurrentZoneView.Get();
  change();
  const bool currentChanged = before != mCurrentZoneView.Get();
  if (currentChanged) {
    mCurrentZoneChanged.NotifyChange();
  }
  if (bringToFront) BringCurrentToFront();
  mSelectionChanged.NotifyAfterChange();
}

void TSampleSplitMapContainerView::SetCurrentView(TMappingView* view) {
  // The old current box stays part of the selection. A caller that wants a single zone has to
  // unselect the others itself, as SetCurrentZone does when exclusive.
  if (TMappingView* old = mCurrentZoneView.Get(); old && old != view) {
    old->SetSelectionState(kDragBoxSelected);
  }
  mCurrentZoneView = view;
  if (view) view->SetSelectionState(kDragBoxCurrent);
}

// The zone also becomes the anchor from which later Shift steps extend. Null, or a mapping without
// a box here, leaves no current zone and no anchor; with exclusive it empties the selection as
// well.
void TSampleSplitMapContainerView::SetCurrentZone(TSampleSplitMapping* mapping, bool exclusive) {
  ChangeSelection([&] {
    TMappingView* view = ViewOf(mapping);
    SetCurrentView(view);
    if (exclusive) {
      for (const TPtr<TMappingView>& other : mZoneViews) {
        if (other.Get() != view) other->SetSelectionState(kDragBoxUnselected);
      }
    }
    mAnchorZoneView = view;
  });
}

// Selects all zones that touch the rectangle around both zones, and makes the target current. An
// anchor at notes 10 to 20 and a target at 40 to 50 span 10 to 50, so a zone at 50 to 60 is taken
// in by its one shared note, if its velocities meet the span too.
void TSampleSplitMapContainerView::RangeSelect(TSampleSplitMapping* anchor,
                                               TSampleSplitMapping* target) {
  // With nothing to span this is a plain selection of the target; a null target therefore clears
  // the selection.
  if (!anchor || !target || anchor == target) {
    SetCurrentZone(target, true);
    return;
  }
  ChangeSelection([&] {
    const TRange<int> an = anchor->NoteRange();
    const TRange<int> tn = target->NoteRange();
    const TRange<int> av = anchor->VelocityRange();
    const TRange<int> tv = target->VelocityRange();
    const TRange<int> notes{std::min(an.mMin, tn.mMin), std::max(an.mMax, tn.mMax)};
    const TRange<int> velocities{std::min(av.mMin, tv.mMin), std::max(av.mMax, tv.mMax)};
    TMappingView* targetView = ViewOf(target);
    for (const TPtr<TMappingView>& view : mZoneViews) {
      TSampleSplitMapping* m = view->Mapping();
      const bool inside =
          RangesOverlap(m->NoteRange(), notes) && RangesOverlap(m->VelocityRange(), velocities);
      view->SetSelectionState(view.Get() == targetView ? kDragBoxCurrent
                              : inside                ? kDragBoxSelected
                                                      : kDragBoxUnselected);
    }
    // mAnchorZoneView is left alone, so that the next Shift step spans from the same zone again
    // and the range can shrink as well as grow.
    mCurrentZoneView = targetView;
  });
}

// Flips one zone in or out of the selection, as a Control click does, and keeps one zone current
// as long as any is selected. The anchor is not touched.
void TSampleSplitMapContainerView::ToggleZone(TSampleSplitMapping* mapping) {
  TMappingView* view = ViewOf(mapping);
  if (!view) return;
  ChangeSelection([&] {
    if (view->SelectionState() == kDragBoxUnselected) {
      // There may be only one current box, so the former one steps down to selected before the new
      // one takes over.
      for (const TPtr<TMappingView>& other : mZoneViews) {
        if (other->SelectionState() == kDragBoxCurrent) other->SetSelectionState(kDragBoxSelected);
      }
      view->SetSelectionState(kDragBoxCurrent);
      mCurrentZoneView = view;
    } else {
      view->SetSelectionState(kDragBoxUnselected);
      // Taking any zone out gives up the current one, even if that was another zone. The search
      // below then picks a new one.
      if (mCurrentZoneView.Get()) mCurrentZoneView = nullptr;
      for (const TPtr<TMappingView>& other : mZoneViews) {
        if (other->SelectionState() == kDragBoxCurrent) other->SetSelectionState(kDragBoxSelected);
      }
    }
    if (!mCurrentZoneView.Get()) {
      // The first box still selected, in the order of the list, becomes current. If none is left,
      // there is no current zone.
      for (const TPtr<TMappingView>& other : mZoneViews) {
        if (other->SelectionState() == kDragBoxSelected) {
          other->SetSelectionState(kDragBoxCurrent);
          mCurrentZoneView = other.Get();
          break;
        }
      }
    }
  });
}

void TSampleSplitMapContainerView::SetSelection(const TList<TSampleSplitMapping*>& mappings) {
  TMappingView* current = mCurrentZoneView.Get();
  // Worked out before the change, which resets the pointer it depends on.
  const bool keepCurrent = current && mappings.Contains(current->Mapping());
  ChangeSelection([&] {
    for (const TPtr<TMappingView>& view : mZoneViews) {
      // The current box keeps its state, so it does not fall back to merely selected.
      if (view.Get() == current && keepCurrent) continue;
      view->SetSelectionState(mappings.Contains(view->Mapping()) ? kDragBoxSelected
                                                                 : kDragBoxUnselected);
    }
    if (!keepCurrent) mCurrentZoneView = nullptr;
  });
  // The former current zone is not in the new list, so the list's last mapping takes its place
  // without unselecting the rest. This is a second round of notices after the one above. An empty
  // list clears the anchor too.
  if (!keepCurrent) {
    if (mappings.IsEmpty()) {
      SetCurrentZone(nullptr, true);
    } else {
      SetCurrentZone(mappings.Last(), false);
    }
  }
}

void TSampleSplitMapContainerView::SelectAll() {
  if (!IsEditable()) return;
  // Raises only unselected boxes, so the current zone stays current. If there was none, none is
  // chosen. The false skips bringing a box to the front, as the current one does not change.
  ChangeSelection(
      [&] {
        for (const TPtr<TMappingView>& view : mZoneViews) {
          if (view->SelectionState() == kDragBoxUnselected) view->SetSelectionState(kDragBoxSelected);
        }
      },
      false);
}

// Finds the nearest zone in one direction in two steps: the first switch keeps the zones on the
// right side of the current one, the second takes the closest of them. Only range starts are
// compared. With the current zone at notes 40 to 50 and others starting at 30, 52 and 60, the next
// by note is the one at 52 and the previous the one at 30.
void TSampleSplitMapContainerView::SelectNeighbour(TNeighbour kind, bool shift) {
  TSampleSplitMapping* current = CurrentMapping();
  const TRange<int> notes = current ? current->NoteRange() : TRange<int>{0, kNotes - 1};
  const TRange<int> velocities = current ? current->VelocityRange() : TRange<int>{0, kVelocities - 1};
  TSampleSplitMapping* chosen = nullptr;
  for (const TPtr<TMappingView>& view : mZoneViews) {
    TSampleSplitMapping* m = view->Mapping();
    const TRange<int> n = m->NoteRange();
    const TRange<int> v = m->VelocityRange();
    // Without a current zone every zone is a candidate, so the next by note becomes the lowest
    // start and the previous by note the highest.
    bool candidate = true;
    if (current) {
      // Strict comparisons leave out the current zone itself and zones with the same start. The
      // velocity moves consider only zones that share a note with the current one.
      switch (kind) {
        case kNextByNote: candidate = n.mMin > notes.mMin; break;
        case kPreviousByNote: candidate = n.mMin < notes.mMin; break;
        // Previous by velocity means a higher start, which lies further up on the map, in line
        // with the Up key bound to it.
        case kPreviousByVelocity: candidate = RangesOverlap(n, notes) && v.mMin > velocities.mMin; break;
        case kNextByVelocity: candidate = RangesOverlap(n, notes) && v.mMin < velocities.mMin; break;
      }
    }
    if (!candidate) continue;
    if (!chosen) {
      chosen = m;
      continue;
    }
    const TRange<int> cn = chosen->NoteRange();
    const TRange<int> cv = chosen->VelocityRange();
    // Among candidates above the current zone the lowest start is nearest, among those below it
    // the highest. On a tie the zone earlier in the list stays.
    switch (kind) {
      case kNextByNote: if (n.mMin < cn.mMin) chosen = m; break;
      case kPreviousByNote: if (n.mMin > cn.mMin) chosen = m; break;
      case kPreviousByVelocity: if (v.mMin < cv.mMin) chosen = m; break;
      case kNextByVelocity: if (v.mMin > cv.mMin) chosen = m; break;
    }
  }
  // Past the outermost zone the selection stays as it is; there is no wrapping round.
  if (!chosen) return;
  TMappingView* anchor = mAnchorZoneView.Get();
  // The anchor stays put while the current zone walks on, so repeated Shift steps widen or narrow
  // one range. Without an anchor, Shift changes nothing.
  if (shift && anchor) {
    RangeSelect(anchor->Mapping(), chosen);
  } else {
    SetCurrentZone(chosen, true);
  }
}

void TSampleSplitMapContainerView::DeleteSelected() {
  TInstrumentSampleGenerator* generator = SelectedSampleGenerator(mpSong);
  if (!IsEditable() || !generator) return;
  // Gathered before the first deletion, because a deletion can rebuild mZoneViews under the loop.
  // The pointers are weak, since the mappings may go together with their samples.
  TList<TWeakPtr<TSampleSplitMapping>> mappings;
  int first = -1;
  for (int i = 0; i < mZoneViews.Count(); ++i) {
    if (mZoneViews[i]->SelectionState() == kDragBoxUnselected) continue;
    if (first < 0) first = i;
    mappings.Append(TWeakPtr<TSampleSplitMapping>(mZoneViews[i]->Mapping()));
  }
  for (const TWeakPtr<TSampleSplitMapping>& mapping : mappings) {
    // Looked up anew for each mapping, as every deletion shifts the indices of the samples behind
    // it.
    const int index = mapping.Get() ? SampleIndexOf(*generator, mapping.Get()) : -1;
    if (index >= 0) generator->DeleteSample(index, true, false);
  }
  TSampleSplitMap* map = mSplitMap.Get();
  const int layer = ShownLayer();
  const int count = map && layer <= 1 ? map->MappingCount(layer) : 0;
  if (count > 0) {
    // Selects the zone that moved into the place of the first one deleted. Taking places 1 and 3
    // out of five leaves three and selects place 1; taking only place 4 leaves four and selects
    // place 3. With nothing selected the first zone is taken.
    SetCurrentZone(map->Mapping(layer, std::min(std::max(first, 0), count - 1)), true);
  }
}

void TSampleSplitMapContainerView::MoveSelectedToOtherLayer() {
  if (!IsEditable()) return;
  const int target = ShownLayer() == 0 ? 1 : 0;
  // Copied before any layer is changed, since each change can rebuild the boxes from which the
  // selection is read.
  TList<TWeakPtr<TSampleSplitMapping>> mappings;
  for (TSampleSplitMapping* mapping : SelectedMappings()) {
    mappings.Append(TWeakPtr<TSampleSplitMapping>(mapping));
  }
  TList<TSampleSplitMapping*> moved;
  for (const TWeakPtr<TSampleSplitMapping>& mapping : mappings) {
    if (TSampleSplitMapping* m = mapping.Get()) {
      m->Layer().SetValue(target);
      moved.Append(m);
    }
  }
  // Has to come before SetSelection, which finds mappings only through boxes: the switch builds
  // those of the target layer.
  MapView()->SetLayer(target);
  SetSelection(moved);
}

void TSampleSplitMapContainerView::LoadSamples() {
  TInstrumentSampleGenerator* generator = SelectedSampleGenerator(mpSong);
  TFileHandler* handler = TFileHandler::Instance();
  if (!IsEditable() || !generator || !handler) return;
  const TStringList files = OpenMultipleFilesDialog(FileKindLoadWildcards(kFileKindSample), TDirectory(),
                                                    TString(u"Select one or more sample files"));
  if (files.IsEmpty()) return;
  // Keeps this view alive to the end, whatever the loading does to the tree of views.
  const TPtr<TView> keep(this);
  handler->AbortSampleLoading();
  // A selected sample without data is deleted first, so that no empty one is left in front of the
  // new files.
  if (TSample* selected = generator->SelectedSample(); selected && !selected->HasSampleData()) {
    generator->DeleteSample(generator->SelectedSampleIndex(), true, false);
  }
  // Drum kit mode needs a layout that the analysis accepts and enough keys for old and new samples
  // together: 10 samples and 6 files need 16 keys. This must be settled before the first insertion
  // raises the sample count.
  TDrumKitSettings kit = CurrentDrumKitSettings();
  const bool drumKit =
      generator->SplitMap().AnalyzeDrumkitLayout(kit.mStartNote, kit.mWhiteKeysOnly, kit.mFirstOctaveTranspose) &&
      CountDrumkitKeys(kit.mStartNote, kit.mWhiteKeysOnly, kit.mFirstOctaveTranspose) >=
          generator->SampleCount() + files.Count();
  // The files go in behind the selected sample: with index 3 selected they take 4, 5 and 6. With
  // none selected, at -1, they start at 0.
  const int firstIndex = std::max(generator->SelectedSampleIndex(), -1) + 1;
  // Read once for all files, so that moving the mouse during a long import does not scatter the
  // zones.
  const TPoint mouse = LastMousePoint();
  const bool mouseOver = RectContains(AbsoluteRect(), mouse);
  TSampleSplitMapping* last = nullptr;
  for (int i = 0; i < files.Count(); ++i) {
    const int index = std::min(firstIndex + i, generator->SampleCount());
    TSample* sample = generator->InsertSample(index, true, true, ShownLayer());
    if (!sample) break;
    last = &sample->Mapping();
    SetCurrentZone(last, true);
    generator->SetSelectedSampleIndex(index);
    // A file that fails ends the import here, while OnDrop goes on with the next. Files loaded
    // before it stay.
    if (!handler->Load(ExtractDirectory(files[i]), ExtractFileName(files[i]), kFileKindSample, TLoadOptions{})) {
      break;
    }
    // In a drum kit the layout generated after the loop places the zones. With the mouse off the
    // map they keep the ranges they have.
    if (drumKit || !mouseOver) continue;
    // A single key at the mouse; the first file (or the only one) on the C
    // at or below it.
    int note = NoteAt(mouse.mX) + i;
    // Integer division rounds down to the start of the octave: 50 / 12 * 12 is 48.
    if (files.Count() == 1 || i == 0) note = note / 12 * 12;
    // Files that would fall beyond the top key share the last one.
    note = ClampNote(note);
    last->SetNoteRange(TRange<int>{note, note});
    last->SetVelocityRange(TRange<int>{0, kVelocities - 1});
    last->BaseNote().SetValue(note);
  }
  if (drumKit) {
    // Runs after the loop, so that one layout covers the old samples and the new ones.
    generator->SplitMap().GenerateDrumkitMap(kit.mStartNote, kit.mWhiteKeysOnly, kit.mFirstOctaveTranspose);
  }
  // The new layout may have rebuilt the boxes, so the last zone is selected again, provided that
  // it has a box.
  if (last && ViewOf(last)) SetCurrentZone(last, true);
}

TList<TPtr<TMenuEntry>> TSampleSplitMapContainerView::ContextMenuEntries() {
  TList<TPtr<TMenuEntry>> entries;
  // A menu entry can outlive this view, so the actions hold it weakly and do nothing once it is
  // gone.
  const TWeakPtr<TSampleSplitMapContainerView> self(this);
  // Entries of key commands show the keys bound to them now.
  const auto entry = [&](const char16_t* caption, bool separator, bool enabled,
                         void (TSampleSplitMapContainerView::*action)(),
                         TKeyBindingHandler::TFunction keyHandler) {
    TPtr<TMenuEntry> item(new TMenuEntry([self, action] {
      if (TSampleSplitMapContainerView* container = self.Get()) (container->*action)();
    }));
    item->SetCaption(TString(caption));
    item->SetEnabled(enabled);
    item->SetFunctionHandler(keyHandler);
    if (separator) item->SetSecondaryText(true, TString());
    entries.Append(item);
    return item;
  };
  const bool editable = IsEditable();
  // Layer 0 is the note-on layer, and the generators are enabled only there.
  const bool noteOn = ShownLayer() == 0;
  const bool canEditZone = editable && CurrentMapping() != nullptr;
  entry(u"Select All", false, true, &TSampleSplitMapContainerView::SelectAll,
        SampleKeyzonesKeyHandler(kSelectAllKeyzones));
  TList<TPtr<TMenuEntry>> insert;
  TPtr<TMenuEntry> load(new TMenuEntry([self] {
    if (TSampleSplitMapContainerView* container = self.Get()) container->LoadSamples();
  }));
  load->SetCaption(TString(u"Load Sample(s)..."));
  insert.Append(load);
  TPtr<TMenuEntry> sub = TMenuEntry::ConstructSubMenu(insert);
  sub->SetCaption(TString(u"Insert New"));
  sub->SetEnabled(editable);
  sub->SetSecondaryText(true, TString());
  entries.Append(sub);
  entry(u"Remove", false, canEditZone, &TSampleSplitMapContainerView::DeleteSelected,
        SampleKeyzonesKeyHandler(kDeleteSelectedKeyzones));
  entry(noteOn ? u"Move to 'Note-Off Layer'" : u"Move to 'Note-On Layer'", true, canEditZone,
        &TSampleSplitMapContainerView::MoveSelectedToOtherLayer, nullptr);
  // Like entry, but for commands of the map view: the member is called on whatever MapView gives
  // at the time of the click, and the key comes from the command's table row.
  const auto generator = [&](const char16_t* caption, bool separator, bool enabled,
                             void (TSampleSplitMapView::*generate)(),
                             TSampleKeyzonesCommand command) {
    TPtr<TMenuEntry> item(new TMenuEntry([self, generate] {
      if (TSampleSplitMapContainerView* container = self.Get()) (container->MapView()->*generate)();
    }));
    item->SetCaption(TString(caption));
    item->SetEnabled(enabled);
    item->SetFunctionHandler(SampleKeyzonesKeyHandler(command));
    if (separator) item->SetSecondaryText(true, TString());
    entries.Append(item);
  };
  generator(u"Generate Drum Kit", true, noteOn, &TSampleSplitMapView::CreateDrumKit, kDrumKitMap);
  generator(u"Distribute Equally", false, editable && noteOn, &TSampleSplitMapView::CreateMappings,
            kDistributedRangeMap);
  generator(u"Layer all Samples", false, editable && noteOn,
            &TSampleSplitMapView::CreateLayeredMappings, kLayeredMap);
  return entries;
}

bool TSampleSplitMapContainerView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (mRubberBandActive || IsRepeatedClick(flags)) return false;
  TMappingView* view = ZoneViewAt(x, y);
  // An unselected zone is selected first, so that the menu acts on what was clicked. A click on a
  // zone already selected keeps the whole group for the menu.
  if (view && view->SelectionState() == kDragBoxUnselected) SetCurrentZone(view->Mapping(), true);
  // The click counts as handled without a menu; the zone under it has been selected all the same.
  if (!IsEditable()) return true;
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, TString(u"Sample Mappings"), ContextMenuEntries(), TPoint{x, y}, false));
  return true;
}

TSampleSplitMapContainerView::TMappingView* TSampleSplitMapContainerView::ZoneViewAt(
    int32_t x, int32_t y) const {
  const TList<TPtr<TView>>& children = Children();
  // From the last child backwards, so that the topmost of overlapping zones is found. The cast
  // passes over children that are not zones.
  for (int i = children.Count() - 1; i >= 0; --i) {
    auto* view = dynamic_cast<TMappingView*>(children[i].Get());
    if (view && RectContains(view->AbsoluteRect(), TPoint{x, y})) return view;
  }
  return nullptr;
}

void TSampleSplitMapContainerView::UpdateCaptions() {
  for (const TPtr<TMappingView>& view : mZoneViews) view->SetCaption(view->Mapping()->DisplayName());
}

// ---- conversions

int TSampleSplitMapContainerView::NoteAt(int32_t x) const {
  // The result is not clamped: an x outside the view gives a note outside the range, and callers
  // clamp it. A view without width gives 0 instead of dividing by it.
  return Width() > 0 ? int((x - AbsoluteOrigin().mX) * kNotes / Width()) : 0;
}

int TSampleSplitMapContainerView::VelocityAt(int32_t y) const {
  return Height() > 0 ? int(127 - (y - AbsoluteOrigin().mY) * kVelocities / Height()) : 0;
}

int32_t TSampleSplitMapContainerView::XOfNote(int note) const {
  // The same rounding as in UpdateLayout, so grid lines and zone edges meet. Passing the note
  // after the last is fine and gives the right edge of the map.
  return AbsoluteOrigin().mX + Near(double(note) * Width() / kNotes);
}

int32_t TSampleSplitMapContainerView::YOfVelocity(int velocity) const {
  // The top of the velocity's row: at height 256, velocity 127 is 0 pixels down and velocity 0 is
  // 254.
  return AbsoluteOrigin().mY + Near(double(127 - velocity) * Height() / kVelocities);
}

TPoint TSampleSplitMapContainerView::ScrollOffset() const { return mpContentView->ScrollOffset(); }

// ---- drags of the zones

void TSampleSplitMapContainerView::OnBoxDragBegins(TDragBoxView* box, TDragBoxHandle handle) {
  // Both the zone drags and the rubber band compare the present scroll offset with this one, so it
  // has to be taken at the start of each.
  mScrollOffsetAtDragStart = ScrollOffset();
  mDraggedBox = dynamic_cast<TMappingView*>(box);
  mDraggedHandle = handle;
  StartAutoScroll();
  for (const TPtr<TMappingView>& view : mZoneViews) {
    // The whole selection takes part, not just the box under the mouse. The values stored below
    // are the base for every move of a body drag, which is why they are taken once, here.
    view->mIsDragged = view->SelectionState() != kDragBoxUnselected;
    if (!view->mIsDragged) continue;
    TSampleSplitMapping& m = *view->Mapping();
    view->mOrigBaseNote = m.BaseNote().Value();
    view->mOrigNoteRange = TRange<int>{m.NoteStart().Value(), m.NoteEnd().Value()};
    view->mOrigVelocityRange = TRange<int>{m.VelocityStart().Value(), m.VelocityEnd().Value()};
  }
}

// A drag of the body shifts all dragged zones from their start values. A drag of an edge sets the
// grabbed zone's edge to the mouse and passes the same step on to the other selected zones.
void TSampleSplitMapContainerView::OnBoxDragMoves(TDragBoxView* box, TDragBoxHandle handle,
                                                  int32_t x, int32_t y) {
  const int32_t w = Width();
  const int32_t h = Height();
  if (w <= 0 || h <= 0) return;
  auto* grabbed = dynamic_cast<TMappingView*>(box);
  if (!grabbed) return;
  const TPtr<TView> keep(this);
  if (handle == kDragBoxBody) {
    const TPoint scroll = ScrollOffset();
    const int32_t dx = x - grabbed->CapturePoint().mX - (mScrollOffsetAtDragStart.mX - scroll.mX);
    const int32_t dy = y - grabbed->CapturePoint().mY - (mScrollOffsetAtDragStart.mY - scroll.mY);
    // The division drops fractions towards zero, so a movement of less than one note in either
    // direction changes nothing.
    const int dN = int(dx * kNotes / w);
    // Negated because y grows downwards: at height 256, a dy of -20 raises the velocities by 10.
    const int dV = -int(dy * kVelocities / h);
    // From the drag's start values: moving back restores the zones.
    const TList<TPtr<TMappingView>> views = mZoneViews;
    // Runs over a copy of the list, whose strong pointers keep the boxes valid if a write to a
    // mapping leads to a rebuild.
    for (const TPtr<TMappingView>& view : views) {
      if (view->SelectionState() == kDragBoxUnselected || !view->mIsDragged) continue;
      TSampleSplitMapping& m = *view->Mapping();
      // The base note moves along only if it lay inside the zone when the drag began; one outside
      // stays where it is.
      const TRange<int>& notes = view->mOrigNoteRange;
      // The gesture's step takes the first name given.
      if (view->mOrigBaseNote >= notes.mMin && view->mOrigBaseNote <= notes.mMax &&
          m.BaseNote().Value() != ClampNote(view->mOrigBaseNote + dN)) {
        m.SetUndoActionName(TString(u"Update Sample Mapping"));
        m.BaseNote().SetValue(ClampNote(view->mOrigBaseNote + dN));
      }
      // Each end is clamped by itself, so a zone pushed against the border gets narrower: 4 to 10
      // moved by -6 becomes 0 to 4. Moving back within the same drag restores 4 to 10, as the
      // start values are untouched.
      m.SetNoteRange(TRange<int>{ClampNote(notes.mMin + dN), ClampNote(notes.mMax + dN)});
      const TRange<int>& velocities = view->mOrigVelocityRange;
      // A zone over all velocities keeps them. Shifting it could only cut it off at one end, and a
      // sideways drag is seldom perfectly level.
      if (!(velocities.mMin == 0 && velocities.mMax == kVelocities - 1)) {
        m.SetVelocityRange(
            TRange<int>{ClampVelocity(velocities.mMin + dV), ClampVelocity(velocities.mMax + dV)});
      }
    }
    return;
  }
  const int n = int((x - AbsoluteOrigin().mX) * kNotes / w);
  const int v = 127 - int((y - AbsoluteOrigin().mY) * kVelocities / h);
  TSampleSplitMapping& g = *grabbed->Mapping();
  int nS = g.NoteStart().Value();
  int nE = g.NoteEnd().Value();
  int vS = g.VelocityStart().Value();
  int vE = g.VelocityEnd().Value();
  const int oldNS = nS, oldNE = nE, oldVS = vS, oldVE = vE;
  switch (handle) {
    // The dragged edge stops at the opposite one, so a range shrinks to a single value at most and
    // does not turn over.
    case kDragBoxLeftEdge: nS = std::min(ClampNote(n), nE); break;
    // The right edge of a zone is where the next note begins. With the mouse just inside note 21
    // the zone therefore ends at 20.
    case kDragBoxRightEdge: nE = std::max(nS, ClampNote(n - 1)); break;
    case kDragBoxTopEdge: vE = std::max(vS, ClampVelocity(v)); break;
    case kDragBoxBottomEdge: vS = std::min(ClampVelocity(v), vE); break;
    default: return;
  }
  // Old minus new, so an edge that moved up gives a negative step, which follow subtracts again.
  const int dNS = oldNS - nS, dNE = oldNE - nE, dVS = oldVS - vS, dVE = oldVE - vE;
  g.SetNoteRange(TRange<int>{nS, nE});
  g.SetVelocityRange(TRange<int>{vS, vE});
  const TList<TPtr<TMappingView>> views = mZoneViews;
  for (const TPtr<TMappingView>& view : views) {
    // The grabbed box is done already, and unselected zones stay out of it. The steps apply to the
    // present ranges, not to those from the start of the drag.
    if (view.Get() == grabbed || view->SelectionState() != kDragBoxSelected) continue;
    TSampleSplitMapping& m = *view->Mapping();
    const auto follow = [](int start, int end, int dStart, int dEnd, int (*clamp)(int)) {
      // Each end stops at the zone's other end: with 10 to 12 and a start moving up by 5, the
      // start becomes 12 and not 15. Comparing with the old opposite end is enough, as one handle
      // moves one edge only.
      const int newStart = std::min(clamp(start - dStart), end);
      const int newEnd = std::max(clamp(end - dEnd), start);
      return TRange<int>{newStart, newEnd};
    };
    m.SetNoteRange(follow(m.NoteStart().Value(), m.NoteEnd().Value(), dNS, dNE, &ClampNote));
    m.SetVelocityRange(
        follow(m.VelocityStart().Value(), m.VelocityEnd().Value(), dVS, dVE, &ClampVelocity));
  }
}

void TSampleSplitMapContainerView::OnBoxDragEnds(TDragBoxView* /*box*/) {
  // With the box and the handle reset, OnTimer no longer takes a zone to be dragged.
  mDraggedBox = nullptr;
  mDraggedHandle = kDragBoxNoHandle;
  StopAutoScroll();
}

void TSampleSplitMapContainerView::StartAutoScroll() {
  if (!IsTimerRunning()) StartMillisecondTimer(kAutoScrollIntervalMs);
}

void TSampleSplitMapContainerView::StopAutoScroll() {
  if (IsTimerRunning()) StopTimer();
}

void TSampleSplitMapContainerView::OnTimer() {
  const TPtr<TView> keep(this);
  // A hidden view has nothing to scroll, so the timer ends without waiting for the drag to finish.
  if (!IsShownInTree()) {
    StopAutoScroll();
    return;
  }
  // Whoever holds the mouse tells which drag is going on: this view for the rubber band, the box
  // for a zone. If neither fits, the drag is over and the timer stops itself.
  TGuiEventTarget* holder = MouseCaptureTarget();
  TMappingView* box = mDraggedBox.Get();
  const bool band = holder == this && mRubberBandActive;
  const bool zone = box && holder == box && mDraggedHandle != kDragBoxNoHandle;
  if (!band && !zone) {
    StopAutoScroll();
    return;
  }
  const TPoint mouse = holder->LastMousePoint();
  // On false nothing has to follow, but the timer runs on, since the mouse may still reach the
  // edge during this drag.
  if (!mpContentView->ScrollHorizontallyNearEdge(mouse.mX, kAutoScrollEdge, kAutoScrollStep)) {
    return;
  }
  // The band's end or the zone follows the content under the mouse.
  if (band) {
    // The same corners, but over other notes now.
    Invalidate();
    // UpdateRubberBand returns early when both points are unchanged, as they are under a resting
    // mouse. Resetting the end gets past that test, and the repaint of the whole view covers the
    // old band, whose corner is lost here.
    mRubberBandEnd = TPoint{-1, -1};
    UpdateRubberBand(mRubberBandStart, mouse, true);
  } else {
    // Scrolling brings no mouse movement of its own, so the move is repeated with the last known
    // point.
    OnBoxDragMoves(box, mDraggedHandle, mouse.mX, mouse.mY);
  }
}

// ---- playing notes

void TSampleSplitMapContainerView::Refresh() {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (engine && mpSong) {
    // Refills the list for the selected instrument. Without an engine or a song the list is
    // emptied, which takes down marks still showing.
    engine->PlayerSong().ActiveNotes(mpSong->SelectedInstrumentIndex(), mActiveNotes);
  } else {
    mActiveNotes.ClearCount();
  }
  for (int note = 0; note < kNotes; ++note) {
    int velocity = -1;
    for (const TPlayerSong::TActiveNote& active : mActiveNotes) {
      if (active.mNote == note) {
        // If a note sounds more than once, the first entry in the list gives the velocity shown.
        velocity = active.mVelocity;
        break;
      }
    }
    const int old = mPlayingVelocities[note];
    if (old == velocity) continue;
    mPlayingVelocities[note] = velocity;
    // Both the place the mark leaves and the one it moves to need a repaint; -1 stands for no mark
    // and has no place.
    for (const int shown : {old, velocity}) {
      if (shown < 0) continue;
      // A little larger than what DrawOverlay paints: the end circles reach 2 pixels beyond the
      // note and from 1 above to 3 below y. A bigger mark needs a bigger rectangle here, or traces
      // stay behind.
      const int32_t x = XOfNote(note) - 3;
      InvalidateAbsoluteRect(TRect{x, YOfVelocity(shown) - 2, XOfNote(note + 1) + 3 - x, 6});
    }
  }
}

// ---- view

void TSampleSplitMapContainerView::OnResized() {
  // Without a size the zoom would divide by zero, so converters and boxes keep their last state.
  if (Width() <= 0 || Height() <= 0) return;
  // Units per pixel: at height 256 this is 0.5 velocities per pixel. The grid steps in Draw come
  // from these converters.
  mpVelocityConverter->SetZoom(double(kVelocities) / Height());
  mpNoteConverter->SetZoom(double(kNotes) / Width());
  for (const TPtr<TMappingView>& view : mZoneViews) view->UpdateLayout();
}

void TSampleSplitMapContainerView::Draw(TSurface& surface) {
  const TRect rect = AbsoluteRect();
  if (rect.IsEmpty()) return;
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor grid = AutomationThemeColor(TSkinColors::kAutomationGrid);
  const TColor strong = MixColors(grid, 140, back);
  const TColor weak = MixColors(grid, 89, back);
  const TColor key = MixColors(grid, 19, back);
  surface.FillRect(rect, back, 1.0f);
  double major = 0.0;
  double minor = 0.0;
  mpNoteConverter->GridSteps(major, minor);
  if (minor > 0.0) {
    // Lines stand on whole notes, so a finer step is raised to 1, which also keeps the loop
    // moving.
    const int step = std::max(1, int(minor));
    // The number of minor steps in a major one: 12 and 1 make every twelfth line strong. If it
    // rounds to 0, all lines are strong and the remainder by zero is avoided.
    const int k = Near(major / minor);
    const TRect visible = VisibleRect();
    for (int note = 0, i = 0; note < kNotes; note += step, ++i) {
      const int32_t x = XOfNote(note);
      if (step == 1) {
        // Counted from C as 0, these are the black keys. They are shaded only at a step of 1,
        // because a larger step passes over notes.
        const int inOctave = note % 12;
        if (inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10) {
          surface.FillRect(TRect{x, rect.mY, XOfNote(note + 1) - x, rect.mHeight}, key, 1.0f);
        }
      }
      // Comes after the shading on purpose: a column whose left line is out of view can still
      // reach into it.
      if (x < visible.mX - 1 || x > visible.mX + visible.mWidth) continue;
      const bool isMajor = k == 0 || i % k == 0;
      surface.DrawVerticalLine(TPoint{x, rect.mY}, rect.mHeight, isMajor ? strong : weak, 1.0f);
    }
  }
  // The loop draws the left side of each note, so the map's right border needs its own line,
  // placed on the last pixel inside.
  surface.DrawVerticalLine(TPoint{rect.mX + rect.mWidth - 1, rect.mY}, rect.mHeight, strong, 1.0f);
  mpVelocityConverter->GridSteps(major, minor);
  if (minor > 0.0) {
    const int step = std::max(1, int(minor));
    const int k = Near(major / minor);
    for (int m = 0, i = 0; m < kVelocities; m += step, ++i) {
      // Here m counts rows from the top and is not a velocity; the strong lines are therefore
      // counted from the upper border.
      const int32_t y = rect.mY + Near(double(m) * rect.mHeight / kVelocities);
      const bool isMajor = k == 0 || i % k == 0;
      surface.DrawHorizontalLine(TPoint{rect.mX, y}, rect.mWidth, isMajor ? strong : weak, 1.0f);
    }
  }
  surface.DrawHorizontalLine(TPoint{rect.mX, rect.mY + rect.mHeight - 1}, rect.mWidth, strong, 1.0f);
}

void TSampleSplitMapContainerView::DrawOverlay(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (mRubberBandActive && skin) skin->DrawDashedFrame(surface, RubberBandRect());
  if (mShowPlayingNotes) {
    const TColor play = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
    for (int note = 0; note < kNotes; ++note) {
      const int velocity = mPlayingVelocities[note];
      // -1 is a silent note, as set in Refresh.
      if (velocity < 0) continue;
      const int32_t x = XOfNote(note);
      const int32_t right = XOfNote(note + 1);
      const int32_t y = YOfVelocity(velocity);
      surface.FillRect(TRect{x, y, right - x, 2}, play, 1.0f);
      surface.FillCircle(TPointF{float(x), float(y + 1)}, 2.0f, play, 1.0f);
      surface.FillCircle(TPointF{float(right), float(y + 1)}, 2.0f, play, 1.0f);
    }
  }
  const TRect visible = VisibleRect();
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  // A map that cannot be edited gets a veil and its notice over the zones. The return leaves out
  // the empty hint and the drop preview, and CanAcceptDrop refuses files in that state anyway.
  if (!IsEditable()) {
    surface.FillRect(visible, back, 0.35f);
    if (skin) skin->DrawText(surface, visible, TString(kSlicedText), 2, font, TFontRole::kStandard);
    return;
  }
  TInstrumentSampleGenerator* generator = SelectedSampleGenerator(mpSong);
  // The hint gives way as soon as files hover over the map, so that it does not show through the
  // preview.
  if (skin && mDropNote == -1 && (!generator || generator->SampleCount() == 0)) {
    const TColor dim = MixColors(font, 192, back);
    skin->DrawText(surface, visible, TString(kEmptyText), 2, dim, TFontRole::kStandard);
  }
  if (mDropNote != -1) DrawDropPreview(surface);
}

void TSampleSplitMapContainerView::DrawDropPreview(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  const TRect area = AbsoluteRect();
  int first = mDropNote;
  // Lays out one box per file just as OnDrop will: from note 36 with a width of 12, three files
  // get 36 to 47, 48 to 59 and 60 to 71. Files beyond the last note get no box. Changes to the
  // layout belong in both places.
  for (int i = 0; i < mDropFileCount && first < kNotes; ++i) {
    const int last = std::min(first + mDropZoneWidth - 1, kNotes - 1);
    const int32_t left = XOfNote(first) + 1;
    const TRect box{left, area.mY + 1, std::max(2, XOfNote(last + 1) - 1 - left),
                    std::max(2, area.mHeight - 2)};
    surface.DrawRect(box, font, 1.0f);
    if (skin) {
      const TString name = ZoneNoteName(first);
      const int32_t textWidth = surface.TextWidth(name, TFontRole::kStandard);
      const int32_t top = box.mY + box.mHeight - 14;
      // The first note's name goes inside the box if it fits. Otherwise only the first box shows
      // it, to its left, where no other box of the preview stands.
      if (box.mWidth >= textWidth + 4) {
        skin->DrawText(surface, TRect{box.mX + 2, top, box.mWidth - 2, 14}, name, 0, font,
                       TFontRole::kStandard);
      } else if (i == 0) {
        skin->DrawText(surface, TRect{box.mX - textWidth - 4, top, textWidth + 4, 14}, name, 0, font,
                       TFontRole::kStandard);
      }
    }
    first = last + 1;
  }
}

// ---- dropped sample files

TList<TString> TSampleSplitMapContainerView::SampleFiles(TDragContent* content) {
  TList<TString> files;
  auto* dragged = dynamic_cast<TFileDragContent*>(content);
  // Anything but a drag of files gives an empty list, which CanAcceptDrop and OnDrop treat as
  // nothing to take.
  if (!dragged || dragged->Type() != TString(u"File")) return files;
  const TStringList patterns = FileKindLoadWildcards(kFileKindSample);
  for (const TString& path : dragged->Files()) {
    if (MatchesFileExtensionFilter(ExtractFileName(path), patterns)) files.Append(path);
  }
  return files;
}

bool TSampleSplitMapContainerView::CanAcceptDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                                 int32_t /*flags*/) {
  if (!IsEditable()) return false;
  const int count = SampleFiles(content).Count();
  if (count == 0) return false;
  // Kept for the preview, which has no access to the dragged content when it paints.
  mDropFileCount = count;
  return true;
}

void TSampleSplitMapContainerView::OnDragOver(int32_t x, int32_t y, TDragContent* /*content*/) {
  const int note = ClampNote(NoteAt(x));
  const int32_t h = Height();
  const int32_t fromTop = y - AbsoluteOrigin().mY;
  // The height of the mouse picks the notes per file. At height 600, more than 500 down gives 24
  // and more than 400 gives 12; above that it grows evenly, so 200 down gives 6 and the very top
  // 1.
  int width = 1;
  if (fromTop > h * 5 / 6) {
    width = 24;
  } else if (fromTop > h * 4 / 6) {
    width = 12;
  } else if (h * 4 / 6 > 0) {
    // The upper two thirds: 1 to 12 notes a file from the top down.
    width = std::clamp(int(double(fromTop) / double(h * 4 / 6) * 12.0), 1, 12);
  }
  // Repaints only when the preview would look different, not on every mouse movement.
  if (note == mDropNote && width == mDropZoneWidth) return;
  mDropNote = note;
  mDropZoneWidth = width;
  Invalidate();
}

void TSampleSplitMapContainerView::EndDropPreview() {
  // Reset even when no preview shows, since CanAcceptDrop may have set the count without a drag
  // over the map following.
  mDropFileCount = 1;
  if (mDropNote == -1) return;
  mDropNote = -1;
  mDropZoneWidth = 1;
  Invalidate();
}

void TSampleSplitMapContainerView::OnDragLeave(int32_t /*x*/, int32_t /*y*/, TDragContent* /*content*/) {
  EndDropPreview();
}

bool TSampleSplitMapContainerView::IsEscapeHeld() const {
  // Any missing link on the way to the keyboard state reads as not held.
  TMainFrameView* frame = MainFrameOf(this);
  TViewWindow* window = frame ? frame->Window() : nullptr;
  TBasicKeyboardEventHandler* keys = window ? window->KeyboardEventHandler() : nullptr;
  return keys && keys->IsKeyHeld(kKeyCodeEscape);
}

void TSampleSplitMapContainerView::OnDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                          int32_t /*flags*/) {
  const TPtr<TView> keep(this);
  const TList<TString> files = SampleFiles(content);
  TInstrumentSampleGenerator* generator = SelectedSampleGenerator(mpSong);
  TFileHandler* handler = TFileHandler::Instance();
  // A drop note of -1 means that no drag over the map chose a place, so there is nowhere to put
  // the files.
  if (mDropNote == -1 || files.IsEmpty() || !generator || !handler) {
    EndDropPreview();
    return;
  }
  const int firstIndex = std::max(generator->SelectedSampleIndex(), -1) + 1;
  handler->AbortSampleLoading();
  // A copy, because it moves on with each file while mDropNote holds the preview in place until
  // the end.
  int note = mDropNote;
  const int width = mDropZoneWidth;
  for (int i = 0; i < files.Count(); ++i) {
    // Asked before each file. What has been imported by then stays, and the preview is still taken
    // down below.
    if (IsEscapeHeld()) {
      ShowMessage(TString(u"Import was canceled."), kInfoMessage);
      break;
    }
    const int index = std::min(firstIndex + i, generator->SampleCount());
    TSample* sample = generator->InsertSample(index, true, false, ShownLayer());
    if (!sample) break;
    generator->SetSelectedSampleIndex(index);
    // A file that fails keeps its empty sample; the handler reports it.
    const bool loaded = handler->Load(ExtractDirectory(files[i]), ExtractFileName(files[i]),
                                      kFileKindSample, TLoadOptions{});
    // A failed file uses up no keys, so the next one takes its place. Once the keys have run out,
    // further files are still loaded, but no range is set for them here.
    if (!loaded || note >= kNotes) continue;
    const int last = std::min(note + width - 1, kNotes - 1);
    // Asked from the generator by index after the load, not taken from the pointer obtained before
    // it.
    TSampleSplitMapping& mapping = generator->Sample(index)->Mapping();
    mapping.SetNoteRange(TRange<int>{note, last});
    mapping.SetVelocityRange(TRange<int>{0, kVelocities - 1});
    mapping.BaseNote().SetValue(note);
    SetCurrentZone(&mapping, true);
    note = last + 1;
  }
  EndDropPreview();
}

// ---- mouse

bool TSampleSplitMapContainerView::OnCurrentZoneBody(int32_t x, int32_t y) const {
  TMappingView* current = mCurrentZoneView.Get();
  return current && (current->HitsBody(x, y) || current->HitsHandle(x, y));
}

bool TSampleSplitMapContainerView::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  // Declines the mouse over the current zone of an editable map, so that the box itself can be
  // moved or resized. Everywhere else a drag belongs to this view.
  return !(IsEditable() && OnCurrentZoneBody(x, y));
}

void TSampleSplitMapContainerView::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  mScrollOffsetAtDragStart = ScrollOffset();
  // On empty ground the band starts with the press. Over a zone it waits for OnMouseDrag to see
  // real movement, so that a click can still select the zone.
  if (IsEditable() && !(flags & kMouseFlagRightHeld) && !ZoneViewAt(x, y)) {
    mRubberBandActive = true;
    // Points that no press gives, so that the first UpdateRubberBand does not take the band for
    // unchanged.
    mRubberBandStart = TPoint{-1, -1};
    mRubberBandEnd = TPoint{-1, -1};
    // A band of one pixel on empty ground touches no zone, so the press alone already clears the
    // selection.
    UpdateRubberBand(TPoint{x, y}, TPoint{x, y}, true);
    StartAutoScroll();
  }
}

bool TSampleSplitMapContainerView::OnMouseDrag(int32_t x, int32_t y, int32_t /*flags*/) {
  if (mRubberBandActive) {
    UpdateRubberBand(mRubberBandStart, TPoint{x, y}, true);
    return true;
  }
  if (!HoldsMouseCapture(this) || !DragThresholdPassed(x, y)) return false;
  mRubberBandActive = true;
  mRubberBandStart = TPoint{-1, -1};
  mRubberBandEnd = TPoint{-1, -1};
  // Starts from where the button went down, not from where the threshold was passed.
  UpdateRubberBand(CapturePoint(), TPoint{x, y}, true);
  return true;
}

void TSampleSplitMapContainerView::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (!mRubberBandActive) return;
  InvalidateAbsoluteRect(RubberBandRect());
  mRubberBandActive = false;
  StopAutoScroll();
}

TRect TSampleSplitMapContainerView::RubberBandRect() const {
  const TPoint scroll = ScrollOffset();
  const int32_t sx = mRubberBandStart.mX + (scroll.mX - mScrollOffsetAtDragStart.mX);
  const int32_t sy = mRubberBandStart.mY + (scroll.mY - mScrollOffsetAtDragStart.mY);
  const int32_t left = std::min(sx, mRubberBandEnd.mX);
  const int32_t top = std::min(sy, mRubberBandEnd.mY);
  // At least one pixel each way, so that a band without extent can still be intersected with
  // zones.
  return TRect{left, top, std::max(1, std::abs(mRubberBandEnd.mX - sx)),
               std::max(1, std::abs(mRubberBandEnd.mY - sy))};
}

void TSampleSplitMapContainerView::UpdateRubberBand(const TPoint& start, const TPoint& end,
                                                    bool select) {
  if (start == mRubberBandStart && end == mRubberBandEnd) return;
  // The old rectangle is marked before the points change and the new one after, so that both get
  // repainted.
  InvalidateAbsoluteRect(RubberBandRect());
  const TRect area = AbsoluteRect();
  const auto clampPoint = [&](const TPoint& p) {
    return TPoint{std::clamp(p.mX, area.mX, area.mX + area.mWidth - 1),
                  std::clamp(p.mY, area.mY, area.mY + area.mHeight - 1)};
  };
  // Kept inside the view, up to its last pixel, when the mouse leaves it.
  mRubberBandStart = clampPoint(start);
  mRubberBandEnd = clampPoint(end);
  const TRect band = RubberBandRect();
  InvalidateAbsoluteRect(band);
  if (!select) return;
  ChangeSelection([&] {
    TMappingView* under = ZoneViewAt(mRubberBandEnd.mX, mRubberBandEnd.mY);
    // The zone under the moving corner becomes the current one and the anchor. The other zones are
    // cleared first and picked up again by the loop if the band touches them.
    if (under) {
      for (const TPtr<TMappingView>& view : mZoneViews) view->SetSelectionState(kDragBoxUnselected);
      under->SetSelectionState(kDragBoxCurrent);
      mCurrentZoneView = under;
      mAnchorZoneView = under;
    }
    TMappingView* lastHit = nullptr;
    for (const TPtr<TMappingView>& view : mZoneViews) {
      if (view.Get() == under) continue;
      const TRect hit = IntersectRects(view->AbsoluteRect(), band);
      if (!hit.IsEmpty()) {
        lastHit = view.Get();
        if (view->SelectionState() != kDragBoxCurrent) view->SetSelectionState(kDragBoxSelected);
      } else {
        // The current zone has dropped out of the band, and the anchor goes with it.
        if (view.Get() == mCurrentZoneView.Get()) {
          mCurrentZoneView = nullptr;
          mAnchorZoneView = nullptr;
        }
        view->SetSelectionState(kDragBoxUnselected);
      }
    }
    // The band touches zones, but its corner is over none and the current one is gone: the last
    // one touched, in list order, takes the role.
    if (!mCurrentZoneView.Get() && lastHit) {
      lastHit->SetSelectionState(kDragBoxCurrent);
      mCurrentZoneView = lastHit;
    }
  });
}

bool TSampleSplitMapContainerView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (flags & kMouseFlagRightHeld) return true;
  const bool modifiers = (flags & (kMouseFlagShift | kMouseFlagControl)) != 0;
  // False in one case only: a plain press on the current zone of an editable map, where
  // WantsMouseCapture declines too. With Shift or Control the press is kept here, for OnMouseUp to
  // extend or toggle.
  return !(!mRubberBandActive && IsEditable() && OnCurrentZoneBody(x, y) && !modifiers);
}

bool TSampleSplitMapContainerView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  // The release at the end of a band must not replace the band's selection with a click.
  if (mRubberBandActive || IsRepeatedClick(flags)) return false;
  TMappingView* view = ZoneViewAt(x, y);
  if (!view) return false;
  if ((flags & kMouseFlagShift) && mCurrentZoneView.Get()) {
    // The current zone is passed as the target, so it stays current while the range grows to the
    // clicked one. Shift is tested first and wins over Control; without a current zone it has no
    // effect.
    RangeSelect(view->Mapping(), CurrentMapping());
  } else if (flags & kMouseFlagControl) {
    ToggleZone(view->Mapping());
  } else {
    SetCurrentZone(view->Mapping(), true);
  }
  return true;
}

bool TSampleSplitMapContainerView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t /*flags*/) {
  if (mRubberBandActive) return false;
  TMappingView* view = ZoneViewAt(x, y);
  if (!view) return true;
  // Selected first, so that the waveform pane comes up with this zone already current. If no hook
  // is installed, the double click just selects.
  SetCurrentZone(view->Mapping(), true);
  SamplePaneHooks::Call(SamplePaneHooks::kWaveform);
  return true;
}

}  // namespace velmora
