#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TBackgroundView;
class TChorusDevice;
class TDistortionDevice;
class TFilterDeviceParameter;
class TFilterDeviceSlider;
class TFilterDeviceSwitchButton;
class TFilterDeviceSwitchButtonField;
class TFilterDeviceValueBox;
class TFlangerDevice;
class TLofiDevice;
class TObservable;
class TPhaserDevice;
class TReverb2Device;
class TRingModDevice;
class TStutterDevice;
class TTextView;
template <typename T>
class TSwitchButtonField;

// "mpReverb": five sliders and the quality buttons beside them.
class TReverb2DeviceView : public TFilterDeviceView {
 public:
  explicit TReverb2DeviceView(TReverb2Device* device);

  TSwitchButtonField<int>& QualityField() const { return *mpQualityField; }

 private:
  TPtr<TSwitchButtonField<int>> mpQualityField;
};

// "Stutter": four sliders and the mode; "Repeat" and "Skew" take the
// converters each mode gives them.
class TStutterDeviceView : public TFilterDeviceView {
 public:
  explicit TStutterDeviceView(TStutterDevice* device);
  ~TStutterDeviceView() override;

  TFilterDeviceSlider& RepeatSlider() const { return *mpRepeat; }
  TFilterDeviceSlider& SkewSlider() const { return *mpSkew; }
  TFilterDeviceSwitchButtonField& ModeButtons() const { return *mpModeButtons; }

 private:
  void OnModeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSlider> mpRepeat;
  TPtr<TFilterDeviceSlider> mpSkew;
  TPtr<TFilterDeviceSwitchButtonField> mpModeButtons;
};

// "Distortion": four sliders and the mode row. The type's buttons name the
// type that sounds ("Fuzz" while "Type" is on, "Amp" while off), and the
// first two sliders and the gate switch's caption take the type's names.
class TDistortionDeviceView : public TFilterDeviceView {
 public:
  explicit TDistortionDeviceView(TDistortionDevice* device);
  ~TDistortionDeviceView() override;

  TFilterDeviceSlider& FirstSlider() const { return *mpFirstSlider; }
  TFilterDeviceSlider& SecondSlider() const { return *mpSecondSlider; }
  TFilterDeviceSwitchButton& TypeSwitch() const { return *mpTypeSwitch; }
  TBackgroundView& ModeCaption() const { return *mpModeCaption; }

 private:
  void OnTypeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSlider> mpFirstSlider;
  TPtr<TFilterDeviceSlider> mpSecondSlider;
  TPtr<TFilterDeviceSwitchButton> mpTypeSwitch;
  TPtr<TBackgroundView> mpModeCaption;
};

// "LofiMat": five sliders and the smooth switch at the header row's end.
class TLofiDeviceView : public TFilterDeviceView {
 public:
  explicit TLofiDeviceView(TLofiDevice* device);

  TView& SmoothSwitch() const { return *mpSmooth; }

 private:
  TPtr<TView> mpSmooth;
};

// "Chorus" (and, through the flanger view, "Flanger"): five sliders and a
// side column with the phase, the filter type and the filter's two
// controls, which are built anew when the type renames them.
class TChorusDeviceView : public TFilterDeviceView {
 public:
  explicit TChorusDeviceView(TChorusDevice* device);
  ~TChorusDeviceView() override;

  TView& SideColumn() const { return *mpSideColumn; }
  // "Filter Freq." and "Filter Reso.".
  TView& FilterGroup(int32_t index) const { return *mpFilterGroups[index]; }
  void RebuildFilterGroups();

 protected:
  struct TParameters {
    TFilterDeviceParameter* mpSliders[5];
    TFilterDeviceParameter* mpPhase;
    TFilterDeviceParameter* mpFilterType;
    TFilterDeviceParameter* mpFilterFreq;
    TFilterDeviceParameter* mpFilterResonance;
  };
  // `sideMargins` left, right, top, bottom of the side column.
  TChorusDeviceView(TFilterDevice* device, TObservable& relabelBang, const TParameters& parameters,
                    const int32_t (&sideMargins)[4]);

 private:
  void OnRelabeled(TObservable* sender, TNotificationKind kind);

  TObservable& mRelabelBang;
  TFilterDeviceParameter* mpFilterFreq;
  TFilterDeviceParameter* mpFilterResonance;
  TPtr<TView> mpSideColumn;
  TPtr<TView> mpFilterGroups[2];
};

class TFlangerDeviceView : public TChorusDeviceView {
 public:
  explicit TFlangerDeviceView(TFlangerDevice* device);
};

// "Phaser": five sliders and a side column below the header row with the
// phase and the stage count.
class TPhaserDeviceView : public TFilterDeviceView {
 public:
  explicit TPhaserDeviceView(TPhaserDevice* device);

  TView& SideColumn() const { return *mpSideColumn; }
  TFilterDeviceValueBox& StagesBox() const { return *mpStagesBox; }

 private:
  TPtr<TView> mpSideColumn;
  TPtr<TFilterDeviceValueBox> mpStagesBox;
};

// "RingMod": the oscillator's shape buttons with its name, then four
// sliders.
class TRingModDeviceView : public TFilterDeviceView {
 public:
  explicit TRingModDeviceView(TRingModDevice* device);

  TFilterDeviceSwitchButtonField& OscillatorButtons() const { return *mpOscillators; }
  TTextView& OscillatorText() const { return *mpOscillatorText; }

 private:
  TPtr<TFilterDeviceSwitchButtonField> mpOscillators;
  TPtr<TTextView> mpOscillatorText;
};

}  // namespace velmora
