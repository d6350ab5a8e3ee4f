/*
 * Tests the edits that change a sample's length or layout: delete, trim, paste, insert silence and
 * mix paste. Most tests fill a sample with numbered frames, set loop, markers and selection, run
 * an edit on the processor, then work out from the numbers which original frames ended up where.
 * Loop, markers, selection, names and undo steps are checked along with the data, because an edit
 * has to carry them over together. Pastes read a file named on the clipboard, and a wrapper around
 * such a file lets reading fail part way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "files/audio/AudioFile.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

namespace {

// A clipboard file whose reading breaks off after its first frames, as a
// disk failing in the middle of the file makes it.
class TBrokenOffStream : public TReadOnlyAudioStream {
 public:
  // Announces the file's full length although it delivers just `frames` of it, so a reader finds
  // out about the break only while reading.
  TBrokenOffStream(TAudioFile& file, int64_t frames)
      : TReadOnlyAudioStream(file.NumFrames(), file.NumChannels(), file.SampleFormatKind()),
        mFile(file),
        mLeft(frames) {}
  // With blocks this small the break comes after some successful reads: a limit of 20 frames gives
  // 8, 8, 4 and then 0.
  int PreferredBlockSize() const override { return 8; }
  int ReadFrames(void* buffer, int frames) override {
    const int count = int(std::min<int64_t>(frames, mLeft));
    mLeft -= count;
    // Once the allowance is used up the file is not asked any more, and 0 tells the reader that
    // nothing came.
    return count > 0 ? mFile.Stream()->ReadFrames(buffer, count) : 0;
  }
  // Moves the file's position but not mLeft: the allowance counts frames delivered over the
  // stream's life, so seeking back does not renew it.
  bool Seek(int64_t frame) override { return mFile.Stream()->Seek(frame); }

 private:
  // A plain reference, so the file has to outlive this stream.
  TAudioFile& mFile;
  int64_t mLeft;
};

// Passes an open file's properties through unchanged and swaps its stream for the one that breaks
// off, so the failure shows in the data and not in the format.
class TBrokenOffFile : public TPlainAudioFile {
 public:
  // The stream is built from the member, since the parameter has been moved from by then. This
  // relies on mpFile being declared before mpStream.
  TBrokenOffFile(TPtr<TAudioFile> file, int64_t frames)
      : mpFile(std::move(file)), mpStream(new TBrokenOffStream(*mpFile, frames)) {}
  TString FormatName() const override { return mpFile->FormatName(); }
  TAudioStream* Stream() override { return mpStream.Get(); }
  TAudioStream* OverviewStream() override { return nullptr; }
  int32_t SampleRate() const override { return mpFile->SampleRate(); }
  int32_t BitsPerSample() const override { return mpFile->BitsPerSample(); }
  TSampleFormatKind SampleFormatKind() const override { return mpFile->SampleFormatKind(); }
  int32_t NumChannels() const override { return mpFile->NumChannels(); }
  int64_t NumFrames() const override { return mpFile->NumFrames(); }

 protected:
  // The wrapped file is already open, so there is nothing left to open, create or close here.
  void OpenFile(const TString&, int32_t) override {}
  void CreateFile(const TString&, int32_t, TSampleFormatKind, int32_t) override {}
  void CloseFile() override {}

 private:
  TPtr<TAudioFile> mpFile;
  // Declared after mpFile and so destroyed before it, which keeps the stream's reference to the
  // file valid.
  TPtr<TBrokenOffStream> mpStream;
};

// Opens the clipboard's file to deliver its first 20 frames only.
TPtr<TAudioFile> OpenBrokenOff(const TString& path, TString& errorText) {
  TPtr<TAudioFile> pFile = OpenAudioFile(path, errorText);
  // A failed open is passed on as a null pointer, with the error text as OpenAudioFile left it.
  return pFile ? TPtr<TAudioFile>(new TBrokenOffFile(pFile, 20)) : TPtr<TAudioFile>();
}

}  // namespace

class SampleStructuralEditsTest : public SampleEditorTest {
 protected:
  // The instrument's only sample (slice markers belong to the first one);
  // frame i of channel c holds i + 1 + 10000 c: no frame is silent.
  TSample& Numbered(int frames, int channels) {
    // Removes the samples of earlier rounds too, so a reference from a previous call must not be
    // used after this one.
    Instrument().SampleGenerator().RemoveAllSamples();
    // A value names both its channel and its original frame: 10201 is frame 200 of the right
    // channel. This holds up to 10000 frames, which also keeps two channels within 16 bits.
    return AddSample(frames, channels, 16, 44100,
                     [](int c, int i) { return float(i + 1 + 10000 * c); });
  }
  // The end is exclusive: a loop over a whole sample of 900 frames reads {0, 900}.
  static TRange<int> Loop(TSample& sample) {
    return TRange<int>{int(sample.LoopStart().Value()), int(sample.LoopEnd().Value())};
  }
  static void SetLoop(TSample& sample, const TRange<int>& loop) {
    sample.SetLoopStart(unsigned(loop.mMin));
    sample.SetLoopEnd(unsigned(loop.mMax));
  }
  static std::vector<unsigned> Markers(TSample& sample) {
    std::vector<unsigned> positions;
    for (int i = 0; i < sample.SliceMarkers().MarkerCount(); ++i) {
      positions.push_back(sample.SliceMarkers().Marker(i)->Position());
    }
    return positions;
  }
  // Numbered values of frames [first, last) of channel c.
  static std::vector<float> Run(int c, int first, int last) {
    // The frames are those of the untouched sample: Run(0, 200, 1000) is 201 to 1000 wherever an
    // edit has moved them.
    std::vector<float> values;
    for (int i = first; i < last; ++i) {
      values.push_back(float(i + 1 + 10000 * c));
    }
    return values;
  }
  static std::vector<float> Join(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // The preferences are one shared instance, so a test that changes one has to put it back for the
  // tests after it.
  TSampleEditorPrefs& Prefs() const { return *TSampleEditorPrefs::Instance(); }
};

TEST_F(SampleStructuralEditsTest, DeleteCarriesTheLoopOverAndLeavesACursor) {
  struct TCase {
    TRange<int> mLoop;
    TRange<int> mLoopAfter;
  };
  // The cut takes frames 100 to 199. A loop point behind it moves back by 100, so {50, 500}
  // becomes {50, 400}; an end inside it falls on 100; a loop that lies wholly inside has nothing
  // left and becomes the whole 900 frames.
  const TCase cases[] = {
      {{300, 500}, {200, 400}},  // behind the cut: moves back
      {{150, 180}, {0, 900}},    // inside the cut: the whole sample
      {{50, 150}, {50, 100}},    // ends in the cut: ends at its start
      {{50, 500}, {50, 400}},    // spans the cut: shrinks
      {{20, 80}, {20, 80}},      // before the cut: stays
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mLoop.mMin);
    TSample& sample = Numbered(1000, 1);
    SetLoop(sample, c.mLoop);
    sample.SetSelectionRange(TRange<int>{100, 200});
    mpProcessor->Process(kSampleDeleteSelection);
    ASSERT_EQ(sample.FrameCount(), 900);
    EXPECT_EQ(Channel(0), Join(Run(0, 0, 100), Run(0, 200, 1000)));
    EXPECT_EQ(Loop(sample), c.mLoopAfter);
    // An empty range at the start of the cut is a cursor, so a paste straight afterwards would go
    // where the frames were.
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{100, 100}));
    EXPECT_EQ(LastStepName(), "Delete Selection");
  }
}

TEST_F(SampleStructuralEditsTest, DeletingOneChannelKeepsTheLengthAndPadsThatChannel) {
  TSample& sample = Numbered(1000, 2);
  SetLoop(sample, TRange<int>{300, 500});
  sample.SetSelectionRange(TRange<int>{100, 200});
  sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
  mpProcessor->Process(kSampleDeleteSelection);
  ASSERT_EQ(sample.FrameCount(), 1000);
  // The left channel closes up and gets 100 zeros at its end, because both channels share one
  // length.
  EXPECT_EQ(Channel(0), Join(Join(Run(0, 0, 100), Run(0, 200, 1000)), std::vector<float>(100)));
  EXPECT_EQ(Channel(1), Run(1, 0, 1000));
  // Nothing moved in the right channel and the length is the same, so the loop stays, unlike in a
  // cut through both channels.
  EXPECT_EQ(Loop(sample), (TRange<int>{300, 500}));
  EXPECT_EQ(sample.SelectedChannel().EnumValue(), TAudioTypes::kChannelLeft);
}

TEST_F(SampleStructuralEditsTest, DeletingEverythingEmptiesDataAndNames) {
  TSample& sample = Numbered(1000, 2);
  sample.Name() = Text("Kick");
  Instrument().Name() = Text("Drums");
  // Naming the sample and instrument must not remain as steps, or the single Undo() below might
  // take back a name instead of the deletion.
  mpSong->ClearUndoHistory();
  sample.SetSelectionRange(TRange<int>{0, 1000});
  mpProcessor->Process(kSampleDeleteSelection);
  EXPECT_FALSE(sample.HasSampleData());
  EXPECT_EQ(Utf8(sample.Name().Value()), "");
  EXPECT_EQ(Utf8(Instrument().Name().Value()), "");
  // One undo has to bring back the data and both names.
  Undo();
  ASSERT_TRUE(sample.HasSampleData());
  EXPECT_EQ(Channel(1), Run(1, 0, 1000));
  EXPECT_EQ(Utf8(sample.Name().Value()), "Kick");
  EXPECT_EQ(Utf8(Instrument().Name().Value()), "Drums");
}

TEST_F(SampleStructuralEditsTest, DeleteRemovesMarkersInsideAndMovesLaterOnesBack) {
  TSample& sample = Numbered(1000, 1);
  // One marker before the cut, one inside and one behind: 50 stays, 150 goes and 300 moves back by
  // 100.
  for (unsigned position : {50u, 150u, 300u}) {
    sample.SliceMarkers().Append(new TSampleSliceMarker(position));
  }
  mpSong->ClearUndoHistory();
  sample.SetSelectionRange(TRange<int>{100, 200});
  mpProcessor->Process(kSampleDeleteSelection);
  EXPECT_EQ(Markers(sample), (std::vector<unsigned>{50, 200}));
  Undo();
  EXPECT_EQ(Markers(sample), (std::vector<unsigned>{50, 150, 300}));
  EXPECT_EQ(sample.FrameCount(), 1000);
}

TEST_F(SampleStructuralEditsTest, TrimKeepsTheSelectionAndMovesLoopAndMarkers) {
  struct TCase {
    TRange<int> mLoop;
    TRange<int> mLoopAfter;
  };
  // Trimming keeps frames 100 to 599. Usually both loop points move back by 100 and are held
  // within 0 to 500: {50, 300} gives {0, 200}, {200, 900} gives {100, 500}. A loop that encloses
  // the selection on both sides is not moved, so {50, 700} keeps its start and only its end is cut
  // to 500.
  const TCase cases[] = {
      {{200, 300}, {100, 200}},
      {{50, 700}, {50, 500}},  // kept, then clamped to the data
      {{50, 300}, {0, 200}},
      {{200, 900}, {100, 500}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mLoop.mMin);
    TSample& sample = Numbered(1000, 1);
    SetLoop(sample, c.mLoop);
    for (unsigned position : {50u, 150u, 700u}) {
      sample.SliceMarkers().Append(new TSampleSliceMarker(position));
    }
    mpSong->ClearUndoHistory();
    sample.SetSelectionRange(TRange<int>{100, 600});
    mpProcessor->Process(kSampleTrim);
    ASSERT_EQ(sample.FrameCount(), 500);
    EXPECT_EQ(Channel(0), Run(0, 100, 600));
    EXPECT_EQ(Loop(sample), c.mLoopAfter);
    // This 50 is the marker that stood at 150. The ones at 50 and 700 lay outside the selection
    // and are gone.
    EXPECT_EQ(Markers(sample), (std::vector<unsigned>{50}));
    // The range {-1, -1} means no selection, not even a cursor.
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
  }
}

TEST_F(SampleStructuralEditsTest, TrimmingOneChannelOfStereoGivesAMonoSampleOfIt) {
  for (TAudioTypes::TChannelMixMode channel :
       {TAudioTypes::kChannelLeft, TAudioTypes::kChannelRight}) {
    TSample& sample = Numbered(1000, 2);
    sample.SetSelectionRange(TRange<int>{100, 600});
    sample.SetSelectedChannel(channel);
    mpProcessor->Process(kSampleTrim);
    // Must hold before channel 0 is read, since that is now the kept channel, whichever side it
    // came from.
    ASSERT_EQ(sample.Buffer()->ChannelCount(), 1);
    EXPECT_EQ(Channel(0), Run(channel == TAudioTypes::kChannelRight ? 1 : 0, 100, 600));
    // With one channel left a choice of left or right has no meaning, so it falls back to both.
    EXPECT_EQ(sample.SelectedChannel().EnumValue(), TAudioTypes::kChannelLeftAndRight);
  }
}

TEST_F(SampleStructuralEditsTest, TrimmingNothingOrEverythingChangesNothing) {
  // A cursor selects nothing to keep and the full range leaves nothing to remove; neither may
  // touch the data.
  for (const TRange<int>& selection : {TRange<int>{5, 5}, TRange<int>{0, 100}}) {
    TSample& sample = Numbered(100, 2);
    sample.SetSelectionRange(selection);
    const std::vector<uint8_t> before = Bytes();
    mpProcessor->Process(kSampleTrim);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(sample.FrameCount(), 100);
  }
}

TEST_F(SampleStructuralEditsTest, PasteAtACursorInsertsTheClipboardAndSelectsIt) {
  // The clip counts down from -1 to -50, so its frames cannot be mistaken for the sample's
  // positive numbers.
  PutOnClipboard(WriteWav("clip.wav", 50, 1, [](int, int i) { return float(-1 - i); }));
  TSample& sample = Numbered(100, 1);
  SetLoop(sample, TRange<int>{20, 40});
  for (unsigned position : {5u, 30u}) {
    sample.SliceMarkers().Append(new TSampleSliceMarker(position));
  }
  mpSong->ClearUndoHistory();
  sample.SetSelectionRange(TRange<int>{10, 10});
  mpProcessor->Process(kSamplePaste);
  ASSERT_EQ(sample.FrameCount(), 150);
  std::vector<float> pasted;
  for (int i = 0; i < 50; ++i) {
    pasted.push_back(float(-1 - i));
  }
  EXPECT_EQ(Channel(0), Join(Join(Run(0, 0, 10), pasted), Run(0, 10, 100)));
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{10, 60}));
  // Everything behind the cursor at 10 moves by the 50 pasted frames: the loop, and the marker at
  // 30, while the one at 5 stays.
  EXPECT_EQ(Loop(sample), (TRange<int>{70, 90}));
  EXPECT_EQ(Markers(sample), (std::vector<unsigned>{5, 80}));
  EXPECT_EQ(LastStepName(), "Paste in Sample");
}

TEST_F(SampleStructuralEditsTest, PasteOverOneChannelReplacesItsSelection) {
  PutOnClipboard(WriteWav("clip.wav", 30, 2, [](int c, int) { return c == 0 ? -7.0f : -9.0f; }));
  TSample& sample = Numbered(100, 2);
  sample.SetSelectionRange(TRange<int>{10, 20});
  sample.SetSelectedChannel(TAudioTypes::kChannelRight);
  mpProcessor->Process(kSamplePaste);
  // max(100, 100 - 20 + 10 + 30): the right channel grows by 20 frames.
  ASSERT_EQ(sample.FrameCount(), 120);
  // The stereo clipboard is read as the mean of its channels.
  EXPECT_EQ(Channel(1), Join(Join(Run(1, 0, 10), std::vector<float>(30, -8.0f)), Run(1, 20, 100)));
  // The untouched left channel is filled up with zeros to the new common length.
  EXPECT_EQ(Channel(0), Join(Run(0, 0, 100), std::vector<float>(20)));
}

TEST_F(SampleStructuralEditsTest, PasteWithoutSelectionReplacesTheSampleAndAddsAnInstrument) {
  PutOnClipboard(WriteWav("clip.wav", 64, 2, [](int c, int i) { return float(i * (c + 1)); }));
  TSample& sample = Numbered(100, 1);
  sample.SliceMarkers().Append(new TSampleSliceMarker(30));
  SetLoop(sample, TRange<int>{20, 40});
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
  mpSong->ClearUndoHistory();
  ASSERT_EQ(mpSong->InstrumentCount(), 1);
  // Having no selection at all, rather than a cursor, is what turns the paste into a replacement
  // of the sample.
  sample.SetSelectionRange(TRange<int>{-1, -1});
  mpProcessor->Process(kSamplePaste);
  ASSERT_EQ(sample.FrameCount(), 64);
  // The mono sample takes on the clip's two channels.
  EXPECT_EQ(sample.Buffer()->ChannelCount(), 2);
  EXPECT_EQ(Utf8(sample.Name().Value()), "New Sample 01");
  EXPECT_EQ(Utf8(Instrument().Name().Value()), "New Sample 01");
  // The counter supplies the number in the name, so it has to go back with the undo as well, or
  // the next new sample would skip a number.
  EXPECT_EQ(mpSong->GlobalSongData()->NewSampleNameCounter().Value(), 1);
  EXPECT_EQ(Markers(sample), std::vector<unsigned>());
  // The old loop and markers belonged to other data, so the loop covers the new frames and is
  // switched off.
  EXPECT_EQ(Loop(sample), (TRange<int>{0, 64}));
  EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff);
  EXPECT_EQ(mpSong->InstrumentCount(), 2);
  // A single undo takes back the data, markers, names, counter and the added instrument together.
  Undo();
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
  EXPECT_EQ(sample.FrameCount(), 100);
  EXPECT_EQ(Channel(0), Run(0, 0, 100));
  EXPECT_EQ(Markers(sample), (std::vector<unsigned>{30}));
  EXPECT_EQ(mpSong->GlobalSongData()->NewSampleNameCounter().Value(), 0);
  EXPECT_EQ(Utf8(sample.Name().Value()), "");
  Redo();
  EXPECT_EQ(sample.FrameCount(), 64);
  EXPECT_EQ(Utf8(sample.Name().Value()), "New Sample 01");
  EXPECT_EQ(Markers(sample), std::vector<unsigned>());
  EXPECT_EQ(mpSong->InstrumentCount(), 2);
}

TEST_F(SampleStructuralEditsTest, APasteOfAFileThatCannotBeReadLeavesTheSampleAlone) {
  // Only the path goes on the clipboard, so it can name a file that was never written.
  PutOnClipboard(mFolder + "missing.wav");
  TSample& sample = Numbered(100, 1);
  sample.SetSelectionRange(TRange<int>{10, 20});
  const std::vector<uint8_t> before = Bytes();
  // Drops the messages of the setup, so that those read later come from the paste.
  TakeMessages();
  mpProcessor->Process(kSamplePaste);
  EXPECT_EQ(Bytes(), before);
  const std::vector<std::string> messages = TakeMessages();
  const auto at = std::find(messages.begin(), messages.end(), "0: Pasting Sample...");
  ASSERT_LT(std::distance(at, messages.end()), std::ptrdiff_t(messages.size()) + 1);
  // Guards the two accesses below. It also fails when the opening message is not found, since the
  // distance is then 0.
  ASSERT_GE(std::distance(at, messages.end()), 3);
  // The copy for undo is attempted before the clipboard is read, so its warning comes ahead of the
  // actual error.
  EXPECT_EQ(at[1],
            "2: Failed to create a temporary file. Undoing this paste action will not work.");
  EXPECT_TRUE(at[2].starts_with("2: Failed to paste a sample selection from the clipboard ("))
      << at[2];
}

// A clipboard file that breaks off in the middle: the paste and the mix
// paste say so and leave the sample's frames as they were.
TEST_F(SampleStructuralEditsTest, AClipboardFileBreakingOffLeavesTheSampleAlone) {
  PutOnClipboard(WriteWav("clip.wav", 50, 1, [](int, int i) { return float(-1 - i); }));
  // Stays in force for both cases, and changes nothing about the clip itself, which is complete
  // with its 50 frames.
  mpProcessor->SetClipboardFileOpener(&OpenBrokenOff);
  const struct {
    const char* mName;
    std::function<void()> mRun;
  } cases[] = {
      {"paste", [&] { mpProcessor->Process(kSamplePaste); }},
      {"mix paste", [&] { mpProcessor->MixPaste(1.0f, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    TSample& sample = Numbered(100, 1);
    sample.SetSelectionRange(TRange<int>{10, 20});
    const std::vector<uint8_t> before = Bytes();
    TakeMessages();
    c.mRun();
    // By now 20 frames could be read, so this shows that none of them reached the sample.
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(sample.FrameCount(), 100);
    const std::vector<std::string> messages = TakeMessages();
    // Searched for among the messages rather than expected at a fixed place, since the two
    // operations may report other things around it.
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "2: Failed to paste a selection from the clipboard (Unexpected end of "
                        "file!)!"),
              messages.end())
        << ::testing::PrintToString(messages);
  }
}

TEST_F(SampleStructuralEditsTest, InsertSilenceOpensAGapAndSelectsIt) {
  struct TCase {
    int mFrames;
    TRange<int> mLoop;
    TRange<int> mLoopAfter;
  };
  // The gap opens at frame 10. A loop behind it moves as a whole, one around it grows at its end,
  // {5, 40} to {5, 65}, and one before it stays.
  const TCase cases[] = {
      {0, {20, 40}, {20, 40}},
      {25, {20, 40}, {45, 65}},
      {25, {5, 40}, {5, 65}},
      {25, {2, 8}, {2, 8}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mFrames);
    TSample& sample = Numbered(100, 1);
    SetLoop(sample, c.mLoop);
    sample.SliceMarkers().Append(new TSampleSliceMarker(50));
    mpSong->ClearUndoHistory();
    sample.SetSelectionRange(TRange<int>{10, 10});
    mpProcessor->InsertSilence(c.mFrames);
    ASSERT_EQ(sample.FrameCount(), 100 + c.mFrames);
    // With 0 frames the middle part is empty and the data has to come out unchanged.
    EXPECT_EQ(Channel(0),
              Join(Join(Run(0, 0, 10), std::vector<float>(size_t(c.mFrames))), Run(0, 10, 100)));
    EXPECT_EQ(sample.SelectionRange(), (TRange<int>{10, 10 + c.mFrames}));
    EXPECT_EQ(Loop(sample), c.mLoopAfter);
    EXPECT_EQ(Markers(sample), (std::vector<unsigned>{unsigned(50 + c.mFrames)}));
    // Even inserting 0 frames is recorded as a step, as the history was cleared just before.
    EXPECT_EQ(LastStepName(), "Insert Silence");
  }
}

TEST_F(SampleStructuralEditsTest, MixPasteAddsOrModulatesAndGrowsTheSample) {
  struct TCase {
    int mClipFrames;
    int mSelection;
    bool mMultiply;
    int mFramesAfter;
    float mMixed;
  };
  // Adding gives 100 + 50. Multiplying first scales the clip by 1/32767, so 100 counts as about
  // 0.003 and the result is about 0.153. The last case starts at 950 with 200 frames and so ends
  // at 1150, making the sample 150 frames longer.
  const TCase cases[] = {
      {100, 0, false, 1000, 150.0f},
      {100, 0, true, 1000, 100.0f * (1.0f / 32767.0f) * 50.0f},
      {200, 950, false, 1150, 150.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mFramesAfter);
    PutOnClipboard(WriteWav("clip" + std::to_string(c.mClipFrames) + ".wav", c.mClipFrames, 1,
                            [](int, int) { return 100.0f; }));
    TSample& sample = AddSample(1000, 1, 16, 44100, [](int, int) { return 50.0f; });
    sample.SetSelectionRange(TRange<int>{c.mSelection, c.mSelection});
    mpProcessor->MixPaste(1.0f, c.mMultiply);
    ASSERT_EQ(sample.FrameCount(), c.mFramesAfter);
    // The result is kept in 32 bits although the source has 16; the product of about 0.153 could
    // not be held on a grid of whole numbers.
    EXPECT_EQ(sample.Buffer()->BitDepth(), 32);
    const std::vector<float> data = Channel(0);
    // Compared exactly, so the expected product has to be written with the same order of float
    // operations as it is computed.
    EXPECT_EQ(data[size_t(c.mSelection)], c.mMixed);
    // The last frame where both overlap: 99 for a clip of 100 at the start, 999 for the one that
    // runs past the old end.
    EXPECT_EQ(data[size_t(std::min(c.mSelection + c.mClipFrames, 1000) - 1)], c.mMixed);
    if (c.mSelection > 0) {
      EXPECT_EQ(data[size_t(c.mSelection - 1)], 50.0f);
      EXPECT_EQ(data.back(), 100.0f);  // past the old end: the clipboard alone
    } else {
      // The first frame behind the clip keeps its own value.
      EXPECT_EQ(data[size_t(c.mClipFrames)], 50.0f);
    }
    EXPECT_EQ(LastStepName(), "Mix Paste");
  }
  // Checks the expected value of the second case itself, so that the formula in the table can be
  // read as a plain number.
  EXPECT_NEAR(100.0f * (1.0f / 32767.0f) * 50.0f, 0.1526f, 1e-4f);
}

TEST_F(SampleStructuralEditsTest, MixPasteWithoutClipboardOrDataSaysSo) {
  TClipboard::SetTextContent(TClipboard::SampleSlot(), TString());
  AddSample(100, 1);
  mpProcessor->MixPaste(1.0f, false);
  // An empty clipboard is reported at level 0, like the opening line, while a file that cannot be
  // loaded is an error at level 2.
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{
                "0: Mix Pasting Sample...",
                "0: Nothing to mix-paste (need a valid src file and a filled clipboard)."}));
  PutOnClipboard(mFolder + "missing.wav");
  mpProcessor->MixPaste(1.0f, false);
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].starts_with("2: Failed to load a temporary clipboard file (Error: "))
      << messages[1];
  // Neither attempt may leave a step behind, as neither changed anything.
  EXPECT_FALSE(mpSong->CanUndo());
}

// Every edit is one step; undo gives back the exact bytes, loop, markers
// and name, redo the exact result.
TEST_F(SampleStructuralEditsTest, UndoAndRedoGiveBackExactlyWhatThereWas) {
  struct TEdit {
    const char* mName;
    TAudioTypes::TChannelMixMode mChannel;
    std::function<void(TSampleProcessor&)> mRun;
  };
  const std::string clip =
      WriteWav("clip.wav", 300, 2, [](int c, int i) { return float((i * 31 + c) % 2000 - 1000); });
  // Turns an operation into something the table can hold next to the edits that need arguments of
  // their own.
  const auto kind = [](TSampleOperation operation) {
    return [operation](TSampleProcessor& processor) { processor.Process(operation); };
  };
  const TEdit edits[] = {
      {"delete", TAudioTypes::kChannelLeftAndRight, kind(kSampleDeleteSelection)},
      {"delete L", TAudioTypes::kChannelLeft, kind(kSampleDeleteSelection)},
      {"cut", TAudioTypes::kChannelLeftAndRight, kind(kSampleCut)},
      {"trim", TAudioTypes::kChannelLeftAndRight, kind(kSampleTrim)},
      {"trim R", TAudioTypes::kChannelRight, kind(kSampleTrim)},
      {"paste", TAudioTypes::kChannelLeftAndRight, kind(kSamplePaste)},
      {"paste R", TAudioTypes::kChannelRight, kind(kSamplePaste)},
      {"insert silence kind", TAudioTypes::kChannelLeftAndRight, kind(kSampleInsertSilence)},
      {"insert silence", TAudioTypes::kChannelLeftAndRight,
       [](TSampleProcessor& processor) { processor.InsertSilence(777); }},
      {"mix paste", TAudioTypes::kChannelLeftAndRight,
       [](TSampleProcessor& processor) { processor.MixPaste(0.5f, false); }},
  };
  // The whole table runs with the editor's own undo on and then off; bytes, markers and name must
  // come back either way.
  for (bool undoInEditor : {true, false}) {
    Prefs().mUndoInSampleEditor = undoInEditor;
    for (const TEdit& edit : edits) {
      // Mix paste snapshots only with the editor's undo on.
      if (!undoInEditor && std::string(edit.mName) == "mix paste") {
        continue;
      }
      SCOPED_TRACE(std::string(edit.mName) + (undoInEditor ? "" : ", editor undo off"));
      // The clip is copied afresh for each edit under the path on the clipboard, so whatever an
      // earlier edit did to the clipboard or its file, cut above all, does not reach this one.
      PutOnClipboard(mFolder + "on-clipboard.wav");
      ASSERT_TRUE(CopyFileOrDirectory(Text(clip), Text(mFolder + "on-clipboard.wav")));
      TSample& sample = Numbered(2000, 2);
      sample.Name() = Text("Loop");
      // The loop begins inside the selection of 500 to 999 and ends behind it, and the markers
      // stand before, inside and behind it, so the edits have something to carry over.
      SetLoop(sample, TRange<int>{800, 1500});
      // Markers make the snapshots even with the editor's undo off.
      for (unsigned position : {100u, 700u, 1200u}) {
        sample.SliceMarkers().Append(new TSampleSliceMarker(position));
      }
      mpSong->ClearUndoHistory();
      sample.SetSelectionRange(TRange<int>{500, 1000});
      sample.SetSelectedChannel(edit.mChannel);
      const std::vector<uint8_t> before = Bytes();
      const TRange<int> loopBefore = Loop(sample);
      const std::vector<unsigned> markersBefore = Markers(sample);
      edit.mRun(*mpProcessor);
      const std::vector<uint8_t> after = Bytes();
      const TRange<int> loopAfter = Loop(sample);
      const std::vector<unsigned> markersAfter = Markers(sample);
      const std::string nameAfter = Utf8(sample.Name().Value());
      // An edit that did nothing would pass all the undo checks below.
      ASSERT_NE(after, before);
      Undo();
      // The history was empty before the edit, so an empty one after a single undo shows that the
      // edit was one step.
      EXPECT_FALSE(mpSong->CanUndo());
      // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of bytes.
      EXPECT_TRUE(Bytes() == before);
      EXPECT_EQ(Markers(sample), markersBefore);
      EXPECT_EQ(Utf8(sample.Name().Value()), "Loop");
      // The loop is compared only while the editor's undo is on; with it off this test makes no
      // claim about the loop.
      if (undoInEditor) {
        EXPECT_EQ(Loop(sample), loopBefore);
      }
      Redo();
      EXPECT_TRUE(Bytes() == after);
      EXPECT_EQ(Markers(sample), markersAfter);
      EXPECT_EQ(Utf8(sample.Name().Value()), nameAfter);
      if (undoInEditor) {
        EXPECT_EQ(Loop(sample), loopAfter);
      }
      // A second undo shows that the redo left the stored state usable for going back again.
      Undo();
      EXPECT_TRUE(Bytes() == before);
    }
  }
  // Puts the shared preference back for the tests that follow.
  Prefs().mUndoInSampleEditor = true;
}

}  // namespace velmora
