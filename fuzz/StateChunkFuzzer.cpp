// The plug-in's state chunk as a host hands it back: the bytes of an
// instrument archive through the plug-in document's restore, the whole road
// (the archive, the instrument document with its upgrades, every sample
// entry through the audio readers, the instrument taking the selected one's
// place), then saved again. A chunk that is refused must leave the
// instrument as it was: the next save gives the bytes of the one before.

#include <cmath>
#include <cstring>
#include <regex>
#include <string>

#include "FuzzSupport.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "document/upgrades/UpgradeFixtures.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/plugin/PlexaPluginApp.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginEngine.h"
#include "plugin_shell/plugin/PlexaProcessApi.h"

namespace velmora::VelmoraFuzz {

namespace {

// Saves of the same instrument give the same bytes.
void FixedClock(TDate& date, TDayTime& time) {
  date = TDate(17, 5, 2024);
  time = TDayTime(12, 30, 0);
}

// Every input shows its progress and failures: nobody reads them.
void Discard(void*, const TString&, TMessageKind) {}

void RunRole(TThreadRole role) {
  TScopedThreadRole scoped(role);
  TThreadCommunicator::Instance()->ProcessCommands();
}

// One plug-in instance for the whole process, in the GUI role.
struct TInstance {
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TPlexaPluginApp> mpApp;
  TPtr<TPlexaPluginDocument> mpDocument;
  TPtr<TPlexaPluginEngine> mpEngine;
  TByteArray mChunk;    // the instrument every input starts from
  TByteArray mCurrent;  // its chunk as the instance saves it now
};

// Made once and ended by the stop hook, while the system still runs.
TInstance* gInstance = nullptr;

void EndInstance() {
  {
    TScopedThreadRole gui(kThreadRoleGui);
    gInstance->mpEngine = nullptr;
    gInstance->mpDocument = nullptr;
    gInstance->mpApp = nullptr;
    RunRole(kThreadRoleGui);
    FinalizeProcessApi();
  }
  delete gInstance;
  gInstance = nullptr;
}

// What a restore leaves behind for the other roles and the undo history.
void Settle(TPlexaPluginDocument& document) {
  RunRole(kThreadRoleAudio);
  RunRole(kThreadRoleGui);
  document.Song()->ClearUndoHistory();
}

TByteArray Chunk(TPlexaPluginDocument& document) {
  TByteArray chunk;
  document.GetProgramChunk(chunk);
  return chunk;
}

bool SameBytes(const TByteArray& a, const TByteArray& b) {
  return a.Size() == b.Size() &&
         (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), size_t(a.Size())) == 0);
}

TByteArray Bytes(const uint8_t* data, size_t size) {
  TByteArray bytes;
  bytes.SetSize(int(size));
  if (size > 0) std::memcpy(bytes.Data(), data, size);
  return bytes;
}

// A sample of a short two-channel tone with a loop, as a user's recording
// would be.
void AddToneSample(TVelmoraInstrument& instrument, int index, int channels, int bits) {
  TSample& sample = *instrument.SampleGenerator().InsertSample(index, false, false, 0);
  sample.CreateSampleData(200, channels, bits, 44100);
  for (int c = 0; c < channels; ++c) {
    float* data = sample.Buffer()->ChannelData(c);
    for (int f = 0; f < 200; ++f) data[f] = float(std::round(8000.0 * std::sin(0.1 * f * (c + 1))));
  }
  sample.Name() = TString(u"Tone");
  sample.SetLoopStart(20);
  sample.SetLoopEnd(180);
}

