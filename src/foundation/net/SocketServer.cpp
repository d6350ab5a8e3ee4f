/*
 * Runs a socket server on its own thread and turns what the sockets deliver into commands for the
 * event role. ThreadMain picks the TCP or UDP loop; both wait in WaitForReadable, copy the
 * received bytes and post them. When a command runs, RunEvent looks the server up by id under the
 * registry lock and counts the handler as busy, so an event for a stopped server is dropped.
 * Stopping depends on its order: clear the running flag, wait for the thread, wait for the
 * handlers, then release the clients.
 */
#include "foundation/net/SocketServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

// Process-wide: server ids to servers, so that commands find nothing once
// their server is gone.
TCriticalSection& RegistryLock() {
  // Built on first use, so it does not depend on the order in which static objects of different
  // sources are set up.
  static TCriticalSection sLock;
  return sLock;
}

// Hold RegistryLock() for each access. A server is erased here before its memory goes, so a
// pointer found under the lock is still valid there.
std::map<int32_t, TSocketServer*>& Registry() {
  static std::map<int32_t, TSocketServer*> sServers;
  return sServers;
}

std::atomic<int32_t> sNextServerId{1};

// The server whose handler the calling thread is running, so that a handler
// that stops its own server does not wait for itself.
thread_local const TSocketServer* tServerInHandler = nullptr;

TString SenderAddressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  return TString(text);
}

struct TDatagram {
  TPtr<TSocketMessageBuffer> mpMessage;
  sockaddr_in mSender;
};

}  // namespace

// ---- commands

class TSocketErrorCommand : public TCommand {
 public:
  // Copies the exception, because the one the server thread caught or built is gone by the time
  // the command runs.
  TSocketErrorCommand(int32_t serverId, const TSocketException& exception)
      : mServerId(serverId), mException(exception) {}
  void Execute() override {
    TSocketServer::RunEvent(mServerId, [this](TSocketServer& server) { server.OnError(mException); });
  }

 private:
  int32_t mServerId;
  TSocketException mException;
};

// Holds a counted reference, so the client lives until the handler has run even if the server
// drops it from its list first.
class TSocketAcceptedCommand : public TCommand {
 public:
  TSocketAcceptedCommand(int32_t serverId, const TPtr<TSocketClient>& client)
      : mServerId(serverId), mpClient(client) {}
  void Execute() override {
    TSocketServer::RunEvent(mServerId, [this](TSocketServer& server) { server.OnAccepted(mpClient); });
  }

 private:
  int32_t mServerId;
  TPtr<TSocketClient> mpClient;
};

class TSocketMessageCommand : public TCommand {
 public:
  TSocketMessageCommand(int32_t serverId, const TPtr<TSocketClient>& client,
                        const TPtr<TSocketMessageBuffer>& message)
      : mServerId(serverId), mpClient(client), mpMessage(message) {}
  void Execute() override {
    TSocketServer::RunEvent(mServerId,
                            [this](TSocketServer& server) { server.OnMessage(mpClient, mpMessage); });
  }

 private:
  int32_t mServerId;
  TPtr<TSocketClient> mpClient;
  TPtr<TSocketMessageBuffer> mpMessage;
};

template <typename TFunction>
void TSocketServer::RunEvent(int32_t serverId, TFunction handler) {
  TSocketServer* server = BeginEvent(serverId);
  if (!server) {
    return;
  }
  // Handlers can nest: one that stops a server runs pending commands, which may enter another
  // server's handler. The outer mark is therefore put back rather than cleared.
  const TSocketServer* outer = tServerInHandler;
  tServerInHandler = server;
  // Runs on exceptions too; a count left raised would keep WaitForHandlers waiting until its
  // timeout. EndEvent comes last, since the server may be destroyed once the count drops.
  TScopeExit endEvent([&] {
    tServerInHandler = outer;
    server->EndEvent();
  });
  try {
    handler(*server);
  } catch (const TReadableException& exception) {
    LogUnhandledError(exception);
  }
}

