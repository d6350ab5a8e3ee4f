/*
 * Checks the keyzones, which say for what notes and velocities a sample plays, and the map that
 * looks samples up by them and lays them out. Notes run from 0 to 119, hence the tables of 120
 * entries. The fixture reaches a sample's keyzone by the sample's index. Tests of a layout run its
 * generator inside a gesture, then compare Zones, the actual state written as text, with Describe,
 * the expected state in the same form. Other tests edit the keyzones directly and watch the
 * tables, layer lists and reports follow.
 */
#include <array>

#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSplitMap.h"

namespace velmora {

namespace {

using TLayer = TInstrumentTypes::TSampleSplitNoteLayer;

// One keyzone as a test expects it: notes, base note and layer.
struct TZone {
  int mStart;
  int mEnd;
  int mBase;
  // With this default a row of three numbers means a zone on the note-on layer.
  TLayer mLayer = TLayer::kNoteOn;
};

std::vector<int> Indices(const TList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

std::string Describe(const TZone& zone) {
  return std::to_string(zone.mStart) + ".." + std::to_string(zone.mEnd) + " base " + std::to_string(zone.mBase) +
         " layer " + std::to_string(int(zone.mLayer));
}

}  // namespace

class SampleSplitMapTest : public InstrumentModelTest {
 protected:
  TSampleSplitMap& Map() { return Generator().SplitMap(); }
  void AddSamples(int count) {
    for (int i = 0; i < count; ++i) AddSample();
  }
  TSampleSplitMapping& Zone(int index) { return Generator().Sample(index)->Mapping(); }
  std::vector<std::string> Zones() {
    std::vector<std::string> zones;
    for (int i = 0; i < Generator().SampleCount(); ++i) {
      TSampleSplitMapping& zone = Zone(i);
      // The free function has to be named with its namespace, because the fixture's own Describe
      // hides it inside the class.
      zones.push_back(velmora::Describe(TZone{zone.NoteStart(), zone.NoteEnd(), zone.BaseNote(), zone.Layer().EnumValue()}));
      // Checked along with each reading: the layouts tested through Zones must leave the velocity
      // range whole.
      EXPECT_EQ(zone.VelocityRange(), (TRange<int>{0, 127}));
    }
    return zones;
  }
  static std::vector<std::string> Describe(const std::vector<TZone>& zones) {
    std::vector<std::string> described;
    for (const TZone& zone : zones) described.push_back(velmora::Describe(zone));
    return described;
  }
};

TEST_F(SampleSplitMapTest, ANewKeyzoneAndWhatItStores) {
  TSample& sample = AddSample();
  const std::string xml = VelmoraTest::SavedXml(sample.Mapping());
  for (const char* element :
       {"<Layer>Note-On Layer</Layer>", "<BaseNote>48</BaseNote>", "<NoteStart>0</NoteStart>",
        "<NoteEnd>119</NoteEnd>", "<MapKeyToPitch>true</MapKeyToPitch>", "<VelocityStart>0</VelocityStart>",
        "<VelocityEnd>127</VelocityEnd>", "<MapVelocityToVolume>true</MapVelocityToVolume>"}) {
    EXPECT_NE(xml.find(element), std::string::npos) << element << "\n" << xml;
  }
  // These two are legacy values and are not written for a new keyzone.
  EXPECT_EQ(xml.find("UseEnvelopes"), std::string::npos);
  EXPECT_EQ(xml.find("SampleIndex"), std::string::npos);
  // Until the sample has a name, the keyzone shows its number; afterwards it shows the name.
  EXPECT_EQ(VelmoraTest::Utf8(sample.Mapping().DisplayName()), "Sample 00");
  sample.Name() = TString(u"Kick");
  EXPECT_EQ(VelmoraTest::Utf8(sample.Mapping().DisplayName()), "Kick");
}

TEST_F(SampleSplitMapTest, ReversedRangesAreReadInOrder) {
  AddSamples(2);
  // The ends are stored as given, 60 and 40, and are put in order only when the range is read.
  Zone(0).NoteStart() = 60;
  Zone(0).NoteEnd() = 40;
  Zone(0).VelocityStart() = 100;
  Zone(0).VelocityEnd() = 20;
  EXPECT_EQ(Zone(0).NoteRange(), (TRange<int>{40, 60}));
  EXPECT_EQ(Zone(0).VelocityRange(), (TRange<int>{20, 100}));
  Zone(1).NoteStart() = 50;
  Zone(1).NoteEnd() = 70;
  // Note 40 and velocity 20 are the lowest values of both ranges, and they belong to them.
  EXPECT_EQ(Indices(Map().SamplesForNoteAndVelocity(40, 20)), (std::vector<int>{0}));
  EXPECT_EQ(Indices(Map().SamplesForNoteAndVelocity(55, 100)), (std::vector<int>{0, 1}));
  // Velocity 101 is one above zone 0, while zone 1 still has the full range of 0 to 127.
  EXPECT_EQ(Indices(Map().SamplesForNoteAndVelocity(55, 101)), (std::vector<int>{1}));
  EXPECT_TRUE(Map().SamplesForNoteAndVelocity(39, 64).IsEmpty());
  int table[120];
  // The table holds one sample index per note, with -1 where no zone lies.
  Map().NoteToSampleTable(table);
  EXPECT_EQ(table[39], -1);
  EXPECT_EQ(table[40], 0);
  EXPECT_EQ(table[55], 1);  // the later sample wins
  EXPECT_EQ(table[70], 1);
  EXPECT_EQ(table[71], -1);
}

TEST_F(SampleSplitMapTest, NoteRangesOutsideTheNotesStayOutsideTheTables) {
  AddSamples(2);
  // Of -40 to 10 the part 0 to 10 is left. The other zone is reversed as well: read as 100 to
  // 5000, it is cut to 100 to 119. Writing at the raw values would go outside the arrays.
  Zone(0).NoteStart() = -40;
  Zone(0).NoteEnd() = 10;
  Zone(1).NoteStart() = 5000;
  Zone(1).NoteEnd() = 100;
  int table[120];
  Map().NoteToSampleTable(table);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[11], -1);
  EXPECT_EQ(table[100], 1);
  EXPECT_EQ(table[119], 1);
  bool flags[120] = {};
  Map().MarkNotesOfNoteOnLayer(flags);
  EXPECT_TRUE(flags[119]);
  EXPECT_FALSE(flags[50]);
}

TEST_F(SampleSplitMapTest, WholeKeyboardZonesMarkEveryNote) {
  // One zone over all notes, then two that meet between 59 and 60, so that a gap or a missed end
  // note would show in the count.
  for (const std::vector<TRange<int>>& ranges :
       {std::vector<TRange<int>>{{0, 119}}, std::vector<TRange<int>>{{0, 59}, {60, 119}}}) {
    while (Generator().SampleCount() > 0) Gesture([&] { Generator().DeleteSample(0, false, false); });
    for (const TRange<int>& range : ranges) AddSample().Mapping().SetNoteRange(range);
    bool flags[120] = {};
    Map().MarkNotesOfNoteOnLayer(flags);
    int marked = 0;
    for (bool flag : flags) marked += flag ? 1 : 0;
    EXPECT_EQ(marked, 120) << ranges.size() << " zones";
  }
}

TEST_F(SampleSplitMapTest, RangeEditsAreRecordedOnlyWhenTheyChangeSomething) {
  TSampleSplitMapping& zone = AddSample().Mapping();
  const bool couldUndo = mSong.CanUndo();
  const std::string before = NameOfLastStep();
  // A new keyzone already has these ranges, so neither call may leave an undo step.
  Gesture([&] { zone.SetNoteRange({0, 119}); });
  Gesture([&] { zone.SetVelocityRange({0, 127}); });
  EXPECT_EQ(mSong.CanUndo(), couldUndo);
  EXPECT_EQ(NameOfLastStep(), before);
  Gesture([&] { zone.SetNoteRange({12, 24}); });
  EXPECT_EQ(NameOfLastStep(), "Update Sample Mapping");
  Gesture([&] { zone.SetVelocityRange({1, 2}); });
  EXPECT_EQ(NameOfLastStep(), "Update Sample Mapping");
  // The two edits are steps of their own that share a name, so it takes two undos: first the
  // velocities, then the notes.
  mSong.Undo();
  mSong.Undo();
  EXPECT_EQ(zone.NoteRange(), (TRange<int>{0, 119}));
  EXPECT_EQ(zone.VelocityRange(), (TRange<int>{0, 127}));
}

TEST_F(SampleSplitMapTest, DrumKits) {
  struct TCase {
    int mStart;
    bool mWhiteKeysOnly;
    bool mFirstOctave;
    int mSamples;
    std::vector<TZone> mZones;
  };
  // Note 37 is a black key, so the white-key kit begins at 38 and goes on with 40 and 41. With the
  // first-octave option the first sample covers 36 to 47 and the next begins at 48. From 118 just
  // two notes are left, so samples three and four are disabled and get the full range with base
  // note 48.
  const TCase cases[] = {
      {36, false, false, 3, {{36, 36, 36}, {37, 37, 37}, {38, 38, 38}}},
      {37, true, false, 3, {{38, 38, 38}, {40, 40, 40}, {41, 41, 41}}},
      {36, false, true, 3, {{36, 47, 36}, {48, 48, 48}, {49, 49, 49}}},
      {118,
       false,
       false,
       4,
       {{118, 118, 118}, {119, 119, 119}, {0, 119, 48, TLayer::kDisabled}, {0, 119, 48, TLayer::kDisabled}}},
  };
  for (const TCase& test : cases) {
    while (Generator().SampleCount() > test.mSamples) Gesture([&] { Generator().DeleteSample(0, false, false); });
    // The loop above leaves at most as many samples as the case needs, so the difference is zero
    // or more.
    AddSamples(test.mSamples - Generator().SampleCount());
    Gesture([&] { Map().GenerateDrumkitMap(test.mStart, test.mWhiteKeysOnly, test.mFirstOctave); });
    EXPECT_EQ(NameOfLastStep(), "Generate Drumkit Sample Map");
    EXPECT_EQ(Zones(), Describe(test.mZones)) << "from " << test.mStart;
    int start = -1;
    bool white = false;
    bool octave = false;
    const bool found = Map().AnalyzeDrumkitLayout(start, white, octave);
    // A kit that ran out of notes is no kit of an unsliced instrument.
    EXPECT_EQ(found, test.mStart != 118);
    if (found) {
      // Compared with the first zone and not with the start asked for, since these differ when the
      // start is moved from 37 to 38.
      EXPECT_EQ(start, test.mZones[0].mStart);
      EXPECT_EQ(octave, test.mFirstOctave);
    }
    EXPECT_FALSE(Map().IsLayeredLayout());
  }
}

TEST_F(SampleSplitMapTest, CountDrumkitKeys) {
  EXPECT_EQ(CountDrumkitKeys(0, false, false), 120);
  // Ten octaves with seven white keys each give 70. In the next line the first octave counts as
  // one key, so 1 + 108 = 109.
  EXPECT_EQ(CountDrumkitKeys(0, true, false), 70);
  EXPECT_EQ(CountDrumkitKeys(0, false, true), 109);
  EXPECT_EQ(CountDrumkitKeys(119, false, false), 1);
  EXPECT_EQ(CountDrumkitKeys(120, false, false), 0);
}

TEST_F(SampleSplitMapTest, DistributedRanges) {
  struct TCase {
    int mSamples;
    std::vector<TZone> mZones;
  };
  // The 120 notes are shared out evenly: 60 each for two samples, 40 each for three. The cases
  // rise in number, so samples only ever have to be added between them.
  const TCase cases[] = {
      {1, {{0, 119, 60}}},
      {2, {{0, 59, 24}, {60, 119, 84}}},
      {3, {{0, 39, 12}, {40, 79, 60}, {80, 119, 96}}},
  };
  for (const TCase& test : cases) {
    AddSamples(test.mSamples - Generator().SampleCount());
    Gesture([&] { Map().GenerateDistributedRangeMap(); });
    EXPECT_EQ(NameOfLastStep(), "Generate Distributed Range Map");
    EXPECT_EQ(Zones(), Describe(test.mZones));
  }
  // With more samples than notes, the first 120 get one note each and the other 80 are disabled,
  // which is why layer 0 counts 120.
  AddSamples(200 - Generator().SampleCount());
  Gesture([&] { Map().GenerateDistributedRangeMap(); });
  EXPECT_EQ(Zone(119).NoteRange(), (TRange<int>{119, 119}));
  EXPECT_EQ(Zone(119).BaseNote().Value(), 119);
  EXPECT_EQ(Zone(120).Layer().EnumValue(), TLayer::kDisabled);
  EXPECT_EQ(Map().MappingCount(0), 120);
}

TEST_F(SampleSplitMapTest, BaseNotesSnapToAKeyInsideTheRange) {
  struct TCase {
    int mStart;
    int mEnd;
    int mBase;
  };
  // The result lies inside the range but is not simply its middle: 0 to 39 gives 12, and 40 to 50
  // gives 43. The reversed 50 to 40 gives 43 too, so the order of the ends does not matter, and a
  // range of one note leaves no choice.
  const TCase cases[] = {{40, 50, 43}, {49, 53, 52}, {61, 62, 62}, {20, 22, 21},
                         {0, 39, 12},  {50, 40, 43}, {64, 64, 64}, {0, 119, 60}};
  TSampleSplitMapping& zone = AddSample().Mapping();
  for (const TCase& test : cases) {
    zone.NoteStart() = test.mStart;
    zone.NoteEnd() = test.mEnd;
    zone.SnapBaseNoteToRange();
    EXPECT_EQ(zone.BaseNote().Value(), test.mBase) << test.mStart << ".." << test.mEnd;
  }
}

TEST_F(SampleSplitMapTest, LayeredAndResetLayouts) {
  Gesture([&] { Map().GenerateLayeredMap(); });  // nothing to lay out
  AddSamples(2);
  Gesture([&] { Map().GenerateDrumkitMap(36, false, false); });
  // Both switches are turned off to see which of them the reset turns on again.
  Zone(1).MapVelocityToVolume() = false;
  Zone(1).MapKeyToPitch() = false;
  EXPECT_FALSE(Map().IsLayeredLayout());
  Gesture([&] { Map().GenerateLayeredMap(); });
  EXPECT_EQ(NameOfLastStep(), "Generate Layered Map");
  EXPECT_TRUE(Map().IsLayeredLayout());
  // One zone on another layer is enough for the layout to count as layered no longer.
  Zone(0).Layer().SetEnumValue(TLayer::kNoteOff);
  EXPECT_FALSE(Map().IsLayeredLayout());
  Gesture([&] { Map().ResetSampleMappings(); });
  EXPECT_EQ(NameOfLastStep(), "Reset Sample Mappings");
  EXPECT_TRUE(Map().IsLayeredLayout());
  EXPECT_TRUE(Zone(1).MapVelocityToVolume().Value());
  EXPECT_FALSE(Zone(1).MapKeyToPitch().Value());  // stays
  mSong.Undo();
  EXPECT_EQ(Zone(0).Layer().EnumValue(), TLayer::kNoteOff);
}

TEST_F(SampleSplitMapTest, LayerListsFollowTheKeyzones) {
  AddSamples(3);
  VelmoraTest::TBangCounter noteOn;
  VelmoraTest::TBangCounter noteOff;
  VelmoraTest::TBangCounter changed;
  // Layer 0 is the note-on list and layer 1 the note-off list; disabled zones are in neither.
  Map().LayerObservable(0).AddObserver(&noteOn, &VelmoraTest::TBangCounter::Heard);
  Map().LayerObservable(1).AddObserver(&noteOff, &VelmoraTest::TBangCounter::Heard);
  Map().MappingsChangedObservable().AddObserver(&changed, &VelmoraTest::TBangCounter::Heard);
  EXPECT_EQ(Map().MappingCount(0), 3);
  Zone(1).Layer().SetEnumValue(TLayer::kNoteOff);
  Zone(2).Layer().SetEnumValue(TLayer::kDisabled);
  EXPECT_EQ(Map().MappingCount(0), 1);
  ASSERT_EQ(Map().MappingCount(1), 1);
  EXPECT_EQ(Map().Mapping(1, 0), &Zone(1));
  // The note-on list lost two zones, one to the note-off layer and one to the disabled state. The
  // note-off list gained one, and the general report came once for each of the two edits.
  EXPECT_EQ(noteOn.mCount, 2);
  EXPECT_EQ(noteOff.mCount, 1);
  EXPECT_EQ(changed.mCount, 2);
  Zone(0).NoteEnd() = 20;  // lists unchanged
  EXPECT_EQ(noteOn.mCount, 2);
  EXPECT_EQ(changed.mCount, 3);
  Gesture([&] { Generator().SwapSamples(0, 1, true); });
  // The zones moved with their samples, so the note-on zone, formerly at index 0, is now found at
  // index 1.
  EXPECT_EQ(Map().Mapping(0, 0), &Zone(1));
  EXPECT_EQ(changed.mCount, 3);  // a swap tells only the layer lists
  // Sample 1 holds the last zone of the note-on layer, so its list ends up empty.
  Gesture([&] { Generator().DeleteSample(1, true, false); });
  EXPECT_EQ(Map().MappingCount(0), 0);
  EXPECT_EQ(changed.mCount, 4);
  Map().LayerObservable(0).RemoveObserver(&noteOn, &VelmoraTest::TBangCounter::Heard);
  Map().LayerObservable(1).RemoveObserver(&noteOff, &VelmoraTest::TBangCounter::Heard);
  Map().MappingsChangedObservable().RemoveObserver(&changed, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(SampleSplitMapTest, LegacyTablesBecomeRunsOfValidSamples) {
  AddSamples(2);
  Generator().Sample(1)->BaseNoteLegacy() = char(60);
  int table[120];
  // Notes 0 to 59 play sample 0, 60 to 63 none, 64 to 99 sample 1, and 100 to 119 a sample 7 that
  // does not exist. Each run of one valid index becomes one zone.
  for (int note = 0; note < 120; ++note) table[note] = note < 60 ? 0 : note < 64 ? -1 : note < 100 ? 1 : 7;
  Map().CreateFromLegacySplitMap(table);
  TDocumentList<TSampleSplitMapping>& legacy = Map().LegacyNoteOnMappings();
  ASSERT_EQ(legacy.NodeCount(), 2);  // -1 and 7 name no sample
  EXPECT_EQ(legacy.At(0)->NoteRange(), (TRange<int>{0, 59}));
  EXPECT_EQ(legacy.At(0)->SampleIndexLegacy(), 0);
  EXPECT_EQ(legacy.At(1)->NoteRange(), (TRange<int>{64, 99}));
  EXPECT_EQ(legacy.At(1)->SampleIndexLegacy(), 1);
  // The base note comes from the old value stored in the sample, set to 60 above.
  EXPECT_EQ(legacy.At(1)->BaseNote().Value(), 60);
  EXPECT_TRUE(legacy.At(1)->UseEnvelopesLegacy());
}

TEST_F(SampleSplitMapTest, AMultiSamplePreset) {
  EXPECT_EQ(VelmoraTest::Utf8(Map().PresetTypeName()), "Multi-Sample");
  AddSamples(2);
  Gesture([&] { Map().ResetToInitPreset(); });
  EXPECT_EQ(Generator().SampleCount(), 0);
  // Resetting to the initial preset is recorded under the name of the removal it carries out.
  EXPECT_EQ(NameOfLastStep(), "Remove all samples");
}

}  // namespace velmora
