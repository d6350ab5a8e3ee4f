#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/SizePolicy.h"

namespace velmora {

class TFocusRootView;
class TLinkedViewValueBase;
class TMainFrameView;
class TSurface;
class TColor;

// A rectangle in a window, in a tree whose root is the window's main frame.
// It owns its children, keeps its absolute origin and its rectangle clipped
// by its ancestors, repaints only what was invalidated and routes mouse and
// key events to the view that takes them. GUI role.
class TView : public TGuiEventTarget {
 public:
  TView();
  ~TView() override;

  // ---- hooks and overridable queries (the base does nothing)
  virtual void OnTimer() {}
  virtual bool IsMainFrameView() const { return false; }
  virtual bool ContainsPoint(int32_t x, int32_t y) const;
  virtual bool IsOpaqueInRect(const TRect& rect) const;
  virtual void Draw(TSurface& /*surface*/) {}
  virtual void DrawOverlay(TSurface& /*surface*/) {}
  virtual void Refresh() {}
  virtual void OnAddedToParent() {}
  virtual void OnRemovedFromParent() {}
  virtual void OnAttachedToMainFrame() {}
  virtual void OnChildAdded(TView* /*child*/) {}
  virtual void OnChildRemoved(TView* /*child*/) {}
  virtual void OnChildrenSwapped(TView* /*first*/, TView* /*second*/) {}
  virtual void OnResized() {}
  virtual void OnChildResized(TView* /*child*/) {}
  virtual void OnSizePolicyChanged() {}
  virtual void OnChildSizePolicyChanged(TView* /*child*/) {}
  virtual void AdjustChildSize(TView* /*child*/) {}
  virtual bool AcceptsDragContent(const TDragContent* content) const;
  virtual void OnMoved() {}
  virtual void OnChildMoved(TView* /*child*/) {}
  virtual void OnVisibleRectChanged() {}
  virtual void OnShowStateChanged() {}
  virtual void OnChildVisibilityChanged(TView* /*child*/) {}
  virtual TString ToolTip() const { return TString(); }
  virtual void OnSkinChanged() {}
  virtual void OnClipboardChanged() {}
  virtual void OnFocusChanged(TFocusRootView* /*losing*/, TFocusRootView* /*gaining*/,
                              bool /*focused*/) {}

  // ---- the tree
  void AddChild(const TPtr<TView>& child) { InsertChild(child, mChildren.Count()); }
  void InsertChild(const TPtr<TView>& child, int32_t index);
  // Nothing, and no hook, when the view is no child.
  void RemoveChild(TView* child);
  void SwapChildren(TView* first, TView* second);
  const TList<TPtr<TView>>& Children() const { return mChildren; }
  TView* Parent() const { return mpParent; }
  TView* RootView();
  TMainFrameView* MainFrame() const { return mpMainFrame; }

  // ---- geometry (relative to the parent; absolute = window coordinates)
  void SetPosition(int32_t x, int32_t y);
  void SetPositionPoint(const TPoint& point) { SetPosition(point.mX, point.mY); }
  void SetSize(int32_t width, int32_t height);
  void SetSizeFromSize(const TSurfaceSize& size) { SetSize(size.mWidth, size.mHeight); }
  TPoint Position() const { return mPosition; }
  TPoint AbsoluteOrigin() const { return mAbsoluteOrigin; }
  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  TSurfaceSize Size() const { return TSurfaceSize{mWidth, mHeight}; }
  bool HasSize() const { return mWidth > 0 && mHeight > 0; }
  TRect AbsoluteRect() const {
    return TRect{mAbsoluteOrigin.mX, mAbsoluteOrigin.mY, mWidth, mHeight};
  }
  // The absolute rectangle clipped by every ancestor's; all 0 when empty.
  const TRect& VisibleRect() const { return mVisibleRect; }

  const TPtr<TSizePolicy>& SizePolicy() const { return mpSizePolicy; }
  TLengthPolicy* HorizontalLength() const { return mpSizePolicy->Horizontal().Get(); }
  TLengthPolicy* VerticalLength() const { return mpSizePolicy->Vertical().Get(); }
  void SetSizePolicy(const TPtr<TSizePolicy>& policy);
  void SetLengths(const TPtr<TLengthPolicy>& horizontal, const TPtr<TLengthPolicy>& vertical);