// Checks the running flag and raises the busy count under one lock. A stopping thread that clears
// the flag and then takes this lock either sees the count or knows that the handler was refused.
TSocketServer* TSocketServer::BeginEvent(int32_t serverId) {
  TScopedLock lock(RegistryLock());
  const auto found = Registry().find(serverId);
  if (found == Registry().end() || !found->second->IsRunning()) {
    return nullptr;
  }
  found->second->mHandlersBusy.fetch_add(1, std::memory_order_acq_rel);
  return found->second;
}

void TSocketServer::EndEvent() { mHandlersBusy.fetch_sub(1, std::memory_order_acq_rel); }

// ---- life

TSocketServer::TSocketServer(uint16_t port, TSocketProtocol protocol, const TString& address)
    : TSocketBase(protocol) {
  // The first server gets id 1; 0 is the value of mId before it is assigned.
  mId = sNextServerId.fetch_add(1);
  {
    TScopedLock lock(RegistryLock());
    Registry()[mId] = this;
  }
  // No destructor of ours runs for a failed construction.
  TScopeExit unregisterOnFailure([&] {
    TScopedLock lock(RegistryLock());
    Registry().erase(mId);
  });
  // Address reuse must be set before Bind to have an effect on it. Non-blocking mode is what lets
  // AcceptConnections loop until nothing is queued instead of hanging in accept4.
  SetReuseAddress();
  SetNonBlocking();
  Bind(port, address);
  if (protocol == kSocketProtocolTcp) {
    Listen();
  }
  unregisterOnFailure.Dismiss();
}

TSocketServer::~TSocketServer() {
  if (IsRunning()) {
    try {
      Stop();
    } catch (const TSocketException& exception) {
      LogUnhandledError(exception);
    }
  }
  // Needed even after the Stop above: a thread that ended on an error leaves IsRunning() false but
  // mThreadId set, and a Stop that timed out threw before it joined or waited for handlers.
  JoinThread();
  WaitForHandlers();
  {
    TScopedLock lock(RegistryLock());
    Registry().erase(mId);
  }
  ReleaseClients();
}

void TSocketServer::Start() {
  if (IsRunning()) {
    return;
  }
  JoinThread();  // a thread that ended on an error
  // Set before the thread exists, because WaitForReadable ends the loop as soon as it sees the
  // flag at 0.
  mRunning.exchange(1);
  mThreadId = StartThread(&ThreadMain, this, kThreadRoleNone, kThreadPriorityHighest, "Socket Server");
  if (mThreadId == 0) {
    mRunning.exchange(0);
    throw TSocketException(TString(u"Failed to create a socket server thread"));
  }
  if (!mStartedEvent.Wait(kStartStopTimeoutMs)) {
    // Tells a thread that comes up late to leave its loop. mThreadId stays set, so a later
    // JoinThread can still wait for it.
    mRunning.exchange(0);
    throw TSocketException(TString(u"Failed to start a socket server thread"));
  }
}

void TSocketServer::Stop() {
  // The thread sees this after its current poll, which lasts up to kWaitMs, and any receiving and
  // posting it is busy with.
  mRunning.exchange(0);
  if (mThreadId != 0) {
    if (!mStoppedEvent.Wait(kStartStopTimeoutMs)) {
      // Thrown before the clients are released, as the thread may still be using them.
      throw TSocketException(TString(u"Timeout while stopping the server socket"));
    }
    JoinThread();
  }
  WaitForHandlers();
  // With the running flag at 0, this server's queued events pass through RunEvent without reaching
  // a handler.
  ProcessPendingCommands();
  ReleaseClients();
}

void TSocketServer::Close() {
  // The thread must be gone before the socket is closed, because it polls and reads that handle.
  if (IsRunning()) {
    Stop();
  }
  JoinThread();  // a thread that ended on an error
  TSocketBase::Close();
  ReleaseClients();
}

void TSocketServer::StopRunningServers() {
  // Stopped outside the lock: the stop waits for handlers, which take it.
  std::vector<TSocketServer*> running;
  {
    TScopedLock lock(RegistryLock());
    for (const auto& [id, server] : Registry()) {
      if (server->IsRunning()) running.push_back(server);
    }
  }
  for (TSocketServer* server : running) {
    try {
      server->Stop();
    } catch (const TSocketException& exception) {
      LogUnhandledError(exception);
    }
  }
}

