#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "editors/device_chain/AudioPluginOptionsDialog.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

class TAudioPlugin;
class TAudioPluginDevice;
class TFilterDeviceParameter;

// The grid of a plug-in device view: five rows per column, at most 50
// columns and so at most 250 parameters shown.
struct TPluginParameterGrid {
  static constexpr int32_t kRows = 5;
  static constexpr int32_t kMaxColumns = 50;

  // Of a device with this many parameters, the active one included.
  static TPluginParameterGrid OfDevice(int32_t deviceParameterCount);

  int32_t mShownCount = 0;
  int32_t mColumns = 1;
};

// The private value a parameter widget shows, kept in step with the
// parameter: value v of 0 .. 1 shows as the nearest of the steps + 1 evenly
// spaced indices, and index i writes i / steps.
template <typename T>
class TPluginParameterLink : public TGuiObject {
 public:
  TPluginParameterLink(TFilterDeviceParameter* parameter, int32_t steps);
  ~TPluginParameterLink() override;

  TObservableBaseType<T>& WidgetValue() { return mWidgetValue; }
  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnWidgetValueChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<T> mWidgetValue{T()};
  TPtr<TFilterDeviceParameter> mpParameter;
  int32_t mSteps;
  int32_t mUpdating = 0;
};

// A base, so that the link is made before the widget that shows its value.
template <typename T>
struct TPluginParameterLinkHolder {
  TPluginParameterLinkHolder(TFilterDeviceParameter* parameter, int32_t steps)
      : mpLink(new TPluginParameterLink<T>(parameter, steps)) {}
  TPtr<TPluginParameterLink<T>> mpLink;
};

// An on/off parameter of a hosted plug-in: "On" from 0.5, writes 1 or 0.
class TAudioPluginDeviceParameterSwitchButton : private TPluginParameterLinkHolder<bool>,
                                                public TSwitchButton<bool> {
 public:
  explicit TAudioPluginDeviceParameterSwitchButton(TFilterDeviceParameter* parameter);
  ~TAudioPluginDeviceParameterSwitchButton() override;

  TFilterDeviceParameter* Parameter() const { return mpLink->Parameter(); }
};

// A parameter of a hosted plug-in that names its values: entry i stands
// for i / (n - 1). Made only for two or more names.
class TAudioPluginDeviceParameterPopup : private TPluginParameterLinkHolder<int>,
                                         public TPopUpMenu {
 public:
  TAudioPluginDeviceParameterPopup(TFilterDeviceParameter* parameter,
                                   const TStringList& valueNames);
  ~TAudioPluginDeviceParameterPopup() override;

  TFilterDeviceParameter* Parameter() const { return mpLink->Parameter(); }
};

// The device view of a hosted plug-in: one slider, switch or list per
// parameter in columns of five rows (switches and lists with their
// automation indicator), the "?" button of the plug-in's options, or
// "Plugin was not found" when the plug-in failed to load. Rebuilt whole when the plug-in is instantiated
// again; only the parameter widgets when its parameter set changes.
class TAudioPluginDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kMinColumnWidth = 60;
  static constexpr int32_t kMaxColumnWidth = 120;
  static constexpr int32_t kSliderLength = 152;

  explicit TAudioPluginDeviceView(TAudioPluginDevice* device);
  ~TAudioPluginDeviceView() override;

  TAudioPluginDevice& PluginDevice() const;
  int32_t ColumnCount() const { return mColumnCount; }
  int32_t NameWidth() const { return mNameWidth; }
  int32_t ValueWidth() const { return mValueWidth; }
  // The column pitch.
  int32_t ColumnWidth() const { return mNameWidth + mValueWidth + 162; }
  const TList<TPtr<TView>>& ParameterWidgets() const { return mParameterWidgets; }
  // Null with a plug-in.
  TTextView* NotFoundText() const { return mpNotFound.Get(); }
  // "Ext. Editor": only for plug-ins with an editor.
  TSwitchButton<bool>* EditorToggle() const { return mpEditorToggle.Get(); }
  // "Editor" in the minimised form: only for plug-ins with an editor.
  TSwitchButton<bool>* MinimizedEditorToggle() const { return mpMinimizedEditorToggle.Get(); }
  // Shows and hides the parameters: only with an editor and more than five.
  TSwitchButton<bool>* ParametersToggle() const { return mpParametersToggle.Get(); }
  // "?": opens the plug-in's options; only with a plug-in.
  TButton* OptionsButton() const { return mpOptionsButton.Get(); }
  // Opens the options dialog unless one is open already.
  void OpenOptionsDialog();
  // The dialog this view opened, while it is open.
  TAudioPluginOptionsDialog* OptionsDialog() const;
  bool IsEditorOpen() const;
  void SetEditorOpen(bool open);
  bool AreParametersVisible() const { return mParametersVisible; }
  void SetParametersVisible(bool visible);

  bool HasPresetControls() const override;
  // The architecture's name and ": " before the device's name; a bridged
  // plug-in's ends in the bridge mark after a blank.
  TString DeviceDisplayName() const override;
  // The device's name after its first ':', without leading blanks.
  TString HeaderName() const override;

 private:
  void Rebuild();
  void RemoveParameterWidgets();
  void CreateParameterWidgets();
  void Relayout();
  void OnParameterSetChanged(TObservable* sender, TNotificationKind kind);
  void OnPluginInstantiated(TObservable* sender, TNotificationKind kind);
  // The plug-in's texts changed: a program or its parameters.
  void OnPluginDisplayChanged(TObservable* sender, TNotificationKind kind);
  void ObservePlugin(TAudioPlugin* plugin);

  void RemoveToggles();
  void CreateToggles();
  void CreateOptionsButton();
  void UpdateOptionsToolTip();
  void CloseOptionsDialog();

  TPtr<TAudioPlugin> mpObservedPlugin;
  TList<TPtr<TView>> mParameterWidgets;
  TPtr<TTextView> mpNotFound;
  TPtr<TSwitchButton<bool>> mpEditorToggle;
  TPtr<TSwitchButton<bool>> mpParametersToggle;
  TPtr<TSwitchButton<bool>> mpMinimizedEditorToggle;
  TPtr<TButton> mpOptionsButton;
  TWeakPtr<TAudioPluginOptionsDialog> mOptionsDialog;
  // Before the values, which read it when made.
  bool mParametersVisible = true;
  // The toggles' values, made once: the view owns them.
  TValue<bool>* mpEditorOpenValue = nullptr;
  TValue<bool>* mpParametersVisibleValue = nullptr;
  int32_t mColumnCount = 0;
  int32_t mNameWidth = kMinColumnWidth;
  int32_t mValueWidth = kMinColumnWidth;
  bool mFrameBuilt = false;
};

// The device view factory's probe: a view for plug-in devices only.
TFilterDeviceView* NewAudioPluginDeviceView(TFilterDevice* device);

}  // namespace velmora
