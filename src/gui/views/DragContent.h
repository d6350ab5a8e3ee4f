#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/views/View.h"

namespace velmora {

enum TDragOperation : int32_t {
  kDragMove = 0,
  kDragCopy = 1,
  kDragAlias = 2,
  kDragClone = 3,
};

// What a drag carries: its kind's name, its source view, the view under it
// now, the views that follow the mouse and what it can become. Widgets and
// editors derive the contents they drag.
class TDragContent : public TReferenceCountable, public TWeakReferenceable {
 public:
  // A view that follows the mouse, its top-left corner at the mouse point
  // less the offset. A single image keeps inside the window unless told.
  class TDragImage {
   public:
    TDragImage() = default;
    TDragImage(const TPtr<TView>& view, const TPoint& offset)
        : mView(view), mOffset(offset), mInitialOffset(offset) {}

    TView* View() const { return mView.Get(); }
    TPoint Offset() const { return mOffset; }
    void SetOffset(const TPoint& offset) { mOffset = offset; }
    TPoint InitialOffset() const { return mInitialOffset; }
    bool KeepsInside() const { return mKeepInside; }
    void ClearKeepInside() { mKeepInside = false; }

   private:
    TPtr<TView> mView;
    bool mKeepInside = true;
    TPoint mOffset;
    TPoint mInitialOffset;
  };
  using TDragImages = TList<TDragImage>;

  explicit TDragContent(TView* source) : TDragContent(source, TString(), TDragImages()) {}
  // The images join the source's root view, so they show in the window
  // where the drag starts.
  TDragContent(TView* source, const TString& type, const TDragImages& images);
  // Takes the images off the screen.
  ~TDragContent() override;

  const TString& Type() const { return mType; }
  TView* SourceView() const { return mSource.Get(); }
  TView* TargetView() const { return mTarget.Get(); }
  void SetTargetView(TView* target) { mTarget = target; }
  const TDragImages& DragImages() const { return mDragImages; }
  TDragImages& DragImages() { return mDragImages; }

  virtual bool CanMove() const { return true; }
  virtual bool CanCopy() const { return true; }
  // Dropped only inside its source view: the source stays a candidate
  // when the mouse leaves it, and the drag never changes windows.
  virtual bool StaysInSourceView() const { return false; }

  // In this order: dropped into a view, dropped onto a node or file list,
  // dropped into a layout, can be cloned, may be dropped onto its own
  // source.
  virtual bool CanBeDroppedIntoView() const { return false; }
  virtual bool CanBeDroppedOntoList() const { return false; }
  virtual bool CanBeDroppedIntoLayout() const { return false; }
  virtual bool CanBeCloned() const { return false; }
  virtual bool CanBeDroppedOntoSource() const { return false; }

  // Control copies what can be copied; Shift and Alt change nothing.
  TDragOperation CurrentDragOperation(int32_t keyModifiers) const;

 private:
  TString mType;
  TWeakPtr<TView> mSource;
  TWeakPtr<TView> mTarget;
  TDragImages mDragImages;
};

// The operation of the running drag for the modifiers held now (the polled
// keyboard, so it is right between mouse events too); a move without one.
TDragOperation CurrentDragOperation();

}  // namespace velmora
