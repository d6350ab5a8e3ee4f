/*
 * Wraps IPv4 TCP and UDP descriptors in classes that own them and turns failed system calls into
 * TSocketException, whose text names a Winsock-style code looked up from errno. WinsockStartup
 * must have run before a socket is created from a protocol alone; adopting a descriptor or
 * building a client from a peer address does not check this. The base constructor obtains the
 * descriptor and reads its receive size, then a client with a descriptor makes it reusable and
 * non-blocking. Close gives up the descriptor and resets what was known about it. Address queries
 * share one process-wide lock.
 */
#include "foundation/net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Log.h"
#include "foundation/threads/Lock.h"

namespace velmora {

namespace {

// Socket error codes, names and texts in the order the first match wins;
// each row also names the system error number it stands for (-1: none).
struct TSocketErrorRow {
  int mCode;
  int mErrno;
  const char* mName;
  const char* mText;
};

// Errno values on Linux are not negative, so rows with this mark are found by their code and not
// from errno.
constexpr int kNoErrno = -1;
constexpr int kWouldBlockCode = 10035;
constexpr int kNotInitialisedCode = 10093;

// Lookups by errno and by code both scan from the top, so a row that repeats an earlier number
// would be hidden by it.
const TSocketErrorRow kSocketErrors[] = {
    {10000, 0, "WSABASEERR", "No error"},
    {10013, EACCES, "WSAEACCES", "Permission denied"},
    {10048, EADDRINUSE, "WSAEADDRINUSE", "Address already in use"},
    {10049, EADDRNOTAVAIL, "WSAEADDRNOTAVAIL", "Cannot assign requested address"},
    {10047, EAFNOSUPPORT, "WSAEAFNOSUPPORT", "Address family not supported by protocol family"},
    {10037, EALREADY, "WSAEALREADY", "Operation already in progress"},
    {10009, EBADF, "WSAEBADF", "Bad file descriptor"},
    {10053, ECONNABORTED, "WSAECONNABORTED", "Software caused connection abort"},
    {10061, ECONNREFUSED, "WSAECONNREFUSED", "Connection refused"},
    {10054, ECONNRESET, "WSAECONNRESET", "Connection reset by peer"},
    {10039, EDESTADDRREQ, "WSAEDESTADDRREQ", "Destination address required"},
    {10069, EDQUOT, "WSAEDQUOT", "Disc quota exceeded"},
    {10014, EFAULT, "WSAEFAULT", "Bad address"},
    {10064, EHOSTDOWN, "WSAEHOSTDOWN", "Host is down"},
    {10065, EHOSTUNREACH, "WSAEHOSTUNREACH", "No route to host"},
    {10036, EINPROGRESS, "WSAEINPROGRESS", "Operation now in progress"},
    {10004, EINTR, "WSAEINTR", "Interrupted function call"},
    {10022, EINVAL, "WSAEINVAL", "Invalid argument"},
    {10056, EISCONN, "WSAEISCONN", "Socket is already connected"},
    {10062, ELOOP, "WSAELOOP", "Too many levels of symbolic links"},
    {10024, EMFILE, "WSAEMFILE", "Too many open files"},
    {10040, EMSGSIZE, "WSAEMSGSIZE", "Message too long"},
    {10063, ENAMETOOLONG, "WSAENAMETOOLONG", "File name too long"},
    {10050, ENETDOWN, "WSAENETDOWN", "Network is down"},
    {10052, ENETRESET, "WSAENETRESET", "Network dropped connection on reset"},
    {10051, ENETUNREACH, "WSAENETUNREACH", "Network is unreachable"},
    {10055, ENOBUFS, "WSAENOBUFS", "No buffer space available"},
    {10042, ENOPROTOOPT, "WSAENOPROTOOPT", "Bad protocol option"},
    {10057, ENOTCONN, "WSAENOTCONN", "Socket is not connected"},
    {10066, ENOTEMPTY, "WSAENOTEMPTY", "Directory not empty"},
    {10038, ENOTSOCK, "WSAENOTSOCK", "Socket operation on non-socket"},
    {10045, EOPNOTSUPP, "WSAEOPNOTSUPP", "Operation not supported"},
    {10046, EPFNOSUPPORT, "WSAEPFNOSUPPORT", "Protocol family not supported"},
    {10067, kNoErrno, "WSAEPROCLIM", "Too many processes"},
    {10043, EPROTONOSUPPORT, "WSAEPROTONOSUPPORT", "Protocol not supported"},
    {10041, EPROTOTYPE, "WSAEPROTOTYPE", "Protocol wrong type for socket"},
    {10071, EREMOTE, "WSAEREMOTE", "Too many levels of remote in path"},
    {10058, ESHUTDOWN, "WSAESHUTDOWN", "Cannot send after socket shutdown"},
    {10044, ESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT", "Socket type not supported"},
    {10070, ESTALE, "WSAESTALE", "Stale NFS file handle"},
    {10060, ETIMEDOUT, "WSAETIMEDOUT", "Connection timed out"},
    {10059, ETOOMANYREFS, "WSAETOOMANYREFS", "Too many references; can't splice"},
    {10068, EUSERS, "WSAEUSERS", "Too many users"},
    {10035, EAGAIN, "WSAEWOULDBLOCK", "Resource temporarily unavailable"},
    {11001, kNoErrno, "WSAHOST_NOT_FOUND", "Host not found"},
    {10093, kNoErrno, "WSANOTINITIALISED", "Successful WSAStartup() not yet performed"},
    {11004, kNoErrno, "WSANO_DATA", "Valid name, no data record of requested type"},
    {11003, kNoErrno, "WSANO_RECOVERY", "This is a non-recoverable error"},
    {10091, kNoErrno, "WSASYSNOTREADY", "Network subsystem is unavailable"},
    {11002, kNoErrno, "WSATRY_AGAIN", "Non-authoritative host not found"},
    {10092, kNoErrno, "WSAVERNOTSUPPORTED", "WINSOCKDLL version out of range"},
};

// A flag and not a count: after two startups, a single cleanup turns it off.
std::atomic<bool> sSocketLayerStarted{false};

// Serialises every query of a socket's own or peer address together with
// its conversion to text.
TCriticalSection& AddressLock() {
  // Built on first use, so it is ready even for a socket made during static initialisation.
  static TCriticalSection sLock;
  return sLock;
}

TString AddressText(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return TString(text);
}

// Call it straight after the failed system call: the exception reads errno to build its text.
[[noreturn]] void ThrowSocketError(const char16_t* text) { throw TSocketException(TString(text), true); }

}  // namespace

// ---- errors

namespace {

TString SocketExceptionText(const TString& text, bool withErrorText) {
  if (!withErrorText) {
    return text;
  }
  const int code = LastSocketErrorCode();  // before anything else can change errno
  // With errno EMFILE, "Socket creation failed" becomes "Socket creation failed (WSAEMFILE: 'Too
  // many open files')".
  return text + u" (" + SocketErrorTextForCode(code) + u")";
}

}  // namespace

TSocketException::TSocketException(const TString& text, bool withErrorText)
    : TReadableException(SocketExceptionText(text, withErrorText)) {}

int SocketErrorCodeForErrno(int errorNumber) {
  if (errorNumber == EWOULDBLOCK) {
    return kWouldBlockCode;
  }
  // A full system-wide file table is reported like the per-process limit; both give 10024.
  if (errorNumber == ENFILE) {
    return SocketErrorCodeForErrno(EMFILE);
  }
  for (const TSocketErrorRow& row : kSocketErrors) {
    if (row.mErrno == errorNumber) {
      return row.mCode;
    }
  }
  // An errno without a row passes through unchanged: EPIPE, 32 on Linux, stays 32, and its text is
  // then "Unknown Error: 32".
  return errorNumber;
}

int LastSocketErrorCode() { return SocketErrorCodeForErrno(errno); }

TString SocketErrorTextForCode(int socketErrorCode) {
  char text[256];
  // The fallback text is written first and overwritten when a row matches.
  snprintf(text, sizeof(text), "Unknown Error: %d", socketErrorCode);
  for (const TSocketErrorRow& row : kSocketErrors) {
    if (row.mCode == socketErrorCode) {
      snprintf(text, sizeof(text), "%s: '%s'", row.mName, row.mText);
      break;
    }
  }
  return TString().FromMultiByte(text, kStringEncodingUtf8);
}

TString SocketErrorText() { return SocketErrorTextForCode(LastSocketErrorCode()); }

// Reads errno, so ask before any other call can change it.
bool IsWouldBlockError() { return LastSocketErrorCode() == kWouldBlockCode; }

// The release store pairs with the acquire load in IsSocketLayerStarted: a thread that sees the
// flag set also sees what was written before it.
void WinsockStartup() { sSocketLayerStarted.store(true, std::memory_order_release); }

void WinsockCleanup() { sSocketLayerStarted.store(false, std::memory_order_release); }

bool IsSocketLayerStarted() { return sSocketLayerStarted.load(std::memory_order_acquire); }

// ---- TSocketBase

TSocketBase::TSocketBase(TSocketProtocol protocol) : mProtocol(protocol) {
  if (!IsSocketLayerStarted()) {
    // No system call has failed here, so errno would be unrelated; the text is built from a fixed
    // code instead.
    throw TSocketException(TString(u"Socket creation failed (") +
                           SocketErrorTextForCode(kNotInitialisedCode) + u")");
  }
  // Any protocol other than TCP gets a datagram socket with UDP.
  const int type = protocol == kSocketProtocolTcp ? SOCK_STREAM : SOCK_DGRAM;
  const int ipProtocol = protocol == kSocketProtocolTcp ? IPPROTO_TCP : IPPROTO_UDP;
  // Close-on-exec: processes started by the host or by us must not keep
  // our ports open.
  mSocket = socket(AF_INET, type | SOCK_CLOEXEC, ipProtocol);
  if (mSocket == kInvalidSocket) {
    ThrowSocketError(u"Socket creation failed");
  }
  // No destructor runs for a failed construction.
  TScopeExit closeOnFailure([&] {
    // The exception text is complete before unwinding starts, so this close cannot disturb the
    // error it reports.
    close(mSocket);
    mSocket = kInvalidSocket;
  });
  FetchReceiveSize();
  closeOnFailure.Dismiss();
}

TSocketBase::TSocketBase(TSocketProtocol protocol, TSocketHandle socket)
    : mProtocol(protocol), mSocket(socket) {
  // Adopted: ours to close, and no destructor runs for a failed construction.
  TScopeExit closeOnFailure([&] {
    close(mSocket);
    mSocket = kInvalidSocket;
  });
  // An adopted descriptor may already be bound, so its local address is read at once; a newly
  // created one gets its address in Bind.
  FetchLocalAddress();
  FetchReceiveSize();
  closeOnFailure.Dismiss();
}

// Makes no system call and skips the startup check, for a client that so far only carries a peer
// address.
TSocketBase::TSocketBase(TSocketProtocol protocol, TNoSocket) : mProtocol(protocol) {}

TSocketBase::~TSocketBase() {
  if (IsOpen()) {
    try {
      // The derived part is already destroyed, so only the base Close may run. An exception
      // leaving a destructor would terminate the process, hence the log entry.
      TSocketBase::Close();
    } catch (const TSocketException& exception) {
      LogUnhandledError(exception);
    }
  }
}

void TSocketBase::LogUnhandledError(const TReadableException& exception) {
  TLog::Log("Socket", "Unhandled socket error: %s", exception.Message().CString(kStringEncodingUtf8));
}

TByteArray& TSocketBase::ReceiveBuffer() {
  // Allocated on first use, so a socket that never receives costs no buffer. FetchReceiveSize and
  // Close empty it again, so received data must not be kept here across those calls.
  if (mReceiveBuffer.IsEmpty()) {
    mReceiveBuffer.SetSize(mReceiveSize);
  }
  return mReceiveBuffer;
}

void TSocketBase::SetReuseAddress() {
  if (mReuseAddress) {
    return;
  }
  // Lets a later bind succeed while old connections on the port linger in TIME_WAIT, so it has to
  // be set before Bind.
  const int on = 1;
  if (setsockopt(mSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    ThrowSocketError(u"Socket set port reusable failed");
  }
  // Set only after success, so a call that threw can be repeated.
  mReuseAddress = true;
}

void TSocketBase::SetNonBlocking() {
  if (!mBlocking) {
    return;
  }
  // F_SETFL replaces the status flags as a whole, so the current ones are read first and kept
  // beside O_NONBLOCK.
  const int flags = fcntl(mSocket, F_GETFL);
  if (flags == -1 || fcntl(mSocket, F_SETFL, flags | O_NONBLOCK) == -1) {
    ThrowSocketError(u"Socket failed to change blocking mode");
  }
  mBlocking = false;
}

// Takes a dotted IPv4 address; a host name is refused, as nothing is resolved here.
void TSocketBase::Bind(uint16_t port, const TString& address) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.CString(kStringEncodingUtf8), &local.sin_addr) != 1) {
    // inet_pton leaves errno alone when the text is malformed, so a fitting value is set for the
    // exception, which then names WSAEADDRNOTAVAIL.
    errno = EADDRNOTAVAIL;
    ThrowSocketError(u"Socket set of local port failed");
  }
  if (bind(mSocket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    ThrowSocketError(u"Socket set of local port failed");
  }
  // Read back because the kernel may have decided: binding port 0 makes it pick a free port, and
  // mLocalPort must hold that one.
  FetchLocalAddress();
}

void TSocketBase::FetchLocalAddress() {
  TScopedLock lock(AddressLock());
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    ThrowSocketError(u"Socket fetch of foreign address failed");
  }
  mLocalAddress = AddressText(local.sin_addr);
  mLocalPort = ntohs(local.sin_port);
}

