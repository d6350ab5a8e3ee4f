/*
 * Saves and loads effect chains and modulation sets through the file handler and checks the files
 * written, the devices that arrive, the texts shown and the undo steps recorded. The fixture gives
 * the first instrument a selected chain of a Delay and a Reverb; tests save it and load the file
 * into that chain or the selected track's. Loads come in three ways: direct calls to the handler,
 * its dispatcher inside an undo gesture, and the preset calls of the chains and sets themselves. A
 * load that fails has to leave the devices as they were.
 */
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "document/upgrades/UpgradeRules.h"
#include "files/DeviceChainFiles.h"
#include "files/FileHandlerTestSupport.h"
#include "files/FileKinds.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/system/Messages.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::DeviceNames;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using ZipTest::RunTool;

// A chain's fixed mixer stays out of the files, so loaded chains are compared through UserDevices.
// Where a test just asks whether a chain is unchanged, it compares the full DeviceNames instead.
class DeviceChainFilesTest : public FileHandlerTest {
 protected:
  // Hides the base fixture's function of the same name, which would not run if it were not called
  // here. The upgrade rules are there for the test that loads a version-0 chain.
  static void SetUpTestSuite() {
    FileHandlerTest::SetUpTestSuite();
    RegisterDocumentUpgradeRules();
  }

  DeviceChainFilesTest() {
    // What a chain document accepts comes from this listing, so a test device that is to be loaded
    // from a file has to be in it.
    VelmoraTest::ListDevices({{u"Reverb", u"TReverbTestDevice"}, {u"Delay", u"TDelayTestDevice"}},
                             u"Audio/Effects/Native");
    mpSong->SetNumberOfTracks(2, 1);
    // Inserting at DeviceChainCount() appends, so the new chain's index is the raised count less
    // one. It has to be selected, because SaveSelectedDeviceChain writes the selected chain.
    Sample().InsertDeviceChain(Sample().DeviceChainCount());
    Sample().SetSelectedDeviceChainIndex(Sample().DeviceChainCount() - 1);
    TSampleFilterDeviceChain& chain = *Sample().SelectedDeviceChain();
    chain.AppendDevice(new TDelayTestDevice());
    chain.AppendDevice(new TReverbTestDevice());
  }

  // Stays on instrument 0 whichever one is selected; the preset test at the end relies on that
  // when it selects instrument 1. The cast holds only while that instrument is a
  // TVelmoraInstrument.
  TInstrumentSampleGenerator& Sample() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).SampleGenerator();
  }
  TFilterDeviceContainer& TrackChain() const { return *mpSong->SelectedTrack()->TrackDeviceChain(); }
  TDirectory Folder() const { return TDirectory(Text(mFolder)); }
  std::string Path(const std::string& name) const { return Utf8(Folder().Path()) + name; }
  // The user's devices, without a chain's fixed mixer.
  static std::vector<std::string> UserDevices(const TFilterDeviceContainer& chain) {
    // Drops the first name if the chain reports it as fixed: a mixer, Delay and Reverb give Delay
    // and Reverb. A chain document has no fixed device and keeps all its names.
    std::vector<std::string> names = DeviceNames(chain);
    if (chain.HasFixedFirstDevice() && !names.empty()) names.erase(names.begin());
    return names;
  }
  // A load through the dispatcher in a gesture of its own; the step's name.
  std::string LoadAsOneStep(const std::string& name, TFileKind kind, bool intoTrack) {
    // Cleared so that the count below is this load's alone. The gesture sits in a block of its own
    // because its scope has to close before the steps are counted.
    mpSong->ClearUndoHistory();
    {
      TUndoManeuverScope gesture(mpSong.Get());
      EXPECT_TRUE(Handler().Load(Folder(), Text(name), kind, {.mTrackChain = intoTrack})) << name;
    }
    EXPECT_EQ(mpSong->UndoChain()->Count(), 1);
    // With nothing to undo the result is empty, so the caller's comparison fails without a name
    // being asked of an empty history.
    return mpSong->CanUndo() ? Utf8(mpSong->UndoChain()->UndoName()) : "";
  }
  std::string TempListing() const {
    std::string listing;
    RunTool({"ls", "-A", ZipTest::FromPath(TDirectory::Temp().Path())}, "", &listing);
    return listing;
  }
};

