/*
 * Sets up the Cabinet Simulator's parameters and options and the texts shown for them. The
 * constructor gives the values their defaults and converters, registers them under member names
 * and attaches the observers last. Cabinet and routing are stepped values whose texts come from
 * lists in value order. A change of a band's frequency renames that band's gain; the audio device
 * observes the same values for itself.
 */
#include "devices/modulation_character/CabinetSimulatorDevice.h"

#include "devices/modulation_character/CabinetTable.h"
#include "devices/modulation_character/CharacterMath.h"
#include "document/nodes/SerializableProxy.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// Shared by the stereo switch, the frequencies and the widths, which are added as plain members
// and not as device parameters.
constexpr int kCabinetOptionFlags = kMemberWritten | kMemberUndoable;

TString BandName(int hertz) { return IntToString(hertz, TString(u"%d")) + u" Hz"; }

// Fits only ranges that start at 0; the band gains run from -10 to 10 and are built directly in
// the constructor.
TFilterDeviceParameter* NewCabinetParameter(
    const char16_t* name, float maximum, float value, int kind,
    int visualization = TFilterDeviceParameter::kDeviceOnly) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{0.0f, maximum}, value, kind, 0,
                                    visualization);
}

}  // namespace

// Indexed by band. Besides the starting values, these supply the first names of the gains, such as
// "100 Hz" for band 0.
const float TCabinetSimulatorDevice::kDefaultFrequencies[kBandCount] = {100.0f, 1000.0f, 2000.0f,
                                                                        4000.0f, 8000.0f};
const float TCabinetSimulatorDevice::kDefaultBandWidths[kBandCount] = {1.0f, 2.0f, 2.0f, 2.0f,
                                                                       1.0f};

TString TCabinetSimulatorDevice::ClassDisplayName() { return TString(u"Cabinet Simulator"); }

int TCabinetSimulatorDevice::CabinetCount() { return kCabinetCount; }

TString TCabinetSimulatorDevice::CabinetName(int index) {
  if (index < 0 || index >= kCabinetCount) {
    return TString();
  }
  return TString(kCabinetRecords[index].mName);
}

TRange<float> TCabinetSimulatorDevice::BandWidthRange(int band) { return Eq5BandwidthRange(band); }

// The order must follow TRouting, since a text's place in the list stands for its value: 3 is
// "Equalizer > Cabinet > Preamp", as in kEqualizerCabinetPreamp. Names are appended without
// clearing, so the list has to arrive empty for the places to match.
void TCabinetSimulatorDevice::CabinetRoutingNames(TList<TString>& names) {
  for (const char16_t* name : {u"Preamp > Equalizer > Cabinet", u"Preamp > Cabinet > Equalizer",
                               u"Equalizer > Preamp > Cabinet", u"Equalizer > Cabinet > Preamp",
                               u"Cabinet > Preamp > Equalizer", u"Cabinet > Equalizer > Preamp"}) {
    names.Append(TString(name));
  }
}

