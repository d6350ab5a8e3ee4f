/*
 * Supplies the parameter types of the modulation devices, the shared conversion of times, and four
 * plain devices: operand, velocity tracking, key tracking and follower. The device constructors
 * create their parameters with a range and a default, then register them. ConvertModulationTimes
 * serves devices with synced times, such as the LFO and the fader, and expects the sync flag to be
 * switched already.
 */
#include "model/instrument/SampleModulationDevices.h"

#include <algorithm>
#include <vector>

namespace velmora {

// ---- parameters

TSampleModulationDeviceParameter::TSampleModulationDeviceParameter(
    const TString& name, const TRange<float>& range, float defaultValue, int scalingMode,
    int scalingArgument, const TPtr<TValueConverter<float>>& converter)
    : TFilterDeviceParameter(name, range, defaultValue, scalingMode, scalingArgument, kDeviceOnly) {
  SetFlags(kMidiMappable);
  // Without a converter, whatever the base class provides stays in use; the follower's parameters
  // rely on that.
  if (converter) {
    SetValueConverter(converter);
  }
}

TSampleModulationDeviceNonContinousParameter::TSampleModulationDeviceNonContinousParameter(
    const TString& name)
    : TNonContinuesDeviceParameter(name) {
  SetFlags(kMidiMappable);
}

void ConvertModulationTimes(TSampleModulationDevice& device,
                            std::initializer_list<TFilterDeviceParameter*> parameters,
                            const TValueConverter<float>& msConverter,
                            const TValueConverter<float>& beatsConverter) {
  const bool synced = device.TempoSynced().Value();
  std::vector<float> values;
  for (TFilterDeviceParameter* pParameter : parameters) {
    const TRange<float>& range = pParameter->Range();
    float converted;
    if (synced) {
      // Synced is the new state, so the stored position is still in milliseconds. At 120 BPM, 500
      // ms becomes 256 units, one beat, and then a position on the beats scale.
      const float ms = msConverter.ToDisplayValue(pParameter->Value(), range);
      converted = beatsConverter.FromDisplayValue(device.MillisecondsToSynced(ms), range);
    } else {
      const float beats = beatsConverter.ToDisplayValue(pParameter->Value(), range);
      converted = msConverter.FromDisplayValue(device.SyncedToMilliseconds(beats), range);
    }
    // The LFO's two delay scales end at the same time only at 120 BPM. At 240 BPM its longest
    // delay of 8000 ms is 8192 units, past the limit of 4096, so it is cut to 4096 and switching
    // back gives 4000 ms.
    values.push_back(std::clamp(converted, range.mMin, range.mMax));
  }
  // Written in a second pass, so whatever a write sets off cannot change a value still to be
  // converted. The list is walked in the same order, which keeps i matched to its parameter.
  size_t i = 0;
  for (TFilterDeviceParameter* pParameter : parameters) {
    pParameter->SetValue(values[i++]);
  }
}

// ---- operand

TSampleOperandModulationDevice::TSampleOperandModulationDevice()
    : TSampleModulationDevice(TString(u"Operand"), TString(u"Op")),
      mpValue(new TSampleModulationDeviceParameter(TString(u"Value"), {0.0f, 2.0f}, 1.0f,
                                                   TFilterDeviceParameter::kContinuousParameter, 0,
                                                   NewModulationPlainConverter({0.0f, 2.0f}))) {
  RegisterParameter(mpValue.Get(), u"mpValue");
  UpdateElementName();
  // The parameter was built with the 0 to 2 converter, which fits the unipolar default, so the
  // display is right before the first change.
  Bipolar().AddObserver(this, &TSampleOperandModulationDevice::OnBipolarChanged);
}

// Detaches before mpValue is destroyed, because the observed polarity sits in the base class and
// lives longer.
TSampleOperandModulationDevice::~TSampleOperandModulationDevice() { DetachAll(); }

void TSampleOperandModulationDevice::OnBipolarChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  // The stored range stays 0 to 2 in both cases and only the display moves to -1 to 1, so a switch
  // of polarity does not touch the stored value.
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) {
    mpValue->SetValueConverter(NewModulationPlainConverter(
        Bipolar().Value() ? TRange<float>{-1.0f, 1.0f} : TRange<float>{0.0f, 2.0f}));
  }
}

