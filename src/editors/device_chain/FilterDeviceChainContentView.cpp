#include <algorithm>

#include "editors/device_chain/DspChainKeyBindings.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListView.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/files/Directory.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/DragImages.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

namespace {

// The innermost chain content view under the absolute point, or null.
TFilterDeviceChainContentView* InnermostChainContentAt(TView* view, int32_t x, int32_t y) {
  // An invisible view, or one the point misses, rules out its whole subtree.
  if (!view->IsVisible() || !view->ContainsPoint(x, y)) return nullptr;
  // Children are asked before the view itself, so the deepest chain wins, and the last child is
  // asked first, so a later child wins where two overlap.
  for (int32_t i = int32_t(view->Children().Count()) - 1; i >= 0; --i) {
    if (auto* inner = InnermostChainContentAt(view->Children()[i].Get(), x, y)) return inner;
  }
  return dynamic_cast<TFilterDeviceChainContentView*>(view);
}

// Stands in for a device the view factory made no view for: it never
// shows and takes no room, and keeps the views at the chain's indexes.
class TMissingDeviceView final : public TFilterDeviceView {
 public:
  explicit TMissingDeviceView(TFilterDevice* device) : TFilterDeviceView(device) { SetVisible(false); }
};

bool IsMissingDeviceView(const TFilterDeviceView& view) {
  return dynamic_cast<const TMissingDeviceView*>(&view) != nullptr;
}

bool IsChainDeviceDrag(const TDragContent* content) {
  return content && (content->Type() == TExistingFilterDeviceDragContent::kType ||
                     content->Type() == TNewFilterDeviceDragContent::kType);
}

}  // namespace

void TFilterDeviceDragDestView::Draw(TSurface& surface) {
  surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kSelectionBack), 1.0f);
}

// The drop marker has to be added before any device view, because InsertDeviceView counts on it
// being child 0. Devices already in the chain get their views here, since the observers report
// later changes. The first layout is not animated.
TFilterDeviceChainContentView::TFilterDeviceChainContentView(TFilterDeviceChainView* chainView,
                                                             TFilterDeviceContainer* chain)
    : mpDropMarker(new TFilterDeviceDragDestView()), mChainView(chainView), mpChain(chain) {
  AddChild(mpDropMarker);
  mpDropMarker->SetVisible(false);
  mpChain->DeviceInsertedObservable().AddObserver(
      this, &TFilterDeviceChainContentView::OnDeviceInserted);
  mpChain->DeviceRemovedObservable().AddObserver(this,
                                                 &TFilterDeviceChainContentView::OnDeviceRemoved);
  mpChain->DeviceMovedObservable().AddObserver(this,
                                               &TFilterDeviceChainContentView::OnDevicesSwapped);
  for (int i = 0; i < mpChain->DeviceCount(); ++i) InsertDeviceView(mpChain->Device(i), i);
  Layout(false);
  // The timer runs for the view's whole life; OnTimer returns at once unless a device drag is over
  // this chain.
  StartMillisecondTimer(kAutoScrollMs);
}

// The chain is shared and may live on after this view, so the observers must go before the view
// does.
TFilterDeviceChainContentView::~TFilterDeviceChainContentView() {
  StopTimer();
  mpChain->DeviceInsertedObservable().RemoveObserverObject(this);
  mpChain->DeviceRemovedObservable().RemoveObserverObject(this);
  mpChain->DeviceMovedObservable().RemoveObserverObject(this);
}

// ---- settings

void TFilterDeviceChainContentView::HideFixedFirstDevice() {
  if (!mShowFixedDevice) return;
  mShowFixedDevice = false;
  // Layout leaves the fixed device's visibility alone, so it has to be hidden here, together with
  // its post view.
  if (HasFixedDevice() && !mDeviceViews.IsEmpty()) mDeviceViews[0]->SetVisible(false);
  if (mpPostView) mpPostView->SetVisible(false);
  Layout(false);
}

void TFilterDeviceChainContentView::EnableLayoutOptionA() {
  if (mEmptyHint) return;
  mEmptyHint = true;
  Layout(false);
}

// Changes the minimum width in Layout: the strip shrinks to its devices instead of filling the
// visible area.
void TFilterDeviceChainContentView::EnableLayoutOptionB() {
  if (mSizeToContent) return;
  mSizeToContent = true;
  Layout(false);
}

void TFilterDeviceChainContentView::SetDeviceSpacing(int32_t spacing) {
  if (mDeviceSpacing == spacing) return;
  mDeviceSpacing = spacing;
  Layout(false);
}

