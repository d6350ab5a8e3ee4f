/*
 * Sets up a multi-send device with a single output and reads the chunks that older songs stored
 * for it. ReadLegacyChunk tries the newest tag first, falls back to the untagged layout, and then
 * applies what it collected in local variables to output 0.
 */
#include "devices/registry/routing/SendDevice.h"

#include "document/nodes/SerializableProxy.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

TString TSendDevice::ClassDisplayName() { return TString(u"#Send"); }

TSendDevice::TSendDevice() : TMultiSendDevice(ClassDisplayName(), 1) {
  AddSendAmountParameter(0);
  AddSendPanParameter(0);
  AddDestSendTrackParameter(0);
  AddMuteSourceParameter(0);
  RegisterSmoothParameterChanges();
  UpdateElementName();
  UpdateOutputNames();
}

TSendDevice::~TSendDevice() = default;

void TSendDevice::ReadLegacyChunk(TFile& file) {
  float amount = 0.0f;
  int32_t receiver = 0;
  bool muteSource = false;
  // Each read moves the file on, so the order of the reads in a branch is the layout of its chunk
  // and must not change.
  if (ReadAndMatchChunkTag("SendDevice2", file)) {
    SetIsActive(ReadLegacyChunkByte(file) != 0);
    amount = ReadLegacyChunkFloat(file);
    receiver = ReadLegacyChunkInt(file);
    muteSource = ReadLegacyChunkByte(file) != 0;
  } else if (ReadAndMatchChunkTag("SendDevice1", file)) {
    amount = ReadLegacyChunkFloat(file);
    receiver = ReadLegacyChunkInt(file);
    muteSource = ReadLegacyChunkByte(file) != 0;
  } else {
    // The oldest sends stored twice the gain they applied.
    amount = ReadLegacyChunkFloat(file) * 0.5f;
    receiver = ReadLegacyChunkInt(file);
  }
  SetFromLegacyChunk(AmountParameter(0), amount);
  // None of the three layouts holds a panning, so it gets a fixed value here.
  SetFromLegacyChunk(PanningParameter(), 0.5f);
  // -1 (no receiver) lies below the range and is kept.
  SetFromLegacyChunkUnclamped(ReceiverParameter(0), float(receiver));
  MuteSourceObservable(0) = muteSource;
}

void TSendDevice::ReadLegacyExtrasChunk(TFile& file) {
  MuteSourceObservable(0) = ReadLegacyChunkByte(file) != 0;
}

}  // namespace velmora
