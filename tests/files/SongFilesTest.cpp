/*
 * Saves songs as zip archives through the document handler, loads or validates them, and compares
 * the result with what was set up. The fixture fills mpSong, which stays the source; a load
 * delivers a separate song through Handler().LoadedSong(). Failures are read back from Errors(),
 * which collects over a whole test, so a test that provokes several has to account for the earlier
 * ones. External zip, unzip and sox tools build or inspect files independently of the program's
 * own reader and writer.
 */
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "files/ZippedDocumentTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/text/Exceptions.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/SampleBuffer.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class SongFilesTest : public ZippedDocumentTest {
 protected:
  // Instrument 3 gets three slots, of which slot 1 has no data and slot 2 has two channels. The
  // gap in the middle shows whether slot numbers survive a save and a load.
  SongFilesTest() {
    mpSong->SetNumberOfInstruments(5);
    TVelmoraInstrument& bass = Instrument(3);
    bass.Name().SetValue(Text("Bass"));
    AddSample(bass, "Low C");
    AddSample(bass, "Empty", 0);
    AddSample(bass, "High C", 300, 2);
  }
  bool Save(const std::string& name) { return Handler().SaveSongFile(TDirectory(Text(mFolder)), Text(name)); }
  bool Load(const std::string& name) { return Handler().LoadSongFile(TDirectory(Text(mFolder)), Text(name)); }
};

// The numbers in the entry names are slot indices, not a running count: slot 1 is empty and gets
// no entry, so Sample00 is followed by Sample02.
TEST_F(SongFilesTest, SampleEntriesSitInNumberedInstrumentFolders) {
  ASSERT_TRUE(Save("Song.txt"));
  // An extension that is not the song kind's own counts as part of the name, so Song.txt becomes
  // Song.txt.xvms.
  const std::string path = mFolder + "Song.txt.xvms";
  EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"Song.xml", "SampleData/Instrument03 (Bass)/Sample00 (Low C).flac",
                                                         "SampleData/Instrument03 (Bass)/Sample02 (High C).flac"}));
  EXPECT_EQ(Utf8(mpSong->FileName()), path);
  EXPECT_EQ(ZipTest::RunTool({"unzip", "-tq", path}), 0);
  // The song kind's own extension is replaced, not doubled.
  ASSERT_TRUE(Save("Song.xvms"));
  EXPECT_TRUE(FileExists(Text(mFolder + "Song.xvms")));
  EXPECT_FALSE(FileExists(Text(mFolder + "Song.xvms.xvms")));
}

TEST_F(SongFilesTest, LoadingFindsSamplesByNumbersAndReportsBadInstruments) {
  ASSERT_TRUE(Save("Demo.xvms"));
  // One more entry, for an instrument the song does not have.
  const std::string folder = mFolder + "extra/";
  // The entry's path is built below a separate folder, because zip stores the relative path it is
  // given as the entry name.
  ASSERT_TRUE(TDirectory(Text(folder + "SampleData/Instrument07 (x)/")).Create(true));
  VelmoraTest::WriteFileText(folder + "SampleData/Instrument07 (x)/Sample00 (y).wav", "RIFF");
  ASSERT_EQ(ZipTest::RunTool({"zip", "-q", mFolder + "Demo.xvms", "SampleData/Instrument07 (x)/Sample00 (y).wav"},
                             folder),
            0);
  // One unusable sample does not fail the load: it returns true, the other samples arrive, and the
  // bad entry turns up only in the errors. Index 7 is out of range because five instruments allow
  // 0 to 4.
  ASSERT_TRUE(Load("Demo.xvms"));
  TVelmoraSong* loaded = Handler().LoadedSong();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Utf8(loaded->FileName()), mFolder + "Demo.xvms");
  ASSERT_EQ(loaded->InstrumentCount(), 5);
  auto& bass = static_cast<TVelmoraInstrument&>(*loaded->Instrument(3));
  EXPECT_EQ(Utf8(bass.Name()), "Bass");
  EXPECT_TRUE(bass.SampleGenerator().Sample(0)->HasSampleData());
  EXPECT_FALSE(bass.SampleGenerator().Sample(1)->HasSampleData());
  ASSERT_TRUE(bass.SampleGenerator().Sample(2)->HasSampleData());
  EXPECT_EQ(bass.SampleGenerator().Sample(2)->Buffer()->ChannelCount(), 2);
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "2: Loading of sample 'SampleData/Instrument07 (x)/Sample00 (y).wav' failed with the "
                          "error:\n\nInvalid instrument reference. Instrument index is out of bounds!."}));
}

