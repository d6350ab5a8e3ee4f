// The plug-in's state chunk as a host hands it back: the bytes of an
// instrument archive through the plug-in document's restore, the whole road
// (the archive, the instrument document with its upgrades, every sample
// entry through the audio readers, the instrument taking the selected one's
// place), then saved again. A chunk that is refused must leave the
// instrument as it was: the next save gives the bytes of the one before.

#include <cmath>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "document/upgrades/UpgradeFixtures.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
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
  const TDirectory temp = TDirectory::Temp();
  for (const auto& seed : documents) {
    const TString xml = TempFileName(temp, TString(u".xml"));
    const TString archivePath = TempFileName(temp, TString(u".xvmi"));
    TFile file(xml);
    int64_t count = int64_t(std::strlen(seed[1]));
    Check(file.Open(TFile::kWrite) && file.Write(seed[1], count), "an old document can be written");
    file.Close();
    TZipArchive archive(archivePath);
    Check(archive.Open(TZipArchive::kCreate) &&
              archive.AddNewFile(xml, TString(u"Instrument.xml"), 9),
          "an old document can be archived");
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
    WriteSeed(folder, seed[0], bytes.Data(), size_t(bytes.Size()));
  }
}

}  // namespace velmora::VelmoraFuzz

// fontconfig keeps the configuration it parsed when the plug-in's start made
// the font engine; the leak check is not to blame this program for it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
