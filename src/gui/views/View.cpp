/*
 * Keeps a window's tree of rectangles: it links children, derives their window coordinates and
 * clipping, gathers dirty rectangles, paints, and routes mouse and keys. A change of parent or
 * position passes down the tree as origins first and visible rectangles second, because the clip
 * is computed from the origin. Invalidation goes straight to the cached main frame pointer, which
 * SetParent keeps current for the whole subtree. Many calls that run widget hooks hold a reference
 * to the view or walk a copy of the child list, since a hook may change the tree.
 */
#include "gui/views/View.h"

#include "foundation/application/TimerDispatcher.h"
#include "foundation/system/Colour.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/DragContent.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

namespace {

// Adding, removing and querying rebuild the callback from the same view and method, so no timer
// handle has to be stored.
TTimerDispatcher::TCallback TimerCallbackOf(TView* view) {
  return TTimerDispatcher::TCallback(view, &TView::OnTimer);
}

}  // namespace

// A view counts as part of its own subtree. A null view or a null root gives false, because the
// loop ends before null is compared; RemoveChild relies on this when nothing has the focus.
bool IsInSubtree(const TView* view, const TView* root) {
  for (; view; view = view->Parent()) {
    if (view == root) return true;
  }
  return false;
}

TView::TView() : mpSizePolicy(new TSizePolicy()) {}

TView::~TView() {
  StopTimer();
  // Links first: widgets holding weak pointers to them read null from here on.
  mLinkedValues.clear();
  // A main frame dying is its own lock and holds no reference to itself.
  TView* locked = mpMainFrame ? static_cast<TView*>(mpMainFrame) : this;
  const TPtr<TView> lockHolder = locked != this ? TPtr<TView>(locked) : TPtr<TView>();
  // While the count is raised, invalidations from the subtree are dropped. The main frame is
  // invalidated once at the end, unless an outer lock still holds it.
  ++locked->mUpdateLockCount;
  mpMainFrame = nullptr;
  SetParent(nullptr);
  // Children can outlive the view through references held elsewhere, and their parent pointer is
  // not counted, so it must be cleared here.
  for (const TPtr<TView>& child : mChildren) {
    child->SetParent(nullptr);
  }
  --locked->mUpdateLockCount;
  if (locked != this && locked->mUpdateLockCount == 0) {
    locked->Invalidate();
  }
}

// ---- the tree

TView* TView::RootView() {
  TView* view = this;
  while (view->mpParent) view = view->mpParent;
  return view;
}

// Walks the real parent links instead of reading the cached pointer, which is what lets
// UpdateMainFrameRecursive use it to find the new value.
TMainFrameView* MainFrameOf(const TView* view) {
  if (!view) return nullptr;
  const TView* root = view;
  while (root->Parent()) root = root->Parent();
  return root->IsMainFrameView() ? static_cast<TMainFrameView*>(const_cast<TView*>(root)) : nullptr;
}

void TView::InsertChild(const TPtr<TView>& child, int32_t index) {
  if (!child || child.Get() == this) return;
  // The old parent drops its reference on removal; this one keeps the child alive until the new
  // list holds it.
  const TPtr<TView> keep = child;
  if (child->mpParent) {
    child->mpParent->RemoveChild(child.Get());
  }
  // Clamped after the removal, as a move within the same parent shortens the list. With three
  // children, moving the first to index 3 leaves two, so the index becomes 2, the end.
  index = std::max(0, std::min(index, mChildren.Count()));
  mChildren.Insert(child, index);
  child->SetParent(this);
  child->OnAddedToParent();
  OnChildAdded(child.Get());
  // The child's subtree takes over this view's focus flag, so keys reach it at once if it was
  // added inside the focused root.
  child->SetFocusFlagRecursive(nullptr, mpMainFrame ? mpMainFrame->FocusedView() : nullptr,
                               mFocused);
  if (child->IsShownInTree()) {
    child->SetModifierKeys(ModifierKeys());
  }
  if (child->HasSize()) {
    InvalidateRect(TRect{child->mPosition.mX, child->mPosition.mY, child->mWidth, child->mHeight});
  }
}