void TFilterDeviceChainContentView::ClearTopMargin() {
  if (mTopMargin == 0) return;
  mTopMargin = 0;
  Layout(false);
}

void TFilterDeviceChainContentView::SetLeftMargin(int32_t margin) {
  if (mLeftMargin == margin) return;
  mLeftMargin = margin;
  Layout(false);
}

// ---- queries

TFilterDeviceView* TFilterDeviceChainContentView::DeviceViewOf(const TFilterDevice* device) const {
  for (const TPtr<TFilterDeviceView>& view : mDeviceViews) {
    if (view->Device() == device) return IsMissingDeviceView(*view) ? nullptr : view.Get();
  }
  return nullptr;
}

bool TFilterDeviceChainContentView::HasFixedDevice() const {
  return mpChain->DeviceCount() > 0 && mpChain->IsFixedDevice(mpChain->Device(0));
}

bool TFilterDeviceChainContentView::IsNestedChain() const {
  return TFilterDeviceContainer::FindOwnerDeviceContainer(mpChain.Get()) != nullptr;
}

// Hidden views count as absent: a chain whose devices are all filtered out by the chain view shows
// the hint too. A fixed first device suppresses it while it is shown.
bool TFilterDeviceChainContentView::ShowsEmptyHint() const {
  if (!mEmptyHint) return false;
  if (HasFixedDevice() && mShowFixedDevice) return false;
  for (const TPtr<TFilterDeviceView>& view : mDeviceViews) {
    if (view->IsVisible()) return false;
  }
  return true;
}

// Turns a point into the chain index at which a dropped device would go. Take two 100 wide views
// at 10 and 120 without a fixed device. At cx 150 the first ends at 110 and is passed, giving 1;
// the second has its middle at 170, so the index stays 1. At cx 180 the point is beyond that
// middle and the index becomes 2.
TFilterDeviceChainContentView::TDropPosition TFilterDeviceChainContentView::DropPositionAt(
    int32_t x, int32_t y) const {
  if (!ContainsPoint(x, y)) return TDropPosition{};
  TDropPosition position{mpChain->DeviceCount(), false};
  const int32_t cx = x - AbsoluteOrigin().mX;
  TView* root = const_cast<TFilterDeviceChainContentView*>(this);
  for (int32_t i = 0; i < int32_t(mDeviceViews.Count()); ++i) {
    TFilterDeviceView& view = *mDeviceViews[i];
    if (!view.IsVisible()) continue;
    // The position a view is sliding towards is used, not where it is drawn now, so the answer
    // does not waver while an animation runs.
    const int32_t left = view.TargetPosition().mX;
    if (left + view.Width() < cx) {
      position.mIndex = i + 1;
      continue;
    }
    position.mIndex = i;
    TFilterDeviceChainContentView* inner = InnermostChainContentAt(root, x, y);
    if (inner == this) {
      if (cx >= left + view.Width() / 2) position.mIndex = i + 1;
      break;
    }
    // The point belongs to a chain inside this device. The flag makes CanAcceptDrop refuse the
    // drop and Layout leave out the marker.
    if (inner) position.mOverNestedChain = true;
  }
  const int32_t first = mpChain->HasFixedFirstDevice() ? 1 : 0;
  // Nothing may go before a fixed first device, so index 0 becomes 1 there. The inner min keeps
  // the lower bound from exceeding the upper one when the chain is empty, as std::clamp requires.
  position.mIndex = std::clamp(position.mIndex, std::min(first, mpChain->DeviceCount()),
                               mpChain->DeviceCount());
  return position;
}

// ---- chain events

void TFilterDeviceChainContentView::InsertDeviceView(TFilterDevice* device, int32_t index) {
  const TFilterDeviceViewFactory* factory = TFilterDeviceViewFactory::Instance();
  TPtr<TFilterDeviceView> view(factory ? factory->CreateView(device) : nullptr);
  if (!view) view = new TMissingDeviceView(device);
  index = std::clamp(index, 0, int32_t(mDeviceViews.Count()));
  mDeviceViews.Insert(view, index);
  // The drop marker is the first child.
  InsertChild(view, index + 1);
  // A starting point only: the callers run Layout next, and an animated one slides the view from
  // here to its place.
  view->SetPosition(mLeftMargin, mTopMargin);
  if (mpChain->IsFixedDevice(device)) {
    if (!mShowFixedDevice) view->SetVisible(false);
    // The fixed device has a second view, which Layout places after all others. It is added as the
    // last child, so the rule that device view i is child i + 1 still holds.
    mpPostView = factory ? factory->CreateMixerView(device) : nullptr;
    if (mpPostView) {
      mpPostView->SetVisible(mShowFixedDevice);
      mpPostView->SetPosition(mLeftMargin, mTopMargin);
      AddChild(mpPostView);
    }
  }
}

