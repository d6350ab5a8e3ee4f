/*
 * Tests the sample list of an instrument's generator: inserting, deleting, sorting, swapping,
 * replacing and copying samples, and turning older keyzone maps and slices into samples of their
 * own. Many of these edits change more than the list, such as sample indices, key ranges, the
 * selection or the instrument's name. The tests therefore run an edit as one gesture, check the
 * name of its step and the state it leaves, and often undo it to see that everything comes back
 * together. Samples carry short names, so the order of the list can be read from one string.
 */
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/SampleSplitMap.h"

namespace velmora {

namespace {

using InstrumentTest::Interleaved;
using VelmoraTest::Utf8;

}  // namespace

class SampleGeneratorTest : public InstrumentModelTest {
 protected:
  // Samples named "A", "B", ... with note starts as given.
  void AddNamedSamples(const std::vector<int>& noteStarts) {
    for (int noteStart : noteStarts) {
      TSample& sample = AddSample();
      // The count already includes the sample just added, so the first one gets 'A' + 1 - 1, which
      // is "A". The names are letters for up to 26 samples.
      const char16_t name[2] = {char16_t(u'A' + Generator().SampleCount() - 1), 0};
      sample.Name() = TString(name);
      sample.Mapping().NoteStart() = noteStart;
    }
  }
  // Joins the names without a separator, which reads clearly as long as they are single letters.
  std::string Names() {
    std::string names;
    for (int i = 0; i < Generator().SampleCount(); ++i) names += Utf8(Generator().Sample(i)->Name());
    return names;
  }
};

TEST_F(SampleGeneratorTest, TheGeneratorWritesItsModeAndKeyzoneMap) {
  const std::string xml = VelmoraTest::SavedXml(Generator());
  EXPECT_NE(xml.find("<KeyzoneOverlappingMode>Play All</KeyzoneOverlappingMode>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<SplitMap"), std::string::npos) << xml;
  // The mode has to be written ahead of the map; comparing the two positions in the text checks
  // that order.
  EXPECT_LT(xml.find("KeyzoneOverlappingMode"), xml.find("<SplitMap"));
  EXPECT_EQ(Generator().SplitMap().SampleGenerator(), &Generator());

  TInstrumentDocument document;
  document.mpInstrument->LoadFromMemory(VelmoraTest::ToBytes(
      "<?xml version=\"1.0\"?><VelmoraInstrument doc_version=\"0\"><SampleGenerator><Samples>"
      "<Sample/><Sample/></Samples><KeyzoneOverlappingMode>Cycle</KeyzoneOverlappingMode></SampleGenerator>"
      "</VelmoraInstrument>"));
  TInstrumentSampleGenerator& loaded = document.mpInstrument->SampleGenerator();
  EXPECT_EQ(loaded.KeyzoneOverlappingModeObservable().EnumValue(),
            TInstrumentTypes::TSampleKeyZoneOverlappingMode::kCycle);
  // The text gives neither sample a mapping, yet both count in layer 0, so samples without one
  // still get a default zone there.
  EXPECT_EQ(loaded.SplitMap().MappingCount(0), 2);
}

TEST_F(SampleGeneratorTest, InsertedSamplesAndTheirPlaces) {
  AddNamedSamples({0, 0});
  TSample* pNew = nullptr;
  // The last argument picks the layer: 1 makes a note-off sample, which is then counted in layer 1
  // of the map.
  Gesture([&] { pNew = Generator().InsertSample(0, true, false, 1); });
  EXPECT_EQ(NameOfLastStep(), "Insert Sample");
  EXPECT_EQ(Generator().Sample(0), pNew);
  // The two older samples moved up by one, and their stored indices have to follow their places.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Generator().Sample(i)->SampleIndex(), i);
  EXPECT_EQ(pNew->Mapping().Layer().EnumValue(), TInstrumentTypes::TSampleSplitNoteLayer::kNoteOff);
  // Without a drum kit layout the new sample covers all 120 notes, 0 to 119.
  EXPECT_EQ(pNew->Mapping().NoteRange(), (TRange<int>{0, 119}));
  EXPECT_EQ(pNew->Mapping().BaseNote().Value(), 48);
  // The first set and chain.
  EXPECT_EQ(pNew->ModulationSetIndex().Value(), 0);
  EXPECT_EQ(pNew->DeviceChainIndex().Value(), 0);
  EXPECT_EQ(Generator().SplitMap().MappingCount(1), 1);
  mSong.Undo();
  EXPECT_EQ(Names(), "AB");
}

TEST_F(SampleGeneratorTest, ADrumKitWithAFreeKeyTakesInsertedSamples) {
  AddNamedSamples({0, 0});
  // Gives each sample a single key from 40 upward, so the two samples play 40 and 41.
  Gesture([&] { Generator().SplitMap().GenerateDrumkitMap(40, false, false); });
  // The third argument asks to keep the layout, so the new sample in slot 2 gets the next free
  // key, 40 + 2 = 42.
  Gesture([&] { Generator().InsertSample(2, true, true, 0); });
  EXPECT_EQ(NameOfLastStep(), "Insert Sample");
  EXPECT_EQ(Generator().Sample(2)->Mapping().NoteRange(), (TRange<int>{42, 42}));
  // Deleting keeps the kit closed up.
  Gesture([&] { Generator().DeleteSample(0, true, true); });
  EXPECT_EQ(Generator().Sample(0)->Mapping().NoteRange(), (TRange<int>{40, 40}));
  EXPECT_EQ(Generator().Sample(1)->Mapping().NoteRange(), (TRange<int>{41, 41}));
  // Without the layout flag, a new sample plays everywhere.
  Gesture([&] { Generator().InsertSample(2, true, false, 0); });
  EXPECT_EQ(Generator().Sample(2)->Mapping().NoteRange(), (TRange<int>{0, 119}));
}

TEST_F(SampleGeneratorTest, DeletingTheLastSampleDataClearsTheInstrumentName) {
  mInstrument.Name() = TString(u"Drums");
  TSample& kick = AddSample();
  // Both samples need real data, because the instrument's name is tied to whether data is left and
  // not to the number of samples.
  FillSample(kick, 100, 1, {1.0f});
  TSample& snare = AddSample();
  FillSample(snare, 100, 1, {2.0f});
  EXPECT_TRUE(Generator().HasSampleDataObservable().Value());
  // Selects the sample about to be deleted, so the selection has to find a new place: slot 0 now,
  // and -1 once the list is empty.
  Generator().SetSelectedSampleIndex(1);
  Gesture([&] { Generator().DeleteSample(1, true, false); });
  EXPECT_EQ(Generator().SelectedSampleIndex(), 0);  // the new last sample
  EXPECT_EQ(Utf8(mInstrument.Name()), "Drums");
  Gesture([&] { Generator().DeleteSample(0, true, false); });
  EXPECT_EQ(Utf8(mInstrument.Name()), "");
  EXPECT_EQ(Generator().SelectedSampleIndex(), -1);
  EXPECT_FALSE(Generator().HasSampleDataObservable().Value());
  // The sample data and the instrument's name return with the same undo, so clearing the name
  // belongs to the deletion's step.
  mSong.Undo();
  EXPECT_EQ(Utf8(mInstrument.Name()), "Drums");
  EXPECT_TRUE(Generator().HasSampleDataObservable().Value());
}

TEST_F(SampleGeneratorTest, SortingIsStableAndOneStep) {
  AddNamedSamples({48, 36, 36});
  // Argument 0 sorts by note start. B and C share 36 and keep their order, and A with 48 goes
  // last.
  Gesture([&] { Generator().SortSamples(0); });
  EXPECT_EQ(NameOfLastStep(), "Sort Samples");
  EXPECT_EQ(Names(), "BCA");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Generator().Sample(i)->SampleIndex(), i);
  mSong.Undo();
  EXPECT_EQ(Names(), "ABC");

