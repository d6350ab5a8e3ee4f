#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/memory/List.h"
#include "foundation/net/Socket.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Thread.h"

struct pollfd;

namespace velmora {


// A bound socket with a thread of its own that waits for readable sockets,
// accepts TCP connections, receives data and hands every event to the Audio
// role as a command, where the server's handlers run.
//
// Commands carry the server's id, not the server: an event that outlives its
// server, or arrives after it stopped, does nothing. A class derived from this
// one stops the server in its own destructor, before its handlers are gone.
class TSocketServer : public TSocketBase {
 public:
  // Sockets one TCP server watches, the listening one included; further
  // connections are closed at once.
  static constexpr int kMaxWatchedSockets = 64;
  // Datagram senders one UDP server remembers; a new sender beyond them
  // replaces the one seen first.
  static constexpr int kMaxDatagramSenders = 64;
  static constexpr int kWaitMs = 10;
  static constexpr int kStartStopTimeoutMs = 5000;

  // Makes the socket, switches address reuse and non-blocking mode on, binds
  // it to the address (loopback unless a setting names another) and the port
  // (0: any free port) and, for TCP, listens. Throws the TSocketException of
  // the failing step.
  TSocketServer(uint16_t port, TSocketProtocol protocol, const TString& address = LoopbackAddress());
  ~TSocketServer() override;

  // Starts the server thread; "Failed to create a socket server thread" or
  // "Failed to start a socket server thread".
  void Start();
  bool IsRunning() const { return mRunning.load(std::memory_order_acquire) != 0; }
  // Ends the thread, runs the calling role's pending commands and releases
  // all clients; "Timeout while stopping the server socket".
  void Stop();
  void Close() override;
  // Stops every server of the process that still runs (the socket layer's
  // end); a failure to stop one is logged and the others stop still.
  static void StopRunningServers();

  // The handlers, called in the event role.
  virtual void OnError(const TSocketException& exception) = 0;
  virtual void OnAccepted(const TPtr<TSocketClient>& client) = 0;
  virtual void OnMessage(const TPtr<TSocketClient>& client, const TPtr<TSocketMessageBuffer>& message) = 0;

  TPtr<TSocketClient> FindClientBySocket(TSocketHandle socket) const;
  TPtr<TSocketClient> FindClientByAddress(const TString& address, uint16_t port) const;
  int ClientCount() const;

  int32_t Id() const { return mId; }
  TThreadRole EventRole() const { return mEventRole; }

 private:
  friend class TSocketErrorCommand;
  friend class TSocketAcceptedCommand;
  friend class TSocketMessageCommand;

  // Runs a handler of the server with that id in the calling thread, when
  // the server is still there and running; a TReadableException from the
  // handler is logged.
  template <typename TFunction>
  static void RunEvent(int32_t serverId, TFunction handler);

  static uint32_t ThreadMain(void* data);
  void UdpLoop();
  void TcpLoop();
  void ReceiveDatagrams();
  // The client of a datagram sender, made on first sight.
  TPtr<TSocketClient> DatagramSender(const TString& address, uint16_t port);
  void AcceptConnections(std::vector<pollfd>& watched);
  void ReceiveFromConnection(TSocketHandle socket, std::vector<pollfd>& watched);
  // Waits up to kWaitMs; false when the thread shall end.
  bool WaitForReadable(std::vector<pollfd>& watched);

  void PostError(const TSocketException& exception);
  void PostAccepted(const TPtr<TSocketClient>& client);
  void PostMessage(const TPtr<TSocketClient>& client, const TPtr<TSocketMessageBuffer>& message);

  void JoinThread();
  void WaitForHandlers();
  void ReleaseClients();

  static TSocketServer* BeginEvent(int32_t serverId);
  void EndEvent();

  std::atomic<int64_t> mRunning{0};
  TThreadEvent mStartedEvent;
  TThreadEvent mStoppedEvent;
  TThreadId mThreadId = 0;
  TList<TPtr<TSocketClient>> mClients;
  mutable TCriticalSection mClientsLock;
  TThreadRole mEventRole = kThreadRoleAudio;
  int32_t mId = 0;
  // Handlers running now; the server waits for them before it stops.
  std::atomic<int32_t> mHandlersBusy{0};
};

}  // namespace velmora