void TFilterDeviceChainContentView::RemoveDeviceView(int32_t index) {
  if (index < 0 || index >= int32_t(mDeviceViews.Count())) return;
  // This reference keeps the view alive once the list and the parent have let go of it; its device
  // is still compared below.
  const TPtr<TFilterDeviceView> view = mDeviceViews[index];
  mDeviceViews.RemoveAt(index);
  RemoveChild(view.Get());
  // The post view belongs to the fixed first device and must leave with it.
  if (index == 0 && mpPostView && mpPostView->Device() == view->Device()) {
    RemoveChild(mpPostView.Get());
    mpPostView = nullptr;
  }
}

void TFilterDeviceChainContentView::OnDeviceInserted(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* device = event ? dynamic_cast<TFilterDevice*>(event->Node()) : nullptr;
  if (kind != kNotifyAfterChange || !device) return;
  // The hint state is taken before the views change. Layout compares just its own start and end,
  // so it would miss a change made by the insertion itself.
  const bool hint = ShowsEmptyHint();
  const bool hadPostView = mpPostView.Get() != nullptr;
  InsertDeviceView(device, event->Index());
  // The layout is animated unless this very insertion created the post view. In that case
  // hadPostView is false and mpPostView is set, so everything is put in place directly.
  Layout(hadPostView || !mpPostView);
  UpdateEmptyHint(hint);
}

void TFilterDeviceChainContentView::OnDeviceRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !event) return;
  const bool hint = ShowsEmptyHint();
  RemoveDeviceView(event->Index());
  Layout(true);
  UpdateEmptyHint(hint);
}

void TFilterDeviceChainContentView::OnDevicesSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) return;
  const int32_t count = int32_t(mDeviceViews.Count());
  // Both indexes are checked before use, because they go straight into the list.
  if (event->First() < 0 || event->First() >= count || event->Second() < 0 ||
      event->Second() >= count) {
    return;
  }
  const bool hint = ShowsEmptyHint();
  TFilterDeviceView* first = mDeviceViews[event->First()].Get();
  TFilterDeviceView* second = mDeviceViews[event->Second()].Get();
  // Children and list are swapped together to keep the child order parallel to mDeviceViews.
  SwapChildren(first, second);
  std::swap(mDeviceViews[event->First()], mDeviceViews[event->Second()]);
  Layout(true);
  UpdateEmptyHint(hint);
}

void TFilterDeviceChainContentView::UpdateEmptyHint(bool before) {
  if (before != ShowsEmptyHint()) Invalidate();
}

// ---- layout

bool TFilterDeviceChainContentView::CanSlide() const {
  // Sliding needs a view that is on screen and the visual effects preference switched on;
  // otherwise Layout places the views at once.
  const TGuiPreferenceValues* preferences = TGuiPreferenceValues::Instance();
  return Parent() && IsShownInTree() && MainFrame() && preferences && preferences->VisualEffects();
}

void TFilterDeviceChainContentView::PlaceView(TFilterDeviceView& view, int32_t x, bool slide) {
  const TPoint target{x, mTopMargin};
  if (slide) {
    view.SlideTo(target);
  } else {
    // A slide still under way is ended first, so that the position set next is the one that
    // stands.
    view.FinishSlide();
    view.SetPositionPoint(target);
  }
}