  Generator().Sample(0)->Mapping().VelocityStart() = 90;
  Generator().Sample(2)->Mapping().VelocityStart() = 10;
  // Argument 1 sorts by velocity start. B's was left at its default and comes first, then C with
  // 10 and A with 90.
  Gesture([&] { Generator().SortSamples(1); });
  EXPECT_EQ(Names(), "BCA");
  // The sort starts from the current order, so ties leave "BCA" as it is and do not bring back
  // "ABC".
  Gesture([&] { Generator().SortSamples(2); });  // equal keys: nothing moves
  EXPECT_EQ(Names(), "BCA");
}

TEST_F(SampleGeneratorTest, SwappingKeepsADrumKitsKeys) {
  AddNamedSamples({0, 0, 0});
  Gesture([&] { Generator().SplitMap().GenerateDrumkitMap(36, false, false); });
  // The kit spreads the samples over keys 36 to 38. The samples trade places but the keys stay
  // with the slots, so C now plays 36 and A plays 38.
  Gesture([&] { Generator().SwapSamples(0, 2, true); });
  EXPECT_EQ(NameOfLastStep(), "Swap Samples");
  EXPECT_EQ(Names(), "CBA");
  EXPECT_EQ(Generator().Sample(0)->Mapping().NoteRange(), (TRange<int>{36, 36}));
  EXPECT_EQ(Generator().Sample(2)->Mapping().NoteRange(), (TRange<int>{38, 38}));
  EXPECT_EQ(Generator().Sample(0)->SampleIndex(), 0);
  mSong.Undo();
  EXPECT_EQ(Names(), "ABC");
  EXPECT_EQ(Generator().Sample(0)->Mapping().NoteRange(), (TRange<int>{36, 36}));
}