TEST_F(SongFilesTest, ValidationTestsArchivesAndPlainDocuments) {
  ASSERT_TRUE(Save("Valid.xvms"));
  EXPECT_TRUE(Handler().ValidateDocument(Text(mFolder + "Valid.xvms")));
  VelmoraTest::WriteFileText(mFolder + "Plain.xml", "<Song doc_version=\"1\"/>");
  EXPECT_TRUE(Handler().ValidateDocument(Text(mFolder + "Plain.xml")));
  // The missing end tag is the only difference from Plain.xml, so the failure comes from the
  // broken XML.
  VelmoraTest::WriteFileText(mFolder + "Broken.xml", "<Song doc_version=\"1\">");
  EXPECT_FALSE(Handler().ValidateDocument(Text(mFolder + "Broken.xml")));
  ASSERT_EQ(Errors().size(), 1u);
  // rfind with position 0 is a starts-with test; the parser's own text after the prefix is left
  // open.
  EXPECT_EQ(Errors()[0].rfind("2: Document validation failed with the error:\n\n", 0), 0u) << Errors()[0];
  // A zip without any document goes to the caller.
  WriteArchive(mFolder + "NoDocument.xvms", {{"Other.xml", mFolder + "Plain.xml"}});
  try {
    Handler().ValidateDocument(Text(mFolder + "NoDocument.xvms"));
    ADD_FAILURE() << "no exception";
  } catch (const TReadableException& exception) {
    EXPECT_EQ(Utf8(exception.Message()), "The specified file does not contain a Velmora document!");
  }
  // Validating before a load, the load reports what the validation threw.
  TVelmoraSongViewsPrefs::Instance()->mValidateDocumentsOnLoad.SetValue(true);
  // The error from Broken.xml is still recorded, and the comparison below expects the complete
  // list.
  mMessages.mMessages.clear();
  EXPECT_FALSE(Load("NoDocument.xvms"));
  EXPECT_EQ(Handler().LoadedSong(), nullptr);
  // The final full stop is added by the report, after an exception text that already ends in an
  // exclamation mark.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"2: Loading failed with the error:\nThe specified file does not "
                                                 "contain a Velmora document!."}));
}

