/*
 * Shows the slice markers of a sample as numbered tabs over the waveform and turns clicks and
 * drags on them into edits of the sample's marker list. A handle knows its marker, its index and
 * its look; mouse events on it call the list with that index. The list edits the sample's markers,
 * and their change notice leads back to SyncViews, which brings the handles into marker order and
 * lays them out. Selection and the current handle live in the views alone. Until Bind has been
 * given a sample the edits do nothing, and Unbind drops the handles together with both observers.
 */
#include "editors/sample/SampleSliceMarkerView.h"

#include <algorithm>

#include "editors/sample/OnsetSampleSlicer.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// Hits land on the tab only.
constexpr int kSliceTabHeight = 14;
constexpr float kSliceShadowOpacity = 0.45f;

// Picks black or white by the brightness of the inverted tab colour. A tab of (255, 200, 0)
// inverts to (0, 55, 255), whose average of 103 is below 128, so the text is black; a dark tab
// gets white.
TColor SliceLabelColor(const TColor& tab) {
  const TColor inverted(255 - tab.mRed, 255 - tab.mGreen, 255 - tab.mBlue);
  return (inverted.mRed + inverted.mGreen + inverted.mBlue) / 3 < 128 ? TColor(0, 0, 0)
                                                                      : TColor(255, 255, 255);
}

// Numbers count from one in two hex digits: index 0 gives 01 and index 254, the last one
// kMaxMarkers permits, gives FF.
TString MarkerNumber(int index) { return IntToString(index + 1, TString(u"%02X")); }

// The handle's pointer: a triangle from the tab's bottom corners down to
// the line.
TPointList SliceTriangle(int left, int top, int centre, int tip, int right) {
  TPointList points;
  points.Append(TPointF{float(left), float(top)});
  points.Append(TPointF{float(centre), float(tip)});
  points.Append(TPointF{float(right), float(top)});
  return points;
}

}  // namespace

// ---- the handle

TSampleSliceMarkerView::TSampleSliceMarkerView(TSampleSliceMarkerViewList* list,
                                               TSampleWaveView* waveView,
                                               TSampleSliceMarker* marker)
    : TSampleWaveHandleView(waveView), mpList(list), mpMarker(marker) {
  // The height is only a start value: LayoutMarker stretches the handle to the waveform's height
  // before it shows it.
  SetSize(kWidth, 9);
}

void TSampleSliceMarkerView::SetIndex(int index) {
  if (mMarkerIndex != index) {
    mMarkerIndex = index;
    Invalidate();
  }
}

void TSampleSliceMarkerView::SetSlicing(bool slicing) { mIsSlicing = slicing; }

void TSampleSliceMarkerView::SetSelected(bool selected) {
  if (mIsSelected != selected) {
    mIsSelected = selected;
    Invalidate();
  }
}

void TSampleSliceMarkerView::SetHovered(bool hovered) {
  if (mIsHovered != hovered) {
    mIsHovered = hovered;
    Invalidate();
  }
}

// The handle is as tall as the waveform, but only its top kSliceTabHeight pixels count, so a point
// further down the line does not hit it. HitTest and the mouse capture both go through here.
bool TSampleSliceMarkerView::ContainsPoint(int32_t x, int32_t y) const {
  return TView::ContainsPoint(x, y) && y < AbsoluteOrigin().mY + kSliceTabHeight;
}

bool TSampleSliceMarkerView::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  return ContainsPoint(x, y);
}

// Remembers how far from the handle's left edge the tab was grabbed, so that OnMouseDrag can keep
// that spot under the pointer.
void TSampleSliceMarkerView::OnCaptureStarted(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  mGrabOffset = x - AbsoluteOrigin().mX;
}

void TSampleSliceMarkerView::OnCaptureEnded(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!ContainsPoint(x, y)) {
    mGrabOffset = 0;
    SetHovered(false);
  }
  // A drag changes only the marker's position; its place in the list is put right here, once, on
  // release. The flag is cleared first, so a later click without a drag does not sort again.
  if (mWasDragged) {
    mWasDragged = false;
    Invalidate();
    mpList->SortMovedMarker(mMarkerIndex);
  }
}

// Control is tested before Shift, so with both held the click toggles this one marker.
bool TSampleSliceMarkerView::OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  if ((flags & kMouseFlagControl) != 0) {
    mpList->ToggleSelection(mMarkerIndex);
  } else if ((flags & kMouseFlagShift) != 0) {
    mpList->SelectRange(mMarkerIndex);
  } else {
    mpList->SelectOnly(mMarkerIndex);
  }
  return true;
}

