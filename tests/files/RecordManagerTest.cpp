#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "audio_io/AudioIO.h"
#include "files/ZippedDocumentTestSupport.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/GlobalSongData.h"
#include "model/song/RecordManager.h"
#include "model/song/RecordTakeFeed.h"
#include "support/RealtimeProbe.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::FileThere;
using VelmoraTest::TDialogScript;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

namespace {

constexpr int kTakeFrames = 5000;

// A ramp through the engine's range on the left, its negation on the
// right; the first frames lie beyond what a take keeps.
struct TInputPair {
  std::vector<float> mLeft, mRight;
  explicit TInputPair(int frames) : mLeft(static_cast<size_t>(frames)), mRight(static_cast<size_t>(frames)) {
    for (int i = 0; i < frames; ++i) {
      mLeft[static_cast<size_t>(i)] = 40000.0f - 16.0f * static_cast<float>(i);
      mRight[static_cast<size_t>(i)] = -mLeft[static_cast<size_t>(i)];
    }
  }
};

int FilesIn(const std::string& folder) {
  const std::filesystem::directory_iterator files(folder);
  return static_cast<int>(std::distance(begin(files), end(files)));
}

float Clipped(float value) { return std::min(std::max(value, -32768.0f), 32767.0f); }

// Writes through the real access but fails every block once told to, or
// refuses to make files at all.
class TFailingFileAccess : public TSampleFileAccess {
 public:
  class TWriter : public TSampleFileWriter {
   public:
    explicit TWriter(TSampleFileWriter* inner) : mpInner(inner) {}
    int BlockSize() const override { return mpInner->BlockSize(); }
    void WriteFrames(const float* const* sources, int count, int frames) override {
      (void)sources, (void)count, (void)frames;
      throw TReadableException(TString(u"Disk full."));
    }
    void Close() override { mpInner->Close(); }

   private:
    TPtr<TSampleFileWriter> mpInner;
  };

  explicit TFailingFileAccess(bool openFails) : mpReal(InstalledSampleFileAccess()), mOpenFails(openFails) {
    InstallSampleFileAccess(this);
  }
  ~TFailingFileAccess() override { InstallSampleFileAccess(mpReal); }

  TPtr<TSampleFileReader> OpenForReading(const TString& path, TString& errorText) override {
    return mpReal->OpenForReading(path, errorText);
  }
  TPtr<TSampleFileWriter> OpenForWriting(const TString& path, const TSampleFileLayout& layout) override {
    if (mOpenFails) throw TReadableException(TString(u"No room."));
    return new TWriter(mpReal->OpenForWriting(path, layout).Get());
  }
  bool FlacAcceptsSampleRate(int rate) const override { return mpReal->FlacAcceptsSampleRate(rate); }

 private:
  TSampleFileAccess* mpReal;
  bool mOpenFails;
};

}  // namespace

// A song made while the plug-in's host driver runs at 48 kHz with two
// input pairs, its recording panel shown.
class RecordManagerTest : public ZippedDocumentTest {
 protected:
  RecordManagerTest() {
    SetAudioLayerMode(4);
    TAudioIO::Create(false);
    Host().SetNumInputPairs(2);
    Host().SetSampleRate(48000);
    TAudioIO::Instance()->StartAudioDevice(kStartPluginHost);
    MakeSong(0);
  }
  ~RecordManagerTest() override {
    mpSong = nullptr;
    TAudioIO::Instance()->Shutdown();
    TAudioIO::Destroy();
  }

  void MakeSong(int creationOptions) {
    mpSong = new TVelmoraSong(creationOptions);
    mpSong->SetNumberOfInstruments(1);
    Manager().SetDialogVisible(true);
  }
  TPluginHostSlaveDriver& Host() { return *TAudioIO::Instance()->PluginHostSlaveDriver(); }
  TRecordManager& Manager() const { return *mpSong->RecordManager(); }
  TPlayerPrefs& Prefs() const { return *TPlayerPrefs::Instance(); }

