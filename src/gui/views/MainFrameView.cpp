/*
 * Runs the root of a window's view tree, between the platform window and the views below. Dirty
 * rectangles gather until a draw call swaps them out, paints them and reports them. A key goes to
 * the focused root first, then to the bindings of this window or of the main window, and stops at
 * the first that handles it. Losing the window focus stores the focused root and gaining it takes
 * that root back, so both calls work on the same two weak pointers. The free functions at the end
 * choose the view a key command acts on.
 */
#include "gui/views/MainFrameView.h"

#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "foundation/system/Colour.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/Window.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

namespace {

bool IsOpenTransient(const TPtr<TWindow>& window) {
  return window && window->IsTransient() && window->HasHandle();
}

bool AskBindings(TWindow* window, TKeyBindingScope scope, const TKeyboardKey& key, int32_t released,
                 bool repeat) {
  // A null window or bindings of another class count as not handled, so the key can go on to the
  // next taker.
  auto* bindings = window ? dynamic_cast<TKeyboardBindings*>(window->KeyBindings()) : nullptr;
  return bindings && bindings->HandleKey(scope, key, released != 0, repeat);
}

// Forwards by 1, backwards by -1.
void MoveFocusInTabOrder(TMainFrameView& frame, int step) {
  TList<TFocusRootView*> listed;
  frame.TabOrder(listed);
  // A hidden root cannot hold the keys.
  TList<TFocusRootView*> order;
  for (TFocusRootView* root : listed) {
    if (root && root->IsShownInTree()) order.Append(root);
  }
  if (order.IsEmpty()) return;
  const int n = order.Count();
  for (int i = 0; i < n; ++i) {
    if (HasKeyboardFocus(order[i])) {
      // Adding n keeps the index from going negative: with n = 3, a step back from i = 0 gives (0
      // - 1 + 3) % 3 = 2, the last root.
      GrabKeyboardFocus(order[(i + step + n) % n]);
      return;
    }
  }
  GrabKeyboardFocus(step > 0 ? order.First() : order.Last());
}

}  // namespace

TMainFrameView::TMainFrameView() { UpdateMainFrameRecursive(); }

TMainFrameView::~TMainFrameView() = default;

// ---- windows

void TMainFrameView::AttachToWindow(TViewWindow* window) {
  // Set before the hook, so an override of OnAttachedToWindow already finds its window through
  // Window().
  mWindow = window;
  OnAttachedToWindow();
}

void TMainFrameView::DetachFromWindow(TMainFrameView* replacing) {
  // Here the hook comes first, while Window() still answers the window being left.
  OnDetachedFromWindow(replacing);
  mWindow = nullptr;
}

// The position plays no part: one open transient child window is enough.
bool TMainFrameView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  TViewWindow* window = Window();
  if (!window) return false;
  for (const TPtr<TWindow>& child : window->ChildWindows()) {
    if (IsOpenTransient(child)) return true;
  }
  return false;
}

bool TMainFrameView::OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // Notes the windows open at the press; OnMouseUp closes them. The references are weak because a
  // window may be gone before the release.
  mTransientWindows.ClearCount();
  if (TViewWindow* window = Window()) {
    for (const TPtr<TWindow>& child : window->ChildWindows()) {
      if (IsOpenTransient(child)) mTransientWindows.Append(TWeakPtr<TWindow>(child.Get()));
    }
  }
  return !mTransientWindows.IsEmpty();
}

bool TMainFrameView::OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (mTransientWindows.IsEmpty()) return false;
  // Works on a copy and empties the member first, so a mouse event that arrives during Destroy
  // cannot change the list being walked or close the same windows again.
  const TList<TWeakPtr<TWindow>> windows = mTransientWindows;
  mTransientWindows.ClearCount();
  for (const TWeakPtr<TWindow>& weak : windows) {
    const TPtr<TWindow> window(weak.Get());
    if (window && window->HasHandle()) window->Destroy();
  }
  return true;
}

void TMainFrameView::DestroyTransientWindows() {
  TViewWindow* window = Window();
  if (!window) return;
  const TPtr<TWindow> keep(window);
  for (const TPtr<TWindow>& child : window->ChildWindows()) {
    if (IsOpenTransient(child)) child->Destroy();
  }
}