TEST_F(DeviceChainFilesTest, ChainDocumentTakesEffectsAndCopiesWithoutTheMixer) {
  TPtr<TVelmoraDeviceChain> chain(new TVelmoraDeviceChain());
  EXPECT_FALSE(chain->HasFixedFirstDevice());
  std::vector<std::string> accepted;
  for (const TString& name : chain->Devices().AcceptedDeviceClasses()) accepted.push_back(Utf8(name));
  // Just the two effects the fixture listed and no mixer, in name order although Reverb was listed
  // first.
  EXPECT_EQ(accepted, (std::vector<std::string>{"TDelayTestDevice", "TReverbTestDevice"}));

  TChainTestDocument document;
  TFixedTestChain& source = *document.mpFixed;
  // The source holds the mixer and a Reverb, the chain already a Delay. Ending with Reverb alone
  // shows that the copy replaces what was there and that it leaves out the fixed first device.
  source.AppendDevice(new TMixerTestDevice());
  source.AppendDevice(new TReverbTestDevice());
  chain->AppendDevice(new TDelayTestDevice());
  chain->CopyDevicesFrom(source);
  EXPECT_EQ(DeviceNames(*chain), std::vector<std::string>{"Reverb"});
  chain->RemoveAllDevices();
  EXPECT_EQ(chain->DeviceCount(), 0);
}

TEST_F(DeviceChainFilesTest, ChainsSaveAsPlainXmlAndLoadPlainZippedAndOld) {
  ASSERT_EQ(CurrentSong(), mpSong.Get());
  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(Handler().SaveSelectedDeviceChain(Folder(), Text("My Chain")));
  // The recorder puts a number before the text: 0 for the successes in these tests, 2 for the
  // failures.
  EXPECT_EQ(messages.mMessages.back(), "0: DSP Chain was successfully saved.");
  const std::string text = VelmoraTest::ReadFileText(Path("My Chain.xvmt"));
  EXPECT_NE(text.find("<VelmoraDeviceChain doc_version=\"19\""), std::string::npos) << text;
  EXPECT_EQ(text.find("SampleMixerDevice"), std::string::npos) << text;
  // A name that already ends in .xvmt is not extended again, while .txt counts as part of the
  // name: "My Chain.txt" is written as "My Chain.txt.xvmt".
  ASSERT_TRUE(Handler().SaveSelectedDeviceChain(Folder(), Text("My Chain.xvmt")));
  ASSERT_TRUE(Handler().SaveTrackDeviceChain(Folder(), Text("My Chain.txt")));
  EXPECT_TRUE(TFile(Text(Path("My Chain.txt.xvmt"))).Exists());
  EXPECT_FALSE(TFile(Text(Path("My Chain.xvmt.xvmt"))).Exists());

  // A zipped copy with a lower-case entry, and the same as a version-0 chain.
  ASSERT_EQ(RunTool({"mkdir", "-p", Path("zip")}), 0);
  VelmoraTest::WriteFileText(Path("zip/devicechain.xml"), text);
  // The entry is all lower case here and "DeviceChain.xml" in the test of failed loads; the loader
  // has to find both.
  ASSERT_EQ(RunTool({"zip", "-q", Path("Zipped.xvmt"), "devicechain.xml"}, Path("zip")), 0);
  std::string old = text;
  // 35 is the length of the text searched for: 18 for the element name, 1 for the space and 16 for
  // the attribute. A version number with more or fewer digits changes it. If the text is not
  // found, replace throws, as npos lies past the end.
  old.replace(old.find("VelmoraDeviceChain doc_version=\"19\""), 35, "FilterDeviceContainer doc_version=\"0\"");
  // The opening tag has its new name by now, and rfind takes the last occurrence, the closing tag.
  // Both have to agree or the XML is not well formed.
  old.replace(old.rfind("VelmoraDeviceChain"), 18, "FilterDeviceContainer");
  VelmoraTest::WriteFileText(Path("Old.xvmt"), old);

  const std::string tempBefore = TempListing();
  const std::vector<std::string> expected = {"Delay", "Reverb"};
  for (const char* name : {"My Chain.xvmt", "Zipped.xvmt", "Old.xvmt"}) {
    SCOPED_TRACE(name);
    const TPtr<TVelmoraDeviceChain> empty(new TVelmoraDeviceChain());
    // Both chains are emptied for each file; otherwise devices from the round before would let a
    // load that did nothing pass.
    TrackChain().ReplaceAllDevicesWith(empty.Get());
    Sample().SelectedDeviceChain()->ReplaceAllDevicesWith(empty.Get());
    ASSERT_TRUE(Handler().LoadDeviceChain(Folder(), Text(name), true)) << messages.mMessages.back();
    EXPECT_EQ(UserDevices(TrackChain()), expected);
    ASSERT_TRUE(Handler().LoadDeviceChain(Folder(), Text(name), false));
    EXPECT_EQ(UserDevices(*Sample().SelectedDeviceChain()), expected);
    EXPECT_EQ(messages.mMessages.back(), "0: DSP chain was successfully loaded.");
  }
  // Covers the zipped file above all: whatever reading it needs in the temp folder has to be gone
  // again.
  EXPECT_EQ(TempListing(), tempBefore);

  // The track chain's presets run through here.
  ASSERT_TRUE(TrackChain().SavePresetFile(Text(Path("Preset.xvmt"))));
  EXPECT_TRUE(TrackChain().LoadPresetFile(Text(Path("Preset.xvmt"))));
}