// Walks the strip with x as the next free left edge. With a left margin of 4, a spacing of 2 and
// two 100 wide views, x goes 4, 106, 208; the final correction swaps the trailing spacing for a
// right margin and gives 210. The marker takes up room like a device, so the views behind it move
// aside during a drag.
void TFilterDeviceChainContentView::Layout(bool animate) {
  const bool hint = ShowsEmptyHint();
  TFilterDeviceChainView* chainView = mChainView.Get();
  const bool fixed = HasFixedDevice();
  const bool slides = animate && CanSlide();
  const int32_t count = int32_t(mDeviceViews.Count());
  int32_t x = mLeftMargin;
  bool markerShown = false;
  // The loop runs one step past the last view, so that a drop index equal to the count puts the
  // marker behind the last device but before the post view.
  for (int32_t i = 0; i <= count; ++i) {
    if (i == mDropPosition.mIndex) {
      // An empty nested chain shows no marker, and neither does a chain while the pointer is over
      // one nested in it.
      if (!mDropPosition.mOverNestedChain && (!IsNestedChain() || count > 0)) {
        mpDropMarker->SetPosition(x, mTopMargin + 2);
        markerShown = true;
        x += mpDropMarker->Width() + mDeviceSpacing;
      }
    }
    if (i == count) break;
    TFilterDeviceView& view = *mDeviceViews[i];
    if (!(fixed && i == 0) && !IsMissingDeviceView(view)) {
      view.SetVisible(!chainView || chainView->ShowsDevice(view.Device()));
    }
    if (view.IsVisible()) {
      // A limit of -1 lets all views slide. With a limit of 2, views 0 and 1 may slide, while view
      // 2 and those after it jump to their places.
      PlaceView(view, x, slides && (mSlideLimit == -1 || mSlideLimit > i));
      x += view.Width() + mDeviceSpacing;
    }
    view.UpdateMoveButtons();
  }
  mpDropMarker->SetVisible(markerShown);
  if (mpPostView && mpPostView->IsVisible()) {
    PlaceView(*mpPostView, x, slides && mSlideLimit == -1);
    mpPostView->UpdateMoveButtons();
    x += mpPostView->Width() + mDeviceSpacing;
  }
  // If x has not moved, nothing was placed and there is no trailing spacing to replace.
  if (x != mLeftMargin) x += mLeftMargin - mDeviceSpacing;
  if (mSizeToContent && ShowsEmptyHint()) x = std::max(x, kEmptyHintMinWidth);
  // Outside the size-to-content mode the strip fills at least the visible area, so the empty part
  // beside the devices still takes drops and clicks.
  const int32_t minimum = mSizeToContent ? 2 * mDeviceSpacing : VisibleAreaRect().mWidth;
  const int32_t width = std::max(x, minimum);
  int32_t height = Height();
  // The first layout has no height to keep and starts from a fixed one; later layouts keep the
  // current height.
  if (!HasSize()) height = 146;
  SetSize(width, height);
  // The chain view is told after SetSize, so it finds the new size in place.
  if (chainView) chainView->OnContentLaidOut();
  UpdateEmptyHint(hint);
}

void TFilterDeviceChainContentView::OnChildResized(TView* child) {
  auto* view = dynamic_cast<TFilterDeviceView*>(child);
  if (!view) return;
  const int32_t index = int32_t(mDeviceViews.IndexOf(TPtr<TFilterDeviceView>(view)));
  const int32_t limit = mSlideLimit;
  // The resized view and those after it must follow its edge without lag, so sliding is limited to
  // the views before it. The post view is not in the list: the limit is then the count, which lets
  // the device views slide but places the post view directly.
  mSlideLimit = index == -1 ? int32_t(mDeviceViews.Count()) : index;
  Layout(true);
  // Restored rather than reset to -1, so a resize arriving during another one leaves the outer
  // limit intact.
  mSlideLimit = limit;
}

TSurfaceSize TFilterDeviceChainContentView::ConstrainedSize(const TSurfaceSize& requested) const {
  const TRect visible = VisibleAreaRect();
  const TFilterDeviceView* last = nullptr;
  if (mpPostView && mpPostView->IsVisible()) {
    last = mpPostView.Get();
  } else {
    // The strip runs from left to right, so the last visible view alone fixes the right edge; a
    // visible post view is always behind the devices.
    for (const TPtr<TFilterDeviceView>& view : mDeviceViews) {
      if (view->IsVisible()) last = view.Get();
    }
  }
  if (!last) {
    return visible.IsEmpty() ? requested : TSurfaceSize{visible.mWidth, visible.mHeight};
  }
  // The target position already includes the left margin, so adding the margin once more makes the
  // right one. With a margin of 4, a last view at 106 and 100 wide gives 210, as in Layout.
  int32_t width = mLeftMargin + last->TargetPosition().mX + last->Width();
  // The marker can stand behind the last view, and the strip must not cut it off.
  if (mpDropMarker->IsVisible()) {
    width = std::max(width, mpDropMarker->Position().mX + mpDropMarker->Width());
  }
  width = std::max(width, visible.mWidth);
  return TSurfaceSize{width, last->Height() + 2 * mTopMargin};
}

