/*
 * Turns news that the machine is going to sleep or waking up, or that hardware has changed, into
 * work done in the GUI role of the instance that made the relay. A source calls back on its own
 * thread, and the relay wraps the news in a command and posts it to that instance's GUI role,
 * where static methods log it and pass it on. The sleep source talks D-Bus itself: Start sends the
 * login and both calls in one go, and a listener thread then reads the answers and picks out the
 * one signal it wants. Sources must be stopped before the relay goes, because their callbacks
 * point to it.
 */
#include "platform/SystemEvents.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/application/ApplicationState.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "platform/PollingThread.h"
#include "platform/alsa/AlsaSequencer.h"

namespace velmora {

namespace {

// Carries one piece of news into the GUI role.
class TSystemNewsCommand : public TCommand {
 public:
  TSystemNewsCommand(bool hardware, bool goingToSleep)
      : mHardware(hardware), mGoingToSleep(goingToSleep) {}
  // Calls static methods, so the command needs no pointer to the relay and can still run after the
  // relay is gone.
  void Execute() override {
    if (mHardware) {
      TSystemEventRelay::DeliverHardwareChange();
    } else {
      TSystemEventRelay::DeliverSleep(mGoingToSleep);
    }
  }

 private:
  bool mHardware;
  // Has no meaning when mHardware is true.
  bool mGoingToSleep;
};

// The system bus speaks D-Bus over a Unix socket. The listener needs one
// match and one signal, so it writes and reads those few messages itself
// rather than map a whole bus library into every instance.
namespace bus {

constexpr uint8_t kMethodCall = 1;
constexpr uint8_t kSignal = 4;
constexpr uint8_t kFieldPath = 1;
constexpr uint8_t kFieldInterface = 2;
constexpr uint8_t kFieldMember = 3;
constexpr uint8_t kFieldDestination = 6;
constexpr uint8_t kFieldSignature = 8;
// The listener only ever gets short replies and signals: a longer message
// or login line is not from a bus worth listening to.
constexpr uint32_t kMaxMessageSize = 64u * 1024u;
// Applies only while no line end has been found; messages that arrive right behind the login line
// don't count towards it.
constexpr size_t kMaxLoginLine = 256;

// Serves both as the name the calls are sent to and as the interface they are made on.
constexpr char kDaemon[] = "org.freedesktop.DBus";
constexpr char kSleepInterface[] = "org.freedesktop.login1.Manager";
constexpr char kSleepMember[] = "PrepareForSleep";
// The bus passes broadcast signals only to clients that asked for them, so without this match no
// sleep signal would arrive.
constexpr char kSleepMatch[] =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

// Rounds up to the next multiple of alignment, which must be a power of two for the mask to work:
// Align(77, 8) is 84 with its low three bits cleared, 80, and Align(80, 8) stays 80.
size_t Align(size_t offset, size_t alignment) {
  return (offset + alignment - 1) & ~(alignment - 1);
}

// Builds D-Bus data in the machine's own byte order. Padding counts from the start of mBytes, so a
// message must begin at offset 0 of its own writer.
class TWriter {
 public:
  void Pad(size_t alignment) { mBytes.resize(Align(mBytes.size(), alignment), 0); }
  void Byte(uint8_t value) { mBytes.push_back(value); }
  void Uint32(uint32_t value) {
    Pad(4);
    mBytes.insert(mBytes.end(), reinterpret_cast<const uint8_t*>(&value),
                  reinterpret_cast<const uint8_t*>(&value) + 4);
  }
  // A string or object path ('s', 'o'); a signature ('g') has a byte length.
  void Text(char type, std::string_view text) {
    if (type == 'g') {
      Byte(uint8_t(text.size()));
    } else {
      Uint32(uint32_t(text.size()));
    }
    mBytes.insert(mBytes.end(), text.begin(), text.end());
    // The closing zero is not part of the length written before the text, but a reader has to step
    // over it.
    Byte(0);
  }
  // One header field: its code, the signature of its value, then the value. With code 3 and the
  // string "Hello" it takes 4 bytes for code and signature, 4 for the length and 6 for the text
  // with its zero, 14 in all; the next field pads to a multiple of 8 again.
  void Field(uint8_t code, char type, std::string_view value) {
    Pad(8);
    Byte(code);
    Text('g', std::string_view(&type, 1));
    Text(type, value);
  }
  std::vector<uint8_t> mBytes;
};

// A method call to the bus daemon with no argument or one string.
std::vector<uint8_t> DaemonCall(uint32_t serial, std::string_view member,
                                std::string_view argument = {}) {
  // The body gets a writer of its own because its length stands in the header ahead of it. Its
  // padding still fits after joining, since the body starts at a multiple of 8.
  TWriter body;
  if (!argument.empty()) body.Text('s', argument);
  TWriter message;
  // Names the byte order of all numbers that follow; they are copied from memory as they are, so
  // it has to be the machine's own.
  message.Byte(std::endian::native == std::endian::little ? 'l' : 'B');
  message.Byte(kMethodCall);
  message.Byte(0);
  message.Byte(1);
  message.Uint32(uint32_t(body.mBytes.size()));
  message.Uint32(serial);
  message.Uint32(0);  // the fields' length, known below
  message.Field(kFieldPath, 'o', "/org/freedesktop/DBus");
  message.Field(kFieldInterface, 's', kDaemon);
  message.Field(kFieldMember, 's', member);
  message.Field(kFieldDestination, 's', kDaemon);
  // A message without a body carries no signature field.
  if (!argument.empty()) message.Field(kFieldSignature, 'g', "s");
  // The fixed header is 16 bytes, the last four of them this length. It must be taken before the
  // padding below, which does not count as part of the fields.
  const uint32_t fieldsLength = uint32_t(message.mBytes.size() - 16);
  std::memcpy(message.mBytes.data() + 12, &fieldsLength, 4);
  message.Pad(8);
  message.mBytes.insert(message.mBytes.end(), body.mBytes.begin(), body.mBytes.end());
  return message.mBytes;
}

// Reads one message's parts in the byte order its first byte names.
class TReader {
 public:
  // Keeps only a pointer, so the bytes must outlive the reader and the texts it hands out. It
  // reads the first byte at once: size must not be 0.
  TReader(const uint8_t* bytes, size_t size)
      : mpBytes(bytes),
        mSize(size),
        mSwap(bytes[0] != (std::endian::native == std::endian::little ? 'l' : 'B')) {}

