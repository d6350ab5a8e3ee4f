#pragma once

#include <cstdint>

#include "editors/instrument/SampleDeviceChainHeaderView.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/View.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

class TButton;
class TDynamicRowLayoutView;
class TFilterDevice;
class TFilterDeviceDragDestView;
class TInstrumentSampleGenerator;
class TMixerVolumeMeter;
class TPopUpMenu;
class TRackContentView;
class TSample;
class TSampleDeviceChainChooserView;
class TSampleEffectsMixerDeviceChainScrollerView;
class TSampleEffectsMixerDeviceChainView;
class TSampleEffectsMixerView;
class TSampleFilterDeviceChain;
class TScrollerView;

// One device of a mixer row: its name on a button face, marked while it is
// the selected device of the selected chain, struck through while
// bypassed. A click selects it (with Control it toggles the bypass), a
// drag carries it to another row or chain. GUI role.
class TSampleEffectsMixerDeviceView : public TView {
 public:
  static constexpr int32_t kWidth = 80;
  static constexpr int32_t kHeight = 20;

  TSampleEffectsMixerDeviceView(TSampleEffectsMixerDeviceChainView* row, TFilterDevice* device);
  ~TSampleEffectsMixerDeviceView() override;

  TFilterDevice* Device() const { return mpDevice.Get(); }
  bool IsSelectedEntry() const { return mSelected; }
  bool IsChainSelected() const { return mChainSelected; }
  int32_t LinkType() const { return mLinkType; }
  // The short name without the plug-in prefix; routing and meta devices
  // show their arrows as U+27A4.
  TString FullName() const;
  TString FittedName() const;
  TColor TextColor() const;
  // Selects the chain and the device and shows them.
  void SelectDevice();

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  // The right button belongs to the row's menu.
  bool OnRightMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) override { return false; }
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  TString ToolTip() const override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;

 private:
  void OnLookChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectionChanged(TObservable* sender, TNotificationKind kind);
  void OnLinkTypeChanged(TObservable* sender, TNotificationKind kind);
  void UpdateSelection();
  TInstrumentSampleGenerator* Generator() const;

  TPtr<TFilterDevice> mpDevice;
  TWeakPtr<TSampleEffectsMixerDeviceChainView> mpChainView;
  TWeakPtr<TInstrumentSampleGenerator> mpGenerator;
  bool mSelected = false;
  bool mChainSelected = false;
  int32_t mLinkType = 0;
};

// The header of a mixer row, which drags its chain to another place.
class TSampleEffectsMixerDeviceChainHeaderView : public TSampleDeviceChainHeaderView {
 public:
  TSampleEffectsMixerDeviceChainHeaderView(TSampleEffectsMixerDeviceChainScrollerView* page,
                                           TConstValue<int>* indexValue,
                                           TValue<TString>* nameValue, TValue<bool>* selectedValue);

  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;

 private:
  TWeakPtr<TSampleEffectsMixerDeviceChainScrollerView> mpPage;
};

// One row of the sample FX mixer: the assignment lamp and header of a
// chain, its devices as a strip of entries scrolled by two arrows, its
// meter and output routing. The None row stands for samples without chain
// and has the lamp and header only. Drop target of devices and chain
// files; opens the mixer's context menu. GUI role.
class TSampleEffectsMixerDeviceChainView : public TView {
 public:
  static constexpr int32_t kHeight = 20;
  static constexpr int32_t kBottomMargin = 3;
  static constexpr int32_t kScrollStep = 80;
  static constexpr int32_t kDragTimerMs = 300;

  // A favourite of the context menu: its caption, the device's record and
  // the preset (both empty for a plain device favourite).
  struct TContextMenuFavorites {
    TString mCaption;
    TFilterDeviceFactory::TDeviceInfo mInfo;
    TString mPresetLibrary;
    TString mPresetName;
  };

  TSampleEffectsMixerDeviceChainView(TSampleEffectsMixerDeviceChainScrollerView* page,
                                     TInstrumentSampleGenerator* generator,
                                     TSampleFilterDeviceChain* chain);
  ~TSampleEffectsMixerDeviceChainView() override;

  TSampleFilterDeviceChain* Chain() const { return mpChain.Get(); }
  TInstrumentSampleGenerator* SampleGenerator() const { return mpSampleGenerator.Get(); }
  TSampleEffectsMixerDeviceChainScrollerView* Page() const { return mpPage.Get(); }
  TSampleEffectsMixerView* MixerView() const;
  // -1 for the None row.
  int ChainIndex() const;