  // Opens a take and sends it as the player would: start, the frames, and
  // with `finish` the end; the GUI role then runs what arrived.
  TPtr<TRecordTakeFeed> Record(const TInputPair& input, bool finish) {
    Manager().CreateTemporarySampleFile();
    TPtr<TRecordTakeFeed> feed(new TRecordTakeFeed(Manager()));
    feed->PostStarted(true);
    feed->PostFrames(input.mLeft.data(), input.mRight.data(), static_cast<int>(input.mLeft.size()));
    if (finish) feed->PostStarted(false);
    ProcessPendingCommands();
    return feed;
  }
  void WaitForLoad() {
    WaitFor([this] { return !Handler().IsLoadingSample(); });
    ProcessPendingCommands();
  }
  std::string UndoName() const { return mpSong->CanUndo() ? Utf8(mpSong->UndoChain()->UndoName()) : ""; }
};

TEST_F(RecordManagerTest, TakesAreFloatWavFilesOfTheChosenChannelsAtTheDriversRate) {
  struct TCase {
    TAudioTypes::TChannelMixMode mMode;
    int mChannels;
    bool mRightFirst;
  };
  const TInputPair input(kTakeFrames);
  for (const TCase& test : {TCase{TAudioTypes::kChannelLeft, 1, false}, TCase{TAudioTypes::kChannelRight, 1, true},
                            TCase{TAudioTypes::kChannelLeftAndRight, 2, false}}) {
    SCOPED_TRACE(test.mMode);
    Prefs().mRecordInputChannelMode.SetEnumValue(test.mMode);
    Record(input, false);
    ASSERT_TRUE(Manager().IsRecording());
    EXPECT_EQ(Manager().RecordedFramesObservable().Value(), kTakeFrames);
    // Two blocks of the feed.
    EXPECT_EQ(Manager().LastBlockNumber(), 1);
    const std::string path = Utf8(Manager().TakeFilePath());
    Manager().FinishRecording(false);
    ASSERT_TRUE(FileThere(path));

    TString error;
    TPtr<TSampleFileReader> reader = InstalledSampleFileAccess()->OpenForReading(Text(path), error);
    ASSERT_TRUE(reader) << Utf8(error);
    EXPECT_EQ(reader->NumChannels(), test.mChannels);
    EXPECT_EQ(reader->SampleRate(), 48000);
    EXPECT_EQ(reader->BitsPerSample(), 32);
    ASSERT_EQ(reader->NumFrames(), kTakeFrames);
    std::vector<float> left(kTakeFrames), right(kTakeFrames);
    float* targets[2] = {left.data(), right.data()};
    ASSERT_EQ(reader->ReadFrames(targets, test.mChannels, kTakeFrames), kTakeFrames);
    const std::vector<float>& first = test.mRightFirst ? input.mRight : input.mLeft;
    for (int i : {0, 1000, kTakeFrames - 1}) {
      EXPECT_NEAR(left[size_t(i)], Clipped(first[size_t(i)]), 0.01f) << i;
      if (test.mChannels == 2) {
        EXPECT_NEAR(right[size_t(i)], Clipped(input.mRight[size_t(i)]), 0.01f) << i;
      }
    }

    std::string info;
    if (ZipTest::RunTool({"sox", "--i", path}, "", &info) == 0) {
      EXPECT_NE(info.find("32-bit Floating Point PCM"), std::string::npos) << info;
      EXPECT_NE(info.find("Channels       : " + std::to_string(test.mChannels)), std::string::npos) << info;
      EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
    }
  }
}

