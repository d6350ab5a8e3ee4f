/*
 * Tests the ALSA MIDI devices and the platform layer above them, mostly against a fake sequencer.
 * The fake offers a port list set by the test, records what is sent, keeps the handler of an
 * opened input and counts the calls made to it. Device tests send messages out, then feed the
 * recorded events into that handler and look at what the router receives. Platform tests install
 * the fake before a layer is initialized and check device names, rescans and watches. The last
 * test opens the ports of the machine's own sequencer where one exists.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/midi/AlsaMidiDevices.h"
#include "audio_io/midi/MidiIOPlatformImpl.h"
#include "audio_io/midi/MidiTestSupport.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/threads/Lock.h"

namespace velmora {

namespace {

using namespace MidiTest;

// ---- a sequencer without hardware

// An event as it left, with the bytes of a sysex copied.
struct TSentEvent {
  // For a sysex this copy still holds the sender's pointer, which must not be followed once Send
  // has returned; mSysex has the bytes.
  snd_seq_event_t mEvent;
  std::vector<uint8_t> mSysex;
};

class TFakeSequencer : public TAlsaSequencer {
 public:
  class TConnection : public TAlsaSeqConnection {
   public:
    explicit TConnection(TFakeSequencer& sequencer) : mSequencer(sequencer) {}
    int Send(snd_seq_event_t& event) override {
      TSentEvent sent{event, {}};
      // A sysex event carries only a pointer and a length, so its bytes are copied while the
      // sender's buffer is still there.
      if (event.type == SND_SEQ_EVENT_SYSEX) {
        const uint8_t* bytes = static_cast<const uint8_t*>(event.data.ext.ptr);
        sent.mSysex.assign(bytes, bytes + event.data.ext.len);
      }
      mSequencer.mSent.push_back(sent);
      return 0;
    }

   private:
    // Connections write into the sequencer's list, so the fake has to outlive the devices that
    // hold them. The tests therefore declare it first.
    TFakeSequencer& mSequencer;
  };

  // A watch on ports coming and going, counted while it lives.
  class TWatch : public TAlsaSeqConnection {
   public:
    // Refers to the sequencer's counter, so destroying the watch is what brings the count back
    // down.
    explicit TWatch(int& open) : mOpen(open) { ++mOpen; }
    ~TWatch() override { --mOpen; }
    int Send(snd_seq_event_t&) override { return 0; }

   private:
    int& mOpen;
  };

  bool IsAvailable() override {
    ++mCalls;
    return mAvailable;
  }
  TAlsaSeqPortList Ports() override {
    ++mCalls;
    // Counted apart from mCalls, because one port query stands for one scan of the devices.
    ++mPortQueries;
    TAlsaSeqPortList ports;
    for (const auto& [name, readable, writable] : mPorts) {
      TAlsaSeqPort port;
      port.mName = Text(name);
      port.mReadable = readable;
      port.mWritable = writable;
      ports.Append(port);
    }
    return ports;
  }
  std::unique_ptr<TAlsaSeqConnection> OpenInput(const TAlsaSeqPort& port, TAlsaSeqEventHandler handler,
                                                TString& failedStep) override {
    ++mCalls;
    // Fails before the handler is stored. The name of the failed step is what the device is
    // expected to put into its log line.
    if (mFailOpen) {
      failedStep = TString(u"snd_seq_connect_from");
      return nullptr;
    }
    // There is a single slot, so the input opened last wins. Closing the connection does not empty
    // it.
    mInputHandler = std::move(handler);
    return std::make_unique<TConnection>(*this);
  }
  std::unique_ptr<TAlsaSeqConnection> OpenOutput(const TAlsaSeqPort& port, TString& failedStep) override {
    ++mCalls;
    if (mFailOpen) {
      failedStep = TString(u"snd_seq_connect_to");
      return nullptr;
    }
    return std::make_unique<TConnection>(*this);
  }
  std::unique_ptr<TAlsaSeqConnection> WatchPorts(std::function<void()> changed) override {
    ++mCalls;
    // The callback is dropped, so changing mPorts notifies nobody; a test has to send the hardware
    // event itself.
    return std::make_unique<TWatch>(mOpenWatches);
  }

  bool mAvailable = true;
  // Every call that would open a client of the machine's sequencer.
  int mCalls = 0;
  int mOpenWatches = 0;
  bool mFailOpen = false;
  // Name, readable and writable, in the order in which Ports() lists them.
  std::vector<std::tuple<std::string, bool, bool>> mPorts;
  int mPortQueries = 0;
  std::vector<TSentEvent> mSent;
  TAlsaSeqEventHandler mInputHandler;
};

// Keeps the sysex pieces' bytes and framing too.
class TSysexRouter : public TRecordingRouter {
 public:
  // Copies the bytes, as the record only points at them. Both vectors grow together, so a piece
  // and its framing share an index.
  void ReceiveSysexMessage(const TString& deviceName, int32_t portFlags, const TMidiSysexMessageRecord& message,
                           int32_t frameOffset, bool running) override {
    TRecordingRouter::ReceiveSysexMessage(deviceName, portFlags, message, frameOffset, running);
    mPieces.emplace_back(message.mpData, message.mpData + message.mLength);
    mFramings.push_back(message.mFraming);
  }
  std::vector<std::vector<uint8_t>> mPieces;
  std::vector<int32_t> mFramings;
};

// Builds a complete sysex from F0 to F7 and needs a length of at least 2, since with 1 the end
// byte would overwrite the start.
std::vector<uint8_t> Sysex(size_t length) {
  std::vector<uint8_t> bytes(length);
  bytes.front() = 0xF0;
  for (size_t i = 1; i + 1 < length; ++i) {
    // Bytes inside a sysex must stay below 0x80, so the filler runs up to 0x7F and starts again at
    // 0.
    bytes[i] = uint8_t(i % 0x80);
  }
  bytes.back() = 0xF7;
  return bytes;
}

TEST(AlsaMidiDevices, MessagesTravelThroughAlsasCoderBothWays) {
  TLayerScope scope;
  TPtr<TSysexRouter> router(new TSysexRouter());
  scope.Layer().SetInputRouter(router.Get());
  TFakeSequencer sequencer;
  TAlsaSeqPort port;
  TPtr<TAlsaMidiOutDevice> output(new TAlsaMidiOutDevice(sequencer, port, Text("Synth")));
  TPtr<TAlsaMidiInDevice> input(new TAlsaMidiInDevice(sequencer, port, Text("Keys")));
  EXPECT_EQ(Utf8(input->TypeName()), "ALSA");
  EXPECT_FALSE(output->HasOwnClock());
  EXPECT_FALSE(output->AcceptsRestrictedSends());
  ASSERT_TRUE(output->Open());
  ASSERT_TRUE(input->Open());
  // Calling an empty std::function would throw, so the test stops here if Open passed no handler.
  ASSERT_TRUE(sequencer.mInputHandler);

  struct TCase {
    const char* mName;
    std::vector<uint8_t> mBytes;
    std::vector<int> mEventTypes;
    // Short messages: status, data 1, data 2 as received. Sysex: the
    // framing of each piece received.
    std::vector<int32_t> mReceived;
  };
  // A program change has only one data byte, so its second one is received as 0. The sysex of 1024
  // bytes fits one event and arrives as complete, while 3000 bytes need three events, received as
  // a first, a middle and a last part.
  const std::vector<TCase> cases = {
      {"note on", {0x90, 60, 100}, {SND_SEQ_EVENT_NOTEON}, {0x90, 60, 100}},
      {"program change", {0xC1, 5}, {SND_SEQ_EVENT_PGMCHANGE}, {0xC1, 5, 0}},
      {"sysex of 1024 bytes", Sysex(1024), {SND_SEQ_EVENT_SYSEX}, {kSysexComplete}},
      {"sysex of 3000 bytes",
       Sysex(3000),
       {SND_SEQ_EVENT_SYSEX, SND_SEQ_EVENT_SYSEX, SND_SEQ_EVENT_SYSEX},
       {kSysexFirstPart, kSysexMiddlePart, kSysexLastPart}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // The fake and the router serve all cases, so what the previous one recorded has to go first.
    sequencer.mSent.clear();
    router->mCalls.clear();
    router->mPieces.clear();
    router->mFramings.clear();
    const bool sysex = c.mBytes.front() == 0xF0;
    if (sysex) {
      TMidiSysexMessageRecord record;
      record.mpData = c.mBytes.data();
      record.mLength = int32_t(c.mBytes.size());
      record.mFraming = ClassifySysex(record.mpData, record.mLength);
      output->SendSysex(record, 0.0f);
    } else {
      TMidiMessageRecord record;
      record.mStatus = c.mBytes[0];
      record.mData1 = c.mBytes[1];
      record.mData2 = c.mBytes.size() > 2 ? c.mBytes[2] : 0;
      output->SendShort(record, 0.0f);
    }
    // Must stop the test on a mismatch, because the loop below indexes the expected types by the
    // number of events sent.
    ASSERT_EQ(sequencer.mSent.size(), c.mEventTypes.size());
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < sequencer.mSent.size(); ++i) {
      EXPECT_EQ(sequencer.mSent[i].mEvent.type, c.mEventTypes[i]) << i;
      EXPECT_LE(sequencer.mSent[i].mSysex.size(), size_t(TAlsaMidiCoder::kSysexPieceBytes));
      joined.insert(joined.end(), sequencer.mSent[i].mSysex.begin(), sequencer.mSent[i].mSysex.end());
    }

    // Back in as the sequencer delivers it, from a thread of its own.
    std::thread reader([&] {
      for (TSentEvent& sent : sequencer.mSent) {
        if (!sent.mSysex.empty()) {
          // Points the event at the copied bytes, since the pointer it was sent with belongs to
          // the sender.
          sent.mEvent.data.ext.ptr = sent.mSysex.data();
        }
        sequencer.mInputHandler(sent.mEvent);
      }
    });
    // Joining before the checks means that the router's vectors are no longer being written while
    // they are read.
    reader.join();
    if (sysex) {
      EXPECT_EQ(joined, c.mBytes);
      EXPECT_EQ(router->mFramings, c.mReceived);
      std::vector<uint8_t> received;
      for (const std::vector<uint8_t>& piece : router->mPieces) {
        received.insert(received.end(), piece.begin(), piece.end());
      }
      // Framing alone would not show a lost or doubled byte at a seam, so the joined pieces must
      // also equal the original.
      EXPECT_EQ(received, c.mBytes);
    } else {
      ASSERT_EQ(router->mCalls.size(), 1u);
      const TMidiMessageRecord& record = router->mCalls[0].mRecord;
      EXPECT_EQ((std::vector<int32_t>{record.mStatus, record.mData1, record.mData2}), c.mReceived);
      EXPECT_EQ(router->mCalls[0].mDevice, "Keys");
    }
  }

  // An event that is no MIDI message is ignored.
  snd_seq_event_t announce;
  snd_seq_ev_clear(&announce);
  announce.type = SND_SEQ_EVENT_PORT_START;
  router->mCalls.clear();
  sequencer.mInputHandler(announce);
  EXPECT_TRUE(router->mCalls.empty());

  output->Close();
  input->Close();
  EXPECT_FALSE(output->IsOpen());
  EXPECT_FALSE(input->IsOpen());
  // The layer was given a plain pointer, and the router is declared after the scope and so goes
  // first.
  scope.Layer().SetInputRouter(nullptr);
}

TEST(AlsaMidiDevices, APortThatFailsToOpenIsLoggedAndStaysClosed) {
  TFakeSequencer sequencer;
  sequencer.mFailOpen = true;
  TAlsaSeqPort port;
  TPtr<TAlsaMidiInDevice> input(new TAlsaMidiInDevice(sequencer, port, Text("Broken In")));
  TPtr<TAlsaMidiOutDevice> output(new TAlsaMidiOutDevice(sequencer, port, Text("Broken Out")));
  // The log may already hold such lines, so the counts are taken before opening and compared for a
  // rise of exactly one.
  const int inFailures = LogLineCount("MIDI: OpenIn FAILED (snd_seq_connect_from)");
  const int outFailures = LogLineCount("MIDI: OpenOut FAILED (snd_seq_connect_to)");
  EXPECT_FALSE(input->Open());
  EXPECT_FALSE(output->Open());
  EXPECT_FALSE(input->IsOpen());
  EXPECT_FALSE(output->IsOpen());
  EXPECT_EQ(LogLineCount("MIDI: OpenIn FAILED (snd_seq_connect_from)"), inFailures + 1);
  EXPECT_EQ(LogLineCount("MIDI: OpenOut FAILED (snd_seq_connect_to)"), outFailures + 1);
  // Sending to a closed port does nothing.
  output->SendShort(Note(60), 0.0f);
  EXPECT_TRUE(sequencer.mSent.empty());
}

// ---- the platform layer on a fake port list

class AlsaMidiPlatform : public ::testing::Test {
 protected:
  // The sequencer is set for the class and not for one layer, so it has to be in place before a
  // test initializes its layer. It is taken back afterwards because the fake dies with the
  // fixture.
  void SetUp() override { TMidiIOPlatformImpl::SetSequencer(&mSequencer); }
  void TearDown() override { TMidiIOPlatformImpl::SetSequencer(nullptr); }

  std::vector<std::string> Inputs(TMidiIOImpl& layer) {
    std::vector<std::string> names;
    for (int i = 0; i < layer.InputDeviceCount(); ++i) {
      names.push_back(Utf8(layer.InputDeviceName(i)));
    }
    return names;
  }

  TFakeSequencer mSequencer;
};

TEST_F(AlsaMidiPlatform, NamesPortsUniquelyAndProposesMasterInputs) {
  struct TCase {
    std::vector<std::string> mPorts;
    std::vector<std::string> mInputs;
    const char* mMasterA;
    const char* mMasterB;
  };
  // Repeated names are numbered from the second on. The proposals skip the LoopBe and Midi Through
  // ports, the former in either case of letters. Master B also passes over further ports of the
  // name chosen for A: with USB Keys twice it becomes Pads, and with three ports named P it stays
  // empty.
  const std::vector<TCase> cases = {
      {{"P", "P", "P"}, {"P", "P #2", "P #3"}, "P", ""},
      {{"LoopBe Internal MIDI", "USB Keys", "USB Keys", "Pads"},
       {"LoopBe Internal MIDI", "USB Keys", "USB Keys #2", "Pads"},
       "USB Keys",
       "Pads"},
      {{"Midi Through Port-0", "loopbe internal midi"}, {"Midi Through Port-0", "loopbe internal midi"}, "", ""},
  };
  for (const TCase& c : cases) {
    mSequencer.mPorts.clear();
    for (const std::string& name : c.mPorts) {
      // Each port is readable and writable, which is why as many outputs as inputs are expected
      // below.
      mSequencer.mPorts.emplace_back(name, true, true);
    }
    TLayerScope scope(kMidiDeviceModeSystemDevices);
    auto& layer = static_cast<TMidiIOPlatformImpl&>(scope.Layer());
    layer.Initialize(nullptr);
    EXPECT_EQ(Inputs(layer), c.mInputs);
    EXPECT_EQ(layer.OutputDeviceCount(), int(c.mInputs.size()));
    EXPECT_EQ(Utf8(layer.DefaultMasterInDeviceA()), c.mMasterA);
    EXPECT_EQ(Utf8(layer.DefaultMasterInDeviceB()), c.mMasterB);
    // Without stored preferences the proposals become the masters.
    EXPECT_EQ(Utf8(layer.mMasterInDeviceNameA.Value()), c.mMasterA);
    EXPECT_EQ(Utf8(layer.mMasterInDeviceNameB.Value()), c.mMasterB);
    EXPECT_EQ(Utf8(layer.DefaultSyncInDevice()), "");
    layer.Shutdown();
  }
}

TEST_F(AlsaMidiPlatform, WithoutASequencerNoDeviceIsListed) {
  mSequencer.mAvailable = false;
  // A port is on offer, so the empty list below comes from the sequencer being unavailable. The
  // ports are not even asked for.
  mSequencer.mPorts.emplace_back("USB Keys", true, true);
  TLayerScope scope(kMidiDeviceModeSystemDevices);
  scope.Layer().Initialize(nullptr);
  EXPECT_EQ(scope.Layer().InputDeviceCount(), 0);
  EXPECT_EQ(mSequencer.mPortQueries, 0);
  scope.Layer().Shutdown();
}

TEST_F(AlsaMidiPlatform, ABurstOfHardwareChangesRescansOnceASecondAfterTheLast) {
  TApplicationState::Create(false);
  // The queue has to exist before the layer that listens to it and go after it, hence the inner
  // block around the layer.
  TApplicationEventQueue::CreateInstance(false);
  mSequencer.mPorts.emplace_back("USB Keys", true, false);
  {
    TLayerScope scope(kMidiDeviceModeSystemDevices);
    TManualClock clock;
    scope.Layer().SetClock(&clock);
    scope.Layer().Initialize(nullptr);
    ASSERT_EQ(mSequencer.mPortQueries, 1);
    // Adding the port alone triggers nothing; the events below do.
    mSequencer.mPorts.emplace_back("Pads", true, false);
    // The events fall at 0, 400 and 800 ms, and the loop ends at 1200 ms. A wait counted from the
    // first event would have ended at 1000 ms, so the unchanged query count shows that each event
    // starts the second anew.
    for (int event = 0; event < 3; ++event) {
      TApplicationEventQueue::Instance()->SendEvent(new THardwareDevicesConnectedOrRemovedEvent());
      scope.Layer().Idle();
      clock.Advance(400.0);
      scope.Layer().Idle();
    }
    EXPECT_EQ(mSequencer.mPortQueries, 1);
    // 800 ms after the third event, then just past a second.
    clock.Advance(400.0);
    scope.Layer().Idle();
    EXPECT_EQ(mSequencer.mPortQueries, 1);
    // Now 1001 ms have passed since the last event, and the one rescan takes place.
    clock.Advance(201.0);
    scope.Layer().Idle();
    EXPECT_EQ(mSequencer.mPortQueries, 2);
    EXPECT_EQ(Inputs(scope.Layer()), (std::vector<std::string>{"USB Keys", "Pads"}));
    // A long wait without new events must not cause another scan.
    clock.Advance(5000.0);
    scope.Layer().Idle();
    EXPECT_EQ(mSequencer.mPortQueries, 2);
    scope.Layer().Shutdown();
    // Shut down, the layer no longer listens.
    EXPECT_EQ(TApplicationEventQueue::Instance()->ListenerCount(), 0);
    // The clock is declared after the scope and is destroyed before it, so the layer has to let go
    // of it here.
    scope.Layer().SetClock(nullptr);
  }
  TApplicationEventQueue::DestroyInstance();
  TApplicationState::Destroy();
}

// Watching ports opens a client of the sequencer that every patchbay lists
// as a MIDI port: inside a host (mode 0) the layer touches the sequencer
// not at all, and elsewhere it watches only while it opens the system's
// ports.
TEST_F(AlsaMidiPlatform, PortsAreWatchedOnlyWhereTheLayerOpensThem) {
  struct TCase {
    const char* mName;
    int32_t mMode;
    int mWatches;
  };
  const TCase cases[] = {
      {"inside a host", 0, 0},
      {"the additional devices alone", kMidiDeviceModeAdditionalDevices, 0},
      {"the system's ports", kMidiDeviceModeSystemDevices, 1},
      {"both", kMidiDeviceModeSystemDevices | kMidiDeviceModeAdditionalDevices, 1},
  };
  mSequencer.mPorts.emplace_back("USB Keys", true, true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Reset before the layer is created, so that calls made while it is set up count as well.
    mSequencer.mCalls = 0;
    TLayerScope scope(c.mMode);
    scope.Layer().Initialize(nullptr);
    scope.Layer().Start();
    // Asks for a scan outright: even then the modes without the system's ports must not call the
    // sequencer.
    scope.Layer().RescanDevices();
    EXPECT_EQ(mSequencer.mOpenWatches, c.mWatches);
    // Compares only whether there were calls, as their number is not part of the rule.
    EXPECT_EQ(mSequencer.mCalls > 0, c.mWatches > 0) << mSequencer.mCalls;
    scope.Layer().Shutdown();
    // The scope is still alive here, so it is Shutdown that must have dropped the watch.
    EXPECT_EQ(mSequencer.mOpenWatches, 0);
  }
}

// ---- the machine's sequencer, where there is one

TEST(AlsaMidiSystem, OpensTheMachinesPorts) {
  struct stat info;
  // Without the device node there is nothing to open, so the test is skipped instead of failing.
  if (stat("/dev/snd/seq", &info) != 0) {
    GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) on this machine";
  }
  TAlsaSequencer& sequencer = SystemAlsaSequencer();
  ASSERT_TRUE(sequencer.IsAvailable());
  const TAlsaSeqPortList ports = sequencer.Ports();
  for (const TAlsaSeqPort& port : ports) {
    SCOPED_TRACE(Utf8(port.mName));
    // Each port is opened only in the directions it offers, and closed again before the next one.
    if (port.mReadable) {
      TPtr<TAlsaMidiInDevice> input(new TAlsaMidiInDevice(sequencer, port, port.mName));
      EXPECT_TRUE(input->Open());
      input->Close();
    }
    if (port.mWritable) {
      TPtr<TAlsaMidiOutDevice> output(new TAlsaMidiOutDevice(sequencer, port, port.mName));
      // Ends the test if the port does not open, so the note below goes only to an open one.
      ASSERT_TRUE(output->Open());
      output->SendShort(Note(60, 0), 0.0f);
      output->Close();
    }
  }
}

}  // namespace

}  // namespace velmora