TEST_F(SampleGeneratorTest, ReplacingAndCopyingSamples) {
  AddNamedSamples({0, 0});
  FillSample(*Generator().Sample(0), 64, 2, {3.0f, -3.0f});
  // Taken before any edit, so the copy is later compared with what the source held at the start.
  const std::vector<float> data = Interleaved(*Generator().Sample(0));

  // Holds the new sample for the whole test, so it can still be read after the gesture that puts
  // it into the list.
  TPtr<TSample> pNew(new TSample());
  pNew->Name() = TString(u"New");
  pNew->ModulationSetIndex() = 3;  // names no set
  pNew->DeviceChainIndex() = 0;  // the one chain
  Gesture([&] { Generator().ReplaceSample(pNew.Get(), 1); });
  EXPECT_EQ(NameOfLastStep(), "Replace Sample");
  EXPECT_EQ(Names(), "ANew");
  // The generator has one set, so index 3 would point past the end and is reset to -1. Chain index
  // 0 is valid here and is kept.
  EXPECT_EQ(pNew->ModulationSetIndex().Value(), -1);
  EXPECT_EQ(pNew->DeviceChainIndex().Value(), 0);
  mSong.Undo();
  EXPECT_EQ(Names(), "AB");

  // Copying a sample onto itself must leave the list as it was.
  Gesture([&] { Generator().CopySample(0, 0); });
  EXPECT_EQ(Names(), "AB");
  Gesture([&] { Generator().CopySample(0, 1); });
  EXPECT_EQ(NameOfLastStep(), "Replace Sample");
  EXPECT_EQ(Names(), "AA");
  // The copy is a sample of its own with equal data; if both slots shared one object, editing one
  // would change the other.
  EXPECT_NE(Generator().Sample(1), Generator().Sample(0));
  EXPECT_EQ(Interleaved(*Generator().Sample(1)), data);
  mSong.Undo();
  EXPECT_EQ(Names(), "AB");
  // B never had any data, so undo has to bring back an empty sample as well as the old name.
  EXPECT_FALSE(Generator().Sample(1)->HasSampleData());
}