void TView::RemoveChild(TView* child) {
  const int index = mChildren.IndexOf(TPtr<TView>(child));
  if (!child || index < 0) return;
  const TPtr<TView> keep(child);
  if (child->HasSize()) {
    InvalidateRect(TRect{child->mPosition.mX, child->mPosition.mY, child->mWidth, child->mHeight});
  }
  // Drag and capture are given up while the child is still linked, so the release runs with its
  // parent and main frame in place.
  child->ReleaseMouseStateRecursive();
  // A view leaving the tree takes no keys with it: the focus goes back
  // where it came from, never to the leaving subtree.
  if (TMainFrameView* mainFrame = MainFrameOf(this)) {
    if (IsInSubtree(mainFrame->PreviousFocusRoot(), child)) mainFrame->SetPreviousFocusRoot(nullptr);
    if (IsInSubtree(mainFrame->FocusedView(), child)) ReleaseKeyboardFocus(mainFrame->FocusedView());
  }
  child->SetFocusFlagRecursive(nullptr, nullptr, false);
  // This hook still sees the old parent; OnChildRemoved below runs after the link is gone.
  child->OnRemovedFromParent();
  // The index is looked up again because the focus changes and hooks above may have altered the
  // list.
  const int now = mChildren.IndexOf(keep);
  if (now >= 0) mChildren.RemoveAt(now);
  child->SetParent(nullptr);
  OnChildRemoved(child);
}

// Trades only the places in the list, not the positions. The order decides stacking: later
// children are painted later and are asked first for the mouse.
void TView::SwapChildren(TView* first, TView* second) {
  const int a = mChildren.IndexOf(TPtr<TView>(first));
  const int b = mChildren.IndexOf(TPtr<TView>(second));
  if (a < 0 || b < 0) return;
  first->Invalidate();
  second->Invalidate();
  std::swap(mChildren[a], mChildren[b]);
  first->Invalidate();
  second->Invalidate();
  OnChildrenSwapped(first, second);
}

void TView::SetParent(TView* parent) {
  if (parent == mpParent) return;
  mpParent = parent;
  TMainFrameView* oldMainFrame = mpMainFrame;
  UpdateMainFrameRecursive();
  if (parent) {
    const bool changed = UpdateAbsoluteOrigin(parent->mAbsoluteOrigin);
    UpdateVisibleRect(parent->mVisibleRect, changed);
  } else {
    const bool changed = UpdateAbsoluteOrigin(TPoint{0, 0});
    UpdateVisibleRect(TRect{}, changed);
  }
  // The attach hooks run only on arrival in a different main frame. Leaving and coming back counts
  // as an arrival, so PaintDetached on a child in a main frame triggers them again.
  if (mpMainFrame && mpMainFrame != oldMainFrame) {
    AttachedToMainFrameRecursive();
  }
}

void TView::UpdateMainFrameRecursive() {
  TMainFrameView* mainFrame = MainFrameOf(this);
  // An unchanged pointer ends the descent, because the subtree is taken to share it already.
  if (mainFrame == mpMainFrame) return;
  mpMainFrame = mainFrame;
  for (const TPtr<TView>& child : mChildren) child->UpdateMainFrameRecursive();
}

bool TView::UpdateAbsoluteOrigin(const TPoint& parentOrigin) {
  // A root uses its own position and ignores the argument. Below it, a parent origin of (10, 20)
  // and a position of (5, 5) give (15, 25).
  const TPoint origin =
      mpParent ? TPoint{parentOrigin.mX + mPosition.mX, parentOrigin.mY + mPosition.mY} : mPosition;
  if (origin == mAbsoluteOrigin) return false;
  mAbsoluteOrigin = origin;
  for (const TPtr<TView>& child : mChildren) child->UpdateAbsoluteOrigin(origin);
  return true;
}

