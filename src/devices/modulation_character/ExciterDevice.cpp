/*
 * Builds the parameter model of the exciter: two crossover positions, then for each of three bands
 * a mode and a sharpness and amount for each of three signals, 23 parameters in all. The
 * constructor creates each parameter and registers it under an element name built from one-based
 * band and signal numbers. No sound is made here; the values are read by observers of the
 * parameters. The band shown by the editor is kept apart as a plain member.
 */
#include "devices/modulation_character/ExciterDevice.h"

#include "dsp/library/CurveTables.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

constexpr int kExciterOptionFlags = kMemberWritten | kMemberUndoable;

TFilterDeviceParameter* NewExciterParameter(const TString& name, float value, int kind) {
  return new TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, value, kind, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

// Called from the constructor's initialiser list, before its body runs, so the lookup tables have
// to be set up here rather than there.
TFilterDeviceParameter* NewCrossoverParameter(const char16_t* name, double hertz) {
  // The default is the position of the frequency on the curve.
  InitCurveLookupTables();
  // The frequency is taken relative to a fixed 22050 Hz, not to the running sample rate, so the
  // default is the same at any rate: 400 Hz enters the lookup as about 0.018 and 6000 Hz as about
  // 0.272.
  auto* pParameter = NewExciterParameter(TString(name), float(LogCurveLookup(hertz / 22050.0)),
                                         TFilterDeviceParameter::kContinuousParameter);
  pParameter->SetValueConverter(new TExciterFrequencyValueConverter());
  return pParameter;
}

}  // namespace

void TExciterDevice::TExciterBandNames::Names(TList<TString>& names) {
  for (const char16_t* name : {u"Low", u"Mid", u"High"}) names.Append(TString(name));
}

TString TExciterDevice::ClassDisplayName() { return TString(u"Exciter"); }

TExciterDevice::TExciterDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpLowFrequency(NewCrossoverParameter(u"Low", 400.0)),
      mpHighFrequency(NewCrossoverParameter(u"High", 6000.0)) {
  TList<TString> modes;
  modes.Append(TString(u"Stereo"));
  modes.Append(TString(u"Mid/Side"));
  // One converter serves the mode parameters of all three bands, since the two mode names are the
  // same for each.
  TPtr<TValueConverter<float>> pModeConverter(new TEnumValueConverter<float>(modes));
  const char16_t* const bandLetters[kBandCount] = {u"L", u"M", u"H"};
  const char16_t* const signalNames[kSignalCount] = {u"ST", u"MD", u"SD"};
  RegisterParameter(mpLowFrequency.Get(), u"mpLowFrequency");
  RegisterParameter(mpHighFrequency.Get(), u"mpHighFrequency");
  for (int band = 0; band < kBandCount; ++band) {
    const TString letter(bandLetters[band]);
    // Arrays count from 0 but element names from 1, so band 2 with signal 0 is registered as
    // "mBand3Sharpness1".
    const TString number = IntToString(band + 1);
    mpBandModes[band] =
        NewExciterParameter(letter + u" Mode", 0.0f, TFilterDeviceParameter::kStepped);
    mpBandModes[band]->SetValueConverter(pModeConverter.Get());
    // Element names "Band1Mode", "Band1Sharpness1" .. "Band3Amount3".
    RegisterParameter(mpBandModes[band].Get(), TString(u"mBand") + number + u"Mode");
    for (int signal = 0; signal < kSignalCount; ++signal) {
      const TString prefix = TString(signalNames[signal]) + u" " + letter;
      const TString mode = IntToString(signal + 1);
      mpSharpness[band][signal] = NewExciterParameter(prefix + u" Sharp.", 0.3f,
                                                      TFilterDeviceParameter::kContinuousParameter);
      mpAmounts[band][signal] = NewExciterParameter(prefix + u" Amount", 1.0f,
                                                    TFilterDeviceParameter::kContinuousParameter);
      RegisterParameter(mpSharpness[band][signal].Get(),
                        TString(u"mBand") + number + u"Sharpness" + mode);
      RegisterParameter(mpAmounts[band][signal].Get(),
                        TString(u"mBand") + number + u"Amount" + mode);
    }
  }
  VELMORA_ADD_MEMBER(mVisibleBand, kExciterOptionFlags);
  UpdateElementName();
}

TExciterDevice::~TExciterDevice() = default;

TFilterDeviceParameter* TExciterDevice::CrossoverParameter(int index) const {
  return index == 1 ? mpHighFrequency.Get() : mpLowFrequency.Get();
}

void TExciterDevice::ResetOptions() { mVisibleBand.SetEnumValue(kHigh); }

// The flag makes no difference: the band is taken out of the members whether it is set or not.
void TExciterDevice::PrepareAsPresetCopy(bool flag) { RemoveMember(&mVisibleBand); }

}  // namespace velmora