// Everything the player builds an audio side for: two phrases with notes
// and a key map, modulation devices, an effect chain of built-in devices
// and a hosted plug-in, the instrument's own plug-in device, and macros
// mapped into the set and the chain.
void AddPlayerFamily(TVelmoraInstrument& instrument) {
  TInstrumentPhraseGenerator& phrases = instrument.PhraseGenerator();
  for (int p = 0; p < 2; ++p) {
    TInstrumentPhrase& phrase = *phrases.InsertPhrase(p);
    for (int line = 0; line < 8; line += 4) {
      TPatternLine patternLine;
      TPatternLineNoteColumn column;
      column.mNote = TPatternLineNote(uint8_t(48 + 7 * p + line));
      patternLine.PutNoteColumn(line / 4, column, false);
      phrase.SetLine(line, patternLine, true);
    }
  }
  const TPtr<TInstrumentPhraseMapping> keys(new TInstrumentPhraseMapping());
  phrases.PhraseMap().Mappings().Append(keys.Get());
  keys->PhraseIndex() = 1;

  TInstrumentSampleGenerator& samples = instrument.SampleGenerator();
  if (samples.ModulationSetCount() == 0) samples.InsertModulationSet(0);
  const TPtr<TSampleModulationDevice> lfo(new TSampleLfoModulationDevice());
  const TPtr<TSampleModulationDevice> ahdsr(new TSampleAhdsrModulationDevice());
  samples.ModulationSet(0)->InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kVolume);
  samples.ModulationSet(0)->InsertDeviceForTarget(ahdsr.Get(), TInstrumentTypes::kCutoff);
  samples.InsertDeviceChain(0);
  const TPtr<TFilterDevice> devices[] = {
      new TGainerDevice(), new TDelayDevice(),
      new TAudioPluginDevice(kPluginArchitectureVst, TString(u"Fx"), TString(u"Fx"), TString(u"Fx"))};
  for (const TPtr<TFilterDevice>& device : devices) {
    samples.SampleDeviceChain(0)->AppendDevice(device.Get());
  }
  const TPtr<TAudioPluginDevice> synth(new TAudioPluginDevice(
      kPluginArchitectureVst, TString(u"Synth"), TString(u"Synth"), TString(u"Syn")));
  instrument.PluginGenerator().AssignPlugin(synth.Get());

  const TInstrumentTypes::TTargetChain targets[] = {TInstrumentTypes::TTargetChain::kModulationSet,
                                                    TInstrumentTypes::TTargetChain::kSampleDsp};
  for (int m = 0; m < 2; ++m) {
    const TPtr<TInstrumentParameterMapping> mapping(new TInstrumentParameterMapping());
    mapping->mDestChainType.SetValue(int(targets[m]));
    mapping->mDestDeviceIndex.SetValue(1);
    mapping->mDestParameterIndex.SetValue(1);
    instrument.GlobalProperties().Macro(m)->AppendMapping(mapping.Get());
  }
}

// An instrument archive of one "Instrument.xml" holding the text.
void WriteDocumentSeed(const std::string& folder, const std::string& name, const std::string& text) {
  const TDirectory temp = TDirectory::Temp();
  const TString xml = TempFileName(temp, TString(u".xml"));
  const TString archivePath = TempFileName(temp, TString(u".xvmi"));
  TFile file(xml);
  int64_t count = int64_t(text.size());
  Check(file.Open(TFile::kWrite) && file.Write(text.data(), count), "a document can be written");
  file.Close();
  TZipArchive archive(archivePath);
  Check(archive.Open(TZipArchive::kCreate) &&
            archive.AddNewFile(xml, TString(u"Instrument.xml"), 9),
        "a document can be archived");
  archive.Close();
  TFile(xml).Delete();
  TFile read(archivePath);
  TByteArray bytes;
  Check(read.Open(TFile::kRead), "the archive reads back");
  bytes.SetSize(int(read.Size()));
  count = bytes.Size();
  Check(read.Read(bytes.Data(), count), "the archive reads back");
  read.Close();
  read.Delete();
  WriteSeed(folder, name, bytes.Data(), size_t(bytes.Size()));
}

}  // namespace

void PrepareTarget() {
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  TZipArchive::SetClock(&FixedClock);
  SetStatusViewMessagePresenter(&gInstance, &Discard);
  gInstance = new TInstance();
  InitializeProcessApi();
  OnStop(&EndInstance);
  TInstance& instance = *gInstance;
  instance.mpApp = new TPlexaPluginApp();
  instance.mpDocument = new TPlexaPluginDocument();
  instance.mpEngine = new TPlexaPluginEngine(instance.mpDocument.Get());
  TVelmoraInstrument& instrument = *instance.mpDocument->AttachedInstrument();
  instrument.Name() = TString(u"Fuzzed");
  AddToneSample(instrument, 0, 2, 16);
  Settle(*instance.mpDocument);
  instance.mChunk = Chunk(*instance.mpDocument);
  instance.mCurrent = instance.mChunk;
  Check(instance.mChunk.Size() > 0, "the starting instrument saves");
}