// Does nothing when no thread is left to join, so Stop, Close, Start and the destructor can call
// it one after another.
void TSocketServer::JoinThread() {
  if (mThreadId != 0) {
    // The thread touches nothing of ours after its stopped event; this only
    // lets it leave the event's signalling before the event can go.
    WaitForThreadEnd(mThreadId, kStartStopTimeoutMs);
    mThreadId = 0;
  }
}

void TSocketServer::WaitForHandlers() {
  // Once the registry lock was taken after running went to 0, no new handler
  // can begin; wait for those already running (but not for the caller's own).
  { TScopedLock lock(RegistryLock()); }
  // A handler that stops its own server is itself counted: with a count of 1 and own at 1 the loop
  // ends at once. Another thread, with own at 0, waits for that handler, up to 5000 sleeps of 1
  // ms.
  const int32_t own = tServerInHandler == this ? 1 : 0;
  for (int waited = 0; mHandlersBusy.load(std::memory_order_acquire) > own && waited < kStartStopTimeoutMs;
       ++waited) {
    SleepMs(1);
  }
}

void TSocketServer::ReleaseClients() {
  // Declared outside the locked block, so the references are dropped after mClientsLock is free;
  // dropping the last one closes the client's socket.
  TList<TPtr<TSocketClient>> clients;
  {
    TScopedLock lock(mClientsLock);
    clients = std::move(mClients);
    mClients = TList<TPtr<TSocketClient>>();
  }
}

// ---- clients

TPtr<TSocketClient> TSocketServer::FindClientBySocket(TSocketHandle socket) const {
  TScopedLock lock(mClientsLock);
  for (const TPtr<TSocketClient>& client : mClients) {
    if (client->Socket() == socket) {
      // The returned pointer is counted, so the caller may use the client after the lock is gone
      // and even after its removal from the list.
      return client;
    }
  }
  return TPtr<TSocketClient>();
}

// Needs both parts to match: two programs on one host share the address and differ by port.
TPtr<TSocketClient> TSocketServer::FindClientByAddress(const TString& address, uint16_t port) const {
  TScopedLock lock(mClientsLock);
  for (const TPtr<TSocketClient>& client : mClients) {
    if (client->PeerPort() == port && client->PeerAddress() == address) {
      return client;
    }
  }
  return TPtr<TSocketClient>();
}

int TSocketServer::ClientCount() const {
  TScopedLock lock(mClientsLock);
  return mClients.Count();
}

// ---- reporting

void TSocketServer::PostError(const TSocketException& exception) {
  // Without a communicator the event is dropped, here and in the two methods below.
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->PostCommand(mEventRole, new TSocketErrorCommand(mId, exception));
  }
}

void TSocketServer::PostAccepted(const TPtr<TSocketClient>& client) {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->PostCommand(mEventRole, new TSocketAcceptedCommand(mId, client));
  }
}

void TSocketServer::PostMessage(const TPtr<TSocketClient>& client,
                                const TPtr<TSocketMessageBuffer>& message) {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->PostCommand(mEventRole, new TSocketMessageCommand(mId, client, message));
  }
}

// ---- the server thread

uint32_t TSocketServer::ThreadMain(void* data) {
  TSocketServer* server = static_cast<TSocketServer*>(data);
  // Releases the wait in Start before any socket work begins.
  server->mStartedEvent.Signal();
  try {
    if (server->Protocol() == kSocketProtocolTcp) {
      server->TcpLoop();
    } else {
      server->UdpLoop();
    }
    server->mRunning.exchange(0);  // also when the socket layer stopped
  } catch (const TSocketException& exception) {
    server->mRunning.exchange(0);
    server->PostError(exception);
  } catch (const TReadableException& exception) {
    server->mRunning.exchange(0);
    server->PostError(TSocketException(exception.Message()));
  } catch (...) {
    server->mRunning.exchange(0);
    TLog::Log("Socket", "Socket server thread ended on an unknown error");
  }
  server->mStoppedEvent.Signal();
  return 0;
}