bool TView::UpdateVisibleRect(const TRect& parentRect, bool force) {
  TRect rect;
  if (HasSize()) {
    if (!mpParent) {
      rect = AbsoluteRect();
    } else if (!parentRect.IsEmpty()) {
      rect = IntersectRects(AbsoluteRect(), parentRect);
    }
  }
  // The force flag carries on when the clip is the same but the origin moved. A view 300 wide,
  // moved from x = -50 to -60 in a parent 100 wide, still shows 0 to 100, yet its children have
  // shifted by 10 and need new rectangles.
  if (rect == mVisibleRect && !force) return false;
  const bool ownChanged = !(rect == mVisibleRect);
  mVisibleRect = rect;
  bool childChanged = false;
  for (const TPtr<TView>& child : mChildren) {
    // The call stands before the || so that each child is updated even after one has reported a
    // change.
    childChanged = child->UpdateVisibleRect(rect, force) || childChanged;
  }
  if (ownChanged) {
    OnVisibleRectChanged();
    return true;
  }
  return childChanged;
}

// ---- geometry

void TView::SetPosition(int32_t x, int32_t y) {
  if (mPosition == TPoint{x, y}) return;
  // Marks the old place dirty; the call at the end marks the new one. Without the first, the
  // view's old image would stay on screen.
  Invalidate();
  mPosition = TPoint{x, y};
  const bool changed = UpdateAbsoluteOrigin(mpParent ? mpParent->mAbsoluteOrigin : TPoint{0, 0});
  UpdateVisibleRect(mpParent ? mpParent->mVisibleRect : TRect{}, changed);
  OnMoved();
  if (mpParent) mpParent->OnChildMoved(this);
  Invalidate();
}

void TView::SetSize(int32_t width, int32_t height) {
  if (width == mWidth && height == mHeight) return;
  Invalidate();
  mWidth = width;
  mHeight = height;
  // The origin does not depend on the size, so nothing is forced: the children's clips change only
  // if this one's does.
  UpdateVisibleRect(mpParent ? mpParent->mVisibleRect : TRect{}, false);
  OnResized();
  if (mpParent) mpParent->OnChildResized(this);
  Invalidate();
}

void TView::SetSizePolicy(const TPtr<TSizePolicy>& policy) {
  // Null is refused, which keeps the policy non-null for HorizontalLength and VerticalLength, as
  // they dereference it unchecked.
  if (!policy || (mpSizePolicy && mpSizePolicy->Equals(*policy))) return;
  mpSizePolicy = policy;
  OnSizePolicyChanged();
  if (mpParent) mpParent->OnChildSizePolicyChanged(this);
}

void TView::SetLengths(const TPtr<TLengthPolicy>& horizontal, const TPtr<TLengthPolicy>& vertical) {
  SetSizePolicy(TPtr<TSizePolicy>(new TSizePolicy(horizontal, vertical)));
}

bool TView::ContainsPoint(int32_t x, int32_t y) const {
  return HasSize() && IsShownInTree() && RectContains(AbsoluteRect(), TPoint{x, y});
}

// The view makes no claim for its own Draw; a single child must cover the whole rectangle. Two
// opaque children, each 50 wide, side by side under a rectangle 100 wide give false.
bool TView::IsOpaqueInRect(const TRect& rect) const {
  for (const TPtr<TView>& child : mChildren) {
    if (child->mVisible && RectContainsRect(child->VisibleRect(), rect) && child->IsOpaqueInRect(rect)) {
      return true;
    }
  }
  return false;
}

bool TView::AcceptsDragContent(const TDragContent* content) const {
  return content && (content->CanBeDroppedIntoView() || content->CanBeDroppedOntoList());
}

// ---- show state, invalidation, painting

bool TView::IsShownInTree() const {
  for (const TView* view = this; view; view = view->mpParent) {
    if (!view->mVisible) return false;
  }
  return true;
}

void TView::SetVisible(bool visible) {
  if (visible == mVisible) return;
  // A view still in its constructor is nobody's yet: holding it here
  // would delete it on return.
  const TPtr<TView> keep(ReferenceCount() > 0 ? this : nullptr);
  // When hiding, this call does the work, since the view still counts as shown; when showing, the
  // one at the end does.
  Invalidate();
  mVisible = visible;
  if (IsShownInTree()) {
    bool hovered = false;
    TViewWindow* window = mpMainFrame ? mpMainFrame->Window() : nullptr;
    TCursor* cursor = TCursor::Instance();
    // The hover state is worked out from the real mouse position, as a view can appear under a
    // mouse that does not move. With the client area at (200, 100) and the mouse at (230, 140),
    // the point tested is (30, 40).
    if (window && cursor && window->Impl()) {
      const TPoint client = window->Impl()->ClientPosition();
      const TPoint mouse = cursor->MousePosition();
      hovered = RectContains(AbsoluteRect(), TPoint{mouse.mX - client.mX, mouse.mY - client.mY});
    }
    mHovered = hovered;
    // A hidden view is skipped by its parent's refresh, so it catches up on its links here.
    RefreshRecursive();
    if (mpMainFrame) SetModifierKeys(mpMainFrame->ModifierKeys());
  } else {
    mHovered = false;
  }
  if (mpParent) mpParent->OnChildVisibilityChanged(this);
  ShowStateChangedRecursive();
  Invalidate();
}

