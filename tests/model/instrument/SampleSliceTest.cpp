/*
 * Checks slices: samples with no data of their own that play a stretch of the instrument's first
 * sample, from one marker to the next or to the end. A slice finds its start by its place in the
 * sample list, so sample 1 starts at marker 0 and sample 2 at marker 1. The helper Slice fills the
 * first sample with a ramp of frame numbers, which lets the first value of a slice tell where it
 * starts. The tests then change markers, data or settings of the first sample and look at what the
 * slices' buffers have become.
 */
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

}  // namespace

class SampleSliceTest : public InstrumentModelTest {
 protected:
  // A first sample of `frames` frames whose values are their frame numbers,
  // with markers at the positions and one slice per marker.
  TSample& Slice(int frames, const std::vector<unsigned>& markers) {
    TSample& first = AddSample();
    std::vector<float> ramp(static_cast<size_t>(frames));
    // Whole numbers of this size are exact in a float, so the tests can compare the values with
    // ==.
    for (int i = 0; i < frames; ++i) ramp[size_t(i)] = float(i);
    FillSample(first, frames, 1, ramp);
    first.Name() = TString(u"Beat");
    // The markers go in before the slices, because a sample without a marker at its place stays a
    // plain one.
    for (unsigned position : markers) {
      first.SliceMarkers().Append(new TSampleSliceMarker(position));
    }
    for (size_t i = 0; i < markers.size(); ++i) {
      AddSample().InitializeAsSlice();
    }
    return first;
  }
  TSample& SliceAt(int index) { return *Generator().Sample(index); }
  // Needs a slice of at least one frame; an empty one has no first value to read.
  float FirstValue(int index) { return SliceAt(index).Buffer()->LeftData()[0]; }
};

TEST_F(SampleSliceTest, ASlicePlaysTheFirstSampleBetweenTwoMarkers) {
  TSample& first = Slice(4000, {1000, 1500, 3000});
  EXPECT_TRUE(first.IsSliced());
  EXPECT_TRUE(Generator().IsSliced());
  TSample& slice = SliceAt(1);
  ASSERT_TRUE(slice.Buffer()->IsAlias());
  // The lengths are the distances between the markers: 1500 - 1000 = 500 and 3000 - 1500 = 1500.
  // The last slice has no marker behind it and takes 4000 - 3000 = 1000.
  EXPECT_EQ(slice.FrameCount(), 500);
  EXPECT_EQ(FirstValue(1), 1000.0f);
  EXPECT_EQ(slice.Buffer()->SampleRate(), 44100);
  EXPECT_EQ(slice.Buffer()->ChannelCount(), 1);
  EXPECT_EQ(SliceAt(2).FrameCount(), 1500);
  EXPECT_EQ(SliceAt(3).FrameCount(), 1000);  // the last slice ends with the sample
  EXPECT_EQ(unsigned(slice.LoopEnd()), 500u);
  EXPECT_EQ(Utf8(slice.Name()), "Beat (S#01)");

  // The end marker before the start: nothing to play.
  first.SliceMarkers().Marker(1)->SamplePosition() = 900u;
  // 900 - 1000 would be negative and is held at 0 frames.
  EXPECT_EQ(slice.FrameCount(), 0);
  EXPECT_EQ(slice.DisplayRange(), (TRange<int>{0, 1}));
  first.SliceMarkers().Marker(1)->SamplePosition() = 1200u;
  EXPECT_EQ(slice.FrameCount(), 200);
  // The slice has grown from 0 to 200 frames, but the display range does not widen with it.
  EXPECT_EQ(slice.DisplayRange(), (TRange<int>{0, 1}));

  // Back to a plain sample: no data of its own.
  slice.ClearAliasFlag();
  EXPECT_FALSE(slice.Buffer()->IsAlias());
  EXPECT_FALSE(slice.HasSampleData());
  // Once the flag is cleared, a moved marker must not turn the sample into a slice again.
  first.SliceMarkers().Marker(1)->SamplePosition() = 1300u;
  EXPECT_FALSE(slice.HasSampleData());
}

