/*
 * Shows an instrument's modulation sets as rows of a matrix and turns presses, drags and menu
 * choices into calls on the sample generator, the modulation editor or the matrix view. The page's
 * rack has the None row as child 0, so set index i lies at child i + 1; observers on the generator
 * keep the rack in step with the set list. Rows and cells store no selection, assignment or device
 * state but read it through linked values. Editor, matrix and sample navigator are held weakly and
 * tested before use. A header drag carries its set to the page's OnDrop, which relies on the index
 * stored by OnDragOver.
 */
#include "editors/instrument/modulation/SampleModulationMatrixSetView.h"

#include <cstdlib>

#include "editors/instrument/SampleChainListPage.h"
#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/modulation/SampleModulationMatrixKeyBindings.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/widgets/RackContentView.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

namespace {

constexpr int32_t kSetHeaderDragCursor = 2;
// Where the grid's lines lie in a row: after the header, then after each
// target cell.
constexpr int32_t kHeaderLineX = 114;
// The header line lies at 18 for the lamp plus 96 for the header, 114; one cell of 28 further
// gives 142. These numbers must follow the sizes given to FixedSized in the row's constructor, or
// the grid no longer meets the cells.
constexpr int32_t kFirstCellLineX = 142;

// Shared by the cells and the page's grid, so the dash and inactive marks match the lines. Without
// a skin instance the body font colour stands in.
TColor MatrixLineColor() {
  const TSkin* skin = TSkin::Instance();
  return skin ? skin->BodyShadeColor() : MainThemeColor(TSkinColors::kBodyFont);
}

// The targets that have no effect to show while the set's filter type is 0; CellState marks them
// with kCellNoFilter.
bool IsFilterTargetCell(int target) {
  return target == TInstrumentTypes::kCutoff || target == TInstrumentTypes::kResonance ||
         target == TInstrumentTypes::kDrive;
}

}  // namespace

// ---- drag content

const char16_t* const TSampleModulationSetDragContent::kType = u"SampleModulationSet";

// The content holds its set weakly, so a set deleted during the drag makes Set() null, which
// OnDrop checks before it uses the set.
TSampleModulationSetDragContent::TSampleModulationSetDragContent(TView* source,
                                                                 TSampleModulationSet* set)
    : TDragContent(source, TString(kType), TDragImages()), mpSet(set) {}

// ---- header

TSampleModulationMatrixSetHeaderView::TSampleModulationMatrixSetHeaderView(
    TSampleModulationMatrixSetScrollerView* page, TConstValue<int>* indexValue,
    TValue<TString>* nameValue, TValue<bool>* selectedValue)
    : TSampleDeviceChainHeaderView(indexValue, nameValue, selectedValue), mpPage(page) {
  // The None row passes no index value, so it gets no drag cursor, and OnMouseDrag refuses it by
  // the same test.
  if (indexValue) SetCursor(kSetHeaderDragCursor);
}

bool TSampleModulationMatrixSetHeaderView::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TSampleModulationMatrixSetScrollerView* page = mpPage.Get();
  // A drag starts only while this header holds the mouse capture and the pointer has moved past
  // the threshold, so a plain click still selects the row.
  if (!HasIndexValue() || !page || !HoldsMouseCapture(this) || !DragThresholdPassed(x, y)) {
    return false;
  }
  // The set is looked up through the current index at drag time, so the row found is right even
  // after sets were swapped or inserted.
  const TSampleModulationMatrixSetView* row = page->SetRow(IndexValue());
  if (!row || !row->Set()) return false;
  const TPtr<TDragContent> content(new TSampleModulationSetDragContent(page, row->Set()));
  // Holds a reference to this header until the function returns, since the calls below hand
  // control to other code that could drop the last other one.
  const TPtr<TView> keep(this);
  // The capture is given up before the drag content is set, so the header no longer claims the
  // mouse moves that the drag needs.
  ReleaseMouseCapture(x, y, 0);
  SetDragContent(content.Get());
  return true;
}

