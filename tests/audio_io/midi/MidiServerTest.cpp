#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "audio_io/midi/MidiServer.h"
#include "audio_io/midi/MidiTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

using namespace MidiTest;

TEST(MidiServerTime, MillisecondsBecomeTenthsJustBelowTen) {
  const std::pair<double, int64_t> cases[] = {{1.0, 9},    {0.15, 1},  {0.05, 0},     {0.0, 0},
                                              {-3.0, 0},   {10.0, 99}, {1000.0, 9999}, {0.1, 0},
                                              {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& [ms, units] : cases) {
    EXPECT_EQ(TMidiServer::MillisecondsToUnits(ms), units) << ms;
  }
  EXPECT_EQ(TMidiServer::MillisecondsToUnits(1e300), std::numeric_limits<int64_t>::max());
}

// A server without its thread on a clock the test moves: the test serves
// it in the role "MIDI Server" itself.
class MidiServerSchedule : public ::testing::Test {
 protected:
  MidiServerSchedule() : mSynth(new TFakeOutDevice("Synth")), mpServer(new TMidiServer(&mClock, false)) {
    mSynth->Open();
  }

  void HandOver(int note, float delayMs) {
    TMidiMessageRecord record = Note(note);
    const TPtr<TCommand> command(new TQueMidiServerCommand(mpServer.Get(), new TSendMidiCommand(mSynth.Get(), record, delayMs)));
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleMidiServer, command.Get());
  }
  void Serve() {
    RunInRole(kThreadRoleMidiServer, [this] { mpServer->Serve(); });
  }
  std::vector<int> SentNotes() const {
    std::vector<int> notes;
    for (const TFakeOutDevice::TSent& sent : mSynth->Sent()) {
      notes.push_back(sent.mRecord.mData1);
    }
    return notes;
  }

  TManualClock mClock;
  TPtr<TFakeOutDevice> mSynth;
  TPtr<TMidiServer> mpServer;
};

