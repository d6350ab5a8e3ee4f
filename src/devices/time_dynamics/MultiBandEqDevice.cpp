/*
 * Builds equaliser models with any number of bands from a table of start frequencies and
 * bandwidths. The shared constructor makes a gain, a frequency and a bandwidth per band, registers
 * them grouped by kind, and then watches the frequencies so that each gain's display name follows
 * its band. The two concrete devices only supply a name, a table and a chunk tag. Code here relies
 * on the three parameter lists having the same length and band order as the table.
 */
#include "devices/time_dynamics/MultiBandEqDevice.h"

#include "document/nodes/SerializableProxy.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

constexpr int kEqOptionFlags = kMemberWritten | kMemberUndoable;

// Each row is a frequency in Hz and a bandwidth. The first and last rows are the shelves, whose
// second number must fit the shelf range and not the wider one of the peaks.
constexpr TEqBandDefault kEq5Bands[] = {
    {100.0f, 1.0f}, {1000.0f, 4.0f}, {4000.0f, 4.0f}, {8000.0f, 4.0f}, {12000.0f, 1.0f}};

constexpr TEqBandDefault kEq10Bands[] = {
    {50.0f, 1.0f},   {100.0f, 2.0f},   {300.0f, 2.0f},  {600.0f, 2.0f},   {1200.0f, 2.0f},
    {2000.0f, 2.0f}, {3000.25f, 2.0f}, {5000.0f, 2.0f}, {10000.0f, 2.0f}, {15000.0f, 1.0f}};

}  // namespace

void TMultiBandEqDevice::TInputModeNames::Names(TList<TString>& names) {
  // The order must follow TInputMode, where L-R is 2 and L+R is 3.
  for (const char16_t* name : {u"L", u"R", u"L-R", u"L+R"}) {
    names.Append(TString(name));
  }
}

void TMultiBandEqDevice::TVisualizationModeNames::Names(TList<TString>& names) {
  for (const char16_t* name : {u"Graph Only", u"Sliders Only", u"Full Display"}) {
    names.Append(TString(name));
  }
}