// ---- target cell

TSampleModulationTargetOverviewView::TSampleModulationTargetOverviewView(
    TSampleModulationMatrixSetView* row, TSampleModulationView* editor,
    TInstrumentSampleGenerator* generator, TSampleModulationSet* set, int target)
    : mpRow(row), mpEditor(editor), mpSampleGenerator(generator), mpSet(set), mTarget(target) {
  // The cell is built only for rows with a set. The generator and set pointers are used without a
  // null test later, while the editor may be null.
  SetToolTip(ExpandProductMacros(TString(
      u"Indicates if modulation devices are present and activated. Click to change the focus.")));
  // Re-read once per paint pass: target, filter, selection and devices.
  auto* state = new TConstLinkedViewValue<int32_t>(
      this, TLinkedGetter<int32_t>(this, &TSampleModulationTargetOverviewView::CellState));
  // The observer turns a changed state into a repaint, so nothing that alters devices, filter or
  // selection has to know the cells.
  state->AddObserver(this, &TSampleModulationTargetOverviewView::OnStateChanged);
}

TSampleModulationTargetOverviewView::~TSampleModulationTargetOverviewView() = default;

// Builds the bits afresh from the editor, generator and set. A set with one active and one
// bypassed device on this target gives kCellActive | kCellInactive, 2 + 4 = 6; with no device
// there and a filter chosen the result is 0, or 1 when the cell is current.
int32_t TSampleModulationTargetOverviewView::CellState() const {
  int32_t state = 0;
  const TSampleModulationView* editor = mpEditor.Get();
  // Both tests are needed: the editor's target index is the same for every row, so without the set
  // comparison a whole column would show the corners.
  if (editor && editor->CurrentTargetIndex() == mTarget &&
      mpSampleGenerator->SelectedModulationSet() == mpSet.Get()) {
    state |= kCellCurrent;
  }
  for (int i = 0; i < mpSet->DeviceCount(); ++i) {
    const auto* device = dynamic_cast<const TSampleModulationDevice*>(mpSet->Device(i));
    // Devices that are no modulation device, or that modulate another target, leave the state
    // alone.
    if (!device || device->TargetKind() != mTarget) continue;
    state |= device->IsActive() ? kCellActive : kCellInactive;
  }
  if (mpSet->FilterType() == 0 && IsFilterTargetCell(mTarget)) state |= kCellNoFilter;
  return state;
}

void TSampleModulationTargetOverviewView::OnStateChanged(TObservable*, TNotificationKind kind) {
  // Notifications of other kinds are ignored, so the cell repaints once the new state is in place.
  if (kind == kNotifyAfterChange) Invalidate();
}

bool TSampleModulationTargetOverviewView::OnMouseDown(int32_t, int32_t, int32_t) {
  // Only the editor's target changes here; the selected set stays. Without an editor the press is
  // still consumed.
  if (TSampleModulationView* editor = mpEditor.Get()) editor->SetCurrentTarget(mTarget);
  return true;
}

bool TSampleModulationTargetOverviewView::OnRightMouseDown(int32_t x, int32_t y, int32_t flags) {
  // The release opens the row's menu, which acts on the selected set.
  if (TSampleModulationMatrixSetView* row = mpRow.Get()) row->SetRightPress(TPoint{x, y});
  // Returns true like a left press, so the target under the pointer becomes current before the
  // menu appears on release.
  return OnMouseDown(x, y, flags);
}