// ---- velocity tracking

const char* const TSampleVelocityTrackingModulationDevice::kModeNames[2] = {"Clamp", "Scale"};

// Min and Max start at the two ends of 0 to 127, so the whole velocity span is covered by default;
// the %.0f format shows them without decimals.
TSampleVelocityTrackingModulationDevice::TSampleVelocityTrackingModulationDevice()
    : TSampleModulationDeviceWithState(TString(u"Velocity Tracking"), TString(u"Vel.")),
      mpMin(new TSampleModulationDeviceParameter(
          TString(u"Min"), {0.0f, 127.0f}, 0.0f, TFilterDeviceParameter::kStepped, 0,
          NewModulationPlainConverter({0.0f, 127.0f}, TString(), TString(u"%.0f")))),
      mpMax(new TSampleModulationDeviceParameter(
          TString(u"Max"), {0.0f, 127.0f}, 127.0f, TFilterDeviceParameter::kStepped, 0,
          NewModulationPlainConverter({0.0f, 127.0f}, TString(), TString(u"%.0f")))) {
  RegisterParameter(mpMin.Get(), u"mpMin");
  RegisterParameter(mpMax.Get(), u"mpMax");
  VELMORA_ADD_MEMBER(mMode, kMemberStored);
  ObserveParameterValue(mMode);
  UpdateElementName();
}

TSampleVelocityTrackingModulationDevice::~TSampleVelocityTrackingModulationDevice() = default;

void TSampleVelocityTrackingModulationDevice::ResetOptions() {
  TSampleModulationDeviceWithState::ResetOptions();
  // mMode belongs to this class, so the base reset cannot reach it.
  mMode.SetEnumValue(TMode::kClamp);
}

// ---- key tracking

TSampleKeyTrackingModulationDevice::TSampleKeyTrackingModulationDevice()
    : TSampleModulationDeviceWithState(TString(u"Key Tracking"), TString(u"Key")),
      mpMin(new TSampleModulationDeviceParameter(TString(u"Min"), {0.0f, 119.0f}, 0.0f,
                                                 TFilterDeviceParameter::kStepped, 0,
                                                 new TNoteValueConverter<float>({0.0f, 119.0f}))),
      mpMax(new TSampleModulationDeviceParameter(TString(u"Max"), {0.0f, 119.0f}, 119.0f,
                                                 TFilterDeviceParameter::kStepped, 0,
                                                 new TNoteValueConverter<float>({0.0f, 119.0f}))) {
  // Both limits run over 120 notes, 0 to 119, not to 127 as for velocity. Parameter and converter
  // are given the same span, and a change to one needs the same change to the other.
  RegisterParameter(mpMin.Get(), u"mpMin");
  RegisterParameter(mpMax.Get(), u"mpMax");
  UpdateElementName();
}

TSampleKeyTrackingModulationDevice::~TSampleKeyTrackingModulationDevice() = default;

// ---- follower

TSampleAutoAmpModulationDevice::TSampleAutoAmpModulationDevice()
    : TSampleModulationDeviceWithState(TString(u"Follower"), TString(u"Follower")),
      mpAttack(new TSampleModulationDeviceParameter(TString(u"Attack"), {1.0f, 255.0f}, 20.0f,
                                                    TFilterDeviceParameter::kContinuousParameter,
                                                    0)),
      mpRelease(new TSampleModulationDeviceParameter(TString(u"Release"), {1.0f, 255.0f}, 80.0f,
                                                     TFilterDeviceParameter::kContinuousParameter,
                                                     0)),
      mpAmount(new TSampleModulationDeviceParameter(TString(u"Amount"), {-127.0f, 127.0f}, 100.0f,
                                                    TFilterDeviceParameter::kContinuousParameter,
                                                    1)) {
  // Attack and release begin at 1, so a stored 0 comes back as 1 in LoadingEnds. Amount is signed,
  // from -127 to 127, and starts at 100.
  RegisterParameter(mpAttack.Get(), u"mpAttack");
  RegisterParameter(mpRelease.Get(), u"mpRelease");
  RegisterParameter(mpAmount.Get(), u"mpAmount");
  UpdateElementName();
}

TSampleAutoAmpModulationDevice::~TSampleAutoAmpModulationDevice() = default;

}  // namespace velmora