TEST_F(SampleSliceTest, ThePlayerReadsBuffersWithoutAllocatingOrLocking) {
  TSample& first = Slice(4000, {1000, 1500});
  // The pointers are taken before the probe begins, so that what is counted is the reading alone
  // and not the fetching of the buffers.
  const TPtr<TSample::TBuffer> pBuffers[] = {first.Buffer(), SliceAt(1).Buffer(), SliceAt(2).Buffer()};
  double sum = 0.0;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    probe.Begin();
    for (const TPtr<TSample::TBuffer>& pBuffer : pBuffers) {
      const TSample::TBuffer& buffer = *pBuffer;
      const float* pData = buffer.LeftData();
      for (int i = 0; i < buffer.FrameCount(); ++i) sum += pData[i];
      sum += buffer.RateFactor() + buffer.SampleRate() + buffer.ChannelCount() + buffer.BitDepth();
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // System calls are judged only where the probe was able to watch them.
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  // The sum is used here so that the reads above have a result that matters and can't be dropped.
  EXPECT_GT(sum, 0.0);
}

TEST_F(SampleSliceTest, MovedMarkersGiveANewBufferAndLeaveThePlayersAsItWas) {
  TSample& first = Slice(4000, {1000, 1500, 3000});
  TSample& slice = SliceAt(2);
  VelmoraTest::TBangCounter counter;
  slice.BufferChangedObservable().AddObserver(&counter, &VelmoraTest::TBangCounter::Heard);
  // What the player holds while the GUI moves the markers.
  const TPtr<TSample::TBuffer> pPlayed = slice.Buffer();
  first.SliceMarkers().Marker(1)->SamplePosition() = 1200u;
  first.SliceMarkers().Marker(2)->SamplePosition() = 3900u;
  // The held buffer still covers 1500 to 3000, although the slice now runs from 1200 to 3900,
  // which is 2700 frames. A marker change therefore makes a new buffer and leaves the one being
  // played alone.
  EXPECT_EQ(pPlayed->FrameCount(), 1500);
  EXPECT_EQ(pPlayed->LeftData()[0], 1500.0f);
  EXPECT_NE(slice.Buffer(), pPlayed);
  EXPECT_EQ(slice.FrameCount(), 2700);
  EXPECT_EQ(FirstValue(2), 1200.0f);
  // One report for the moved start marker and one for the moved end marker.
  EXPECT_EQ(counter.mCount, 2);
  // The counter is a local and the slice outlives it, so it has to be taken off before the test
  // ends.
  slice.BufferChangedObservable().RemoveObserver(&counter, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(SampleSliceTest, SingleSliceTriggeringDecidesWhereASliceEnds) {
  TSample& first = Slice(4000, {1000, 1500, 3000});
  // Without single triggering a slice runs on to the end of the sample: 4000 - 1000 = 3000 and
  // 4000 - 1500 = 2500.
  first.SingleSliceTriggerEnabled() = false;
  EXPECT_EQ(SliceAt(1).FrameCount(), 3000);
  EXPECT_EQ(SliceAt(2).FrameCount(), 2500);
  first.SingleSliceTriggerEnabled() = true;
  EXPECT_EQ(SliceAt(1).FrameCount(), 500);
  // A marker put in at the slice's own place becomes its end.
  first.SliceMarkers().Insert(new TSampleSliceMarker(1200), 1);
  EXPECT_EQ(SliceAt(1).FrameCount(), 200);
}

TEST_F(SampleSliceTest, SlicesFollowNewDataOfTheFirstSample) {
  TSample& first = Slice(4000, {1000, 1500});
  // Holding the old buffer keeps its data alive after the first sample has been given new data.
  TPtr<TSample::TBuffer> pOldAlias = SliceAt(2).Buffer();
  std::vector<float> values(2000, 7.0f);
  FillSample(first, 2000, 2, values);
  EXPECT_NE(SliceAt(2).Buffer(), pOldAlias);
  EXPECT_EQ(SliceAt(1).FrameCount(), 500);
  EXPECT_EQ(SliceAt(2).FrameCount(), 500);  // to the new end
  EXPECT_EQ(SliceAt(2).Buffer()->ChannelCount(), 2);
  EXPECT_EQ(FirstValue(2), 7.0f);
  // The old alias buffer still plays the old data.
  EXPECT_EQ(pOldAlias->FrameCount(), 2500);
  EXPECT_EQ(pOldAlias->LeftData()[0], 1500.0f);

  // A slice reads its peaks from the first sample's overview.
  first.Buffer()->LeftData()[1700] = 1234.0f;
  // The value was written straight into the buffer, so the peaks have to be built anew before they
  // show it. Frame 1700 lies in slice 2, from 1500 to 2000, and outside slice 1, which therefore
  // still reads 7.
  first.RebuildOverview();
  int16_t low = 0;
  int16_t high = 0;
  SliceAt(2).ReadDisplayPeaks(low, high, 0, 0, 512);
  EXPECT_EQ(high, 1234);
  SliceAt(1).ReadDisplayPeaks(low, high, 0, 0, 512);
  EXPECT_EQ(high, 7);
}

TEST_F(SampleSliceTest, SlicesWithoutAStartMarkerStayPlainAndRangesStayInsideTheData) {
  TSample& first = Slice(1000, {500, 5000, 6000});
  // Starting at a marker beyond the end, slice 2 plays nothing, from the end.
  EXPECT_EQ(SliceAt(1).FrameCount(), 500);
  EXPECT_EQ(SliceAt(2).FrameCount(), 0);
  // The start marker at 5000 is pulled back to the end at 1000, so the pointer is one past the
  // last frame and must not be read from.
  EXPECT_EQ(SliceAt(2).Buffer()->LeftData(), first.Buffer()->LeftData() + 1000);
  EXPECT_EQ(SliceAt(3).FrameCount(), 0);

  // The first sample can't be a slice of itself, nor a sample without the
  // marker before it.
  TSample& extra = AddSample();
  first.IsAliasObservable() = true;
  // The extra sample is number 4 and would need marker 3, but the markers end at 2. Setting the
  // flag alone does not make it a slice.
  extra.IsAliasObservable() = true;
  EXPECT_FALSE(first.Buffer()->IsAlias());
  EXPECT_TRUE(first.HasSampleData());
  EXPECT_FALSE(extra.Buffer()->IsAlias());
  EXPECT_FALSE(extra.HasSampleData());
  // This sample belongs to no instrument, so there is no first sample it could play.
  TPtr<TSample> pLoose(new TSample());
  pLoose->IsAliasObservable() = true;
  EXPECT_FALSE(pLoose->Buffer()->IsAlias());
}

TEST_F(SampleSliceTest, ADocumentsSlicesComeBackAsSlices) {
  Slice(4000, {1000, 1500, 3000});
  // The files have to be there before the save, since the saved document refers to them for the
  // first sample's data.
  mInstrument.EnsureSampleTempFiles();
  TMemoryStream bytes;
  mInstrument.SaveToMemory(bytes, true);
  TInstrumentDocument document;
  TVelmoraInstrument& copy = *document.mpInstrument;
  copy.LoadFromMemory(bytes);
  TInstrumentSampleGenerator& generator = copy.SampleGenerator();
  ASSERT_EQ(generator.SampleCount(), 4);
  EXPECT_TRUE(generator.Sample(0)->IsSliced());
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(generator.Sample(i)->IsAlias()) << i;
    EXPECT_TRUE(generator.Sample(i)->Buffer()->IsAlias()) << i;
  }
  // The first sample's data comes from its file reference.
  EXPECT_EQ(generator.Sample(1)->FrameCount(), 500);
  EXPECT_EQ(generator.Sample(3)->Buffer()->LeftData()[0], 3000.0f);
}

TEST_F(SampleSliceTest, MarkerListReportsItsChangesAndTheSlicedState) {
  TSample& sample = AddSample();
  VelmoraTest::TBangCounter counter;
  sample.SliceMarkers().MarkersChangedBang().AddObserver(&counter, &VelmoraTest::TBangCounter::Heard);
  sample.SliceMarkers().Append(new TSampleSliceMarker(10));
  EXPECT_TRUE(sample.IsSliced());
  sample.SliceMarkers().Append(new TSampleSliceMarker(20));
  sample.SliceMarkers().Marker(0)->SamplePosition() = 15u;
  sample.SliceMarkers().Swap(0, 1);
  sample.SliceMarkers().Erase(0);
  EXPECT_TRUE(sample.IsSliced());
  sample.SliceMarkers().Erase(0);
  EXPECT_FALSE(sample.IsSliced());
  // Six changes, six reports: two appends, a moved position, a swap and two erases.
  EXPECT_EQ(counter.mCount, 6);
  sample.SliceMarkers().MarkersChangedBang().RemoveObserver(&counter, &VelmoraTest::TBangCounter::Heard);
}

TEST_F(SampleSliceTest, DeletingAllMarkersRemovesTheSlicesInOneStep) {
  TSample& first = Slice(4000, {1000, 1500, 3000});
  // Kept for comparison: deleting markers must leave the first sample's data as it was.
  const std::vector<float> data = InstrumentTest::Interleaved(first);
  Gesture([&] { first.SliceMarkers().DeleteAllMarkers(false); });
  EXPECT_EQ(NameOfLastStep(), "Delete All Markers");
  EXPECT_EQ(Generator().SampleCount(), 1);
  EXPECT_FALSE(first.IsSliced());
  EXPECT_EQ(InstrumentTest::Interleaved(first), data);
  Gesture([&] { first.SliceMarkers().DeleteAllMarkers(false); });
  EXPECT_EQ(NameOfLastStep(), "Delete All Markers");  // no step of its own

  // A single undo brings back the markers and all three slices. It also shows that the second call
  // recorded nothing, as that step would have been undone in their place.
  mSong.Undo();
  ASSERT_EQ(Generator().SampleCount(), 4);
  EXPECT_TRUE(first.IsSliced());
  EXPECT_EQ(SliceAt(2).FrameCount(), 1500);
  EXPECT_EQ(FirstValue(2), 1500.0f);

  // Clearing the data takes the markers and slices along.
  Gesture([&] { first.ClearSampleData(); });
  EXPECT_EQ(Generator().SampleCount(), 1);
  EXPECT_FALSE(first.HasSampleData());
}

}  // namespace velmora