void TSampleModulationTargetOverviewView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  TRect r = AbsoluteRect();
  // A cell of 28 by 20 shrinks to 24 by 16 here; the filled mark below is then 14 by 6 and the
  // rounded frame around it 16 by 8.
  r = TRect{r.mX + 2, r.mY + 2, r.mWidth - 4, r.mHeight - 4};
  const int32_t state = CellState();
  const TSkin* skin = TSkin::Instance();
  if ((state & kCellCurrent) && skin) skin->DrawFocusCorners(surface, r, SelectionBackColor(), 1.0f);
  const TColor line = MatrixLineColor();
  if (state & (kCellActive | kCellInactive)) {
    // Active wins when both bits are set, so one active device among inactive ones shows the full
    // font colour.
    const TColor color = (state & kCellActive) ? MainThemeColor(TSkinColors::kBodyFont) : line;
    surface.FillRect(TRect{r.mX + 5, r.mY + 5, r.mWidth - 10, r.mHeight - 10}, color, 1.0f);
    surface.DrawRoundedRect(TRect{r.mX + 4, r.mY + 4, r.mWidth - 8, r.mHeight - 8}, color, 1.0f,
                            1.0f, 3.0f, 3.0f, 3.0f, 3.0f);
  }
  if (state & kCellNoFilter) {
    surface.DrawHorizontalLine(TPoint{r.mX, r.mY + r.mHeight / 2}, r.mWidth + 1, line, 1.0f);
  }
}

void TSampleModulationTargetOverviewView::OnFocusChanged(TFocusRootView*, TFocusRootView*, bool) {
  // CellState knows nothing of the focus, so the linked value would not trigger this repaint. Only
  // cells of the selected set can draw the corners, so the others are left alone.
  if (mpSampleGenerator->SelectedModulationSet() == mpSet.Get()) Invalidate();
}

// ---- row

TSampleModulationMatrixSetView::TSampleModulationMatrixSetView(
    TSampleModulationMatrixSetScrollerView* page, TInstrumentSampleGenerator* generator,
    TSampleModulationSet* set)
    : mpRow(new TDynamicRowLayoutView()), mpPage(page), mpSampleGenerator(generator), mpSet(set) {
  mpRow->SetVerticalAlignment(kLayoutAlignCenter);
  // The margin of 3 belongs to the row's height: 20 + 3 is the page's kRowStep of 23, and the
  // lower grid line is drawn inside it.
  mpRow->SetMargins(0, 0, 0, kBottomMargin);
  mpChooser = new TSampleDeviceChainChooserView(new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleModulationMatrixSetView::IsAssignedToSet),
      TLinkedSetter<bool>(this, &TSampleModulationMatrixSetView::AssignSamplesToSet)));
  // With no reference sample there is nothing to assign, so the lamp is disabled.
  mpChooser->SetEnabledCallback([this] { return ReferenceSample() != nullptr; });
  mpChooser->SetToolTip(ExpandProductMacros(
      TString(u"Indicates to which modulation set chain the currently selected sample is assigned "
              u"to. Click to change the assignment.")));
  mpRow->AddChild(FixedSized(mpChooser, 18, kHeight));
  TValue<bool>* selected = new TLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TSampleModulationMatrixSetView::IsSelectedSet),
      TLinkedSetter<bool>(this, &TSampleModulationMatrixSetView::SelectSet));
  if (set) {
    // The index is asked from the generator at each read and not stored, so insertions, removals
    // and swaps need no update of the row.
    TConstValue<int>* index = new TConstLinkedViewValue<int>(
        this, TLinkedGetter<int>(this, &TSampleModulationMatrixSetView::SetIndex));
    mpHeader = new TSampleModulationMatrixSetHeaderView(page, index, &set->NameObservable(), selected);
  } else {
    // Without index and name values the None row's header cannot be dragged and has no set name to
    // edit; it can still be selected.
    mpHeader = new TSampleModulationMatrixSetHeaderView(page, nullptr, nullptr, selected);
  }
  mpRow->AddChild(FixedSized(mpHeader, 96, kHeight));
  if (set) {
    // Without page or matrix the cells get a null editor: they still show devices but never become
    // current.
    TSampleModulationView* editor = page ? page->ModulationEditor() : nullptr;
    for (int target = 0; target < int(mCells.size()); ++target) {
      mCells[size_t(target)] =
          new TSampleModulationTargetOverviewView(this, editor, generator, set, target);
      mpRow->AddChild(FixedSized(mCells[size_t(target)], TSampleModulationTargetOverviewView::kWidth,
                                 kHeight));
    }
  }
  AddChild(mpRow);
  // The size is taken after all children are added, since the minimum size depends on them.
  const TSurfaceSize size = mpRow->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
}

