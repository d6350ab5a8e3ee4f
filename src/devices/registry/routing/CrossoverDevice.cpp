/*
 * Defines the model of a three-band send: two split frequencies, and for each band an amount, a
 * receiver and a mute source. Split parameters hold a position of 0 to 1 on an exponential curve,
 * and the converter translates between that position and the kilohertz shown. Band amounts are
 * also stored as 0 to 1, and BandAmountDb and SetBandAmountDb translate them to and from decibels.
 */
#include "devices/registry/routing/CrossoverDevice.h"

#include <cmath>
#include <utility>

#include "document/nodes/SerializableProxy.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

constexpr float kBandRangeDb = 96.0f;
constexpr double kTopKilohertz = 22.05;

// The exponential curve's exact form and its inverse.
double ExpCurve(double x) { return (std::pow(100.0, x) - 1.0) / 99.0; }
// Undoes ExpCurve: 800 Hz is 0.0363 of 22050 Hz, which gives a position of about 0.331, and 8000
// Hz gives about 0.784.
double LogCurve(double y) { return std::log(1.0 + 99.0 * y) / std::log(100.0); }

TFilterDeviceParameter* NewSplitParameter(const char16_t* name, double hertz) {
  auto* pParameter = new TFilterDeviceParameter(
      TString(name), TRange<float>{0.0f, 1.0f}, float(LogCurve(hertz / 22050.0)),
      TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetValueConverter(new TCrossoverSplitFrequencyValueConverter());
  return pParameter;
}

}  // namespace

// ---- split converter

TCrossoverSplitFrequencyValueConverter::TCrossoverSplitFrequencyValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, float(kTopKilohertz)}, TString(u"kHz"), TString(),
                             TString(u"%.2f"), TString(u"%f")) {}

float TCrossoverSplitFrequencyValueConverter::ToDisplayValue(float value,
                                                             const TRange<float>&) const {
  // The middle position of 0.5 gives 22.05 * 9 / 99, about 2.00 kHz, so the lower half of the
  // control covers only the lowest two kilohertz.
  return value == 0.0f ? 0.0f : float(kTopKilohertz * ExpCurve(value));
}

float TCrossoverSplitFrequencyValueConverter::FromDisplayValue(float displayValue,
                                                               const TRange<float>& range) const {
  // Held to 0 to 1 before the logarithm, whose argument then stays at 1 or more. An entry of 30
  // kHz ends up at the top position, and a negative one at the bottom.
  const double y = std::fmin(std::fmax(double(displayValue) / kTopKilohertz, 0.0), 1.0);
  return std::fmin(std::fmax(float(LogCurve(y)), range.mMin), range.mMax);
}

// ---- device

void TCrossoverDevice::TCrossoverTypeNames::Names(TList<TString>& names) {
  for (const char16_t* name : {u"LR2", u"LR4", u"LR8", u"Fast FIR", u"Steep FIR"}) {
    names.Append(TString(name));
  }
}

TString TCrossoverDevice::ClassDisplayName() { return TString(u"#Multiband Send"); }

TCrossoverDevice::TCrossoverDevice()
    : TMultiSendDevice(ClassDisplayName(), 3),
      mGraphVisible(true),
      mpLowFrequency(NewSplitParameter(u"Low", 800.0)),
      mpHighFrequency(NewSplitParameter(u"High", 8000.0)),
      mCrossoverType(kLR8),
      mGraphRange(kGraphRangeDb) {
  for (int band = 0; band < SendCount(); ++band) {
    TFilterDeviceParameter& amount = AmountParameter(band);
    amount.SetValueConverter(new TSpecialValueValueConverter<float>(
        TRange<float>{-kBandRangeDb, 0.0f}, TString(u"dB"), TString(), 0.0f, TString(u"-INF"),
        TString(u"%.2f"), TString(u"%f")));
    // Numbered from 1 on every band, the first included.
    for (auto [pParameter, name] :
         {std::pair{&amount, u"Amount "}, std::pair{&ReceiverParameter(band), u"Receiver "}}) {
      const TString numbered = TString(name) + IntToString(band + 1);
      // The stored name and the shown name are set together, so both carry the same band number.
      pParameter->SetName(numbered);
      pParameter->DisplayNameObservable() = numbered;
    }
    AddSendAmountParameter(band);
    AddDestSendTrackParameter(band);
    AddMuteSourceParameter(band);
  }
  RegisterSmoothParameterChanges();
  VELMORA_ADD_MEMBER(mGraphVisible, kMemberWritten | kMemberUndoable);
  RegisterParameter(mpLowFrequency.Get(), u"mpLowFrequency");
  RegisterParameter(mpHighFrequency.Get(), u"mpHighFrequency");
  VELMORA_ADD_MEMBER(mCrossoverType, kMemberWritten | kMemberUndoable);
  ObserveParameterValue(mCrossoverType);
  UpdateElementName();
  UpdateOutputNames();
}

TCrossoverDevice::~TCrossoverDevice() = default;

// Only the graph range goes back to its default; the crossover type, the split points and the
// visibility of the graph stay as they are.
void TCrossoverDevice::ResetOptions() { mGraphRange = kGraphRangeDb; }

void TCrossoverDevice::UpdateOutputNames() {
  TMultiSendDevice::UpdateOutputNames();
  // Set after the base update, so this short name is the one that stands.
  SetShortName(TString(u"#MS>") + ReceiverNames());
}

TFilterDeviceParameter* TCrossoverDevice::SplitFrequencyParameter(int index) const {
  // An index other than 0 or 1 gives null, which the caller has to expect.
  return index == 0 ? mpLowFrequency.Get() : index == 1 ? mpHighFrequency.Get() : nullptr;
}

float TCrossoverDevice::BandAmountDb(int band) const {
  // Linear in decibels: a value of 1 is 0 dB, 0.5 is -48 dB and 0 is -96 dB.
  return (AmountParameter(band).Value() - 1.0f) * kBandRangeDb;
}

void TCrossoverDevice::SetBandAmountDb(int band, float db) {
  // The inverse of BandAmountDb: -24 dB becomes 0.75. No limit is applied here, so a level outside
  // -96 to 0 dB is passed to SetValue as a number outside 0 to 1.
  AmountParameter(band).SetValue(db * (1.0f / kBandRangeDb) + 1.0f);
}

}  // namespace velmora