  // Leaves value untouched when the four bytes don't lie within the message.
  bool Uint32At(size_t offset, uint32_t& value) const {
    if (offset + 4 > mSize) return false;
    std::memcpy(&value, mpBytes + offset, 4);
    if (mSwap) value = __builtin_bswap32(value);
    return true;
  }

  // The text fields of the header; false when they do not parse.
  // A signal addressed to us alone (a destination field) is refused: any
  // local user may send one, while logind broadcasts.
  bool Fields(size_t end, std::string_view& interface, std::string_view& member,
              std::string_view& signature) const {
    // Starts behind the fixed header. The caller must have made sure that all bytes up to end are
    // there, since only end is checked here.
    for (size_t offset = 16; offset < end;) {
      offset = Align(offset, 8);
      if (offset + 2 > end) return false;
      const uint8_t code = mpBytes[offset];
      const uint8_t typeLength = mpBytes[offset + 1];
      // Only values of a single basic type are read. The four bytes are the code, the signature's
      // length, its one letter and its closing zero.
      if (typeLength != 1 || offset + 4 > end) return false;
      const char type = char(mpBytes[offset + 2]);
      offset += 4;
      std::string_view text;
      if (type == 'g') {
        if (offset >= end) return false;
        const size_t length = mpBytes[offset];
        if (offset + 1 + length + 1 > end) return false;
        text = {reinterpret_cast<const char*>(mpBytes + offset + 1), length};
        offset += 1 + length + 1;
      } else if (type == 's' || type == 'o') {
        uint32_t length = 0;
        offset = Align(offset, 4);
        if (!Uint32At(offset, length) || offset + 4 + size_t(length) + 1 > end) return false;
        text = {reinterpret_cast<const char*>(mpBytes + offset + 4), length};
        offset += 4 + size_t(length) + 1;
      } else if (type == 'u') {
        // A number has no text; it is stepped over so that the fields behind it can still be read.
        offset = Align(offset, 4) + 4;
      } else {
        return false;
      }
      if (code == kFieldDestination) return false;
      if (code == kFieldInterface) interface = text;
      if (code == kFieldMember) member = text;
      if (code == kFieldSignature) signature = text;
    }
    return true;
  }

