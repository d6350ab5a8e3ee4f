/*
 * Keeps the images of a drag in the root view of its source for as long as the content lives, and
 * picks copy or move from the modifier keys.
 */
#include "gui/views/DragContent.h"

#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/GuiEventTarget.h"

namespace velmora {

TDragContent::TDragContent(TView* source, const TString& type, const TDragImages& images)
    : mType(type), mSource(source), mDragImages(images) {
  TView* root = source ? source->RootView() : nullptr;
  // Without a root view the images join no window, but the content still carries its type and
  // source.
  if (!root) return;
  for (const TDragImage& image : mDragImages) {
    if (image.View()) root->AddChild(TPtr<TView>(image.View()));
  }
}

TDragContent::~TDragContent() {
  for (const TDragImage& image : mDragImages) {
    // The parent is looked up afresh, since an image may have left the root.
    TView* view = image.View();
    if (view && view->Parent()) view->Parent()->RemoveChild(view);
  }
}

TDragOperation TDragContent::CurrentDragOperation(int32_t keyModifiers) const {
  return (keyModifiers & kKeyModifierControl) && CanCopy() ? kDragCopy : kDragMove;
}

TDragOperation CurrentDragOperation() {
  const TDragContent* content = DragContent();
  return content ? content->CurrentDragOperation(CurrentModifierMask()) : kDragMove;
}

}  // namespace velmora