// Three ways to fail: an archive without a chain document, one whose document breaks off in the
// middle of its XML, and a file that is not there. None may touch the track's chain or leave
// anything in the temp folder.
TEST_F(DeviceChainFilesTest, FailedChainLoadsLeaveTheSongAndNoFiles) {
  ASSERT_EQ(RunTool({"mkdir", "-p", Path("zip")}), 0);
  VelmoraTest::WriteFileText(Path("zip/other.txt"), "nothing");
  VelmoraTest::WriteFileText(Path("zip/DeviceChain.xml"), "<VelmoraDeviceChain doc_version=\"19\"><Devices>");
  ASSERT_EQ(RunTool({"zip", "-q", Path("NoDocument.xvmt"), "other.txt"}, Path("zip")), 0);
  ASSERT_EQ(RunTool({"zip", "-q", Path("Broken.xvmt"), "DeviceChain.xml"}, Path("zip")), 0);
  const std::string tempBefore = TempListing();
  const std::vector<std::string> before = DeviceNames(TrackChain());

  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().LoadDeviceChain(Folder(), Text("NoDocument.xvmt"), true));
  EXPECT_EQ(messages.mMessages.back(),
            "2: Loading failed with the error:\nThe specified archive does not contain a document!.");
  EXPECT_FALSE(Handler().LoadDeviceChain(Folder(), Text("Broken.xvmt"), true));
  // Refers to the recorder's own text, so it is used up before the next load adds a message, which
  // could move it. The error has to name the entry by the archive that was asked for, not by a
  // path in the temp folder.
  const std::string& error = messages.mMessages.back();
  EXPECT_NE(error.find(Path("Broken.xvmt") + "/DeviceChain.xml"), std::string::npos) << error;
  EXPECT_EQ(error.find(ZipTest::FromPath(TDirectory::Temp().Path())), std::string::npos) << error;
  EXPECT_FALSE(Handler().LoadDeviceChain(Folder(), Text("Missing.xvmt"), true));
  // Searching backwards from position 0 can match just at the start, so this tests the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(messages.mMessages.back().rfind("2: Loading failed with the error:\n", 0), 0u);
  EXPECT_EQ(DeviceNames(TrackChain()), before);
  EXPECT_EQ(TempListing(), tempBefore);
}