 private:
  const uint8_t* mpBytes;
  size_t mSize;
  bool mSwap;
};

}  // namespace bus

// logind announces "PrepareForSleep" with true before the machine sleeps
// and with false once it woke up.
class TLogindSleepSource : public TSleepSignalSource {
 public:
  explicit TLogindSleepSource(std::string busSocketPath)
      : mBusSocketPath(std::move(busSocketPath)) {}
  ~TLogindSleepSource() override { Stop(); }

  bool Start(std::function<void(bool goingToSleep)> signal) override {
    // Ends an earlier listener first, as its thread uses mSignal and mSocket, which are replaced
    // below.
    Stop();
    mSignal = std::move(signal);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero too, so a path exactly as long as sun_path is
    // refused.
    if (mBusSocketPath.empty() || mBusSocketPath.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, mBusSocketPath.c_str(), mBusSocketPath.size() + 1);
    // Not blocking: a stalled bus must not hold up the opening thread.
    mSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mSocket < 0) return false;
    // The answers are read on the listener's thread, so the calls go out
    // behind the authentication at once.
    std::string hello = std::string(1, '\0') + "AUTH EXTERNAL ";
    // The login wants the user id as the hex codes of its decimal digits: user 1000 becomes
    // "31303030".
    for (const char digit : std::to_string(geteuid())) {
      static constexpr char kHex[] = "0123456789abcdef";
      hello += kHex[uint8_t(digit) >> 4];
      hello += kHex[uint8_t(digit) & 15];
    }
    hello += "\r\nBEGIN\r\n";
    std::vector<uint8_t> out(hello.begin(), hello.end());
    // Hello has to be the first call on a new connection; the bus gives the client its name with
    // it. The replies to both calls are read and passed over in Listen.
    for (const std::vector<uint8_t>& call :
         {bus::DaemonCall(1, "Hello"), bus::DaemonCall(2, "AddMatch", bus::kSleepMatch)}) {
      out.insert(out.end(), call.begin(), call.end());
    }
    // The thread starts last, once the socket is connected and everything is sent. If any of the
    // three steps fails, Stop closes the socket, so a failed Start leaves nothing open.
    if (connect(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        !WriteAll(out) || !mListener.Start([this] { Listen(); })) {
      Stop();
      return false;
    }
    return true;
  }

  void Stop() override {
    // The listener ends before the socket is closed: it polls this descriptor, whose number the
    // process could hand out again after close.
    mListener.Stop();
    if (mSocket >= 0) {
      close(mSocket);
      mSocket = -1;
    }
  }