  // ---- show state, invalidation, painting
  void SetVisible(bool visible);
  // The view's own flag.
  bool IsVisible() const { return mVisible; }
  // The view and all its ancestors are visible.
  bool IsShownInTree() const;
  void SetDrawOrder(int32_t order) { mDrawOrder = order; }
  int32_t DrawOrder() const { return mDrawOrder; }
  void Invalidate();
  // In view coordinates.
  void InvalidateRect(const TRect& rect);
  // In window coordinates.
  void InvalidateAbsoluteRect(const TRect& rect);
  // Batches changes into one invalidation of the view at its end.
  class TUpdateLock {
   public:
    explicit TUpdateLock(TView* view);
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

   private:
    TPtr<TView> mpView;
  };
  int32_t UpdateLockCount() const { return mUpdateLockCount; }
  // Paints the view and its subtree within the main frame's paint rectangle.
  void Paint(TSurface& surface);
  // Paints the view whole at the surface's origin as a tree of its own (a
  // snapshot); its parent keeps it meanwhile, so focus and capture stay.
  void PaintDetached(TSurface& surface);
  // Polls the view's links in the order they were added, then Refresh,
  // then the same for each visible child.
  void RefreshRecursive();

  // ---- linked values: the view owns them and deletes them when it dies
  void AddLinkedValue(TLinkedViewValueBase* value);
  // Deletes the link; nothing when the view holds no such link.
  void RemoveLinkedValue(TLinkedViewValueBase* value);

  // ---- timer (one per view, calling OnTimer): a running timer keeps its
  // interval until stopped.
  void StartFrameTimer(int32_t frames);
  void StartMillisecondTimer(int32_t milliseconds);
  void StopTimer();
  bool IsTimerRunning() const;

  // ---- broadcasts over the subtree
  void SkinChangedRecursive();
  void ClipboardChangedRecursive();
  void ShowStateChangedRecursive();
  void AttachedToMainFrameRecursive();

  // ---- input routing and hit tests (absolute points)
  bool HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags) override;
  void UpdateMouseOver(int32_t x, int32_t y, int32_t flags) override;
  bool HandleKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void SetModifierKeys(int32_t mask) override;
  bool IsVisibleAt(int32_t x, int32_t y) override { return mVisible && ContainsPoint(x, y); }
  bool UpdateCursor(int32_t previousCursor) override;
  // Gives up a drag it started and the capture it holds, in the subtree.
  void ReleaseMouseStateRecursive();
  bool IsMouseOver() const;
  bool IsHovered() const { return mHovered; }
  // A button event reached the view since the mouse last entered or left.
  bool WasClicked() const { return mClicked; }
  TView* FindToolTipViewAt(int32_t x, int32_t y);
  TView* FindDropTargetAt(int32_t x, int32_t y, TDragContent* content, int32_t modifiers);
  TView* FindCursorViewAt(int32_t x, int32_t y);

  // ---- keyboard focus
  bool HasFocusFlag() const { return mFocused; }
  void SetFocusFlagRecursive(TFocusRootView* losing, TFocusRootView* gaining, bool focused);
  // The one operation that moves the keyboard focus of a main frame.
  static void SetKeyboardFocus(TFocusRootView* view, bool give);
  TColor SelectionBackColor() const;
  TColor SelectionTextColor() const;

  // ---- tooltips
  void SetToolTip(const TString& text) { mToolTip = text; }
  void SetToolTipCallback(const std::function<TString()>& callback) { mToolTipCallback = callback; }
  TString ToolTipText() const;
  bool HasToolTip() const { return !ToolTipText().IsEmpty(); }

 protected:
  // The root's link to a main frame, kept for the subtree.
  void UpdateMainFrameRecursive();

 private:
  void SetParent(TView* parent);
  bool UpdateAbsoluteOrigin(const TPoint& parentOrigin);
  bool UpdateVisibleRect(const TRect& parentRect, bool force);
  void AddToMainFrame(const TRect& rect);

  TPoint mAbsoluteOrigin;
  TPoint mPosition;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  TPtr<TSizePolicy> mpSizePolicy;
  TRect mVisibleRect;
  bool mVisible = true;
  bool mFocused = false;
  bool mHovered = false;
  bool mClicked = false;
  int32_t mUpdateLockCount = 0;
  int32_t mDrawOrder = 1;
  TMainFrameView* mpMainFrame = nullptr;
  TView* mpParent = nullptr;
  TList<TPtr<TView>> mChildren;
  std::vector<std::unique_ptr<TLinkedViewValueBase>> mLinkedValues;
  TString mToolTip;
  std::function<TString()> mToolTipCallback;
};

// The root of the view's tree when it is a main frame, else null.
TMainFrameView* MainFrameOf(const TView* view);

// Whether the view is `root` or lies below it.
bool IsInSubtree(const TView* view, const TView* root);

}  // namespace velmora
