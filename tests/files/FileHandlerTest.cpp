/*
 * Checks how the file handling module builds its global objects and how its options behave in
 * memory and on disk. The hook tests run the module's init and exit by hand and look at the
 * instance slots; the later tests work on the handler's import options and on the song view
 * preferences, which hold import options too. Preference tests share one path: change the current
 * object, save it to an XML file in the fixture's folder, destroy it, create a fresh one and load
 * the file. Since that replaces the global object, references taken before it are dead afterwards.
 * Tests that take down globals or swap the screen geometry put them back in their last lines.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "document/xml/XmlDocument.h"
#include "files/FileHandlerTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/product/Product.h"
#include "foundation/system/WellKnownFolders.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "model/devices/DeviceChainFiles.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/playback/PlayerPrefsTypes.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Three stages run in order: the objects made for the current instance, a second instance living
// beside it, then the exit hook emptying the slots. The pointers kept from the first stage are
// what the second compares against, so they have to be taken before the other instance exists.
TEST_F(FileHandlerTest, StartHookMakesEachInstanceItsOwnObjectsAndTheEndHookDropsThem) {
  TFileHandler* handler = TFileHandler::Instance();
  ASSERT_NE(handler, nullptr);
  ASSERT_NE(TVelmoraSongViewsPrefs::Instance(), nullptr);
  ASSERT_NE(TVelmoraSongMixerDeviceFactory::Instance(), nullptr);
  TRenderToDiskOptions* renderOptions = TRenderToDiskOptions::Instance();
  ASSERT_NE(renderOptions, nullptr);
  // Installed into the model's file interfaces.
  ASSERT_NE(InstrumentFileHandler(), nullptr);
  // No sample load is running at this point, so the freshly installed handler has to report idle.
  EXPECT_FALSE(InstrumentFileHandler()->IsLoadingSample());
  // The default is true, so writing false through the handler and reading false through the
  // model's interface shows that both look at the same option and that the model does not answer
  // with a fixed value.
  handler->DeviceChainImportPrefs().mReplaceExistingDevices = false;
  EXPECT_FALSE(TDeviceChainFileHandler::Current().ReplacesExistingDevices());
  // The handler listens to the application's events.
  EXPECT_EQ(TApplicationEventQueue::Instance()->ListenerCount(), 1);

  // A further instance gets objects of its own, made in the hook's order:
  // the handler finds the preferences made before it.
  const int32_t other = CreateInstanceGlobals();
  {
    // While this scope is open, the Instance() calls resolve to the second instance; when it
    // closes, they resolve to the first again.
    TScopedInstanceContext context(other);
    EXPECT_NE(TFileHandler::Instance(), nullptr);
    EXPECT_NE(TFileHandler::Instance(), handler);
    EXPECT_NE(TVelmoraSongViewsPrefs::Instance(), nullptr);
    EXPECT_NE(TVelmoraSongMixerDeviceFactory::Instance(), nullptr);
    EXPECT_NE(InstrumentFileHandler(), nullptr);
    EXPECT_NE(TRenderToDiskOptions::Instance(), nullptr);
    EXPECT_NE(TRenderToDiskOptions::Instance(), renderOptions);
  }
  // Comes after the inner scope has closed, so the second instance is no longer the current one
  // when its objects go. The next check shows that the first instance's handler is untouched by
  // it.
  DestroyInstanceGlobals(other);
  EXPECT_EQ(TFileHandler::Instance(), handler);

  // Called directly here, so the slots can be seen going to null while the test is still running.
  FileHandlingModuleExit();
  EXPECT_EQ(TFileHandler::Instance(), nullptr);
  EXPECT_EQ(TVelmoraSongViewsPrefs::Instance(), nullptr);
  EXPECT_EQ(TVelmoraSongMixerDeviceFactory::Instance(), nullptr);
  EXPECT_EQ(InstrumentFileHandler(), nullptr);
  EXPECT_EQ(TRenderToDiskOptions::Instance(), nullptr);
  // The count was 1 while the handler lived; 0 shows that it took its listener off the queue and
  // left no pointer to a dead object there.
  EXPECT_EQ(TApplicationEventQueue::Instance()->ListenerCount(), 0);
  // Makes the module's objects again, because the exit above dropped them.
  FileHandlingModuleInit();
}

// The module's init depends on the player's device factory. Without it the hook throws, and
// neither the mixer device factory nor the handler may stay behind in its slot half set up.
TEST_F(FileHandlerTest, StartHookWithoutThePlayersFactoryFailsAndLeavesTheSlotsEmpty) {
  // The module was already started before the test body, so it is stopped first; otherwise the
  // slots checked below would still hold the earlier objects.
  FileHandlingModuleExit();
  TPlayerDspDeviceFactory::Destroy();
  EXPECT_THROW(FileHandlingModuleInit(), TReadableException);
  EXPECT_EQ(TVelmoraSongMixerDeviceFactory::Instance(), nullptr);
  EXPECT_EQ(TFileHandler::Instance(), nullptr);
  // The factory has to be back before the hook is called again, or this call would throw just like
  // the one above.
  TPlayerDspDeviceFactory::Create(false);
  FileHandlingModuleInit();
}

namespace {

// Gives the text form of an option, as opposed to its numeric value. The cast goes sideways from
// the observable base to the serializable one; on a reference it throws std::bad_cast when the
// option is not serializable, so a wrong type fails the test instead of yielding an empty text.
std::string TextOf(const TObservable& value) {
  TString text;
  dynamic_cast<const TSerializable&>(value).ToString(text);
  return Utf8(text);
}

}  // namespace

// Pins the values a user gets before changing anything. Enum options are compared by their text,
// since that text is what the preferences file stores, and renaming one would make older files
// hold an unknown name.
TEST_F(FileHandlerTest, OptionDocumentsHaveTheirDefaultsAndValueNames) {
  const TFileHandler& handler = Handler();
  EXPECT_TRUE(handler.WavImportPrefs().mMultiSampleInstruments.Value());
  EXPECT_TRUE(handler.WavImportPrefs().mImportLoops.Value());
  EXPECT_TRUE(handler.WavImportPrefs().mAutoGuessBeatSync.Value());
  const TRawSampleImportPrefs& raw = handler.RawSampleImportPrefs();
  EXPECT_EQ(TextOf(raw.mBits), "16 Bit Signed");
  EXPECT_EQ(TextOf(raw.mSamplerate), "44100");
  EXPECT_EQ(raw.mSkipHeaderBytes.Value(), 0);
  EXPECT_FALSE(raw.mBigEndian.Value());
  EXPECT_TRUE(handler.DeviceChainImportPrefs().mReplaceExistingDevices.Value());
  const TMidiImportPrefs& midi = handler.MidiImportPrefs();
  EXPECT_TRUE(midi.mCreateInstruments.Value());
  EXPECT_TRUE(midi.mCreateMidiCCDevices.Value());
  EXPECT_EQ(midi.mLinesPerBeat.Value(), 4);
  EXPECT_EQ(midi.mLinesPerPattern.Value(), 64);
  EXPECT_EQ(Utf8(midi.mMidiDeviceName.Value()), "");

  TList<TString> names;
  // The names come in enum order, so an enum value can index the list directly, as k33075 does
  // below.
  raw.mSamplerate.ValueNames(names);
  ASSERT_EQ(names.Count(), 13);
  EXPECT_EQ(Utf8(names[TRawSampleImportPrefs::k33075]), "33075");
  // Emptying the list first means that index 6 can only be a name of a bit format, not one left
  // over from the sample rates.
  names.ClearCount();
  raw.mBits.ValueNames(names);
  EXPECT_EQ(Utf8(names[6]), "32 Bit IEEE Float");

  const TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  EXPECT_FALSE(prefs.mAutosaveBackups.Value());
  EXPECT_TRUE(prefs.mSaveBackupsWhilePlaying.Value());
  EXPECT_EQ(prefs.mAutosaveBackupInterval.Value(), 10);
  EXPECT_EQ(prefs.mAutosaveKeepNoOfBackups.Value(), 2);
  EXPECT_FALSE(prefs.mAutoPlaySongsAfterLoading.Value());
  EXPECT_EQ(TextOf(prefs.mSampleExportMode), "Flac");
  EXPECT_FALSE(prefs.mValidateDocumentsOnLoad.Value());
  EXPECT_TRUE(prefs.mValidateDocumentsOnSave.Value());
}

TEST_F(FileHandlerTest, OptionsReadFromTextByNameAndAssignTellsOnlyRealChanges) {
  // A separate object, so the handler's own options stay as they are until the assignment further
  // down.
  TRawSampleImportPrefs stored;
  stored.mSamplerate.FromString(Text("33075"));
  stored.mBits.FromString(Text("8 Bit Unsigned"));
  stored.mBigEndian = true;
  EXPECT_EQ(stored.mSamplerate.Value(), TRawSampleImportPrefs::k33075);
  EXPECT_EQ(stored.mBits.Value(), TRawSampleImportPrefs::k8BitUnsigned);
  // An unknown name changes nothing.
  stored.mSamplerate.FromString(Text("33076"));
  EXPECT_EQ(stored.mSamplerate.Value(), TRawSampleImportPrefs::k33075);

  // Declared before the counter, which keeps a reference to it and so must be destroyed first.
  int changes = 0;
  struct TCounter : TObserver {
    explicit TCounter(int& count) : TObserver(kThreadRoleGui), mCount(count) {}
    // The observed options belong to the handler and live on after this test, so the counter has
    // to detach before it goes out of scope.
    ~TCounter() override { DetachAll(); }
    void Changed(TObservable*, TNotificationKind kind) {
      // Other kinds of notification are ignored, so one change cannot be counted twice.
      if (kind == kNotifyAfterChange) ++mCount;
    }
    int& mCount;
  } counter(changes);
  TRawSampleImportPrefs& options = Handler().RawSampleImportPrefs();
  // The count is read right after the assignment with no event loop run in between, so delivery
  // has to be direct.
  options.mSkipHeaderBytes.AddObserver(&counter, &TCounter::Changed, kDeliverDirect);
  options.mSamplerate.AddObserver(&counter, &TCounter::Changed, kDeliverDirect);
  // Rate, bits and byte order all differ from the handler's options, but only the header bytes and
  // the rate are observed. Rate goes from 44100 to 33075 and is counted; header bytes go from 0 to
  // 0 and must stay silent.
  Handler().SetRawSampleImportPrefs(stored);
  EXPECT_EQ(options.mSamplerate.Value(), TRawSampleImportPrefs::k33075);
  EXPECT_EQ(options.mBits.Value(), TRawSampleImportPrefs::k8BitUnsigned);
  EXPECT_TRUE(options.mBigEndian.Value());
  EXPECT_EQ(changes, 1);  // the rate; the header bytes were already 0
}

TEST_F(FileHandlerTest, PortableFileNames) {
  // Built by a lambda that is called on the spot, so the finished name can be const.
  const std::string longAccented = [] {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xC3\xA9";  // two bytes each: 400 in all
    return name;
  }();
  struct TCase {
    std::string mName;
    std::string mExpected;
  };
  // Surrounding blanks are trimmed, a name with nothing left becomes "Unnamed", and a forbidden
  // character becomes one underscore: the six after the c give six underscores. For length, 200
  // accented letters take 400 bytes, and turning each into one X brings that down to 200. A name
  // of 300 plain letters is still too long after such a replacement, so it ends as the fixed
  // "XXX".
  const TCase cases[] = {
      {"Bass Line", "Bass Line"},
      {"   \t ", "Unnamed"},
      {"", "Unnamed"},
      {"  Kick 01  ", "Kick 01"},
      {"AC/DC", "AC_DC"},
      {"a:b*c?\"<>|\\", "a_b_c______"},
      // Too long for the file system with its accents, short enough as X.
      {longAccented, std::string(200, 'X')},
      // Too long either way.
      {std::string(300, 'a'), "XXX"},
  };
  // The failure text is cut to 20 bytes to keep the long names readable; for the accented name
  // that is ten whole two-byte letters, so none is split.
  for (const TCase& entry : cases) {
    EXPECT_EQ(Utf8(MakePortableFileName(Text(entry.mName))), entry.mExpected) << entry.mName.substr(0, 20);
  }
}

TEST_F(FileHandlerTest, NothingIsSavedIntoTheProgramsFolderOrBelowIt) {
  // Has to exist before the checks below, because a refusal is reported to the user as a message
  // and the test reads the wording from here.
  VelmoraTest::TMessageRecorder messages;
  const TDirectory module = ModuleDirectoryList()[0];
  // Descend changes the object it is called on, so a copy is used and the program's folder itself
  // stays available for the first check.
  TDirectory below = module;
  below.Descend(Text("Presets"));
  EXPECT_FALSE(CanSaveIntoDirectory(module));
  EXPECT_FALSE(CanSaveIntoDirectory(below));
  EXPECT_TRUE(CanSaveIntoDirectory(TDirectory(Text(mFolder))));
  // Three folders are asked about but only two are refused; the permitted one must not produce a
  // message. Index 1 is therefore the message for the subfolder, which has to name that folder and
  // not its parent.
  ASSERT_EQ(messages.mMessages.size(), 2u);
  EXPECT_EQ(messages.mMessages[1], "2: Cannot save into directory '" + Utf8(below.Path()) +
                                       "'.\n\nThis directory will be overwritten by " + Utf8(ProductString()) +
                                       " when installing new versions.\nPlease choose a different directory, then "
                                       "save the file again.");
}

}  // namespace velmora

namespace velmora {

// The import options are reached through pointers held by the preferences, yet they must be saved
// and loaded as part of the same document.
TEST_F(FileHandlerTest, SongViewPreferencesStoreTheImportOptionsUnderTheirNames) {
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  prefs.mpRawImportPrefs->mSamplerate.SetEnumValue(TRawSampleImportPrefs::k33075);
  prefs.mpDeviceChainImportPrefs->mReplaceExistingDevices = false;
  prefs.mSampleExportMode.SetEnumValue(TVelmoraSongViewsPrefs::kWavGzipped);
  const std::string path = mFolder + "SongViews.xml";
  prefs.SaveToFile(Text(path));
  const std::string xml = VelmoraTest::ReadFileText(path);
  // The list mixes changed values with untouched ones: bits and lines per pattern are still at
  // their defaults, which shows that defaults are written out too.
  for (const char* part : {"<!--File Import-->", "<SampleExportMode>Wav (gzipped)</SampleExportMode>",
                           "<WavImportPrefs>", "<Samplerate>33075</Samplerate>", "<Bits>16 Bit Signed</Bits>",
                           "<ReplaceExistingDevices>false</ReplaceExistingDevices>", "<MidiImportPrefs>",
                           "<LinesPerPattern>64</LinesPerPattern>"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }

  // Destroying the object first makes sure that the values checked below come from the file and
  // not from memory. From here on, the prefs reference above must not be used.
  TVelmoraSongViewsPrefs::Destroy();
  TVelmoraSongViewsPrefs& reread = *TVelmoraSongViewsPrefs::Create(false);
  reread.LoadFromFile(Text(path));
  EXPECT_EQ(reread.mpRawImportPrefs->mSamplerate.Value(), TRawSampleImportPrefs::k33075);
  EXPECT_FALSE(reread.mpDeviceChainImportPrefs->mReplaceExistingDevices.Value());
  EXPECT_EQ(reread.mSampleExportMode.Value(), TVelmoraSongViewsPrefs::kWavGzipped);
}

TEST_F(FileHandlerTest, SongViewPreferencesStoreTheGroovePresetsAndTheMixersMeterScale) {
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  // One amount in the middle of the table is changed, so a mix-up of preset and amount, or a shift
  // by one, would show up in the full comparison after loading.
  prefs.mUserShuffles[3][1].SetValue(77);
  prefs.mMixerMeterMode.SetEnumValue(TAudioTypes::kMeter96Db);
  const std::string path = mFolder + "SongViewsMixer.xml";
  prefs.SaveToFile(Text(path));
  const std::string xml = VelmoraTest::ReadFileText(path);
  for (const char* part : {"<!--Shuffle-->", "<UserShuffles>", "<!--Mixer-->",
                           "<MixerMeterMode>-96dB To 0dB</MixerMeterMode>"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
  }
  TVelmoraSongViewsPrefs::Destroy();
  TVelmoraSongViewsPrefs& reread = *TVelmoraSongViewsPrefs::Create(false);
  reread.LoadFromFile(Text(path));
  ASSERT_EQ(reread.mUserShuffles.Count(), TVelmoraSongViewsPrefs::kUserShufflePresets);
  for (int i = 0; i < TVelmoraSongViewsPrefs::kUserShufflePresets; ++i) {
    // An assertion, since the inner loop reads by index and must not run past a list that came
    // back too short.
    ASSERT_EQ(reread.mUserShuffles[i].Count(), TVelmoraSongViewsPrefs::kShuffleAmounts) << i;
    for (int amount = 0; amount < TVelmoraSongViewsPrefs::kShuffleAmounts; ++amount) {
      // A preset's amounts default to ten times its index. Preset 3 is thus 30 throughout, apart
      // from the 77 in its second place, while preset 4 must still be 40.
      EXPECT_EQ(reread.mUserShuffles[i].Value(amount), i == 3 && amount == 1 ? 77 : 10 * i);
    }
  }
  EXPECT_EQ(reread.mMixerMeterMode.Value(), TAudioTypes::kMeter96Db);
}

namespace {

// Kept outside the function because the screen geometry takes a plain function, which cannot carry
// state of its own. Tests set it to 0 just before the load they want to measure.
int gMonitorQueries = 0;
// Gives the same rectangle whatever the point, so a point far outside still gets a monitor back,
// and the caller has to find out for itself that the point is not on it.
TRect OneFullHdMonitor(const TPoint& /*point*/) {
  ++gMonitorQueries;
  return TRect{0, 0, 1920, 1080};
}

