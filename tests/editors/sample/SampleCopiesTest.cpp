/*
 * Checks the commands that copy a sample's selected frames to the clipboard, into a new sample or
 * into a new instrument, and how a paste affects the number of instruments. Commands run through
 * the processor's Process, and the results are read from the clipboard's WAV file, the song, the
 * undo history and the messages. The stereo sources give frame i of channel c the value i + 1000 *
 * c, so a copied range shows which frames and channel it came from. Copies into the song can be
 * undone; a copy to the clipboard leaves no undo step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "files/audio/AudioFile.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/File.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/PlexaSong.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class SampleCopiesTest : public SampleEditorTest {
 protected:
  TInstrumentSampleGenerator& Generator() const { return Instrument().SampleGenerator(); }
  // The frames of a WAV file, channel by channel.
  static std::vector<std::vector<float>> ReadWav(const TString& path) {
    TString errorText;
    const TPtr<TAudioFile> pFile = OpenAudioFile(path, errorText);
    // A helper that returns a value cannot use ASSERT, so it records the failure and then returns
    // no channels.
    EXPECT_TRUE(pFile) << Utf8(errorText);
    if (!pFile) {
      return {};
    }
    const int channels = pFile->NumChannels();
    const int frames = int(pFile->NumFrames());
    // The vectors get their full size first, as the reader writes through raw pointers into them;
    // resizing them after that could leave the pointers dangling.
    std::vector<std::vector<float>> data(size_t(channels),
                                         std::vector<float>(size_t(frames), 0.0f));
    TAudioChannels targets(channels);
    for (int c = 0; c < channels; ++c) {
      targets[c] = data[size_t(c)].data();
    }
    EXPECT_EQ(pFile->Stream()->ReadFramesConverted(targets, frames), frames);
    return data;
  }
  // What a copy of frames first to last - 1 must hold: Values(10, 40, 1) is 1010 to 1039, 30
  // values.
  static std::vector<float> Values(int first, int last, int channel) {
    std::vector<float> values;
    for (int i = first; i < last; ++i) {
      values.push_back(float(i + 1000 * channel));
    }
    return values;
  }
  // Makes the song the plug-in's, with one instrument.
  void UsePluginSong() {
    // The processor is built on a song, so it goes before that song is replaced, and another is
    // made for the new song.
    mpProcessor = nullptr;
    mpSong = new TPlexaSong();
    mpSong->SetNumberOfInstruments(1);
    mpProcessor = new TSampleProcessor(mpSong.Get(), nullptr);
  }
};

TEST_F(SampleCopiesTest, CopyingTheRightChannelPutsAMonoWavOfItOnTheClipboard) {
  TSample& sample = AddSample(100, 2, 16, 44100, [](int c, int i) { return float(i + 1000 * c); });
  sample.SetSelectionRange(TRange<int>{10, 40});
  sample.SetSelectedChannel(TAudioTypes::kChannelRight);
  mpProcessor->Process(kSampleCopy);
  // Kept to check at the end that the next copy deletes this file.
  const TString path = TClipboard::GetFilePath(TClipboard::SampleSlot());
  EXPECT_TRUE(Utf8(path).ends_with(".wav")) << Utf8(path);
  EXPECT_EQ(ReadWav(path), (std::vector<std::vector<float>>{Values(10, 40, 1)}));
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"0: Copying...", "0: Done."}));
  EXPECT_FALSE(mpSong->CanUndo());

  // The next copy replaces the file, and the old one goes.
  sample.SetSelectedChannel(TAudioTypes::kChannelLeftAndRight);
  mpProcessor->Process(kSampleCopy);
  EXPECT_EQ(ReadWav(TClipboard::GetFilePath(TClipboard::SampleSlot())),
            (std::vector<std::vector<float>>{Values(10, 40, 0), Values(10, 40, 1)}));
  EXPECT_FALSE(TFile(path).Exists());
}

TEST_F(SampleCopiesTest, CopyingASampleWithoutFramesLeavesTheClipboardAlone) {
  const std::string clip = WriteWav("clip.wav", 10, 1, [](int, int i) { return float(i); });
  PutOnClipboard(clip);
  // The inserted sample gets no data. The messages are those of a normal copy, so only the
  // unchanged clipboard path shows that nothing was put there.
  Generator().InsertSample(0, false, false, 0);
  Generator().SetSelectedSampleIndex(0);
  TakeMessages();
  mpProcessor->Process(kSampleCopy);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"0: Copying...", "0: Done."}));
  EXPECT_EQ(Utf8(TClipboard::GetFilePath(TClipboard::SampleSlot())), clip);
}

// A copy whose file cannot be made says why and leaves the clipboard's
// file in place; a plain file where the folder should be refuses even a
// root user's new file.
TEST_F(SampleCopiesTest, ACopyThatCannotWriteItsFileSaysWhyAndKeepsTheClipboard) {
  const std::string clip = WriteWav("clip.wav", 10, 1, [](int, int i) { return float(i); });
  PutOnClipboard(clip);
  const std::string notAFolder = WriteWav("not-a-folder.wav", 1, 1, [](int, int) { return 0.0f; });
  mpProcessor->SetClipboardFolder(Text(notAFolder));
  TSample& sample = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
  sample.SetSelectionRange(TRange<int>{10, 40});
  TakeMessages();
  mpProcessor->Process(kSampleCopy);
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "0: Copying...");
  EXPECT_TRUE(messages[1].starts_with(
      "2: Failed to copy the sample selection into the clipboard (Not a directory"))
      << messages[1];
  // The closing message follows a failure too, so it does not tell whether the copy was made.
  EXPECT_EQ(messages[2], "0: Done.");
  EXPECT_EQ(Utf8(TClipboard::GetFilePath(TClipboard::SampleSlot())), clip);
  EXPECT_EQ(ReadWav(Text(clip)).front().size(), 10u);
}

TEST_F(SampleCopiesTest, CopyNamesDropTrailingDigitsAndBlanksAndCount) {
  struct TCase {
    const char* mSource;
    int mCounter;
    const char* mName;
  };
  // Digits and blanks are cut from the end, "#" goes in front, and the counter plus one follows
  // with at least two digits: "Kick 07" becomes "Kick" and, with counter 4, "#Kick 05". A source
  // of digits alone leaves nothing to keep, which gives "# 01", and past 99 the number grows to
  // three digits.
  const TCase cases[] = {
      {"Kick 07", 4, "#Kick 05"}, {"Loop 12 ", 0, "#Loop 01"}, {"Loop 12 ", 1, "#Loop 02"},
      {"123", 0, "# 01"},         {"", 99, "# 100"},           {"Snare", 0, "#Snare 01"},
  };
  for (const TCase& c : cases) {
    TObservableBaseType<int> counter{c.mCounter};
    EXPECT_EQ(Utf8(CopyNameFor(Text(c.mSource), counter)), c.mName) << c.mSource;
    // The call itself advances the counter, so callers must not add to it again.
    EXPECT_EQ(counter.Value(), c.mCounter + 1);
  }
}

TEST_F(SampleCopiesTest, CopyIntoANewSampleFillsTheEmptySlotAfterTheSelectedOne) {
  TSample& source = AddSample(100, 2, 16, 44100, [](int c, int i) { return float(i + 1000 * c); });
  source.Name() = Text("Kick 07");
  // Adds an empty sample at index 1, and a third one with 50 frames follows. The count is still 3
  // after the copy, so the copy fills the empty slot and inserts none.
  Generator().InsertSample(1, false, false, 0);
  AddSample(50, 1);
  Generator().SetSelectedSampleIndex(0);
  Instrument().CopyIntoNewSampleNameCounter() = 4;
  mpSong->ClearUndoHistory();
  source.SetSelectionRange(TRange<int>{20, 60});
  mpProcessor->Process(kSampleCopyIntoNewSample);
  ASSERT_EQ(Generator().SampleCount(), 3);
  TSample& copy = *Generator().Sample(1);
  ASSERT_EQ(copy.FrameCount(), 40);
  EXPECT_EQ(std::vector<float>(copy.Buffer()->ChannelData(1), copy.Buffer()->ChannelData(1) + 40),
            Values(20, 60, 1));
  EXPECT_EQ(Utf8(copy.Name().Value()), "#Kick 05");
  EXPECT_EQ(Instrument().CopyIntoNewSampleNameCounter().Value(), 5);
  // The loop end is the copy's own length, 40, not the source's 100 or the range's end, 60.
  EXPECT_EQ(copy.LoopEnd().Value(), 40u);
  EXPECT_EQ(copy.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kOff);
  EXPECT_TRUE(Utf8(copy.FileName().Value()).find("TempSampleRef") != std::string::npos);
  EXPECT_EQ(LastStepName(), "Copy into New Sample");
  Undo();
  // Undo empties the slot, which was there before the copy, and takes the counter back, so the
  // next copy gets the same number again.
  EXPECT_FALSE(copy.HasSampleData());
  EXPECT_EQ(Instrument().CopyIntoNewSampleNameCounter().Value(), 4);
}

TEST_F(SampleCopiesTest, CopyIntoANewInstrumentUsesTheNextEmptyOneAndKeepsOneEmptyBehind) {
  mpSong->SetNumberOfInstruments(2);
  // The new instrument is named after the source instrument without its digit: "Drums 2" gives
  // "#Drums 01". The sample inside keeps its own name, "Kick".
  Instrument().Name() = Text("Drums 2");
  TSample& source = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
  source.Name() = Text("Kick");
  source.SetSelectionRange(TRange<int>{0, 30});
  mpProcessor->Process(kSampleCopyIntoNewInstrument);
  // The copy takes the second instrument, which was the last empty one, so a third is appended.
  ASSERT_EQ(mpSong->InstrumentCount(), 3);
  auto& target = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1));
  EXPECT_EQ(Utf8(target.Name().Value()), "#Drums 01");
  ASSERT_EQ(target.SampleGenerator().SampleCount(), 1);
  TSample& copy = *target.SampleGenerator().Sample(0);
  EXPECT_EQ(Utf8(copy.Name().Value()), "Kick");
  ASSERT_EQ(copy.FrameCount(), 30);
  EXPECT_EQ(std::vector<float>(copy.Buffer()->ChannelData(0), copy.Buffer()->ChannelData(0) + 30),
            Values(0, 30, 0));
  EXPECT_EQ(LastStepName(), "Copy into New Instrument");
  Undo();
  EXPECT_EQ(mpSong->InstrumentCount(), 2);
  EXPECT_EQ(Instrument().CopyIntoNewInstrumentNameCounter().Value(), 0);
}

// With all instruments of a full song playing something there is no room
// for the copy: the song, the source and the undo history stay as they were.
TEST_F(SampleCopiesTest, CopyIntoANewInstrumentWithEveryInstrumentUsedShowsNoRoom) {
  mpSong->SetNumberOfInstruments(TVelmoraSong::kMaxInstruments);
  ASSERT_EQ(mpSong->InstrumentCount(), TVelmoraSong::kMaxInstruments);
  // Starts at 1 because AddSample gives instrument 0 its sample further down. One frame is enough
  // for an instrument to count as used.
  for (int i = 1; i < mpSong->InstrumentCount(); ++i) {
    TInstrumentSampleGenerator& generator =
        static_cast<TVelmoraInstrument&>(*mpSong->Instrument(i)).SampleGenerator();
    ASSERT_TRUE(generator.InsertSample(0, false, false, 0)->CreateSampleData(1, 1, 16, 44100));
  }
  TSample& source = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
  source.SetSelectionRange(TRange<int>{0, 30});
  const std::vector<uint8_t> bytes = Bytes();
  mpProcessor->Process(kSampleCopyIntoNewInstrument);
  // Here the command ends with the failure, without a closing message, and the name counter stays
  // at 0.
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{
                "0: Copying into New Instrument...",
                "2: No more free instrument slot available. Please delete an instrument!"}));
  EXPECT_EQ(mpSong->InstrumentCount(), TVelmoraSong::kMaxInstruments);
  EXPECT_EQ(Instrument().CopyIntoNewInstrumentNameCounter().Value(), 0);
  EXPECT_EQ(Generator().SampleCount(), 1);
  EXPECT_EQ(Bytes(), bytes);
  EXPECT_FALSE(mpSong->CanUndo());
}

// The plug-in saves one instrument: a copy into another or an instrument
// appended by a paste would be lost with it.
TEST_F(SampleCopiesTest, ThePluginSongTakesNoSecondInstrument) {
  UsePluginSong();
  TSample& source = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
  EXPECT_FALSE(mpProcessor->IsAvailable(kSampleCopyIntoNewInstrument));
  EXPECT_TRUE(mpProcessor->IsAvailable(kSampleCopyIntoNewSample));
  // Process refuses the command by itself as well, without any message, so a caller that skips
  // IsAvailable adds no instrument either.
  mpProcessor->Process(kSampleCopyIntoNewInstrument);
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(TakeMessages(), std::vector<std::string>());

  PutOnClipboard(WriteWav("clip.wav", 20, 1, [](int, int i) { return float(i); }));
  // Without a selection the paste replaces the whole sample: 100 frames become the clip's 20.
  source.SetSelectionRange(TRange<int>{-1, -1});
  mpProcessor->Process(kSamplePaste);
  EXPECT_EQ(source.FrameCount(), 20);
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
}

TEST_F(SampleCopiesTest, ASongOfSeveralInstrumentsTakesTheCopyAndThePastesInstrument) {
  EXPECT_TRUE(mpProcessor->IsAvailable(kSampleCopyIntoNewInstrument));
  TSample& source = AddSample(100, 1, 16, 44100, [](int, int i) { return float(i); });
  PutOnClipboard(WriteWav("clip.wav", 20, 1, [](int, int i) { return float(i); }));
  source.SetSelectionRange(TRange<int>{-1, -1});
  mpProcessor->Process(kSamplePaste);
  EXPECT_EQ(source.FrameCount(), 20);
  // The same paste leaves the plug-in's song at one instrument; here the song ends with a second
  // one.
  EXPECT_EQ(mpSong->InstrumentCount(), 2);
}

}  // namespace velmora
