/*
 * Tests the instrument together with its samples: the state of a new one, its index in the song,
 * the selected sample, and deleting, clearing, copying and resetting. An operation run inside a
 * gesture becomes a named undo step, so the tests read the name of the last step and may then undo
 * it. Sample data is compared as interleaved frames, since a restored or copied sample needs its
 * audio and not just its entry in the list.
 */
#include "document/xml/NodeRegistry.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/SampleSplitMapping.h"

namespace velmora {

namespace {

using InstrumentTest::Interleaved;
using VelmoraTest::Utf8;

}  // namespace

class VelmoraInstrumentTest : public InstrumentModelTest {};

// An index of -1 marks the prehear instrument and -2 the second one. A new instrument reports
// kNotAssigned until an index is set.
TEST_F(VelmoraInstrumentTest, ANewInstrumentAndItsPlaceInTheSong) {
  TPtr<TVelmoraInstrument> pInstrument(new TVelmoraInstrument());
  EXPECT_EQ(pInstrument->InstrumentIndex(), TSongInstrument::kNotAssigned);
  EXPECT_FALSE(pInstrument->IsPrehearInstrument());
  pInstrument->SetInstrumentIndex(-1);
  EXPECT_TRUE(pInstrument->IsPrehearInstrument());
  pInstrument->SetInstrumentIndex(-2);
  EXPECT_TRUE(pInstrument->IsSecondPrehearInstrument());
  EXPECT_EQ(pInstrument->SampleGenerator().SampleCount(), 0);
  EXPECT_EQ(pInstrument->SampleGenerator().SelectedSampleIndex(), -1);
  pInstrument->PhraseEditorVisible() = true;
  const std::string xml = VelmoraTest::SavedXml(*pInstrument);
  EXPECT_NE(xml.find("<SelectedPresetName>Init</SelectedPresetName>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<CopyIntoNewSampleNameCounter>0</CopyIntoNewSampleNameCounter>"), std::string::npos);
  EXPECT_NE(xml.find("<ActiveGeneratorTab>Samples</ActiveGeneratorTab>"), std::string::npos);
  EXPECT_EQ(xml.find("PhraseEditorVisible"), std::string::npos);
  EXPECT_EQ(Utf8(pInstrument->PresetTypeName()), "Instrument");
  EXPECT_EQ(Utf8(pInstrument->PresetFileWildcard()), "*.xvmi");

  // The song model creates instruments by class name, through its base.
  TPtr<TDocumentNode> pCreated(CreateDocumentNodeByName(TString(u"TVelmoraInstrument")));
  // pCreated holds the node and this pointer only borrows it. The cast checks at run time that the
  // class registered under this name really derives from TSongInstrument.
  auto* pSongInstrument = dynamic_cast<TSongInstrument*>(pCreated.Get());
  ASSERT_NE(pSongInstrument, nullptr);
  pSongInstrument->Name() = TString(u"Piano");
  // Written through the base and read through the derived class, the name has to be one and the
  // same member.
  EXPECT_EQ(Utf8(static_cast<TVelmoraInstrument*>(pSongInstrument)->Name()), "Piano");
}

TEST_F(VelmoraInstrumentTest, TheSelectedSampleStaysInsideTheList) {
  TInstrumentSampleGenerator& generator = Generator();
  // Four bangs are expected in all: the first sample becomes selected, index 2 is chosen, deleting
  // that sample selects index 1, and deleting the last one left selects nothing. Adding the second
  // and third sample leaves the selection alone.
  VelmoraTest::TBangCounter selected;
  generator.SelectedSampleBang().AddObserver(&selected, &VelmoraTest::TBangCounter::Heard);
  AddSample();
  EXPECT_EQ(generator.SelectedSampleIndex(), 0);
  EXPECT_EQ(selected.mCount, 1);
  AddSample();
  AddSample();
  generator.SetSelectedSampleIndex(2);
  EXPECT_EQ(generator.SelectedSample(), generator.Sample(2));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(generator.Sample(i)->SampleIndex(), i);
  Gesture([&] { generator.DeleteSample(2, true, false); });
  EXPECT_EQ(NameOfLastStep(), "Delete Sample");
  EXPECT_EQ(generator.SelectedSampleIndex(), 1);
  Gesture([&] { generator.DeleteSample(0, true, false); });
  // A sample's own index follows its place in the list, so the sample that was at 1 has to report
  // 0 now.
  EXPECT_EQ(generator.Sample(0)->SampleIndex(), 0);
  Gesture([&] { generator.DeleteSample(0, true, false); });
  EXPECT_EQ(generator.SelectedSampleIndex(), -1);
  EXPECT_EQ(generator.SelectedSample(), nullptr);
  // Deleting sample 0 moved the selected sample to index 0: no new one.
  EXPECT_EQ(selected.mCount, 4);
  generator.SelectedSampleBang().RemoveObserver(&selected, &VelmoraTest::TBangCounter::Heard);

  // A file's index outside the list is clamped into it.
  TInstrumentDocument document;
  document.mpInstrument->LoadFromMemory(VelmoraTest::ToBytes(
      "<?xml version=\"1.0\"?><VelmoraInstrument doc_version=\"0\"><SampleGenerator><Samples>"
      "<Sample/><Sample/></Samples><SelectedSampleIndex>7</SelectedSampleIndex></SampleGenerator>"
      "</VelmoraInstrument>"));
  // With two samples the highest valid index is 1, so the stored 7 becomes 1.
  EXPECT_EQ(document.mpInstrument->SampleGenerator().SelectedSampleIndex(), 1);
}

TEST_F(VelmoraInstrumentTest, DeletedSamplesComeBackWithTheirData) {
  TSample& sample = AddSample();
  FillSample(sample, 300, 2, {4.0f, -4.0f});
  // Copied out before the delete, so the comparison doesn't depend on the old reference; the
  // restored sample is fetched from the generator again.
  const std::vector<float> data = Interleaved(sample);
  Gesture([&] { Generator().DeleteSample(0, true, false); });
  EXPECT_EQ(Generator().SampleCount(), 0);
  mSong.Undo();
  ASSERT_EQ(Generator().SampleCount(), 1);
  EXPECT_EQ(Interleaved(*Generator().Sample(0)), data);
}

TEST_F(VelmoraInstrumentTest, ClearInstrumentIsOneStepThatBringsEverythingBack) {
  mInstrument.Name() = TString(u"Drums");
  TSample& kick = AddSample();
  FillSample(kick, 200, 1, {9.0f});
  kick.Name() = TString(u"Kick");
  TSample& snare = AddSample();
  FillSample(snare, 100, 2, {-5.0f});
  const std::vector<float> kickData = Interleaved(kick);
  Gesture([&] { mInstrument.ClearInstrument(); });
  EXPECT_EQ(NameOfLastStep(), "Clear Instrument");
  EXPECT_EQ(Utf8(mInstrument.Name()), "");
  EXPECT_EQ(Generator().SampleCount(), 0);
  EXPECT_EQ(Generator().SelectedSampleIndex(), -1);
  mSong.Undo();
  EXPECT_EQ(Utf8(mInstrument.Name()), "Drums");
  ASSERT_EQ(Generator().SampleCount(), 2);
  EXPECT_EQ(Utf8(Generator().Sample(0)->Name()), "Kick");
  EXPECT_EQ(Interleaved(*Generator().Sample(0)), kickData);
  EXPECT_EQ(Generator().Sample(1)->Buffer()->ChannelCount(), 2);
  // The snare has 100 frames and two channels filled alike, so index 99 is the very end of the
  // second channel.
  EXPECT_EQ(Generator().Sample(1)->Buffer()->RightData()[99], -5.0f);
}

TEST_F(VelmoraInstrumentTest, CopyInstrumentCarriesTheSampleData) {
  mSong.mpInstruments->Append(new TVelmoraInstrument());
  TVelmoraInstrument& target = mSong.Instrument(1);
  // Index 1 differs from the source's 0. The copy brings over name and samples but has to leave
  // the target's place in the song and its phrase editor state as they are.
  target.SetInstrumentIndex(1);
  target.PhraseEditorVisible() = true;
  mInstrument.Name() = TString(u"Keys");
  TSample& sample = AddSample();
  FillSample(sample, 500, 1, {1.0f, 2.0f});
  Gesture([&] { target.CopyInstrument(mInstrument); });
  EXPECT_EQ(NameOfLastStep(), "Copy Instrument");
  EXPECT_EQ(Utf8(target.Name()), "Keys");
  EXPECT_EQ(target.InstrumentIndex(), 1);
  EXPECT_TRUE(bool(target.PhraseEditorVisible()));
  ASSERT_EQ(target.SampleGenerator().SampleCount(), 1);
  EXPECT_EQ(Interleaved(*target.SampleGenerator().Sample(0)), Interleaved(sample));

  const std::string last = NameOfLastStep();
  Gesture([&] { mInstrument.CopyInstrument(mInstrument); });
  EXPECT_EQ(NameOfLastStep(), last);

  // The recorder has to exist before the failing call. CopyInstrument reports the readable error
  // as one message and doesn't let the exception out.
  VelmoraTest::TMessageRecorder messages;
  TPtr<TVelmoraInstrument> pUnreadable(new TUnreadable<TVelmoraInstrument>(u"VelmoraInstrument"));
  pUnreadable->CopyInstrument(mInstrument);
  EXPECT_EQ(messages.mMessages,
            std::vector<std::string>{"2: Failed to copy an instrument (The document could not be read.)."});
}

TEST_F(VelmoraInstrumentTest, ResetToInitPresetClearsAndLeavesNothingModified) {
  TSample& sample = AddSample();
  FillSample(sample, 10, 1, {1.0f});
  Gesture([&] { sample.Volume() = 0.5f; });
  // The reset removes a sample, which is a change in itself, and follows a volume edit; the
  // modified flag has to end up false in spite of both.
  Gesture([&] { mInstrument.ResetToInitPreset(); });
  EXPECT_EQ(Generator().SampleCount(), 0);
  EXPECT_FALSE(mInstrument.SelectedPresetIsModified());
}

}  // namespace velmora
