/*
 * Drives the OSC server from the outside and checks what it passes on: notes to the column
 * players, raw MIDI to the input router, and status lines to the document's OSC mapper. Packets
 * arrive over loopback sockets, from the oscsend tool, or straight through OnMessage where exact
 * block borders or call counts matter. The server handles them in the Audio role and its status
 * lines appear through the GUI role, so tests must drain both before reading results. Changing the
 * preferences starts, stops and restarts the server, and each test begins with it running on a
 * port chosen by the system.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <osc/OscOutboundPacketStream.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "foundation/net/Socket.h"
#include "foundation/net/SocketTestSupport.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/mapping/OscMapper.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/LiveInputTestSupport.h"
#include "player/engine/PlayerOscServer.h"
#include "support/RealtimeProbe.h"
#include "support/TestText.h"

extern char** environ;

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// Keeps what reaches the MIDI input router; only counts while counting,
// so that the audio thread's tests stay free of the heap.
class TRecordingRouter : public TMidiInputRouter {
 public:
  TRecordingRouter() : TMidiInputRouter(kThreadRoleAudio) {}
  void ReceiveMessage(const TString& deviceName, int32_t portFlags,
                      const TMidiMessageRecord& message, int32_t /*frameOffset*/,
                      bool /*running*/) override {
    ++mCount;
    // Building the text below needs the heap, so the count above is the one trace left when
    // mCountOnly is set.
    if (!mCountOnly) {
      mMessages.push_back(Utf8(deviceName) + " " + std::to_string(portFlags) + " " +
                          std::to_string(message.mStatus) + " " + std::to_string(message.mData1) +
                          " " + std::to_string(message.mData2));
    }
  }
  bool AcceptsInput() const override { return true; }
  std::vector<std::string> mMessages;
  int mCount = 0;
  bool mCountOnly = false;
};

// Global because the message box hook is a plain function, which has no fixture to write to. SetUp
// empties it for each test.
std::vector<std::string> gOscServerBoxes;

TString RecordOscServerBox(TMessageKind kind, const TString& text, const TString& /*caption*/,
                           const TStringList& /*buttons*/, const TString& /*icon*/) {
  gOscServerBoxes.push_back(std::to_string(kind) + " " + Utf8(text));
  return TString();
}