bool TSampleSliceMarkerView::OnMiddleMouseDown(int32_t x, int32_t y, int32_t flags) {
  return OnMouseDown(x, y, flags);
}

bool TSampleSliceMarkerView::OnMouseDoubleClick(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // Deleting the marker makes SyncViews drop this handle from the list and from the wave view. The
  // extra reference keeps the object alive until the method has returned.
  const TPtr<TSampleSliceMarkerView> keep(this);
  mpList->DeleteMarker(mMarkerIndex);
  return true;
}

bool TSampleSliceMarkerView::OnMouseDrag(int32_t x, int32_t /*y*/, int32_t flags) {
  // Moves need the left button: OnMiddleMouseDown selects like a left click, but a drag with only
  // the middle button held is declined.
  if ((flags & kMouseFlagLeftHeld) == 0) {
    return false;
  }
  if (!mWasDragged) {
    // The drag's step keeps this name whether or not the marker re-sorts.
    mpMarker->SetUndoActionName(TString(u"Move Marker"));
  }
  mWasDragged = true;
  // The target is the handle's middle column, not the pointer. With the left edge at 100 and the
  // grab at 103 the offset is 3; dragging to 110 gives 110 + 7 - 3 = 114, which is the old centre
  // of 107 moved by the same 7 pixels.
  mpList->MoveMarkerToPixel(mMarkerIndex, x + kWidth / 2 - mGrabOffset);
  SetHovered(true);
  Invalidate();
  return true;
}

void TSampleSliceMarkerView::OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  SetHovered(true);
}

void TSampleSliceMarkerView::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  SetHovered(false);
}

// Paints from back to front: the shadow, the marker's line, the tab with its pointer, the number
// and, when selected, a small arrow below the tab. Without colours, skin or a size nothing is
// drawn.
void TSampleSliceMarkerView::Draw(TSurface& surface) {
  TSkinColors* colors = TSkinColors::Instance();
  const TSkin* skin = TSkin::Instance();
  if (!colors || !skin || !HasSize()) {
    return;
  }
  const TPoint origin = AbsoluteOrigin();
  const int x = origin.mX;
  const int y = origin.mY;
  const int h = Height();
  const int c = x + kWidth / 2;
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  const TColor marker = colors->AutomationColor(TSkinColors::kAutomationMarkerDiamond).Value();
  TColor tab = marker;
  TColor label = SliceLabelColor(marker);
  if (mIsSelected) {
    tab = MainThemeColor(TSkinColors::kSelectionBack);
    label = MainThemeColor(TSkinColors::kSelectionFont);
  }
  if (mIsHovered) {
    // Hovering moves the colour halfway to white, 100 becoming 177. It comes after the selection's
    // colours so that a selected tab lightens too; the label keeps the colour chosen before.
    tab = TColor((tab.mRed + 255) / 2, (tab.mGreen + 255) / 2, (tab.mBlue + 255) / 2);
  }
  surface.DrawVerticalLine(TPoint{c - 1, y + 9}, h - 9, mainBack, kSliceShadowOpacity);
  surface.DrawVerticalLine(TPoint{c + 1, y + 9}, h - 9, mainBack, kSliceShadowOpacity);
  surface.FillRect(TRect{x, y, kWidth, 10}, mainBack, kSliceShadowOpacity);
  surface.FillPolygon(SliceTriangle(x + 1, y + 10, c, y + 16, x + 14), mainBack,
                      kSliceShadowOpacity);
  surface.DrawVerticalLine(TPoint{c, y + 9}, h - 9, marker, 1.0f);
  // The two top corners are drawn at half strength, which rounds the tab; the line between them
  // and the rectangle below are solid.
  surface.SetPixel(TPoint{x + 1, y}, tab, 0.5f);
  surface.SetPixel(TPoint{x + 13, y}, tab, 0.5f);
  surface.DrawHorizontalLine(TPoint{x + 2, y}, 11, tab, 1.0f);
  surface.FillRect(TRect{x + 1, y + 1, 13, 8}, tab, 1.0f);
  surface.FillPolygon(SliceTriangle(x + 1, y + 9, c, y + 15, x + 14), tab, 1.0f);
  skin->DrawText(surface, TRect{x - 1, y - 2, kWidth + 2, kSliceTabHeight},
                 MarkerNumber(mMarkerIndex), 0, label, TFontRole::kStandard);
  if (mIsSelected) {
    const TColor arrow = BlendColors(MainThemeColor(TSkinColors::kSelectionBack), mainBack, 102);
    surface.DrawHorizontalLine(TPoint{c - 2, y + 10}, 6, arrow, 1.0f);
    surface.DrawHorizontalLine(TPoint{c - 1, y + 11}, 4, arrow, 1.0f);
    surface.SetPixel(TPoint{c, y + 12}, arrow, 1.0f);
  }
}