void TFilterDeviceChainContentView::Draw(TSurface& surface) {
  if (!ShowsEmptyHint() || Width() < kEmptyHintMinWidth) return;
  const TRect visible = VisibleRect();
  DrawSkinText(surface, visible, TString(u"Drop devices here"), 2,
               MainThemeColor(TSkinColors::kBodyFont), TFontRole::kBold);
}

// ---- scrolling

void TFilterDeviceChainContentView::ScrollToDeviceView(const TFilterDevice* device, bool force) {
  TScrollerView* scroller = Scroller();
  const TFilterDeviceView* view = DeviceViewOf(device);
  if (!scroller || !HasSize() || !IsLargerThanVisibleArea() || !view) return;
  const TRect visible = VisibleAreaRect();
  const int32_t left = view->TargetPosition().mX;
  const int32_t offset = ScrollOffset().mX;
  // A device already wholly in view causes no scrolling unless the caller forces it.
  if (!force && left >= offset && left + view->Width() <= offset + visible.mWidth) return;
  // Centres the device: with 400 visible, a view at 600 that is 100 wide gives 600 - 150 = 450.
  // One at 50 gives -100, which the max below turns into 0.
  const int32_t target =
      std::min(left - (visible.mWidth - view->Width()) / 2, Width() - view->Width());
  scroller->SetHorizontalOffset(std::max(0, target), false);
}

void TFilterDeviceChainContentView::BeginRenameOf(const TFilterDevice* device) {
  if (TFilterDeviceView* view = DeviceViewOf(device)) view->BeginRename();
}

// ---- drag and drop

bool TFilterDeviceChainContentView::IsDeviceContent(const TDragContent* content) const {
  return IsChainDeviceDrag(content);
}

TFilterDevice* TFilterDeviceChainContentView::DeviceOfContent(const TDragContent* content) const {
  if (const auto* existing = dynamic_cast<const TExistingFilterDeviceDragContent*>(content)) {
    return existing->Device();
  }
  if (const auto* made = dynamic_cast<const TNewFilterDeviceDragContent*>(content)) {
    return made->Device();
  }
  return nullptr;
}

// Returns the first dragged file whose name fits one of the chain's preset patterns, ignoring
// case. The folder part is stripped first so that it cannot match. An empty result means that
// nothing can be loaded.
TString TFilterDeviceChainContentView::FirstLoadableFile(const TDragContent* content) const {
  const auto* files = dynamic_cast<const TFileDragContent*>(content);
  if (!files) return TString();
  const TStringList patterns = mpChain->PresetFileWildcards();
  for (const TString& path : files->Files()) {
    const TString name = ExtractFileName(path);
    for (const TString& pattern : patterns) {
      if (!pattern.IsEmpty() && name.MatchesWildcardNoCase(pattern)) return path;
    }
  }
  return TString();
}

bool TFilterDeviceChainContentView::CanAcceptDrop(int32_t x, int32_t y, TDragContent* content,
                                                  int32_t /*flags*/) {
  // A point over a nested chain is refused here, since the drop is meant for the inner chain.
  if (!content || DropPositionAt(x, y).mOverNestedChain) return false;
  if (IsDeviceContent(content)) {
    const TFilterDevice* device = DeviceOfContent(content);
    return device && mpChain->AcceptsDevice(device);
  }
  return !FirstLoadableFile(content).IsEmpty();
}

void TFilterDeviceChainContentView::SetDropPosition(const TDropPosition& position) {
  // Drag moves come in often; without this check each would run a full layout even when the marker
  // stays put.
  if (position == mDropPosition) return;
  mDropPosition = position;
  Layout(true);
}

void TFilterDeviceChainContentView::ResetDropPosition() { SetDropPosition(TDropPosition{}); }

void TFilterDeviceChainContentView::OnDragOver(int32_t x, int32_t y, TDragContent* content) {
  // Remembered so that OnTimer scrolls for a drag that has been over this chain, not for one
  // elsewhere.
  mEnteredDrag = content;
  if (IsDeviceContent(content)) {
    SetDropPosition(DropPositionAt(x, y));
  } else {
    // A dropped file is loaded as a preset of the whole chain, so there is no insertion place to
    // mark.
    ResetDropPosition();
  }
}

void TFilterDeviceChainContentView::OnDragEnter(int32_t /*x*/, int32_t /*y*/,
                                                TDragContent* /*content*/) {
  mDragOver = true;
  Invalidate();
}

