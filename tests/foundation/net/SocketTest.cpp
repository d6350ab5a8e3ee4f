/*
 * Runs the socket layer against real loopback sockets, from error texts through binding and
 * closing to TCP and UDP servers. A started server watches its sockets on a thread of its own and
 * queues commands, and the handlers of TRecordingServer run when the test thread takes the Audio
 * role and processes them. PumpAudioUntil does that, while WaitUntil polls without running
 * commands and so sees the server's state before delivery. A typical test builds a server on port
 * 0, starts it, sends from a TTestPeer to LocalPort() and then checks what was recorded.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "foundation/files/TestPaths.h"
#include "foundation/net/Socket.h"
#include "foundation/net/SocketServer.h"
#include "foundation/system/Log.h"
#include "foundation/net/SocketTestSupport.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::ThrownText;
using VelmoraTest::Utf8;

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { WinsockStartup(); }
  void TearDown() override { WinsockCleanup(); }

  // As a member it is built before SetUp and destroyed after TearDown, so it outlasts both the
  // started layer and the servers local to a test body.
  TFoundationInstance mInstance;
};

TEST(SocketErrorTextTest, SystemErrorsReadAsTheTableNamesThem) {
  // The input is the system's errno, the expected name is the Winsock one. The two do not pair by
  // spelling alone: EAGAIN reads as WSAEWOULDBLOCK and ENFILE as WSAEMFILE.
  const struct {
    int mErrno;
    const char* mText;
  } cases[] = {
      {EMSGSIZE, "WSAEMSGSIZE: 'Message too long'"},
      {ECONNRESET, "WSAECONNRESET: 'Connection reset by peer'"},
      {EAGAIN, "WSAEWOULDBLOCK: 'Resource temporarily unavailable'"},
      {EADDRINUSE, "WSAEADDRINUSE: 'Address already in use'"},
      {ENFILE, "WSAEMFILE: 'Too many open files'"},
      {0, "WSABASEERR: 'No error'"},
      // No row for it: the number itself.
      {ENOENT, "Unknown Error: 2"},
  };
  for (const auto& test : cases) {
    // SocketErrorText() takes no argument and reads errno, so nothing that could change errno may
    // come between this line and the call.
    errno = test.mErrno;
    EXPECT_EQ(Utf8(SocketErrorText()), test.mText) << test.mErrno;
  }
  // This variant takes the Winsock number itself instead of errno; 12345 has no row, so the number
  // comes back in the text.
  EXPECT_EQ(Utf8(SocketErrorTextForCode(10093)), "WSANOTINITIALISED: 'Successful WSAStartup() not yet performed'");
  EXPECT_EQ(Utf8(SocketErrorTextForCode(12345)), "Unknown Error: 12345");
  errno = EAGAIN;
  EXPECT_TRUE(IsWouldBlockError());
  // An interrupted call is a different case from one that would block, and callers must be able to
  // tell them apart.
  errno = EINTR;
  EXPECT_FALSE(IsWouldBlockError());
}

TEST(SocketErrorTextTest, ExceptionAppendsTheErrorTextOnlyWhenAsked) {
  // errno stays set for both exceptions, so the second shows that a pending error is left out
  // unless the flag asks for it.
  errno = ECONNREFUSED;
  EXPECT_EQ(Utf8(TSocketException(TString(u"Socket creation failed"), true).Message()),
            "Socket creation failed (WSAECONNREFUSED: 'Connection refused')");
  EXPECT_EQ(Utf8(TSocketException(TString(u"Plain")).Message()), "Plain");
}

TEST(SocketErrorTextTest, NoSocketBeforeTheLayerStarted) {
  // This test has no fixture to start the layer, so the constructor has to throw instead of
  // yielding a socket.
  WinsockCleanup();
  EXPECT_EQ(ThrownText<TSocketException>([] { TSocketBase socket(kSocketProtocolUdp); }),
            "Socket creation failed (WSANOTINITIALISED: 'Successful WSAStartup() not yet performed')");
}

TEST_F(SocketTest, BindsToLoopbackAndCloseResetsEveryField) {
  TPtr<TSocketClient> socket(new TSocketClient(kSocketProtocolUdp));
  EXPECT_TRUE(socket->IsOpen());
  // Opening and binding are separate steps: the socket is open here but has no port until Bind.
  EXPECT_EQ(socket->LocalPort(), kUnknownSocketPort);
  EXPECT_GT(socket->ReceiveSize(), 0);
  // Port 0 lets the system pick a free port, which keeps tests from colliding; the port checked
  // below is the one it picked.
  socket->Bind(0);
  EXPECT_EQ(Utf8(socket->LocalAddress()), "127.0.0.1");
  EXPECT_NE(socket->LocalPort(), 0);
  EXPECT_EQ(socket->ReceiveBuffer().Size(), socket->ReceiveSize());

  socket->Close();
  EXPECT_FALSE(socket->IsOpen());
  EXPECT_TRUE(socket->LocalAddress().IsEmpty());
  EXPECT_EQ(socket->LocalPort(), kUnknownSocketPort);
  EXPECT_EQ(socket->PeerPort(), kUnknownSocketPort);
  EXPECT_FALSE(socket->IsPeerKnown());
  // A closed socket closes again without complaint.
  socket->Close();
}

TEST_F(SocketTest, ServerSetUpFailuresNameTheirStep) {
  // The constructor already binds, without Start. This server must stay alive while the second one
  // tries the same port, or the port would be free again.
  TRecordingServer first(0, kSocketProtocolTcp);
  const uint16_t port = first.LocalPort();
  EXPECT_EQ(ThrownText<TSocketException>([port] { TRecordingServer second(port, kSocketProtocolTcp); }),
            "Socket set of local port failed (WSAEADDRINUSE: 'Address already in use')");
  // A setting that is no usable address fails in the same step as a taken port; only the error
  // name differs.
  EXPECT_EQ(ThrownText<TSocketException>(
                [] { TRecordingServer server(0, kSocketProtocolUdp, TString(u"localhost:x")); }),
            "Socket set of local port failed (WSAEADDRNOTAVAIL: 'Cannot assign requested address')");
  // A setting may name another address of this machine.
  TRecordingServer any(0, kSocketProtocolUdp, TString(u"0.0.0.0"));
  EXPECT_EQ(Utf8(any.LocalAddress()), "0.0.0.0");
}

TEST_F(SocketTest, UdpSendersBecomeOneClientEachAndDeliverInOrder) {
  TRecordingServer server(0, kSocketProtocolUdp);
  EXPECT_EQ(Utf8(server.LocalAddress()), "127.0.0.1");
  server.Start();
  ASSERT_TRUE(server.IsRunning());

  // A datagram sender is known by its address and port. Each peer is bound to a port of its own,
  // so the server must make two clients out of these two.
  TTestPeer first(SOCK_DGRAM);
  TTestPeer second(SOCK_DGRAM);
  ASSERT_TRUE(first.SendTo(server.LocalPort(), "one"));
  ASSERT_TRUE(first.SendTo(server.LocalPort(), "two"));
  ASSERT_TRUE(second.SendTo(server.LocalPort(), "three"));
  ASSERT_TRUE(first.SendTo(server.LocalPort(), ""));  // an empty datagram is a message too
  ASSERT_TRUE(PumpAudioUntil([&] { return server.mMessages.size() == 4; }));

  const auto& messages = server.mMessages;
  EXPECT_EQ(messages[0].mBytes, "one");
  EXPECT_EQ(messages[1].mBytes, "two");
  // The same pointer, not just an equal address: later datagrams reuse the client made for the
  // first one.
  EXPECT_EQ(messages[1].mpClient, messages[0].mpClient);
  EXPECT_NE(messages[2].mpClient, messages[0].mpClient);
  EXPECT_EQ(messages[3].mBytes, "");
  EXPECT_EQ(messages[3].mpClient, messages[0].mpClient);
  EXPECT_EQ(messages[0].mpClient->PeerPort(), first.Port());
  EXPECT_EQ(messages[2].mpClient->PeerPort(), second.Port());
  EXPECT_EQ(Utf8(messages[2].mpClient->PeerAddress()), "127.0.0.1");
  EXPECT_FALSE(messages[0].mpClient->IsOpen());  // a sender needs no socket of ours
  EXPECT_EQ(server.ClientCount(), 2);
  EXPECT_EQ(server.FindClientByAddress(TString(u"127.0.0.1"), second.Port()), messages[2].mpClient);
  EXPECT_TRUE(server.mErrors.empty());

  // Stop drops the server's clients, although mMessages still holds pointers to them.
  server.Stop();
  EXPECT_FALSE(server.IsRunning());
  EXPECT_EQ(server.ClientCount(), 0);
}

TEST_F(SocketTest, TooLargeDatagramIsAnErrorAndTheServerGoesOn) {
  TRecordingServer server(0, kSocketProtocolUdp);
  // A small receive buffer, so that a datagram can be larger than it.
  const int small = 2048;
  // Has to happen before Start, and the size is then read again because the system may grant
  // another one than asked for. If it reads back as 4096, the datagram below has 4196 bytes.
  ASSERT_EQ(setsockopt(server.Socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
  server.FetchReceiveSize();
  server.Start();

  TTestPeer peer(SOCK_DGRAM);
  ASSERT_TRUE(peer.SendTo(server.LocalPort(), std::string(size_t(server.ReceiveSize()) + 100, 'x')));
  ASSERT_TRUE(PumpAudioUntil([&] { return !server.mErrors.empty(); }));
  EXPECT_EQ(server.mErrors[0], "Socket receive call failed (WSAEMSGSIZE: 'Message too long')");
  EXPECT_TRUE(server.IsRunning());

  ASSERT_TRUE(peer.SendTo(server.LocalPort(), "after"));
  ASSERT_TRUE(PumpAudioUntil([&] { return server.mMessages.size() == 1; }));
  EXPECT_EQ(server.mMessages[0].mBytes, "after");
  // Still the one error from before: the datagram that fitted added none.
  EXPECT_EQ(server.mErrors.size(), 1u);
}

TEST_F(SocketTest, UnseenUdpSendersDoNotGrowTheClientsWithoutBound) {
  TRecordingServer server(0, kSocketProtocolUdp);
  server.Start();
  // One sender more than the limit, so exactly one client has to give way.
  const int senderCount = TSocketServer::kMaxDatagramSenders + 1;
  // Keeps every peer's socket open to the end. A closed one would free its port, and a later peer
  // given that port would pass for a sender already known.
  std::vector<std::unique_ptr<TTestPeer>> peers;
  for (int i = 0; i < senderCount; ++i) {
    peers.push_back(std::make_unique<TTestPeer>(SOCK_DGRAM));
    ASSERT_TRUE(peers.back()->SendTo(server.LocalPort(), std::to_string(i)));
    // One at a time, so that the senders are seen in this order.
    ASSERT_TRUE(PumpAudioUntil([&] { return int(server.mMessages.size()) == i + 1; }));
  }
  EXPECT_EQ(server.ClientCount(), TSocketServer::kMaxDatagramSenders);
  // The sender seen first was the one let go; the second is still known.
  EXPECT_FALSE(server.FindClientByAddress(TString(u"127.0.0.1"), peers[0]->Port()));
  EXPECT_TRUE(server.FindClientByAddress(TString(u"127.0.0.1"), peers[1]->Port()));
}

TEST_F(SocketTest, TcpPeerThatSendsAndClosesIsDeliveredThenRemoved) {
  TRecordingServer server(0, kSocketProtocolTcp);
  server.Start();
  for (int round = 0; round < 2; ++round) {  // the listening socket stays watched
    TTestPeer peer(SOCK_STREAM);
    ASSERT_TRUE(peer.Connect(server.LocalPort()));
    ASSERT_TRUE(peer.Send("hello "));
    ASSERT_TRUE(peer.Send("world"));
    // Closing right after sending means data and end of stream can be waiting together; the server
    // must deliver the bytes before it removes the client.
    peer.Close();
    ASSERT_TRUE(PumpAudioUntil([&] {
      // TCP keeps no message bounds, so the two sends may arrive as one message or two, and
      // BytesOf joins them. The size check comes first because it guards the index on the next
      // line.
      return server.mAccepted.size() == size_t(round + 1) &&
             server.BytesOf(server.mAccepted[round].Get()) == "hello world";
    })) << round;
    // No commands run while this waits, so the removal must not depend on the Audio role. The
    // recorded pointer keeps the client available for the check below.
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 0; }));
    EXPECT_FALSE(server.mAccepted[round]->IsOpen());
  }
  EXPECT_TRUE(server.mErrors.empty());
}

TEST_F(SocketTest, TcpConnectionsBeyondTheLimitAreClosed) {
  TRecordingServer server(0, kSocketProtocolTcp);
  server.Start();
  const int limit = TSocketServer::kMaxWatchedSockets - 1;  // besides the listening socket
  std::vector<std::unique_ptr<TTestPeer>> peers;
  for (int i = 0; i < limit; ++i) {
    peers.push_back(std::make_unique<TTestPeer>(SOCK_STREAM));
    ASSERT_TRUE(peers.back()->Connect(server.LocalPort()));
    // Taken one by one, so the short accept queue never overflows.
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == i + 1; }));
  }

  TTestPeer extra(SOCK_STREAM);
  // Connect succeeds even beyond the limit, because the system completes the handshake before the
  // server accepts. The refusal shows up afterwards, as the end of the stream.
  ASSERT_TRUE(extra.Connect(server.LocalPort()));
  EXPECT_TRUE(extra.SeesEndOfStream(5000));
  EXPECT_EQ(server.ClientCount(), limit);

  // The watched ones still deliver; one that leaves makes room again.
  ASSERT_TRUE(peers[5]->Send("still here"));
  peers[5]->Close();
  // No other peer has sent anything, so one message in total is the right count.
  ASSERT_TRUE(PumpAudioUntil([&] { return server.mMessages.size() == 1; }));
  EXPECT_EQ(server.mMessages[0].mBytes, "still here");
  ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == limit - 1; }));
  TTestPeer late(SOCK_STREAM);
  ASSERT_TRUE(late.Connect(server.LocalPort()));
  ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == limit; }));
  // Polls without waiting: the count has already reached the limit again, so the late connection
  // took the free place and was not turned away.
  EXPECT_FALSE(late.SeesEndOfStream(0));
}

TEST_F(SocketTest, EventsOfAStoppedOrDestroyedServerDoNothing) {
  // Held by pointer so that the test can destroy it before the queue is run.
  TPtr<TRecordingServer> server(new TRecordingServer(0, kSocketProtocolUdp));
  server->Start();
  TTestPeer peer(SOCK_DGRAM);
  ASSERT_TRUE(peer.SendTo(server->LocalPort(), "late"));
  // The client appears when the message command is posted.
  ASSERT_TRUE(WaitUntil([&] { return server->ClientCount() == 1; }));
  // The message command is already queued at this point. Running it afterwards must not reach
  // OnMessage, which is why the record stays empty.
  server->Stop();
  RunAudioCommands();
  EXPECT_TRUE(server->mMessages.empty());

  server->Start();
  ASSERT_TRUE(peer.SendTo(server->LocalPort(), "later"));
  // Stop took the count back to 0, so 1 means that the new datagram has arrived.
  ASSERT_TRUE(WaitUntil([&] { return server->ClientCount() == 1; }));
  server.Reset();  // destroyed with its message still queued
  // There is nothing left to compare: the test passes if the queued command runs without touching
  // the destroyed server.
  RunAudioCommands();
}

TEST_F(SocketTest, HandlerErrorsAreLoggedAndTheServerGoesOn) {
  const std::string folder = CurrentTestFolder("socket-");
  SetLog(new TLog(T(folder), TString(u"Log.txt")));
  {
    TRecordingServer server(0, kSocketProtocolUdp);
    // The handler records the message before it throws, so the waits below can still count
    // messages.
    server.mThrowFromHandlers = true;
    server.Start();
    TTestPeer peer(SOCK_DGRAM);
    ASSERT_TRUE(peer.SendTo(server.LocalPort(), "a"));
    ASSERT_TRUE(PumpAudioUntil([&] { return server.mMessages.size() == 1; }));
    ASSERT_TRUE(peer.SendTo(server.LocalPort(), "b"));
    ASSERT_TRUE(PumpAudioUntil([&] { return server.mMessages.size() == 2; }));
    EXPECT_TRUE(server.IsRunning());
  }
  // Detaches the log before its file is read; the server has already gone with the block above.
  SetLog(nullptr);
  const std::string log = ReadWholeFile(folder + "Log.txt");
  EXPECT_NE(log.find("Socket: Unhandled socket error: handler failed"), std::string::npos) << log;
}

TEST_F(SocketTest, AHandlerMayStopItsOwnServer) {
  TRecordingServer server(0, kSocketProtocolUdp);
  // Stop is then called from inside OnMessage, on the test thread, in the middle of
  // ProcessCommands.
  server.mStopOnMessage = true;
  server.Start();
  TTestPeer peer(SOCK_DGRAM);
  ASSERT_TRUE(peer.SendTo(server.LocalPort(), "stop"));
  // PumpAudioUntil returns after the handler has, so the measured time includes Stop. A Stop that
  // waited for the running handler would wait for itself.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpAudioUntil([&] { return !server.mMessages.empty(); }));
  // It does not wait for its own handler to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(server.IsRunning());
}

TEST_F(SocketTest, ServerEndsWhenTheSocketLayerStops) {
  TRecordingServer server(0, kSocketProtocolTcp);
  server.Start();
  // Nobody calls Stop here: the server's thread has to notice the end of the layer and finish by
  // itself.
  WinsockCleanup();
  ASSERT_TRUE(WaitUntil([&] { return !server.IsRunning(); }));
  // Brings the layer back for the restart below and for the cleanup in TearDown.
  WinsockStartup();
  server.Stop();  // finds the thread gone
  server.Start();
  EXPECT_TRUE(server.IsRunning());
  // Close on a running server ends its thread as well as closing the socket.
  server.Close();
  EXPECT_FALSE(server.IsRunning());
  EXPECT_FALSE(server.IsOpen());
}

TEST_F(SocketTest, TheLayersEndStopsEveryRunningServerAtOnce) {
  TRecordingServer tcp(0, kSocketProtocolTcp);
  TRecordingServer udp(0, kSocketProtocolUdp);
  // Never started, so the common stop must cope with a server that has nothing to stop.
  TRecordingServer idle(0, kSocketProtocolUdp);
  tcp.Start();
  udp.Start();
  // The checks follow without waiting, so the servers must have stopped by the time this returns.
  TSocketServer::StopRunningServers();
  EXPECT_FALSE(tcp.IsRunning());
  EXPECT_FALSE(udp.IsRunning());
  EXPECT_FALSE(idle.IsRunning());
  // Stopped, not closed: a server may start again.
  udp.Start();
  // It is still running when the test ends; the destructor of TRecordingServer stops it.
  EXPECT_TRUE(udp.IsRunning());
}

}  // namespace
}  // namespace velmora
