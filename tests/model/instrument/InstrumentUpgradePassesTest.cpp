/*
 * Drives the passes that bring older instruments, modulation sets and phrases up to date, and
 * compares the model before and after. Most tests build the old state in memory and call a pass
 * directly; the last two reach the passes through the callback table and by loading XML with an
 * old doc_version. The fixture adds a modulation set to the shared instrument, and its helpers
 * work on the last set in the list. Layout() turns that set into short strings, so a merge or a
 * removal shows as a changed list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/upgrades/UpgradeCallbacks.h"
#include "document/upgrades/UpgradeRules.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/InstrumentUpgradePasses.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TTypes = TInstrumentTypes;
using TTab = TVelmoraInstrument::TActiveGenerator;
using TStrings = std::vector<std::string>;

// Runs on the instrument of the base fixture. The constructor registers the modulation device
// types before a test body can ask for a device by type name, then appends the set that the
// helpers use.
class InstrumentUpgrade : public SongInstrumentModelTest {
 protected:
  InstrumentUpgrade() {
    RegisterSampleModulationDeviceTypes();
    Gesture([&] { Generator().InsertModulationSet(Generator().ModulationSetCount()); });
  }

  // Looks the set up again on each call instead of keeping a pointer. It needs at least one set,
  // because an empty list would give index -1; the constructor sees to that.
  TSampleModulationSet& Set() {
    return *Generator().ModulationSet(Generator().ModulationSetCount() - 1);
  }
  // TDevice has to match typeName: the result is null both when no device was created and when the
  // created one is of another class. Tests that go on to use the device check the pointer first.
  template <typename TDevice>
  TDevice* Add(const char* typeName, int target, bool active) {
    TSampleModulationDevice* pDevice = nullptr;
    Gesture([&] {
      pDevice = TSampleModulationSet::CreateSampleModulationDevice(&Set(), Text(typeName), target);
    });
    if (pDevice) {
      pDevice->SetIsActive(active);
    }
    return dynamic_cast<TDevice*>(pDevice);
  }
  // "target:type" of each device after the mixer.
  TStrings Layout() {
    // Starts at 1 to leave out the mixer. The cast is to a reference, so a device of another class
    // throws std::bad_cast instead of being skipped. An envelope on kVolume gives "0:Envelope", an
    // LFO on kPitch "2:LFO".
    TStrings layout;
    for (int i = 1; i < Set().DeviceCount(); ++i) {
      auto& device = dynamic_cast<TSampleModulationDevice&>(*Set().Device(i));
      layout.push_back(std::to_string(device.Target()) + ":" + Utf8(device.DeviceTypeName()));
    }
    return layout;
  }
  // The index counts the mixer, so Merged(1) is the device behind the first Layout() entry. It is
  // null if that device is not a compatibility device.
  TSampleCompatibilityModulationDevice* Merged(int index) {
    return dynamic_cast<TSampleCompatibilityModulationDevice*>(Set().Device(index));
  }

  VelmoraTest::TFakePluginHost mHost;
};

// Both passes run in turn on the same instrument, so mReset is the tab after the two of them, not
// after the second alone. In the first three rows mBefore differs from mUpgraded, so a pass that
// did nothing would fail. The first row shows that a plug-in wins over samples, the last that an
// instrument without a source keeps its tab until the reset moves it to kSamples.
TEST_F(InstrumentUpgrade, TheGeneratorTabShowsWhatPlays) {
  // The key is the same "synth" that the plug-in devices below are created with, and the entry is
  // made before the first of them.
  mHost.mSetups["synth"] = VelmoraTest::PlainPluginSetup(1, 2);
  const struct {
    const char* mName;
    bool mPlugin;
    bool mMidi;
    bool mSamples;
    TTab mBefore;
    TTab mUpgraded;
    TTab mReset;
  } kCases[] = {
      {"plug-in and samples", true, false, true, TTab::kSamples, TTab::kPlugin, TTab::kPlugin},
      {"samples alone", false, false, true, TTab::kExtMidi, TTab::kSamples, TTab::kSamples},
      {"MIDI output", false, true, false, TTab::kSamples, TTab::kExtMidi, TTab::kExtMidi},
      {"nothing", false, false, false, TTab::kPlugin, TTab::kPlugin, TTab::kSamples},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mName);
    TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
    mSong.mpInstruments->Append(pInstrument.Get());
    // Created for every row but assigned only where the row asks for a plug-in, so its mere
    // existence must not affect the tab.
    TPtr<TAudioPluginDevice> pPlugin(
        new TAudioPluginDevice(VelmoraTest::PlainPluginSetup(1, 2).mArchitecture, Text("synth"),
                               Text("Synth"), Text("Syn"), true));
    if (c.mPlugin) {
      pInstrument->PluginGenerator().AssignPlugin(pPlugin.Get());
    }
    if (c.mMidi) {
      pInstrument->MidiGenerator().DeviceNameObservable() = Text("Out");
    }
    if (c.mSamples) {
      TSample* pSample = pInstrument->SampleGenerator().InsertSample(0, false, false, 0);
      FillSample(*pSample, 8, 1, {0.5f});
    }
    pInstrument->ActiveGeneratorTab().SetEnumValue(c.mBefore);
    UpgradeActiveGeneratorTab(pInstrument.Get());
    EXPECT_EQ(c.mUpgraded, pInstrument->ActiveGeneratorTab().EnumValue());
    ResetGeneratorTabWithoutSource(pInstrument.Get());
    EXPECT_EQ(c.mReset, pInstrument->ActiveGeneratorTab().EnumValue());
    // Takes out the instrument appended above, so the next row starts from the same list.
    // pInstrument still holds it until the end of the iteration.
    mSong.mpInstruments->RemoveAt(mSong.mpInstruments->NodeCount() - 1);
  }
}

// Two active devices on the volume target collapse into one, while the pitch target, which has
// only an inactive LFO, ends up with none.
TEST_F(InstrumentUpgrade, ActiveDevicesOfATargetBecomeOneCompatibilityDevice) {
  Set().FilterTypeObservable() = 4;
  auto* pEnvelope = Add<TSampleEnvelopeModulationDevice>("Envelope", TTypes::kVolume, true);
  auto* pLfo = Add<TSampleLfoModulationDevice>("LFO", TTypes::kVolume, true);
  ASSERT_TRUE(pEnvelope && pLfo);
  // A recognizable value: it has to turn up again as Lfo1Frequency of the merged device, which
  // shows that settings are carried over and not reset.
  pLfo->Frequency()->SetValue(5.0f);
  // Inactive devices count for nothing: their target's devices go.
  Add<TSampleLfoModulationDevice>("LFO", TTypes::kPitch, false);
  ASSERT_EQ((TStrings{"0:Envelope", "0:LFO", "2:LFO"}), Layout());

  UpgradeModulationSetsToCompatibilityDevice(&mInstrument);
  EXPECT_EQ((TStrings{"0:Modulation"}), Layout());
  ASSERT_NE(nullptr, Merged(1));
  EXPECT_EQ(5.0f, Merged(1)->Lfo1Frequency()->Value());
  // No active device aims at the filter here, so its type falls from 4 to 0; the next test has one
  // on the cutoff and keeps the 4.
  EXPECT_EQ(0, Set().FilterType());
}

TEST_F(InstrumentUpgrade, AFilterTargetKeepsTheFilterAndTakesItsFollower) {
  Set().FilterTypeObservable() = 4;
  Add<TSampleLfoModulationDevice>("LFO", TTypes::kCutoff, true);
  Add<TSampleAutoAmpModulationDevice>("Follower", TTypes::kCutoff, false);
  UpgradeModulationSetsToCompatibilityDevice(&mInstrument);
  EXPECT_EQ((TStrings{"3:Modulation"}), Layout());
  EXPECT_EQ(4, Set().FilterType());

  // A set without active devices is emptied and loses its filter.
  Add<TSampleEnvelopeModulationDevice>("Envelope", TTypes::kPanning, false);
  // This is the device the first run made. With it switched off and the envelope inactive, the
  // second run finds nothing active and removes both.
  Merged(1)->SetIsActive(false);
  UpgradeModulationSetsToCompatibilityDevice(&mInstrument);
  EXPECT_EQ(TStrings{}, Layout());
  EXPECT_EQ(0, Set().FilterType());
}

// Older instruments: keyzones from the per-note table, the generator tab,
// the macro names and the mapped parameter indices.
TEST_F(InstrumentUpgrade, ALegacyInstrumentRunsItsFourPasses) {
  AddSample();
  FillSample(*Generator().Sample(0), 8, 1, {0.5f});
  AddSample();
  // Maps notes 0 to 59 to sample 0 and the rest to sample 1, which should come out as two zones,
  // the second from 60 to 119.
  int table[TVelmoraInstrument::kLegacySplitMapSize];
  for (int note = 0; note < TVelmoraInstrument::kLegacySplitMapSize; ++note) {
    table[note] = note < 60 ? 0 : 1;
  }
  mInstrument.SetLegacySplitMap(table);
  // No MIDI output is set on this instrument, so the tab has to move to the samples.
  mInstrument.ActiveGeneratorTab().SetEnumValue(TTab::kExtMidi);
  TInstrumentMacroParameter& macro = *mInstrument.GlobalProperties().Macro(2);
  // A custom name does not survive: the macro at index 2 must read "Macro 3" afterwards, like its
  // neighbours numbered from one.
  macro.DisplayNameObservable() = Text("Cutoff");
  TPtr<TInstrumentParameterMapping> pMapping(new TInstrumentParameterMapping());
  pMapping->mDestParameterIndex = 3;
  macro.AppendMapping(pMapping.Get());

  UpgradeLegacyInstrument(&mInstrument);
  TDocumentList<TSampleSplitMapping>& zones = Generator().SplitMap().LegacyNoteOnMappings();
  ASSERT_EQ(2, zones.NodeCount());
  EXPECT_EQ((TRange<int>{60, 119}), zones.At(1)->NoteRange());
  EXPECT_EQ(TTab::kSamples, mInstrument.ActiveGeneratorTab().EnumValue());
  for (int m = 0; m < TInstrumentGlobalProperties::kMacroCount; ++m) {
    EXPECT_EQ("Macro " + std::to_string(m + 1),
              Utf8(mInstrument.GlobalProperties().Macro(m)->DisplayName()));
  }
  EXPECT_EQ(4, pMapping->mDestParameterIndex.Value());

  // Other nodes are ignored.
  UpgradeLegacyInstrument(&Generator());
  UpgradeLegacyInstrument(nullptr);
  // The first run moved the index from 3 to 4. A further shift would show as 5, so an unchanged 4
  // means that neither call got to the mapping.
  EXPECT_EQ(4, pMapping->mDestParameterIndex.Value());
}

TEST_F(InstrumentUpgrade, PhrasesLoopToTheirEndAndShowTheColumnsTheyUse) {
  TInstrumentPhraseMapping* pMapping = nullptr;
  Gesture([&] { pMapping = mInstrument.PhraseGenerator().PhraseMap().CreateInitialPhrase(); });
  ASSERT_NE(nullptr, pMapping);
  TInstrumentPhrase& phrase = *pMapping->Phrase();
  phrase.SetNumberOfLines(48);
  // The phrase and its mapping have trigger options of their own, so the loop end is set, and
  // later checked, in both places.
  phrase.TriggerOptions().LoopEnd() = 16;
  pMapping->TriggerOptions().LoopEnd() = 16;
  phrase.SetVolumeColumnVisible(false);
  phrase.SetPanningColumnVisible(false);
  phrase.SetDelayColumnVisible(false);
  TPatternLine line;
  line.SetNote(0, TPatternLineNote(48));
  line.SetPanning(0, TPatternLineVolPan(MakeCharPair('4', '0')));
  phrase.SetLine(40, line, true);

  // Handed a mapping instead of a phrase, the single pass leaves the phrase at 16. The pass over
  // the instrument then takes the phrase and the mapping from 16 to 48.
  UpgradePhraseLoopEnd(pMapping);
  EXPECT_EQ(16, phrase.TriggerOptions().LoopEndValue());
  UpgradePhraseLoopEnds(&mInstrument);
  EXPECT_EQ(48, phrase.TriggerOptions().LoopEndValue());
  EXPECT_EQ(48, pMapping->TriggerOptions().LoopEndValue());

  UpgradePhraseColumnVisibility(&mInstrument);
  EXPECT_FALSE(phrase.VolumeColumnIsVisible());
  EXPECT_TRUE(phrase.PanningColumnIsVisible());
  EXPECT_FALSE(phrase.DelayColumnIsVisible());
}

// The test installs no callbacks itself, so they have to be in place before it starts. Running one
// hook on a renamed macro shows that the id leads to a working pass and not just to a non-null
// entry.
TEST_F(InstrumentUpgrade, TheStartHookPlugsTheInstrumentAndPhrasePassesIn) {
  for (TUpgradeNodeCallbackId id :
       {kShiftInstrumentParameterIndices, kUpgradeLegacySplitMap, kUpgradeActiveGeneratorTab,
        kResetActiveGeneratorTab, kMergeModulationDevicesIntoCompatibilityDevices,
        kNameInstrumentMacros, kShowUsedPhraseColumns, kSetPhraseLoopEnds, kSetPhraseLoopEnd}) {
    EXPECT_NE(nullptr, UpgradeNodeCallback(id)) << id;
  }
  mInstrument.GlobalProperties().Macro(0)->DisplayNameObservable() = Text("Old");
  UpgradeNodeHook(kNameInstrumentMacros)(&mInstrument);
  EXPECT_EQ("Macro 1", Utf8(mInstrument.GlobalProperties().Macro(0)->DisplayName()));
}

// An instrument file and a phrase file of older versions: loading them runs
// the passes inside the upgrade steps; the same files at the current
// version are read as they are.
TEST_F(InstrumentUpgrade, OlderFilesRunThePassesWhileTheyLoad) {
  RegisterInstrumentTranslators();
  RegisterInstrumentPhraseTranslators();
  // The same state as in the phrase test above, written as XML and used for both documents, so the
  // version number alone decides the outcome.
  const std::string kPhrase =
      "<Lines><Line index=\"40\"><NoteColumns><NoteColumn><Note>C-4</Note>"
      "<Panning>40</Panning></NoteColumn></NoteColumns></Line></Lines>"
      "<NumberOfLines>48</NumberOfLines>"
      "<PanningColumnIsVisible>false</PanningColumnIsVisible>"
      "<TriggerOptions><LoopEnd>16</LoopEnd></TriggerOptions>";
  for (const char* version : {"27", "31"}) {
    SCOPED_TRACE(version);
    const bool older = std::string(version) == "27";
    TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
    pInstrument->LoadFromMemory(VelmoraTest::ToBytes(
        std::string("<VelmoraInstrument doc_version=\"") + version +
        "\"><PhraseGenerator><Phrases><Phrase>" + kPhrase +
        "</Phrase></Phrases><PhraseMap><Mappings><Mapping><PhraseIndex>0</PhraseIndex>"
        "<TriggerOptions><LoopEnd>16</LoopEnd></TriggerOptions></Mapping></Mappings>"
        "</PhraseMap></PhraseGenerator></VelmoraInstrument>"));
    const TInstrumentPhraseGenerator& phrases = pInstrument->PhraseGenerator();
    ASSERT_EQ(1, phrases.PhraseCount());
    EXPECT_EQ(older ? 48 : 16, phrases.PhraseAt(0)->TriggerOptions().LoopEndValue());
    EXPECT_EQ(older ? 48 : 16, phrases.PhraseMap().MappingAt(0)->TriggerOptions().LoopEndValue());
    // The flag itself is the expected value: version 27 turns the stored false into true, version
    // 31 keeps it.
    EXPECT_EQ(older, phrases.PhraseAt(0)->PanningColumnIsVisible());

    // Phrase documents count their versions separately, so 1 and 2 play the parts that 27 and 31
    // have for instruments.
    const std::string phraseVersion = older ? "1" : "2";
    TPtr<TInstrumentPhrase> pPhrase(new TInstrumentPhrase());
    pPhrase->LoadFromMemory(VelmoraTest::ToBytes("<InstrumentPhrase doc_version=\"" +
                                                 phraseVersion + "\">" + kPhrase +
                                                 "</InstrumentPhrase>"));
    EXPECT_EQ(older ? 48 : 16, pPhrase->TriggerOptions().LoopEndValue());
  }
}

}  // namespace

}  // namespace velmora