void TFilterDeviceChainContentView::OnDragLeave(int32_t x, int32_t y, TDragContent* content) {
  // A device moved out keeps its marker so the strip shows where it came
  // from, unless it was new or the chain sits inside another one.
  if ((content && content->Type() == TNewFilterDeviceDragContent::kType) || IsNestedChain()) {
    // Assigned directly instead of through SetDropPosition, because one layout follows below in
    // either case.
    mDropPosition = TDropPosition{};
  } else {
    mDropPosition = DropPositionAt(x, y);
  }
  mDragOver = false;
  Layout(true);
  Invalidate();
}

void TFilterDeviceChainContentView::OnDragDropped(TDragContent* /*content*/, int32_t /*flags*/) {
  ResetDropPosition();
  // ResetDropPosition skips its layout when the position was already the default, so this call
  // makes sure one runs.
  Layout(true);
}

void TFilterDeviceChainContentView::OnDragCancelled(TDragContent* /*content*/) {
  ResetDropPosition();
  Layout(true);
}

void TFilterDeviceChainContentView::OnDrop(int32_t x, int32_t y, TDragContent* content,
                                           int32_t flags) {
  // Inserting, moving or loading devices can rebuild the surrounding views; this reference keeps
  // the object alive for the member writes at the end.
  const TPtr<TView> keep(this);
  // Read before the chain changes, while the positions still match what the user sees.
  const int32_t index = DropPositionAt(x, y).mIndex;
  TFilterDeviceChainView* chainView = mChainView.Get();
  if (chainView && index != -1) {
    if (const auto* made = dynamic_cast<const TNewFilterDeviceDragContent*>(content)) {
      chainView->DropNewDevice(made->Device(), made->PresetReference(), index);
    } else if (const auto* existing =
                   dynamic_cast<const TExistingFilterDeviceDragContent*>(content)) {
      chainView->DropExistingDevice(existing->Device(), index, flags);
    } else if (const TString path = FirstLoadableFile(content); !path.IsEmpty()) {
      // The index is not used here: a preset file concerns the chain as a whole.
      mpChain->LoadPreset(path);
    }
  }
  mDragOver = false;
  mDropPosition = TDropPosition{};
  Layout(true);
}

void TFilterDeviceChainContentView::OnTimer() {
  const TPtr<TDragContent> drag(DragContent());
  // The running drag must be the one last seen over this view, and it must carry a device; file
  // drags do not scroll the strip.
  if (!drag || drag.Get() != mEnteredDrag.Get() || !IsDeviceContent(drag.Get())) return;
  if (!IsShownInTree() || !MainFrame() || IsNestedChain()) return;
  const TPoint mouse = LastMousePoint();
  // Away from the edges nothing scrolls and the drop position stands.
  if (!ScrollHorizontallyNearEdge(mouse.mX, kAutoScrollEdge, kAutoScrollStep)) return;
  // Scrolling moves the devices under a resting mouse, and no drag move reports that, so the drop
  // position is worked out again.
  SetDropPosition(DropPositionAt(mouse.mX, mouse.mY));
}

// ---- the chain's menu

TFilterDeviceView* TFilterDeviceChainContentView::DeviceViewLeftOf(const TPoint& point) const {
  const int32_t cx = point.mX - AbsoluteOrigin().mX;
  const int32_t cy = point.mY - AbsoluteOrigin().mY;
  // The post view stands furthest right, so it is tested first; a device to its left would
  // otherwise be found too.
  if (mpPostView && mpPostView->IsVisible() && cx > mpPostView->TargetPosition().mX &&
      cy > mpPostView->TargetPosition().mY) {
    return mpPostView.Get();
  }
  TFilterDeviceView* found = nullptr;
  // A click on the fixed first device finds no view here, so it leads to the chain's own menu.
  const int32_t first = HasFixedDevice() ? 1 : 0;
  for (int32_t i = first; i < int32_t(mDeviceViews.Count()); ++i) {
    TFilterDeviceView* view = mDeviceViews[i].Get();
    // Just the left and top edges are compared, so a later match replaces an earlier one and a
    // click in a gap picks the device before it. With views at 10 and 120, cx 115 gives the first.
    if (view->IsVisible() && view->TargetPosition().mX < cx && view->TargetPosition().mY < cy) {
      found = view;
    }
  }
  return found;
}

