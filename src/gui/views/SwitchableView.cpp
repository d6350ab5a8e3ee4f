/*
 * Keeps a list of pages in step with the view's children and shows the selected one at the view's
 * full size. Only the current page follows a resize; a hidden one may keep an old size until
 * SetCurrentView fits it.
 */
#include "gui/views/SwitchableView.h"

#include <algorithm>

namespace velmora {

int32_t TSwitchableView::IndexOfView(TView* view) const {
  return view ? mViews.IndexOf(TPtr<TView>(view)) : -1;
}

void TSwitchableView::FitToView(TView& page) {
  if (HasSize()) page.SetSize(Width(), Height());
}

void TSwitchableView::AddView(const TPtr<TView>& view, int32_t index) {
  if (!view || IndexOfView(view.Get()) >= 0) return;
  if (index < 0 || index > mViews.Count()) index = mViews.Count();
  mViews.Insert(view, index);
  view->SetVisible(false);
  FitToView(*view);
  InsertChild(view, index);
}

void TSwitchableView::SetCurrentView(TView* view) {
  if (view == mpCurrentView.Get() || IndexOfView(view) < 0) return;
  mpCurrentView = view;
  FitToView(*view);
  view->SetVisible(true);
  // The loop runs over a copy, so a change to mViews while a page is being hidden cannot disturb
  // it. The new page is already visible by now.
  for (const TPtr<TView>& page : TList<TPtr<TView>>(mViews)) {
    if (page.Get() != view) page->SetVisible(false);
  }
}

void TSwitchableView::SwapViews(TView* first, TView* second) {
  const int32_t a = IndexOfView(first);
  const int32_t b = IndexOfView(second);
  if (a < 0 || b < 0 || a == b) return;
  std::swap(mViews[a], mViews[b]);
  SwapChildren(first, second);
}

void TSwitchableView::RemoveView(TView* view) {
  if (IndexOfView(view) < 0) return;
  // Holds the page while both the child list and mViews give up their references.
  const TPtr<TView> keep(view);
  RemoveChild(view);
  mViews.Remove(keep);
  if (mpCurrentView.Get() == view) mpCurrentView.Reset();
}

void TSwitchableView::OnResized() {
  if (mpCurrentView) FitToView(*mpCurrentView);
}

}  // namespace velmora