TEST_F(SampleGeneratorTest, RemovingAllSamplesIsOneStep) {
  AddNamedSamples({0, 0, 0});
  FillSample(*Generator().Sample(1), 32, 1, {5.0f});
  Gesture([&] { Generator().RemoveAllSamples(); });
  EXPECT_EQ(NameOfLastStep(), "Remove all samples");
  EXPECT_EQ(Generator().SampleCount(), 0);
  mSong.Undo();
  EXPECT_EQ(Names(), "ABC");
  // Undo has to restore the audio data too, not just three samples with the right names.
  EXPECT_TRUE(Generator().Sample(1)->HasSampleData());
}

TEST_F(SampleGeneratorTest, OlderKeyzonesMoveIntoTheirSamples) {
  AddNamedSamples({0, 0, 0});
  // A gets data so that its copy can be told from an empty sample of the same name.
  FillSample(*Generator().Sample(0), 16, 1, {1.0f});
  int table[120];
  // Sample 0 plays two runs, sample 2 none; 9 names no sample.
  for (int note = 0; note < 120; ++note) table[note] = note < 40 ? 0 : note < 60 ? 1 : note < 80 ? 0 : 9;
  Generator().SplitMap().CreateFromLegacySplitMap(table);
  // Each run of notes becomes one sample with that range. A sample holds a single zone, which is
  // why A's second run needs a copy.
  Gesture([&] { Generator().UpdateSampleMappings(); });
  // C played nothing and is gone; A's second zone plays a copy of A.
  ASSERT_EQ(Names(), "ABA");
  EXPECT_EQ(Generator().Sample(0)->Mapping().NoteRange(), (TRange<int>{0, 39}));
  EXPECT_EQ(Generator().Sample(1)->Mapping().NoteRange(), (TRange<int>{40, 59}));
  EXPECT_EQ(Generator().Sample(2)->Mapping().NoteRange(), (TRange<int>{60, 79}));
  EXPECT_EQ(Interleaved(*Generator().Sample(2)), Interleaved(*Generator().Sample(0)));
  // The old mappings are used up by the conversion. If they stayed, the second call below would
  // convert them again.
  EXPECT_EQ(Generator().SplitMap().LegacyNoteOnMappings().NodeCount(), 0);
  EXPECT_EQ(Generator().SplitMap().MappingCount(0), 3);
  // Nothing left to convert.
  Gesture([&] { Generator().UpdateSampleMappings(); });
  EXPECT_EQ(Generator().SampleCount(), 3);
}

TEST_F(SampleGeneratorTest, OlderDocumentsKeepTheirKeyzonesInTheMap) {
  TInstrumentDocument document;
  // Two note-on zones and one note-off zone; neither of the last two gives a full range. Sample A
  // appears in none of them.
  document.mpInstrument->LoadFromMemory(VelmoraTest::ToBytes(
      "<?xml version=\"1.0\"?><VelmoraInstrument doc_version=\"0\"><SampleGenerator><Samples>"
      "<Sample><Name>A</Name></Sample><Sample><Name>B</Name></Sample></Samples><SplitMap>"
      "<NoteOnMappings>"
      "<SampleSplitMapping><SampleIndex>1</SampleIndex><NoteStart>0</NoteStart><NoteEnd>59</NoteEnd>"
      "<UseEnvelopes>false</UseEnvelopes></SampleSplitMapping>"
      "<SampleSplitMapping><SampleIndex>5</SampleIndex></SampleSplitMapping>"
      "</NoteOnMappings><NoteOffMappings>"
      "<SampleSplitMapping><SampleIndex>1</SampleIndex><NoteStart>60</NoteStart></SampleSplitMapping>"
      "</NoteOffMappings></SplitMap></SampleGenerator></VelmoraInstrument>"));
  TInstrumentSampleGenerator& generator = document.mpInstrument->SampleGenerator();
  // Loading by itself keeps the old zones as they were written, even the one naming sample 5. They
  // are sorted out when UpdateSampleMappings runs.
  ASSERT_EQ(generator.SplitMap().LegacyNoteOnMappings().NodeCount(), 2);
  ASSERT_EQ(generator.SplitMap().LegacyNoteOffMappings().NodeCount(), 1);
  EXPECT_EQ(generator.SplitMap().LegacyNoteOnMappings().At(0)->SampleIndexLegacy(), 1);
  EXPECT_EQ(generator.SplitMap().LegacyNoteOnMappings().At(0)->NoteEnd().Value(), 59);
  EXPECT_FALSE(generator.SplitMap().LegacyNoteOnMappings().At(0)->UseEnvelopesLegacy());
  generator.UpdateSampleMappings();
  // A played nothing; B plays both zones, the second through a copy. The
  // zone naming sample 5 names none and makes nothing.
  ASSERT_EQ(generator.SampleCount(), 2);
  EXPECT_EQ(Utf8(generator.Sample(0)->Name()), "B");
  EXPECT_EQ(Utf8(generator.Sample(1)->Name()), "B");
  EXPECT_EQ(generator.Sample(0)->Mapping().NoteRange(), (TRange<int>{0, 59}));
  // This zone was written without an end, so it reaches up to the last note, 119.
  EXPECT_EQ(generator.Sample(1)->Mapping().NoteRange(), (TRange<int>{60, 119}));
  EXPECT_EQ(generator.SplitMap().MappingCount(0), 1);
  EXPECT_EQ(generator.SplitMap().MappingCount(1), 1);
  // The note-on zone turned envelopes off, and its sample ends up without a modulation set.
  EXPECT_EQ(generator.Sample(0)->ModulationSetIndex().Value(), -1);
  // Once converted, the old list is no longer written, so a saved document does not go through the
  // conversion again.
  EXPECT_EQ(VelmoraTest::SavedXml(generator).find("NoteOnMappings"), std::string::npos);
}

