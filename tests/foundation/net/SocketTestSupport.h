#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "foundation/net/SocketServer.h"
#include "foundation/threads/FoundationInstance.h"

namespace velmora {

// A server that records what its handlers receive (they run on the test
// thread while it acts as the Audio role).
class TRecordingServer : public TSocketServer {
 public:
  struct TMessage {
    TPtr<TSocketClient> mpClient;
    std::string mBytes;
  };

  using TSocketServer::TSocketServer;
  ~TRecordingServer() override {
    try {
      if (IsRunning()) Stop();
    } catch (...) {
    }
  }

  void OnError(const TSocketException& exception) override {
    mErrors.push_back(exception.Message().CString(kStringEncodingUtf8));
    if (mThrowFromHandlers) throw TReadableException(TString(u"handler failed"));
  }
  void OnAccepted(const TPtr<TSocketClient>& client) override { mAccepted.push_back(client); }
  void OnMessage(const TPtr<TSocketClient>& client, const TPtr<TSocketMessageBuffer>& message) override {
    mMessages.push_back({client, std::string(message->Bytes().Data(), size_t(message->Size()))});
    if (mStopOnMessage) Stop();
    if (mThrowFromHandlers) throw TReadableException(TString(u"handler failed"));
  }

  // Every received byte of one client, in order.
  std::string BytesOf(const TSocketClient* client) const {
    std::string bytes;
    for (const TMessage& message : mMessages) {
      if (message.mpClient.Get() == client) bytes += message.mBytes;
    }
    return bytes;
  }

  std::vector<std::string> mErrors;
  std::vector<TPtr<TSocketClient>> mAccepted;
  std::vector<TMessage> mMessages;
  bool mThrowFromHandlers = false;
  bool mStopOnMessage = false;
};

// A loopback socket of the test's own, the other end of the server.
class TTestPeer {
 public:
  explicit TTestPeer(int type) : mSocket(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
    sockaddr_in local = Loopback(0);
    bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  }
  ~TTestPeer() { Close(); }
  TTestPeer(const TTestPeer&) = delete;
  TTestPeer& operator=(const TTestPeer&) = delete;

  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  uint16_t Port() const {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }
  bool SendTo(uint16_t port, const std::string& bytes) {
    const sockaddr_in target = Loopback(port);
    return sendto(mSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                  sizeof(target)) == ssize_t(bytes.size());
  }
  bool Connect(uint16_t port) {
    const sockaddr_in target = Loopback(port);
    return connect(mSocket, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0;
  }
  bool Send(const std::string& bytes) { return send(mSocket, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()); }
  // True when the far end closed the connection within the time.
  bool SeesEndOfStream(int milliseconds) {
    pollfd entry{mSocket, POLLIN, 0};
    if (poll(&entry, 1, milliseconds) != 1) return false;
    char byte;
    return recv(mSocket, &byte, 1, 0) == 0;
  }
  void Close() {
    if (mSocket >= 0) close(mSocket);
    mSocket = -1;
  }

 private:
  int mSocket;
};

// Runs the Audio role's commands on the test thread until `done` answers
// true; false when that takes longer than a few seconds.
template <typename TDone>
bool PumpAudioUntil(TDone done) {
  TScopedThreadRole audio(kThreadRoleAudio);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    TThreadCommunicator::Instance()->ProcessCommands();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

// Runs what is queued for the Audio role now.
inline void RunAudioCommands() {
  TScopedThreadRole audio(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
}

// Waits, without running any role's commands, until `done` answers true.
template <typename TDone>
bool WaitUntil(TDone done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace velmora