TSampleModulationMatrixSetView::~TSampleModulationMatrixSetView() = default;

int TSampleModulationMatrixSetView::SetIndex() const {
  // The None row gives -1, the same value that samples without a set and a generator without a
  // selected set carry, so the comparisons below need no special case.
  return mpSet ? mpSampleGenerator->IndexOfModulationSet(mpSet.Get()) : -1;
}

TSample* TSampleModulationMatrixSetView::ReferenceSample() const {
  const TSampleModulationMatrixSetScrollerView* page = mpPage.Get();
  if (const TSampleNavigatorView* pane = page ? page->SampleNavigatorView() : nullptr) {
    // A linked pane decides alone: if it has no row sample the result is null, without falling
    // back to the generator's sample.
    return pane->SelectedRowSample();
  }
  return mpSampleGenerator->SelectedSample();
}

bool TSampleModulationMatrixSetView::IsAssignedToSet() const {
  const TSample* sample = ReferenceSample();
  // On the None row this reads as -1 == -1 for a sample without a set, which lights its lamp.
  return sample && const_cast<TSample*>(sample)->ModulationSetIndex().Value() == SetIndex();
}

// The value is ignored, so pressing a lit lamp assigns the same index again and does not clear it.
// Samples lose their set through the None row, whose index is -1. With a linked pane all its
// selected samples are assigned, though the lamp shows just one of them.
void TSampleModulationMatrixSetView::AssignSamplesToSet(bool) {
  const TSampleModulationMatrixSetScrollerView* page = mpPage.Get();
  TList<TSample*> samples;
  if (const TSampleNavigatorView* pane = page ? page->SampleNavigatorView() : nullptr) {
    samples = pane->SelectedSamples();
  } else if (TSample* sample = mpSampleGenerator->SelectedSample()) {
    samples.Append(sample);
  }
  // Read once before the loop, so all samples get the same index whatever their change
  // notifications set off.
  const int index = SetIndex();
  for (TSample* sample : samples) sample->ModulationSetIndex().SetValue(index);
}

bool TSampleModulationMatrixSetView::IsSelectedSet() const {
  return mpSampleGenerator->SelectedModulationSetIndex() == SetIndex();
}

void TSampleModulationMatrixSetView::SelectSet(bool value) {
  // Writing false does nothing: a row stops being selected when another one is selected. The None
  // row writes -1.
  if (value) mpSampleGenerator->SetSelectedModulationSetIndex(SetIndex());
}

TSampleModulationTargetOverviewView* TSampleModulationMatrixSetView::Cell(int target) const {
  return target >= 0 && target < int(mCells.size()) ? mCells[size_t(target)].Get() : nullptr;
}

bool TSampleModulationMatrixSetView::OnMouseDown(int32_t x, int32_t y, int32_t) {
  // The row hears presses before its children: a cell's press picks a
  // target and leaves the selected set alone.
  for (const TPtr<TSampleModulationTargetOverviewView>& cell : mCells) {
    // The None row's cells are all null, hence the test before the hit check.
    if (cell && cell->ContainsPoint(x, y)) return false;
  }
  SelectSet(true);
  // False lets the press go on to the children, so lamp and header still act on it after the set
  // was selected.
  return false;
}

bool TSampleModulationMatrixSetView::OnRightMouseDown(int32_t x, int32_t y, int32_t flags) {
  mRightPress = TPoint{x, y};
  return OnMouseDown(x, y, flags);
}

bool TSampleModulationMatrixSetView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  const TPoint press = mRightPress;
  // Resetting to a far point uses the press up: a later release without its own press, say at 50,
  // 10, lies over 1000 away and opens no menu.
  mRightPress = TPoint{-1000, -1000};
  // For a press at 100, 10 a release at 103, 7 opens the menu, while one at 104, 10 does not. The
  // None row has no set and so no menu.
  if (mpSet && !IsRepeatedClick(flags) && std::abs(x - press.mX) < 4 &&
      std::abs(y - press.mY) < 4) {
    ShowContextMenu(TPoint{x, y});
  }
  return true;
}