TEST_F(SampleGeneratorTest, ASlicedInstrumentRendersIntoRealSamples) {
  TSample& first = AddSample();
  std::vector<float> ramp(3000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 1000);
  FillSample(first, 3000, 1, ramp);
  first.Name() = TString(u"Beat");
  // The markers cut the 3000 frames into slices of 1000, 1500 and 500 frames. The different
  // lengths make a mix-up show, even though the ramp repeats every 1000 frames.
  for (unsigned position : {0u, 1000u, 2500u}) first.SliceMarkers().Append(new TSampleSliceMarker(position));
  // One slice sample per marker. They are aliases that read the first sample's data and hold none
  // of their own.
  for (int i = 0; i < 3; ++i) AddSample().InitializeAsSlice();
  ASSERT_TRUE(Generator().IsSliced());
  // The slices are read while they are still aliases, to compare with the rendered samples
  // afterwards.
  std::vector<std::vector<float>> slices;
  for (int i = 1; i <= 3; ++i) slices.push_back(Interleaved(*Generator().Sample(i)));
  ASSERT_EQ(slices[1].size(), 1500u);

  VelmoraTest::TMessageRecorder messages;
  Gesture([&] { Generator().RenderSlicedInstrument(); });
  // The message after the check is built only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(messages.mMessages.empty()) << messages.mMessages.front();
  EXPECT_EQ(NameOfLastStep(), "Destructively Render Sliced Instrument");
  ASSERT_EQ(Generator().SampleCount(), 4);
  EXPECT_FALSE(Generator().IsSliced());
  // Rendering leaves the first sample whole and does not shorten it to its first slice.
  EXPECT_EQ(Generator().Sample(0)->FrameCount(), 3000);
  for (int i = 1; i <= 3; ++i) {
    TSample& sample = *Generator().Sample(i);
    EXPECT_FALSE(sample.IsAlias());
    EXPECT_EQ(Interleaved(sample), slices[size_t(i - 1)]) << i;
    // The slices take one key each, in order: 37, 38 and 39.
    EXPECT_EQ(sample.Mapping().NoteRange(), (TRange<int>{36 + i, 36 + i}));
  }
  mSong.Undo();
  EXPECT_TRUE(Generator().IsSliced());
  // Undo has to turn the rendered samples back into aliases, not just restore the sliced state of
  // the instrument.
  EXPECT_TRUE(Generator().Sample(2)->IsAlias());
}

}  // namespace velmora