TEST_F(DeviceChainFilesTest, ModulationSetsSaveAndLoad) {
  while (Sample().ModulationSetCount() > 0) Sample().DeleteModulationSet(0);
  VelmoraTest::TDialogScript dialogs;
  VelmoraTest::TMessageRecorder messages;
  // The sets were all deleted above, so none is selected and there is nothing to write; that is
  // told in a box.
  EXPECT_FALSE(Handler().SaveModulationSet(Folder(), Text("Set")));
  EXPECT_EQ(dialogs.mShown,
            std::vector<std::string>{"Modulation set export failed: No modulation set selected. Don't know what "
                                     "to save."});

  Sample().InsertModulationSet(Sample().ModulationSetCount());
  Sample().SetSelectedModulationSetIndex(Sample().ModulationSetCount() - 1);
  // The set is loaded over the one that wrote the file, so the count has to come out the same.
  const int devices = Sample().SelectedModulationSet()->DeviceCount();
  ASSERT_TRUE(Handler().SaveModulationSet(Folder(), Text("Set.xvmo")));
  EXPECT_EQ(messages.mMessages.back(), "0: Modulation Set was successfully saved.");
  const std::string text = VelmoraTest::ReadFileText(Path("Set.xvmo"));
  EXPECT_NE(text.find("<SampleModulationSet doc_version=\"4\""), std::string::npos) << text;

  ASSERT_TRUE(Handler().LoadModulationSet(Folder(), Text("Set.xvmo")));
  EXPECT_EQ(messages.mMessages.back(), "0: Modulation Set was successfully loaded.");
  EXPECT_EQ(Sample().SelectedModulationSet()->DeviceCount(), devices);
  // The preset name is the file's name without its extension.
  EXPECT_EQ(Utf8(Sample().SelectedModulationSet()->SelectedPresetName()), "Set");
}

TEST_F(DeviceChainFilesTest, ChainFilesLoadThroughTheDispatcherAsOneStep) {
  ASSERT_TRUE(Handler().SaveSelectedDeviceChain(Folder(), Text("Echo")));
  const TPtr<TVelmoraDeviceChain> empty(new TVelmoraDeviceChain());
  TrackChain().ReplaceAllDevicesWith(empty.Get());
  // The first load leaves the kind of file to the handler, the second one names it; both have to
  // give the same single undo step. The step's name keeps the extension, unlike a preset name.
  EXPECT_EQ(LoadAsOneStep("Echo.xvmt", kFileKindDetect, true), "Load DSP Chain 'Echo.xvmt'");
  EXPECT_EQ(UserDevices(TrackChain()), (std::vector<std::string>{"Delay", "Reverb"}));
  // Done outside LoadAsOneStep, which clears the history first, so this change is not counted as a
  // step of the load.
  Sample().SelectedDeviceChain()->ReplaceAllDevicesWith(empty.Get());
  EXPECT_EQ(LoadAsOneStep("Echo.xvmt", kFileKindDeviceChain, false), "Load DSP Chain 'Echo.xvmt'");
  EXPECT_EQ(UserDevices(*Sample().SelectedDeviceChain()), (std::vector<std::string>{"Delay", "Reverb"}));
}

TEST_F(DeviceChainFilesTest, ModulationSetsLoadThroughTheDispatcherAsOneStep) {
  Sample().InsertModulationSet(Sample().ModulationSetCount());
  Sample().SetSelectedModulationSetIndex(Sample().ModulationSetCount() - 1);
  ASSERT_TRUE(Handler().SaveModulationSet(Folder(), Text("Wobble")));
  VelmoraTest::TMessageRecorder messages;
  // The track flag is set here too but has no effect on a modulation set: the file goes into the
  // selected set.
  EXPECT_EQ(LoadAsOneStep("Wobble.xvmo", kFileKindDetect, true), "Load Modulation Set 'Wobble.xvmo'");
  EXPECT_EQ(messages.mMessages.back(), "0: Modulation Set was successfully loaded.");
  EXPECT_EQ(Utf8(Sample().SelectedModulationSet()->SelectedPresetName()), "Wobble");
}