  // ---- parts
  TSampleDeviceChainChooserView& Chooser() const { return *mpChooser; }
  TSampleEffectsMixerDeviceChainHeaderView& Header() const { return *mpHeader; }
  TPopUpMenu* OutputPopUp() const { return mpOutputPopUp.Get(); }
  TScrollerView* Strip() const { return mpStrip.Get(); }
  TButton* ScrollLeftButton() const { return mpScrollLeftButton.Get(); }
  TButton* ScrollRightButton() const { return mpScrollRightButton.Get(); }
  TFilterDeviceDragDestView* DropMarker() const { return mpDropMarker.Get(); }
  const TList<TPtr<TSampleEffectsMixerDeviceView>>& DeviceViews() const { return mDeviceViews; }
  int32_t DeviceDropIndex() const { return mDeviceDropIndex; }
  const TList<TContextMenuFavorites>& Favorites() const { return mFavorites; }

  // ---- entries
  void AddDeviceView(TFilterDevice* device, int32_t index);
  void RemoveDeviceView(TFilterDevice* device);
  void SwapDeviceViews(TFilterDevice* a, TFilterDevice* b);
  TSampleEffectsMixerDeviceView* DeviceViewOf(const TFilterDevice* device) const;
  // The place among the entries a drop at the absolute x lands on.
  int32_t DeviceInsertIndexAt(int32_t x) const;
  TSampleEffectsMixerDeviceView* DeviceViewAt(int32_t x) const;
  void UpdateDropMarker();
  void ScrollToSelectedDevice();
  void ShowSelection();
  void BeginChainRename();
  bool CanScrollDevicesLeft() const;
  void ScrollDevicesLeft();
  bool CanScrollDevicesRight() const;
  void ScrollDevicesRight();
  void RefreshOutputChoices();
  // Whether the row shows the "Empty FX chain" text.
  bool ShowsEmptyText() const;

  // ---- linked values
  TSample* AssignmentSample() const;
  bool CanAssignSamples() const;
  bool IsAssignedToChain() const;
  void AssignSamplesToChain(bool value);
  int ChainIndexValue() const { return ChainIndex(); }
  bool IsSelectedChain() const;
  void SelectChain(bool value);
  int OutputChoice() const;
  void SetOutputChoice(int choice);

  // ---- the context menu
  // Selects the entry under the point, then opens the mixer's menu there.
  void ShowContextMenu(const TPoint& point);
  // What the menu holds; the favourites are rebuilt first.
  TMenuEntry::TEntries ContextMenuEntries();
  void RebuildFavorites();
  void AddFavoriteDevice(int32_t index);

  // ---- view overrides
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDragLeave(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragDropped(TDragContent* content, int32_t flags) override;
  void OnDragCancelled(TDragContent* content) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void OnTimer() override;
  void DrawOverlay(TSurface& surface) override;
  void OnResized() override;

 private:
  void BuildChainParts();
  void OnDeviceInserted(TObservable* sender, TNotificationKind kind);
  void OnDeviceRemoved(TObservable* sender, TNotificationKind kind);
  void OnDevicesSwapped(TObservable* sender, TNotificationKind kind);
  void OnDeviceSelectedChanged(TObservable* sender, TNotificationKind kind);
  void OnAudioDeviceChanged(TObservable* sender, TNotificationKind kind);
  void SetDeviceDropIndex(int32_t index);
  void EndDeviceDrag();
  void TakeMarkerOut();
  void ShowDroppedDevice(TFilterDevice* device);
  void ScrollStrip(int32_t delta);

  TList<TContextMenuFavorites> mFavorites;
  int32_t mDeviceDropIndex = -1;
  // Where the right button went down; a release near it opens the menu.
  TPoint mRightPress{-1000, -1000};
  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TSampleDeviceChainChooserView> mpChooser;
  TPtr<TSampleEffectsMixerDeviceChainHeaderView> mpHeader;
  TPtr<TButton> mpScrollLeftButton;
  TPtr<TButton> mpScrollRightButton;
  TPtr<TMixerVolumeMeter> mpMeter;
  TPtr<TPopUpMenu> mpOutputPopUp;
  TPtr<TFilterDeviceDragDestView> mpDropMarker;
  TPtr<TRackContentView> mpStripContent;
  TPtr<TScrollerView> mpStrip;
  TList<TPtr<TSampleEffectsMixerDeviceView>> mDeviceViews;
  TWeakPtr<TSampleEffectsMixerDeviceChainScrollerView> mpPage;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TSampleFilterDeviceChain> mpChain;
};

}  // namespace velmora