void TMainFrameView::EnterMenuLoop() {
  // Destroying windows may drop the last other reference to this frame; the local pointer holds it
  // until the method ends.
  const TPtr<TMainFrameView> keep(this);
  DestroyTransientWindows();
  // A frame whose own window is transient closes with it, and OnEnterMenuLoop is not called.
  if (TViewWindow* window = Window(); window && window->IsTransient()) {
    window->Destroy();
    return;
  }
  OnEnterMenuLoop();
}

void TMainFrameView::AppDeactivated() {
  const TPtr<TMainFrameView> keep(this);
  DestroyTransientWindows();
  OnAppDeactivated();
}

// ---- dirty rectangles

void TMainFrameView::AddDirtyRect(const TRect& rect) {
  if (rect.IsEmpty()) return;
  for (TRect& entry : mDirtyRects) {
    if (RectContainsRect(entry, rect)) return;
    // Only the first entry inside the new rectangle is replaced. Others it covers stay listed
    // until DrawDirtyRects drops them.
    if (RectContainsRect(rect, entry)) {
      entry = rect;
      return;
    }
  }
  mDirtyRects.Append(rect);
}

void TMainFrameView::DrawDirtyRects(TList<TRect>& painted, TSurface& surface) {
  painted.ClearCount();
  if (mDirtyRects.IsEmpty()) return;
  const TPtr<TMainFrameView> keep(this);
  if (mDirtyRects.Count() >= 2) {
    // The product is taken in 64 bits: 50000 by 50000 is 2,500,000,000, more than a signed 32-bit
    // value holds.
    mDirtyRects.Sort([](const TRect& a, const TRect& b) {
      return int64_t(a.mWidth) * a.mHeight > int64_t(b.mWidth) * b.mHeight;
    });
    // Goes from the smallest up, so removing entry i does not shift those still to be checked. Of
    // two equal rectangles the later one goes and the other then has no container left, so one of
    // them stays.
    for (int i = mDirtyRects.Count() - 1; i >= 0; --i) {
      for (int j = 0; j < mDirtyRects.Count(); ++j) {
        if (j != i && RectContainsRect(mDirtyRects[j], mDirtyRects[i])) {
          mDirtyRects.RemoveAt(i);
          break;
        }
      }
    }
  }
  TViewWindow* window = Window();
  const float dim = window ? window->DimFactor() : 1.0f;
  // Painting may invalidate again; those wait for the next frame.
  TList<TRect> rects;
  std::swap(rects, mDirtyRects);
  for (const TRect& rect : rects) {
    mCurrentPaintRect = rect;
    Paint(surface);
    // A factor of 0.75 lays black at 0.25 over what was just painted, so the fill must follow
    // Paint. The clip keeps it to this rectangle and is put back for the next one.
    if (dim < 1.0f) {
      const TRect saved = surface.ClipRect();
      surface.SetClipRect(rect);
      surface.FillRect(rect, TColor(0, 0, 0), 1.0f - dim);
      surface.SetClipRect(saved);
    }
  }
  painted = rects;
  mCurrentPaintRect = TRect{};
}

// ---- keys and focus

bool TMainFrameView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  // Comes before the window check, so the modifier state is updated even in a frame without a
  // window.
  if (key.IsModifierKey()) SetModifierKeys(key.Modifiers());
  TViewWindow* window = Window();
  if (!window) return false;
  const TPtr<TMainFrameView> keep(this);
  const TPtr<TFocusRootView> focused(FocusedView());
  // The focused root's scope in the bindings goes before its own key handler. The frame itself is
  // left out here, as its scope is asked below.
  if (focused && focused.Get() != this) {
    if (AskBindings(window, focused->KeyBindingScope(), key, released, repeat)) return true;
    if (focused->HandleKeyboardEvent(key, released, repeat)) return true;
  }
  auto* bindings = dynamic_cast<TKeyboardBindings*>(window->KeyBindings());
  // Bindings with categories, or a window that is neither main nor top-level, settle the key here,
  // handled or not. Only a main or top-level window without categories falls back to the main
  // window's bindings, in the scope of that window's frame.
  if ((bindings && bindings->CategoryCount() > 0) ||
      (window->WindowKind() != kMainWindowKind && window->WindowKind() != kTopLevelWindowKind)) {
    return AskBindings(window, KeyBindingScope(), key, released, repeat);
  }
  TWindow* mainWindow =
      WindowApplicationHooks().mpMainWindow ? WindowApplicationHooks().mpMainWindow() : nullptr;
  auto* mainViewWindow = dynamic_cast<TViewWindow*>(mainWindow);
  if (mainViewWindow && mainViewWindow->MainFrameView()) {
    return AskBindings(mainWindow, mainViewWindow->MainFrameView()->KeyBindingScope(), key,
                       released, repeat);
  }
  return false;
}