// A chain file takes as many devices as meta devices can name (256); a
// file of more is refused whole and the chains stay as they were.
TEST_F(DeviceChainFilesTest, ChainFilesOfMoreDevicesThanAChainTakesAreRefused) {
  // The - 1 in the loop leaves out the mixer. The fixture's chain starts with two effects, so 254
  // are added to reach 256, and the one appended after the first save makes 257.
  TSampleFilterDeviceChain& samples = *Sample().SelectedDeviceChain();
  while (samples.DeviceCount() - 1 < kMaxDeviceChainFileDevices) samples.AppendDevice(new TDelayTestDevice());
  ASSERT_TRUE(Handler().SaveSelectedDeviceChain(Folder(), Text("Full")));
  samples.AppendDevice(new TDelayTestDevice());
  // Saving does not check the number of devices, loading does; that is why a file of 257 can be
  // made here at all.
  ASSERT_TRUE(Handler().SaveSelectedDeviceChain(Folder(), Text("Crowded")));

  VelmoraTest::TMessageRecorder messages;
  const std::vector<std::string> before = DeviceNames(TrackChain());
  EXPECT_FALSE(Handler().LoadDeviceChain(Folder(), Text("Crowded.xvmt"), true));
  EXPECT_EQ(messages.mMessages.back(),
            "2: Loading failed with the error:\nThe DSP chain holds 257 devices, more than the 256 a chain may take.");
  EXPECT_EQ(DeviceNames(TrackChain()), before);

  ASSERT_TRUE(Handler().LoadDeviceChain(Folder(), Text("Full.xvmt"), true));
  // The limit itself is still allowed: 256 devices load, 257 do not.
  EXPECT_EQ(int(UserDevices(TrackChain()).size()), kMaxDeviceChainFileDevices);
}

// A modulation set holds 12 devices per target, as its editing allows; a
// set file with more on a target is refused, and the set held stays.
TEST_F(DeviceChainFilesTest, ModulationSetFilesOfMoreDevicesThanATargetTakesAreRefused) {
  // The set files hold TSampleOperandModulationDevice, so its type is registered before they are
  // written and read back.
  RegisterSampleModulationDeviceTypes();
  Sample().InsertModulationSet(Sample().ModulationSetCount());
  Sample().SetSelectedModulationSetIndex(Sample().ModulationSetCount() - 1);
  TSampleModulationSet& set = *Sample().SelectedModulationSet();
  const int devices = set.DeviceCount();
  // AppendDevice adds to the selected target, so this has to come first. With another target
  // selected the pitch count would not rise and the loop below would not end.
  set.SetSelectedTarget(TInstrumentTypes::kPitch);
  // One set grows through both rounds: up to 12 and saved, then by one more and saved again.
  // AppendDevice does not stop at 12 by itself, which is what makes the second file possible.
  for (const auto& [name, count] : {std::pair{"Twelve", 12}, std::pair{"Thirteen", 13}}) {
    while (set.DeviceCountOfTarget(TInstrumentTypes::kPitch) < count) {
      set.AppendDevice(new TSampleOperandModulationDevice());
    }
    ASSERT_TRUE(Handler().SaveModulationSet(Folder(), Text(name)));
  }
  while (set.DeviceCount() > devices) set.RemoveDevice(set.Device(set.DeviceCount() - 1));

  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().LoadModulationSet(Folder(), Text("Thirteen.xvmo")));
  EXPECT_EQ(messages.mMessages.back(), "2: Loading failed with the error:\nCan only have 12 devices per target.");
  // The set was cut back to this size before the load, so an unchanged count shows that none of
  // the 13 came in, not even the first 12.
  EXPECT_EQ(set.DeviceCount(), devices);

  ASSERT_TRUE(Handler().LoadModulationSet(Folder(), Text("Twelve.xvmo")));
  EXPECT_EQ(Sample().SelectedModulationSet()->DeviceCountOfTarget(TInstrumentTypes::kPitch), 12);
}

