#pragma once

#include <cstdint>
#include <functional>

#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "editors/envelopes_presets/MacroMappingRow.h"
#include "gui/views/DynamicLayoutView.h"

namespace velmora {

class TButton;
class TFilterDeviceParameter;
class TFilterDeviceRotary;
class TKovvelDevice;
class TKovvelDeviceView;
class TKovvelMacroParameter;
class TKovvelParameterMapping;
class TObservable;
class TRackContentView;
class TScrollerView;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueField;

// The mappings of the macro a Kovvel maps now: a row per mapping with its
// target, the start and end of the range in the target's units, the curve
// and a delete button. Empty while no macro is being mapped. GUI role.
class TKovvelMappingsListView : public TView {
 public:
  using TScrollToParameter = std::function<void(TFilterDeviceParameter*)>;

  // One mapping.
  class TMappingRow : public TMacroMappingRow {
   public:
    TMappingRow(TKovvelParameterMapping* mapping, TKovvelMappingsListView* list);

    TKovvelParameterMapping& Mapping() const { return *mpMapping; }

    // A double click never reaches the device view, which would fold the
    // device.
    bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;

   protected:
    TFilterDeviceParameter* TargetParameter() const override;
    TFilterDevice* TargetDevice() const override;
    // "<device>: <parameter>", or with the device's short title.
    TString TargetName(bool shortName) const override;
    void ShowTarget(TFilterDeviceParameter* parameter) override;
    void RemoveMapping() override;

   private:
    TPtr<TKovvelParameterMapping> mpMapping;
    TWeakPtr<TKovvelMappingsListView> mList;
  };

  explicit TKovvelMappingsListView(TKovvelDevice* device);
  ~TKovvelMappingsListView() override;

  void SetScrollToParameterCallback(const TScrollToParameter& callback) { mScrollTo = callback; }
  const TScrollToParameter& ScrollToParameterCallback() const { return mScrollTo; }
  int32_t PreferredWidth() const;
  void RebuildRows();

  int32_t RowCount() const;
  TMappingRow& Row(int32_t index) const;
  TScrollerView& Scroller() const { return *mpScroller; }
  TDynamicRowLayoutView& Header() const { return *mpHeader; }

  void OnResized() override;

 private:
  void OnMacroIndexChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingsInserted(TObservable* sender, TNotificationKind kind);
  void OnMappingsRemoved(TObservable* sender, TNotificationKind kind);
  void ObserveMacro(int32_t index, bool observe);

  TScrollToParameter mScrollTo;
  TPtr<TDynamicColumnLayoutView> mpColumn;
  TPtr<TDynamicRowLayoutView> mpHeader;
  TPtr<TScrollerView> mpScroller;
  TPtr<TRackContentView> mpRows;
  TPtr<TKovvelDevice> mpDevice;
  int32_t mObservedMacro = -1;
};

// One macro of the Kovvel: its name, knob, value and map button.
class TKovvelMacroKnobView : public TView {
 public:
  TKovvelMacroKnobView(TKovvelDeviceView* owner, TKovvelMacroParameter* macro);
  ~TKovvelMacroKnobView() override;

  TKovvelMacroParameter& Macro() const { return *mpMacro; }
  TSwitchButton<bool>& MapButton() const { return *mpMapButton; }
  TFilterDeviceRotary& Rotary() const { return *mpRotary; }
  TValueField<float>& ValueField() const { return *mpValueField; }

  void SetEditMode(bool on);
  // Enabled with closed links while the macro has a mapping.
  void UpdateMappedState();
  // The map button's value: down while this macro maps for its view.
  bool IsMapping() const;
  void SetMapping(bool on);

  void OnResized() override;

 private:
  void OnMappingsChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicColumnLayoutView> mpColumn;
  TPtr<TFilterDeviceRotary> mpRotary;
  TPtr<TValueField<float>> mpValueField;
  TPtr<TSwitchButton<bool>> mpMapButton;
  TPtr<TDynamicRowLayoutView> mpBottomRow;
  TPtr<TKovvelMacroParameter> mpMacro;
  TWeakPtr<TKovvelDeviceView> mOwner;
};

// The Kovvel's inner chain: as wide as its devices, the frames overlapping
// by 4, never taking the keyboard focus; its owner lays out on each resize.
class TKovvelDeviceChainView : public TFilterDeviceChainView {
 public:
  TKovvelDeviceChainView(TKovvelDeviceView* owner, TFilterDeviceContainer* chain);

  // Brings the device of the parameter into the outermost chain's view,
  // centred where the content allows.
  void ScrollToParameter(TFilterDeviceParameter* parameter);

  void OnResized() override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;

 private:
  TWeakPtr<TKovvelDeviceView> mOwner;
};

// "Kovvel": the macro panel (knobs, macro count, edit mode, the mappings of
// the macro being mapped) and, in edit mode, the inner chain. A macro maps
// by clicking the mapping frames over the inner devices' controls.
class TKovvelDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kSmallestPanelWidth = 242;

  explicit TKovvelDeviceView(TKovvelDevice* device);
  ~TKovvelDeviceView() override;

  TKovvelDevice& Kovvel() const;
  TDynamicRowLayoutView& MacroPanel() const { return *mpMacroPanel; }
  TDynamicRowLayoutView& KnobRow() const { return *mpKnobRow; }
  int32_t KnobCount() const { return mKnobs.Count(); }
  TKovvelMacroKnobView& Knob(int32_t index) const { return *mKnobs[index]; }
  TButton& MinusButton() const { return *mpMinusButton; }
  TButton& PlusButton() const { return *mpPlusButton; }
  TSwitchButton<bool>& EditButton() const { return *mpEditButton; }
  TKovvelMappingsListView& MappingsList() const { return *mpMappingsList; }
  TKovvelDeviceChainView& InnerChainView() const { return *mpChainView; }

  void Relayout();
  // The remove hook: every mapping of the mapping macro to the selected
  // frame's parameter goes.
  void RemoveSelectedMapping();
  // Maps the macro from this view (-1 ends), taking the mapping over from
  // other shown views of the device.
  void SelectMacroToMap(int32_t index);

  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;

 private:
  // The shown count: "mNumActiveMacros" within 1 .. 8.
  int32_t ShownMacroCount() const;
  void ApplyMacroCount();
  void OnEditModeChanged(TObservable* sender, TNotificationKind kind);
  void OnMacroCountChanged(TObservable* sender, TNotificationKind kind);
  void OnMacroIndexChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingsChanged(TObservable* sender, TNotificationKind kind);
  void OnFrameChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingModeChanged(TObservable* sender, TNotificationKind kind);
  void EndMappingIfOwner();

  TPtr<TDynamicRowLayoutView> mpMacroPanel;
  TPtr<TDynamicRowLayoutView> mpKnobRow;
  TList<TPtr<TKovvelMacroKnobView>> mKnobs;
  TPtr<TButton> mpMinusButton;
  TPtr<TButton> mpPlusButton;
  TPtr<TSwitchButton<bool>> mpEditButton;
  TPtr<TKovvelMappingsListView> mpMappingsList;
  TPtr<TKovvelDeviceChainView> mpChainView;
  bool mStarting = false;
};

}  // namespace velmora