// Callers must have checked that there is a main frame; an empty rectangle is dropped here.
void TView::AddToMainFrame(const TRect& rect) {
  if (!rect.IsEmpty()) mpMainFrame->AddDirtyRect(rect);
}

void TView::Invalidate() {
  // The lock counts consulted are the view's own and the main frame's.
  if (mUpdateLockCount > 0 || !mpMainFrame || mpMainFrame->mUpdateLockCount > 0 || !HasSize() ||
      !IsShownInTree() || mVisibleRect.IsEmpty()) {
    return;
  }
  AddToMainFrame(mVisibleRect);
}

void TView::InvalidateRect(const TRect& rect) {
  InvalidateAbsoluteRect(TRect{rect.mX + mAbsoluteOrigin.mX, rect.mY + mAbsoluteOrigin.mY,
                               rect.mWidth, rect.mHeight});
}

void TView::InvalidateAbsoluteRect(const TRect& rect) {
  if (mUpdateLockCount > 0 || !mpMainFrame || mpMainFrame->mUpdateLockCount > 0 || !HasSize() ||
      !IsShownInTree()) {
    return;
  }
  AddToMainFrame(IntersectRects(rect, mVisibleRect));
}

TView::TUpdateLock::TUpdateLock(TView* view) : mpView(view) {
  if (mpView) ++mpView->mUpdateLockCount;
}

// Nested locks add up, and only the one that brings the count to 0 invalidates. The counted
// pointer keeps the view alive as long as the lock, and a null view is accepted.
TView::TUpdateLock::~TUpdateLock() {
  if (mpView && --mpView->mUpdateLockCount == 0) mpView->Invalidate();
}

void TView::PaintDetached(TSurface& surface) {
  const TPtr<TView> keep(this);
  TView* parent = mpParent;
  const TPoint position = mPosition;
  // Only the upward link is cut. With no main frame, Paint takes the view's own rectangle as the
  // area to paint instead of the frame's current one.
  SetParent(nullptr);
  // A root's origin is its own position, so this must be 0 for the image to start at the surface's
  // corner. The origin and clip are recomputed by hand because SetParent does nothing for a view
  // without a parent.
  mPosition = TPoint{0, 0};
  const bool moved = UpdateAbsoluteOrigin(TPoint{0, 0});
  UpdateVisibleRect(TRect{}, moved);
  Paint(surface);
  mPosition = position;
  if (parent) {
    SetParent(parent);
  } else {
    const bool back = UpdateAbsoluteOrigin(TPoint{0, 0});
    UpdateVisibleRect(TRect{}, back);
  }
}

void TView::Paint(TSurface& surface) {
  if (!mVisible) return;
  const TRect paintRect = mpMainFrame ? mpMainFrame->CurrentPaintRect() : AbsoluteRect();
  const TRect clip = IntersectRects(paintRect, mVisibleRect);
  if (clip.IsEmpty()) return;
  const TRect savedClip = surface.ClipRect();
  surface.SetClipRect(clip);
  const TPtr<TView> keep(this);
  // Order 1 draws the view beneath its children; any other value draws it on top of them.
  if (mDrawOrder == 1) {
    bool covered = false;
    for (const TPtr<TView>& child : mChildren) {
      // The view's own Draw is skipped when one child hides it completely. The test uses the whole
      // paint rectangle, not just this view's clip.
      if (child->mVisible && RectContainsRect(child->VisibleRect(), paintRect) &&
          child->IsOpaqueInRect(paintRect)) {
        covered = true;
        break;
      }
    }
    if (!covered) Draw(surface);
    for (const TPtr<TView>& child : mChildren) {
      if (child->mVisible) child->Paint(surface);
    }
  } else {
    for (const TPtr<TView>& child : mChildren) {
      if (child->mVisible) child->Paint(surface);
    }
    surface.SetClipRect(clip);
    Draw(surface);
  }
  // Set again in case Draw left a different clip, so the overlay has the view's full visible area.
  surface.SetClipRect(clip);
  DrawOverlay(surface);
  surface.SetClipRect(savedClip);
}

