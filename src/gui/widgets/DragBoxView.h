#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "gui/views/View.h"

namespace velmora {

class TDragBoxView;

// What a drag box offers to grab.
enum TDragBoxHandle : int32_t {
  kDragBoxNoHandle = -1,
  kDragBoxBody = 0,
  kDragBoxLeftEdge = 1,
  kDragBoxRightEdge = 2,
  kDragBoxTopEdge = 3,
  kDragBoxBottomEdge = 4,
};

enum TDragBoxSelection : int32_t {
  kDragBoxCurrent = 0,
  kDragBoxSelected = 1,
  kDragBoxUnselected = 2,
};

// The map editor that holds drag boxes and edits its document from their
// drag reports. GUI role.
class TDragBoxParentContainerView : public TView {
 public:
  // Whether only the current box shows its handles' cursors here.
  virtual bool OnlyCurrentBoxShowsHandleCursors(const TPoint& point) = 0;
  virtual void OnBoxDragBegins(TDragBoxView* box, TDragBoxHandle handle) = 0;
  virtual void OnBoxDragMoves(TDragBoxView* box, TDragBoxHandle handle, int32_t x, int32_t y) = 0;
  virtual void OnBoxDragEnds(TDragBoxView* box) = 0;
};

// One item of a two-dimensional map (a keyzone, a phrase): a filled,
// framed, captioned rectangle whose body moves the item and whose edges
// resize it. The box edits nothing itself: it finds the handle grabbed,
// waits until the pointer really moved, then reports the drag's begin,
// moves and end to its container; a click without movement reports only
// the end. GUI role.
class TDragBoxView : public TView {
 public:
  explicit TDragBoxView(TDragBoxParentContainerView* parent);
  ~TDragBoxView() override;

  // Setters invalidate only on a change.
  bool Editable() const { return mEditable; }
  // Off: no handles, no hits, no cursors, the unselected opacity.
  void SetEditable(bool editable);
  TDragBoxSelection SelectionState() const { return mSelectionState; }
  void SetSelectionState(TDragBoxSelection state);
  const TString& Caption() const { return mCaption; }
  void SetCaption(const TString& caption);
  void SetFillColor(const TColor& color);
  const TColor& FrameColor() const { return mFrameColor; }
  void SetFrameColor(const TColor& color);
  const TColor& TextColor() const { return mTextColor; }
  void SetTextColor(const TColor& color);
  void SetHandleColor(const TColor& color);
  void ShowHandles();
  void HideHandles();
  void SetHandles(const TList<TDragBoxHandle>& handles);
  // The phrase map's fill opacities (0.95, 0.9, 0.65) and margins (left
  // 0, right 1, top and bottom 2).
  void UsePhraseMapOpacities();
  void UsePhraseMapMargins();
  bool IsHighlighted() const { return mHighlighted; }

  // Absolute: the view inset by the margins.
  TRect InnerRect() const;
  // The width of the left and right handles and the height of the top and
  // bottom ones, 0 for kinds not offered.
  TSurfaceSize HandleSizes() const;
  // Edges before the body; where the left and right (top and bottom)
  // zones overlap, a box at its parent's left (top) edge answers the right
  // (bottom) one.
  TDragBoxHandle HitHandle(int32_t x, int32_t y) const;
  bool HitsHandle(int32_t x, int32_t y) const;
  bool HitsBody(int32_t x, int32_t y) const;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnMoved() override;
  void OnShowStateChanged() override;

  // Cursor ids: 15 move, 19 left and right, 18 up and down; -1 for none.
  virtual int32_t CursorForHandle(TDragBoxHandle handle) const;
  virtual void DrawFill(TSurface& surface);
  virtual void DrawFrame(TSurface& surface);
  virtual void DrawCaption(TSurface& surface);
  virtual void DrawHandles(TSurface& surface);

 private:
  bool Offers(TDragBoxHandle handle) const { return mHandles.Contains(handle); }
  float FillOpacity() const;
  void UpdateHandleCursor(int32_t x, int32_t y);
  void SetHighlighted(bool highlighted);

  bool mEditable = true;
  bool mHighlighted = false;
  TDragBoxHandle mDraggedHandle = kDragBoxNoHandle;
  TList<TDragBoxHandle> mHandles;
  bool mShowHandles = true;
  TDragBoxSelection mSelectionState = kDragBoxUnselected;
  TString mCaption;
  TColor mFillColor;
  TColor mFrameColor;
  TColor mTextColor;
  TColor mHandleColor;
  float mCurrentOpacity = 0.85f;
  float mSelectedOpacity = 0.65f;
  float mUnselectedOpacity = 0.35f;
  int32_t mTopMargin = 1;
  int32_t mRightMargin = 1;
  int32_t mBottomMargin = 1;
  int32_t mLeftMargin = 1;
  bool mDragStarted = false;
  TWeakPtr<TDragBoxParentContainerView> mParent;
};

}  // namespace velmora