// ---- the list

TSampleSliceMarkerViewList::TSampleSliceMarkerViewList(TSampleWaveView* waveView)
    : TObserver(kThreadRoleGui), mpWaveView(waveView) {}

// Without this the sample and its marker list would keep calling an observer that no longer
// exists.
TSampleSliceMarkerViewList::~TSampleSliceMarkerViewList() { Unbind(); }

// Leaves the former sample first, so its handles and their selection are gone even when the same
// sample is bound again. A null sample leaves the list unbound.
void TSampleSliceMarkerViewList::Bind(TSample* sample) {
  Unbind();
  if (!sample) {
    return;
  }
  mpSample = TPtr<TSample>(sample);
  mpMarkers = TPtr<TSampleSliceMarkerList>(&sample->SliceMarkers());
  sample->SlicedObservable().AddObserver(this, &TSampleSliceMarkerViewList::OnSlicedChanged);
  mpMarkers->MarkersChangedBang().AddObserver(this, &TSampleSliceMarkerViewList::OnMarkersChanged);
  SyncViews();
}

// The observers are removed while the pointers are still held, then the pointers are cleared.
// mpSample and mpMarkers are set and cleared together, which is why other methods test one and use
// both. A second call finds them null and is harmless.
void TSampleSliceMarkerViewList::Unbind() {
  if (mpSample) {
    mpSample->SlicedObservable().RemoveObserver(this, &TSampleSliceMarkerViewList::OnSlicedChanged);
  }
  if (mpMarkers) {
    mpMarkers->MarkersChangedBang().RemoveObserver(this,
                                                   &TSampleSliceMarkerViewList::OnMarkersChanged);
  }
  RemoveAllViews();
  mpMarkers = TPtr<TSampleSliceMarkerList>();
  mpSample = TPtr<TSample>();
}

void TSampleSliceMarkerViewList::RemoveAllViews() {
  for (const TPtr<TSampleSliceMarkerView>& view : mViews) {
    mpWaveView->RemoveChild(view.Get());
  }
  mViews.clear();
  mpCurrentMarkerView = TPtr<TSampleSliceMarkerView>();
}

void TSampleSliceMarkerViewList::OnMarkersChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The list is read only after the change, when it already has its new order and count.
  if (kind == kNotifyAfterChange) {
    SyncViews();
  }
}

void TSampleSliceMarkerViewList::OnSlicedChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Slicing on or off changes which handles are visible, not which exist, so a new layout is
  // enough.
  if (kind == kNotifyAfterChange) {
    LayoutMarkers();
  }
}

void TSampleSliceMarkerViewList::SyncViews() {
  if (!mpMarkers) {
    RemoveAllViews();
    return;
  }
  // Handles are matched by marker, not by index, and move from mViews to the new vector; what
  // stays behind belongs to removed markers. Going from markers A, B, C to A, C, D reuses the
  // handles of A and C, makes one for D and leaves that of B to be removed below.
  std::vector<TPtr<TSampleSliceMarkerView>> views;
  views.reserve(size_t(mpMarkers->MarkerCount()));
  for (int i = 0; i < mpMarkers->MarkerCount(); ++i) {
    TSampleSliceMarker* marker = mpMarkers->Marker(i);
    const auto found = std::find_if(mViews.begin(), mViews.end(), [marker](const auto& view) {
      return view->Marker() == marker;
    });
    TPtr<TSampleSliceMarkerView> view;
    if (found != mViews.end()) {
      // The reference is taken before the erase, which would otherwise drop the vector's own.
      view = *found;
      mViews.erase(found);
    } else {
      view = new TSampleSliceMarkerView(this, mpWaveView, marker);
      mpWaveView->AddChild(view);
    }
    view->SetIndex(i);
    views.push_back(view);
  }
  for (const TPtr<TSampleSliceMarkerView>& gone : mViews) {
    // A current handle whose marker is gone must not remain the anchor of the next SelectRange;
    // CurrentIndex then returns -1.
    if (gone == mpCurrentMarkerView) {
      mpCurrentMarkerView = TPtr<TSampleSliceMarkerView>();
    }
    mpWaveView->RemoveChild(gone.Get());
  }
  mViews = std::move(views);
  LayoutMarkers();
}