TEST_F(MidiServerSchedule, DelaysBelowOneUnitLeaveDuringTheHandOver) {
  HandOver(1, 0.05f);
  HandOver(2, 0.0f);
  HandOver(3, -4.0f);
  HandOver(4, 0.15f);
  EXPECT_EQ(mpServer->PendingHandOvers(), 4);
  EXPECT_TRUE(mpServer->HasWork());
  Serve();
  EXPECT_EQ(SentNotes(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(mpServer->PendingHandOvers(), 0);
  EXPECT_TRUE(mpServer->HasWork());
  // Due at 1 unit; at 0.2 ms the server stands at 1.
  mClock.Advance(0.2);
  Serve();
  EXPECT_EQ(SentNotes(), (std::vector<int>{1, 2, 3}));
  mClock.Advance(0.05);
  Serve();
  EXPECT_EQ(SentNotes(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(mpServer->HasWork());
  for (const TFakeOutDevice::TSent& sent : mSynth->Sent()) {
    EXPECT_EQ(sent.mDelayMs, 0.0f);
    EXPECT_EQ(sent.mRole, kThreadRoleMidiServer);
  }
}

TEST_F(MidiServerSchedule, NothingLeavesEarlyAndEqualDelaysKeepTheirOrder) {
  HandOver(1, 1.0f);
  HandOver(2, 1.0f);
  HandOver(3, 0.5f);
  Serve();
  mClock.Advance(0.45);
  Serve();
  EXPECT_TRUE(SentNotes().empty());
  mClock.Advance(0.15);
  Serve();
  EXPECT_EQ(SentNotes(), std::vector<int>{3});
  // Due at 9 units; the server stands at 9 and sends only what is due
  // before that.
  mClock.Advance(0.4);
  Serve();
  EXPECT_EQ(SentNotes(), std::vector<int>{3});
  mClock.Advance(0.1);
  Serve();
  EXPECT_EQ(SentNotes(), (std::vector<int>{3, 1, 2}));
}

TEST_F(MidiServerSchedule, TheDelayCountsFromTheHandOver) {
  HandOver(1, 1.0f);
  mClock.Advance(5.0);
  Serve();
  EXPECT_TRUE(SentNotes().empty());
  mClock.Advance(1.1);
  Serve();
  EXPECT_EQ(SentNotes(), std::vector<int>{1});
}

TEST_F(MidiServerSchedule, ClosedDevicesSendNothingAndDestructionDropsTheRest) {
  HandOver(1, 0.0f);
  HandOver(2, 50.0f);
  mSynth->Close();
  Serve();
  EXPECT_TRUE(SentNotes().empty());
  mSynth->Open();
  const int64_t references = mSynth->ReferenceCount();
  mpServer.Reset();
  EXPECT_TRUE(SentNotes().empty());
  // The dropped command let go of the device.
  EXPECT_EQ(mSynth->ReferenceCount(), references - 1);
}

TEST_F(MidiServerSchedule, AHandOverThatNeverRanIsNoLongerPending) {
  {
    const TPtr<TCommand> command(
        new TQueMidiServerCommand(mpServer.Get(), new TSendMidiCommand(mSynth.Get(), Note(1), 0.0f)));
    EXPECT_EQ(mpServer->PendingHandOvers(), 1);
  }
  EXPECT_EQ(mpServer->PendingHandOvers(), 0);
  EXPECT_FALSE(mpServer->HasWork());
}

// Hands a send command over to the server's role; the queue keeps the only
// reference, so that the server can go once the command ran.
void HandOver(TMidiServer* server, TSendMidiCommand* send) {
  const TPtr<TCommand> command(new TQueMidiServerCommand(server, send));
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleMidiServer, command.Get());
}

TEST(MidiServerThread, SendsOnItsThreadAndStopsPromptly) {
  const TPtr<TFakeOutDevice> synth(new TFakeOutDevice("Synth"));
  synth->Open();
  TPtr<TMidiServer> server(new TMidiServer());
  ASSERT_NE(server->ThreadId(), 0u);
  const uint8_t bytes[] = {0xF0, 0x7F, 0xF7};
  {
    const TPtr<TCommand> sysex(new TQueMidiServerCommand(
        server.Get(),
        new TSendMidiSysexCommand(synth.Get(), TMidiSysexMessageRecord{bytes, 3, kSysexComplete, 0.0f}, 0.0f)));
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleMidiServer, sysex.Get());
  }
  HandOver(server.Get(), new TSendMidiCommand(synth.Get(), Note(60), 0.5f));
  server->Wake();
  ASSERT_TRUE(synth->WaitForSent(2));
  EXPECT_EQ(synth->Sent()[0].mpSysex, bytes);
  EXPECT_EQ(synth->Sent()[1].mRecord.mData1, 60);
  EXPECT_EQ(synth->Sent()[1].mRole, kThreadRoleMidiServer);

  const std::string timeout = "MIDI: Timeout while waiting for the MIDI server to shut down!!";
  const int timeouts = LogLineCount(timeout);
  const TThreadId thread = server->ThreadId();
  const TMillisecondTimer elapsed;
  server.Reset();
  EXPECT_LT(elapsed.ElapsedMs(), 500.0f);
  EXPECT_TRUE(WaitForThreadEnd(thread, 0));
  EXPECT_EQ(LogLineCount(timeout), timeouts);
}

// A thread that does not leave its loop in time is left behind; it goes on
// with the state it shares until it ends.
TEST(MidiServerThread, AnAbandonedThreadOutlivesTheServerSafely) {
  static TManualClock sClock;  // the thread may read it to its end
  TThreadEvent release;
  const TPtr<TFakeOutDevice> synth(new TFakeOutDevice("Synth"));
  synth->Open();
  synth->mpHoldSends = &release;
  TPtr<TMidiServer> server(new TMidiServer(&sClock));
  HandOver(server.Get(), new TSendMidiCommand(synth.Get(), Note(1), 1.0f));
  HandOver(server.Get(), new TSendMidiCommand(synth.Get(), Note(2), 20.0f));
  // Once both are scheduled only the test holds the server.
  const TMillisecondTimer waited;
  while (server->PendingHandOvers() > 0 && waited.ElapsedMs() < 5000.0f) {
    std::this_thread::yield();
  }
  sClock.Advance(2.0);
  server->Wake();
  ASSERT_TRUE(synth->mSending.Wait(5000));

  const std::string timeout = "MIDI: Timeout while waiting for the MIDI server to shut down!!";
  const int timeouts = LogLineCount(timeout);
  const TThreadId thread = server->ThreadId();
  server.Reset();
  EXPECT_EQ(LogLineCount(timeout), timeouts + 1);
  release.Signal();
  ASSERT_TRUE(WaitForThreadEnd(thread, 5000));
  // The first message left; the second, not due, went with the thread.
  ASSERT_EQ(synth->Sent().size(), 1u);
  EXPECT_EQ(synth->Sent()[0].mRecord.mData1, 1);
  synth->mpHoldSends = nullptr;
}

// The holder lets the server go while a hand-over still waits in the queue:
// the hand-over, run on the server's thread, drops the last reference
// there. The thread must end then, not wait for a deletion elsewhere.
TEST(MidiServerThread, ALastHandOverEndsTheThreadItRunsOn) {
  const TPtr<TFakeOutDevice> synth(new TFakeOutDevice("Synth"));
  synth->Open();
  TPtr<TMidiServer> server(new TMidiServer());
  const TThreadId thread = server->ThreadId();
  ASSERT_NE(thread, 0u);
  {
    // Taken only once the server's holder is gone.
    const TScopedCommandHold hold(kThreadRoleGui);
    HandOver(server.Get(), new TSendMidiCommand(synth.Get(), Note(1), 0.0f));
    HandOver(server.Get(), new TSendMidiCommand(synth.Get(), Note(2), 60000.0f));
    server.Reset();
  }
  const std::string timeout = "MIDI: Timeout while waiting for the MIDI server to shut down!!";
  const int timeouts = LogLineCount(timeout);
  ASSERT_TRUE(WaitForThreadEnd(thread, 5000));
  EXPECT_EQ(LogLineCount(timeout), timeouts);
  // The first left during its hand-over; the second went with the server.
  ASSERT_EQ(synth->Sent().size(), 1u);
  EXPECT_EQ(synth->Sent()[0].mRecord.mData1, 1);
  EXPECT_EQ(synth->ReferenceCount(), 1);
}

// Initialises the layer with one open output device, "Synth", at index 0.
TPtr<TFakeOutDevice> InitializeWithOneOutput(TMidiIOImpl& layer) {
  const TPtr<TFakeOutDevice> synth(new TFakeOutDevice("Synth"));
  TMidiOutDeviceList outputs;
  outputs.Append(TPtr<TMidiOutDevice>(synth.Get()));
  layer.SetAdditionalOutputDevices(outputs);
  layer.Initialize(nullptr);
  synth->Open();
  return synth;
}

// Messages queued just before the layer goes may still be on their way to
// the server; its thread still ends before the layer is gone.
TEST(MidiLayerServer, NoServerThreadOutlivesTheLayer) {
  for (int round = 0; round < 5; ++round) {
    TThreadId thread = 0;
    {
      TLayerScope scope;
      TMidiIOImpl& layer = scope.Layer();
      const TPtr<TFakeOutDevice> synth = InitializeWithOneOutput(layer);
      for (int note = 0; note < 8; ++note) {
        layer.QueueShortMessage(0, Note(note), 60000.0f);
      }
      ASSERT_NE(layer.OutputServer(), nullptr);
      thread = layer.OutputServer()->ThreadId();
    }
    EXPECT_TRUE(WaitForThreadEnd(thread, 0)) << round;
  }
}

// ---- the layer's stop waits

// Stops the layer on a clock its pauses move; expects the time-out's line
// once and returns the milliseconds the wait took.
double StopUntilTimeout(TMidiIOImpl& layer, const std::string& line) {
  const int before = LogLineCount(line);
  TManualClock clock;
  const double start = clock.NowMs();
  layer.SetClock(&clock);
  layer.Stop();
  layer.SetClock(nullptr);
  EXPECT_EQ(LogLineCount(line), before + 1);
  EXPECT_FALSE(layer.IsRunning());
  return clock.NowMs() - start;
}

class THoldingHandler {
 public:
  bool Short(const TMidiMessageRecord&) {
    mEntered.Signal();
    mRelease.Wait(-1);
    return true;
  }
  TThreadEvent mEntered;
  TThreadEvent mRelease;
};

TEST(MidiStop, WaitsForDispatchesGiveUpAfterOneSecond) {
  TLayerScope scope;
  TMidiIOImpl& layer = scope.Layer();
  layer.Initialize(nullptr);
  layer.Start();
  THoldingHandler handler;
  const TMidiInputRouting routing{Text("Keys"), TMidiInputHandler<TMidiMessageRecord>(&handler, &THoldingHandler::Short), {}};
  layer.AddInputRouting(routing);
  const TPtr<TFakeInDevice> keys(new TFakeInDevice("Keys"));
  const int32_t instance = CurrentInstanceIndex();
  std::thread driver([&] {
    TScopedInstanceContext context(instance);
    HandleShortMessage(*keys, Note(60));
  });
  ASSERT_TRUE(handler.mEntered.Wait(5000));

  // Polled every 2 ms.
  const double waited = StopUntilTimeout(layer, "MIDI: Timeout while waiting for MIDI IO to finish!!");
  EXPECT_GT(waited, 1000.0);
  EXPECT_LE(waited, 1002.0);
  handler.mRelease.Signal();
  driver.join();
  layer.RemoveInputRouting(routing);
}

TEST(MidiStop, WaitForTheServerGivesUpAfterOneSecond) {
  TLayerScope scope;
  TMidiIOImpl& layer = scope.Layer();
  const TPtr<TFakeOutDevice> synth = InitializeWithOneOutput(layer);
  layer.Start();
  layer.SendShortMessage(0, Note(60), kMidiSendQueued, 60000.0f, false);
  ASSERT_NE(layer.OutputServer(), nullptr);

  // Woken every 5 ms.
  const double waited = StopUntilTimeout(layer, "MIDI: Timeout while waiting for the MIDI server!!");
  EXPECT_GT(waited, 1000.0);
  EXPECT_LE(waited, 1005.0);
  EXPECT_TRUE(layer.OutputServer()->HasWork());
  EXPECT_TRUE(synth->Sent().empty());
}

}  // namespace

}  // namespace velmora
