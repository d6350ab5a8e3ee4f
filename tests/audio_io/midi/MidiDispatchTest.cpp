/*
 * Sends fake device messages through a MIDI layer and compares what came out with lists kept by
 * recording handlers, monitors, routers and devices. For input, a test calls HandleShortMessage or
 * HandleSysexMessage, and the message passes the registered routings, then the router, then the
 * input monitor, unless a step ends the dispatch. For output, a test sends by device index, and
 * the message is dropped, sent on the calling thread or queued for a server thread. The fixtures
 * bring the layer up and clear the monitors they set before the recorders behind them are
 * destroyed, because the layer's scope outlives those recorders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/AudioTestSupport.h"
#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiTestSupport.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/Timers.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using namespace MidiTest;

// A routing's handlers: they note their id in the shared order and answer
// as told.
class THandler {
 public:
  // The order list is held by reference and may be shared by several handlers, so it has to
  // outlive them.
  THandler(std::vector<int>& order, int id, bool consumes) : mOrder(order), mId(id), mConsumes(consumes) {}
  bool Short(const TMidiMessageRecord&) {
    mOrder.push_back(mId);
    // The id is noted before the throw, so a throwing handler still shows up as asked.
    if (mThrows) {
      throw std::runtime_error("handler fault");
    }
    return mConsumes;
  }
  bool Sysex(const TMidiSysexMessageRecord&) {
    // The sign tells the two message types apart in one list: handler 1 notes 1 for a short
    // message and -1 for sysex.
    mOrder.push_back(-mId);
    return mConsumes;
  }
  // Binds the routing to this object's address. A registered handler must therefore not move, and
  // calling this again on the same object yields a routing that RemoveInputRouting recognises as
  // the registered one.
  TMidiInputRouting For(const char* device) {
    return {Text(device), TMidiInputHandler<TMidiMessageRecord>(this, &THandler::Short),
            TMidiInputHandler<TMidiSysexMessageRecord>(this, &THandler::Sysex)};
  }
  bool mThrows = false;

 private:
  std::vector<int>& mOrder;
  int mId;
  bool mConsumes;
};

// Counts what the monitors are told.
class TMonitors {
 public:
  void Input(const TString& device, const TMidiMessageRecord&) { mInputs.push_back(Utf8(device)); }
  void InputSysex(const TString& device, const TMidiSysexMessageRecord&) { mInputs.push_back(Utf8(device) + " sysex"); }
  void Output(const TString& device, const TMidiMessageRecord&) { mOutputs.push_back(Utf8(device)); }
  void OutputSysex(const TString& device, const TMidiSysexMessageRecord&) {
    mOutputs.push_back(Utf8(device) + " sysex");
  }
  std::vector<std::string> mInputs;
  std::vector<std::string> mOutputs;
};

// A command that notes the role it ran in.
class TRoleNote : public TCommand {
 public:
  explicit TRoleNote(std::vector<int>& roles) : mRoles(roles) {}
  // The role is read when the command runs, not when it is posted, so the note tells which role
  // executed it.
  void Execute() override { mRoles.push_back(TThreadManager::Instance()->CurrentRole()); }

 private:
  std::vector<int>& mRoles;
};

// A running layer with a router, an input device and an open output.
class MidiDispatch : public ::testing::Test {
 protected:
  // The router is handed over with Initialize, before Start. The test fills the input monitors in
  // itself because they are separate from the router and may be replaced while the layer runs.
  MidiDispatch() : mKeys(new TFakeInDevice("Keys")), mRouter(new TRecordingRouter) {
    Layer().Initialize(mRouter.Get());
    Layer().Start();
    Layer().SetInputShortMonitor(TMidiIO::TShortMonitor(&mMonitors, &TMonitors::Input));
    Layer().SetInputSysexMonitor(TMidiIO::TSysexMonitor(&mMonitors, &TMonitors::InputSysex));
  }
  // Members are destroyed in reverse order, so mMonitors goes before mScope and its layer. Without
  // clearing the two monitors here the layer would keep pointers to a destroyed object.
  ~MidiDispatch() override {
    Layer().Shutdown();
    Layer().SetInputShortMonitor(TMidiIO::TShortMonitor());
    Layer().SetInputSysexMonitor(TMidiIO::TSysexMonitor());
  }
  TMidiIOImpl& Layer() { return mScope.Layer(); }

  TLayerScope mScope;
  TPtr<TFakeInDevice> mKeys;
  TPtr<TRecordingRouter> mRouter;
  TMonitors mMonitors;
  std::vector<int> mOrder;
};

TEST_F(MidiDispatch, RoutingsGoFirstInRegistrationOrder) {
  struct TCase {
    const char* mName;
    std::vector<std::pair<const char*, bool>> mRoutings;  // device, consumes
    std::vector<int> mAsked;
    bool mReachesRouter;
  };
  // In "all decline" the handlers get the ids 1, 2 and 3. Handler 2 listens to "Pads" and is
  // skipped, 1 and 3 both decline, so the order is {1, 3} and the router gets the message. "case
  // differs" shows that device names are compared with regard to case.
  const std::vector<TCase> cases = {
      {"none", {}, {}, true},
      {"consuming", {{"Keys", true}}, {1}, false},
      {"other device", {{"Pads", true}}, {}, true},
      {"case differs", {{"keys", true}}, {}, true},
      {"first declines", {{"Keys", false}, {"Keys", true}}, {1, 2}, false},
      {"first consumes", {{"Keys", true}, {"Keys", true}}, {1}, false},
      {"all decline", {{"Keys", false}, {"Pads", true}, {"Keys", false}}, {1, 3}, true},
  };
  for (const TCase& c : cases) {
    std::vector<THandler> handlers;
    // The routings point at the vector's elements. Without the reserve, a growing vector would
    // move the handlers and leave the routings registered earlier with stale addresses.
    handlers.reserve(c.mRoutings.size());
    for (size_t i = 0; i < c.mRoutings.size(); ++i) {
      handlers.emplace_back(mOrder, int(i) + 1, c.mRoutings[i].second);
      Layer().AddInputRouting(handlers.back().For(c.mRoutings[i].first));
    }
    mOrder.clear();
    mRouter->mCalls.clear();
    mMonitors.mInputs.clear();
    HandleShortMessage(*mKeys, Note(60));
    EXPECT_EQ(mOrder, c.mAsked) << c.mName;
    EXPECT_EQ(mRouter->mCalls.size(), c.mReachesRouter ? 1u : 0u) << c.mName;
    // The monitor's count follows the router's: a message consumed by a routing is not reported to
    // the input monitor either.
    EXPECT_EQ(mMonitors.mInputs.size(), c.mReachesRouter ? 1u : 0u) << c.mName;
    // Removing the routings keeps one case from leaking into the next, and has to happen before
    // the handlers go out of scope. Where two routings name "Keys", it is the handler object that
    // tells them apart.
    for (size_t i = 0; i < c.mRoutings.size(); ++i) {
      EXPECT_TRUE(Layer().RemoveInputRouting(handlers[i].For(c.mRoutings[i].first))) << c.mName;
    }
  }
  // The device name matches the ones used above, but no routing was added for this handler object,
  // so there is nothing to remove.
  THandler stranger(mOrder, 9, true);
  EXPECT_FALSE(Layer().RemoveInputRouting(stranger.For("Keys")));
}

TEST_F(MidiDispatch, SysexTakesTheSysexHandlersAndRouterCall) {
  THandler declining(mOrder, 1, false);
  Layer().AddInputRouting(declining.For("Keys"));
  const uint8_t bytes[] = {0xF0, 0x01, 0xF7};
  // The 3 is the number of bytes in the array above. The recording router is expected to give it
  // back as mData1, which is how the test recognises the record further down.
  TMidiSysexMessageRecord record{bytes, 3, kSysexComplete, 0.0f};
  HandleSysexMessage(*mKeys, record);
  EXPECT_EQ(mOrder, std::vector<int>{-1});
  ASSERT_EQ(mRouter->mCalls.size(), 1u);
  EXPECT_TRUE(mRouter->mCalls[0].mSysex);
  EXPECT_EQ(mRouter->mCalls[0].mRecord.mData1, 3);
  EXPECT_EQ(mMonitors.mInputs, std::vector<std::string>{"Keys sysex"});
  // The handler is a local and dies before the fixture shuts the layer down, so its routing has to
  // go first.
  Layer().RemoveInputRouting(declining.For("Keys"));
}

TEST_F(MidiDispatch, RouterGetsTheMessageWithPortFlagsAndRunning) {
  struct TCase {
    const char* mName;
    const char* mSync;
    const char* mA;
    const char* mB;
    const char* mC;
    const char* mD;
    int32_t mFlags;
  };
  // The expected values are sums of bits: 1 for the sync name, 2, 4, 8 and 16 for the names A to
  // D, and 64 when no master name matches. "sync and B" is 1 + 4 = 5 and "sync only" is 1 + 64 =
  // 65. "A and C" gives 2 and not 10, so a match on A keeps C from counting.
  const std::vector<TCase> cases = {
      {"other", "", "", "", "", "", 64},         {"sync and B", "Keys", "", "Keys", "", "", 5},
      {"A and C", "", "Keys", "", "Keys", "", 2}, {"sync only", "Keys", "", "", "", "", 65},
      {"D", "", "Pads", "", "", "Keys", 16},      {"C", "", "", "", "Keys", "", 8},
  };
  for (const TCase& c : cases) {
    Layer().mSyncInDeviceName.SetValue(Text(c.mSync));
    Layer().mMasterInDeviceNameA.SetValue(Text(c.mA));
    Layer().mMasterInDeviceNameB.SetValue(Text(c.mB));
    Layer().mMasterInDeviceNameC.SetValue(Text(c.mC));
    Layer().mMasterInDeviceNameD.SetValue(Text(c.mD));
    EXPECT_EQ(Layer().InputPortFlags(*mKeys), c.mFlags) << c.mName;
  }
  // The last case's names are still set, with "Keys" as name C, which is why the recorded call
  // below carries the port flags 8.
  mRouter->mCalls.clear();
  HandleShortMessage(*mKeys, Note(61, 99));
  Layer().Stop();
  HandleShortMessage(*mKeys, Note(62));
  ASSERT_EQ(mRouter->mCalls.size(), 2u);
  const TRecordingRouter::TCall& call = mRouter->mCalls[0];
  EXPECT_EQ(call.mDevice, "Keys");
  EXPECT_EQ(call.mPortFlags, 8);
  EXPECT_EQ(call.mRecord.mData1, 61);
  EXPECT_EQ(call.mRecord.mData2, 99);
  EXPECT_EQ(call.mFrameOffset, 0);
  EXPECT_TRUE(call.mRunning);
  // A stopped layer still dispatches; the router hears that it stopped.
  EXPECT_FALSE(mRouter->mCalls[1].mRunning);
}

TEST_F(MidiDispatch, WithoutRouterOnlyRoutingsHear) {
  // The declining handler lets the message pass, yet the monitor stays silent: without a router
  // there is no hand-over for it to report.
  Layer().SetInputRouter(nullptr);
  THandler declining(mOrder, 1, false);
  Layer().AddInputRouting(declining.For("Keys"));
  HandleShortMessage(*mKeys, Note(60));
  EXPECT_EQ(mOrder, std::vector<int>{1});
  EXPECT_TRUE(mRouter->mCalls.empty());
  EXPECT_TRUE(mMonitors.mInputs.empty());
  Layer().RemoveInputRouting(declining.For("Keys"));
}

TEST_F(MidiDispatch, TheThreadHoldsMidiAndGetsItsRoleBack) {
  std::vector<int> roles;
  // Posted to "MIDI" before the message: runs on the device's thread first.
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleMidi, TPtr<TCommand>(new TRoleNote(roles)).Get());
  HandleShortMessage(*mKeys, Note(60));
  // The posted command ran inside HandleShortMessage, in the MIDI role, although the test's own
  // thread holds the GUI role before and after the call.
  EXPECT_EQ(roles, std::vector<int>{kThreadRoleMidi});
  ASSERT_EQ(mRouter->mCalls.size(), 1u);
  EXPECT_EQ(mRouter->mCalls[0].mRole, kThreadRoleMidi);
  EXPECT_EQ(TThreadManager::Instance()->CurrentRole(), kThreadRoleGui);
  EXPECT_TRUE(TThreadManager::Instance()->IsRoleActive(kThreadRoleGui));
  EXPECT_FALSE(TThreadManager::Instance()->IsRoleActive(kThreadRoleMidi));
  // A driver thread of no role has none again afterwards.
  RunInRole(kThreadRoleNone, [&] {
    HandleShortMessage(*mKeys, Note(61));
    EXPECT_EQ(TThreadManager::Instance()->CurrentRole(), kThreadRoleNone);
  });
  ASSERT_EQ(mRouter->mCalls.size(), 2u);
  EXPECT_EQ(mRouter->mCalls[1].mRole, kThreadRoleMidi);
}

TEST_F(MidiDispatch, AThrowingReceiverIsLoggedAndTheDispatchEnds) {
  const std::string line = "MIDI: Caught an exception in the MIDI callback!";
  // The log may already hold this line from an earlier test, so the test compares against a count
  // taken beforehand instead of expecting a fixed number.
  const int before = LogLineCount(line);
  THandler throwing(mOrder, 1, false);
  throwing.mThrows = true;
  Layer().AddInputRouting(throwing.For("Keys"));
  HandleShortMessage(*mKeys, Note(60));
  // The exception ends the whole dispatch. The handler would have declined, but the router is not
  // reached.
  EXPECT_TRUE(mRouter->mCalls.empty());
  Layer().RemoveInputRouting(throwing.For("Keys"));
  mRouter->mThrows = true;
  HandleShortMessage(*mKeys, Note(60));
  // The router records its call before it throws, hence one call. The monitor's empty list shows
  // that it is told after the router and not before.
  EXPECT_EQ(mRouter->mCalls.size(), 1u);
  EXPECT_TRUE(mMonitors.mInputs.empty());
  // One line comes from the throwing handler and one from the throwing router.
  EXPECT_EQ(LogLineCount(line), before + 2);
  EXPECT_EQ(TThreadManager::Instance()->CurrentRole(), kThreadRoleGui);
  // Nothing is left in flight: stopping doesn't wait.
  const int timeouts = LogLineCount("MIDI: Timeout while waiting for MIDI IO to finish!!");
  Layer().Stop();
  EXPECT_EQ(LogLineCount("MIDI: Timeout while waiting for MIDI IO to finish!!"), timeouts);
}

// A monitor that counts from any thread.
class TCountingMonitor {
 public:
  void Short(const TString&, const TMidiMessageRecord&) { ++mShorts; }
  void Sysex(const TString&, const TMidiSysexMessageRecord&) { ++mSysex; }
  std::atomic<int> mShorts{0};
  std::atomic<int> mSysex{0};
};

// A driver thread dispatches while the GUI swaps the input monitors: each
// message reaches exactly one whole monitor.
TEST_F(MidiDispatch, InputMonitorsChangeSafelyDuringDispatch) {
  TCountingMonitor first;
  TCountingMonitor second;
  constexpr int kMessages = 400;
  const uint8_t bytes[] = {0xF0, 0x01, 0xF7};
  // The index is read on the test's thread and carried into the driver thread, which enters the
  // same instance so that its messages find this fixture's layer.
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> started{false};
  std::thread driver([&] {
    TScopedInstanceContext context(instance);
    started.store(true);
    for (int i = 0; i < kMessages; ++i) {
      HandleShortMessage(*mKeys, Note(60));
      HandleSysexMessage(*mKeys, TMidiSysexMessageRecord{bytes, 3, kSysexComplete, 0.0f});
    }
  });
  // Waits for the driver to be up, so that the swaps overlap with its messages instead of being
  // over before the first one.
  while (!started.load()) {
    std::this_thread::yield();
  }
  // The two monitors trade places on each turn: on even turns first takes short messages and
  // second takes sysex, on odd turns the other way round. Both kinds of monitor thus change under
  // the dispatch.
  for (int i = 0; i < kMessages; ++i) {
    if (i % 2 == 0) {
      Layer().SetInputShortMonitor(TMidiIO::TShortMonitor(&first, &TCountingMonitor::Short));
      Layer().SetInputSysexMonitor(TMidiIO::TSysexMonitor(&second, &TCountingMonitor::Sysex));
    } else {
      Layer().SetInputShortMonitor(TMidiIO::TShortMonitor(&second, &TCountingMonitor::Short));
      Layer().SetInputSysexMonitor(TMidiIO::TSysexMonitor(&first, &TCountingMonitor::Sysex));
    }
  }
  // The fixture's monitor writes to a plain vector on the driver thread, so the join must come
  // before the vector is read below.
  driver.join();
  // The fixture's monitor took the messages before the first swap.
  const int shorts = first.mShorts + second.mShorts + int(std::count(mMonitors.mInputs.begin(),
                                                                     mMonitors.mInputs.end(), "Keys"));
  // The sum over the three receivers has to be 400. A message lost during a swap would make it
  // smaller, and one delivered to two monitors would make it larger.
  EXPECT_EQ(shorts, kMessages);
  EXPECT_EQ(first.mSysex + second.mSysex + int(std::count(mMonitors.mInputs.begin(), mMonitors.mInputs.end(),
                                                          "Keys sysex")),
            kMessages);
}

// Uses no fixture, so no layer exists when the messages arrive. Both handling functions have to
// cope with that and must not create a layer on the way.
TEST(MidiDispatchWithoutLayer, MessagesAreDropped) {
  const TPtr<TFakeInDevice> keys(new TFakeInDevice("Keys"));
  HandleShortMessage(*keys, Note(60));
  TMidiSysexMessageRecord record;
  HandleSysexMessage(*keys, record);
  EXPECT_EQ(TMidiIO::Instance(), nullptr);
}

// ---- sending

// A hardware driver whose output buffer holds 10 ms.
void MakeTenMillisecondDriver(TAudioDriverList& drivers) {
  drivers.Append(TPtr<TAudioIOArchitecture>(new AudioTest::TFakeDriver(0, "Slow", {}, {"Out"})));
}

// A running layer with outputs: a plain one, one with its own clock, one
// that accepts restricted sends, and one that stays closed.
class MidiSend : public ::testing::Test {
 protected:
  // The order of the list fixes the indices the tests send to: Synth 0, Timed 1, Renderer 2 and
  // Closed 3. The first three are opened by hand, since no device name is set that would make the
  // layer open them.
  MidiSend()
      : mSynth(new TFakeOutDevice("Synth")),
        mTimed(new TFakeOutDevice("Timed", true)),
        mRenderer(new TFakeOutDevice("Renderer", false, true)),
        mClosed(new TFakeOutDevice("Closed")) {
    TMidiOutDeviceList outputs;
    for (TFakeOutDevice* device : {mSynth.Get(), mTimed.Get(), mRenderer.Get(), mClosed.Get()}) {
      outputs.Append(TPtr<TMidiOutDevice>(device));
    }
    Layer().SetAdditionalOutputDevices(outputs);
    Layer().Initialize(nullptr);
    for (TFakeOutDevice* device : {mSynth.Get(), mTimed.Get(), mRenderer.Get()}) {
      device->Open();
    }
    Layer().Start();
    Layer().SetOutputShortMonitor(TMidiIO::TShortMonitor(&mMonitors, &TMonitors::Output));
    Layer().SetOutputSysexMonitor(TMidiIO::TSysexMonitor(&mMonitors, &TMonitors::OutputSysex));
  }
  // mMonitors is destroyed before the layer in mScope, so the layer has to let go of it here.
  ~MidiSend() override {
    Layer().SetOutputShortMonitor(TMidiIO::TShortMonitor());
    Layer().SetOutputSysexMonitor(TMidiIO::TSysexMonitor());
  }
  TMidiIOImpl& Layer() { return mScope.Layer(); }

  // Audio as in the plug-in: the host-slave driver, without buffer latency.
  void UseHostSlaveDriver() {
    mAudio.emplace();
    mAudio->Audio().StartAudioDevice(kStartPluginHost);
    ASSERT_EQ(mAudio->Audio().CurrentDriver(), mAudio->Audio().PluginHostSlaveDriver());
  }
  // A latency above zero is what makes kMidiSendFollowLatency queue a message. Behind the
  // host-slave driver the same mode sends at once.
  void UseTenMillisecondDriver() {
    mAudio.emplace(1, &MakeTenMillisecondDriver);
    mAudio->Audio().StartAudioDevice(kStartOfferingRewire);
    ASSERT_NE(mAudio->Audio().CurrentDriver(), nullptr);
    mAudio->Audio().CurrentDriver()->StoreBufferLength(10.0f);
    ASSERT_EQ(mAudio->Audio().CurrentDriver()->OutputBufferLatencyMs(), 10.0f);
  }

  TLayerScope mScope;
  // Empty until a test picks a driver, so tests can also run without audio. It is declared after
  // mScope and so is destroyed before the layer.
  std::optional<AudioTest::TAudioIOScope> mAudio;
  TPtr<TFakeOutDevice> mSynth;
  TPtr<TFakeOutDevice> mTimed;
  TPtr<TFakeOutDevice> mRenderer;
  TPtr<TFakeOutDevice> mClosed;
  TMonitors mMonitors;
};

TEST_F(MidiSend, DroppedSendsReachNoDeviceAndNoMonitor) {
  struct TCase {
    const char* mName;
    int mIndex;
    bool mRestricted;
  };
  // The list has four devices, so index 4 is the first one past the end. The two restricted cases
  // fail because neither Synth nor Timed was built to accept restricted sends; having its own
  // clock doesn't exempt Timed.
  const std::vector<TCase> cases = {
      {"index -1", -1, false},  {"index past the end", 4, false}, {"closed", 3, false},
      {"restricted", 0, true}, {"restricted with own clock", 1, true},
  };
  for (const TCase& c : cases) {
    Layer().SendShortMessage(c.mIndex, Note(60), kMidiSendImmediately, 0.0f, c.mRestricted);
    Layer().SendSysexMessage(c.mIndex, TMidiSysexMessageRecord(), kMidiSendImmediately, 0.0f, c.mRestricted);
  }
  // Device 0 is open and the send is not restricted, so it is the stopped layer alone that drops
  // this one.
  Layer().Stop();
  Layer().SendShortMessage(0, Note(60), kMidiSendImmediately, 0.0f, false);
  for (TFakeOutDevice* device : {mSynth.Get(), mTimed.Get(), mRenderer.Get(), mClosed.Get()}) {
    EXPECT_TRUE(device->Sent().empty()) << Utf8(device->Name());
  }
  EXPECT_TRUE(mMonitors.mOutputs.empty());
  // Dropped messages must not bring up the output server either.
  EXPECT_EQ(Layer().OutputServer(), nullptr);
  // A device that takes restricted sends gets them.
  Layer().Start();
  Layer().SendShortMessage(2, Note(60), kMidiSendImmediately, 0.0f, true);
  EXPECT_EQ(mRenderer->Sent().size(), 1u);
}

TEST_F(MidiSend, ModeZeroSendsAtOnceBehindTheHostSlaveDriver) {
  UseHostSlaveDriver();
  Layer().SendShortMessage(0, Note(64), kMidiSendFollowLatency, 7.0f, false);
  Layer().SendShortMessage(0, Note(65), kMidiSendImmediately, 7.0f, false);
  // 17 stands for a mode the layer doesn't know. It is treated like an immediate send.
  Layer().SendShortMessage(0, Note(66), 17, 7.0f, false);
  const std::vector<TFakeOutDevice::TSent> sent = mSynth->Sent();
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].mRecord.mData1, 64 + int(i));
    // All three calls asked for 7 ms, but a device without its own clock gets 0. The GUI role
    // below shows that the message left on the caller's thread, which fits the missing server.
    EXPECT_EQ(sent[i].mDelayMs, 0.0f);
    EXPECT_EQ(sent[i].mRole, kThreadRoleGui);
  }
  EXPECT_EQ(Layer().OutputServer(), nullptr);
  EXPECT_EQ(mMonitors.mOutputs, (std::vector<std::string>{"Synth", "Synth", "Synth"}));
}

TEST_F(MidiSend, QueuedSendsLeaveFromTheServerThread) {
  UseTenMillisecondDriver();
  Layer().SendShortMessage(0, Note(64), kMidiSendFollowLatency, 0.0f, false);
  Layer().SendShortMessage(0, Note(65), kMidiSendQueued, 0.0f, false);
  Layer().SendShortMessage(0, Note(66), kMidiSendQueuedSync, 0.0f, false);
  TMidiSysexMessageRecord mmc;
  BuildMidiMachineControlMessage(mmc, 1);
  Layer().SendSysexMessage(0, mmc, kMidiSendQueuedSync, 0.0f, false);
  ASSERT_NE(Layer().OutputServer(), nullptr);
  // The messages leave on another thread, so the test has to wait for all four before it looks at
  // the list.
  ASSERT_TRUE(mSynth->WaitForSent(4));
  const std::vector<TFakeOutDevice::TSent> sent = mSynth->Sent();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].mRecord.mData1, 64 + int(i));
    EXPECT_EQ(sent[i].mDelayMs, 0.0f);
    EXPECT_EQ(sent[i].mRole, kThreadRoleMidiServer);
  }
  // The pointers are compared, not the bytes: the device sees the caller's own buffer. The
  // record's data therefore has to stay alive until the server has sent it.
  EXPECT_EQ(sent[3].mpSysex, mmc.mpData);
  // The monitor hears of them when they are handed over.
  EXPECT_EQ(mMonitors.mOutputs, (std::vector<std::string>{"Synth", "Synth", "Synth", "Synth sysex"}));
  // Stopping waits for the server to have nothing left.
  Layer().Stop();
  EXPECT_FALSE(Layer().OutputServer()->HasWork());
}

TEST_F(MidiSend, DevicesWithTheirOwnClockGetTheDelay) {
  UseTenMillisecondDriver();
  // The mode makes no difference for such a device. Even the queued ones go out on the calling
  // thread with the full 12.5 ms, so the list can be checked without waiting and no server comes
  // into being, in spite of the 10 ms latency.
  for (int mode : {kMidiSendFollowLatency, kMidiSendQueued, kMidiSendImmediately}) {
    Layer().SendShortMessage(1, Note(60), mode, 12.5f, false);
  }
  TMidiSysexMessageRecord mmc;
  BuildMidiMachineControlMessage(mmc, 0);
  Layer().SendSysexMessage(1, mmc, kMidiSendQueued, 3.0f, false);
  const std::vector<TFakeOutDevice::TSent> sent = mTimed->Sent();
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].mDelayMs, 12.5f);
    EXPECT_EQ(sent[i].mRole, kThreadRoleGui);
  }
  EXPECT_EQ(sent[3].mDelayMs, 3.0f);
  EXPECT_EQ(Layer().OutputServer(), nullptr);
}

TEST_F(MidiSend, TheAudioRoleQueuesAndWakesWithoutHeapOrLock) {
  // The test's monitor records with the heap.
  Layer().SetOutputShortMonitor(TMidiIO::TShortMonitor());
  // The server is made once, outside the audio thread.
  Layer().SendShortMessage(0, Note(60), kMidiSendQueued, 0.0f, false);
  ASSERT_TRUE(mSynth->WaitForSent(1));
  const int32_t instance = CurrentInstanceIndex();
  // Only command objects of the Audio role's pool, no system call.
  const TRealtimeCounts sends = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    // Instance and role are entered before the probe begins, so the cost of setting them up is not
    // counted against the sends.
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    probe.Begin();
    for (int note = 0; note < 16; ++note) {
      Layer().SendShortMessage(0, Note(note), kMidiSendQueuedSync, 0.0f, false);
    }
    probe.End();
  });
  EXPECT_EQ(sends.mAllocations, 0u);
  EXPECT_EQ(sends.mLocks, 0u);
  // System calls are judged only where the probe was able to watch them.
  if (sends.mSystemCallsWatched) {
    EXPECT_EQ(sends.mSystemCalls, 0u);
  }
  // One warm-up message and 16 from the loop make 17. The last, at index 16, carries note 15, as
  // the loop counts from 0.
  ASSERT_TRUE(mSynth->WaitForSent(17));
  EXPECT_EQ(mSynth->Sent()[16].mRecord.mData1, 15);

  // The player wakes the server once per block.
  Layer().SendShortMessage(0, Note(100), kMidiSendQueued, 60000.0f, false);
  const TMillisecondTimer waited;
  // Waits until the server has taken the message over, so that its hand-over is not mixed into the
  // measured wakes. The 5 second limit keeps a stuck server from hanging the test here.
  while (Layer().OutputServer()->PendingHandOvers() > 0 && waited.ElapsedMs() < 5000.0f) {
    std::this_thread::yield();
  }
  const TRealtimeCounts wakes = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    probe.Begin();
    for (int block = 0; block < 4; ++block) {
      Layer().WakeOutputServer();
    }
    probe.End();
  });
  EXPECT_EQ(wakes.mAllocations, 0u);
  EXPECT_EQ(wakes.mLocks, 0u);
}

}  // namespace

}  // namespace velmora