bool TSocketServer::WaitForReadable(std::vector<pollfd>& watched) {
  for (pollfd& entry : watched) {
    // A poll that fails leaves revents as they were; without the reset, an interrupted wait would
    // show the previous round's results again.
    entry.revents = 0;
  }
  const int result = poll(watched.data(), nfds_t(watched.size()), kWaitMs);
  // Saved at once, because the calls in the next check could change errno, and put back before the
  // throw, as the exception's text is made from it.
  const int error = errno;
  if (!IsRunning() || !IsSocketLayerStarted()) {
    return false;
  }
  // A timeout or an interrupted wait returns true with no revents set, so the loops find nothing
  // to do and wait again.
  if (result < 0 && error != EINTR) {
    errno = error;
    throw TSocketException(TString(u"Socket select failed"), true);
  }
  return true;
}

void TSocketServer::UdpLoop() {
  std::vector<pollfd> watched{pollfd{Socket(), POLLIN, 0}};
  while (WaitForReadable(watched)) {
    // Tests for any event, not just POLLIN: an error state is also read, so that recvmsg reports
    // it.
    if (watched[0].revents != 0) {
      ReceiveDatagrams();
    }
  }
}

void TSocketServer::ReceiveDatagrams() {
  std::vector<TDatagram> datagrams;
  TByteArray& buffer = ReceiveBuffer();
  std::optional<TSocketException> error;
  for (;;) {
    sockaddr_in sender{};
    iovec part{buffer.Data(), size_t(buffer.Size())};
    msghdr header{};
    header.msg_name = &sender;
    header.msg_namelen = sizeof(sender);
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // recvmsg, because its msg_flags tell whether the datagram was cut to the buffer. MSG_DONTWAIT
    // makes the call fail rather than wait when the queue is empty, which is the normal end of the
    // loop.
    const ssize_t received = recvmsg(Socket(), &header, MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (IsWouldBlockError()) {
        break;
      }
    } else if (header.msg_flags & MSG_TRUNC) {
      // The system cut the datagram to the buffer; it is lost as a whole.
      errno = EMSGSIZE;
    } else {
      // The bytes are copied here, since the next pass overwrites the shared buffer.
      datagrams.push_back(TDatagram{new TSocketMessageBuffer(buffer.Data(), int(received)), sender});
      // An empty datagram is delivered too but ends this batch; if more are queued, the next poll
      // returns at once.
      if (received == 0) {
        break;
      }
      continue;
    }
    error.emplace(TString(u"Socket receive call failed"), true);
    break;
  }
  // The datagrams that came before a failing one are still delivered.
  for (const TDatagram& datagram : datagrams) {
    // The port arrives in network byte order: the bytes 0x1F 0x90 become 8080.
    PostMessage(DatagramSender(SenderAddressText(datagram.mSender), ntohs(datagram.mSender.sin_port)),
                datagram.mpMessage);
  }
  if (error) {
    PostError(*error);
  }
}

// Looks up and appends under two separate locks. This makes no duplicates because only the server
// thread adds clients.
TPtr<TSocketClient> TSocketServer::DatagramSender(const TString& address, uint16_t port) {
  TPtr<TSocketClient> client = FindClientByAddress(address, port);
  if (client) {
    return client;
  }
  // A sender needs no socket of its own, and the list stays bounded however
  // many senders appear.
  client = new TSocketClient(Protocol(), address, port);
  TScopedLock lock(mClientsLock);
  // At 64 remembered senders the first entry goes and the new one brings the count back to 64.
  // Order is by first sight, not last use, and a removed sender that writes again gets a new
  // client object.
  if (mClients.Count() >= kMaxDatagramSenders) {
    mClients.RemoveAt(0);
  }
  mClients.Append(client);
  return client;
}

