/*
 * Drives the ReWire slave driver from the master's side, with a fake master that owns the shared
 * file and signals the events. A test creates the master, opens the driver through
 * StartAudioDevice or Reopen, waits for the slave to attach and only then requests blocks. The
 * slave's thread renders them through a recording player into the file, where the test reads
 * samples and flags back. Settings changes and the master's departure take a second path: they
 * wait as commands until the test, acting as the GUI role, calls ProcessCommands. Message boxes
 * are caught by a recorder that also supplies the answer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/RewireSlaveDriver.h"
#include "foundation/system/ProcessPipe.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

using namespace AudioTest;

class RewireSlaveDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mpPlayer = new TRecordingPlayer();
    Audio().SetAudioPlayer(mpPlayer.Get());
  }
  // Runs after a failed ASSERT too, so a test that breaks off early still stops its device. The
  // device stops before the player is taken away, as the slave's thread may still be rendering
  // through it.
  void TearDown() override {
    Audio().StopAudioDevice();
    Audio().SetAudioPlayer(nullptr);
  }
  TAudioIO& Audio() { return mScope.Audio(); }
  TRewireSlaveDriver& Driver() { return *Audio().RewireSlaveDriver(); }

  // Declared before the player, so it is destroyed after it; TearDown has by then removed the
  // player from the audio object.
  TAudioIOScope mScope;
  TPtr<TRecordingPlayer> mpPlayer;
};

TEST_F(RewireSlaveDriverTest, RendersTheRequestedFramesIntoTheActivePairs) {
  TFakeMaster master;
  EXPECT_TRUE(TRewireSlaveDriver::IsRewireMasterPresent());
  EXPECT_FALSE(TRewireSlaveDriver::IsOtherRewireSlaveConnected());
  // Samples already in the file stay where the player is silent.
  for (float& sample : master.File().mChannels[1][0]) sample = 0.25f;
  master.File().mPairActive[1] = 1;

  Audio().StartAudioDevice(kStartRewire);
  ASSERT_EQ(Audio().CurrentDriver(), &Driver());
  ASSERT_TRUE(Driver().IsRunning());
  // Without settings from the master the block size is the full 4096 frames, and no rate is told.
  EXPECT_EQ(mpPlayer->Calls(), (std::vector<std::string>{"outputs 32", "block 4096"}));
  ASSERT_TRUE(master.WaitForSlave());
  EXPECT_EQ(master.File().mSlaveAttached, 1);
  // The query goes by the attachment in the shared file, so this driver's own attachment counts as
  // well.
  EXPECT_TRUE(TRewireSlaveDriver::IsOtherRewireSlaveConnected());

  mpPlayer->mOutputValue = 16384.0f;
  mpPlayer->mActivePairs[0] = true;
  mpPlayer->mActivePairs[2] = true;
  // Requests are cut to 0..4096: 5000 gives 4096 frames and -7 gives none. A request for no frames
  // must still be completed, or the master would wait in vain.
  const struct {
    int32_t mRequest;
    int32_t mFrames;
  } requests[] = {{100, 100}, {5000, 4096}, {4096, 4096}, {-7, 0}, {0, 0}};
  for (const auto& request : requests) {
    // Clears the samples of the request before. Otherwise the check past the block's end would
    // find the old 0.5 when 0 frames follow 4096.
    std::memset(master.File().mChannels[0], 0, sizeof(master.File().mChannels[0]));
    ASSERT_TRUE(master.Request(request.mRequest)) << request.mRequest;
    EXPECT_EQ(mpPlayer->mLastFrames.load(), request.mFrames) << request.mRequest;
    // No settings from the master: no time information either.
    EXPECT_EQ(mpPlayer->mpLastInfo.load(), nullptr);
    const float* left = master.File().mChannels[0][0];
    const float* right = master.File().mChannels[0][1];
    if (request.mFrames > 0) {
      // The player works in the 16-bit range and the file in +-1: 16384 / 32768 = 0.5.
      EXPECT_EQ(left[0], 0.5f);
      EXPECT_EQ(right[request.mFrames - 1], 0.5f);
    }
    // At 4096 frames the channel is full, and the index would lie outside it.
    if (request.mFrames < TRewireSharedFile::kFramesPerChannel) {
      EXPECT_EQ(left[request.mFrames], 0.0f) << "written beyond the block";
    }
  }
  EXPECT_EQ(master.File().mPairActive[0], 1);
  // The test set this flag to 1 beforehand: the driver clears it for a silent pair but leaves the
  // pair's samples alone.
  EXPECT_EQ(master.File().mPairActive[1], 0);
  EXPECT_EQ(master.File().mChannels[1][0][0], 0.25f);
  EXPECT_EQ(master.File().mPairActive[2], 1);
  EXPECT_EQ(mpPlayer->mLastOutputPairs.load(), 32);
  EXPECT_EQ(mpPlayer->mLastInputPairs.load(), 0);

  // Full scale and beyond come out clamped to +-1.
  mpPlayer->mOutputValue = -40000.0f;
  ASSERT_TRUE(master.Request(10));
  EXPECT_EQ(master.File().mChannels[2][1][9], -1.0f);

  Audio().StopAudioDevice();
  EXPECT_EQ(master.File().mSlaveAttached, 0);
  EXPECT_FALSE(Driver().IsOpen());
}

TEST_F(RewireSlaveDriverTest, TheMastersSettingsAndTimeReachThePlayerWithinBounds) {
  TFakeMaster master;
  master.SetSettings(48000, 512);
  // The 44100 asked for here gives way to the master's 48000, as the checks below show.
  ASSERT_EQ(Driver().Reopen(44100), 0);
  Audio().InstallAudioPlayer(mpPlayer.Get());
  ASSERT_TRUE(master.WaitForSlave());
  EXPECT_EQ(Driver().SampleRate(), 48000);
  EXPECT_EQ(Driver().BlockSize(), 512);
  EXPECT_EQ(mpPlayer->SampleRate(), 48000);
  EXPECT_EQ(mpPlayer->BlockSize(), 512);

  ASSERT_TRUE(master.Request(1000));
  EXPECT_EQ(mpPlayer->mLastFrames.load(), 512);
  const TAudioTimeInfo* info = mpPlayer->mpLastInfo.load();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->mTempo, 133.0f);
  EXPECT_EQ(info->mSampleRate, 48000);

  // Later changes are told the player, by the GUI role; values from the
  // other process are bounded: a rate of 0 or less is ignored, block sizes
  // stay in 1..4096.
  mpPlayer->ClearCalls();
  // Traced for the second step: rate 0 is ignored, so 96000 stays; block size 99999 becomes 4096,
  // and the request for 8000 frames is cut to that. In the last two steps 0 and -3 both become 1,
  // so 10 requested frames give 1.
  const struct {
    int32_t mRate;
    int32_t mBlockSize;
    int32_t mRequest;
    int32_t mExpectedBlockSize;
  } steps[] = {{96000, 256, 1000, 256}, {0, 99999, 8000, 4096}, {-44100, 0, 10, 1}, {44100, -3, 10, 1}};
  for (const auto& step : steps) {
    master.SetSettings(step.mRate, step.mBlockSize);
    ASSERT_TRUE(master.Request(step.mRequest));
    EXPECT_EQ(mpPlayer->mLastFrames.load(), std::min(step.mRequest, step.mExpectedBlockSize));
  }
  // The blocks above were already rendered at the new sizes, yet the player has been told nothing:
  // that waits for ProcessCommands.
  EXPECT_TRUE(mpPlayer->Calls().empty());
  TThreadCommunicator::Instance()->ProcessCommands();
  // Only real changes are told, in order. The ignored rates leave no entry, and the last step's
  // block size of 1 equals the one before, so it adds just its rate.
  EXPECT_EQ(mpPlayer->Calls(), (std::vector<std::string>{"rate 96000", "block 256", "block 4096", "block 1",
                                                         "rate 44100"}));

  // A change still waiting for the GUI role when the driver opens again is
  // dropped: the opening told the player the master's settings already.
  master.SetSettings(32000, 128);
  // This request makes the slave notice 32000 and 128 and leave a command behind. Run after the
  // reopening, that command would overwrite 22050 and 64.
  ASSERT_TRUE(master.Request(10));
  master.SetSettings(22050, 64);
  ASSERT_EQ(Driver().Reopen(44100), 0);
  ASSERT_TRUE(master.WaitForSlave());
  TThreadCommunicator::Instance()->ProcessCommands();
  EXPECT_EQ(mpPlayer->SampleRate(), 22050);
  EXPECT_EQ(mpPlayer->BlockSize(), 64);
  // Closes while the master still exists: it is destroyed at the end of the body, before TearDown.
  Driver().Close();
}

TEST_F(RewireSlaveDriverTest, ALeavingMasterEndsTheThreadAndOffersToLeaveRewire) {
  for (const char* answer : {"No", "Yes"}) {
    TMessageRecorder messages(answer);
    TFakeMaster master;
    Audio().StartAudioDevice(kStartRewire);
    ASSERT_EQ(Audio().CurrentDriver(), &Driver());
    ASSERT_TRUE(master.WaitForSlave());

    // Cleared before the signal, so that the woken thread finds the master gone instead of serving
    // a normal request.
    master.File().mMasterActive = 0;
    master.mFillRequest.Signal();
    // The last request is still completed, so a master waiting for its block is not left hanging.
    ASSERT_TRUE(master.mFillCompleted.Wait(kSlaveWaitMs));
    ASSERT_TRUE(master.mConnect.Wait(kSlaveWaitMs));  // the slave detached
    EXPECT_EQ(master.File().mSlaveAttached, 0);
    // Still marked open until the GUI role's command closes it.
    EXPECT_TRUE(Driver().IsOpen());
    TThreadCommunicator::Instance()->ProcessCommands();
    ASSERT_EQ(messages.mBoxes.size(), 1u);
    EXPECT_EQ(messages.mBoxes[0].mCaption, "Audio is disabled");
    EXPECT_EQ(messages.mBoxes[0].mText,
              "The ReWire Master has shut down or disconnected Velmora Plexa.\nWould you like to disconnect "
              "Velmora Plexa from ReWire and use it as a standalone app?");
    EXPECT_EQ(messages.mBoxes[0].mIcon, "Icons/Dialog_ReWire.png");
    EXPECT_FALSE(Driver().IsOpen());
    if (std::string(answer) == "Yes") {
      // Back to the driver the preferences name.
      EXPECT_EQ(Audio().CurrentDriver(), Audio().Driver(0));
      EXPECT_TRUE(Audio().CurrentDriver()->IsRunning());
    } else {
      EXPECT_EQ(Audio().CurrentDriver(), &Driver());
    }
    // After "No" the slave driver is still the current one. Selecting another device type gives
    // the next pass a fresh start, and the second stop ends whatever that selection started.
    Audio().StopAudioDevice();
    Audio().SetActiveDeviceType(2);
    Audio().StopAudioDevice();
  }
}

TEST_F(RewireSlaveDriverTest, ABadConnectionIsRefusedWithItsMessageAndReleased) {
  const std::string retry = "\n\nPlease try closing and restarting the master application and Velmora Plexa.";
  const std::string start = "Failed to start the ReWire slave engine (Error: ";
  // One way for the connection to fail, with the message it must give. A size of 0 means that no
  // master is created; a stale event is one whose name the test takes before the driver can.
  struct TCase {
    const char* mWhat;
    int64_t mSize;
    int32_t mVersion;
    bool mConnectEvent;
    bool mStaleRequestEvent;
    bool mStaleCompletedEvent;
    std::string mText;
  };
  const TCase cases[] = {
      {"no file", 0, 5, true, false, false, start + "Failed to establish the connection)" + retry},
      {"one byte short", TRewireSharedFile::kBytes - 1, 5, true, false, false,
       start + "Failed to establish the connection)" + retry},
      {"version 4", TRewireSharedFile::kBytes, 4, true, false, false,
       start +
           "Version mismatch)\n\nThe ReWire master application's engine and this application are incompatible. "
           "Please try to reinstall Velmora Plexa."},
      {"no connect event", TRewireSharedFile::kBytes, 5, false, false, false,
       start + "Failed to communicate with the master application's engine)" + retry},
      {"request event taken", TRewireSharedFile::kBytes, 5, true, true, false,
       start + "Failed to communicate with the master application's engine - ErrorNo. 2)" + retry},
      {"completed event taken", TRewireSharedFile::kBytes, 5, true, false, true,
       start + "Failed to communicate with the master application's engine - ErrorNo. 3)" + retry},
  };
  for (const TCase& test : cases) {
    TMessageRecorder messages;
    std::unique_ptr<TFakeMaster> master;
    if (test.mSize > 0) {
      master = std::make_unique<TFakeMaster>(test.mSize, test.mVersion, test.mConnectEvent);
    }
    // Held until the end of the pass, so the names stay taken during Reopen and are free again for
    // the next case.
    TNamedEvent staleRequest;
    TNamedEvent staleCompleted;
    if (test.mStaleRequestEvent) {
      ASSERT_TRUE(staleRequest.Create(RewireConnectionNames().mFillRequestEvent));
    }
    if (test.mStaleCompletedEvent) {
      ASSERT_TRUE(staleCompleted.Create(RewireConnectionNames().mFillCompletedEvent));
    }
    // Only a bad file or version must make the master count as absent; the event cases are left
    // open here.
    if (test.mSize != TRewireSharedFile::kBytes || test.mVersion != 5) {
      EXPECT_FALSE(TRewireSlaveDriver::IsRewireMasterPresent()) << test.mWhat;
      EXPECT_FALSE(TRewireSlaveDriver::IsOtherRewireSlaveConnected()) << test.mWhat;
    }

    mpPlayer->ClearCalls();
    EXPECT_EQ(Driver().Reopen(44100), 1) << test.mWhat;
    EXPECT_FALSE(Driver().IsOpen());
    // A refused connection must not reach the player, not even with settings.
    EXPECT_TRUE(mpPlayer->Calls().empty()) << test.mWhat;
    ASSERT_EQ(messages.mBoxes.size(), 1u) << test.mWhat;
    EXPECT_EQ(messages.mBoxes[0].mText, test.mText) << test.mWhat;
    EXPECT_EQ(messages.mBoxes[0].mCaption, "ReWire Slave Connection failed");
    EXPECT_EQ(messages.mBoxes[0].mIcon, "Icons/Dialog_ReWire.png");
    EXPECT_EQ(messages.mBoxes[0].mKind, 2);
    // The driver's own events are gone again: a second master could use
    // the names.
    if (!test.mStaleRequestEvent) {
      // Creating the event works only if nobody holds its name. This matters most when the
      // completed event is taken: the request event was free then, and the driver must not keep
      // it.
      TNamedEvent probe;
      EXPECT_TRUE(probe.Create(RewireConnectionNames().mFillRequestEvent)) << test.mWhat;
    }
  }

  // After all that, a good master connects.
  TFakeMaster master;
  // The same driver object that was just refused six times opens now, so no failure may leave
  // state behind.
  EXPECT_EQ(Driver().Reopen(44100), 0);
  EXPECT_TRUE(master.WaitForSlave());
  Driver().Close();
}

TEST_F(RewireSlaveDriverTest, StartingOffersTheConnectionOnlyToAFreeMaster) {
  TFakeMaster master;
  {
    // Each block has its own recorder, so boxes are counted per start.
    TMessageRecorder messages("No");
    Audio().StartAudioDevice(kStartOfferingRewire);
    ASSERT_EQ(messages.mBoxes.size(), 1u);
    EXPECT_EQ(messages.mBoxes[0].mCaption, "Run as ReWire Slave?");
    EXPECT_EQ(messages.mBoxes[0].mText,
              "Velmora Plexa has detected a ReWire master application.\nWould you like to connect to this "
              "instance as ReWire slave?");
    EXPECT_EQ(Audio().CurrentDriver(), Audio().Driver(0));
    EXPECT_TRUE(Audio().CurrentDriver()->IsRunning());
    Audio().StopAudioDevice();
  }
  {
    TMessageRecorder messages("Yes");
    Audio().StartAudioDevice(kStartOfferingRewire);
    EXPECT_EQ(Audio().CurrentDriver(), &Driver());
    ASSERT_TRUE(master.WaitForSlave());
    Audio().StopAudioDevice();
  }
  {
    // Another slave holds the connection: nothing is offered.
    TMessageRecorder messages("Yes");
    Audio().SetActiveDeviceType(2);
    Audio().StopAudioDevice();
    // Set by hand, this flag stands in for a slave in another process.
    master.File().mSlaveAttached = 1;
    EXPECT_TRUE(TRewireSlaveDriver::IsOtherRewireSlaveConnected());
    // This mode connects without asking when the master is free. Here it must fall back to the
    // first driver, with neither a question nor an error box.
    Audio().StartAudioDevice(kStartRewire);
    EXPECT_TRUE(messages.mBoxes.empty());
    EXPECT_EQ(Audio().CurrentDriver(), Audio().Driver(0));
  }
}

}  // namespace

}  // namespace velmora