// The preferences written to a file, made anew and read from it.
TVelmoraSongViewsPrefs& RereadSongViewsPrefs(const std::string& path) {
  // References to the former object end here. Callers go on with the returned one, or ask
  // Instance() again.
  TVelmoraSongViewsPrefs::Destroy();
  TVelmoraSongViewsPrefs& reread = *TVelmoraSongViewsPrefs::Create(false);
  reread.LoadFromFile(Text(path));
  return reread;
}

}  // namespace

// A fresh object holds the defaults; every member set away from them is
// read back: a second save writes the same file. The learn mode is never
// written and starts off again.
TEST_F(FileHandlerTest, SongViewPreferencesRoundTripEveryMemberButTheLearnMode) {
  // The defaults are checked before anything is assigned, so they must stay ahead of the block of
  // changes below.
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  EXPECT_EQ(prefs.mDspDeviceListWidth.Value(), 200);
  EXPECT_EQ(prefs.mAutomationListWidth.Value(), 200);
  EXPECT_EQ(prefs.mModulationListWidth.Value(), 150);
  EXPECT_EQ(prefs.mSampleEffectsListWidth.Value(), 200);
  EXPECT_EQ(prefs.mMidiMappingDialogPosition.Value(), (TPoint{-1, -1}));
  EXPECT_EQ(prefs.mSpectrumWindowSize.Value(), 2048);
  EXPECT_EQ(Utf8(prefs.mSpectrumMode.ToString()), "Filled Curve");
  EXPECT_EQ(Utf8(prefs.mSpectrumScale.ToString()), "Logarithmic");
  EXPECT_EQ(Utf8(prefs.mSpectrumSumming.ToString()), "L+R combined");
  EXPECT_EQ(Utf8(prefs.mSpectrogramPalette.ToString()), "Default");
  EXPECT_FLOAT_EQ(prefs.mSpectrumPeakReleaseSeconds.Value(), 0.5f);
  EXPECT_EQ(prefs.mSpectrogramScrollingPixels.Value(), 2);
  EXPECT_FLOAT_EQ(prefs.mSpectrumSlopeDb.Value(), 0.0f);
  EXPECT_FALSE(prefs.mShowSpectrumScopesView.Value());
  EXPECT_TRUE(prefs.mShowSpectrumPhaseView.Value());
  EXPECT_FALSE(prefs.mShowRemainingSongTime.Value());
  EXPECT_EQ(prefs.mSongBrowserSplitterHeight.Value(), 90);
  EXPECT_EQ(prefs.mpTrackEnvelopePresets->NodeCount(), TVelmoraSongViewsPrefs::kTrackEnvelopePresets);
  EXPECT_FALSE(prefs.mEnvelopeEditorDrawToolEnabled.Value());
  EXPECT_FALSE(prefs.mEnvelopeEditorLineToolEnabled.Value());
  EXPECT_TRUE(prefs.mSnapTrackEnvelopes.Value());
  EXPECT_EQ(Utf8(prefs.mTrackEnvelopeSnapMode.ToString()), "Grid");
  EXPECT_TRUE(prefs.mTrackEnvelopeZoomLocked.Value());
  EXPECT_FALSE(prefs.mMidiToMacroLearnMode.Value());
  // Groove preset i starts at ten times its index, so preset 0 is 0 and preset 3 is 30.
  for (int i = 0; i < TVelmoraSongViewsPrefs::kUserShufflePresets; ++i) {
    EXPECT_EQ(prefs.mUserShuffles[i].Value(0), 10 * i) << i;
  }

  const std::string folder = mFolder + "Backups";
  // The folder has to exist on disk, because loading clears a backup path whose folder is missing,
  // and the round trip would then differ.
  std::filesystem::create_directories(folder);
  prefs.mDspDeviceListWidth = 210;
  prefs.mAutomationListWidth = 220;
  prefs.mModulationListWidth = 160;
  prefs.mSampleEffectsListWidth = 230;
  prefs.mMidiMappingDialogPosition = TPoint{40, 50};
  prefs.mAutosaveBackups = true;
  prefs.mSaveBackupsWhilePlaying = false;
  prefs.mAutosaveBackupInterval = 5;
  prefs.mAutosaveKeepNoOfBackups = 7;
  prefs.mAutoBackupPath = Text(folder);
  prefs.mAutoPlaySongsAfterLoading = true;
  prefs.mMasterMeterMode.SetEnumValue(TAudioTypes::kMeterLinear);
  prefs.mShowTrackNamesInScopes = false;
  prefs.mMasterScopeWidthInSamples = 2048;
  prefs.mMasterScopeSnapToZero = false;
  prefs.mTrackScopeWidthInSamples = 256;
  prefs.mTrackScopeSnapToZero = false;
  prefs.mShowTrackColorsInScopes = true;
  prefs.mSpectrumWindowSize = 4096;
  prefs.mSpectrumMode.SetEnumValue(TAudioTypes::kSpectrogram);
  prefs.mSpectrumScale.SetEnumValue(TAudioTypes::kSpectrumLinear);
  prefs.mSpectrumSumming.SetEnumValue(TAudioTypes::kSumSide);
  prefs.mSpectrogramPalette.SetEnumValue(TAudioTypes::kPaletteBlue);
  prefs.mSpectrumPeakReleaseSeconds = 1.25f;
  prefs.mSpectrogramScrollingPixels = 3;
  prefs.mSpectrumSlopeDb = 4.5f;
  prefs.mShowSpectrumScopesView = true;
  prefs.mShowSpectrumPhaseView = false;
  prefs.mShowRemainingSongTime = true;
  prefs.mSongBrowserSplitterHeight = 120;
  // Counted before the point is added, so the check after loading does not depend on how many
  // points the preset starts with.
  const int points = prefs.mpTrackEnvelopePresets->At(5)->PointCount();
  prefs.mpTrackEnvelopePresets->At(5)->AddPoint(3, 0.25f);
  prefs.mEnvelopeEditorDrawToolEnabled = true;
  prefs.mEnvelopeEditorLineToolEnabled = true;
  prefs.mSnapTrackEnvelopes = false;
  prefs.mTrackEnvelopeSnapMode.SetEnumValue(kTimeSnapBeats);
  prefs.mTrackEnvelopeZoomLocked = false;
  // Switched on so that finding it off after loading means something; left at its default, the
  // later check would pass even if the mode were stored.
  prefs.mMidiToMacroLearnMode = true;
  const std::string path = mFolder + "SongViewsAll.xml";
  prefs.SaveToFile(Text(path));
  const std::string xml = VelmoraTest::ReadFileText(path);
  for (const char* part : {"<!--GUI-->", "<DspDeviceListWidth>210</DspDeviceListWidth>", "<!--Dialogs-->",
                           "<MidiMappingDialogPosition>40,50</MidiMappingDialogPosition>", "<!--Spectrum-->",
                           "<SpectrumMode>Spectrogram</SpectrumMode>", "<SpectrumSumming>M/S side</SpectrumSumming>",
                           "<!--Songtimer-->", "<!--Song Browser-->", "<!--Track Envelope Presets-->",
                           "<TrackEnvelopePresets>", "<TrackEnvelopeSnapMode>Beats</TrackEnvelopeSnapMode>",
                           "<!--Macros-->"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
  // Looks for the bare name, so the learn mode may not appear in the file in any form, not even as
  // switched off.
  EXPECT_EQ(xml.find("MidiToMacroLearnMode"), std::string::npos);

  TVelmoraSongViewsPrefs& reread = RereadSongViewsPrefs(path);
  EXPECT_FALSE(reread.mMidiToMacroLearnMode.Value());
  EXPECT_EQ(reread.mpTrackEnvelopePresets->At(5)->PointCount(), points + 1);
  EXPECT_EQ(Utf8(reread.mAutoBackupPath.Value()), folder);
  reread.SaveToFile(Text(mFolder + "SongViewsAgain.xml"));
  // Comparing whole files covers the members that have no check of their own: a value written but
  // not read back would appear in the second file as its default and make the texts differ.
  EXPECT_EQ(VelmoraTest::ReadFileText(mFolder + "SongViewsAgain.xml"), xml);
}

// What a hand-edited or outdated file holds wrong is repaired on load:
// groove and envelope counts, a short groove list, a dialog place off the
// only monitor, a backup folder deleted since, an unknown name.
TEST_F(FileHandlerTest, SongViewPreferencesRepairWhatTheFileHoldsWrong) {
  // The geometry is global, so the former one is kept and set again at the end. The fixed monitor
  // makes the outcome independent of the machine running the test.
  const TScreenGeometry previous = ScreenGeometry();
  SetScreenGeometry(TScreenGeometry{nullptr, &OneFullHdMonitor});
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  const std::string folder = mFolder + "Gone";
  std::filesystem::create_directories(folder);
  prefs.mAutoBackupPath = Text(folder);
  // Lies outside the 1920 by 1080 monitor, so loading must fall back to -1,-1, which stands for no
  // stored place.
  prefs.mMidiMappingDialogPosition = TPoint{5000, 5000};
  prefs.mSpectrumMode.SetEnumValue(TAudioTypes::kSpectrogram);
  // Puts two grooves too many into the list; after loading, the count must be back at
  // kUserShufflePresets.
  for (int i = 0; i < 2; ++i) prefs.mUserShuffles.Append(prefs.mUserShuffles[9]);
  // Leaves preset 3 with just two amounts, 5 and 6. Loading must keep these and fill the missing
  // ones with that preset's default of 30, not with 0.
  prefs.mUserShuffles[3].Resize(2, 0);
  prefs.mUserShuffles[3][0].SetValue(5);
  prefs.mUserShuffles[3][1].SetValue(6);
  // Erases from the end, so the first three envelopes stay and the file holds too few of them.
  while (prefs.mpTrackEnvelopePresets->NodeCount() > 3) {
    prefs.mpTrackEnvelopePresets->Erase(prefs.mpTrackEnvelopePresets->NodeCount() - 1);
  }
  const std::string path = mFolder + "SongViewsWrong.xml";
  prefs.SaveToFile(Text(path));
  std::string xml = VelmoraTest::ReadFileText(path);
  const std::string known = "<SpectrumMode>Spectrogram</SpectrumMode>";
  // Guards the replacement below, which would throw on a position of npos.
  ASSERT_NE(xml.find(known), std::string::npos);
  // Writes a name that no spectrum mode has. The reader skips it, so the fresh object keeps its
  // default, Filled Curve, and not the Spectrogram that was set before saving.
  xml.replace(xml.find(known), known.size(), "<SpectrumMode>Waterfall</SpectrumMode>");
  ASSERT_TRUE(VelmoraTest::WriteFileText(path, xml));
  // Removed only after saving, so the file names a folder that is gone by the time it is read.
  std::filesystem::remove(folder);

  gMonitorQueries = 0;
  TVelmoraSongViewsPrefs& reread = RereadSongViewsPrefs(path);
  // A single query is enough to judge the stored place.
  EXPECT_EQ(gMonitorQueries, 1);
  EXPECT_EQ(reread.mMidiMappingDialogPosition.Value(), (TPoint{-1, -1}));
  EXPECT_TRUE(reread.mAutoBackupPath.Value().IsEmpty());
  EXPECT_EQ(Utf8(reread.mSpectrumMode.ToString()), "Filled Curve");
  EXPECT_EQ(reread.mpTrackEnvelopePresets->NodeCount(), TVelmoraSongViewsPrefs::kTrackEnvelopePresets);
  ASSERT_EQ(reread.mUserShuffles.Count(), TVelmoraSongViewsPrefs::kUserShufflePresets);
  // Belongs to the preset at index 3: two amounts from the file, then two filled in.
  const std::vector<int> third = {5, 6, 30, 30};
  for (int k = 0; k < TVelmoraSongViewsPrefs::kShuffleAmounts; ++k) {
    EXPECT_EQ(reread.mUserShuffles[3].Value(k), third[k]) << k;
  }

  // A place on the monitor stays; none stored asks no monitor.
  for (const TPoint& place : {TPoint{100, 200}, TPoint{-1, -1}}) {
    // Instance() is asked anew in each round, because the reload at the end of the previous one
    // replaced the object; reread from above is dead after the first round.
    TVelmoraSongViewsPrefs::Instance()->mMidiMappingDialogPosition = place;
    TVelmoraSongViewsPrefs::Instance()->SaveToFile(Text(path));
    gMonitorQueries = 0;
    EXPECT_EQ(RereadSongViewsPrefs(path).mMidiMappingDialogPosition.Value(), place);
    // For 100,200 the monitor is asked once and the place is kept. For -1,-1 there is nothing to
    // look up, so the count must stay 0.
    EXPECT_EQ(gMonitorQueries, (place == TPoint{-1, -1}) ? 0 : 1);
  }
  SetScreenGeometry(previous);
}

}  // namespace velmora