void TView::RefreshRecursive() {
  // By index: a widget told of a change may add or remove links.
  for (size_t i = 0; i < mLinkedValues.size(); ++i) {
    mLinkedValues[i]->OnSourceChanged();
  }
  Refresh();
  for (const TPtr<TView>& child : mChildren) {
    if (child->mVisible) child->RefreshRecursive();
  }
}

// The view takes ownership of the raw pointer, so the link must come from new and must not be
// deleted elsewhere.
void TView::AddLinkedValue(TLinkedViewValueBase* value) { mLinkedValues.emplace_back(value); }

void TView::RemoveLinkedValue(TLinkedViewValueBase* value) {
  for (auto it = mLinkedValues.begin(); it != mLinkedValues.end(); ++it) {
    if (it->get() == value) {
      // Out of the list first, so that a widget told of the link's end sees
      // the list without it.
      std::unique_ptr<TLinkedViewValueBase> doomed = std::move(*it);
      mLinkedValues.erase(it);
      return;
    }
  }
}

// A link registers itself while it is being constructed, so creating one is enough to hand it to
// the view, which must not be null.
TLinkedViewValueBase::TLinkedViewValueBase(TView* view) : mpView(view) {
  view->AddLinkedValue(this);
}

// ---- timer

void TView::StartFrameTimer(int32_t frames) {
  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->AddFrameTimer(TimerCallbackOf(this), frames);
  }
}

void TView::StartMillisecondTimer(int32_t milliseconds) {
  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->AddTimer(TimerCallbackOf(this), milliseconds);
  }
}

void TView::StopTimer() {
  if (TTimerDispatcher* timers = TTimerDispatcher::Instance()) {
    timers->RemoveTimer(TimerCallbackOf(this));
  }
}

bool TView::IsTimerRunning() const {
  TTimerDispatcher* timers = TTimerDispatcher::Instance();
  return timers && timers->HasTimer(TimerCallbackOf(const_cast<TView*>(this)));
}

// ---- broadcasts

void TView::SkinChangedRecursive() {
  OnSkinChanged();
  // The copy is made after the hook has run: children the hook adds are still told, and later
  // changes to the list cannot upset the loop.
  for (const TPtr<TView>& child : TList<TPtr<TView>>(mChildren)) child->SkinChangedRecursive();
  Invalidate();
}

void TView::ClipboardChangedRecursive() {
  OnClipboardChanged();
  for (const TPtr<TView>& child : TList<TPtr<TView>>(mChildren)) child->ClipboardChangedRecursive();
}

void TView::ShowStateChangedRecursive() {
  OnShowStateChanged();
  for (const TPtr<TView>& child : TList<TPtr<TView>>(mChildren)) child->ShowStateChangedRecursive();
}

void TView::AttachedToMainFrameRecursive() {
  OnAttachedToMainFrame();
  for (const TPtr<TView>& child : TList<TPtr<TView>>(mChildren)) {
    child->AttachedToMainFrameRecursive();
  }
}

// ---- input routing

