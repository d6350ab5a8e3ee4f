#pragma once

#include <array>
#include <cstdint>

#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListView.h"
#include "editors/instrument/IndexedPages.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"
#include "model/instrument/SampleModulationDevice.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TFilterBankPopUpMenu;
class TFilterDeviceSlider;
class TResizeSeparator;
class TSampleModulationSet;
class TSampleModulationView;
class TSwitchableView;
class TVelmoraInstrument;
class TVelmoraSong;
template <typename T>
class TSwitchButton;

// The devices of one target of a modulation set: the set's other targets'
// devices and its mixer stay hidden. Uses the "DSP Chain" keys.
class TSampleModulationChainView : public TFilterDeviceChainView {
 public:
  TSampleModulationChainView(TSampleModulationView* editor, TSampleModulationSet* set);
  ~TSampleModulationChainView() override;

  TSampleModulationSet* Set() const { return mpSet.Get(); }
  // Stops following the editor's target: the editor is going away.
  void ForgetEditor();

  TKeyBindingScope KeyBindingScope() const override { return &typeid(TFilterDeviceChainView); }
  // Every press in the chain gives it the keys.
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  bool ShowsDevice(const TFilterDevice* device) const override;
  // A device from the browser adapts to the shown target first.
  void DropNewDevice(TFilterDevice* device, const TNewFilterDeviceDragContent::TPresetReference& preset,
                     int32_t index) override;

 private:
  void OnTargetChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TSampleModulationView> mpEditor;
  TPtr<TSampleModulationSet> mpSet;
};

// What the editor shows of one instrument: the "Input" slider of the
// current target and that target's chain of the selected set; empty without
// a selected set.
class TSampleModulationSetView : public TView {
 public:
  TSampleModulationSetView(TVelmoraInstrument* instrument, TSampleModulationView* editor);
  ~TSampleModulationSetView() override;

  TSampleModulationChainView* ChainView() const { return mpChainView.Get(); }
  // Null for a target without slider (no set).
  TFilterDeviceSlider* InputSlider(int target) const;
  // Stops following the editor's target: the editor is going away.
  void ForgetEditor();

  void OnResized() override;

 private:
  void CreateInputSliders(TSampleModulationSet* set);
  void CreateChainView(TSampleModulationSet* set);
  void ShowCurrentSlider();
  void OnTargetChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedSetChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TDynamicRowLayoutView> mpSliderRow;
  std::array<TPtr<TFilterDeviceSlider>, TInstrumentTypes::kModulationTargetCount> mSliders;
  TPtr<TSampleModulationChainView> mpChainView;
  TWeakPtr<TSampleModulationView> mpEditor;
  TWeakPtr<TVelmoraInstrument> mpInstrument;
};

// The lower pane of the Modulation tab: the modulation device list, the
// target buttons with the filter controls, and the current target's chain
// of the selected instrument's selected modulation set. The current target
// is the editor's own, shared with the matrix and the preview. GUI role.
class TSampleModulationView : public TView {
 public:
  static constexpr int32_t kTargetCount = TInstrumentTypes::kModulationTargetCount;
  static constexpr int32_t kMinPagesHeight = 144;

  explicit TSampleModulationView(TVelmoraSong* song);
  ~TSampleModulationView() override;

  // ---- current target
  TObservableModulationTarget& CurrentTarget() { return mCurrentTarget; }
  int CurrentTargetIndex() const { return mCurrentTarget.Value(); }
  void SetCurrentTarget(int target);
  bool IsTargetActive(int target) const;
  TObservable& TargetActivityBang() { return mActivityBang; }

  // ---- parts
  TSwitchButton<bool>& TargetButton(int target) const { return *mTargetButtons[size_t(target)]; }
  TFilterBankPopUpMenu& FilterTypePopUp() const { return *mpFilterPopUp; }
  TButton& UpgradeFiltersButton() const { return *mpUpgradeButton; }
  TFilterDeviceListView& DeviceList() const { return *mpDeviceList; }
  TDynamicRowLayoutView& DeviceListRow() const { return *mpDeviceListRow; }
  TResizeSeparator& Separator() const { return *mpSeparator; }
  TView& Root() const;
  int32_t ListWidth() const { return mListWidth.Value(); }
  TSampleModulationSetView* CurrentSetView() const;
  TSampleModulationChainView* CurrentChainView() const;
  TList<TFocusRootView*> FocusableViews() const;

  // ---- the selected set's filter
  TSampleModulationSet* SelectedSet() const;
  int SelectedFilterType() const;
  bool HasFilter() const { return SelectedFilterType() != 0; }
  int SelectedFilterBankVersion() const;
  void SetSelectedFilterType(int value);
  void UpgradeFilters();

  // ---- commands
  void ShowDevice(const TFilterDevice* device);
  void InsertDeviceFromList(const TFilterDeviceFactory::TDeviceInfo& info);
  void OnListResized(int32_t delta);
  void UpdateTargetActivity();

  void OnTimer() override;
  void Refresh() override;
  void Draw(TSurface& surface) override;
  void OnResized() override;

 private:
  void AddSetView(int index);
  void OnInstrumentAdded(TObservable* sender, TNotificationKind kind);
  void OnInstrumentRemoved(TObservable* sender, TNotificationKind kind);
  void OnInstrumentsSwapped(TObservable* sender, TNotificationKind kind);
  void OnSelectedSetChanged(TObservable* sender, TNotificationKind kind);
  void OnFilterTypeChanged(TObservable* sender, TNotificationKind kind);
  void OnFilterBankVersionChanged(TObservable* sender, TNotificationKind kind);
  void UpdateFilterControls();
  void UpdateFilterTargetNames();
  void ApplyListWidth();
  void LeaveFilterTargetsWithoutFilter();
  // False after a declined upgrade: nothing is inserted then.
  bool UpgradeCompatibilityDevices(TSampleModulationSet& set);

  TPtr<TDynamicRowLayoutView> mpSetViewRow;
  TPtr<TSwitchableView> mpSetViews;
  TIndexedPages<TSampleModulationSetView> mSetViews;
  TPtr<TDynamicRowLayoutView> mpDeviceListRow;
  TPtr<TFilterDeviceListView> mpDeviceList;
  TPtr<TResizeSeparator> mpSeparator;
  TPtr<TDynamicColumnLayoutView> mpTargetColumn;
  std::array<TPtr<TSwitchButton<bool>>, kTargetCount> mTargetButtons;
  TPtr<TFilterBankPopUpMenu> mpFilterPopUp;
  TPtr<TButton> mpUpgradeButton;
  TPtr<TDynamicRowLayoutView> mpRoot;
  std::array<bool, kTargetCount> mActiveTargets{};
  TObservableBang mActivityBang;
  TObservableModulationTarget mCurrentTarget{TInstrumentTypes::kVolume};
  TPtr<TVelmoraSong> mpSong;
  // Stands in for the song views' preference of the list's width.
  TObservableBaseType<int> mListWidth{150};
};

}  // namespace velmora