 private:
  bool WriteAll(const std::vector<uint8_t>& bytes) const {
    for (size_t done = 0; done < bytes.size();) {
      // MSG_NOSIGNAL turns a bus that has hung up into an error here; otherwise SIGPIPE could end
      // the host process. As the socket doesn't block, a full send buffer also counts as failure.
      const ssize_t written = send(mSocket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += size_t(written);
    }
    return true;
  }

  // Runs on the listener's thread. Bytes gather in the buffer until a whole login line or message
  // is there, however the socket splits them. When the bus hangs up or sends something unexpected
  // the thread just returns, and no more news comes until the next Start.
  void Listen() {
    std::vector<uint8_t> in;
    bool authenticated = false;
    const pollfd readable = {mSocket, POLLIN, 0};
    while (mListener.Wait(&readable, 1, -1)) {
      uint8_t chunk[4096];
      const ssize_t received = recv(mSocket, chunk, sizeof(chunk), MSG_DONTWAIT);
      if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (received <= 0) return;
      in.insert(in.end(), chunk, chunk + received);
      if (!authenticated) {
        const auto end = std::search(in.begin(), in.end(), kLineEnd, kLineEnd + 2);
        if (end == in.end() && in.size() <= bus::kMaxLoginLine) continue;
        // Reached with a whole line or with too many bytes without one. The length is checked
        // first so that the comparison stays inside the line.
        if (end == in.end() || end - in.begin() < 3 ||
            !std::equal(kAccepted, kAccepted + 3, in.begin())) {
          // Refused: hang up, so the bus forgets the calls sent ahead.
          shutdown(mSocket, SHUT_RDWR);
          return;
        }
        authenticated = true;
        // Only the login line goes; what came behind it is already the start of the first message.
        in.erase(in.begin(), end + 2);
      }
      size_t used = 0;
      while (in.size() - used >= 16) {
        const bus::TReader message(in.data() + used, in.size() - used);
        uint32_t bodyLength = 0;
        uint32_t fieldsLength = 0;
        // Both reads succeed, because the loop goes on only with at least 16 bytes left.
        message.Uint32At(4, bodyLength);
        message.Uint32At(12, fieldsLength);
        // Checked before waiting for the rest, so wrong lengths can't make the buffer grow without
        // end: a message takes at most 16 + 65536 + 65536 = 131088 bytes.
        if (bodyLength > bus::kMaxMessageSize || fieldsLength > bus::kMaxMessageSize ||
            (in[used] != 'l' && in[used] != 'B') || in[used + 3] != 1) {
          // Only shuts the connection down; closing the descriptor and clearing mSocket stay with
          // Stop.
          shutdown(mSocket, SHUT_RDWR);
          return;
        }
        // The fields' length leaves out the padding before the body: with 61 bytes of fields they
        // end at 77 and the body starts at 80.
        const size_t bodyStart = bus::Align(16 + size_t(fieldsLength), 8);
        if (in.size() - used < bodyStart + bodyLength) break;
        if (in[used + 1] == bus::kSignal)
          Deliver(message, 16 + size_t(fieldsLength), bodyStart, bodyLength);
        // Messages of other kinds are skipped whole, so the next one is found at its start.
        used += bodyStart + bodyLength;
      }
      // Waits until the loop is done, as the reader and its texts point into this buffer. An
      // unfinished message stays for the next round.
      in.erase(in.begin(), in.begin() + std::ptrdiff_t(used));
    }
  }

  void Deliver(const bus::TReader& message, size_t fieldsEnd, size_t bodyStart,
               uint32_t bodyLength) {
    // Fields that are absent leave their text empty, which then fails the comparisons below.
    std::string_view interface, member, signature;
    uint32_t goingToSleep = 0;
    if (message.Fields(fieldsEnd, interface, member, signature) &&
        interface == bus::kSleepInterface && member == bus::kSleepMember && signature == "b" &&
        bodyLength >= 4 && message.Uint32At(bodyStart, goingToSleep)) {
      // Called on the listener's thread. A D-Bus boolean is a four-byte number, hence the reading
      // as uint32 above.
      mSignal(goingToSleep != 0);
    }
  }

  static constexpr char kLineEnd[] = "\r\n";
  static constexpr char kAccepted[] = "OK ";

  std::string mBusSocketPath;
  std::function<void(bool)> mSignal;
  int mSocket = -1;
  TPollingThread mListener;
};

// The system bus's socket, as the environment names it or where it lives.
std::string SystemBusSocketPath() {
  constexpr std::string_view kUnixPath = "unix:path=";
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address && std::string_view(address).starts_with(kUnixPath)) {
    const std::string_view rest = std::string_view(address).substr(kUnixPath.size());
    // Takes the first address without its options: "unix:path=/a/b,guid=12" gives "/a/b". An
    // address of another form falls through to the usual path.
    return std::string(rest.substr(0, rest.find_first_of(",;")));
  }
  return "/run/dbus/system_bus_socket";
}

// The watch lives as long as mpWatch, and dropping it is what ends the watching. The sequencer is
// only referred to and must outlive this source.
class TAlsaHardwareChangeSource : public THardwareChangeSource {
 public:
  explicit TAlsaHardwareChangeSource(TAlsaSequencer& sequencer) : mSequencer(sequencer) {}
  bool Start(std::function<void()> changed) override {
    mpWatch = mSequencer.WatchPorts(std::move(changed));
    return mpWatch != nullptr;
  }
  void Stop() override { mpWatch.reset(); }