TEST_F(RecordManagerTest, AFinishedTakeLoadsIntoTheSelectedSampleAsOneStep) {
  TDialogScript dialogs;
  mpSong->ClearUndoHistory();
  const TInputPair input(kTakeFrames);
  Record(input, true);
  WaitForLoad();
  EXPECT_FALSE(Manager().IsRecording() && Manager().StartedObservable().Value());
  ASSERT_EQ(Instrument().SampleGenerator().SampleCount(), 1);
  TSample& sample = *Instrument().SampleGenerator().Sample(0);
  EXPECT_TRUE(sample.HasSampleData());
  EXPECT_EQ(sample.FrameCount(), kTakeFrames);
  EXPECT_EQ(Utf8(sample.Name()), "Recorded Sample 01");
  EXPECT_EQ(Utf8(Instrument().Name()), "Recorded Sample 01");
  EXPECT_EQ(mpSong->GlobalSongData()->RecordSampleNameCounter().Value(), 1);
  EXPECT_EQ(UndoName(), "Load Recorded Sample");
  EXPECT_EQ(mpSong->UndoChain()->Count(), 1);
  EXPECT_TRUE(dialogs.mShown.empty());
  EXPECT_TRUE(Errors().empty());

  // The next take into the same instrument renames nothing.
  Manager().ResetState();
  Record(TInputPair(300), true);
  WaitForLoad();
  EXPECT_EQ(Instrument().SampleGenerator().SampleCount(), 1);
  EXPECT_EQ(sample.FrameCount(), 300);
  EXPECT_EQ(Utf8(sample.Name()), "Recorded Sample 01");
  EXPECT_EQ(mpSong->GlobalSongData()->RecordSampleNameCounter().Value(), 1);

  mpSong->Undo();
  mpSong->Undo();
  EXPECT_EQ(Instrument().SampleGenerator().SampleCount(), 0);
  EXPECT_EQ(Utf8(Instrument().Name()), "");
  EXPECT_EQ(mpSong->GlobalSongData()->RecordSampleNameCounter().Value(), 0);
}

// Input the player had to drop (the GUI role fell behind and every block
// of the feed was in use) is silence in the take, inside it or at its end:
// the take loads with what was captured at its own time, and the loss is
// told as a warning.
TEST_F(RecordManagerTest, ATakeThatLostInputLoadsWithSilenceInTheGap) {
  struct TCase {
    const char* mName;
    int mBefore;  // frames posted before the gap
    int mLost;
    int mAfter;  // frames posted after it
  };
  const TInputPair input(4000);
  for (const TCase& test : {TCase{"inside", 2000, 1000, 1000}, TCase{"at the end", 2000, 500, 0}}) {
    SCOPED_TRACE(test.mName);
    mMessages.mMessages.clear();
    Manager().ResetState();
    Manager().CreateTemporarySampleFile();
    // Two blocks: the frames before the gap take both until the GUI role
    // runs.
    TPtr<TRecordTakeFeed> feed(new TRecordTakeFeed(Manager(), 2, test.mBefore / 2));
    feed->PostStarted(true);
    ASSERT_TRUE(feed->PostFrames(input.mLeft.data(), input.mRight.data(), test.mBefore));
    EXPECT_FALSE(feed->PostFrames(input.mLeft.data() + test.mBefore, input.mRight.data() + test.mBefore, test.mLost));
    ProcessPendingCommands();
    const int resumed = test.mBefore + test.mLost;
    if (test.mAfter > 0) {
      ASSERT_TRUE(feed->PostFrames(input.mLeft.data() + resumed, input.mRight.data() + resumed, test.mAfter));
    }
    feed->PostStarted(false);
    ProcessPendingCommands();
    WaitForLoad();

    EXPECT_EQ(Manager().LostFrames(), test.mLost);
    ASSERT_FALSE(mMessages.mMessages.empty());
    EXPECT_EQ(mMessages.mMessages.front(), "1: The recording lost " + std::to_string(test.mLost) +
                                               " frames of input because the system could not keep up. Silence "
                                               "stands in for them in the recorded sample.");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(UndoName(), "Load Recorded Sample");
    TSample& sample = *Instrument().SampleGenerator().Sample(0);
    ASSERT_EQ(sample.FrameCount(), resumed + test.mAfter);
    const float* left = sample.Buffer()->ChannelData(0);
    for (int i = 0; i < resumed + test.mAfter; ++i) {
      const bool lost = i >= test.mBefore && i < resumed;
      const float expected = lost ? 0.0f : Clipped(input.mLeft[size_t(i)]);
      ASSERT_NEAR(left[i], expected, 0.01f) << i;
    }
  }
}

