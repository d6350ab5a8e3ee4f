#include "editors/instrument/modulation/SampleModulationMatrixSetView.h"

#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/widgets/RackContentView.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

namespace {

constexpr int32_t kSetHeaderDragCursor = 2;

}  // namespace

// ---- drag content

const char16_t* const TSampleModulationSetDragContent::kType = u"SampleModulationSet";

TSampleModulationSetDragContent::TSampleModulationSetDragContent(TView* source,
                                                                 TSampleModulationSet* set)
    : TDragContent(source, TString(kType), TDragImages()), mpSet(set) {}

// ---- header

TSampleModulationMatrixSetHeaderView::TSampleModulationMatrixSetHeaderView(
    TSampleModulationMatrixSetScrollerView* page, TConstValue<int>* indexValue,
    TValue<TString>* nameValue, TValue<bool>* selectedValue)
    : TSampleDeviceChainHeaderView(indexValue, nameValue, selectedValue), mpPage(page) {
  if (indexValue) SetCursor(kSetHeaderDragCursor);
}

bool TSampleModulationMatrixSetHeaderView::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TSampleModulationMatrixSetScrollerView* page = mpPage.Get();
  if (!HasIndexValue() || !page || !HoldsMouseCapture(this) || !DragThresholdPassed(x, y)) {
    return false;
  }
  const TSampleModulationMatrixSetView* row = page->SetRow(IndexValue());
  if (!row || !row->Set()) return false;
  const TPtr<TDragContent> content(new TSampleModulationSetDragContent(page, row->Set()));
  const TPtr<TView> keep(this);
  ReleaseMouseCapture(x, y, 0);
  SetDragContent(content.Get());
  return true;
}

// ---- row

TSampleModulationMatrixSetView::TSampleModulationMatrixSetView(
    TSampleModulationMatrixSetScrollerView* page, TInstrumentSampleGenerator* generator,
    TSampleModulationSet* set)
    : mpRow(new TDynamicRowLayoutView()), mpPage(page), mpSampleGenerator(generator), mpSet(set) {
  mpRow->SetVerticalAlignment(kLayoutAlignCenter);
  mpRow->SetMargins(0, 0, 0, kBottomMargin);
  mpChooser = new TSampleDeviceChainChooserView(new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleModulationMatrixSetView::IsAssignedToSet),
      TLinkedSetter<bool>(this, &TSampleModulationMatrixSetView::AssignSamplesToSet)));
  mpChooser->SetEnabledCallback([this] { return ReferenceSample() != nullptr; });
  mpChooser->SetToolTip(ExpandProductMacros(
      TString(u"Indicates to which modulation set chain the currently selected sample is assigned "
              u"to. Click to change the assignment.")));
  mpRow->AddChild(FixedSized(mpChooser, 18, kHeight));
  TValue<bool>* selected = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleModulationMatrixSetView::IsSelectedSet),
      TLinkedSetter<bool>(this, &TSampleModulationMatrixSetView::SelectSet));
  if (set) {
    TConstValue<int>* index = new TConstLinkedViewValue<int>(
        this, TLinkedGetter<int>(this, &TSampleModulationMatrixSetView::SetIndex));
    mpHeader = new TSampleModulationMatrixSetHeaderView(page, index, &set->NameObservable(), selected);
  } else {
    mpHeader = new TSampleModulationMatrixSetHeaderView(page, nullptr, nullptr, selected);
  }
  mpRow->AddChild(FixedSized(mpHeader, 96, kHeight));
  AddChild(mpRow);
  const TSurfaceSize size = mpRow->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
}

TSampleModulationMatrixSetView::~TSampleModulationMatrixSetView() = default;

int TSampleModulationMatrixSetView::SetIndex() const {
  return mpSet ? mpSampleGenerator->IndexOfModulationSet(mpSet.Get()) : -1;
}

TSample* TSampleModulationMatrixSetView::ReferenceSample() const {
  const TSampleModulationMatrixSetScrollerView* page = mpPage.Get();
  if (const TSampleNavigatorView* pane = page ? page->SampleNavigatorView() : nullptr) {
    return pane->SelectedRowSample();
  }
  return mpSampleGenerator->SelectedSample();
}

bool TSampleModulationMatrixSetView::IsAssignedToSet() const {
  const TSample* sample = ReferenceSample();
  return sample && const_cast<TSample*>(sample)->ModulationSetIndex().Value() == SetIndex();
}

void TSampleModulationMatrixSetView::AssignSamplesToSet(bool) {
  const TSampleModulationMatrixSetScrollerView* page = mpPage.Get();
  TList<TSample*> samples;
  if (const TSampleNavigatorView* pane = page ? page->SampleNavigatorView() : nullptr) {
    samples = pane->SelectedSamples();
  } else if (TSample* sample = mpSampleGenerator->SelectedSample()) {
    samples.Append(sample);
  }
  const int index = SetIndex();
  for (TSample* sample : samples) sample->ModulationSetIndex().SetValue(index);
}

bool TSampleModulationMatrixSetView::IsSelectedSet() const {
  return mpSampleGenerator->SelectedModulationSetIndex() == SetIndex();
}

void TSampleModulationMatrixSetView::SelectSet(bool value) {
  if (value) mpSampleGenerator->SetSelectedModulationSetIndex(SetIndex());
}

bool TSampleModulationMatrixSetView::OnMouseDown(int32_t, int32_t, int32_t) {
  SelectSet(true);
  return false;
}

void TSampleModulationMatrixSetView::OnResized() { mpRow->SetSize(Width(), Height()); }

// ---- page

