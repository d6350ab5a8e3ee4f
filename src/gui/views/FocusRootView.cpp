/*
 * Moves the keyboard focus between the views of one main frame and decides which mouse presses do
 * so. The main frame keeps the focused root and the one before it; grabbing and releasing pick who
 * gains or loses, and TView::SetKeyboardFocus does the writing. Presses arrive through
 * HandleMouseEvent and hiding through OnShowStateChanged. A change also refreshes the focused
 * flags, the focus frame and the input method state.
 */
#include "gui/views/FocusRootView.h"

#include "gui/platform/windows/Window.h"
#include "gui/skins/Skin.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

bool HasKeyboardFocus(const TView* view) {
  TMainFrameView* mainFrame = MainFrameOf(view);
  return mainFrame && view && static_cast<const TView*>(mainFrame->FocusedView()) == view;
}

void GrabKeyboardFocus(TFocusRootView* view) {
  if (view && !HasKeyboardFocus(view)) TView::SetKeyboardFocus(view, true);
}

void ReleaseKeyboardFocus(TFocusRootView* view) {
  if (!view || !HasKeyboardFocus(view)) return;
  TMainFrameView* mainFrame = MainFrameOf(view);
  // Both are read and held before the focus goes, because SetKeyboardFocus may clear the stored
  // previous root. With B focused after A, releasing B returns to A if A is still shown in the
  // same main frame, and otherwise to the default root if that is shown.
  const TPtr<TFocusRootView> previous(mainFrame->PreviousFocusRoot());
  const TPtr<TFocusRootView> fallback(mainFrame->DefaultFocusRoot());
  TView::SetKeyboardFocus(view, false);
  if (previous && previous->IsShownInTree() && MainFrameOf(previous.Get()) == mainFrame) {
    GrabKeyboardFocus(previous.Get());
  } else if (fallback && fallback->IsShownInTree()) {
    GrabKeyboardFocus(fallback.Get());
  }
}

void TView::SetKeyboardFocus(TFocusRootView* view, bool give) {
  if (!view || HasKeyboardFocus(view) == give) return;
  const TPtr<TFocusRootView> keep(view);
  TMainFrameView* mainFrame = MainFrameOf(view);
  if (!mainFrame) return;
  if (give) {
    const TPtr<TFocusRootView> old(mainFrame->FocusedView());
    // Stored before the nested call, which reads it back and clears it again if the old root is
    // hidden or detached. The old root loses its flags while nothing is focused, and only then
    // does the new one become the focused view.
    mainFrame->SetPreviousFocusRoot(old.Get());
    if (old) SetKeyboardFocus(old.Get(), false);
    mainFrame->SetFocusedView(view);
    view->SetFocusFlagRecursive(old.Get(), view, true);
  } else {
    TFocusRootView* previous = mainFrame->PreviousFocusRoot();
    mainFrame->SetFocusedView(nullptr);
    view->SetFocusFlagRecursive(view, previous, false);
  }
  if (TFocusRootView* previous = mainFrame->PreviousFocusRoot()) {
    if (MainFrameOf(previous) == nullptr || !previous->IsShownInTree()) {
      mainFrame->SetPreviousFocusRoot(nullptr);
    }
  }
  view->InvalidateFocusFrame();
  if (TViewWindow* window = mainFrame->Window()) window->UpdateImeState();
}

namespace {

TFocusRootView* DeepestFocusRootAt(TView* view, int32_t x, int32_t y) {
  const TList<TPtr<TView>>& children = view->Children();
  // Later children are tried first, so the last of two overlapping siblings wins. One without a
  // focus root under the point falls through to the earlier ones, then to the view itself.
  for (int i = children.Count() - 1; i >= 0; --i) {
    if (!children[i]->ContainsPoint(x, y)) continue;
    if (TFocusRootView* found = DeepestFocusRootAt(children[i].Get(), x, y)) return found;
  }
  return view->ContainsPoint(x, y) ? dynamic_cast<TFocusRootView*>(view) : nullptr;
}

}  // namespace

TFocusRootView* TFocusRootView::FindFocusRootAt(int32_t x, int32_t y) {
  return DeepestFocusRootAt(this, x, y);
}

bool TFocusRootView::SwallowsFocusClickInChain(int32_t x, int32_t y, int32_t flags) const {
  for (const TView* view = this; view; view = view->Parent()) {
    if (const auto* root = dynamic_cast<const TFocusRootView*>(view)) {
      if (root->SwallowsFocusClick(x, y, flags)) return true;
    }
  }
  return false;
}

bool TFocusRootView::AcceptsFocusAtCentre() const {
  // Halves round down: origin 100 and width 41 test x = 120.
  return WantsFocusOnClick(AbsoluteOrigin().mX + Width() / 2, AbsoluteOrigin().mY + Height() / 2,
                           0);
}

bool TFocusRootView::HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags) {
  if (kind == kMouseMove) return TView::HandleMouseEvent(x, y, kind, flags);
  const TPtr<TFocusRootView> keep(this);
  TMainFrameView* mainFrame = MainFrameOf(this);
  // Double clicks are outside this range and move no focus here.
  const bool press = kind >= kMouseLeftDown && kind <= kMouseMiddleDown;
  const TPtr<TFocusRootView> target(FindFocusRootAt(x, y));
  const TPtr<TFocusRootView> focused(mainFrame ? mainFrame->FocusedView() : nullptr);
  const bool releaseOld =
      press && IsMainFrameView() && focused && focused->LosesFocusOnOutsideClick();
  // If the deepest root under the point already has the focus, neither branch below runs, so an
  // enclosing root cannot take it away.
  const bool targetFocused = target && HasKeyboardFocus(target.Get());
  if (!targetFocused) {
    if (mFocusOnClick == kFocusOnPress && !HasKeyboardFocus(this) && !IsMainFrameView() && press &&
        WantsFocusOnClick(x, y, flags)) {
      SetKeyboardFocus(this, true);
      if (SwallowsFocusClickInChain(x, y, flags)) {
        // The capture sends the drags and the release that follow to the main frame, so the views
        // under a swallowed click do not get its second half.
        SetMouseCapture(mainFrame, x, y, flags);
        return true;
      }
    }
    if (releaseOld && !(target && HasKeyboardFocus(target.Get()))) {
      ReleaseKeyboardFocus(focused.Get());
      if (target && target->SwallowsFocusClickInChain(x, y, flags)) {
        SetMouseCapture(mainFrame, x, y, flags);
        return true;
      }
    }
  }
  return TView::HandleMouseEvent(x, y, kind, flags);
}

void TFocusRootView::OnShowStateChanged() {
  if (!IsShownInTree() && HasKeyboardFocus(this)) ReleaseKeyboardFocus(this);
}

// The skin draws the frame and names the rectangles it covers; both stay
// here, the one place views meet the focus frame.
void TFocusRootView::DrawFocusFrame(TSurface& surface) {
  if (IsMainFrameView() || !HasKeyboardFocus(this)) return;
  if (TSkin* skin = TSkin::Instance()) skin->DrawFocusFrame(surface, FocusFrameRect(), 1.0f);
}

void TFocusRootView::InvalidateFocusFrame() {
  if (!HasSize() || IsMainFrameView()) return;
  TSkin* skin = TSkin::Instance();
  // Without a skin there are no frame rectangles to ask for, so the view itself is repainted.
  if (!skin) {
    Invalidate();
    return;
  }
  for (const TRect& rect : skin->FocusFrameRects(FocusFrameRect())) InvalidateAbsoluteRect(rect);
}

}  // namespace velmora
