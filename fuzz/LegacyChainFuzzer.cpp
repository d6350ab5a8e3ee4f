// An older binary device chain file's body read into a chain with its
// mixer first, as the chain file import reads it, with the built-in
// devices the entries name.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "files/DeviceChainFiles.h"
#include "files/LegacyBinaryFiles.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora::VelmoraFuzz {

namespace {

void ReadChain(TFile& file) {
  if (!LegacyFileTagIs(ReadLegacyFileTag(file), "VMSTRFX0", 9)) return;
  const TPtr<TVelmoraDeviceChain> chain(new TVelmoraDeviceChain());
  const TPtr<TFilterDevice> mixer(new TTrackMixerDevice());
  chain->AppendDevice(mixer.Get(), true);
  ReadLegacyDeviceChain(*chain, file);
  Check(chain->Device(0) == mixer.Get(), "the mixer stays first");
  Check(file.Position() <= file.Size(), "the reader stays inside the file");
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".vmt", &ReadChain);
}

void WriteSeedInputs(const std::string& folder) { WriteLegacyChainSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
