#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/DragContent.h"
#include "gui/views/FocusRootView.h"
#include "editors/instrument/IndexedPages.h"
#include "editors/instrument/effects/SampleEffectsView.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TFilterDevice;
class TInstrumentSampleGenerator;
class TRackContentView;
class TSampleEffectsMixerDeviceChainView;
class TSampleEffectsMixerView;
class TSampleEffectsView;
class TSampleFilterDeviceChain;
class TSampleNavigatorView;
class TSwitchableView;
class TVelmoraSong;

// A sample FX chain dragged by its row's header to another place.
class TSampleFilterDeviceChainDragContent : public TDragContent {
 public:
  static const char16_t* const kType;

  TSampleFilterDeviceChainDragContent(TView* source, TSampleFilterDeviceChain* chain);

  TSampleFilterDeviceChain* Chain() const { return mpChain.Get(); }

 private:
  TWeakPtr<TSampleFilterDeviceChain> mpChain;
};

// The mixer's page of one instrument: the None row, then a row per chain,
// following the chain list; reorders chains by their headers' drags.
class TSampleEffectsMixerDeviceChainScrollerView : public TScrollerView {
 public:
  static constexpr int32_t kRowStep = 23;
  static constexpr int32_t kSendColumnWidth = 114;
  static constexpr int32_t kOutputColumnWidth = 124;

  TSampleEffectsMixerDeviceChainScrollerView(TSampleEffectsMixerView* mixer,
                                             TInstrumentSampleGenerator* generator);
  ~TSampleEffectsMixerDeviceChainScrollerView() override;

  TSampleEffectsMixerView* MixerView() const { return mpMixerView.Get(); }
  TInstrumentSampleGenerator* SampleGenerator() const { return mpSampleGenerator.Get(); }
  TRackContentView& Rack() const { return *mpRack; }
  // Rack children: the None row first.
  int32_t RowCount() const;
  TSampleEffectsMixerDeviceChainView* Row(int32_t child) const;
  TSampleEffectsMixerDeviceChainView* ChainRow(int chainIndex) const { return Row(chainIndex + 1); }

  void AddChainRow(TSampleFilterDeviceChain* chain, int index);
  void RemoveChainRow(int index);
  void SwapChainRows(int a, int b);
  // The chain drop position for an absolute y.
  int32_t ChainDropIndexAt(int32_t y) const;
  void SetChainDropIndex(int32_t index);
  int32_t ChainDropIndex() const { return mChainDropIndex; }
  void ScrollToSelectedChain();

  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragDropped(TDragContent* content, int32_t flags) override;
  void OnDragCancelled(TDragContent* content) override;
  void DrawOverlay(TSurface& surface) override;

