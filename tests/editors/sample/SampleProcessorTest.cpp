/*
 * Runs sample operations through the processor's Process call and checks what they leave behind:
 * selection, channel data, bit depth, file reference, undo steps and status messages. Tests build
 * a sample from a formula, set a selection or preference, run an operation and compare with values
 * worked out by hand. Process first decides whether the operation may run, then settles the
 * selection, and only then lets a worker touch the data, so an unchanged selection shows that it
 * stopped early. Undo history and pending messages are shared by the steps of a test, which is why
 * they are often cleared before the call under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "foundation/application/Clipboard.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class SampleProcessorTest : public SampleEditorTest {
 protected:
  TInstrumentSampleGenerator& Generator() const { return Instrument().SampleGenerator(); }
  // A first sample of 4000 frames (its values the frame numbers) with
  // markers at 1000 and 2000, and its two slices; the first is selected.
  void Slice() {
    TSample& first = AddSample(4000, 1, 16, 44100, [](int, int i) { return float(i); });
    first.SliceMarkers().Append(new TSampleSliceMarker(1000));
    first.SliceMarkers().Append(new TSampleSliceMarker(2000));
    for (int i = 0; i < 2; ++i) {
      Generator().InsertSample(Generator().SampleCount(), false, false, 0)->InitializeAsSlice();
    }
    Generator().SetSelectedSampleIndex(0);
    // The set-up itself may leave undo steps and messages; dropping them here lets a test assign
    // whatever it finds later to the operation it ran.
    mpSong->ClearUndoHistory();
    TakeMessages();
  }
  // No test here looks at pasted frames. The clipboard only has to hold something, because paste
  // does nothing while it is empty.
  static void FillClipboard() {
    TClipboard::SetTextContent(TClipboard::SampleSlot(), Text("/tmp/clip.wav"));
  }
  TSampleEditorPrefs& Prefs() const { return *TSampleEditorPrefs::Instance(); }
};

TEST_F(SampleProcessorTest, AnAliasRefusesEveryKindButTheTwoCopies) {
  Slice();
  Generator().SetSelectedSampleIndex(1);
  ASSERT_TRUE(Selected().IsAlias());
  FillClipboard();
  // A copy by value, compared after the loop: an edit wrongly let through on the slice could reach
  // the sample it was cut from.
  const std::vector<float> master =
      std::vector<float>(Generator().Sample(0)->Buffer()->ChannelData(0),
                         Generator().Sample(0)->Buffer()->ChannelData(0) + 4000);
  // Kinds are walked by number, so one added before kNumSampleOperations is covered at once and is
  // expected to be refused on an alias unless the copy condition below names it.
  for (int kind = 0; kind < kNumSampleOperations; ++kind) {
    Selected().SetSelectionRange(TRange<int>{-1, -1});
    mpProcessor->Process(TSampleOperation(kind));
    const bool copy = kind == kSampleCopy || kind == kSampleCopyIntoNewInstrument;
    // The copies go on to prepare the selection; refusals touch nothing.
    EXPECT_EQ(Selected().SelectionRange(),
              copy ? (TRange<int>{0, Selected().FrameCount()}) : (TRange<int>{-1, -1}))
        << kind;
    if (copy) {
      // The copies run (the slice's frames are copied); their own tests
      // check what they make.
      TakeMessages();
      // A copy may add an undo step and select another instrument. Both are put back so that the
      // next kind meets the slice again with nothing to undo.
      mpSong->ClearUndoHistory();
      mpSong->SetSelectedInstrumentIndex(0);
      continue;
    }
    EXPECT_EQ(TakeMessages(), std::vector<std::string>()) << kind;
    EXPECT_FALSE(mpSong->CanUndo()) << kind;
  }
  const float* pMaster = Generator().Sample(0)->Buffer()->ChannelData(0);
  EXPECT_EQ(std::vector<float>(pMaster, pMaster + 4000), master);
}

TEST_F(SampleProcessorTest, CopyIntoANewSampleStopsOnASlicedInstrument) {
  Slice();
  mpProcessor->Process(kSampleCopyIntoNewSample);
  // The selection was not widened to the whole sample, so the operation stopped before preparing
  // it. The count of 3 is the first sample and its two slices.
  EXPECT_EQ(Selected().SelectionRange(), (TRange<int>{-1, -1}));
  EXPECT_EQ(Generator().SampleCount(), 3);
}

TEST_F(SampleProcessorTest, PasteNeedsClipboardContentAndMakesASampleWhenNoneIsSelected) {
  // Empty clipboard: nothing at all, also with no sample to paste into.
  mpProcessor->Process(kSamplePaste);
  EXPECT_EQ(Generator().SampleCount(), 0);
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(TakeMessages(), std::vector<std::string>());

  FillClipboard();
  Prefs().mUndoInSampleEditor = false;
  mpProcessor->Process(kSamplePaste);
  ASSERT_EQ(Generator().SampleCount(), 1);
  EXPECT_EQ(Generator().SelectedSampleIndex(), 0);
  // Named before the sample was added, and recorded with undo off: the
  // sample had no data.
  EXPECT_EQ(LastStepName(), "Paste in Sample");
  Undo();
  EXPECT_EQ(Generator().SampleCount(), 0);
}

TEST_F(SampleProcessorTest, AdjustVolumeKindOnlyPreparesTheSelection) {
  TSample& sample = AddSample(100, 2, 16, 44100, [](int c, int i) { return float(i + c); });
  // Starts with one channel selected, so that the widening to both channels is visible below.
  sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
  const std::vector<uint8_t> before = Bytes();
  mpProcessor->Process(kSampleAdjustVolume);
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{0, 100}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), TAudioTypes::kChannelLeftAndRight);
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(TakeMessages(), std::vector<std::string>());
}

TEST_F(SampleProcessorTest, WithoutARangeSelectionTheWholeSampleIsTakenButPasteKeepsACursor) {
  struct TCase {
    TRange<int> mSelection;
    TAudioTypes::TChannelMixMode mChannel;
    TSampleOperation mKind;
    TRange<int> mAfter;
    TAudioTypes::TChannelMixMode mChannelAfter;
  };
  // No selection becomes the whole sample, 0 to 10, on both channels, whatever the kind. A cursor
  // at 4 is treated the same way by reverse, but paste and insert silence need it as their
  // position and keep it along with its channel. A real range such as 2 to 6 stays as it is.
  const TCase cases[] = {
      {{-1, -1},
       TAudioTypes::kChannelLeft,
       kSampleReverse,
       {0, 10},
       TAudioTypes::kChannelLeftAndRight},
      {{4, 4},
       TAudioTypes::kChannelRight,
       kSampleReverse,
       {0, 10},
       TAudioTypes::kChannelLeftAndRight},
      {{4, 4}, TAudioTypes::kChannelRight, kSamplePaste, {4, 4}, TAudioTypes::kChannelRight},
      {{4, 4},
       TAudioTypes::kChannelRight,
       kSampleInsertSilence,
       {4, 4},
       TAudioTypes::kChannelRight},
      {{-1, -1},
       TAudioTypes::kChannelRight,
       kSamplePaste,
       {0, 10},
       TAudioTypes::kChannelLeftAndRight},
      {{2, 6}, TAudioTypes::kChannelRight, kSampleReverse, {2, 6}, TAudioTypes::kChannelRight},
  };
  // With an empty clipboard the paste cases would stop before the selection is prepared.
  FillClipboard();
  for (const TCase& c : cases) {
    TSample& sample =
        AddSample(10, 2, 16, 44100, [](int ch, int i) { return float(i + 100 * ch); });
    sample.SetSelectionRange(c.mSelection);
    sample.SetSelectedChannel(c.mChannel);
    mpProcessor->Process(c.mKind);
    EXPECT_EQ(sample.SelectionRange(), c.mAfter) << c.mKind << " " << c.mSelection.mMin;
    EXPECT_EQ(sample.SelectedChannel().EnumValue(), c.mChannelAfter)
        << c.mKind << " " << c.mSelection.mMin;
  }
}

TEST_F(SampleProcessorTest, ASelectionReachingBeyondTheDataIsClampedBeforeTheWorkerRuns) {
  struct TCase {
    TRange<int> mStored;
    TRange<int> mClamped;
    std::vector<float> mResult;
  };
  // The end is exclusive. A stored -5 to 3 becomes 0 to 3, so frames 0, 1, 2 turn into 2, 1, 0 and
  // the rest stays. A stored 2 to 99 becomes 2 to 5, so 2, 3, 4 turn into 4, 3, 2.
  const TCase cases[] = {
      {{-5, 3}, {0, 3}, {2, 1, 0, 3, 4}},
      {{2, 99}, {2, 5}, {0, 1, 4, 3, 2}},
  };
  for (const TCase& c : cases) {
    TSample& sample = AddSample(5, 1, 16, 44100, [](int, int i) { return float(i); });
    // As a damaged document may store them, past the setter's clamping.
    sample.SelectionRangeStart() = c.mStored.mMin;
    sample.SelectionRangeEnd() = c.mStored.mMax;
    mpProcessor->Process(kSampleReverse);
    EXPECT_EQ(sample.SelectionRange(), c.mClamped);
    EXPECT_EQ(Channel(0), c.mResult);
  }
}

namespace {

// Counts redraw requests; the processor knows its view only through this link, so no real view or
// window is needed.
class TRecordingWaveView : public TSampleWaveViewLink {
 public:
  void Invalidate() override { ++mInvalidations; }
  void ShowWholeSample() override {}
  int mInvalidations = 0;
};

}  // namespace

TEST_F(SampleProcessorTest, SelectingTheWholeSampleRedrawsTheView) {
  TRecordingWaveView view;
  mpProcessor = new TSampleProcessor(mpSong.Get(), &view);
  TSample& sample = AddSample(10, 1, 16, 44100, [](int, int i) { return float(i); });
  sample.SetSelectionRange(TRange<int>{2, 5});
  mpProcessor->Process(kSampleInvert);
  // The counter is never reset. An existing range needs no redraw for the selection, so it stays
  // at 0; the second call has to select the whole sample first and raises it to 1.
  EXPECT_EQ(view.mInvalidations, 0);
  sample.SetSelectionRange(TRange<int>{-1, -1});
  mpProcessor->Process(kSampleInvert);
  EXPECT_EQ(view.mInvalidations, 1);
  // The view is a local while the processor belongs to the fixture, so the processor is let go
  // before the view it was given goes out of scope.
  mpProcessor = nullptr;
}

TEST_F(SampleProcessorTest, ReverseWithoutSelectionReversesBothChannelsOfTheWholeSample) {
  // The offset of 10 keeps the channels apart: each must be reversed within itself, with no frames
  // crossing over.
  AddSample(5, 2, 16, 44100, [](int c, int i) { return float(i + 10 * c); });
  mpProcessor->Process(kSampleReverse);
  EXPECT_EQ(Channel(0), (std::vector<float>{4, 3, 2, 1, 0}));
  EXPECT_EQ(Channel(1), (std::vector<float>{14, 13, 12, 11, 10}));
}

TEST_F(SampleProcessorTest, SampleEditorUndoOffStillSnapshotsStructuralEditsOfASlicedSample) {
  Prefs().mUndoInSampleEditor = false;
  struct TCase {
    bool mMarkers;
    TSampleOperation mKind;
    int mSnapshots;
  };
  // With the preference off, a snapshot is still taken when frames are deleted from a sample with
  // slice markers. Deleting without markers, or reversing with them, takes none.
  const TCase cases[] = {
      {true, kSampleDeleteSelection, 1},
      {false, kSampleDeleteSelection, 0},
      {true, kSampleReverse, 0},
  };
  for (const TCase& c : cases) {
    Generator().RemoveAllSamples();
    TSample& sample = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
    if (c.mMarkers) {
      sample.SliceMarkers().Append(new TSampleSliceMarker(50));
      mpSong->ClearUndoHistory();
    }
    mpProcessor->Process(c.mKind);
    EXPECT_EQ(SampleSnapshotsInLastStep(), c.mSnapshots) << c.mMarkers << " " << c.mKind;
  }
  // The preference only drops the sample data: the step itself is still recorded under its name.
  // Switched back on, the same operation stores one snapshot.
  EXPECT_EQ(LastStepName(), "Reverse Sample");
  Prefs().mUndoInSampleEditor = true;
  mpProcessor->Process(kSampleReverse);
  EXPECT_EQ(SampleSnapshotsInLastStep(), 1);
}

TEST_F(SampleProcessorTest, StatusTextsComeInOrder) {
  struct TCase {
    TSampleOperation mKind;
    int mChannels;
    std::vector<std::string> mMessages;
  };
  // The texts must match to the letter, including the two dots after smoothing. Normalize has an
  // extra pair because it quantizes after its worker has finished. The two stereo operations are
  // refused on mono, yet still announce undo data first and end with the same last text, so a
  // refusal shows only in the line between.
  const TCase cases[] = {
      {kSampleNormalize,
       1,
       {"0: Generating undo data...", "0: Processing sample...", "0: Normalizing Sample...",
        "0: Done.", "0: Quantizing sample data...", "0: Done."}},
      {kSampleSmooth,
       1,
       {"0: Generating undo data...", "0: Processing sample...", "0: Smoothing Sample...",
        "0: Done..", "0: Done."}},
      {kSampleReverse,
       2,
       {"0: Generating undo data...", "0: Processing sample...", "0: Reversing Sample...",
        "0: Done.", "0: Done."}},
      {kSampleCrossReverse,
       1,
       {"0: Generating undo data...", "0: Processing sample...", "0: Cross Reversing Sample...",
        "1: Cross Reverse can only be applied to stereo samples.", "0: Done."}},
      {kSampleSwapChannels,
       1,
       {"0: Generating undo data...", "0: Processing sample...", "0: Swapping Stereo Channels...",
        "1: Swap Stereo Channels can only be applied to stereo samples.", "0: Done."}},
  };
  for (const TCase& c : cases) {
    AddSample(100, c.mChannels, 16, 44100, [](int, int i) { return float(i % 7) * 10.0f; });
    mpProcessor->Process(c.mKind);
    EXPECT_EQ(TakeMessages(), c.mMessages) << c.mKind;
  }
}

TEST_F(SampleProcessorTest, ARefusalChangesAndCommitsNothing) {
  struct TCase {
    TSampleOperation mKind;
    int mChannels;
    TRange<int> mSelection;
  };
  const TCase cases[] = {
      {kSampleCrossReverse, 1, {0, 100}},
      {kSampleSwapChannels, 1, {0, 100}},
      {kSampleCrossFadeLoop, 2, {10, 15}},
  };
  for (const TCase& c : cases) {
    TSample& sample =
        AddSample(100, c.mChannels, 16, 44100, [](int ch, int i) { return float(i * 3 + ch); });
    // The file need not exist; only its name is used. A finished edit would add an asterisk to
    // that name, so an unchanged name shows that nothing was committed.
    sample.SetSourceFile(Text("/nonexistent/take.wav"), false);
    mpSong->ClearUndoHistory();
    sample.SetSelectionRange(c.mSelection);
    const std::vector<uint8_t> before = Bytes();
    const std::string reference = Utf8(sample.FileName().Value());
    mpProcessor->Process(c.mKind);
    EXPECT_EQ(Bytes(), before) << c.mKind;
    EXPECT_EQ(Utf8(sample.FileName().Value()), reference) << c.mKind;
    EXPECT_EQ(sample.Buffer()->BitDepth(), 16);
    EXPECT_FALSE(sample.Buffer()->IsModified());
    // Undo data is prepared before the worker can refuse, so a refusal has to discard it instead
    // of leaving a step that undoes nothing.
    EXPECT_FALSE(mpSong->CanUndo()) << c.mKind;
  }
}

TEST_F(SampleProcessorTest, AnFxRenderWithoutAChainSaysSoAndChangesNothing) {
  // -1 stands for no assignment, while 3 is an index with no chain behind it; both must end in the
  // same message.
  for (int chain : {-1, 3}) {
    TSample& sample = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
    sample.DeviceChainIndex() = chain;
    sample.SetSourceFile(Text("/nonexistent/take.wav"), false);
    mpSong->ClearUndoHistory();
    TakeMessages();
    const std::vector<uint8_t> before = Bytes();
    const std::string reference = Utf8(sample.FileName().Value());
    mpProcessor->Process(kSampleProcessFxChain);
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{
                  "0: Generating undo data...", "0: Processing sample...",
                  "0: Processing DSP FX on Sample...",
                  "0: Sample is not assigned to a sample FX chain. Nothing to do.", "0: Done."}))
        << chain;
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(sample.Buffer()->BitDepth(), 16);
    EXPECT_EQ(Utf8(sample.FileName().Value()), reference);
    EXPECT_FALSE(sample.Buffer()->IsModified());
    EXPECT_FALSE(mpSong->CanUndo()) << chain;
  }
}

TEST_F(SampleProcessorTest, FinishingMarksDepthAndFileReference) {
  struct TCase {
    TSampleOperation mKind;
    int mBits;
  };
  // Smoothing moves a 16-bit sample to 32 bits; the other three keep the depth they found.
  const TCase cases[] = {
      {kSampleSmooth, 32}, {kSampleReverse, 16}, {kSampleNormalize, 16}, {kSampleFadeIn, 16}};
  for (const TCase& c : cases) {
    TSample& sample = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
    sample.SetSourceFile(Text("/nonexistent/take.wav"), false);
    mpProcessor->Process(c.mKind);
    EXPECT_EQ(sample.Buffer()->BitDepth(), c.mBits) << c.mKind;
    EXPECT_TRUE(sample.Buffer()->IsModified()) << c.mKind;
    EXPECT_TRUE(sample.IsFileReferenceModified()) << c.mKind;
    EXPECT_TRUE(Utf8(sample.FileName().Value()).ends_with("take.wav*")) << c.mKind;
  }
}

TEST_F(SampleProcessorTest, QuantizingCutsToTheDepthsGridTowardMinusInfinity) {
  struct TCase {
    int mBits;
    float mValue;
    float mQuantized;
  };
  // Values use the 16-bit scale at any depth, so the grid step is 1 at 16 bits, 1/256 at 24 and
  // 256 at 8, while 32 bits are left alone. At 24 bits 100.7 * 256 = 25779.2 is cut to 25779,
  // which is 100.69921875. At 8 bits -1 goes down to -256, not up to 0. Too large a value stops at
  // 32767, and a NaN becomes 0.
  const TCase cases[] = {
      {16, 100.7f, 100.0f},     {16, -100.7f, -101.0f},     {24, 100.7f, 100.69921875f},
      {32, 100.7f, 100.7f},     {8, 300.0f, 256.0f},        {8, -1.0f, -256.0f},
      {16, 32767.9f, 32767.0f}, {16, -32768.0f, -32768.0f}, {16, 40000.0f, 32767.0f},
      {16, std::nanf(""), 0.0f},
  };
  for (const TCase& c : cases) {
    TSample& sample = AddSample(3, 1, c.mBits);
    sample.Buffer()->ChannelData(0)[0] = 5.5f;
    sample.Buffer()->ChannelData(0)[1] = c.mValue;
    sample.Buffer()->ChannelData(0)[2] = 5.5f;
    // This range includes its end: 1 to 1 is the single frame 1, whereas the same pair as a
    // selection would be an empty cursor. The neighbours hold 5.5, which 16 bits would cut to 5,
    // so a range reaching too far is noticed.
    QuantizeToBitDepth(sample, TRange<int>{1, 1});
    EXPECT_EQ(Channel(0), (std::vector<float>{5.5f, c.mQuantized, 5.5f}))
        << c.mBits << " " << c.mValue;
  }
}

}  // namespace velmora