void TSocketServer::TcpLoop() {
  std::vector<pollfd> watched{pollfd{Socket(), POLLIN, 0}};
  std::vector<TSocketHandle> readable;
  while (WaitForReadable(watched)) {
    // The ready sockets are copied out first, because accepting and closing connections change
    // watched while they are handled.
    readable.clear();
    for (const pollfd& entry : watched) {
      if (entry.revents != 0) {
        readable.push_back(entry.fd);
      }
    }
    std::sort(readable.begin(), readable.end());
    for (const TSocketHandle socket : readable) {
      if (socket == Socket()) {
        AcceptConnections(watched);
      } else {
        ReceiveFromConnection(socket, watched);
      }
    }
  }
}

void TSocketServer::AcceptConnections(std::vector<pollfd>& watched) {
  for (;;) {
    // SOCK_NONBLOCK is required: ReceiveFromConnection calls recv until it would block, and a
    // blocking socket would hold the whole thread there. The peer's address is left to the
    // client's constructor.
    const TSocketHandle socket = accept4(Socket(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) {
      if (IsWouldBlockError()) {
        return;
      }
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;  // a peer that gave up before we took it
      }
      // Leaves TcpLoop and ends the server thread, unlike a failure with a single connection
      // below.
      throw TSocketException(TString(u"Socket accept call failed"), true);
    }
    // The listening socket is one of the 64 entries, so 63 connections fit.
    if (int(watched.size()) >= kMaxWatchedSockets) {
      // Never left open unwatched: the peer learns at once.
      close(socket);
      TLog::Log("Socket", "Closed a connection beyond the limit of %d sockets", kMaxWatchedSockets);
      continue;
    }
    TPtr<TSocketClient> client;
    try {
      client = new TSocketClient(Protocol(), socket);
    } catch (const TSocketException& exception) {
      PostError(exception);
      continue;
    }
    {
      TScopedLock lock(mClientsLock);
      // Listed before it is watched, because ReceiveFromConnection throws for a socket that has no
      // client in the list.
      mClients.Append(client);
    }
    PostAccepted(client);
    watched.push_back(pollfd{socket, POLLIN, 0});
  }
}

void TSocketServer::ReceiveFromConnection(TSocketHandle socket, std::vector<pollfd>& watched) {
  TPtr<TSocketClient> client = FindClientBySocket(socket);
  if (!client) {
    throw TSocketException(TString(u"Internal error. Failed to resolve a connected socket"));
  }
  std::vector<TPtr<TSocketMessageBuffer>> chunks;
  TByteArray& buffer = client->ReceiveBuffer();
  bool closed = false;
  std::optional<TSocketException> error;
  for (;;) {
    const ssize_t received = recv(socket, buffer.Data(), size_t(buffer.Size()), 0);
    if (received > 0) {
      // Chunks follow the recv calls, not the sender's messages: with a buffer of 8192 bytes,
      // 10000 queued bytes can arrive as 8192 and 1808. A handler has to join or split them
      // itself.
      chunks.push_back(new TSocketMessageBuffer(buffer.Data(), int(received)));
      continue;
    }
    if (received == 0) {
      // Zero bytes mean that the peer has ended its sending side.
      closed = true;
      break;
    }
    if (errno == EINTR) {
      continue;
    }
    if (IsWouldBlockError()) {
      break;
    }
    error.emplace(TString(u"Socket receive call failed"), true);
    closed = true;
    break;
  }
  // Data read before a close or an error is still posted. The handler runs in another role and may
  // find the client's socket already closed.
  for (const TPtr<TSocketMessageBuffer>& chunk : chunks) {
    PostMessage(client, chunk);
  }
  if (error) {
    PostError(*error);
  }
  if (!closed) {
    return;
  }
  // Taken out before the close, since the system may give the same number to the next accepted
  // connection, which would then be watched twice.
  watched.erase(std::remove_if(watched.begin(), watched.end(),
                               [socket](const pollfd& entry) { return entry.fd == socket; }),
                watched.end());
  try {
    client->Close();
  } catch (const TSocketException& exception) {
    PostError(exception);
  }
  TScopedLock lock(mClientsLock);
  // A failed Close does not keep the client listed. The local reference outlives the lock, so the
  // last release never happens while the lock is held.
  mClients.Remove(client);
}

}  // namespace velmora