 private:
  void OnChainAdded(TObservable* sender, TNotificationKind kind);
  void OnChainRemoved(TObservable* sender, TNotificationKind kind);
  void OnChainsSwapped(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TSampleEffectsMixerView> mpMixerView;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TRackContentView> mpRack;
  int32_t mChainDropIndex = -1;
};

// The upper half of the Effects pane: the selected instrument's sample FX
// chains as rows with their devices, the buttons that insert and delete
// chains, and the commands of the "Sample FX Mixer" bindings. Without
// chains it offers "Create FX Chain". GUI role.
class TSampleEffectsMixerView : public TFocusRootView,
                                public TGloballyAccessible<TSampleEffectsMixerView> {
 public:
  enum TMoveKind : int32_t {
    kMoveLeft = 0,
    kMoveRight = 1,
    kSelectFirst = 2,
    kSelectLast = 3,
    kMoveUp = 4,
    kMoveDown = 5,
  };
  static constexpr int32_t kCreateButtonWidth = 120;
  static constexpr int32_t kCreateButtonHeight = 22;
  static constexpr int32_t kCreateButtonDrop = 21;

  // The effect chain editor below may be null.
  TSampleEffectsMixerView(TSampleEffectsView* effectsView, TVelmoraSong* song);
  ~TSampleEffectsMixerView() override;

  void SetSampleNavigatorView(TSampleNavigatorView* view);
  TSampleNavigatorView* SampleNavigatorView() const { return mpSampleNavigatorView.Get(); }
  TVelmoraSong* Song() const { return mpSong.Get(); }

  // ---- parts
  TSwitchableView& Pages() const { return *mpPages; }
  const TList<TPtr<TSampleEffectsMixerDeviceChainScrollerView>>& PageList() const { return mPages.List(); }
  TSampleEffectsMixerDeviceChainScrollerView* CurrentPage() const;
  TButton& CreateChainButton() const { return *mpCreateChainButton; }
  TButton& DeleteChainButton() const { return *mpDeleteChainButton; }
  TButton& InsertChainButton() const { return *mpInsertChainButton; }
  TDynamicRowLayoutView& HeaderRow() const { return *mpHeaderRow; }

  // ---- queries
  TInstrumentSampleGenerator* Generator() const;
  TSampleFilterDeviceChain* SelectedChain() const;
  int SelectedChainIndex() const;
  TFilterDevice* SelectedDevice() const;
  TSampleEffectsMixerDeviceChainView* SelectedChainRow() const;

  void ShowSelection();
  void ScrollToSelectedChain();

  // ---- device commands
  void MoveDeviceSelection(TMoveKind kind);
  void DeleteSelectedDevice();
  void CopySelectedDevice();
  void CutSelectedDevice();
  void PasteDevice();
  void RenameSelectedDevice();
  void PasteDeviceSettings();
  void MoveSelectedDeviceLeft();
  void MoveSelectedDeviceRight();
  void InitSelectedDeviceSettings();
  void ToggleSelectedDeviceBypass();
  void ToggleSelectedDeviceEditor();
  void RenameSelectedChain();

  // ---- chain commands
  void CreateFirstChain();
  bool CanDeleteChain() const;
  void SelectNextChain();
  void SelectPreviousChain();
  void InsertNewChain();
  void DeleteSelectedChain();
  void DuplicateSelectedChain();
  void CutAllDevices();
  void CopyAllDevices();
  void PasteAllDevices();
  void DeleteAllDevices();
  void LoadDeviceChain();
  void SaveDeviceChainAs();

  // The answer of the rename prompt ("" when cancelled); tests put in their
  // own, null asks the toolkit's string dialog.
  using TNamePrompt = std::function<TString(const TString& title, const TString& suggestion)>;
  void SetNamePrompt(const TNamePrompt& prompt) { mNamePrompt = prompt; }

  // ---- view overrides
  void Refresh() override;
  void Draw(TSurface& surface) override;
  void OnResized() override;

 private:
  void AddInstrumentPage(int index);
  void OnInstrumentAdded(TObservable* sender, TNotificationKind kind);
  void OnInstrumentRemoved(TObservable* sender, TNotificationKind kind);
  void OnInstrumentsSwapped(TObservable* sender, TNotificationKind kind);
  void UpdateVisibility();
  // The selected device unless it is the chain's fixed one.
  TFilterDevice* SelectedUserDevice() const;
  void SelectDeviceAt(TSampleFilterDeviceChain& chain, int index);

  TPtr<TDynamicColumnLayoutView> mpColumn;
  TPtr<TDynamicRowLayoutView> mpHeaderRow;
  TPtr<TDynamicRowLayoutView> mpButtonRow;
  TPtr<TSwitchableView> mpPages;
  TIndexedPages<TSampleEffectsMixerDeviceChainScrollerView> mPages;
  TPtr<TButton> mpCreateChainButton;
  TPtr<TButton> mpDeleteChainButton;
  TPtr<TButton> mpInsertChainButton;
  TWeakPtr<TSampleNavigatorView> mpSampleNavigatorView;
  TWeakPtr<TSampleEffectsView> mpSampleEffectsView;
  TPtr<TVelmoraSong> mpSong;
  TNamePrompt mNamePrompt;
};

}  // namespace velmora