bool TView::HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags) {
  const TPtr<TView> keep(this);
  // A capture holder gets the event without any hit test, unless a drag is on or the holder is a
  // view of another main frame.
  if (TGuiEventTarget* holder = MouseCaptureTarget(); holder && !IsDragging()) {
    auto* holderView = dynamic_cast<TView*>(holder);
    if (!holderView || holderView->mpMainFrame == mpMainFrame) {
      const TPtr<TGuiEventTarget> keepHolder(holder);
      // The qualified call skips the override in this class, which would find the same holder
      // again and recurse without end.
      return holder->TGuiEventTarget::HandleMouseEvent(x, y, kind, flags);
    }
  }
  if (!IsVisibleAt(x, y)) return false;
  if (kind >= kMouseLeftDown && kind <= kMouseMiddleDoubleClick) mClicked = true;
  // Gives 1 when a child handled the event, 0 when routing must stop unhandled, and -1 when the
  // view itself may still try. Children are asked from the last to the first, so the topmost comes
  // first.
  const auto routeChildren = [&]() -> int {
    const TList<TPtr<TView>> children = mChildren;
    for (int i = children.Count() - 1; i >= 0; --i) {
      TView* child = children[i].Get();
      if (child->IsVisibleAt(x, y) && child->HandleMouseEvent(x, y, kind, flags)) return 1;
      // A child that took the capture ends the search even if it returned false, so nothing
      // beneath it reacts to the same event.
      if (HoldsMouseCapture(child)) return 0;
    }
    return -1;
  };
  if (EventOrder() == 1) {
    if (TGuiEventTarget::HandleMouseEvent(x, y, kind, flags)) return true;
    return routeChildren() == 1;
  }
  const int routed = routeChildren();
  if (routed >= 0) return routed == 1;
  return TGuiEventTarget::HandleMouseEvent(x, y, kind, flags);
}

void TView::UpdateMouseOver(int32_t x, int32_t y, int32_t flags) {
  if (!mVisible) return;
  const TPtr<TView> keep(this);
  // A view holding the capture counts as inside wherever the mouse is, so it gets no leave during
  // a press and pull.
  const bool inside = ContainsPoint(x, y) || HoldsMouseCapture(this);
  if (inside != mHovered) {
    mClicked = false;
    mHovered = inside;
    if (inside) {
      OnMouseEnter(x, y, flags);
    } else {
      OnMouseLeave(x, y, flags);
    }
  }
  const TList<TPtr<TView>> children = mChildren;
  // Children are visited even when the mouse is outside this view, since those it has just left
  // need their leave call.
  for (const TPtr<TView>& child : children) {
    if (child->mVisible) child->UpdateMouseOver(x, y, flags);
  }
}

bool TView::HandleKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  // The flag is set for the whole focused subtree, so views outside it are passed over here.
  if (!mFocused && !IsMainFrameView()) return false;
  const TPtr<TView> keep(this);
  // The main frame hands keys to the focused root itself; its children
  // would see them twice.
  if (IsMainFrameView()) return OnKeyboardEvent(key, released, repeat);
  const auto routeChildren = [&] {
    const TList<TPtr<TView>> children = mChildren;
    for (int i = children.Count() - 1; i >= 0; --i) {
      if (children[i]->IsShownInTree() && children[i]->HandleKeyboardEvent(key, released, repeat)) {
        return true;
      }
    }
    return false;
  };
  if (EventOrder() == 1) {
    return OnKeyboardEvent(key, released, repeat) || routeChildren();
  }
  return routeChildren() || OnKeyboardEvent(key, released, repeat);
}

void TView::SetModifierKeys(int32_t mask) {
  // Hidden views miss changes of the mask; SetVisible and InsertChild hand them the current one
  // once they are shown.
  if (!mVisible) return;
  TGuiEventTarget::SetModifierKeys(mask);
  for (const TPtr<TView>& child : TList<TPtr<TView>>(mChildren)) {
    if (child->mVisible) child->SetModifierKeys(mask);
  }
}

bool TView::UpdateCursor(int32_t previousCursor) {
  const bool busy =
      ShownCursorId() == TCursor::kEmptyCursor && previousCursor == TCursor::kEmptyCursor;
  if (!HoldsMouseCapture(this) && !IsMouseOver() && !busy) return false;
  // A cursor of -1 means the view has none of its own. The shown cursor then stays, except that an
  // empty one left from before gives way to the default.
  if (Cursor() != -1) {
    ShowCursorId(Cursor());
  } else if (busy) {
    ShowCursorId(TCursor::kDefaultCursor);
  }
  return true;
}

