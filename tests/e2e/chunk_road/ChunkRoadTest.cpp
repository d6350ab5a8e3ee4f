/*
 * Each test builds up an instrument, turns it into the plug-in's state bytes and loads those bytes
 * back, then compares what came out with what went in. GetChunk and SetChunk are the two halves of
 * that trip and pass through the same document handler as ordinary instrument files. A successful
 * SetChunk puts a new instrument object in the slot, so the tests take XML, samples or state
 * beforehand and call Selected() again afterwards. Tests that compare two saves byte for byte
 * install FixedClock before the first save.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/upgrades/UpgradeFixtures.h"
#include "document/upgrades/UpgradeRules.h"
#include "files/FileKinds.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PlexaSong.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

namespace {

// The archive's entries carry the time they were added: a fixed one makes
// two saves comparable.
void FixedClock(TDate& date, TDayTime& time) {
  date = TDate(17, 5, 2024);
  time = TDayTime(12, 30, 0);
}

}  // namespace

// Copies the bytes out of the device's bag, so they can still be compared after a later save
// rewrites the bag or a restore drops the device.
std::vector<uint8_t> StateBytesOf(const TAudioPluginDevice& device) {
  const TDocumentByteBag& bag = device.ParameterChunk();
  return std::vector<uint8_t>(bag.Data(), bag.Data() + bag.Size());
}

// The plug-in's state chunk: the instrument file's bytes, saved to a fresh
// temporary file and restored through another one, as the plug-in document
// does it.
class ChunkRoadTest : public ZippedDocumentTest {
 protected:
  // As the plug-in's process start sets them.
  ChunkRoadTest() : mpPlexaSong(new TPlexaSong(0)) {
    // Both settings outlive the fixture, which is why the destructor puts them back. They come
    // before SetNumberOfInstruments so that the instrument count is set under them; the song
    // object itself is already built in the initialiser list.
    SetPluginModeFlag(true);
    SetDefaultInstrumentPartCounts(1, 1);
    mpPlexaSong->SetNumberOfInstruments(1);
  }
  ~ChunkRoadTest() override {
    // The fixture lets go of the song while plug-in mode and the part counts still hold, and only
    // then undoes the two settings, in reverse order.
    mpPlexaSong = nullptr;
    SetDefaultInstrumentPartCounts(0, 0);
    SetPluginModeFlag(false);
  }

  // Looks the instrument up afresh on each call. A reference taken before a successful SetChunk
  // names the replaced instrument and must not be read afterwards. The static_cast relies on this
  // song holding TVelmoraInstrument objects.
  TVelmoraInstrument& Selected() const {
    return static_cast<TVelmoraInstrument&>(*mpPlexaSong->SelectedInstrument());
  }
  std::vector<uint8_t> GetChunk() {
    const TDirectory temp = TDirectory::Temp();
    // The handler takes folder and file name apart, so only the name is kept from the temporary
    // path and the two are joined again for reading.
    const TString name = ExtractFileName(TempFileName(temp, Text(".xvmi")));
    // A failed save is recorded here without ending the test, so callers that need the bytes also
    // assert that the chunk is not empty.
    EXPECT_TRUE(Handler().SaveInstrument(temp, name));
    const std::string path = Utf8(temp.Path() + name);
    std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(path);
    TFile(Text(path)).Delete();
    return bytes;
  }
  bool SetChunk(const std::vector<uint8_t>& bytes) {
    const TDirectory temp = TDirectory::Temp();
    const TString path = TempFileName(temp, Text(".xvmi"));
    VelmoraTest::WriteFileBytes(Utf8(path), bytes);
    // The result is returned rather than expected to be true, because the damaged chunk test needs
    // a load that fails. The file is deleted in either case.
    const bool loaded = Handler().Load(temp, ExtractFileName(path), kFileKindInstrument,
                                       {.mRestoresHostState = true});
    TFile(path).Delete();
    return loaded;
  }
  // A sample made by sox (and flac), loaded as a user's file.
  void AddSoxSample(const std::string& name, const std::vector<std::string>& format, int channels, bool viaFlac) {
    const std::string wav = mFolder + name + ".wav";
    // The -n input is empty and synth makes the signal: 0.05 s at 44100 Hz is about 2205 frames.
    // The -D option turns off dither, which would add random noise to the samples.
    std::vector<std::string> sox{"sox", "-D", "-n", "-r", "44100", "-c", std::to_string(channels)};
    // The format options go in just before the output name, since sox applies options to the file
    // that follows them.
    sox.insert(sox.end(), format.begin(), format.end());
    sox.insert(sox.end(), {wav, "synth", "0.05", "sine", "440", "sine", "660"});
    // A failed ASSERT leaves only this helper, which is why it returns void; the calling test
    // carries on with the failure recorded.
    ASSERT_EQ(ZipTest::RunTool(sox), 0);
    std::string path = wav;
    if (viaFlac) {
      path = mFolder + name + ".flac";
      ASSERT_EQ(ZipTest::RunTool({"flac", "-s", "-f", "-o", path, wav}), 0);
    }
    TSample& sample = AddSample(Selected(), name, 0);
    sample.LoadFromFile(Text(path), true);
    sample.SetSourceFile(Text(path), false);
  }

  // The modulation devices are listed before the song makes its sets, as
  // the plug-in application does.
  struct TListedModulationDevices {
    TListedModulationDevices() { RegisterSampleModulationDeviceTypes(); }
  } mListed;
  // Members are built in declaration order, so this one must stay below mListed: the device types
  // are then registered before the initialiser list creates the song.
  TPtr<TPlexaSong> mpPlexaSong;
};

// Takes four sample formats, mapping, loop points, a modulation set and two device chains through
// one restore, and compares them as XML, as sample values and as the bytes of a second save.
TEST_F(ChunkRoadTest, RestoreKeepsTheInstrumentAndSavesTheSameBytes) {
  if (!HaveTools()) GTEST_SKIP() << "sox and flac are needed";
  TZipArchive::SetClock(&FixedClock);
  TVelmoraSongViewsPrefs::Instance()->mValidateDocumentsOnSave.SetValue(true);
  AddSoxSample("Mono16", {"-b", "16"}, 1, false);
  AddSoxSample("Stereo24", {"-b", "24"}, 2, false);
  AddSoxSample("Float", {"-e", "floating-point", "-b", "32"}, 2, false);
  AddSoxSample("Flac16", {"-b", "16"}, 2, true);
  TVelmoraInstrument& instrument = Selected();
  instrument.Name().SetValue(Text("Chunky"));
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  generator.InsertModulationSet(0);
  generator.InsertDeviceChain(0);
  generator.InsertDeviceChain(1);
  // Each sample gets an octave of its own and the chains alternate: sample 0 takes notes 0 to 11
  // and chain 0, sample 3 takes notes 36 to 47 and chain 1. Values that differ between samples
  // reveal a restore that mixes them up.
  for (int i = 0; i < generator.SampleCount(); ++i) {
    TSample& sample = *generator.Sample(i);
    sample.Mapping().SetNoteRange({i * 12, i * 12 + 11});
    sample.ModulationSetIndex().SetValue(0);
    sample.DeviceChainIndex().SetValue(i % 2);
  }
  TSample& looped = *generator.Sample(1);
  looped.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kPingPong);
  // With about 2205 frames in a sample, a loop from 100 to 900 lies well inside it.
  looped.SetLoopStart(100);
  looped.SetLoopEnd(900);
  std::vector<std::vector<float>> data;
  for (int i = 0; i < generator.SampleCount(); ++i) {
    const TSample::TBuffer& buffer = *generator.Sample(i)->Buffer();
    ASSERT_GT(buffer.FrameCount(), 0);
    // Keeps a copy of the last channel, which is index 1 for a stereo sample and 0 for mono, so a
    // lost second channel would be noticed. It has to be a copy because the restore replaces the
    // instrument that owns the buffers.
    data.emplace_back(buffer.ChannelData(buffer.ChannelCount() - 1),
                      buffer.ChannelData(buffer.ChannelCount() - 1) + buffer.FrameCount());
  }
  const std::string xml = VelmoraTest::SavedXml(instrument);
  // Serves only as an address to compare with; it is not followed after the restore.
  TVelmoraInstrument* original = &instrument;

  const std::vector<uint8_t> chunk = GetChunk();
  ASSERT_FALSE(chunk.empty());
  // Installed before the restore so that the check on mShown below covers any dialog the load
  // would raise.
  VelmoraTest::TDialogScript dialogs;
  ASSERT_TRUE(SetChunk(chunk));
  TVelmoraInstrument& restored = Selected();
  EXPECT_NE(&restored, original);
  EXPECT_EQ(mpPlexaSong->InstrumentCount(), 1);
  EXPECT_EQ(Utf8(restored.Name()), "Chunky");
  EXPECT_EQ(VelmoraTest::SavedXml(restored), xml);
  for (int i = 0; i < restored.SampleGenerator().SampleCount(); ++i) {
    const TSample::TBuffer& buffer = *restored.SampleGenerator().Sample(i)->Buffer();
    const float* channel = buffer.ChannelData(buffer.ChannelCount() - 1);
    // The lengths must agree before the loop, which reads the restored channel up to the length of
    // the saved copy.
    ASSERT_EQ(size_t(buffer.FrameCount()), data[i].size()) << i;
    for (size_t f = 0; f < data[i].size(); ++f) {
      // Float data travels as 32-bit integers.
      ASSERT_NEAR(channel[f], data[i][f], 1e-3) << i << " " << f;
    }
  }
  EXPECT_TRUE(dialogs.mShown.empty());
  // Comparing whole archives also covers what the XML does not show, such as how the samples are
  // encoded and the order of the entries.
  EXPECT_EQ(GetChunk(), chunk);
  EXPECT_TRUE(Errors().empty());
}

// A load that fails must leave the old instrument in its slot, with its name and sample data, and
// report a single error.
TEST_F(ChunkRoadTest, ADamagedChunkLeavesTheInstrument) {
  TVelmoraInstrument& instrument = Selected();
  instrument.Name().SetValue(Text("Kept"));
  AddSample(instrument, "One");
  std::vector<uint8_t> chunk = GetChunk();
  // A zip archive keeps its central directory at the end, so dropping the second half takes the
  // directory with it.
  chunk.resize(chunk.size() / 2);
  EXPECT_FALSE(SetChunk(chunk));
  // The same address shows that nothing was swapped in, so the old reference may still be used
  // here, unlike after a successful restore.
  EXPECT_EQ(&Selected(), &instrument);
  EXPECT_EQ(Utf8(instrument.Name()), "Kept");
  EXPECT_TRUE(instrument.SampleGenerator().Sample(0)->HasSampleData());
  const std::vector<std::string> errors = Errors();
  // Asserted rather than expected, because the next check reads errors[0].
  ASSERT_EQ(errors.size(), 1u);
  // The load's own folder is not named.
  EXPECT_EQ(errors[0].find("_TmpPath"), std::string::npos) << errors[0];
}

// A sample name no file name can hold travels in the document whole; its
// entry falls back to the portable name "XXX".
TEST_F(ChunkRoadTest, ANameTooLongForAFileNameTravelsWhole) {
  std::string name;
  // The letters run from a to z and start over, so letter 26 is an "a" again. At 100000 bytes the
  // name is also longer than the 65535 that a zip entry's 16-bit name length can express.
  for (int i = 0; i < 100000; ++i) name += char('a' + i % 26);
  AddSample(Selected(), name);
  const std::vector<uint8_t> chunk = GetChunk();
  ASSERT_FALSE(chunk.empty());
  const std::string path = mFolder + "Long.xvmi";
  VelmoraTest::WriteFileBytes(path, chunk);
  const std::vector<std::string> entries = EntryNames(path);
  // One entry is the instrument document and the other its only sample.
  ASSERT_EQ(entries.size(), 2u);
  // A search with rfind from position 0 that returns 0 means "starts with", which leaves the file
  // extension after the dot open.
  EXPECT_EQ(entries[1].rfind("SampleData/Sample00 (XXX).", 0), 0u) << entries[1];
  ASSERT_TRUE(SetChunk(chunk));
  TSample& restored = *Selected().SampleGenerator().Sample(0);
  EXPECT_EQ(Utf8(restored.Name()), name);
  EXPECT_TRUE(restored.HasSampleData());
}

// The global properties with macros mapped into a set and a chain, the
// controller macros, quantisation, scale and comments, and the MIDI
// generator and input travel unchanged.
TEST_F(ChunkRoadTest, GlobalPropertiesMacrosAndMidiTravelUnchanged) {
  TZipArchive::SetClock(&FixedClock);
  TVelmoraInstrument& instrument = Selected();
  instrument.Name().SetValue(Text("Knobs"));
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  // Index 1 makes the mappings below point into the second set and the second chain, so a restore
  // that fell back to the first ones would change the XML.
  generator.InsertModulationSet(1);
  generator.InsertDeviceChain(1);
  TInstrumentGlobalProperties& properties = instrument.GlobalProperties();
  properties.Quantize().FromString(Text("Bar"));
  properties.Scale().FromString(Text("Dorian"));
  properties.ScaleKey().FromString(Text("D"));
  properties.Volume() = 0.5f;
  properties.Transpose() = -3;
  properties.Monophonic() = true;
  properties.MonophonicGlide() = 0x40;
  properties.Comments().Append(Text("First line"));
  properties.Comments().Append(Text("Second line"));
  properties.Macro(0)->DisplayNameObservable().SetValue(Text("Cutoff"));
  properties.Macro(0)->SetValue(30.0f);
  // Macro also takes negative indices, which reach the controller macros; a numbered and a
  // controller macro each get a value and a mapping.
  properties.Macro(-2)->SetValue(64.0f);
  const auto map = [](TInstrumentMacroParameter& macro, TFilterDeviceParameter* target, float min, float max,
                      const char* scaling) {
    TPtr<TInstrumentParameterMapping> pMapping(new TInstrumentParameterMapping());
    pMapping->AttachToParameter(target);
    pMapping->mMin = min;
    pMapping->mMax = max;
    pMapping->mScaling.FromString(Text(scaling));
    // The local pointer gives up its reference when the lambda returns, and from then on the macro
    // keeps the mapping.
    macro.AppendMapping(pMapping.Get());
  };
  map(*properties.Macro(0), generator.ModulationSet(1)->Device(0)->Parameter(4), 0.1f, 0.9f, "Exp Slow");
  // The minimum of 0.75 lies above the maximum of 0.25: an inverted range has to come back as it
  // is, not sorted.
  map(*properties.Macro(-2), generator.SampleDeviceChain(1)->Device(0)->Parameter(1), 0.75f, 0.25f, "Log Fast");
  // The plug-in's song plays no MIDI output devices: the generator keeps
  // its settings without one.
  TInstrumentMidiGenerator& midi = instrument.MidiGenerator();
  midi.Channel() = 4;
  midi.Program() = 10;
  midi.Bank() = 300;
  midi.Transpose() = 2;
  midi.Delay() = 15;
  midi.Length() = 500;
  TInstrumentMidiInputProperties& input = instrument.MidiInputProperties();
  input.DeviceNameObservable() = Text("Keys");
  input.Channel() = 2;
  input.NoteRangeStart() = 24;
  input.NoteRangeEnd() = 96;
  const std::string xml = VelmoraTest::SavedXml(instrument);
  // A property that was never written would be missing from both XML texts and they would still
  // match, so a few of the values are looked up in the first one.
  for (const char* element : {"<Quantize>Bar</Quantize>", "<Mappings>", "<ModulationWheelMacro>", "<Bank>300</Bank>",
                              "<DeviceName>Keys</DeviceName>"}) {
    EXPECT_NE(xml.find(element), std::string::npos) << element;
  }

  const std::vector<uint8_t> chunk = GetChunk();
  ASSERT_FALSE(chunk.empty());
  ASSERT_TRUE(SetChunk(chunk));
  TVelmoraInstrument& restored = Selected();
  EXPECT_NE(&restored, &instrument);
  EXPECT_EQ(VelmoraTest::SavedXml(restored), xml);
  EXPECT_EQ(GetChunk(), chunk);
  // Equal XML shows only that the mapping was written the same way again. The live object must
  // also have found its target parameter and be linked to it.
  const TInstrumentMacroParameter& cutoff = *restored.GlobalProperties().Macro(0);
  ASSERT_EQ(cutoff.MappingCount(), 1);
  ASSERT_NE(cutoff.Mapping(0)->Parameter(), nullptr);
  EXPECT_TRUE(cutoff.Mapping(0)->Parameter()->IsLinked());
  EXPECT_EQ(Utf8(cutoff.ShownName()), "Cutoff");
  EXPECT_TRUE(Errors().empty());
}

// Every modulation device on every target it may join, the older combined
// device in a set of its own: the chunk restores the same instrument and
// saves the same bytes.
TEST_F(ChunkRoadTest, EveryModulationDeviceTravelsThroughTheChunk) {
  TZipArchive::SetClock(&FixedClock);
  TInstrumentSampleGenerator& generator = Selected().SampleGenerator();
  generator.InsertModulationSet(1);
  TSampleModulationSet& current = *generator.ModulationSet(0);
  TSampleModulationSet& older = *generator.ModulationSet(1);
  for (int target = 0; target < 6; ++target) {
    for (const char* type : {"Operand", "Velocity Tracking", "Key Tracking", "AHDSR", "Envelope",
                             "Stepper", "LFO", "Fader", "Follower"}) {
      // Targets 3 and 4 are the only ones that get a Follower; the other eight types go on all six
      // targets.
      if (std::string(type) == "Follower" && target != 3 && target != 4) continue;
      TSampleModulationDevice* pDevice =
          TSampleModulationSet::CreateSampleModulationDevice(&current, Text(type), target);
      ASSERT_NE(pDevice, nullptr) << type << " " << target;
      // Sync is switched on for the odd targets 1, 3 and 5, and only where the device supports it,
      // so both states of the flag are saved.
      pDevice->SetTempoSynced(target % 2 == 1 && pDevice->CanTempoSync());
      pDevice->Parameter(pDevice->ParameterCount() - 1)->SetNormalizedValue(0.3f);
    }
    auto* pOlder = dynamic_cast<TSampleCompatibilityModulationDevice*>(
        TSampleModulationSet::CreateSampleModulationDevice(&older, Text("Modulation"), target));
    ASSERT_NE(pOlder, nullptr) << target;
    // The values depend on the target, so devices that changed places would be noticed: the points
    // lie at 0, 3, 6, 9, 12 and 15, and the modes run 0, 1, 2, 3, 0, 1.
    pOlder->EnvelopeNodes().AddPoint(target * 3, 0.5f);
    pOlder->Lfo1Mode() = target % 4;
  }
  // One device that the set starts with, eight types on six targets and two Followers make 51.
  ASSERT_EQ(current.DeviceCount(), 1 + 6 * 8 + 2);
  const std::string xml = VelmoraTest::SavedXml(Selected());

  const std::vector<uint8_t> chunk = GetChunk();
  ASSERT_TRUE(SetChunk(chunk));
  EXPECT_EQ(VelmoraTest::SavedXml(Selected()), xml);
  EXPECT_EQ(GetChunk(), chunk);
  EXPECT_TRUE(Errors().empty());
}

// An instrument of the first document version: its modulation comes as the
// devices of the older per-target layout, which load and merge into one
// compatibility device per active target (volume and cutoff here).
TEST_F(ChunkRoadTest, AnInstrumentOfTheFirstVersionMergesItsModulationDevicesPerTarget) {
  // The document loaded here is in an older layout, which needs the upgrade rules; the chunks in
  // the other tests were written by the current save.
  RegisterDocumentUpgradeRules();
  const std::string xml = mFolder + "Instrument.xml";
  std::string text = VelmoraTest::kInstrumentVersion0;
  VelmoraTest::WriteFileBytes(xml, std::vector<uint8_t>(text.begin(), text.end()));
  const std::string archive = mFolder + "Old.xvmi";
  // The archive is put together by hand, with the document as its only entry, because GetChunk can
  // write only the current version.
  WriteArchive(archive, {{"Instrument.xml", xml}});
  ASSERT_TRUE(SetChunk(VelmoraTest::ReadFileBytes(archive)));
  const TSampleModulationSet& set = *Selected().SampleGenerator().ModulationSet(0);
  std::vector<std::string> devices;
  std::vector<int> mergedTargets;
  for (int i = 0; i < set.DeviceCount(); ++i) {
    devices.push_back(Utf8(TFilterDevice::ClassNameOf(set.Device(i))));
    if (devices.back() == "TSampleCompatibilityModulationDevice") {
      const auto* pDevice = dynamic_cast<const TSampleModulationDevice*>(set.Device(i));
      ASSERT_NE(pDevice, nullptr);
      mergedTargets.push_back(pDevice->Target());
    }
  }
  // None of the older classes may remain beside the merged devices.
  EXPECT_EQ(std::count(devices.begin(), devices.end(), "TSampleEnvelopeModulationDevice"), 0);
  EXPECT_EQ(std::count(devices.begin(), devices.end(), "TSampleAutoAmpModulationDevice"), 0);
  std::sort(mergedTargets.begin(), mergedTargets.end());
  std::vector<int> expected{TInstrumentTypes::kVolume, TInstrumentTypes::kCutoff};
  std::sort(expected.begin(), expected.end());
  // Both lists are sorted, so the order of the devices does not matter, but their number does: a
  // second merged device on the volume target would make three entries and fail.
  EXPECT_EQ(mergedTargets, expected);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// Runs the same trip for a plug-in that hands out an opaque chunk and for one whose state is a bag
// of parameter values, first with the plug-in available and then without it.
TEST_F(ChunkRoadTest, APluginInTheGeneratorKeepsItsStateBytesAlsoWhenMissing) {
  TZipArchive::SetClock(&FixedClock);
  VelmoraTest::TFakePluginHost host;
  VelmoraTest::TFakePluginSetup chunked = VelmoraTest::PlainPluginSetup(3, 2);
  chunked.mUsesChunks = true;
  // The zero byte at the front would cut the state to nothing if it were handled as a
  // zero-terminated string, and the bytes from 0x80 up would suffer from a text conversion.
  chunked.mChunk = {0x00, 0xff, 0x10, 0x7f, 0x80, 0x01};
  struct TCase {
    const char* mWhat;
    VelmoraTest::TFakePluginSetup mSetup;
    int mChunkType;
    // A chunk carries the values inside it: the device shows what the
    // plug-in reports after reading it.
    bool mSetsValue;
  };
  const TCase cases[] = {
      {"chunk", chunked, TAudioPluginDevice::kChunk, false},
      {"bag", VelmoraTest::PlainPluginSetup(3, 2), TAudioPluginDevice::kParameterBag, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    host.mSetups["synth"] = c.mSetup;
    const TPtr<TAudioPluginDevice> pDevice(new TAudioPluginDevice(
        kPluginArchitectureVst, Text("synth"), Text("Synth"), Text("Syn"), true));
    pDevice->ProgramObservable() = 1;
    if (c.mSetsValue) {
      pDevice->Parameter(2)->SetValue(0.75f);
    }
    // Read back from the device instead of assumed, since in the chunk case no value is set and
    // the plug-in decides what is shown.
    const float value = pDevice->Parameter(2)->Value();
    pDevice->Parameter(2)->AddDefaultMidiMapping(0, 1, 20);
    Selected().PluginGenerator().AssignPlugin(pDevice.Get());
    const std::vector<uint8_t> chunk = GetChunk();
    ASSERT_FALSE(chunk.empty());
    // Read after GetChunk, because the save is what brings the plug-in's state into the device.
    const std::vector<uint8_t> state = StateBytesOf(*pDevice);
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(c.mChunkType, pDevice->ParameterChunkType().Value());

    ASSERT_TRUE(SetChunk(chunk));
    TAudioPluginDevice* pRestored = Selected().PluginGenerator().PluginDevice();
    ASSERT_NE(pRestored, nullptr);
    // The test still holds the first device, so its address cannot have been reused for the
    // restored one.
    EXPECT_NE(pRestored, pDevice.Get());
    EXPECT_NE(pRestored->Plugin(), nullptr);
    EXPECT_EQ(StateBytesOf(*pRestored), state);
    EXPECT_EQ(GetChunk(), chunk);

    // Without its plug-in the device keeps its parameters, their mappings
    // and the stored bytes through another save.
    host.mSetups.clear();
    VelmoraTest::TDialogScript dialogs;
    ASSERT_TRUE(SetChunk(chunk));
    TAudioPluginDevice* pMissing = Selected().PluginGenerator().PluginDevice();
    ASSERT_NE(pMissing, nullptr);
    EXPECT_EQ(pMissing->Plugin(), nullptr);
    // The device's own switch comes first, followed by the plug-in's three parameters, so device
    // parameter 1 carries the name "Parameter0".
    ASSERT_EQ(pMissing->ParameterCount(), 4);
    for (int i = 1; i < pMissing->ParameterCount(); ++i) {
      EXPECT_EQ(Utf8(pMissing->Parameter(i)->Name()), "Parameter" + std::to_string(i - 1));
    }
    EXPECT_FLOAT_EQ(pMissing->Parameter(2)->Value(), value);
    EXPECT_EQ(pMissing->Parameter(2)->MidiMappings().NodeCount(), 1);
    EXPECT_EQ(StateBytesOf(*pMissing), state);
    EXPECT_EQ(GetChunk(), chunk);
    // The song belongs to the fixture and outlives the local host, so the generator is emptied
    // before the host goes.
    Selected().PluginGenerator().ReleasePlugin();
  }
}

// A plug-in state of 8 MB is a text of more than 10 MB in the instrument's
// XML, past what the XML reader takes by default: the save validates and
// the restore reads it whole.
TEST_F(ChunkRoadTest, APluginStateOfMegabytesTravelsWhole) {
  VelmoraTest::TFakePluginHost host;
  VelmoraTest::TFakePluginSetup setup = VelmoraTest::PlainPluginSetup(3, 2);
  setup.mUsesChunks = true;
  setup.mChunk.resize(size_t(8) << 20);
  uint32_t noise = 12345;
  for (uint8_t& byte : setup.mChunk) {
    // Unsigned arithmetic wraps at 32 bits and the top eight bits become the byte; the first step
    // leaves 87628868, which gives 5. The sequence is the same in every run but too irregular for
    // compression to shrink the state.
    noise = noise * 1664525u + 1013904223u;
    byte = uint8_t(noise >> 24);
  }
  host.mSetups["synth"] = setup;
  const TPtr<TAudioPluginDevice> pDevice(new TAudioPluginDevice(
      kPluginArchitectureVst, Text("synth"), Text("Synth"), Text("Syn"), true));
  Selected().PluginGenerator().AssignPlugin(pDevice.Get());
  TVelmoraSongViewsPrefs::Instance()->mValidateDocumentsOnSave.SetValue(true);
  const std::vector<uint8_t> chunk = GetChunk();
  ASSERT_FALSE(chunk.empty());
  // The device must hold the full 8388608 bytes after the save; otherwise the comparison after the
  // restore would prove little.
  ASSERT_EQ(StateBytesOf(*pDevice), setup.mChunk);
  ASSERT_TRUE(SetChunk(chunk));
  TAudioPluginDevice* pRestored = Selected().PluginGenerator().PluginDevice();
  ASSERT_NE(pRestored, nullptr);
  EXPECT_NE(pRestored, pDevice.Get());
  EXPECT_TRUE(StateBytesOf(*pRestored) == setup.mChunk);
  Selected().PluginGenerator().ReleasePlugin();
}

}  // namespace velmora
