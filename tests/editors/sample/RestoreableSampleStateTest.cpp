/*
 * Checks the snapshots that bring a sample back to an earlier state. A whole snapshot writes the
 * sample's data to a file and records its view; a range snapshot keeps some of the frames, in a
 * file when large or in per-channel bags when small, with the selection and display ranges handed
 * to it. The tests take a snapshot, change the sample, call Restore and compare. Failures are
 * provoked by deleting the undo folder before the snapshot or its file afterwards, and are read
 * back as messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "document/undo/UndoChain.h"
#include "editors/sample/RestoreableSampleState.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/SampleFileAccess.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class RestoreableSampleStateTest : public SampleEditorTest {
 protected:
  int SampleIndex() const { return Instrument().SampleGenerator().SelectedSampleIndex(); }
  TPtr<TRestoreableSampleState> WholeSnapshot() {
    return TPtr<TRestoreableSampleState>(
        new TRestoreableSampleState(mpSong.Get(), 0, SampleIndex()));
  }
  // The selection {1, 2} and display {0, 10} are fixed here and not taken from the sample, so a
  // test can recognise them in the snapshot and after Restore.
  TPtr<TRestoreableSampleRangeState> RangeSnapshot(const TRange<int>& range,
                                                   TAudioTypes::TChannelMixMode channel) {
    return TPtr<TRestoreableSampleRangeState>(new TRestoreableSampleRangeState(
        mpSong.Get(), 0, SampleIndex(), range, TRange<int>{1, 2}, TRange<int>{0, 10}, channel));
  }
  // Bits per sample as the file's reader reports them.
  static int FileBits(const TString& path) {
    TString error;
    TPtr<TSampleFileReader> pReader = InstalledSampleFileAccess()->OpenForReading(path, error);
    return pReader ? pReader->BitsPerSample() : -1;
  }
  static std::string Extension(const TString& path) {
    return std::filesystem::path(Utf8(path)).extension().string();
  }
  // The bytes of a sample whose every frame holds the value.
  std::vector<uint8_t> Bytes(float value) const {
    // Raw bytes tell -0.0 from 0.0, which compare equal as floats.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < Selected().FrameCount() * Selected().Buffer()->ChannelCount(); ++i) {
      const auto* pValue = reinterpret_cast<const uint8_t*>(&value);
      bytes.insert(bytes.end(), pValue, pValue + sizeof(float));
    }
    return bytes;
  }
  using SampleEditorTest::Bytes;
  void FillWith(float value) {
    for (int c = 0; c < Selected().Buffer()->ChannelCount(); ++c) {
      std::fill_n(Selected().Buffer()->ChannelData(c), Selected().FrameCount(), value);
    }
  }
  // Snapshot files can no longer be made: their folder is gone.
  void RemoveUndoFolder() {
    TUndoChain& chain = *mpSong->UndoChain();
    chain.TempFileName(Text(".tmp"));
    // Files of snapshots taken earlier go with the folder, so call this before taking the one that
    // has to fail.
    std::filesystem::remove_all(Utf8(chain.FileChain()->Folder()));
  }
};

TEST_F(RestoreableSampleStateTest, FileFormatFollowsWhatHoldsTheDataExactly) {
  struct TCase {
    int mBits;
    int mRate;
    float mValue;
    const char* mExtension;
    int mFileBits;
  };
  // Values are on a 16-bit scale, so the step of an integer depth is 2^(16 - bits): 1/256 at 24
  // bits, 16 at 12 and 256 at 8. 1000.00390625 is 1000 + 1/256 and fits 24 bits, while 1000.5
  // falls between two 16-bit steps. Integers have no negative zero, so -0.0 needs a float file
  // too.
  const TCase cases[] = {
      {16, 48000, 1000.0f, ".flac", 16},
      {24, 96000, 1000.00390625f, ".flac", 24},
      {8, 44100, 512.0f, ".flac", 8},
      // A rate libFLAC refuses: an integer WAV.
      {16, 1100000, 1000.0f, ".wav", 16},
      // A depth FLAC does not take: WAV stores it as the next larger one.
      {12, 44100, 1024.0f, ".wav", 16},
      // 32-bit data, and data that is not on its depth's grid: float WAV.
      {32, 44100, 1000.25f, ".wav", 32},
      {16, 44100, 1000.5f, ".wav", 32},
      {16, 44100, -0.0f, ".wav", 32},
  };
  for (const TCase& c : cases) {
    AddSample(100, 2, c.mBits, c.mRate);
    FillWith(c.mValue);
    const TPtr<TRestoreableSampleState> pState = WholeSnapshot();
    const TString path = pState->mSampleDataFileRef.Value();
    EXPECT_EQ(Extension(path), c.mExtension) << c.mBits << " " << c.mRate;
    EXPECT_EQ(FileBits(path), c.mFileBits) << c.mBits << " " << c.mRate;
    FillWith(0.0f);
    pState->Restore(mpSong.Get());
    EXPECT_EQ(Bytes(), Bytes(c.mValue)) << c.mBits << " " << c.mRate;
  }
}

TEST_F(RestoreableSampleStateTest, WholeSnapshotKeepsTheViewAndGivesItBack) {
  TSample& sample = AddSample(1000, 1, 16, 44100, [](int, int i) { return float(i); });
  sample.SetDisplayRange(TRange<int>{100, 600});
  sample.SetSelectionRange(TRange<int>{200, 300});
  sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
  const TPtr<TRestoreableSampleState> pState = WholeSnapshot();
  EXPECT_EQ(pState->mProcessingRange.Value(), (TRange<int>{0, 1000}));
  sample.ResetDisplayAndSelection();
  // Frame count, channels, depth and rate all differ from the snapshot, and the recorded ranges
  // reach past these 10 frames, so Restore has to bring back the format along with the view.
  ASSERT_TRUE(sample.CreateSampleData(10, 2, 24, 48000));
  pState->Restore(mpSong.Get());
  EXPECT_EQ(sample.FrameCount(), 1000);
  EXPECT_EQ(sample.Buffer()->ChannelCount(), 1);
  EXPECT_EQ(sample.Buffer()->BitDepth(), 16);
  EXPECT_EQ(sample.Buffer()->SampleRate(), 44100);
  EXPECT_EQ(Channel(0)[999], 999.0f);
  EXPECT_EQ(sample.DisplayRange(), (TRange<int>{100, 600}));
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{200, 300}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), TAudioTypes::kChannelLeft);
}

TEST_F(RestoreableSampleStateTest,
       ASampleWithoutDataGivesAnEmptySnapshotWhoseRestoreEmptiesTheSample) {
  TSample& sample = AddSample(0, 1);
  const TPtr<TRestoreableSampleState> pState = WholeSnapshot();
  // An empty file reference is how the snapshot records that the sample had no data.
  EXPECT_TRUE(pState->mSampleDataFileRef.Value().IsEmpty());
  ASSERT_TRUE(sample.CreateSampleData(50, 1, 16, 44100));
  pState->Restore(mpSong.Get());
  EXPECT_FALSE(sample.HasSampleData());
}

TEST_F(RestoreableSampleStateTest,
       RangesOfAQuarterMillionValuesGoToAFileSmallerOnesToOneBagPerChannel) {
  struct TCase {
    int mFrames;
    int mChannels;
    bool mInFile;
  };
  // The limit counts values, frames times channels: 131072 * 2 = 262144 goes to a file, 131071 * 2
  // = 262142 stays in bags. In mono the same limit falls at 262144 frames.
  const TCase cases[] = {
      {131072, 2, true}, {131071, 2, false}, {262144, 1, true}, {262143, 1, false}};
  for (const TCase& c : cases) {
    // The 10 extra frames leave some on both sides of the range, which starts at 5, to check that
    // Restore does not write beyond it.
    AddSample(c.mFrames + 10, c.mChannels, 16, 44100,
              [](int ch, int i) { return float(i % 1000 - ch * 7); });
    const TPtr<TRestoreableSampleRangeState> pState =
        RangeSnapshot(TRange<int>{5, 5 + c.mFrames}, TAudioTypes::kChannelRight);
    EXPECT_EQ(!pState->mSampleDataFileRef.Value().IsEmpty(), c.mInFile) << c.mFrames;
    EXPECT_EQ(pState->mpSampleDataBags->NodeCount(), c.mInFile ? 0 : c.mChannels) << c.mFrames;
    EXPECT_EQ(pState->mProcessingRange.Value(), (TRange<int>{5, 5 + c.mFrames}));
    EXPECT_EQ(pState->mSelectionRange.Value(), (TRange<int>{1, 2}));
    EXPECT_EQ(pState->mDisplayRange.Value(), (TRange<int>{0, 10}));
    EXPECT_EQ(pState->mSelectedChannel.EnumValue(), TAudioTypes::kChannelRight);
    // Even with "R" both channels come back: edits may change either.
    FillWith(3.0f);
    pState->Restore(mpSong.Get());
    for (int ch = 0; ch < c.mChannels; ++ch) {
      const std::vector<float> channel = Channel(ch);
      // Frame 4 is the last before the range and 5 + mFrames the first after it, so both keep the
      // fill value. Inside, frame 5 reads 5 on the left and -2 on the right; with 131072 frames
      // the last one, 131076, reads 76 and 69.
      EXPECT_EQ(channel[4], 3.0f);
      EXPECT_EQ(channel[5], float(5 % 1000 - ch * 7));
      EXPECT_EQ(channel[size_t(4 + c.mFrames)], float((4 + c.mFrames) % 1000 - ch * 7));
      EXPECT_EQ(channel[size_t(5 + c.mFrames)], 3.0f);
    }
    EXPECT_EQ(Selected().SelectionRange(), (TRange<int>{1, 2}));
    EXPECT_EQ(Selected().SelectedChannel().EnumValue(), TAudioTypes::kChannelRight);
  }
}

TEST_F(RestoreableSampleStateTest, RangeTextIsStartColonEndAndOnlyTwoIntegersRead) {
  struct TCase {
    const char* mText;
    TRange<int> mRead;
  };
  const TCase cases[] = {
      {"120:4410", {120, 4410}}, {"-3:7", {-3, 7}}, {"120", {1, 2}}, {"a:b", {1, 2}},
      {"1:2:3", {1, 2}},         {"", {1, 2}},      {":5", {1, 2}},
  };
  for (const TCase& c : cases) {
    // Text that is refused leaves the value as it was, so "120" and "a:b" end at the {1, 2} set
    // here. A negative start is accepted, as in "-3:7".
    TObservableBaseType<TRange<int>> range(TRange<int>{1, 2});
    range.FromString(Text(c.mText));
    EXPECT_EQ(range.Value(), c.mRead) << c.mText;
  }
  TObservableBaseType<TRange<int>> range(TRange<int>{120, 4410});
  EXPECT_EQ(Utf8(range.ToString()), "120:4410");
}

TEST_F(RestoreableSampleStateTest, RestoringARangeIntoASampleWithoutDataDoesNothing) {
  TSample& sample = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
  const TPtr<TRestoreableSampleRangeState> pState =
      RangeSnapshot(TRange<int>{10, 20}, TAudioTypes::kChannelLeftAndRight);
  ASSERT_TRUE(sample.CreateSampleData(0, 1, 16, 44100));
  sample.SetSelectionRange(TRange<int>{-1, -1});
  pState->Restore(mpSong.Get());
  EXPECT_FALSE(sample.HasSampleData());
  // The snapshot carries the selection {1, 2}, so the untouched {-1, -1} shows that Restore skips
  // the view as well when the sample has no data.
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
}

TEST_F(RestoreableSampleStateTest, VoidSnapshotHoldsNothing) {
  TVoidRestoreableSampleState state;
  EXPECT_EQ(state.MemberCount(), 0);
  state.Restore(mpSong.Get());
}

// ---- failures

TEST_F(RestoreableSampleStateTest, AWholeSnapshotThatCouldNotBeWrittenKeepsTheSampleOnRestore) {
  AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
  RemoveUndoFolder();
  // Empties the message list, so that what is read next comes from the snapshot alone.
  TakeMessages();
  const TPtr<TRestoreableSampleState> pState = WholeSnapshot();
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 matches only at the start. The text in the parentheses gives the cause
  // and can vary by system, so only the fixed start and end are checked.
  EXPECT_EQ(messages[0].rfind(
                "2: There was a file I/O error while trying to generate a sample action (", 0),
            0u)
      << messages[0];
  EXPECT_EQ(messages[0].substr(messages[0].size() - 2), ")!");
  // The flag keeps a failed snapshot apart from one of an empty sample, whose Restore would remove
  // the data.
  EXPECT_TRUE(pState->mIsUnusable.Value());
  const std::vector<uint8_t> now = Bytes();
  pState->Restore(mpSong.Get());
  EXPECT_TRUE(Selected().HasSampleData());
  EXPECT_EQ(Bytes(), now);
}

TEST_F(RestoreableSampleStateTest, ARangeFileThatCouldNotBeWrittenRestoresNothing) {
  // 131072 frames of 2 channels are 262144 values, just enough to need a file; one frame fewer
  // would go to bags and the missing folder would not matter.
  AddSample(131072, 2, 16, 44100, [](int, int i) { return float(i % 100); });
  RemoveUndoFolder();
  TakeMessages();
  const TPtr<TRestoreableSampleRangeState> pState =
      RangeSnapshot(TRange<int>{0, 131072}, TAudioTypes::kChannelLeftAndRight);
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>{
                "2: There was a file I/O error while trying to generate a sample action!"});
  // The failed snapshot covers no frames, so Restore has nothing to write and reports nothing.
  EXPECT_EQ(pState->mProcessingRange.Value(), (TRange<int>{0, 0}));
  FillWith(9.0f);
  const std::vector<uint8_t> now = Bytes();
  pState->Restore(mpSong.Get());
  EXPECT_EQ(Bytes(), now);
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(RestoreableSampleStateTest, AFailedRestoreReportsAndKeepsTheData) {
  AddSample(131072, 2, 16, 44100, [](int, int i) { return float(i % 100); });
  const TPtr<TRestoreableSampleState> pWhole = WholeSnapshot();
  const TPtr<TRestoreableSampleRangeState> pRange =
      RangeSnapshot(TRange<int>{0, 131072}, TAudioTypes::kChannelLeftAndRight);
  // Both snapshots succeed first and lose their files afterwards, so the error arises in Restore
  // and not when they are taken.
  std::filesystem::remove(Utf8(pWhole->mSampleDataFileRef.Value()));
  std::filesystem::remove(Utf8(pRange->mSampleDataFileRef.Value()));
  FillWith(9.0f);
  const std::vector<uint8_t> now = Bytes();
  TakeMessages();
  pWhole->Restore(mpSong.Get());
  pRange->Restore(mpSong.Get());
  EXPECT_EQ(Bytes(), now);
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>(
                2, "2: There was a file I/O error while trying to restore a sample action!"));
}

}  // namespace velmora
