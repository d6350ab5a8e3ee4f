#include "LegacyFileFuzzing.h"

#include "FuzzSupport.h"
#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "document/nodes/DocumentNode.h"
#include "files/legacy/LegacyFileWriter.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceModel.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentModel.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongModelClasses.h"

namespace velmora::VelmoraFuzz {

namespace {

// Every input shows its progress and failures: nobody reads them.
void Discard(void*, const TString&, TMessageKind) {}
int gPresenter = 0;

void EndReaders() {
  FinalizeTrackDeviceDocumentClasses();
  TPlayerDspDeviceFactory::Destroy();
  TPlayerPrefs::Destroy();
  FinalizeDeviceModel();
  UnregisterDocumentCoreClasses();
}

using namespace LegacyFiles;

TChunkBytes Mixer() { return TrackMixerChunk(0.25f, 0.75f, 10, 0); }

void WriteBytes(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
  WriteSeed(folder, name, bytes.data(), bytes.size());
}

TSampleEntry Sample(const char* name, int frames, int channels) {
  TSampleEntry sample;
  sample.mName = name;
  sample.mChannels = channels;
  for (int i = 0; i < frames; ++i) {
    sample.mLeft.push_back(int16_t(i * 300));
    if (channels == 2) sample.mRight.push_back(int16_t(-i * 200));
  }
  sample.mLoopMode = 1;
  sample.mLoopEnd = uint32_t(frames);
  return sample;
}

TEnvelopeBlock Envelopes(const std::string& tag) {
  TEnvelopeBlock block;
  block.mTag = tag;
  block.mRecords[0].mActive = true;
  block.mRecords[0].mPoints = {0, 100, 255, 50};
  block.mRecords[1].mLfo1Mode = 2;
  block.mRecords[2].mPointList = true;
  block.mRecords[2].mListLength = 16;
  block.mRecords[2].mListPoints = {{0, 0.5f}, {8, 1.0f}};
  block.mRecords[3].mFollower = true;
  block.mFilterType = 3;
  return block;
}

}  // namespace

void PrepareLegacyReaders() {
  SetStatusViewMessagePresenter(&gPresenter, &Discard);
  RegisterDocumentCoreClasses();
  RegisterDeviceModelDocumentClasses();
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  TPlayerPrefs::Create(false);
  TPlayerDspDeviceFactory::Create();
  RegisterSampleModulationDeviceTypes();
  RegisterTrackDeviceDocumentClasses();
  ProvideCompatibilityDevices();
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  OnStop(&EndReaders);
}

void ReadLegacyInput(const uint8_t* data, size_t size, const char* extension,
                     void (*read)(TFile& file)) {
  TString path;
  if (!WriteInputFile(data, size, extension, path)) return;
  TScopedThreadRole gui(kThreadRoleGui);
  TFile file(path);
  if (!file.Open(TFile::kRead)) return;
  try {
    read(file);
  } catch (const TReadableException&) {
  }
}

void WriteLegacyChainSeeds(const std::string& folder) {
  const TChunkBytes filter = DeviceBlock(
      false,
      {{"Cutoff", TParameterRecord::kValue, 90.0f},
       {"Type", TParameterRecord::kValue, 7.0f, 1, TMapping{4, 74, 1, 0.0f, 1.0f, true}}},
      TChunkBytes().Tag("Filter2DeviceExtras00").Byte(1));
  TChunkBytes shaper;
  shaper.Byte(1).Byte(0).Int(6000).Float(5.0f).Int(200).Int(20000).Float(0.9f);
  TChainEntry realigned{"Delay", DeviceBlock(true, {{"Unknown", TParameterRecord::kValue, 0.5f}})};
  realigned.mSizeDelta = 4;
  realigned.mData.Int(0);
  WriteBytes(
      folder, "effects.vmt",
      ChainFile({{"Mixer", Mixer()}, {"Compressor", shaper}, {"Filter2", filter}, realigned}));
  TChunkBytes lfo;
  lfo.Tag("DspDevice00").Byte(0).Int(2);
  lfo.String("Reset").Int(0).Float(1.0f).Byte(1).Append(Mapping({2, 1, 1, 0.0f, 1.0f, false}));
  lfo.String("DestEffect").Int(0).Float(1.0f).Byte(0);
  WriteBytes(folder, "meta.vmt",
             ChainFile({{"Mixer", Mixer()},
                        {"*LfoDevice", lfo},
                        {"VST: Missing", TChunkBytes().Int(1).Int(2)},
                        {"StereoExpander",
                         DeviceBlock(false, {{"Amount", TParameterRecord::kValue, 0.5f}})}}));
  // Every older device's own reader once, on bytes it need not like: the
  // entry's size realigns what it reads.
  std::vector<TChainEntry> every{{"Mixer", Mixer()}};
  for (const char* name : {"Filter",         "Filter2",
                           "Filter 3",       "mpReverb",
                           "Compressor",     "Compressor/Limiter",
                           "Stutter",        "Comb Filter",
                           "Distorsion",     "Gate",
                           "LofiMat",        "Chorus",
                           "Flanger",        "Phaser",
                           "RingMod",        "*MidiCCDevice",
                           "*Formula",       "*SendDevice",
                           "*LfoDevice",     "*VstiAutomateDevice",
                           "StereoExpander", "Reverb",
                           "Delay"}) {
    TChunkBytes own;
    own.Byte(1).Byte(0).Int(2).Float(0.5f).Int(3).Float(1.0f).Int(0).Int(1).Byte(1).Float(0.25f);
    every.push_back({name, own});
  }
  WriteBytes(folder, "every.vmt", ChainFile(every));
}

void WriteLegacyInstrumentSeeds(const std::string& folder) {
  TInstrumentRecord third;
  third.mName = "Keys";
  third.mSplitMap.fill(0);
  for (size_t note = 60; note < third.mSplitMap.size(); ++note) third.mSplitMap[note] = 1;
  third.mSamples[0] = Sample("Low", 64, 1);
  third.mSamples[1] = Sample("High", 48, 2);
  third.mMidi = {true, 2, 0, 10, 5, 1, 36, 100};
  third.mPlugin.mPresent = true;
  third.mPlugin.mTag = "Vsti03";
  third.mPlugin.mName = "VST: Missing";
  third.mPlugin.mData = TChunkBytes().Int(4).Int(0);
  WriteBytes(folder, "third.vmi", InstrumentFile("VMSINST4", third, Envelopes("InstrumentEnv01")));
  TInstrumentRecord second = third;
  second.mGeneration = TGeneration::kSecond;
  second.mPlugin.mTag = "Vsti01";
  WriteBytes(folder, "second.vmi",
             InstrumentFile("VMSINST3", second, Envelopes("InstrumentEnv00")));
  WriteBytes(folder, "oldest.vmi", InstrumentFile("VMSINST2", second, Envelopes("")));
}

}  // namespace velmora::VelmoraFuzz
