#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Observable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TControl;
class TDynamicLayoutView;
class TFilterDeviceParameter;
class TInstrumentGlobalProperties;
class TInstrumentMacroParameter;
class TTextField;
class TVelmoraSong;
template <typename T>
class TLedSliderView;
template <typename T>
class TMiniSlider;
template <typename T>
class TRotaryEncoder;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueField;

// One macro of the song's selected instrument: a knob (kind 0), a mini
// slider with a name that gives way to the value while it moves (kind 1),
// a bare mini slider (kind 2) or an LED (kind 3), with the button that maps
// the macro by clicking device parameters. Index 0 .. 7 an instrument
// macro, -1 pitch bend, -2 modulation wheel, -3 channel pressure. Without a
// selected instrument or a macro at the index the control is disabled,
// reads 0 and maps nothing. GUI role.
class TInstrumentMacroKnobView : public TView {
 public:
  using TShowParameterAction = std::function<void(TFilterDeviceParameter*)>;
  enum TKind : int32_t { kKnob = 0, kNamedSlider = 1, kSlider = 2, kLed = 3 };
  // How long kind 1 shows the value after the last change.
  static constexpr uint64_t kValueShownMs = 1000;

  TInstrumentMacroKnobView(TVelmoraSong* song, int32_t macroIndex, TKind kind, int32_t style,
                           const TShowParameterAction& showParameter);
  ~TInstrumentMacroKnobView() override;

  int32_t MacroIndex() const { return mMacroIndex; }
  TKind Kind() const { return mKind; }
  // The macro of the selected instrument at the index, or null.
  TInstrumentMacroParameter* Macro() const;

  void SetCompact(bool compact);
  bool IsCompact() const { return mCompact; }
  // The least size of the kind's layout, smaller while compact.
  TSurfaceSize MinimumSize() const;
  void UpdateMappingState();
  bool IsMappingThisMacro() const;
  void SetMappingThisMacro(bool on);

  // The value control of the kind: the rotary, the slider or the LED.
  TControl& ValueControl() const;
  TRotaryEncoder<float>* Rotary() const { return mpRotary.Get(); }
  TMiniSlider<float>* Slider() const { return mpSlider.Get(); }
  TLedSliderView<float>* Led() const { return mpLed.Get(); }
  TTextField* NameField() const { return mpNameField.Get(); }
  TValueField<float>* ValueField() const { return mpValueField.Get(); }
  TSwitchButton<bool>& MappingButton() const { return *mpMappingButton; }
  bool IsShowingValue() const { return mShowingValue; }

  void OnResized() override;
  void OnTimer() override;

 private:
  TInstrumentGlobalProperties* Properties() const;
  void BuildLayout();
  void AttachToMacro();
  void ObserveMacro(TInstrumentMacroParameter* macro, bool observe);
  void ShowValueReadout();

  // Linked values.
  float MacroValue() const;
  void SetMacroValue(float value);
  TString MacroName() const;
  void SetMacroName(TString name);

  void OnStaticsChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingAdded(TObservable* sender, TNotificationKind kind);
  void OnMappingRemoved(TObservable* sender, TNotificationKind kind);
  void OnMacroChanged(TObservable* sender, TNotificationKind kind);
  void MappingListChanged(bool removed);

  TPtr<TVelmoraSong> mpSong;
  TPtr<TDynamicLayoutView> mpLayout;
  TPtr<TTextField> mpNameField;
  TPtr<TRotaryEncoder<float>> mpRotary;
  TPtr<TMiniSlider<float>> mpSlider;
  TPtr<TLedSliderView<float>> mpLed;
  TPtr<TValueField<float>> mpValueField;
  TPtr<TSwitchButton<bool>> mpMappingButton;
  TWeakPtr<TInstrumentMacroParameter> mpMacro;
  TShowParameterAction mShowParameterAction;
  bool mCompact = false;
  bool mShowingValue = false;
  uint64_t mLastValueChange = 0;
  int32_t mMacroIndex;
  int32_t mStyle;
  TKind mKind;
};

}  // namespace velmora