// A sliced instrument takes the take into its first sample; an instrument
// that holds data keeps its name while the sample is named.
TEST_F(RecordManagerTest, ASlicedInstrumentRecordsIntoItsFirstSample) {
  Instrument().Name() = Text("Loops");
  TSample& loop = AddSample(Instrument(), "Loop", 400);
  loop.SetSliced(true);
  TSample& other = AddSample(Instrument(), "Other", 100);
  Instrument().SampleGenerator().SetSelectedSampleIndex(1);
  Record(TInputPair(700), true);
  WaitForLoad();
  EXPECT_EQ(loop.FrameCount(), 700);
  EXPECT_EQ(other.FrameCount(), 100);
  EXPECT_EQ(Utf8(loop.Name()), "Recorded Sample 01");
  EXPECT_EQ(Utf8(other.Name()), "Other");
  EXPECT_EQ(Utf8(Instrument().Name()), "Loops");
}

TEST_F(RecordManagerTest, StoppingDeletesTheTakeAndIgnoresWhatArrivesLater) {
  EXPECT_TRUE(Manager().CanToggleRecording());
  const TInputPair input(1000);
  Manager().CreateTemporarySampleFile();
  // Requested, not yet started.
  EXPECT_FALSE(Manager().CanToggleRecording());
  TPtr<TRecordTakeFeed> feed(new TRecordTakeFeed(Manager()));
  feed->PostStarted(true);
  feed->PostFrames(input.mLeft.data(), input.mRight.data(), 1000);
  ProcessPendingCommands();
  // The take is written under a pending name in the song's folder of
  // temporary files until it is closed.
  const std::string folder = Utf8(ExtractDirectory(Manager().TakeFilePath()).Path());
  ASSERT_EQ(FilesIn(folder), 1);
  EXPECT_TRUE(Manager().CanToggleRecording());

  // Closing the panel stops the take and deletes its file.
  Manager().SetDialogVisible(false);
  EXPECT_EQ(FilesIn(folder), 0);
  EXPECT_FALSE(Manager().IsRecording());
  EXPECT_TRUE(Manager().AbortingObservable().Value());
  EXPECT_FALSE(Manager().CanToggleRecording());

  // Blocks and the finish notice of the stopped take change nothing.
  feed->PostFrames(input.mLeft.data(), input.mRight.data(), 1000);
  feed->PostStarted(false);
  ProcessPendingCommands();
  EXPECT_EQ(Manager().RecordedFramesObservable().Value(), 1000);
  EXPECT_EQ(Instrument().SampleGenerator().SampleCount(), 0);
  Manager().ResetState();
  EXPECT_FALSE(Manager().AbortingObservable().Value());
}

// A stop soon after the request: the start notice still on its way runs
// while the stop drains the Audio role's commands, and leaves the take
// stopped, so that the panel is ready again.
TEST_F(RecordManagerTest, AStartNoticeThatAStopDrainsStartsNothing) {
  Manager().CreateTemporarySampleFile();
  TPtr<TRecordTakeFeed> feed(new TRecordTakeFeed(Manager()));
  feed->PostStarted(true);
  Manager().StopRecording();
  EXPECT_FALSE(Manager().StartedObservable().Value());
  EXPECT_FALSE(Manager().IsRecording());
  EXPECT_TRUE(Manager().CanToggleRecording());
  EXPECT_TRUE(Manager().TakeFilePath().IsEmpty());
  // The next take starts as usual.
  Manager().CreateTemporarySampleFile();
  TPtr<TRecordTakeFeed> next(new TRecordTakeFeed(Manager()));
  next->PostStarted(true);
  ProcessPendingCommands();
  EXPECT_TRUE(Manager().StartedObservable().Value());
  Manager().StopRecording();
}