void TMainFrameView::FocusNextFocusRoot() { MoveFocusInTabOrder(*this, 1); }

void TMainFrameView::FocusPreviousFocusRoot() { MoveFocusInTabOrder(*this, -1); }

void TMainFrameView::WindowFocusLost(TWindow* receiving) {
  const TPtr<TMainFrameView> keep(this);
  OnWindowFocusLost();
  const TPtr<TFocusRootView> focused(FocusedView());
  // With nothing focused, the root remembered earlier stays, so a second loss in a row does not
  // forget it.
  if (!focused) return;
  mPreviousFocusRoot = focused.Get();
  // A popup that belongs to this window leaves mFocusedView and the focus flags alone.
  // WindowFocusGained then finds previous and current equal and has no flags to change.
  if (receiving && receiving->WindowKind() == kPopupWindowKind &&
      receiving->FirstNonPopupAncestor() == static_cast<TWindow*>(Window())) {
    return;
  }
  // Cleared before the flags change, so code called from there already sees no focused view.
  mFocusedView = nullptr;
  focused->SetFocusFlagRecursive(focused.Get(), nullptr, false);
  focused->InvalidateFocusFrame();
}

void TMainFrameView::WindowFocusGained() {
  const TPtr<TMainFrameView> keep(this);
  OnWindowFocusGained();
  const TPtr<TFocusRootView> previous(PreviousFocusRoot());
  const TPtr<TFocusRootView> current(FocusedView());
  // A remembered root that has been destroyed reads as null here; the default view then steps in,
  // unless a root is still focused.
  if (previous) {
    mFocusedView = previous.Get();
    mPreviousFocusRoot = nullptr;
    if (previous != current) {
      if (current) {
        current->SetFocusFlagRecursive(current.Get(), previous.Get(), false);
        current->InvalidateFocusFrame();
      }
      previous->SetFocusFlagRecursive(current.Get(), previous.Get(), true);
      previous->InvalidateFocusFrame();
    }
  } else if (!current) {
    const TPtr<TFocusRootView> fallback(DefaultFocusView());
    if (!fallback) return;
    mFocusedView = fallback.Get();
    fallback->SetFocusFlagRecursive(nullptr, fallback.Get(), true);
    fallback->InvalidateFocusFrame();
  }
}

// ---- the targets of key commands

TMainFrameView* KeyCommandFrame() {
  if (auto* active = dynamic_cast<TViewWindow*>(TWindow::ActiveWindow())) {
    if (TMainFrameView* frame = active->MainFrameView()) return frame;
  }
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  auto* main = dynamic_cast<TViewWindow*>(hooks.mpMainWindow ? hooks.mpMainWindow() : nullptr);
  return main ? main->MainFrameView() : nullptr;
}

TView* FindViewUnderPoint(TView* root, const TPoint& point, TViewUnderPoint form,
                          TViewMatch matches) {
  if (!root) return nullptr;
  // The same point is passed down unconverted, so ContainsPoint has to take the same coordinates
  // at every depth.
  const bool takes = root->ContainsPoint(point.mX, point.mY) && matches(root);
  if (takes && form == TViewUnderPoint::kOutermost) return root;
  const TList<TPtr<TView>>& children = root->Children();
  for (int32_t i = children.Count() - 1; i >= 0; --i) {
    TView* child = children[i].Get();
    if (!child->ContainsPoint(point.mX, point.mY)) continue;
    // A child that contains the point but yields no match does not end the search; the sibling
    // before it in the list is tried next.
    if (TView* found = FindViewUnderPoint(child, point, form, matches)) return found;
  }
  return takes ? root : nullptr;
}

TView* KeyCommandTarget(TMainFrameView* frame, TViewUnderPoint form, TViewMatch matches) {
  if (!frame) return nullptr;
  TView* focused = frame->FocusedView();
  // While TMenuEntry::Invoke runs a handler, even a matching focused view is passed over for the
  // one last pressed on.
  if (focused && matches(focused) && !TMenuEntry::IsInvoking()) return focused;
  return FindViewUnderPoint(frame, frame->LastPressPoint(), form, matches);
}

}  // namespace velmora
