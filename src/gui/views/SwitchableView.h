#pragma once

#include <cstdint>

#include "gui/views/View.h"

namespace velmora {

// Pages of which exactly one shows, at the view's own size; the others are
// hidden. Every page is also a child, at its index in the page list.
// GUI role.
class TSwitchableView : public TView {
 public:
  // Index -1 appends. The page starts hidden.
  void AddView(const TPtr<TView>& view, int32_t index = -1);
  // Nothing for the current page or a view that is no page.
  void SetCurrentView(TView* view);
  void SwapViews(TView* first, TView* second);
  // Removing the current page leaves none current.
  void RemoveView(TView* view);

  TView* CurrentView() const { return mpCurrentView.Get(); }
  const TList<TPtr<TView>>& Views() const { return mViews; }

  void OnResized() override;

 private:
  int32_t IndexOfView(TView* view) const;
  void FitToView(TView& page);

  TList<TPtr<TView>> mViews;
  TPtr<TView> mpCurrentView;
};

}  // namespace velmora