TEST_F(RecordManagerTest, FailuresReportAndOfferACopyOfTheTake) {
  const TInputPair input(500);
  {
    // A take file that can't be made.
    TFailingFileAccess access(true);
    Manager().CreateTemporarySampleFile();
    EXPECT_FALSE(Manager().IsRecording());
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"2: Failed to create a temporary sample file. Recording was aborted."});
  }
  mMessages.mMessages.clear();
  {
    // A block that can't be written: the take stops, and on yes moves.
    TFailingFileAccess access(false);
    TDialogScript dialogs;
    dialogs.mAnswers = {"Yes"};
    dialogs.mChosenPaths = {mFolder + "Moved.wav"};
    Manager().CreateTemporarySampleFile();
    const std::string path = Utf8(Manager().TakeFilePath());
    TPtr<TRecordTakeFeed> feed(new TRecordTakeFeed(Manager()));
    feed->PostFrames(input.mLeft.data(), input.mRight.data(), 500);
    ProcessPendingCommands();
    EXPECT_FALSE(Manager().IsRecording());
    EXPECT_TRUE(FileThere(mFolder + "Moved.wav"));
    EXPECT_FALSE(FileThere(path));
    ASSERT_EQ(dialogs.mShown.size(), 2u);
    EXPECT_EQ(dialogs.mShown[0].rfind("Backup recorded sample: Failed to write the recorded sample to disk.", 0), 0u)
        << dialogs.mShown[0];
    EXPECT_EQ(dialogs.mShown[1], "save: Make a copy of the recorded sample");
  }
  {
    // A load that can't be queued keeps the take and copies it on yes.
    TInstrumentFileHandler* pLink = InstrumentFileHandler();
    SetInstrumentFileHandler(nullptr);
    TDialogScript dialogs;
    dialogs.mAnswers = {"Yes"};
    dialogs.mChosenPaths = {mFolder + "Copy.wav"};
    Manager().ResetState();
    TPtr<TRecordTakeFeed> feed = Record(input, false);
    const std::string path = Utf8(Manager().TakeFilePath());
    feed->PostStarted(false);
    ProcessPendingCommands();
    SetInstrumentFileHandler(pLink);
    EXPECT_TRUE(FileThere(mFolder + "Copy.wav"));
    EXPECT_TRUE(FileThere(path));
    EXPECT_EQ(Errors(), std::vector<std::string>{"2: Failed to load the recorded sample. Probably you are running "
                                                 "out of free memory."});
    ASSERT_FALSE(dialogs.mShown.empty());
    EXPECT_EQ(dialogs.mShown[0].rfind("Backup recorded sample: Loading the recorded sample failed.", 0), 0u)
        << dialogs.mShown[0];
  }
}

