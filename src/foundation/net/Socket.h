#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/String.h"

namespace velmora {

// A small IPv4 socket layer for servers that receive messages from the
// network. Failures throw TSocketException with fixed texts; the system
// error is named as on the other platform the stored texts come from
// (ECONNRESET reads "WSAECONNRESET: 'Connection reset by peer'"), so logs
// and messages read the same everywhere.

// 0 UDP (datagram socket), 1 TCP (stream socket).
enum TSocketProtocol : int32_t { kSocketProtocolUdp = 0, kSocketProtocolTcp = 1 };

using TSocketHandle = int;
constexpr TSocketHandle kInvalidSocket = -1;
constexpr uint16_t kUnknownSocketPort = 65535;

class TSocketException : public TReadableException {
 public:
  // With the error text, the message is the text followed by " (",
  // SocketErrorText() and ")".
  explicit TSocketException(const TString& text, bool withErrorText = false);
};

// The name and text of a socket error as NAME: 'text'; "Unknown Error: %d"
// for a code the table does not know.
TString SocketErrorTextForCode(int socketErrorCode);
// The calling thread's last socket error (errno) in the table's numbering.
int LastSocketErrorCode();
// SocketErrorTextForCode(LastSocketErrorCode()).
TString SocketErrorText();
// The last error says "try again later".
bool IsWouldBlockError();
// The table's code for a system error number; the number itself when the
// table has no row for it.
int SocketErrorCodeForErrno(int errorNumber);

// The socket layer's started flag: servers run only while it is set. The
// module's start-up and shut-down hooks switch it.
void WinsockStartup();
void WinsockCleanup();
bool IsSocketLayerStarted();

// One socket with its options and local address.
class TSocketBase : public TReferenceCountable {
 public:
  // Creates an IPv4 socket for the protocol; throws "Socket creation failed".
  explicit TSocketBase(TSocketProtocol protocol);
  // Adopts an existing socket (an accepted connection).
  TSocketBase(TSocketProtocol protocol, TSocketHandle socket);
  // Makes no socket: a record of a datagram sender needs none.
  struct TNoSocket {};
  TSocketBase(TSocketProtocol protocol, TNoSocket);
  // Closes an open socket; errors are logged, never thrown.
  ~TSocketBase() override;

  TSocketProtocol Protocol() const { return mProtocol; }
  TSocketHandle Socket() const { return mSocket; }
  bool IsOpen() const { return mSocket != kInvalidSocket; }
  const TString& LocalAddress() const { return mLocalAddress; }
  uint16_t LocalPort() const { return mLocalPort; }
  int32_t ReceiveSize() const { return mReceiveSize; }
  // Allocated with the receive size on first use.
  TByteArray& ReceiveBuffer();

  // Once per socket; "Socket set port reusable failed".
  void SetReuseAddress();
  // Once per socket; "Socket failed to change blocking mode".
  void SetNonBlocking();
  // Binds to the dotted IPv4 address (loopback unless told otherwise) and
  // the port; "Socket set of local port failed". Then reads the local
  // address and port.
  void Bind(uint16_t port, const TString& address = LoopbackAddress());
  // "Socket fetch of foreign address failed".
  void FetchLocalAddress();
  // The system's receive-buffer size, 8192 when it answers 0 or less;
  // "Socket message length query failed".
  void FetchReceiveSize();
  // Backlog of 5; "Socket set listening failed".
  void Listen();
  // "Socket shut down failed"; then every field is back to its closed state.
  virtual void Close();

  static TString LoopbackAddress() { return TString(u"127.0.0.1"); }

 protected:
  // Logs a socket error from a place that must not throw.
  static void LogUnhandledError(const TReadableException& exception);

 private:
  TSocketProtocol mProtocol;
  TSocketHandle mSocket = kInvalidSocket;
  bool mBlocking = true;
  bool mReuseAddress = false;
  TString mLocalAddress;
  uint16_t mLocalPort = kUnknownSocketPort;
  int32_t mReceiveSize = 8192;
  TByteArray mReceiveBuffer;
};

// The far end of a connection, or the sender of datagrams.
class TSocketClient : public TSocketBase {
 public:
  // A new socket of the protocol with an unknown peer; address reuse and
  // non-blocking mode on.
  explicit TSocketClient(TSocketProtocol protocol);
  // Adopts an accepted socket and reads the peer's address.
  TSocketClient(TSocketProtocol protocol, TSocketHandle socket);
  // A datagram sender: the peer only, without a socket of its own.
  TSocketClient(TSocketProtocol protocol, const TString& peerAddress, uint16_t peerPort);

  bool IsPeerKnown() const { return mPeerKnown; }
  const TString& PeerAddress() const { return mPeerAddress; }
  uint16_t PeerPort() const { return mPeerPort; }
  void SetPeer(const TString& address, uint16_t port);

  void Close() override;

 private:
  bool mPeerKnown = false;
  TString mPeerAddress;
  // Any fixed value serves for a peer not read yet.
  uint16_t mPeerPort = 255;
};

// A copy of the bytes received in one receive call.
class TSocketMessageBuffer : public TReferenceCountable {
 public:
  TSocketMessageBuffer(const char* data, int size);
  const TByteArray& Bytes() const { return mBytes; }
  int Size() const { return mBytes.Size(); }

 private:
  TByteArray mBytes;
};

}  // namespace velmora