TCabinetSimulatorDevice::TCabinetSimulatorDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString(u"Cab. Sim.")),
      mpCabinet(NewCabinetParameter(u"Cabinet", float(kCabinetCount - 1), 0.0f,
                                    TFilterDeviceParameter::kStepped)),
      mpRouting(NewCabinetParameter(u"Routing", float(kRoutingCount - 1), 0.0f,
                                    TFilterDeviceParameter::kStepped)),
      mpDistortion(NewCabinetParameter(u"Gain", 1.0f, 0.0f,
                                       TFilterDeviceParameter::kContinuousParameter,
                                       TFilterDeviceParameter::kMixerAndDevice)),
      mpWet(NewCabinetParameter(u"Wet Mix", 1.0f, 1.0f,
                                TFilterDeviceParameter::kContinuousParameter)),
      mpDry(NewCabinetParameter(u"Dry Mix", 1.0f, 0.0f,
                                TFilterDeviceParameter::kContinuousParameter)),
      mStereo(true) {
  TList<TString> cabinets;
  for (int index = 0; index < kCabinetCount; ++index) cabinets.Append(CabinetName(index));
  mpCabinet->SetValueConverter(new TEnumValueConverter<float>(cabinets));
  TList<TString> routings;
  CabinetRoutingNames(routings);
  mpRouting->SetValueConverter(new TEnumValueConverter<float>(routings));
  for (int band = 0; band < kBandCount; ++band) {
    // Named from the default here, because the observer that renames gains is attached only at the
    // end and does not see the first frequency assignments.
    mGains[band] = new TFilterDeviceParameter(
        BandName(int(kDefaultFrequencies[band])), TRange<float>{-10.0f, 10.0f}, 0.0f,
        TFilterDeviceParameter::kContinuousParameter, 1, TFilterDeviceParameter::kDeviceOnly);
    auto* pConverter =
        new TValueConverter<float>(TRange<float>{-10.0f, 10.0f}, TString(u"dB"), TString(),
                                   DefaultFloatDisplayFormat(), FloatFormatString());
    pConverter->SetSteps(0.05f, 0.5f);
    mGains[band]->SetValueConverter(pConverter);
    mFrequencies[band] = kDefaultFrequencies[band];
    mBandWidths[band] = kDefaultBandWidths[band];
  }
  RegisterParameter(mpCabinet.Get(), u"mpCabinet");
  RegisterParameter(mpRouting.Get(), u"mpRouting");
  RegisterParameter(mpDistortion.Get(), u"mpDistortion");
  RegisterParameter(mpWet.Get(), u"mpWet");
  RegisterParameter(mpDry.Get(), u"mpDry");
  VELMORA_ADD_MEMBER(mStereo, kCabinetOptionFlags);
  // Gains, frequencies and widths are registered in three passes, each name carrying the band's
  // index, so the order of the bands is part of what identifies a value.
  for (int band = 0; band < kBandCount; ++band) {
    RegisterParameter(mGains[band].Get(), IndexedMemberName(u"mGains", band));
  }
  for (int band = 0; band < kBandCount; ++band) {
    AddMember(&mFrequencies[band], MemberElementName(IndexedMemberName(u"mFrequencies", band)),
              kCabinetOptionFlags);
  }
  for (int band = 0; band < kBandCount; ++band) {
    AddMember(&mBandWidths[band], MemberElementName(IndexedMemberName(u"mBandWidths", band)),
              kCabinetOptionFlags);
  }
  UpdateElementName();
  // By now every gain exists, which OnFrequencyChanged needs in order to rename one.
  for (int band = 0; band < kBandCount; ++band) {
    mFrequencies[band].AddObserver(this, &TCabinetSimulatorDevice::OnFrequencyChanged);
    ObserveParameterValue(mFrequencies[band]);
    ObserveParameterValue(mBandWidths[band]);
  }
  ObserveParameterValue(mStereo);
}

TCabinetSimulatorDevice::~TCabinetSimulatorDevice() = default;

void TCabinetSimulatorDevice::OnFrequencyChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  for (int band = 0; band < kBandCount; ++band) {
    // The sender is matched by address. Only the gain's display name changes, not its value, and
    // the frequency is rounded to whole hertz for it: 250 gives "250 Hz".
    if (sender == &mFrequencies[band]) {
      mGains[band]->DisplayNameObservable() = BandName(SaturatedRound(mFrequencies[band].Value()));
    }
  }
}

// Assigns through the observables, so a frequency that changes here also renames its gain.
// Cabinet, routing, band gains, drive and the mix levels are parameters and stay as they are.
void TCabinetSimulatorDevice::ResetOptions() {
  mStereo = true;
  for (int band = 0; band < kBandCount; ++band) {
    mFrequencies[band] = kDefaultFrequencies[band];
    mBandWidths[band] = kDefaultBandWidths[band];
  }
}

}  // namespace velmora
