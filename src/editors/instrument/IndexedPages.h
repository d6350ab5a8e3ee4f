#pragma once

#include <utility>

#include "document/nodes/DocumentList.h"
#include "foundation/memory/List.h"
#include "gui/views/SwitchableView.h"

namespace velmora {

// The pages of a switchable view kept one per element of a document list,
// at the element's index: the Effects pane's views keep one per instrument
// and one per chain, following the lists' inserts, removes and swaps.
template <typename TPage>
class TIndexedPages {
 public:
  explicit TIndexedPages(TSwitchableView& switcher) : mpSwitcher(&switcher) {}

  const TList<TPtr<TPage>>& List() const { return mPages; }
  int Count() const { return mPages.Count(); }
  TPage* At(int index) const { return index >= 0 && index < Count() ? mPages[index].Get() : nullptr; }

  void Insert(const TPtr<TPage>& page, int index) {
    if (!page || index < 0 || index > Count()) return;
    mPages.Insert(page, index);
    mpSwitcher->AddView(page, index);
  }
  void Remove(int index) {
    const TPtr<TPage> page(At(index));
    if (!page) return;
    mPages.RemoveAt(index);
    mpSwitcher->RemoveView(page.Get());
  }
  void Swap(int a, int b) {
    if (!At(a) || !At(b)) return;
    mpSwitcher->SwapViews(mPages[a].Get(), mPages[b].Get());
    std::swap(mPages[a], mPages[b]);
  }

 private:
  TSwitchableView* mpSwitcher;
  TList<TPtr<TPage>> mPages;
};

}  // namespace velmora
