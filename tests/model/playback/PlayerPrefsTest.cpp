/*
 * Checks that the player preferences survive a trip through XML and that loading corrects or
 * ignores unusable input. The fixture creates a fresh object, which takes the instance's slot, and
 * puts the former slot value back afterwards. Saved files go to the user preferences folder, where
 * Children parses them into plain strings that are compared with DefaultFile or with a second
 * save. Hand-written input is loaded from memory instead.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ProcessorInfo.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A fresh preferences object that leaves the instance's slot as it found it.
class TPrefsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be read before the next line, because constructing the preferences makes them the
    // instance.
    mpSlotBefore = GetGlobalSlot(TPlayerPrefs::Slot());
    mpPrefs = new TPlayerPrefs();
    mFolder = TDirectory::UserPreferences();
    ASSERT_TRUE(mFolder.Create(true));
  }
  void TearDown() override {
    mpPrefs.Reset();
    // Written after the object is released, so the former value is the last one to reach the slot.
    SetGlobalSlot(TPlayerPrefs::Slot(), mpSlotBefore);
  }

  // Appends the name directly, so it counts on the folder's path ending in a separator.
  TString PathOf(const char* name) const { return mFolder.Path() + TString(name); }

  // The root's children in order: "#comment text" for comments, "name=text"
  // for elements.
  static std::vector<std::string> Children(const TString& path, std::string& rootName) {
    std::vector<std::string> children;
    // Network access is switched off for the parser. If parsing fails, the list stays empty and
    // the root name is left as it was.
    xmlDocPtr document = xmlReadFile(Utf8(path).c_str(), nullptr, XML_PARSE_NONET);
    if (!document) {
      return children;
    }
    xmlNodePtr root = xmlDocGetRootElement(document);
    rootName = reinterpret_cast<const char*>(root->name);
    for (xmlNodePtr node = root->children; node; node = node->next) {
      xmlChar* content = xmlNodeGetContent(node);
      // The text is copied before the next line frees it; libxml2 leaves the release of this
      // buffer to the caller. Null content counts as empty text.
      const std::string text = content ? reinterpret_cast<const char*>(content) : "";
      xmlFree(content);
      // Other node types, such as the white space between elements, are skipped, so indentation
      // does not affect the comparison.
      if (node->type == XML_COMMENT_NODE) {
        children.push_back("#" + text);
      } else if (node->type == XML_ELEMENT_NODE) {
        children.push_back(std::string(reinterpret_cast<const char*>(node->name)) + "=" + text);
      }
    }
    xmlFreeDoc(document);
    return children;
  }

  void* mpSlotBefore = nullptr;
  TPtr<TPlayerPrefs> mpPrefs;
  TDirectory mFolder;
};

// The default thread count depends on the machine, so the expected text is worked out at run time.
std::string Processors() { return std::to_string(LogicalProcessorCount()); }

// The saved file of untouched preferences: the table of defaults, in the
// order of the sections, labels for enumerations.
std::vector<std::string> DefaultFile() {
  // Whole lists are compared, so order matters as much as content. An entry that ends in its
  // equals sign stands for an element without text, as with the default render path. The metronome
  // switch is missing on purpose: it is not saved.
  return {"#Metronome",
          "MetronomeBeatsPerBar=4",
          "MetronomeLinesPerBeat=0",
          "MetronomeVolume=0.707945764",
          "MetronomePrecountIsOn=false",
          "MetronomePrecountBars=1",
          "#Auto-Panic",
          "AutoPanicIsOn=true",
          "AutoPanicCpuThreshold=90",
          "AutoPanicTimeThreshold=500",
          "#PDC",
          "PluginDelayCompensationIsOn=true",
          "#Transport Sync",
          "TransportSlaveMode=Full Transport Sync",
          "CompensateLatenciesAsTransportSlave=false",
          "#CPU Options",
          "NumberOfConcurrentAudioThreads=" + Processors(),
          "#Sample Prehearing",
          "PrehearSampleFiles=true",
          "PrehearSampleFilesOnMaster=true",
          "SampleEditorPrehearSampleFilesOnMaster=true",
          "PrehearSampleVolume=1.0",
          "#Recording",
          "RecordSyncMode=None",
          "RecordCreateNewInstrument=true",
          "RecordPrehear=false",
          "RecordDry=false",
          "RecordInputChannel=0",
          "RecordInputChannelMode=L+R",
          "RecordExtraInputLatency=0",
          "RecordCompensateLatency=true",
          "#Osc Server",
          "OscServerEnabled=false",
          "OscServerPort=8000",
          "OscServerProtocol=Udp",
          "#Playback & Recording",
          "DefaultTrackMuteMode=Off",
          "RealSoloEnabled=false",
          "AutoCaptureInstrument=false",
          "AutoSoloSelectedTrack=false",
          "Ft2SpaceMode=false",
          "RecordQuantizationEnabled=false",
          "RecordQuantizationAmount=1",
          "RecordMidiMappedParameters=true",
          "RecordBatchManeuverTimeout=500",
          "ComputerKeyboardVelocityEnabled=false",
          "ComputerKeyboardVelocity=127",
          "DetachSequencerWithPatternFollow=true",
          "FollowPlayer=true",
          "StopNotesOnSongPosChanges=true",
          "SyncToMidiClock=true",
          "GenerateDrumKitStartNote=36",
          "GenerateDrumKitFirstOctaveTranspose=false",
          "GenerateDrumKitWhiteKeysOnly=false",
          "#Render To Disk",
          "RenderToDiskDefaultPath=",
          "RenderInRealtimeDefault=false",
          "RenderToDiskDefaultPriority=Low (render in background)",
          "RenderToDiskDefaultSampleFormatMode=16 Bit",
          "RenderToDiskDefaultQualityMode=Default (as played)",
          "RenderToDiskDefaultTracksIndividually=false",
          "RenderToDiskDefaultPatternsIndividually=false",
          "RenderToDiskDefaultUseAutomaticNaming=false",
          "RenderToDiskDefaultAutomaticNamingFilename=%SONG_NAME% (%SONG_BPM% BPM)",
          "RenderToDiskDefaultOpenDestFolder=false"};
}

TEST_F(TPrefsFixture, DefaultsSaveInSectionsWithLabelsAndWithoutTheMetronomeSwitch) {
  // Constructing the object in the fixture was enough to make it the instance.
  EXPECT_EQ(TPlayerPrefs::Instance(), mpPrefs.Get());
  mpPrefs->SaveToFile(PathOf("PlayerPrefs.xml"), true);
  std::string root;
  const std::vector<std::string> children = Children(PathOf("PlayerPrefs.xml"), root);
  EXPECT_EQ(root, "PlayerPrefs");
  EXPECT_EQ(children, DefaultFile());
  int elements = 0;
  for (const std::string& child : children) {
    // Adds one for each entry that is not a section comment. Of the 65 entries 10 are comments,
    // which leaves 55 elements.
    elements += child[0] != '#';
  }
  EXPECT_EQ(elements, 55);
  EXPECT_FALSE(mpPrefs->mMetronomeIsOn.Value());
  // The literal has fewer digits than the saved 0.707945764, but both agree within the tolerance
  // of a float comparison.
  EXPECT_FLOAT_EQ(mpPrefs->mMetronomeVolume.Value(), 0.70794578f);
}

TEST_F(TPrefsFixture, EveryChangedValueComesBackButTheMetronomeStartsOff) {
  // A copy descends, so the fixture's own folder stays where it is. The new folder has to exist on
  // disk, because loading empties a render path whose folder is gone.
  TDirectory render(mFolder);
  render.Descend(u"Renders");
  ASSERT_TRUE(render.Create(true));

  TPlayerPrefs& prefs = *mpPrefs;
  // Switched on so that the check on the loaded object means something: the value must not come
  // back.
  prefs.mMetronomeIsOn = true;
  prefs.mMetronomeBeatsPerBar = 3;
  prefs.mMetronomeLinesPerBeat = 8;
  prefs.mMetronomeVolume = 0.25f;
  prefs.mMetronomePrecountIsOn = true;
  prefs.mMetronomePrecountBars = 2;
  prefs.mAutoPanicIsOn = false;
  prefs.mAutoPanicCpuThreshold = 75;
  prefs.mAutoPanicTimeThreshold = 1000;
  prefs.mPluginDelayCompensationIsOn = false;
  prefs.mTransportSlaveMode.SetEnumValue(TAudioTypes::kBpmAndBarSync);
  prefs.mCompensateLatenciesAsTransportSlave = true;
  // The only count that loads unchanged on every machine, since loading limits it to the range
  // from 1 to the number of processors.
  prefs.mNumberOfConcurrentAudioThreads = 1;
  prefs.mPrehearSampleFiles = false;
  prefs.mPrehearSampleFilesOnMaster = false;
  prefs.mSampleEditorPrehearSampleFilesOnMaster = false;
  prefs.mPrehearSampleVolume = 0.5f;
  prefs.mRecordSyncMode.SetEnumValue(TRecordManagerTypes::kPattern);
  prefs.mRecordCreateNewInstrument = false;
  prefs.mRecordPrehear = true;
  prefs.mRecordDry = true;
  // A negative value has to pass through the text form as well.
  prefs.mRecordInputChannel = -1;
  prefs.mRecordInputChannelMode.SetEnumValue(TAudioTypes::kChannelRight);
  prefs.mRecordExtraInputLatency = 12;
  prefs.mRecordCompensateLatency = false;
  prefs.mOscServerEnabled = true;
  prefs.mOscServerPort = 9000;
  prefs.mOscServerProtocol.SetEnumValue(kSocketProtocolTcp);
  prefs.mDefaultTrackMuteMode.SetEnumValue(TSequencerTrackTypes::kMute);
  prefs.mRealSoloEnabled = true;
  prefs.mAutoCaptureInstrument = true;
  prefs.mAutoSoloSelectedTrack = true;
  prefs.mFt2SpaceMode = true;
  prefs.mRecordQuantizationEnabled = true;
  prefs.mRecordQuantizationAmount = 4;
  prefs.mRecordMidiMappedParameters = false;
  prefs.mRecordBatchManeuverTimeout = 250;
  prefs.mComputerKeyboardVelocityEnabled = true;
  prefs.mComputerKeyboardVelocity = 100;
  prefs.mDetachSequencerWithPatternFollow = false;
  prefs.mFollowPlayer = false;
  prefs.mStopNotesOnSongPosChanges = false;
  prefs.mSyncToMidiClock = false;
  prefs.mGenerateDrumKitStartNote = 48;
  prefs.mGenerateDrumKitFirstOctaveTranspose = true;
  prefs.mGenerateDrumKitWhiteKeysOnly = true;
  prefs.mRenderToDiskDefaultPath = render.Path();
  prefs.mRenderInRealtimeDefault = true;
  prefs.mRenderToDiskDefaultPriority.SetEnumValue(TRenderToDiskOptions::kHigh);
  prefs.mRenderToDiskDefaultSampleFormatMode.SetEnumValue(TRenderToDiskOptions::k32Bit);
  prefs.mRenderToDiskDefaultQualityMode.SetEnumValue(TRenderToDiskOptions::kPreciseQuality);
  prefs.mRenderToDiskDefaultTracksIndividually = true;
  prefs.mRenderToDiskDefaultPatternsIndividually = true;
  prefs.mRenderToDiskDefaultUseAutomaticNaming = true;
  // The angle brackets and the ampersand are markup characters in XML. They must be escaped on
  // saving and restored on loading, or the text would break the file or come back altered.
  prefs.mRenderToDiskDefaultAutomaticNamingFilename = Text("Take <%SONG_NAME%> & more");
  prefs.mRenderToDiskDefaultOpenDestFolder = true;
  prefs.SaveToFile(PathOf("Changed.xml"), true);

  // Starts from the defaults, so a changed value found in it later can only have come from the
  // file.
  TPtr<TPlayerPrefs> loaded(new TPlayerPrefs());
  loaded->LoadFromFile(PathOf("Changed.xml"));
  loaded->SaveToFile(PathOf("Again.xml"), true);
  std::string root;
  const std::vector<std::string> saved = Children(PathOf("Changed.xml"), root);
  // Comparing two saves covers all saved elements without naming each: a value lost in loading
  // would appear in the second file as its default.
  EXPECT_EQ(Children(PathOf("Again.xml"), root), saved);
  // Two files full of defaults would also be equal; this rules that out.
  EXPECT_NE(saved, DefaultFile());
  EXPECT_FALSE(loaded->mMetronomeIsOn.Value());
  // Enumerations are saved as labels, so these checks show that a label is turned back into its
  // value.
  EXPECT_EQ(loaded->mTransportSlaveMode.EnumValue(), TAudioTypes::kBpmAndBarSync);
  EXPECT_EQ(loaded->mDefaultTrackMuteMode.EnumValue(), TSequencerTrackTypes::kMute);
  EXPECT_EQ(loaded->mRenderToDiskDefaultPath.Value(), render.Path());
  EXPECT_EQ(Utf8(loaded->mRenderToDiskDefaultAutomaticNamingFilename.Value()),
            "Take <%SONG_NAME%> & more");
  EXPECT_EQ(loaded->mRecordInputChannel.Value(), -1);
}

// Values read from an edited file: what loading corrects and what it keeps.
TEST_F(TPrefsFixture, LoadingClampsTheThreadsDropsAVanishedFolderAndIgnoresUnknownLabels) {
  TDirectory vanished(mFolder);
  vanished.Descend(u"Vanished");
  ASSERT_TRUE(vanished.Create(true));
  TDirectory kept(mFolder);
  kept.Descend(u"Kept");
  ASSERT_TRUE(kept.Create(true));

  // The upper limit is taken from the machine, so the cases hold for any processor count.
  const int processors = LogicalProcessorCount();
  struct TCase {
    std::string mThreads;
    int mExpectedThreads;
    std::string mPath;
    std::string mExpectedPath;
  };
  // Thread counts below 1 rise to 1 and counts above the limit fall to it: with 8 processors, 1008
  // becomes 8. Of the paths only the existing folder is kept; the deleted and the invented one
  // both end up empty.
  const TCase cases[] = {
      {"0", 1, Utf8(vanished.Path()), ""},
      {"-3", 1, Utf8(kept.Path()), Utf8(kept.Path())},
      {std::to_string(processors + 1000), processors, "", ""},
      {"1", 1, "/no/such/folder/", ""},
  };
  // The folder goes after its path was stored in the first case and before anything is loaded, so
  // that case names a place that did exist once.
  ASSERT_TRUE(vanished.DeleteTree());
  for (const TCase& c : cases) {
    // Besides the two values of the case, each document carries labels that match no saved label
    // exactly: an unknown one, one in lower case and an empty one. It also holds a metronome
    // switch, which a saved file does not contain.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PlayerPrefs>"
        "<NumberOfConcurrentAudioThreads>" +
        c.mThreads +
        "</NumberOfConcurrentAudioThreads>"
        "<RenderToDiskDefaultPath>" +
        c.mPath +
        "</RenderToDiskDefaultPath>"
        "<TransportSlaveMode>Half Sync</TransportSlaveMode>"
        "<OscServerProtocol>udp</OscServerProtocol>"
        "<DefaultTrackMuteMode></DefaultTrackMuteMode>"
        "<MetronomeIsOn>true</MetronomeIsOn>"
        "</PlayerPrefs>";
    // A new object for each case, so nothing loaded by an earlier one can carry over.
    TPtr<TPlayerPrefs> prefs(new TPlayerPrefs());
    prefs->LoadFromMemory(VelmoraTest::ToBytes(xml));
    // The input is added to the failure message to tell which case went wrong.
    EXPECT_EQ(prefs->mNumberOfConcurrentAudioThreads.Value(), c.mExpectedThreads) << c.mThreads;
    EXPECT_EQ(Utf8(prefs->mRenderToDiskDefaultPath.Value()), c.mExpectedPath) << c.mPath;
    // This check and the next two expect the default values, as none of the odd labels may change
    // the setting or make loading fail.
    EXPECT_EQ(prefs->mTransportSlaveMode.EnumValue(), TAudioTypes::kFullTransportSync);
    EXPECT_EQ(prefs->mOscServerProtocol.EnumValue(), kSocketProtocolUdp);
    EXPECT_EQ(prefs->mDefaultTrackMuteMode.EnumValue(), TSequencerTrackTypes::kOff);
    // The document says true, yet the switch stays off: loading does not take it over even when
    // the element is present.
    EXPECT_FALSE(prefs->mMetronomeIsOn.Value());
  }
}

TEST_F(TPrefsFixture, ABrokenFileIsRefusedAndKeepsTheValues) {
  // Differs from both the default 8000 and the 12 in the broken text, so a reset and a partial
  // load would each be noticed.
  mpPrefs->mOscServerPort = 9100;
  // The text breaks off inside the port element. Its 12 could already be read, but no value may be
  // stored unless the whole document parses.
  EXPECT_ANY_THROW(mpPrefs->LoadFromMemory(VelmoraTest::ToBytes("<PlayerPrefs><OscServerPort>12")));
  EXPECT_EQ(mpPrefs->mOscServerPort.Value(), 9100);
}

TEST(PlayerEngineAccess, NoEngineIsNull) {
  // Holds only while no engine is registered, so a test that sets one has to clear it again.
  EXPECT_EQ(TPlayerEngineAccess::Instance(), nullptr);
  // A range built without arguments has to count as empty; it serves as the answer for "no loop".
  EXPECT_TRUE(TSequenceRange().IsEmpty());
}

}  // namespace

}  // namespace velmora