// A sample whose data no file holds (a recording, an edit): clearing it
// keeps the data in a temporary file for undo, and a save in between must
// not take that file from the steps.
TEST_F(SongFilesTest, UndoAndRedoAcrossASaveKeepTheClearedSamplesData) {
  if (!HaveTools()) GTEST_SKIP() << "sox is needed";
  const std::string wav = mFolder + "Tone.wav";
  // At 44100 Hz, 0.05 seconds give 2205 frames. The channels carry different tones, so comparing
  // the right one also notices swapped or duplicated channels, and -D turns off dither.
  ASSERT_EQ(ZipTest::RunTool({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.05", "sine",
                              "440", "sine", "660"}),
            0);
  TSample& sample = AddSample(Instrument(0), "Tone", 0);
  {
    // The load is kept out of the undo history, which leaves the clearing below as the step that
    // Undo takes back.
    TSuspendUndoScope suspend(mpSong.Get());
    sample.LoadFromFile(Text(wav), true);
  }
  // A copy is needed, since the sample's buffer does not outlast ClearSample.
  const std::vector<float> data(sample.Buffer()->RightData(),
                                sample.Buffer()->RightData() + sample.Buffer()->FrameCount());
  ASSERT_FALSE(data.empty());
  // Asks the sample for its buffer on each call, because clearing and undoing change it. The frame
  // and channel counts are compared first, so the right channel is read only when it exists.
  auto holdsData = [&] {
    const TSample::TBuffer& buffer = *sample.Buffer();
    return buffer.FrameCount() == int(data.size()) && buffer.ChannelCount() == 2 &&
           std::vector<float>(buffer.RightData(), buffer.RightData() + buffer.FrameCount()) == data;
  };
  {
    // The step is complete only when this scope closes, which has to happen before Undo is called.
    TUndoManeuverScope step(mpSong.Get());
    sample.ClearSample();
  }
  ASSERT_FALSE(sample.HasSampleData());
  mpSong->Undo();
  EXPECT_TRUE(holdsData());
  const std::string reference = Utf8(sample.FileName());
  ASSERT_EQ(reference.rfind("//Temp:", 0), 0u);
  ASSERT_TRUE(Save("Kept.xvms"));
  // The file holds no reference to this process's temporary files; the
  // sample still does, and the song looks saved.
  std::string xml;
  ASSERT_EQ(ZipTest::RunTool({"unzip", "-p", mFolder + "Kept.xvms", "Song.xml"}, "", &xml), 0);
  EXPECT_EQ(xml.find("//Temp:"), std::string::npos);
  EXPECT_EQ(Utf8(sample.FileName()), reference);
  EXPECT_FALSE(mpSong->IsModified());
  // Redo clears the sample again, so the Undo after it has to read the temporary file a second
  // time, now after the save.
  mpSong->Redo();
  EXPECT_FALSE(sample.HasSampleData());
  mpSong->Undo();
  EXPECT_TRUE(holdsData());
  EXPECT_EQ(Errors(), std::vector<std::string>());
  // The temporary files go with the song.
  const TStringList temporary = mpSong->TempSampleFiles();
  // An empty list would let the loop below pass without checking a single file.
  ASSERT_FALSE(temporary.IsEmpty());
  // Releasing the song ends the life of its samples too: neither sample nor holdsData may be used
  // from here on. The paths were copied beforehand for that reason.
  mpSong = nullptr;
  for (const TString& path : temporary) EXPECT_FALSE(FileExists(path)) << Utf8(path);
}

// The stored state of a plug-in device.
std::vector<uint8_t> PluginStateBytes(const TAudioPluginDevice* device) {
  // A null device gives the same result as an empty state, so callers must rule out null before
  // they compare.
  if (!device) {
    return {};
  }
  const TDocumentByteBag& bag = device->ParameterChunk();
  return std::vector<uint8_t>(bag.Data(), bag.Data() + bag.Size());
}

