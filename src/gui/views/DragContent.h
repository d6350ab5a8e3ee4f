#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

enum TDragOperation : int32_t {
  kDragMove = 0,
  kDragCopy = 1,
  kDragAlias = 2,
  kDragClone = 3,
};

// What a drag carries: its source view, the view under it now, what it can
// become and the operation the held modifiers ask for. Widgets derive the
// contents they drag.
class TDragContent : public TReferenceCountable {
 public:
  explicit TDragContent(TView* source) : mSource(source) {}

  TView* SourceView() const { return mSource.Get(); }
  TView* TargetView() const { return mTarget.Get(); }
  void SetTargetView(TView* target) { mTarget = target; }

  // In this order: dropped into a view, dropped onto a node or file list,
  // dropped into a layout, can be cloned, may be dropped onto its own
  // source.
  virtual bool CanBeDroppedIntoView() const { return false; }
  virtual bool CanBeDroppedOntoList() const { return false; }
  virtual bool CanBeDroppedIntoLayout() const { return false; }
  virtual bool CanBeCloned() const { return false; }
  virtual bool CanBeDroppedOntoSource() const { return false; }

  // Control copies, Control+Shift makes aliases, else a move.
  virtual TDragOperation CurrentDragOperation(int32_t keyModifiers) const;

 private:
  TWeakPtr<TView> mSource;
  TWeakPtr<TView> mTarget;
};

}  // namespace velmora