void TSampleSliceMarkerViewList::LayoutMarker(TSampleSliceMarkerView& view) {
  const bool slicing = mpSample && mpSample->IsSliced();
  view.SetSlicing(slicing);
  const int position = int(view.Marker()->Position());
  if (slicing && mpWaveView->IsFrameVisible(position)) {
    // PixelOfFrame counts from the same origin as the mouse coordinates, while a child is placed
    // relative to the wave view, hence the subtraction.
    view.CentreOnPixel(mpWaveView->PixelOfFrame(position) - mpWaveView->AbsoluteOrigin().mX);
    view.SetHeight(mpWaveView->Height());
    view.SetVisible(true);
  } else {
    view.SetVisible(false);
  }
}

void TSampleSliceMarkerViewList::LayoutMarkers() {
  for (const TPtr<TSampleSliceMarkerView>& view : mViews) {
    LayoutMarker(*view);
  }
}

TSampleSliceMarkerView* TSampleSliceMarkerViewList::HitTest(int x, int y) const {
  // Searched from the back: where tabs overlap, the marker later in the list gets the hit.
  for (auto view = mViews.rbegin(); view != mViews.rend(); ++view) {
    if ((*view)->IsVisible() && (*view)->ContainsPoint(x, y)) {
      return view->Get();
    }
  }
  return nullptr;
}

// ---- edits

bool TSampleSliceMarkerViewList::ConfirmSlicing() const {
  if (!mpSample || mpSample->IsSliced()) {
    return true;
  }
  const TVelmoraInstrument* instrument = mpSample->Instrument();
  // With fewer than two sample slots no other sample would be lost, so the question is skipped.
  if (!instrument || instrument->SampleGenerator().SampleCount() < 2) {
    return true;
  }
  return AskOkCancel(
             ExpandProductMacros(TString(
                 u"This will delete all sample slots apart from this one. Click OK if you want "
                 u"to go ahead and create a sliced sample.")),
             ExpandProductMacros(TString(u"Clear Samples?"))) == 1;
}

void TSampleSliceMarkerViewList::AddMarkerAtPixel(int x) {
  // ConfirmSlicing stands last because it may open a question, which should not appear when the
  // edit is impossible anyway.
  if (!mpSample || !mpSample->HasSampleData() || mpSample->IsAlias() || !ConfirmSlicing()) {
    return;
  }
  if (mpMarkers->MarkerCount() >= kMaxMarkers) {
    // The number in the message is a literal and has to change along with kMaxMarkers.
    ShowInfoMessage(
        TString::Format(TString(u"The maximum number of slice markers you can add is %s."),
                        TString(u"255")),
        ExpandProductMacros(TString(u"Too Many Slice Markers")));
    return;
  }
  const int frame = mpWaveView->SnapFrame(mpWaveView->FrameAtPixel(x));
  mpMarkers->AddMarker(new TSampleSliceMarker(unsigned(frame)), true);
}

void TSampleSliceMarkerViewList::DeleteMarker(int index) {
  if (mpMarkers && index >= 0 && index < mpMarkers->MarkerCount()) {
    mpMarkers->DeleteMarker(index, true);
  }
}

void TSampleSliceMarkerViewList::DeleteSelectedMarkers() {
  // Runs backwards because a deletion moves the later markers down by one: with 1 and 3 selected,
  // deleting 1 first would turn 3 into 2. Count is asked again since SyncViews replaces mViews
  // during the loop.
  for (int i = Count() - 1; i >= 0; --i) {
    if (i < Count() && mViews[size_t(i)]->IsSelected()) {
      DeleteMarker(i);
    }
  }
}

void TSampleSliceMarkerViewList::MoveMarkerToPixel(int index, int x) {
  if (!mpMarkers || !mpSample->HasSampleData() || index < 0 || index >= mpMarkers->MarkerCount()) {
    return;
  }
  int frame = mpWaveView->FrameAtPixel(x);
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // In kSnapMarkers mode the marker follows the raw frame under the pixel; otherwise, and without
  // preferences, the frame is snapped. The list may be out of order from here until
  // SortMovedMarker runs.
  if (!prefs || prefs->mSnapMode.EnumValue() != TSampleEditorPrefs::kSnapMarkers) {
    frame = mpWaveView->SnapFrame(frame);
  }
  mpMarkers->Marker(index)->SamplePosition() = unsigned(frame);
}