TSampleModulationMatrixSetScrollerView::TSampleModulationMatrixSetScrollerView(
    TInstrumentSampleGenerator* generator)
    : TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarWhenNeeded),
      mpSampleGenerator(generator),
      mpRack(new TRackContentView(kRackColumn)) {
  SetClipperDrawMode(0);
  SetScrollStep(1, kRowStep);
  SetContentView(mpRack);
  mpRack->AddChild(TPtr<TView>(new TSampleModulationMatrixSetView(this, generator, nullptr)));
  for (int i = 0; i < generator->ModulationSetCount(); ++i) AddSetRow(generator->ModulationSet(i), i);
  generator->ModulationSetAddedObservable().AddObserver(
      this, &TSampleModulationMatrixSetScrollerView::OnSetAdded);
  generator->ModulationSetRemovedObservable().AddObserver(
      this, &TSampleModulationMatrixSetScrollerView::OnSetRemoved);
  generator->ModulationSetsSwappedObservable().AddObserver(
      this, &TSampleModulationMatrixSetScrollerView::OnSetsSwapped);
}

TSampleModulationMatrixSetScrollerView::~TSampleModulationMatrixSetScrollerView() {
  mpSampleGenerator->ModulationSetAddedObservable().RemoveObserverObject(this);
  mpSampleGenerator->ModulationSetRemovedObservable().RemoveObserverObject(this);
  mpSampleGenerator->ModulationSetsSwappedObservable().RemoveObserverObject(this);
}

void TSampleModulationMatrixSetScrollerView::SetSampleNavigatorView(TSampleNavigatorView* view) {
  mpSampleNavigatorView = view;
}

TSampleNavigatorView* TSampleModulationMatrixSetScrollerView::SampleNavigatorView() const {
  return mpSampleNavigatorView.Get();
}

int32_t TSampleModulationMatrixSetScrollerView::RowCount() const {
  return mpRack->Children().Count();
}

TSampleModulationMatrixSetView* TSampleModulationMatrixSetScrollerView::Row(int32_t child) const {
  if (child < 0 || child >= RowCount()) return nullptr;
  return static_cast<TSampleModulationMatrixSetView*>(mpRack->Children()[child].Get());
}

void TSampleModulationMatrixSetScrollerView::AddSetRow(TSampleModulationSet* set, int index) {
  if (index < 0 || index + 1 > RowCount()) return;
  mpRack->InsertChild(
      TPtr<TView>(new TSampleModulationMatrixSetView(this, mpSampleGenerator.Get(), set)), index + 1);
}

void TSampleModulationMatrixSetScrollerView::OnSetAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* set = event ? dynamic_cast<TSampleModulationSet*>(event->Node()) : nullptr;
  if (kind == kNotifyAfterChange && set) AddSetRow(set, event->Index());
}

void TSampleModulationMatrixSetScrollerView::OnSetRemoved(TObservable* sender,
                                                          TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !event) return;
  if (TView* row = SetRow(event->Index())) mpRack->RemoveChild(row);
}

void TSampleModulationMatrixSetScrollerView::OnSetsSwapped(TObservable* sender,
                                                           TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) return;
  TView* first = SetRow(event->First());
  TView* second = SetRow(event->Second());
  if (first && second) mpRack->SwapChildren(first, second);
}

int32_t TSampleModulationMatrixSetScrollerView::SetDropIndexAt(int32_t y) const {
  const int32_t count = RowCount();
  for (int32_t j = 1; j < count; ++j) {
    const TRect rect = Row(j)->AbsoluteRect();
    if (y >= rect.mY && y < rect.mY + rect.mHeight) return j - 1;
  }
  if (count > 1 && y > Row(count - 1)->AbsoluteRect().mY) return count - 1;
  return 0;
}

void TSampleModulationMatrixSetScrollerView::SetSetDropIndex(int32_t index) {
  if (index == mSetDropIndex) return;
  mSetDropIndex = index;
  Invalidate();
}

bool TSampleModulationMatrixSetScrollerView::CanAcceptDrop(int32_t, int32_t, TDragContent* content,
                                                           int32_t) {
  return dynamic_cast<TSampleModulationSetDragContent*>(content) != nullptr;
}

void TSampleModulationMatrixSetScrollerView::OnDragOver(int32_t, int32_t y, TDragContent* content) {
  if (dynamic_cast<TSampleModulationSetDragContent*>(content)) SetSetDropIndex(SetDropIndexAt(y));
}

void TSampleModulationMatrixSetScrollerView::OnDrop(int32_t, int32_t, TDragContent* content,
                                                    int32_t flags) {
  const auto* dragged = dynamic_cast<TSampleModulationSetDragContent*>(content);
  const int c = mSetDropIndex;
  TInstrumentSampleGenerator& generator = *mpSampleGenerator;
  if (!dragged || !dragged->Set() || c < 0 || c > generator.ModulationSetCount()) return;
  const int i = generator.IndexOfModulationSet(dragged->Set());
  if (i < 0) return;
  if (flags == kDragCopy) {
    generator.DuplicateModulationSet(i, c);
    generator.SetSelectedModulationSetIndex(c);
  } else if (flags == kDragMove && i < c) {
    for (int k = i; k <= c - 2; ++k) generator.SwapModulationSets(k, k + 1);
    generator.SetSelectedModulationSetIndex(c - 1);
  } else if (flags == kDragMove && i >= c) {
    for (int k = i - 1; k >= c; --k) generator.SwapModulationSets(k, k + 1);
    generator.SetSelectedModulationSetIndex(c);
  }
}

void TSampleModulationMatrixSetScrollerView::OnDragDropped(TDragContent*, int32_t) {
  SetSetDropIndex(-1);
}

void TSampleModulationMatrixSetScrollerView::OnDragCancelled(TDragContent*) { SetSetDropIndex(-1); }

}  // namespace velmora
