/*
 * Builds the parameters of the "Gainer" effect, a gain and a panning, with three switches for the
 * phase inverts and for smoothing. The constructor registers the parameters, adds the switches as
 * members and observes those that alter the sound. ReadLegacyChunk fills the same parameters from
 * older song data.
 */
#include "devices/modulation_character/GainerDevice.h"

#include "document/nodes/SerializableProxy.h"
#include "foundation/text/AudioValueConverters.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

// Read, written, undoable and observed.
constexpr int kOptionFlags = kMemberWritten | kMemberUndoable;

}  // namespace

TString TGainerDevice::ClassDisplayName() { return TString(u"Gainer"); }

TGainerDevice::TGainerDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpVolume(new TFilterDeviceParameter(TString(u"Gain"), TRange<float>{0.0f, 4.0f}, 1.0f,
                                          TFilterDeviceParameter::kContinuousParameter, 0,
                                          TFilterDeviceParameter::kMixerAndDevice)),
      mpPanning(new TFilterDeviceParameter(TString(u"Panning"), TRange<float>{0.0f, 1.0f}, 0.5f,
                                           TFilterDeviceParameter::kContinuousParameter, 1,
                                           TFilterDeviceParameter::kDeviceOnly)),
      mLPhaseInvert(false),
      mRPhaseInvert(false),
      mSmoothParameterChanges(true) {
  // Gain is stored as a linear factor: 1 is 0 dB, 4 about +12 dB and 0 silence.
  mpVolume->SetValueConverter(new TVolumeValueConverter(0.0f, 4.0f));
  mpPanning->SetValueConverter(new TPanValueConverter());
  RegisterParameter(mpVolume.Get(), u"mpVolume");
  RegisterParameter(mpPanning.Get(), u"mpPanning");
  VELMORA_ADD_MEMBER(mLPhaseInvert, kOptionFlags);
  VELMORA_ADD_MEMBER(mRPhaseInvert, kOptionFlags);
  VELMORA_ADD_MEMBER(mSmoothParameterChanges, kOptionFlags);
  // Flipping a phase changes the sound as a parameter does; smoothing not.
  ObserveParameterValue(mLPhaseInvert);
  ObserveParameterValue(mRPhaseInvert);
  UpdateElementName();
}

TGainerDevice::~TGainerDevice() = default;

void TGainerDevice::ResetOptions() {
  mLPhaseInvert = false;
  mRPhaseInvert = false;
}

void TGainerDevice::ReadLegacyChunk(TFile& file) {
  // The tags are tried in turn, and data with neither is read as a bare gain. This relies on a
  // failed match leaving the file where it was, as the next attempt reads from the same place.
  if (ReadAndMatchChunkTag("Gainer02", file)) {
    SetIsActive(ReadLegacyChunkByte(file) != 0);
    const float gain = ReadLegacyChunkFloat(file);
    const float panning = ReadLegacyChunkFloat(file);
    // The value is dropped, but it has to be read so that the file position ends up behind the
    // chunk.
    ReadLegacyChunkFloat(file);
    SetFromLegacyChunk(*mpVolume, gain);
    SetFromLegacyChunk(*mpPanning, panning);
    return;
  }
  if (ReadAndMatchChunkTag("Gainer01", file)) {
    // The active byte is stored first in the data, so it is read first and held until both floats
    // are in.
    const uint8_t active = ReadLegacyChunkByte(file);
    const float gain = ReadLegacyChunkFloat(file);
    const float panning = ReadLegacyChunkFloat(file);
    SetIsActive(active != 0);
    SetFromLegacyChunk(*mpVolume, gain);
    SetFromLegacyChunk(*mpPanning, panning);
    return;
  }
  // Untagged data holds nothing but the gain; panning and the active state keep their present
  // values.
  SetFromLegacyChunk(*mpVolume, ReadLegacyChunkFloat(file));
}

}  // namespace velmora