void TView::ReleaseMouseStateRecursive() {
  if (TDragContent* content = DragContent()) {
    // A drag without a source view is cancelled too, not just one this view started.
    if (!content->SourceView() || content->SourceView() == this) CancelDrag();
  }
  if (HoldsMouseCapture(this)) {
    ReleaseMouseCapture(0, 0, 0);
    if (Cursor() != 0) ShowCursorId(TCursor::kDefaultCursor);
  }
  for (const TPtr<TView>& child : TList<TPtr<TView>>(mChildren))
    child->ReleaseMouseStateRecursive();
}

bool TView::IsMouseOver() const {
  if (!IsShownInTree() || !HasSize()) return false;
  if (HoldsMouseCapture(this)) return true;
  if (!mpMainFrame || !mpMainFrame->Window()) return false;
  const TPoint last = mpMainFrame->LastMousePoint();
  // While anything else holds the capture the mouse is over no other view, whatever its last
  // position.
  return !HasMouseCapture() && const_cast<TView*>(this)->IsVisibleAt(last.mX, last.mY);
}

// The deepest view with a tooltip wins, with later children tried first. The starting view is not
// hit-tested itself, so the caller must have done that.
TView* TView::FindToolTipViewAt(int32_t x, int32_t y) {
  for (int i = mChildren.Count() - 1; i >= 0; --i) {
    if (mChildren[i]->ContainsPoint(x, y)) {
      if (TView* found = mChildren[i]->FindToolTipViewAt(x, y)) return found;
    }
  }
  return HasToolTip() ? this : nullptr;
}

TView* TView::FindDropTargetAt(int32_t x, int32_t y, TDragContent* content, int32_t modifiers) {
  const auto takesPart = [&](TView* view) {
    return view->ContainsPoint(x, y) ||
           (content && (content->CanBeDroppedOntoSource() || content->StaysInSourceView()) &&
            content->SourceView() == view);
  };
  if (!takesPart(this)) return nullptr;
  // Unlike the tooltip search, the outer view is asked before its children, so a container that
  // accepts the drop hides those inside it.
  if (CanAcceptDrop(x, y, content, modifiers)) return this;
  for (int i = mChildren.Count() - 1; i >= 0; --i) {
    if (TView* found = mChildren[i]->FindDropTargetAt(x, y, content, modifiers)) return found;
  }
  return nullptr;
}

TView* TView::FindCursorViewAt(int32_t x, int32_t y) {
  if (TGuiEventTarget* holder = MouseCaptureTarget(); holder && !IsDragging()) {
    auto* view = dynamic_cast<TView*>(holder);
    return view && view->mpMainFrame == mpMainFrame && view->IsShownInTree() ? view : nullptr;
  }
  if (!IsShownInTree()) return nullptr;
  for (int i = mChildren.Count() - 1; i >= 0; --i) {
    if (mChildren[i]->ContainsPoint(x, y)) {
      if (TView* found = mChildren[i]->FindCursorViewAt(x, y)) return found;
    }
  }
  return Cursor() != -1 ? this : nullptr;
}

// ---- keyboard focus

void TView::SetFocusFlagRecursive(TFocusRootView* losing, TFocusRootView* gaining, bool focused) {
  const bool isRoot = this == static_cast<TView*>(losing) || this == static_cast<TView*>(gaining);
  // The losing and gaining roots are told even if their flag stays the same, as happens when the
  // focus moves between a root and one nested in it.
  if (mFocused != focused || isRoot) {
    mFocused = focused;
    OnFocusChanged(losing, gaining, focused);
  }
  for (const TPtr<TView>& child : TList<TPtr<TView>>(mChildren)) {
    child->SetFocusFlagRecursive(losing, gaining, focused);
  }
}

TColor TView::SelectionBackColor() const {
  return MainThemeColor(mFocused ? TSkinColors::kSelectionBack : TSkinColors::kStandBySelectionBack);
}

TColor TView::SelectionTextColor() const {
  return MainThemeColor(mFocused ? TSkinColors::kSelectionFont : TSkinColors::kStandBySelectionFont);
}

TString TView::ToolTipText() const {
  // A callback has the last word: if it returns an empty text there is no tooltip, even with a
  // fixed one set.
  if (mToolTipCallback) return mToolTipCallback();
  if (!mToolTip.IsEmpty()) return mToolTip;
  return ToolTip();
}

}  // namespace velmora