// The table and the tag are kept as a span and a pointer, not copied, so both must outlive the
// device; the callers pass static arrays and string literals.
TMultiBandEqDevice::TMultiBandEqDevice(const TString& name, std::span<const TEqBandDefault> bands,
                                       const char* chunkTag)
    : TEffectDevice(name, name, TString()),
      mInputMode(kLeftPlusRight),
      mMaxVisualizedGain(18.0f),
      mVisualizationMode(kGraphOnly),
      mBands(bands),
      mpChunkTag(chunkTag) {
  // One converter serves all gains and one all frequencies, so their steps are set once, before
  // the loop.
  TPtr<TValueConverter<float>> pGainConverter(
      new TValueConverter<float>(TRange<float>{-20.0f, 20.0f}, TString(u"dB"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  pGainConverter->SetSteps(0.05f, 0.5f);
  const TRange<float> frequencies = FrequencyRange();
  TPtr<TValueConverter<float>> pFrequencyConverter(new TValueConverter<float>(
      frequencies, TString(u"Hz"), TString(), TString(u"%.f"), TString(u"%f")));
  pFrequencyConverter->SetLogarithmicSteps(true);
  pFrequencyConverter->SetSteps(20000.0f / 15.0f, 20000.0f * 0.5f);
  for (int band = 0; band < BandCount(); ++band) {
    const TEqBandDefault& defaults = mBands[band];
    const TString number = IntToString(band + 1);
    // This name is fixed from the table, with the fraction cut: 3000.25 gives "3000 Hz". The
    // display name set by UpdateGainName() is separate and follows the current frequency.
    mGains.Append(new TFilterDeviceParameter(
        IntToString(int(defaults.mFrequency)) + TString(u" Hz"), TRange<float>{-20.0f, 20.0f}, 0.0f,
        TFilterDeviceParameter::kContinuousParameter, 1, TFilterDeviceParameter::kDeviceOnly));
    mGains[band]->SetValueConverter(pGainConverter);
    mFrequencies.Append(new TFilterDeviceParameter(
        TString(u"Frequency ") + number, frequencies, defaults.mFrequency,
        TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly));
    mFrequencies[band]->SetValueConverter(pFrequencyConverter);
    const TRange<float> widths = BandWidthRange(band);
    mBandWidths.Append(new TFilterDeviceParameter(
        TString(u"Bandwidth ") + number, widths, defaults.mBandwidth,
        TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly));
    // Bandwidths get a converter each, because the range differs between shelves and peaks.
    mBandWidths[band]->SetValueConverter(
        new TValueConverter<float>(widths, TString(), TString(), TString(u"%.2f"), TString(u"%f")));
    // Reads the band's frequency and writes to its gain, so both must be in their lists by now.
    UpdateGainName(band);
  }
  VELMORA_ADD_MEMBER(mInputMode, kEqOptionFlags);
  VELMORA_ADD_MEMBER(mMaxVisualizedGain, kEqOptionFlags);
  // Three loops keep the kinds together: all gains, then all frequencies, then all bandwidths. A
  // single loop would mix them and change the registration order.
  for (int band = 0; band < BandCount(); ++band) {
    RegisterParameter(mGains[band].Get(), IndexedMemberName(u"mGains", band));
  }
  for (int band = 0; band < BandCount(); ++band) {
    RegisterParameter(mFrequencies[band].Get(), IndexedMemberName(u"mFrequencies", band));
  }
  for (int band = 0; band < BandCount(); ++band) {
    RegisterParameter(mBandWidths[band].Get(), IndexedMemberName(u"mBandWidths", band));
  }
  VELMORA_ADD_MEMBER(mVisualizationMode, kEqOptionFlags);
  // A new input mode changes the sound as a parameter does.
  ObserveParameterValue(mInputMode);
  // Attached last, when the lists are complete. The names are already right, since the loop above
  // set them, so the handler need only react to later changes.
  for (int band = 0; band < BandCount(); ++band) {
    mFrequencies[band]->GuiValueObservable().AddObserver(this,
                                                         &TMultiBandEqDevice::OnFrequencyChanged);
  }
}

TMultiBandEqDevice::~TMultiBandEqDevice() = default;

TRange<float> TMultiBandEqDevice::BandWidthRange(int band) const {
  // With five bands, 0 and 4 are shelves and 1 to 3 are peaks.
  const bool shelf = band == 0 || band == BandCount() - 1;
  return Eq5BandwidthRange(shelf ? 0 : 1);
}

void TMultiBandEqDevice::UpdateGainName(int band) {
  const float frequency = mFrequencies[band]->GuiValueObservable().Value();
  // The unit changes at exactly 1000 Hz: 950 gives "(950 Hz)", 1000 gives "(1.00 kHz)" and 3000.25
  // gives "(3.00 kHz)".
  const TString where = frequency < 1000.0f
                            ? FloatToString(frequency, TString(u" (%.0f Hz)"))
                            : FloatToString(frequency / 1000.0f, TString(u" (%.2f kHz)"));
  mGains[band]->DisplayNameObservable() = TString(u"Gain ") + IntToString(band + 1) + where;
}

void TMultiBandEqDevice::OnFrequencyChanged(TObservable* sender, TNotificationKind kind) {
  // Other notifications, such as the one on attaching, are ignored; the name is rebuilt once the
  // new value is in place.
  if (kind != kNotifyAfterChange) {
    return;
  }
  for (int band = 0; band < BandCount(); ++band) {
    // The band is found by comparing addresses, as the notification carries no index.
    if (sender == &mFrequencies[band]->GuiValueObservable()) {
      UpdateGainName(band);
    }
  }
}

void TMultiBandEqDevice::ResetOptions() {
  mInputMode.SetEnumValue(kLeftPlusRight);
  mMaxVisualizedGain = 18.0f;
}

// Without the member the copy holds no visualisation mode, so a preset made from it has none to
// impose on the device that loads it.
void TMultiBandEqDevice::PrepareAsPresetCopy(bool /*flag*/) { RemoveMember(&mVisualizationMode); }

void TMultiBandEqDevice::ReadLegacyChunk(TFile& file) {
  // With no matching tag the activity stays as it was, and reading goes on with the gains.
  if (ReadAndMatchChunkTag(mpChunkTag, file)) {
    SetIsActive(ReadLegacyChunkByte(file) != 0);
  }
  // The chunk must hold as many floats as the device has bands, in band order. It carries no
  // frequencies or bandwidths, so those keep their present values.
  for (int band = 0; band < BandCount(); ++band) {
    SetFromLegacyChunk(*mGains[band], ReadLegacyChunkFloat(file));
  }
}

TString TEq5Device::ClassDisplayName() { return TString(u"EQ 5"); }

TEq5Device::TEq5Device() : TMultiBandEqDevice(ClassDisplayName(), kEq5Bands, "EQ5_00") {
  // The shared constructor leaves this call to the concrete class, which makes it once all
  // parameters exist.
  UpdateElementName();
}

TEq5Device::~TEq5Device() = default;

TString TEq10Device::ClassDisplayName() { return TString(u"EQ 10"); }

// The band count comes from the table's length, so kEq10Bands must keep as many rows as kBandCount
// says.
TEq10Device::TEq10Device() : TMultiBandEqDevice(ClassDisplayName(), kEq10Bands, "EQ10_00") {
  UpdateElementName();
}

TEq10Device::~TEq10Device() = default;

}  // namespace velmora