// One device can yield several entries: itself if it is a favourite, plus one for each favourite
// preset. A favourite with two such presets gives three.
void TFilterDeviceChainContentView::RebuildFavourites() {
  mFavourites.ReleaseAll();
  const TFilterDeviceChainView* chainView = mChainView.Get();
  const TFilterDeviceListView* browser = chainView ? chainView->DeviceBrowser() : nullptr;
  const TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!browser || !factory) return;
  for (const TFilterDeviceFactory::TDeviceInfo& record :
       factory->DeviceInfosOfCategory(browser->CategoryPath())) {
    if (record.mIsFavourite) {
      TFilterDeviceFactory::TDeviceInfo entry = record;
      entry.mAlias = record.mAlias.IsEmpty() ? record.mDisplayName : record.mAlias;
      // InsertFavourite applies the first preset it finds, so the entry for the plain device must
      // carry none.
      entry.mPresets.ClearCount();
      mFavourites.Append(entry);
    }
    for (const TFilterDeviceFactory::TDeviceInfo::TPresetInfo& preset : record.mFavouritePresets) {
      TFilterDeviceFactory::TDeviceInfo entry = record;
      const TString shortName = record.mFamily.IsEmpty() ? record.mDisplayName : record.mFamily;
      entry.mAlias = shortName + TString(u" > ") + preset.mPresetName;
      entry.mPresets.ClearCount();
      // Exactly one preset is left in the entry, the one InsertFavourite will apply.
      entry.mPresets.Append(preset);
      mFavourites.Append(entry);
    }
  }
}

void TFilterDeviceChainContentView::InsertFavourite(const TFilterDeviceFactory::TDeviceInfo& record) {
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!factory) return;
  const TPtr<TFilterDevice> device = factory->CreateDevice(record.mCategory, record.mDisplayName, false);
  // The chain may refuse the device; testing before insertion leaves the chain and its selection
  // untouched.
  if (!device || !mpChain->AcceptsDevice(device.Get())) return;
  if (!record.mPresets.IsEmpty()) {
    const TFilterDeviceFactory::TDeviceInfo::TPresetInfo& preset = record.mPresets[0];
    // The preset is applied before insertion, so the chain's observers see the device with its
    // settings already in place.
    device->ApplyPresetByName(TFilterDevice::TPresetInfo{preset.mLibraryName, preset.mPresetName, {}});
  }
  const int32_t selected = mpChain->SelectedDeviceIndex();
  // The new device goes right behind the selected one: with index 2 selected it lands at 3. With
  // no selection it goes to the end.
  mpChain->InsertDevice(device.Get(), selected == -1 ? mpChain->DeviceCount() : selected + 1);
  mpChain->SelectDevice(device.Get());
  ScrollToDeviceView(device.Get(), false);
}