TMenuEntry::TEntries TSampleModulationMatrixSetView::ContextMenuEntries() const {
  const TSampleModulationMatrixSetScrollerView* page = mpPage.Get();
  // The entries may outlive the matrix, so they hold it weakly and do nothing once it is gone or
  // when the page never had one.
  const TWeakPtr<TSampleModulationMatrixView> matrix(page ? page->Matrix() : nullptr);
  TMenuEntry::TEntries entries;
  // Each entry shows the key bound to its command's handler.
  const auto add = [&](const char16_t* caption, void (TSampleModulationMatrixView::*command)(),
                       TSampleModulationMatrixCommand keys, bool line) {
    TPtr<TMenuEntry> entry = NewMenuEntry(
        ExpandProductMacros(TString(caption)),
        [matrix, command] {
          if (TSampleModulationMatrixView* view = matrix.Get()) {
            (view->*command)();
          }
        },
        line);
    entry->SetFunctionHandler(SampleModulationMatrixKeyHandler(keys));
    entries.Append(entry);
  };
  using TMatrix = TSampleModulationMatrixView;
  add(u"Cut All Devices", &TMatrix::CutAllDevices, kMatrixCutAllDevices, false);
  add(u"Copy All Devices", &TMatrix::CopyAllDevices, kMatrixCopyAllDevices, false);
  add(u"Paste All Devices", &TMatrix::PasteAllDevices, kMatrixPasteAllDevices, false);
  // Pasting needs a chain of the set's kind on the clipboard.
  const TPtr<TSampleModulationSet> set = mpSet;
  // Index 2 is the paste entry because it is the third one added; keep this line in step if
  // entries are inserted before it. The callback owns a reference to the set, so it stays valid
  // while the menu lives.
  entries[2]->SetEnabledCallback([set] { return set && set->CanPasteDeviceChain(); });
  add(u"Delete All Devices", &TMatrix::DeleteAllDevices, kMatrixDeleteAllDevices, false);
  add(u"Insert New Set", &TMatrix::InsertNewSet, kMatrixInsertNewSet, true);
  add(u"Delete Set", &TMatrix::DeleteSelectedSet, kMatrixDeleteSet, false);
  add(u"Duplicate Set", &TMatrix::DuplicateSelectedSet, kMatrixDuplicateSet, false);
  add(u"Load...", &TMatrix::LoadSet, kMatrixLoadSet, true);
  add(u"Save As...", &TMatrix::SaveSetAs, kMatrixSaveSetAs, false);
  return entries;
}

void TSampleModulationMatrixSetView::ShowContextMenu(const TPoint& point) {
  const TPtr<TContextMenu> menu(new TContextMenu(this, TString(u"Sample Modulation Matrix"),
                                                 ContextMenuEntries(), point, true));
}

// The inner layout does not follow the view by itself, so its size is passed on at each change.
void TSampleModulationMatrixSetView::OnResized() { mpRow->SetSize(Width(), Height()); }

// ---- page

TSampleModulationMatrixSetScrollerView::TSampleModulationMatrixSetScrollerView(
    TInstrumentSampleGenerator* generator, TSampleModulationMatrixView* matrix)
    : TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarWhenNeeded),
      mpMatrix(matrix),
      mpSampleGenerator(generator),
      mpRack(new TRackContentView(kRackColumn)) {
  SetClipperDrawMode(0);
  // One scroll step equals one row, 20 pixels of cells plus 3 of margin.
  SetScrollStep(1, kRowStep);
  SetContentView(mpRack);
  // The None row must go in first, since AddSetRow and SetRow count from it.
  mpRack->AddChild(TPtr<TView>(new TSampleModulationMatrixSetView(this, generator, nullptr)));
  // Existing sets are added in ascending order, because AddSetRow refuses an index that would
  // leave a gap.
  for (int i = 0; i < generator->ModulationSetCount(); ++i) AddSetRow(generator->ModulationSet(i), i);
  generator->ModulationSetAddedObservable().AddObserver(
      this, &TSampleModulationMatrixSetScrollerView::OnSetAdded);
  generator->ModulationSetRemovedObservable().AddObserver(
      this, &TSampleModulationMatrixSetScrollerView::OnSetRemoved);
  generator->ModulationSetsSwappedObservable().AddObserver(
      this, &TSampleModulationMatrixSetScrollerView::OnSetsSwapped);
}