 private:
  TAlsaSequencer& mSequencer;
  std::unique_ptr<TAlsaSeqConnection> mpWatch;
};

}  // namespace

std::unique_ptr<TSleepSignalSource> NewLogindSleepSource() {
  return NewLogindSleepSource(SystemBusSocketPath());
}

std::unique_ptr<TSleepSignalSource> NewLogindSleepSource(const std::string& busSocketPath) {
  return std::make_unique<TLogindSleepSource>(busSocketPath);
}

std::unique_ptr<THardwareChangeSource> NewAlsaHardwareChangeSource(TAlsaSequencer& sequencer) {
  return std::make_unique<TAlsaHardwareChangeSource>(sequencer);
}

// Remembers the instance now, because the callbacks come on the sources' threads. A source may
// call before the constructor returns, so they start only after all members are set. One that
// can't start is dropped.
TSystemEventRelay::TSystemEventRelay(std::unique_ptr<TSleepSignalSource> sleep,
                                     std::unique_ptr<THardwareChangeSource> hardware)
    : mInstanceIndex(CurrentInstanceIndex()),
      mpSleep(std::move(sleep)),
      mpHardware(std::move(hardware)) {
  if (mpSleep && !mpSleep->Start([this](bool goingToSleep) { Post(false, goingToSleep); })) {
    mpSleep.reset();
  }
  if (mpHardware && !mpHardware->Start([this] { Post(true, false); })) {
    mpHardware.reset();
  }
}

// Both callbacks hold this relay's address, so the sources stop while its members still exist.
TSystemEventRelay::~TSystemEventRelay() {
  if (mpSleep) {
    mpSleep->Stop();
  }
  if (mpHardware) {
    mpHardware->Stop();
  }
}

std::unique_ptr<TSystemEventRelay> TSystemEventRelay::ForThisSystem() {
  return std::make_unique<TSystemEventRelay>(NewLogindSleepSource(), nullptr);
}

// Runs on a source's thread. The instance is selected before its communicator is looked up;
// without a communicator the news is dropped.
void TSystemEventRelay::Post(bool hardware, bool goingToSleep) {
  TScopedInstanceContext context(mInstanceIndex);
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TCommand* command = communicator ? new TSystemNewsCommand(hardware, goingToSleep) : nullptr;
  if (command) {
    TPtr<TCommand> hold(command);
    communicator->PostCommand(kThreadRoleGui, command);
  }
}

void TSystemEventRelay::DeliverSleep(bool goingToSleep) {
  // News that comes before the application is ready is dropped, not kept for later.
  if (!ApplicationIsInitialized()) {
    return;
  }
  TLog::Log(
      "System", "%s",
      goingToSleep ? "Computer is going to suspend..." : "Computer wakes up from suspend mode...");
  NotifySystemEventHandlers(goingToSleep ? 0 : 1);
}

void TSystemEventRelay::DeliverHardwareChange() {
  TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
  if (ApplicationIsInitialized() && queue) {
    queue->SendEvent(new THardwareDevicesConnectedOrRemovedEvent());
  }
}

}  // namespace velmora