TEST_F(DeviceChainFilesTest, ValidationBeforeLoadingAsksAndLoadsNothingUnlessYes) {
  // With this on, a document is checked before it is loaded, and a bad one leads to a question
  // instead of going straight to a loading error.
  TVelmoraSongViewsPrefs::Instance()->mValidateDocumentsOnLoad.SetValue(true);
  VelmoraTest::WriteFileText(Path("Bad.xvmt"), "<VelmoraDeviceChain");
  ASSERT_TRUE(Handler().SaveTrackDeviceChain(Folder(), Text("Good")));
  const std::vector<std::string> before = DeviceNames(TrackChain());
  VelmoraTest::TDialogScript dialogs;
  VelmoraTest::TMessageRecorder messages;
  // One answer is enough, as the good file below must not ask.
  dialogs.mAnswers = {"No"};
  EXPECT_FALSE(Handler().LoadDeviceChain(Folder(), Text("Bad.xvmt"), true));
  EXPECT_EQ(dialogs.mShown, std::vector<std::string>{"Document validation failed.: Failed to validate the document '" +
                                                     Path("Bad.xvmt") +
                                                     "'.\nDo you want to try to import the file anyway?"});
  // Only the validation's own texts: nothing was loaded.
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back().rfind("2: Document validation failed with the error:\n\n", 0), 0u)
      << messages.mMessages.back();
  EXPECT_EQ(DeviceNames(TrackChain()), before);
  // A good file passes without a question.
  EXPECT_TRUE(Handler().LoadDeviceChain(Folder(), Text("Good.xvmt"), true));
  EXPECT_EQ(dialogs.mShown.size(), 1u);
}

TEST_F(DeviceChainFilesTest, ValidationWithoutDialogsLoadsNothing) {
  TVelmoraSongViewsPrefs::Instance()->mValidateDocumentsOnLoad.SetValue(true);
  VelmoraTest::WriteFileText(Path("Bad.xvmt"), "<VelmoraDeviceChain");
  VelmoraTest::WriteFileText(Path("Bad.xvmo"), "<SampleModulationSet");
  const std::vector<std::string> before = DeviceNames(TrackChain());
  // -1 stands for no selected set, so the comparison at the end also notices a set that appears or
  // goes away.
  const int devices = Sample().SelectedModulationSet() ? Sample().SelectedModulationSet()->DeviceCount() : -1;
  // From here on no question can be put to the user, and that has to count like a "No": both bad
  // files are refused without touching the song.
  TScopedSuppressDialogs quiet;
  EXPECT_FALSE(Handler().LoadDeviceChain(Folder(), Text("Bad.xvmt"), true));
  EXPECT_FALSE(Handler().LoadModulationSet(Folder(), Text("Bad.xvmo")));
  EXPECT_EQ(DeviceNames(TrackChain()), before);
  EXPECT_EQ(Sample().SelectedModulationSet() ? Sample().SelectedModulationSet()->DeviceCount() : -1, devices);
}

}  // namespace velmora