TSampleModulationMatrixSetScrollerView::~TSampleModulationMatrixSetScrollerView() {
  // The observers point to this page and must go before it does. The page's own pointer to the
  // generator keeps that alive until here.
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

TSampleModulationMatrixView* TSampleModulationMatrixSetScrollerView::Matrix() const {
  return mpMatrix.Get();
}

TSampleModulationView* TSampleModulationMatrixSetScrollerView::ModulationEditor() const {
  const TSampleModulationMatrixView* matrix = mpMatrix.Get();
  return matrix ? matrix->ModulationEditor() : nullptr;
}

void TSampleModulationMatrixSetScrollerView::ScrollToSelectedSet() {
  // With no set selected the index is -1, and SetRow(-1) is child 0, the None row.
  ScrollChainListRowIntoView(*this, *mpRack, SetRow(mpSampleGenerator->SelectedModulationSetIndex()),
                             kRowStep);
}

int32_t TSampleModulationMatrixSetScrollerView::RowCount() const {
  return mpRack->Children().Count();
}

TSampleModulationMatrixSetView* TSampleModulationMatrixSetScrollerView::Row(int32_t child) const {
  if (child < 0 || child >= RowCount()) return nullptr;
  // The cast is unchecked, so the rack may hold nothing but set views.
  return static_cast<TSampleModulationMatrixSetView*>(mpRack->Children()[child].Get());
}

void TSampleModulationMatrixSetScrollerView::AddSetRow(TSampleModulationSet* set, int index) {
  // With the None row and two sets RowCount() is 3: index 2 is accepted and appends at child 3,
  // index 3 is refused.
  if (index < 0 || index + 1 > RowCount()) return;
  mpRack->InsertChild(
      TPtr<TView>(new TSampleModulationMatrixSetView(this, mpSampleGenerator.Get(), set)), index + 1);
}

void TSampleModulationMatrixSetScrollerView::OnSetAdded(TObservable* sender, TNotificationKind kind) {
  // The event object is itself the notification's sender and carries the node and its index; any
  // other sender gives null and is ignored.
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* set = event ? dynamic_cast<TSampleModulationSet*>(event->Node()) : nullptr;
  if (kind == kNotifyAfterChange && set) AddSetRow(set, event->Index());
}

void TSampleModulationMatrixSetScrollerView::OnSetRemoved(TObservable* sender,
                                                          TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !event) return;
  // The set has already left the generator, so its row is found by the index in the event and not
  // by asking for the set's index.
  if (TView* row = SetRow(event->Index())) mpRack->RemoveChild(row);
}

void TSampleModulationMatrixSetScrollerView::OnSetsSwapped(TObservable* sender,
                                                           TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) return;
  TView* first = SetRow(event->First());
  TView* second = SetRow(event->Second());
  // Moving the existing views keeps the rows and their state. If either row is missing the rack
  // stays as it is.
  if (first && second) mpRack->SwapChildren(first, second);
}

int32_t TSampleModulationMatrixSetScrollerView::SetDropIndexAt(int32_t y) const {
  return ChainListDropIndexAt(*mpRack, y);
}

void TSampleModulationMatrixSetScrollerView::SetSetDropIndex(int32_t index) {
  // A drag reports many moves within the same gap; only a new index causes a repaint.
  if (index == mSetDropIndex) return;
  mSetDropIndex = index;
  Invalidate();
}