// One OSC message as oscpack writes it.
class TOscPacket {
 public:
  explicit TOscPacket(const std::string& address) : mStream(mBuffer, sizeof(mBuffer)) {
    mStream << osc::BeginMessage(address.c_str());
  }
  // Returns the packet itself, so arguments can be chained even on a temporary. That temporary
  // lives until the end of the full expression, by which time Bytes() or Framed() has copied the
  // data out.
  template <typename T>
  TOscPacket& operator<<(const T& argument) {
    mStream << argument;
    return *this;
  }
  std::string Bytes() {
    // The message may be ended only once, while Framed() and the tests may ask for the bytes
    // repeatedly.
    if (!mEnded) {
      mStream << osc::EndMessage;
      mEnded = true;
    }
    return std::string(mStream.Data(), mStream.Size());
  }
  // The stream form: the size, big-endian, then the packet.
  std::string Framed() {
    const std::string bytes = Bytes();
    const uint32_t size = uint32_t(bytes.size());
    // For example, "/velmora plexa/a" without arguments takes 20 bytes of padded address and 4 of
    // type tags, so the head is 0, 0, 0, 24 and the framed packet has 28 bytes.
    const char head[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return std::string(head, 4) + bytes;
  }

 private:
  // Declared before mStream, which is constructed on this memory and writes into it.
  char mBuffer[512];
  osc::OutboundPacketStream mStream;
  bool mEnded = false;
};

// Sends with liblo's command-line peer; true when it reported success.
bool RunOscSend(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = "oscsend";
  argv.push_back(program.data());
  // The argument vector wants writable char pointers, so it points into these copies, which must
  // stay alive and unchanged until the process has been spawned.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard output and error to /dev/null, which keeps them out of the test's
  // own output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "oscsend", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Waits only if the spawn worked, then accepts nothing but a normal exit with code 0. A missing
  // program therefore gives false, as does a child ended by a signal.
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class PlayerOscServerTest : public LiveInputTest::TLiveInputFixture {
 protected:
  void SetUp() override {
    TLiveInputFixture::SetUp();
    WinsockStartup();
    gOscServerBoxes.clear();
    EndSuppressDialogs();
    SetMessageBoxHook(&RecordOscServerBox);
    mpMidi = TMidiIO::Instance();
    // Remembered so that TearDown can put it back; the MIDI object is shared beyond this fixture.
    mpOldRouter = mpMidi->InputRouter();
    mpRouter = new TRecordingRouter();
    mpMidi->SetInputRouter(mpRouter.Get());
    // Port 0 lets the system pick a free one, which Port() reads back. It is set before the server
    // is enabled, so the first start already uses it.
    Prefs().mOscServerPort = 0;
    Prefs().mOscServerEnabled = true;
    ASSERT_TRUE(Mapper().ServerRunning().Value());
    // "Starting Server..." and "Server is up and running."
    ASSERT_TRUE(Await([&] { return StatusCount() == 2; }));
  }
  void TearDown() override {
    // Goes first: with the server off, resetting port and protocol below does not restart it.
    Prefs().mOscServerEnabled = false;
    Prefs().mOscServerPort = 8000;
    Prefs().mOscServerProtocol.SetEnumValue(kSocketProtocolUdp);
    // No draining comes before this check, so the server has to be gone by the time the preference
    // assignment returns.
    EXPECT_EQ(Server(), nullptr);
    // Runs what is still queued in both roles while the recording router is in place.
    DrainAudioRole();
    DrainGuiRole();
    // The MIDI layer was handed a bare pointer, so the old router returns before the recording one
    // is released.
    mpMidi->SetInputRouter(mpOldRouter);
    mpRouter.Reset();
    SetMessageBoxHook(nullptr);
    BeginSuppressDialogs();
    TLiveInputFixture::TearDown();
  }

  static TPlayerPrefs& Prefs() { return *TPlayerPrefs::Instance(); }
  // Restarts the server on the protocol and takes its status lines.
  void UseProtocol(TSocketProtocol protocol) {
    size_t before = StatusCount();
    Prefs().mOscServerProtocol.SetEnumValue(protocol);
    // A restart logs three lines: stopping, starting, and up and running.
    ASSERT_TRUE(Await([&] { return StatusCount() == before + 3; }));
    EXPECT_EQ(StatusLines().back(), "0 Server is up and running.");
  }
  static TPlayerOscServer* Server() { return TPlayerOscServer::Instance(); }
  TOscMapper& Mapper() { return *mpDocument->OscMapper(); }
  // Needs a running server. With the preference at 0 a restart may land on another port, so read
  // this again after one.
  uint16_t Port() { return Server()->LocalPort(); }
  std::string Prefixed(const char* address) const {
    return Utf8(TPlayerOscServer::AddressPrefix()) + address;
  }

  // Runs both roles' commands until done, for at most ten seconds.
  template <typename TDone>
  bool Await(TDone done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before anything is drained, so a condition that already holds
    // returns at once and leaves queued commands waiting.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      DrainAudioRole();
      DrainGuiRole();
      std::this_thread::yield();
    }
    return true;
  }

  std::vector<std::string> StatusLines() const {
    std::vector<std::string> lines;
    for (const TOscMapper::TStatusLine& line : mpDocument->OscMapper()->StatusLog()) {
      // Each line becomes its kind and its text. The tests see 0 for the server's own news, 1 for
      // messages a built-in took, and 2 for the remaining messages under the prefix.
      lines.push_back(std::to_string(line.mFirst) + " " + Utf8(line.mSecond));
    }
    return lines;
  }
  size_t StatusCount() const { return size_t(mpDocument->OscMapper()->StatusLog().Count()); }
  // Waits for the next status line after `before` lines and answers it.
  std::string NextStatus(size_t& before) {
    if (!Await([&] { return StatusCount() > before; })) {
      // A timeout yields this text instead of a failure here, so the caller's comparison fails and
      // shows it. The position does not advance in that case.
      return "(none)";
    }
    // Moves the caller's position past the line just read, so repeated calls walk through the log
    // in order.
    return StatusLines()[before++];
  }

  // Over loopback UDP, as the server's own socket layer sends.
  void Send(const std::string& bytes) {
    // A datagram socket, so this reaches the server only while it runs on UDP. TCP tests use
    // oscsend or OnMessage instead.
    TTestPeer peer(SOCK_DGRAM);
    ASSERT_TRUE(peer.SendTo(Port(), bytes));
  }

  TMidiIO* mpMidi = nullptr;
  TMidiInputRouter* mpOldRouter = nullptr;
  TPtr<TRecordingRouter> mpRouter;
};

TEST_F(PlayerOscServerTest, TheBuiltInMessagesArePublishedAndTheServerAnnouncesItself) {
  EXPECT_EQ(Utf8(TPlayerOscServer::AddressPrefix()), "/velmora plexa");
  EXPECT_EQ(Utf8(Server()->LocalAddress()), "127.0.0.1");
  std::vector<std::string> builtIns;
  for (const TOscMapper::TActionInfo& info : Mapper().BuiltInMessages()) {
    builtIns.push_back(Utf8(info.mName) + "/" + std::to_string(info.mArguments.Count()));
  }
  EXPECT_EQ(builtIns, (std::vector<std::string>{"/trigger/midi/1", "/trigger/note_on/4",
                                                "/trigger/note_off/3"}));
  // No script runs here: the built-in messages are all there are.
  EXPECT_EQ(Mapper().AllMessages().Count(), 3);
  size_t line = 0;
  EXPECT_EQ(NextStatus(line), "0 Starting Server...");
  EXPECT_EQ(NextStatus(line), "0 Server is up and running.");
}

TEST_F(PlayerOscServerTest, NotesReachTheLiveInputForTheirInstrumentAndTrack) {
  struct TCase {
    std::vector<int> mArguments;  // three for a note-off
    const char* mColumn;          // what the column players hear, or null
  };
  // Instruments and tracks count from 1 in the messages and from 0 in what the players log, with 0
  // meaning the selected one. So {1, 2, 61, 90} is heard on track 1 with instrument i0.
  const TCase cases[] = {
      {{0, 0, 60, 100}, "0:0 on 60 v100 i0"},  // the selected instrument and track
      {{1, 2, 61, 90}, "1:0 on 61 v90 i0"},    // instrument index 0, track index 1
      {{-1, 3, 62, 80}, "2:0 on 62 v80 i0"},
      {{1, 2, 61}, "1:0 off"},
      // From the network, notes and velocities out of range are dropped.
      {{0, 0, 120, 100}, nullptr},
      {{0, 0, -1, 100}, nullptr},
      {{0, 0, 60, 128}, nullptr},
      {{0, 0, 60, -1}, nullptr},
  };
  for (const TCase& test : cases) {
    const bool noteOn = test.mArguments.size() == 4;
    TOscPacket packet(Prefixed(noteOn ? "/trigger/note_on" : "/trigger/note_off"));
    for (int argument : test.mArguments) {
      packet << osc::int32(argument);
    }
    mLog.clear();
    // Taken before sending, so the line caused by this packet is the next one NextStatus finds.
    size_t before = StatusCount();
    Send(packet.Bytes());
    // Handled by the built-in message whether or not it played.
    EXPECT_EQ(NextStatus(before),
              std::string("1 ") + (noteOn ? "/trigger/note_on with 4 arguments"
                                          : "/trigger/note_off with 3 arguments"));
    // Read after the status line has arrived, so the message has been handled and an empty log
    // really means that nothing played.
    EXPECT_EQ(mLog,
              test.mColumn ? std::vector<std::string>{test.mColumn} : std::vector<std::string>{})
        << test.mArguments[2];
  }
}

TEST_F(PlayerOscServerTest, RawMidiReachesTheRouterAsTheOscDevice) {
  struct TCase {
    std::string mPacket;
    const char* mRouted;  // or null when dropped
  };
  // Integers carry the status in the lowest byte: 144 | (60 << 8) | (127 << 16) is status 144,
  // data 60 and 127. An OSC MIDI message runs the other way, from the top byte down: 0x05903D40 is
  // port 5, status 144, data 61 and 64. The port does not show in the routed text.
  const TCase cases[] = {
      {(TOscPacket(Prefixed("/trigger/midi")) << osc::int32(144 | (60 << 8) | (127 << 16))).Bytes(),
       "Velmora OSC Device 2 144 60 127"},
      {(TOscPacket(Prefixed("/trigger/midi")) << osc::int64(176 | (7 << 8) | (100 << 16))).Bytes(),
       "Velmora OSC Device 2 176 7 100"},
      // Port, status, data bytes.
      {(TOscPacket(Prefixed("/trigger/midi")) << osc::MidiMessage(0x05903D40)).Bytes(),
       "Velmora OSC Device 2 144 61 64"},
      // Data bytes above 127 are no MIDI.
      {(TOscPacket(Prefixed("/trigger/midi")) << osc::int32(144 | (200 << 8) | (1 << 16))).Bytes(),
       nullptr},
      {(TOscPacket(Prefixed("/trigger/midi")) << osc::MidiMessage(0x00908080)).Bytes(), nullptr},
      // Another count of arguments does nothing more.
      {(TOscPacket(Prefixed("/trigger/midi")) << osc::int32(144) << osc::int32(1)).Bytes(),
       nullptr},
  };
  for (const TCase& test : cases) {
    mpRouter->mMessages.clear();
    size_t before = StatusCount();
    Send(test.mPacket);
    // Compares only the first 16 characters, up to the space after the name, because the argument
    // count that follows differs between cases. Dropped messages are logged as handled too.
    EXPECT_EQ(NextStatus(before).substr(0, 16), "1 /trigger/midi ");
    EXPECT_EQ(mpRouter->mMessages,
              test.mRouted ? std::vector<std::string>{test.mRouted} : std::vector<std::string>{});
  }
}

// Packets of a real peer, liblo's, over both protocols.
TEST_F(PlayerOscServerTest, ARealPeerDrivesTheServerOverUdpAndTcp) {
  for (const char* scheme : {"osc.udp", "osc.tcp"}) {
    // TearDown leaves the protocol on UDP, so only the second pass has to switch. The URL is built
    // afterwards because the restart may change the port.
    if (std::string(scheme) == "osc.tcp") {
      UseProtocol(kSocketProtocolTcp);
    }
    const std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(Port());
    mLog.clear();
    mpRouter->mMessages.clear();
    const std::string midi = std::to_string(144 | (60 << 8) | (127 << 16));
    const std::vector<std::pair<std::vector<std::string>, std::string>> sends = {
        {{"/trigger/note_on", "iiii", "1", "2", "64", "100"},
         "1 /trigger/note_on with 4 arguments"},
        {{"/trigger/note_off", "iii", "1", "2", "64"}, "1 /trigger/note_off with 3 arguments"},
        {{"/trigger/midi", "i", midi}, "1 /trigger/midi with 1 arguments"},
        {{"/x", "fff", "1", "2", "3"}, "2 /x with 3 arguments"},
    };
    size_t before = StatusCount();
    for (const auto& [arguments, expected] : sends) {
      std::vector<std::string> command = arguments;
      // The prefix contains a space. No shell is involved, so the address reaches oscsend as one
      // argument without quoting.
      command[0] = Prefixed(command[0].c_str());
      command.insert(command.begin(), url);
      ASSERT_TRUE(RunOscSend(command));
      std::string line = NextStatus(before);
      // TCP peers are announced as they connect.
      if (line.rfind("0 Client ", 0) == 0) {
        EXPECT_NE(line.find(" connected"), std::string::npos);
        line = NextStatus(before);
      }
      EXPECT_EQ(line, expected) << scheme;
    }
    EXPECT_EQ(mLog, (std::vector<std::string>{"1:0 on 64 v100 i0", "1:0 off"})) << scheme;
    EXPECT_EQ(mpRouter->mMessages, std::vector<std::string>{"Velmora OSC Device 2 144 60 127"})
        << scheme;
  }
}

// A stream peer may split a packet anywhere, send several in one block,
// interleave with another peer, or send a packet without its size.
TEST_F(PlayerOscServerTest, TcpPacketsArriveWholeHoweverTheStreamIsCut) {
  UseProtocol(kSocketProtocolTcp);
  const std::string first = TOscPacket(Prefixed("/a")).Framed();
  const std::string second = (TOscPacket(Prefixed("/b")) << osc::int32(1)).Framed();
  const std::string stream = first + second;
  // These clients are never connected; they only tell the server which peer a block belongs to.
  TPtr<TSocketClient> one(new TSocketClient(kSocketProtocolTcp));
  TPtr<TSocketClient> other(new TSocketClient(kSocketProtocolTcp));
  // Calls the handler directly, because a real connection could merge or split blocks and the cuts
  // below would no longer be exact.
  auto receive = [&](const TPtr<TSocketClient>& client, const std::string& bytes) {
    TScopedThreadRole audio(kThreadRoleAudio);
    Server()->OnMessage(client, new TSocketMessageBuffer(bytes.data(), int(bytes.size())));
  };
  // The first framed packet has 28 bytes and the second 32. Cut 2 falls inside the first size, 4
  // right behind it, 28 between the packets and 31 inside the second size. The last case cuts at
  // 1, 5, 34 and 59, which leaves a final piece of one byte.
  const std::vector<std::vector<size_t>> cuts = {{},
                                                 {2},
                                                 {4},
                                                 {first.size()},
                                                 {first.size() + 3},
                                                 {1, 5, first.size() + 6, stream.size() - 1}};
  for (const std::vector<size_t>& cut : cuts) {
    size_t before = StatusCount();
    size_t from = 0;
    std::vector<size_t> ends = cut;
    ends.push_back(stream.size());
    for (size_t end : ends) {
      receive(one, stream.substr(from, end - from));
      // The other peer's packet in between changes nothing of the first's.
      receive(other, (TOscPacket(Prefixed("/c")) << osc::int32(cut.size())).Framed());
      from = end;
    }
    DrainGuiRole();
    std::vector<std::string> lines = StatusLines();
    lines.erase(lines.begin(), lines.begin() + long(before));
    // Takes out the other peer's lines, so what remains must be the first peer's two packets,
    // whole and in order.
    std::erase(lines, "2 /c with 1 arguments");
    EXPECT_EQ(lines, (std::vector<std::string>{"2 /a", "2 /b with 1 arguments"})) << cut.size();
    // Two packets from the first peer plus one from the other after each piece: with four cuts
    // there are five pieces and so seven lines.
    EXPECT_EQ(StatusCount(), before + 2 + ends.size());
  }
  size_t before = StatusCount();
  receive(one, TOscPacket(Prefixed("/raw")).Bytes());
  // Larger than the server keeps of a partial packet: dropped with the rest
  // of its block, and that peer starts afresh.
  receive(other, std::string("\0\1\0\0", 4) + "/big");
  receive(other, first);
  receive(one, first);
  DrainGuiRole();
  EXPECT_EQ(NextStatus(before), "2 /raw");
  EXPECT_EQ(NextStatus(before), "2 /a");
  EXPECT_EQ(NextStatus(before), "2 /a");
  // NextStatus has advanced past three lines, so this shows that the oversized packet left none.
  EXPECT_EQ(StatusCount(), before);
}

TEST_F(PlayerOscServerTest, BadMessagesAreLoggedAndDropped) {
  struct TCase {
    std::string mPacket;
    const char* mLogged;
  };
  std::string bundle = "#bundle";
  bundle.push_back('\0');
  // After the 8-byte time tag comes an element size of 64, but only the 6 bytes of "/short"
  // follow, so the bundle promises more than it holds.
  bundle += std::string(8, '\0') + std::string("\0\0\0\x40", 4) + "/short";
  // The last two cases stop at the opening parenthesis: no address could be read, and the parser's
  // reason is left open.
  const TCase cases[] = {
      {(TOscPacket("/other/trigger/note_on")
        << osc::int32(0) << osc::int32(0) << osc::int32(60) << osc::int32(100))
           .Bytes(),
       "Error while parsing OSC message: /other/trigger/note_on (wrong type of message)"},
      // The prefix is case-sensitive.
      {TOscPacket("/Velmora Plexa/trigger/midi").Bytes(),
       "Error while parsing OSC message: /Velmora Plexa/trigger/midi (wrong type of message)"},
      {(TOscPacket(Prefixed("/trigger/note_on"))
        << osc::int32(0) << osc::int32(0) << "sixty" << osc::int32(100))
           .Bytes(),
       "Error while parsing OSC message: /velmora plexa/trigger/note_on (wrong argument type)"},
      {(TOscPacket(Prefixed("/trigger/midi")) << 1.5f).Bytes(),
       "Error while parsing OSC message: /velmora plexa/trigger/midi (wrong argument type)"},
      {"garbage", "Error while parsing OSC message:  ("},
      {bundle, "Error while parsing OSC message:  ("},
  };
  for (const TCase& test : cases) {
    const size_t logBefore = EngineTest::LogText().size();
    const size_t statusBefore = StatusCount();
    Send(test.mPacket);
    ASSERT_TRUE(Await([&] {
      // Searches only from the old end of the log, so an equal message from an earlier case cannot
      // satisfy the wait.
      return EngineTest::LogText().find(test.mLogged, logBefore) != std::string::npos;
    })) << test.mLogged;
    // The script side never hears of it.
    size_t before = StatusCount();
    // Waiting for a line that must not come would prove little. The marker is sent instead, and as
    // the very next line it shows that the bad packet produced none.
    Send(TOscPacket(Prefixed("/marker")).Bytes());
    EXPECT_EQ(NextStatus(before), "2 /marker");
    EXPECT_EQ(before, statusBefore + 1) << test.mLogged;
  }
  EXPECT_TRUE(mLog.empty());
  EXPECT_TRUE(mpRouter->mMessages.empty());
  // A note-off with two arguments is the built-in's: handled, nothing more.
  size_t before = StatusCount();
  Send((TOscPacket(Prefixed("/trigger/note_off")) << osc::int32(0) << osc::int32(60)).Bytes());
  EXPECT_EQ(NextStatus(before), "1 /trigger/note_off with 2 arguments");
  EXPECT_TRUE(mLog.empty());
}

TEST_F(PlayerOscServerTest, ChangingThePortRestartsTheServerThere) {
  uint16_t freePort = 0;
  {
    // The system gives this socket a free port. Closing it at the end of the block releases the
    // port before the server tries to bind it.
    TTestPeer probe(SOCK_DGRAM);
    freePort = probe.Port();
  }
  size_t before = StatusCount();
  Prefs().mOscServerPort = int(freePort);
  EXPECT_EQ(NextStatus(before), "0 Stopping Server...");
  EXPECT_EQ(NextStatus(before), "0 Starting Server...");
  EXPECT_EQ(NextStatus(before), "0 Server is up and running.");
  // Port() and Send() go through Server(), so a null pointer has to end the test here.
  ASSERT_NE(Server(), nullptr);
  EXPECT_EQ(Port(), freePort);
  EXPECT_TRUE(Mapper().ServerRunning().Value());
  Send(TOscPacket(Prefixed("/here")).Bytes());
  EXPECT_EQ(NextStatus(before), "2 /here");

  Prefs().mOscServerEnabled = false;
  EXPECT_EQ(NextStatus(before), "0 Stopping Server...");
  EXPECT_EQ(Server(), nullptr);
  EXPECT_FALSE(Mapper().ServerRunning().Value());
  EXPECT_TRUE(gOscServerBoxes.empty());
}

TEST_F(PlayerOscServerTest, ATakenPortWarnsAndLeavesNoServer) {
  // Must outlive the restart below: it holds the port for as long as it exists.
  TTestPeer blocker(SOCK_DGRAM);
  size_t before = StatusCount();
  Prefs().mOscServerPort = int(blocker.Port());
  // The box is already there when the preference assignment returns, without draining. An
  // assertion, since the next line reads the first entry.
  ASSERT_EQ(gOscServerBoxes.size(), 1u);
  // Finding the text at position 0 checks it as a prefix; the system's own error text after it may
  // vary.
  EXPECT_EQ(gOscServerBoxes[0].rfind(
                "1 Failed to start the OSC server. Please try changing the servers port and check "
                "your systems firewall/security settings:\n\nError:'",
                0),
            0u)
      << gOscServerBoxes[0];
  EXPECT_EQ(Server(), nullptr);
  EXPECT_FALSE(Mapper().ServerRunning().Value());
  EXPECT_EQ(NextStatus(before), "0 Stopping Server...");
  EXPECT_EQ(NextStatus(before), "0 Starting Server...");
  EXPECT_EQ(NextStatus(before).rfind("0 Error: ", 0), 0u);
}

// The server's handlers run in the Audio role: built-in notes, raw MIDI and
// messages for the script allocate nothing, take no lock and call nothing
// of the system there.
TEST_F(PlayerOscServerTest, HandlingMessagesStaysRealtime) {
  InstallColumnPlayers(nullptr);
  mpRouter->mCountOnly = true;
  // Built before the probe starts, because creating the packets allocates and would spoil the
  // counts.
  std::vector<TPtr<TSocketMessageBuffer>> packets;
  auto add = [&](TOscPacket& packet) {
    const std::string bytes = packet.Bytes();
    packets.push_back(new TSocketMessageBuffer(bytes.data(), int(bytes.size())));
  };
  TOscPacket noteOn(Prefixed("/trigger/note_on"));
  noteOn << osc::int32(1) << osc::int32(1) << osc::int32(60) << osc::int32(100);
  add(noteOn);
  TOscPacket noteOff(Prefixed("/trigger/note_off"));
  noteOff << osc::int32(1) << osc::int32(1) << osc::int32(60);
  add(noteOff);
  TOscPacket midi(Prefixed("/trigger/midi"));
  midi << osc::int32(144 | (60 << 8) | (127 << 16));
  add(midi);
  TOscPacket script(Prefixed("/x"));
  script << 1.0f << "text";
  add(script);
  // Lacks the prefix, so it takes the rejecting path and leaves no status line.
  TOscPacket foreign("/elsewhere");
  add(foreign);

  constexpr int kRounds = 50;
  const int32_t instance = CurrentInstanceIndex();
  TPlayerOscServer* server = Server();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    // Instance and role are set inside the probed function, ahead of Begin(), so the handler finds
    // its context and the setup itself is not counted.
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // Runs 51 rounds, of which the last 50 are measured.
    for (int round = 0; round <= kRounds; ++round) {
      // The first round warms the command pool up.
      if (round == 1) probe.Begin();
      for (const TPtr<TSocketMessageBuffer>& packet : packets) {
        server->OnMessage(TPtr<TSocketClient>(), packet);
      }
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // System calls are checked only where the probe is able to watch them.
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u);
  }
  // The counters include the warm-up round, hence 51 of each.
  EXPECT_EQ(Column(0, 0).mNoteOns, kRounds + 1);
  EXPECT_EQ(Column(0, 0).mNoteOffs, kRounds + 1);
  EXPECT_EQ(mpRouter->mCount, kRounds + 1);
  const size_t before = StatusCount();
  DrainGuiRole();
  // Four of the five packets leave a line in each round, so 204 are added. They appear only now
  // because the GUI role was not drained during the rounds.
  EXPECT_EQ(StatusCount(), before + 4 * (kRounds + 1));
  EXPECT_EQ(StatusLines().back(), "2 /x with 2 arguments");
}

}  // namespace

}  // namespace velmora