namespace velmora {

TEST_F(DeviceChainFilesTest, SampleChainAndModulationSetPresetsRunThroughTheHandler) {
  // Sample() stays on instrument 0 while instrument 1 is selected, so the preset calls can't get
  // by with the selected instrument.
  mpSong->SetNumberOfInstruments(2);
  mpSong->SetSelectedInstrumentIndex(1);
  TSampleFilterDeviceChain& source = *Sample().SelectedDeviceChain();
  Sample().InsertDeviceChain(Sample().DeviceChainCount());
  TSampleFilterDeviceChain& target = *Sample().SampleDeviceChain(Sample().DeviceChainCount() - 1);
  // Gives the target something to lose: appending would end with Reverb, Delay, Reverb, while
  // replacing ends with Delay, Reverb.
  target.AppendDevice(new TReverbTestDevice());
  Sample().SetSelectedDeviceChainIndex(0);
  // The user's import choice is to append; a preset replaces all the same.
  Handler().DeviceChainImportPrefs().mReplaceExistingDevices.SetValue(false);

  VelmoraTest::TMessageRecorder messages;
  ASSERT_TRUE(source.SavePresetFile(Text(Path("Sample Chain.xvmt"))));
  EXPECT_EQ(messages.mMessages.back(), "0: DSP Chain was successfully saved.");
  const std::string text = VelmoraTest::ReadFileText(Path("Sample Chain.xvmt"));
  EXPECT_NE(text.find("<VelmoraDeviceChain doc_version=\"19\""), std::string::npos) << text;
  EXPECT_EQ(text.find("SampleMixerDevice"), std::string::npos) << text;
  mpSong->ClearUndoHistory();
  {
    // The gesture has to be closed before the undo name is read below, hence the inner block.
    TUndoManeuverScope gesture(mpSong.Get());
    ASSERT_TRUE(target.LoadPresetFile(Text(Path("Sample Chain.xvmt"))));
  }
  EXPECT_EQ(UserDevices(target), (std::vector<std::string>{"Delay", "Reverb"}));
  EXPECT_EQ(Utf8(target.SelectedPresetName()), "Sample Chain");
  EXPECT_EQ(Utf8(mpSong->UndoChain()->UndoName()), "Load DSP Chain 'Sample Chain.xvmt'");
  // Replacing was for this load alone; the user's import choice still says append.
  EXPECT_FALSE(Handler().DeviceChainImportPrefs().mReplaceExistingDevices.Value());

  // Sets: the one saved and the one loaded need not be selected.
  Sample().InsertModulationSet(Sample().ModulationSetCount());
  Sample().InsertModulationSet(Sample().ModulationSetCount());
  // The two sets just inserted are the last two of the list. They are reached by index, so what is
  // saved and loaded does not depend on the selection set below.
  TSampleModulationSet& saved = *Sample().ModulationSet(Sample().ModulationSetCount() - 2);
  TSampleModulationSet& loaded = *Sample().ModulationSet(Sample().ModulationSetCount() - 1);
  // Serves as a mark: a loaded set that shows 3 as well must have got it from the file.
  saved.FilterTypeObservable().SetValue(3);
  Sample().SetSelectedModulationSetIndex(0);
  ASSERT_TRUE(saved.SavePresetFile(Text(Path("Sweep.xvmo"))));
  EXPECT_EQ(messages.mMessages.back(), "0: Modulation Set was successfully saved.");
  EXPECT_NE(VelmoraTest::ReadFileText(Path("Sweep.xvmo")).find("<SampleModulationSet doc_version=\"4\""),
            std::string::npos);
  ASSERT_TRUE(loaded.LoadPresetFile(Text(Path("Sweep.xvmo"))));
  EXPECT_EQ(loaded.FilterType(), 3);
  EXPECT_EQ(Utf8(loaded.SelectedPresetName()), "Sweep");

  // Every selection is as it was.
  EXPECT_EQ(Sample().SelectedDeviceChainIndex(), 0);
  EXPECT_EQ(Sample().SelectedModulationSetIndex(), 0);
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 1);
}

TEST_F(DeviceChainFilesTest, FailedSavesReportAndLeaveWhatWasThere) {
  // The new file can't take the name: a folder is in its way.
  ASSERT_TRUE(TDirectory(Text(Path("Kept.xvmt/inside"))).Create(true));
  VelmoraTest::TMessageRecorder messages;
  // The handler adds .xvmt to "Kept", which gives exactly the name the folder holds.
  EXPECT_FALSE(Handler().SaveTrackDeviceChain(Folder(), Text("Kept")));
  EXPECT_EQ(messages.mMessages.back().rfind("2: Saving failed with the error:\n", 0), 0u) << messages.mMessages.back();
  EXPECT_TRUE(DirectoryExists(Text(Path("Kept.xvmt/inside"))));
  std::string listing;
  RunTool({"ls", "-A", Path("")}, "", &listing);
  // The -A lists hidden names as well, so a partly written file left under another name would show
  // beside the folder.
  EXPECT_EQ(listing, "Kept.xvmt\n");
}

}  // namespace velmora