// Places devices in two track chains, an instrument's plug-in generator and a sample device chain,
// saves once and loads the same archive twice, the second time without the "gone" plug-in.
TEST_F(SongFilesTest, PluginDevicesKeepTheirStateBytesAlsoWhenTheirPluginIsMissing) {
  VelmoraTest::TFakePluginHost host;
  VelmoraTest::TFakePluginSetup chunked = VelmoraTest::PlainPluginSetup(2, 3);
  chunked.mUsesChunks = true;
  chunked.mChunk = {0x00, 0xff, 0x10, 0x7f, 0x80, 0x01};
  host.mSetups["fx"] = chunked;
  host.mSetups["synth"] = VelmoraTest::PlainPluginSetup(3, 2);
  host.mSetups["gone"] = VelmoraTest::PlainPluginSetup(3, 0);
  mpSong->SetNumberOfTracks(2, 1);
  // The identifier must match a key in host.mSetups for the plug-in to be found. The returned
  // pointers keep the originals alive for the comparisons after the save.
  const auto make = [](const char* identifier) {
    return TPtr<TAudioPluginDevice>(
        new TAudioPluginDevice(kPluginArchitectureVst, Text(identifier), Text(identifier), Text(identifier), true));
  };
  const TPtr<TAudioPluginDevice> pFx = make("fx");
  pFx->ProgramObservable() = 2;
  mpSong->SequencerTrack(0)->TrackDeviceChain()->AppendDevice(pFx.Get());
  const TPtr<TAudioPluginDevice> pGone = make("gone");
  // Index 0 is not one of the plug-in's parameters, so its three sit at 1 to 3 and index 3 is the
  // one named Parameter2.
  pGone->Parameter(3)->SetValue(0.5f);
  pGone->Parameter(3)->AddDefaultMidiMapping(0, 2, 30);
  mpSong->SequencerTrack(1)->TrackDeviceChain()->AppendDevice(pGone.Get());
  const TPtr<TAudioPluginDevice> pSynth = make("synth");
  pSynth->ProgramObservable() = 1;
  Instrument(1).PluginGenerator().AssignPlugin(pSynth.Get());
  const TPtr<TAudioPluginDevice> pSampleFx = make("fx");
  // The chain has to be inserted before DeviceChain(0) can be used.
  Instrument(2).SampleGenerator().InsertDeviceChain(0);
  Instrument(2).SampleGenerator().DeviceChain(0)->AppendDevice(pSampleFx.Get());

  ASSERT_TRUE(Save("Plugins.xvms"));
  const TAudioPluginDevice* pSaved[] = {pFx.Get(), pGone.Get(), pSynth.Get(), pSampleFx.Get()};
  // Returns the devices in the order of pSaved, so both can be compared by index. Appended devices
  // sit at index 1, behind the one each chain already has. A device of another type becomes null
  // through dynamic_cast and is caught by the caller's assertion.
  const auto devicesOf = [](TVelmoraSong& song) {
    return std::vector<TAudioPluginDevice*>{
        dynamic_cast<TAudioPluginDevice*>(song.SequencerTrack(0)->TrackDeviceChain()->Device(1)),
        dynamic_cast<TAudioPluginDevice*>(song.SequencerTrack(1)->TrackDeviceChain()->Device(1)),
        static_cast<TVelmoraInstrument&>(*song.Instrument(1)).PluginGenerator().PluginDevice(),
        dynamic_cast<TAudioPluginDevice*>(
            static_cast<TVelmoraInstrument&>(*song.Instrument(2)).SampleGenerator().DeviceChain(0)->Device(1))};
  };
  // Taken from the original while its plug-in is still available, as the reference for both
  // passes.
  const std::string goneXml = VelmoraTest::SavedXml(*pGone);
  // The order matters: erasing the setup is not undone, so the pass with all plug-ins has to come
  // first.
  for (const bool goneMissing : {false, true}) {
    SCOPED_TRACE(goneMissing ? "one plug-in missing" : "every plug-in found");
    if (goneMissing) {
      host.mSetups.erase("gone");
    }
    VelmoraTest::TDialogScript dialogs;
    ASSERT_TRUE(Load("Plugins.xvms"));
    TVelmoraSong* pLoaded = Handler().LoadedSong();
    ASSERT_NE(pLoaded, nullptr);
    const std::vector<TAudioPluginDevice*> loaded = devicesOf(*pLoaded);
    for (size_t i = 0; i < loaded.size(); ++i) {
      ASSERT_NE(loaded[i], nullptr) << i;
      EXPECT_EQ(PluginStateBytes(loaded[i]), PluginStateBytes(pSaved[i])) << i;
    }
    EXPECT_EQ(loaded[0]->ProgramObservable().Value(), 2);
    EXPECT_EQ(loaded[2]->ProgramObservable().Value(), 1);
    TAudioPluginDevice& gone = *loaded[1];
    // Without its plug-in the device is still created; only Plugin() is null, while parameters,
    // value and MIDI mapping come from the file.
    EXPECT_EQ(gone.Plugin() == nullptr, goneMissing);
    ASSERT_EQ(gone.ParameterCount(), 4);
    EXPECT_EQ(Utf8(gone.Parameter(3)->Name()), "Parameter2");
    EXPECT_FLOAT_EQ(gone.Parameter(3)->Value(), 0.5f);
    EXPECT_EQ(gone.Parameter(3)->MidiMappings().NodeCount(), 1);
    // Saved again, found or not, it writes what it read.
    EXPECT_EQ(VelmoraTest::SavedXml(gone), goneXml);
    EXPECT_EQ(PluginStateBytes(&gone), PluginStateBytes(pGone.Get()));
  }
}

}  // namespace velmora