void TSocketBase::FetchReceiveSize() {
  int size = 0;
  socklen_t length = sizeof(size);
  if (getsockopt(mSocket, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) {
    ThrowSocketError(u"Socket message length query failed");
  }
  // The kernel's receive buffer size becomes the length of ReceiveBuffer, with 8192 standing in if
  // the reported size is not positive.
  mReceiveSize = size > 0 ? size : 8192;
  // Without this, ReceiveBuffer would keep a buffer of the previous size.
  mReceiveBuffer.Empty();
}

void TSocketBase::Listen() {
  // The backlog of 5 limits the connections waiting to be accepted. A UDP socket cannot listen and
  // ends in the exception.
  if (listen(mSocket, 5) != 0) {
    ThrowSocketError(u"Socket set listening failed");
  }
}

void TSocketBase::Close() {
  if (IsOpen()) {
    const TSocketHandle socket = mSocket;
    // Cleared before the close, so that if the close throws, the destructor does not close the
    // same number again; by then another thread may have been given it for a new file.
    mSocket = kInvalidSocket;
    // The descriptor is gone after close even when it reports an error.
    if (close(socket) != 0 && errno != EINTR) {
      ThrowSocketError(u"Socket shut down failed");
    }
  }
  // These values describe the descriptor and go with it; a stale mBlocking or mReuseAddress would
  // make the setters return early.
  mBlocking = true;
  mReuseAddress = false;
  mLocalPort = kUnknownSocketPort;
  mLocalAddress.Clear();
  mReceiveBuffer.Empty();
}

// ---- TSocketClient

TSocketClient::TSocketClient(TSocketProtocol protocol) : TSocketBase(protocol) {
  // The base is fully built by now, so if either call throws, its destructor closes the
  // descriptor.
  SetReuseAddress();
  SetNonBlocking();
}

TSocketClient::TSocketClient(TSocketProtocol protocol, TSocketHandle socket)
    : TSocketBase(protocol, socket) {
  SetReuseAddress();
  SetNonBlocking();
  TScopedLock lock(AddressLock());
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  // Failure is tolerated: a socket that is not connected has no peer, and the client then keeps
  // its peer unknown until SetPeer.
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
    mPeerKnown = true;
    mPeerAddress = AddressText(peer.sin_addr);
    mPeerPort = ntohs(peer.sin_port);
  }
}

TSocketClient::TSocketClient(TSocketProtocol protocol, const TString& peerAddress, uint16_t peerPort)
    : TSocketBase(protocol, TNoSocket()) {
  SetPeer(peerAddress, peerPort);
}

// Only records the peer; it neither connects nor checks that the address can be parsed.
void TSocketClient::SetPeer(const TString& address, uint16_t port) {
  mPeerKnown = true;
  mPeerAddress = address;
  mPeerPort = port;
}

void TSocketClient::Close() {
  // With no descriptor this only resets the base fields, so a client built from a peer address can
  // be closed too.
  TSocketBase::Close();
  mPeerKnown = false;
  mPeerAddress.Clear();
  mPeerPort = kUnknownSocketPort;
}

// ---- TSocketMessageBuffer

TSocketMessageBuffer::TSocketMessageBuffer(const char* data, int size) {
  mBytes.SetSize(size);
  // Skipping the copy lets an empty message come with a null pointer, which memcpy does not permit
  // even for zero bytes.
  if (size > 0) {
    memcpy(mBytes.Data(), data, size_t(size));
  }
}

}  // namespace velmora