TMenuEntry::TEntries TFilterDeviceChainContentView::ContextMenuEntries(bool deviceSelected) {
  // The commands may run after this view is gone, so they hold a weak pointer and do nothing once
  // it is null. The chain view is checked in the same way.
  const TWeakPtr<TFilterDeviceChainContentView> weak(this);
  const auto onChain = [weak](void (TFilterDeviceChainView::*command)()) {
    return [weak, command] {
      if (TFilterDeviceChainContentView* view = weak.Get()) {
        if (TFilterDeviceChainView* chainView = view->mChainView.Get()) (chainView->*command)();
      }
    };
  };
  // The callbacks below keep a reference to the chain, not to this view, so they can be asked even
  // when the view has gone.
  const TPtr<TFilterDeviceContainer> chain = mpChain;
  const auto hasUserDevices = [chain] { return !chain->HasNoUserDevices(); };
  const auto canPasteChain = [chain] { return chain->CanPasteDeviceChain(); };
  TMenuEntry::TEntries entries;
  if (!mFavourites.IsEmpty()) {
    TMenuEntry::TEntries favourites;
    for (const TFilterDeviceFactory::TDeviceInfo& record : mFavourites) {
      // Sub-menus come by ":"; the blank after it is no part of a caption.
      TString caption = NormalizeGroupPath(record.mAlias);
      caption.ReplaceAll(TString(u": "), TString(u":"));
      favourites.Append(NewMenuEntry(caption, [weak, record] {
        if (TFilterDeviceChainContentView* view = weak.Get()) view->InsertFavourite(record);
      }));
    }
    TMenuEntry::InsertByPath(favourites, u':');
    TPtr<TMenuEntry> sub = TMenuEntry::ConstructSubMenu(favourites);
    sub->SetCaption(TString(u"Add Favorites"));
    sub->mSeparatorAbove = true;
    entries.Append(sub);
  }
  TMenuEntry::TEntries chainEntries;
  // Entries show the keys their "DSP Chain" commands have now.
  const auto add = [&](const char16_t* caption, void (TFilterDeviceChainView::*command)(),
                       TDspChainCommand key, const TMenuEntry::TStateCallback& enabled,
                       bool group) {
    TPtr<TMenuEntry> entry = NewMenuEntry(TString(caption), onChain(command), group);
    entry->SetFunctionHandler(DspChainKeyHandler(key));
    // An entry without a callback, such as "Load...", keeps its default state.
    if (enabled) entry->SetEnabledCallback(enabled);
    chainEntries.Append(entry);
  };
  add(u"Cut", &TFilterDeviceChainView::CutDeviceChain, kCutDeviceChain, hasUserDevices, false);
  add(u"Copy", &TFilterDeviceChainView::CopyDeviceChain, kCopyDeviceChain, hasUserDevices, false);
  add(u"Paste", &TFilterDeviceChainView::PasteDeviceChain, kPasteDeviceChain, canPasteChain, false);
  add(u"Append", &TFilterDeviceChainView::AppendDeviceChain, kAppendDeviceChain, canPasteChain,
      false);
  add(u"Delete", &TFilterDeviceChainView::DeleteDeviceChain, kDeleteDeviceChain, hasUserDevices,
      false);
  // This entry is left out altogether where the chain cannot be combined, instead of being shown
  // greyed.
  if (mpChain->CanCombineIntoKovvel()) {
    add(u"Combine into Kovvel", &TFilterDeviceChainView::CombineDevicesIntoKovvel,
        kCombineDevicesIntoKovvel, hasUserDevices, true);
  }
  add(u"Load...", &TFilterDeviceChainView::LoadDeviceChain, kLoadDspChain, nullptr, true);
  add(u"Save As...", &TFilterDeviceChainView::SaveDeviceChain, kSaveDspChain, hasUserDevices,
      false);
  TPtr<TMenuEntry> chainMenu = TMenuEntry::ConstructSubMenu(chainEntries);
  chainMenu->SetCaption(mPresetTypeName);
  chainMenu->mSeparatorAbove = true;
  entries.Append(chainMenu);
  // These entries concern the chain as a whole, so they are added when the click met no device.
  // "Paste" is inserted at index 0 and so stands above the favourites and the chain's sub-menu.
  if (!deviceSelected) {
    TPtr<TMenuEntry> paste = NewMenuEntry(TString(u"Paste"), onChain(&TFilterDeviceChainView::PasteDevice));
    paste->SetEnabledCallback([chain] { return chain->CanPasteDevice(); });
    paste->SetFunctionHandler(DspChainKeyHandler(kPasteDevice));
    entries.Insert(paste, 0);
    TPtr<TMenuEntry> minimize = NewMenuEntry(TString(u"Minimize All"),
                                             onChain(&TFilterDeviceChainView::MinimizeAll), true);
    minimize->SetFunctionHandler(DspChainKeyHandler(kMinimizeAll));
    entries.Append(minimize);
    TPtr<TMenuEntry> maximize =
        NewMenuEntry(TString(u"Maximize All"), onChain(&TFilterDeviceChainView::MaximizeAll));
    maximize->SetFunctionHandler(DspChainKeyHandler(kMaximizeAll));
    entries.Append(maximize);
  }
  return entries;
}

void TFilterDeviceChainContentView::ShowContextMenu(const TPoint& point) {
  // Selecting a device notifies others, which could release this view before the menu is built.
  const TPtr<TView> keep(this);
  TFilterDeviceView* view = DeviceViewLeftOf(point);
  // The selection comes first because the menu's commands work on the selected device; a click
  // beside all devices clears it.
  mpChain->SelectDevice(view ? view->Device() : nullptr);
  // Must precede ContextMenuEntries, which builds the favourites sub-menu from this list.
  RebuildFavourites();
  if (view) {
    view->ShowContextMenu(point, ContextMenuEntries(true));
    return;
  }
  // Named by the chain kind, so scripting tools' entries join it.
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, mPresetTypeName, ContextMenuEntries(false), point, true));
}

bool TFilterDeviceChainContentView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  // The later clicks of a multiple click are left unhandled, so the menu opens once.
  if (IsRepeatedClick(flags)) return false;
  ShowContextMenu(TPoint{x, y});
  return true;
}

}  // namespace velmora
