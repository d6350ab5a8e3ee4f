#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListView.h"
#include "editors/instrument/IndexedPages.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicRowLayoutView;
class TFocusRootView;
class TResizeSeparator;
class TSampleEffectsView;
class TSampleFilterDeviceChain;
class TSwitchableView;
class TVelmoraInstrument;
class TVelmoraSong;

// The full chain editor of one sample FX chain.
class TSampleEffectChainView : public TFilterDeviceChainView {
 public:
  TSampleEffectChainView(TSampleEffectsView* pane, TSampleFilterDeviceChain* chain);

 private:
  TWeakPtr<TSampleEffectsView> mpSampleEffectsView;
};

// The chain editors of one instrument, one per chain, kept while hidden;
// the selected chain's shows.
class TSampleEffectChainListView : public TView {
 public:
  static constexpr int32_t kDeviceSpacing = 6;

  TSampleEffectChainListView(TVelmoraInstrument* instrument, TSampleEffectsView* pane);
  ~TSampleEffectChainListView() override;

  void AddChainView(TSampleFilterDeviceChain* chain, int index);
  void RemoveChainView(int index) { mChainViews.Remove(index); }
  void SwapChainViews(int a, int b) { mChainViews.Swap(a, b); }
  TSampleEffectChainView* CurrentChainView() const;
  const TList<TPtr<TSampleEffectChainView>>& ChainViews() const { return mChainViews.List(); }
  TSwitchableView& Switcher() const { return *mpChainViews; }

  void Refresh() override;
  void OnResized() override;

 private:
  void OnChainAdded(TObservable* sender, TNotificationKind kind);
  void OnChainRemoved(TObservable* sender, TNotificationKind kind);
  void OnChainsSwapped(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TSwitchableView> mpChainViews;
  TIndexedPages<TSampleEffectChainView> mChainViews;
  int32_t mChainLeftMargin = 0;
  TWeakPtr<TSampleEffectsView> mpSampleEffectsView;
  TWeakPtr<TVelmoraInstrument> mpInstrument;
};

// The lower half of the Effects pane: the device browser ("DSP Chain
// List") beside the chain editor of the selected instrument's selected
// sample FX chain; picked devices are appended to that chain. GUI role.
class TSampleEffectsView : public TView {
 public:
  static constexpr int32_t kMinPagesHeight = 144;

  explicit TSampleEffectsView(TVelmoraSong* song);
  ~TSampleEffectsView() override;

  TSampleEffectChainView* CurrentChainView() const;
  TSampleEffectChainListView* CurrentPage() const;
  const TList<TPtr<TSampleEffectChainListView>>& PageList() const { return mPages.List(); }
  TFilterDeviceListView& DeviceList() const { return *mpDeviceList; }
  TDynamicRowLayoutView& DeviceListRow() const { return *mpDeviceListRow; }
  TResizeSeparator& Separator() const { return *mpSeparator; }
  TView& Root() const;
  // The device list's width; 0 while it is closed.
  int32_t ListWidth() const { return ListWidthValue().Value(); }

  void ScrollToDevice(const TFilterDevice* device);
  TList<TFocusRootView*> FocusRoots() const;
  // A device picked in the browser, appended to the shown chain.
  void InsertChosenDevice(const TFilterDeviceListView::TDeviceChoice& choice);
  void ResizeDeviceList(int32_t delta);

  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnResized() override;

 private:
  void AddInstrumentPage(int index);
  void OnInstrumentAdded(TObservable* sender, TNotificationKind kind);
  void OnInstrumentRemoved(TObservable* sender, TNotificationKind kind);
  void OnInstrumentsSwapped(TObservable* sender, TNotificationKind kind);
  void ApplyListWidth();
  // The song views' preference when the instance has one (it outlives the
  // editor), else the pane's own.
  TObservableBaseType<int>& ListWidthValue() const;
  bool HasSelectedChain() const;

  TPtr<TDynamicRowLayoutView> mpRoot;
  TPtr<TDynamicRowLayoutView> mpDeviceListRow;
  TPtr<TFilterDeviceListView> mpDeviceList;
  TPtr<TResizeSeparator> mpSeparator;
  TPtr<TSwitchableView> mpPages;
  TIndexedPages<TSampleEffectChainListView> mPages;
  TPtr<TVelmoraSong> mpSong;
  // Stands in for the song views' preference where there is none.
  mutable TObservableBaseType<int> mListWidth{200};
};

}  // namespace velmora