// With a new instrument per take and the song's instruments all taken, the
// take is not loaded and the copy is offered.
TEST_F(RecordManagerTest, ANewInstrumentPerTakeNeedsAFreeSlot) {
  MakeSong(TVelmoraSong::kTrackRouting);
  Prefs().mRecordCreateNewInstrument = true;
  mpSong->SetNumberOfInstruments(TVelmoraSong::kMaxInstruments);
  const int last = TVelmoraSong::kMaxInstruments - 1;
  AddSample(Instrument(last), "Kick");
  mpSong->SetSelectedInstrumentIndex(last);
  TDialogScript dialogs;
  Record(TInputPair(200), true);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"2: No more free instrument slots available. Please delete an instrument first!"});
  ASSERT_EQ(dialogs.mShown.size(), 1u);
  EXPECT_EQ(dialogs.mShown[0].rfind("Backup recorded sample: Loading the recorded sample failed.", 0), 0u);
  EXPECT_EQ(Instrument(last).SampleGenerator().SampleCount(), 1);
  EXPECT_TRUE(FileThere(Utf8(Manager().TakeFilePath())));

  // A free instrument takes the take.
  mMessages.mMessages.clear();
  mpSong->SetSelectedInstrumentIndex(0);
  Manager().ResetState();
  Record(TInputPair(200), true);
  WaitForLoad();
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(mpSong->SelectedInstrumentIndex(), 0);
  EXPECT_TRUE(Instrument(0).SampleGenerator().Sample(0)->HasSampleData());
}

TEST_F(RecordManagerTest, TheInputChannelFollowsTheAudioDevice) {
  struct TCase {
    int mPairsBefore, mChosen, mPairsAfter, mExpected;
  };
  for (const TCase& test : {TCase{4, 3, 2, 1}, TCase{4, 1, 2, 1}, TCase{1, -1, 2, 0}, TCase{3, 2, 1, 0}}) {
    SCOPED_TRACE(test.mChosen);
    Host().SetNumInputPairs(test.mPairsBefore);
    Prefs().mRecordInputChannel = test.mChosen;
    Host().SetNumInputPairs(test.mPairsAfter);
    EXPECT_EQ(Prefs().mRecordInputChannel.Value(), test.mExpected);
  }
  // A change stops a started take; without a running driver there is no
  // channel.
  Record(TInputPair(100), false);
  Manager().StartedObservable() = true;
  const std::string path = Utf8(Manager().TakeFilePath());
  TAudioIO::Instance()->StopAudioDevice();
  EXPECT_FALSE(Manager().IsRecording());
  EXPECT_FALSE(FileThere(path));
  EXPECT_EQ(Prefs().mRecordInputChannel.Value(), -1);
  TAudioIO::Instance()->StartAudioDevice(kStartPluginHost);
  EXPECT_EQ(Prefs().mRecordInputChannel.Value(), 0);
}

TEST_F(RecordManagerTest, CapturingInTheAudioRoleAllocatesNothingAndTakesNoLock) {
  Manager().CreateTemporarySampleFile();
  TPtr<TRecordTakeFeed> feed(new TRecordTakeFeed(Manager()));
  const TInputPair input(kTakeFrames);
  const int32_t instance = CurrentInstanceIndex();
  bool posted = false;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    probe.Begin();
    posted = feed->PostStarted(true);
    for (int i = 0; i < 3; ++i) {
      posted = feed->PostFrames(input.mLeft.data(), input.mRight.data(), kTakeFrames) && posted;
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  EXPECT_TRUE(posted);
  ProcessPendingCommands();
  EXPECT_TRUE(Manager().StartedObservable().Value());
  EXPECT_EQ(Manager().RecordedFramesObservable().Value(), 3 * kTakeFrames);
  EXPECT_EQ(Manager().LastBlockNumber(), 5);

  // With every block still on its way, frames are dropped, not waited for.
  TPtr<TRecordTakeFeed> small(new TRecordTakeFeed(Manager(), 2, 100));
  EXPECT_FALSE(small->PostFrames(input.mLeft.data(), input.mRight.data(), 250));
  EXPECT_EQ(small->DroppedFrames(), 50);
  ProcessPendingCommands();
  const int framesBefore = Manager().RecordedFramesObservable().Value();
  EXPECT_TRUE(small->PostFrames(input.mLeft.data(), input.mRight.data(), 200));
  ProcessPendingCommands();
  // The dropped frames went in as silence before the next block.
  EXPECT_EQ(Manager().RecordedFramesObservable().Value(), framesBefore + 50 + 200);
}

}  // namespace velmora