void TestOneInput(const uint8_t* data, size_t size) {
  TPlexaPluginDocument& document = *gInstance->mpDocument;
  const TVelmoraInstrument* before = document.AttachedInstrument();
  document.SetProgramChunk(Bytes(data, size));
  Settle(document);
  if (document.AttachedInstrument() == before) {
    Check(SameBytes(Chunk(document), gInstance->mCurrent),
          "a refused chunk leaves the instrument as it was");
    return;
  }
  // Whatever was taken in saves again, and the next input starts from the
  // same instrument.
  Chunk(document);
  document.SetProgramChunk(gInstance->mChunk);
  Settle(document);
  Check(document.AttachedInstrument() != nullptr, "the starting instrument is restored");
  gInstance->mCurrent = Chunk(document);
}

// Chunks the plug-in writes: an empty instrument, one with a sample in each
// of the sample formats, and old instrument documents in an archive of the
// program's own writer, which the upgrades read.
void WriteSeedInputs(const std::string& folder) {
  TPlexaPluginDocument& document = *gInstance->mpDocument;
  const TByteArray& toned = gInstance->mChunk;
  WriteSeed(folder, "tone-16-stereo.xvmi", toned.Data(), size_t(toned.Size()));

  document.SetProgramChunk(toned);
  TVelmoraInstrument& instrument = *document.AttachedInstrument();
  AddToneSample(instrument, 1, 1, 24);
  AddToneSample(instrument, 2, 1, 32);
  instrument.SampleGenerator().Sample(2)->Name() = TString(u"a/b:c");
  Settle(document);
  const TByteArray three = Chunk(document);
  WriteSeed(folder, "three-samples.xvmi", three.Data(), size_t(three.Size()));

  instrument.SampleGenerator().DeleteSample(2, false, false);
  instrument.SampleGenerator().DeleteSample(1, false, false);
  instrument.SampleGenerator().DeleteSample(0, false, false);
  Settle(document);
  const TByteArray empty = Chunk(document);
  WriteSeed(folder, "empty.xvmi", empty.Data(), size_t(empty.Size()));

  const char* const documents[][2] = {
      {"instrument-0.xvmi", VelmoraTest::kInstrumentVersion0},
      {"instrument-14.xvmi", VelmoraTest::kInstrumentVersion14},
  };
  for (const auto& seed : documents) {
    WriteDocumentSeed(folder, seed[0], seed[1]);
  }

  // The tone with all the player builds for it, and without the sample
  // the same document whose phrases list one column state, or none.
  document.SetProgramChunk(toned);
  AddPlayerFamily(*document.AttachedInstrument());
  Settle(document);
  const TByteArray family = Chunk(document);
  WriteSeed(folder, "player-family.xvmi", family.Data(), size_t(family.Size()));
  document.AttachedInstrument()->SampleGenerator().DeleteSample(0, false, false);
  TMemoryStream saved;
  document.AttachedInstrument()->SaveToMemory(saved, true);
  const std::string xml(saved.Data(), size_t(saved.Size()));
  const std::regex states(R"(<NoteColumnStates>[\s\S]*?</NoteColumnStates>)");
  WriteDocumentSeed(folder, "phrase-one-column-state.xvmi",
                    std::regex_replace(xml, states,
                                       "<NoteColumnStates><NoteColumnState>Mute</NoteColumnState>"
                                       "</NoteColumnStates>"));
  WriteDocumentSeed(folder, "phrase-no-column-states.xvmi",
                    std::regex_replace(xml, states, "<NoteColumnStates/>"));
  document.SetProgramChunk(toned);
  Settle(document);
}

}  // namespace velmora::VelmoraFuzz

// fontconfig keeps the configuration it parsed when the plug-in's start made
// the font engine; the leak check is not to blame this program for it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