bool TSampleModulationMatrixSetScrollerView::CanAcceptDrop(int32_t, int32_t, TDragContent* content,
                                                           int32_t) {
  // Accepts by type alone, whichever page the set came from; OnDrop then ignores a set its own
  // generator does not hold.
  return dynamic_cast<TSampleModulationSetDragContent*>(content) != nullptr;
}

void TSampleModulationMatrixSetScrollerView::OnDragOver(int32_t, int32_t y, TDragContent* content) {
  if (dynamic_cast<TSampleModulationSetDragContent*>(content)) SetSetDropIndex(SetDropIndexAt(y));
}

void TSampleModulationMatrixSetScrollerView::OnDrop(int32_t, int32_t, TDragContent* content,
                                                    int32_t flags) {
  const auto* dragged = dynamic_cast<TSampleModulationSetDragContent*>(content);
  // The drop uses the index the last OnDragOver stored, not the drop's coordinates, so it must not
  // be reset before this runs. It names a gap between sets: with three sets 0 to 3 are valid, 3
  // being after the last, and -1 means none.
  const int c = mSetDropIndex;
  TInstrumentSampleGenerator& generator = *mpSampleGenerator;
  if (!dragged || !dragged->Set() || c < 0 || c > generator.ModulationSetCount()) return;
  // A negative index means the set is not in this generator, for example one dragged from another
  // instrument's page.
  const int i = generator.IndexOfModulationSet(dragged->Set());
  if (i < 0) return;
  // The helper works on indices and reaches the generator through these three callbacks. The rack
  // is not touched here; its rows follow from the generator's added and swapped notifications.
  DropChainListEntry(
      i, c, flags, true, [&](int from, int to) { generator.DuplicateModulationSet(from, to); },
      [&](int a, int b) { generator.SwapModulationSets(a, b); },
      [&](int index) { generator.SetSelectedModulationSetIndex(index); });
}

void TSampleModulationMatrixSetScrollerView::OnDragDropped(TDragContent*, int32_t) {
  // Clears the drop bar once the drag is over, as a cancelled drag does.
  SetSetDropIndex(-1);
}

void TSampleModulationMatrixSetScrollerView::OnDragCancelled(TDragContent*) { SetSetDropIndex(-1); }

void TSampleModulationMatrixSetScrollerView::Draw(TSurface& surface) {
  TScrollerView::Draw(surface);
  const TColor line = MatrixLineColor();
  const int32_t count = RowCount();
  for (int32_t j = 0; j < count; ++j) {
    const TRect r = Row(j)->AbsoluteRect();
    surface.DrawVerticalLine(TPoint{r.mX + kHeaderLineX, r.mY - 1}, r.mHeight, line, 1.0f);
    // The None row has no cells, so it draws just the outer line, k = 5, at 142 + 5 * 28 = 282.
    // Set rows draw all six, each at the right edge of a cell.
    for (int k = j == 0 ? 5 : 0; k < 6; ++k) {
      const int32_t x = r.mX + kFirstCellLineX + TSampleModulationTargetOverviewView::kWidth * k;
      surface.DrawVerticalLine(TPoint{x, r.mY - 1}, r.mHeight, line, 1.0f);
    }
    if (j == 0) surface.DrawHorizontalLine(TPoint{r.mX, r.mY}, r.mWidth - 4, line, 1.0f);
    // For a row of height 23 at y 100 this line lies at 121, in the margin below the cells, which
    // end at 120.
    surface.DrawHorizontalLine(TPoint{r.mX, r.mY + r.mHeight - 2}, r.mWidth - 4, line, 1.0f);
  }
}

void TSampleModulationMatrixSetScrollerView::DrawOverlay(TSurface& surface) {
  TScrollerView::DrawOverlay(surface);
  // Drawn as an overlay after the base class's own; the index is -1 while no set is dragged over
  // the page.
  DrawChainListDropBar(surface, *mpRack, mSetDropIndex, kHeaderLineX);
}

}  // namespace velmora