void TSampleSliceMarkerViewList::SortMovedMarker(int index) {
  if (!mpMarkers || index < 0 || index >= mpMarkers->MarkerCount()) {
    return;
  }
  const unsigned position = mpMarkers->Marker(index)->Position();
  // Counts the other markers at or before the moved one, which relies on those being sorted. If
  // index 1 was dragged to 500 among 100, 500, 300, 400, three others precede it and it goes to
  // place 3. At equal positions it lands behind the others.
  int target = 0;
  for (int i = 0; i < mpMarkers->MarkerCount(); ++i) {
    if (i == index) {
      continue;
    }
    if (mpMarkers->Marker(i)->Position() > position) {
      break;
    }
    ++target;
  }
  if (target == index) {
    return;
  }
  mpMarkers->MoveMarker(index, target);
  // The handle at the new place is the moved one: selected and current.
  if (target < Count()) {
    // Toggling would deselect a handle that is already selected, so in that case only the current
    // handle is set.
    if (mViews[size_t(target)]->IsSelected()) {
      mpCurrentMarkerView = mViews[size_t(target)];
    } else {
      ToggleSelection(target);
    }
  }
}

void TSampleSliceMarkerViewList::DetectBeats() {
  if (mpSample && mpSample->HasSampleData() && ConfirmSlicing()) {
    const TPtr<TOnsetSampleSlicer> slicer(new TOnsetSampleSlicer());
    slicer->Run(*mpSample);
  }
}

// ---- selection

int TSampleSliceMarkerViewList::CurrentIndex() const {
  return mpCurrentMarkerView ? mpCurrentMarkerView->Index() : -1;
}

void TSampleSliceMarkerViewList::SelectOnly(int index) {
  if (index < 0 || index >= Count()) {
    return;
  }
  // A handle that is already selected leaves the rest of the selection as it is and only becomes
  // current, so a press on one of several selected markers, or opening the menu there, keeps them
  // all selected.
  if (!mViews[size_t(index)]->IsSelected()) {
    for (const TPtr<TSampleSliceMarkerView>& view : mViews) {
      view->SetSelected(false);
    }
    mViews[size_t(index)]->SetSelected(true);
  }
  mpCurrentMarkerView = mViews[size_t(index)];
}

void TSampleSliceMarkerViewList::ToggleSelection(int index) {
  if (index < 0 || index >= Count()) {
    return;
  }
  TSampleSliceMarkerView& view = *mViews[size_t(index)];
  view.SetSelected(!view.IsSelected());
  // The handle becomes current even when it was just deselected, and so is the anchor of the next
  // SelectRange.
  mpCurrentMarkerView = mViews[size_t(index)];
}

void TSampleSliceMarkerViewList::SelectRange(int index) {
  if (index < 0 || index >= Count()) {
    return;
  }
  // The run goes from the current handle to the clicked one and adds to the selection without
  // clearing it. With 2 current, index 5 selects 2 to 5, and 5 is the next anchor. Without a
  // current handle only the clicked one is selected.
  const int anchor = CurrentIndex();
  if (anchor < 0) {
    mViews[size_t(index)]->SetSelected(true);
  } else if (anchor <= index) {
    for (int i = anchor; i <= index; ++i) mViews[size_t(i)]->SetSelected(true);
  } else {
    for (int i = index; i <= anchor - 1; ++i) mViews[size_t(i)]->SetSelected(true);
  }
  mpCurrentMarkerView = mViews[size_t(index)];
}

void TSampleSliceMarkerViewList::SelectAll() {
  for (const TPtr<TSampleSliceMarkerView>& view : mViews) {
    view->SetSelected(true);
  }
  // The last handle becomes current, or none when there are no markers.
  mpCurrentMarkerView = mViews.empty() ? TPtr<TSampleSliceMarkerView>() : mViews.back();
}

void TSampleSliceMarkerViewList::DeselectAll() {
  for (const TPtr<TSampleSliceMarkerView>& view : mViews) {
    view->SetSelected(false);
  }
  mpCurrentMarkerView = TPtr<TSampleSliceMarkerView>();
}

bool TSampleSliceMarkerViewList::HasSelectedMarkers() const {
  return std::any_of(mViews.begin(), mViews.end(),
                     [](const auto& view) { return view->IsSelected(); });
}

}  // namespace velmora
