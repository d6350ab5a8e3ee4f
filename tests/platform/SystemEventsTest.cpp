/*
 * Checks how sleep and hardware-change news travels from its sources to the application's
 * handlers, and how the logind sleep source talks to a system bus. In the relay test, hand-fired
 * fakes call in from threads of their own, and the effects are looked for only after the pending
 * commands ran in the GUI role. In the bus tests, a Unix-socket server fed with hand-built D-Bus
 * messages plays the daemon, and the source's calls are collected under a lock. One foundation
 * instance serves the whole program, while application state and event queue are made anew for
 * each relay test.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/application/ApplicationState.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "platform/SystemEvents.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

// One running foundation for the program; the main thread is the
// instance's GUI thread.
class TPlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The context needs the index returned here, and InitSystem runs inside that context, so these
    // three steps keep their order.
    mInstance = CreateInstanceGlobals();
    mContext.emplace(mInstance);
    InitSystem();
  }
  void TearDown() override {
    // Undoes SetUp backwards: the system shuts down while the instance context still holds, and
    // the globals go last.
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(mInstance);
  }

 private:
  int32_t mInstance = -1;
  // Optional, so that the context can begin in SetUp and last until TearDown instead of ending
  // with a scope.
  std::optional<TScopedInstanceContext> mContext;
};

// Registered during static initialisation, before main runs the tests. googletest takes ownership
// of the environment and deletes it; the variable exists only for its initialiser.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TPlatformEnvironment);

// Sources the test fires by hand, from threads of their own.
class TFakeSleepSource : public TSleepSignalSource {
 public:
  explicit TFakeSleepSource(bool starts = true) : mStarts(starts) {}
  bool Start(std::function<void(bool)> signal) override {
    mSignal = std::move(signal);
    return mStarts;
  }
  void Stop() override { ++mStops; }
  // Needs a Start before it, since an empty callback would throw on the new thread and end the
  // program. The join makes the call synchronous: once Fire returns, the callback has run, yet on
  // a thread that isn't the test's.
  void Fire(bool goingToSleep) {
    std::thread([&] { mSignal(goingToSleep); }).join();
  }
  std::function<void(bool)> mSignal;
  bool mStarts;
  int mStops = 0;
};

class TFakeHardwareSource : public THardwareChangeSource {
 public:
  bool Start(std::function<void()> changed) override {
    mChanged = std::move(changed);
    return true;
  }
  void Stop() override {}
  void Fire() {
    std::thread([&] { mChanged(); }).join();
  }
  std::function<void()> mChanged;
};

// Global because the handler is a plain function without an object to write into; the fixture
// clears it before each test.
std::vector<std::pair<int, int>> gEvents;  // code, role

void RecordSystemEvent(int code) {
  // The role is read during the call, so each entry tells where the handler ran, not where the
  // news came from.
  gEvents.emplace_back(code, TThreadManager::Instance()->CurrentRole());
}

class THardwareListener : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    // Adds 1 for a hardware event and 0 for an event of another type.
    mHeard += dynamic_cast<const THardwareDevicesConnectedOrRemovedEvent*>(&event) != nullptr;
    return true;
  }
  int mHeard = 0;
};

// Runs what was posted to the GUI role.
void RunGuiRole() {
  TScopedThreadRole role(kThreadRoleGui);
  ProcessPendingCommands();
}

// Counts occurrences in the whole log file, which the program's tests share, so an expected count
// of 1 also says that nothing logged the text earlier.
int LogLines(const std::string& line) {
  const std::string log =
      VelmoraTest::ReadFileText(VelmoraTest::Utf8(TLog::Instance()->FileName()));
  int count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
    ++count;
  }
  return count;
}

class SystemEvents : public ::testing::Test {
 protected:
  // State and queue live for one test, so the initialized flag set by one can't leak into the
  // next.
  void SetUp() override {
    TApplicationState::Create(false);
    TApplicationEventQueue::CreateInstance(false);
    AddSystemEventHandler(&RecordSystemEvent);
    gEvents.clear();
  }
  void TearDown() override {
    RemoveSystemEventHandler(&RecordSystemEvent);
    TApplicationEventQueue::DestroyInstance();
    TApplicationState::Destroy();
  }
};

TEST_F(SystemEvents, SleepAndWakingReachTheHandlersInTheGuiRoleOnceTheApplicationIsReady) {
  // The relay takes ownership below; these raw pointers are for firing and are good only while the
  // relay lives, hence the inner block.
  auto* sleep = new TFakeSleepSource();
  auto* hardware = new TFakeHardwareSource();
  THardwareListener listener;
  {
    TSystemEventRelay relay{std::unique_ptr<TSleepSignalSource>(sleep),
                            std::unique_ptr<THardwareChangeSource>(hardware)};
    // Not ready yet: the news is dropped.
    sleep->Fire(true);
    hardware->Fire();
    // Running the role here tells dropped news from delayed news: anything merely queued would
    // arrive now.
    RunGuiRole();
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(listener.mHeard, 0);

    TApplicationState::Instance()->SetInitialized(true);
    sleep->Fire(true);
    sleep->Fire(false);
    hardware->Fire();
    // Nothing runs on the sources' threads.
    EXPECT_TRUE(gEvents.empty());
    RunGuiRole();
    // Going to sleep gives code 0 and waking gives code 1, in the order fired. The hardware change
    // adds no entry here; it reaches the listener instead.
    EXPECT_EQ(gEvents,
              (std::vector<std::pair<int, int>>{{0, kThreadRoleGui}, {1, kThreadRoleGui}}));
    EXPECT_EQ(listener.mHeard, 1);
    EXPECT_EQ(LogLines("System: Computer is going to suspend..."), 1);
    EXPECT_EQ(LogLines("System: Computer wakes up from suspend mode..."), 1);
    EXPECT_EQ(sleep->mStops, 0);
  }
}

// A system bus of the test's own: it takes one client on a Unix socket,
// reads its greeting and calls, and sends what the test gives it.
class TFakeSystemBus {
 public:
  TFakeSystemBus() {
    // Socket paths are short: a folder of its own below /tmp.
    char folder[] = "/tmp/velmora-bus-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array. The
    // full socket path comes to 27 characters.
    EXPECT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    mPath = mFolder + "/bus";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", mPath.c_str());
    mListening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(bind(mListening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Listening from the constructor on lets a client connect before Accept is called: the kernel
    // holds the connection in the backlog. That is why one thread can start the source first and
    // accept afterwards.
    EXPECT_EQ(listen(mListening, 1), 0);
  }
  ~TFakeSystemBus() {
    if (mClient >= 0) close(mClient);
    close(mListening);
    // Closing a bound socket leaves its file behind, and rmdir removes only an empty folder, so
    // the file goes first.
    unlink(mPath.c_str());
    rmdir(mFolder.c_str());
  }
  const std::string& Path() const { return mPath; }
  // What the client sent until its match rule was complete.
  std::string Accept() {
    mClient = accept(mListening, nullptr, nullptr);
    std::string received;
    char chunk[512];
    // Searches all that was received, not just the last chunk, so a rule split across two reads is
    // still found. A hang-up or an error ends the loop with what has arrived so far.
    while (received.find("PrepareForSleep'") == std::string::npos) {
      const ssize_t count = recv(mClient, chunk, sizeof(chunk), 0);
      if (count <= 0) break;
      received.append(chunk, size_t(count));
    }
    return received;
  }
  void Send(const std::string& bytes, bool byteByByte) {
    for (size_t done = 0; done < bytes.size();) {
      const size_t count = byteByByte ? 1 : bytes.size() - done;
      done += size_t(send(mClient, bytes.data() + done, count, MSG_NOSIGNAL));
    }
  }
  // True once the client hung up.
  bool ClientHungUp() {
    // Bounded, so that a client that stays fails instead of hanging.
    const timeval limit{10, 0};
    setsockopt(mClient, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    char byte = 0;
    // Zero means an orderly close. A timeout gives -1 and a byte of data gives 1, and both count
    // as not hung up.
    return recv(mClient, &byte, 1, 0) == 0;
  }

 private:
  std::string mFolder;
  std::string mPath;
  int mListening = -1;
  int mClient = -1;
};

// A message from the bus, in either byte order: header fields of the
// given codes and values ('s', 'o' or 'g' by code), then the body.
std::string BusMessage(bool bigEndian, uint8_t type,
                       const std::vector<std::pair<uint8_t, std::string>>& fields,
                       const std::string& body) {
  std::string bytes;
  // Alignment counts from the start of the message, which is where this string begins.
  const auto pad = [&](size_t alignment) {
    while (bytes.size() % alignment) bytes += '\0';
  };
  // Appends an aligned 32-bit number: 7 becomes 0 0 0 7 in big-endian order and 7 0 0 0 in
  // little-endian order.
  const auto word = [&](uint32_t value) {
    pad(4);
    for (int i = 0; i < 4; ++i) {
      bytes += char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i));
    }
  };
  bytes += bigEndian ? 'B' : 'l';
  bytes += char(type);
  // Flags of zero and protocol version 1; the explicit length keeps the embedded zero byte.
  bytes += std::string("\0\1", 2);
  word(uint32_t(body.size()));
  // The serial, which D-Bus only forbids to be zero.
  word(7);
  // Holds the place of the header fields' length at offset 12, filled in once the fields are
  // written.
  word(0);
  for (const auto& [code, value] : fields) {
    pad(8);
    const char kind = code == 8 ? 'g' : code == 5 ? 'u' : code == 1 ? 'o' : 's';
    bytes += char(code);
    // Each value is a variant, so its own one-letter signature goes before it: field 8 with value
    // "b" becomes the bytes 8, 1, 'g', 0, 1, 'b', 0.
    bytes += std::string("\1") + kind + '\0';
    if (kind == 'u') {
      word(uint32_t(std::stoul(value)));
      continue;
    }
    if (kind == 'g') {
      // A signature has a one-byte length and no padding, other strings an aligned 32-bit one.
      // Neither length counts the closing zero.
      bytes += char(value.size());
    } else {
      word(uint32_t(value.size()));
    }
    bytes += value + '\0';
  }
  // Leaves out the 16 fixed bytes, and is taken before the padding below because the protocol
  // doesn't count that padding as part of the fields.
  const uint32_t fieldsLength = uint32_t(bytes.size() - 16);
  for (int i = 0; i < 4; ++i) {
    bytes[size_t(12 + i)] =
        char(bigEndian ? fieldsLength >> (24 - 8 * i) : fieldsLength >> (8 * i));
  }
  pad(8);
  return bytes + body;
}

std::string SleepSignal(bool bigEndian, bool goingToSleep, const std::string& interface,
                        const std::string& member, const std::string& signature = "b") {
  // A D-Bus boolean is 32 bits wide, so true is 0 0 0 1 or 1 0 0 0 by byte order. Passing another
  // signature changes only the declared type, not these four bytes.
  const char flag = goingToSleep ? 1 : 0;
  const std::string body =
      bigEndian ? std::string("\0\0\0", 3) + flag : flag + std::string("\0\0\0", 3);
  return BusMessage(
      bigEndian, 4,
      {{1, "/org/freedesktop/login1"}, {2, interface}, {3, member}, {7, ":1.3"}, {8, signature}},
      body);
}

// Counts the source's calls and wakes the test at each.
struct TSleepCalls {
  void Add(bool goingToSleep) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(goingToSleep);
    mChanged.notify_all();
  }
  std::vector<bool> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mMutex);
    // Bounded, so that a source that lost a signal fails instead of hanging.
    mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mCalls.size() >= count; });
    // A copy made under the lock. After a timeout it is shorter than asked for, and the caller's
    // comparison fails.
    return mCalls;
  }
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<bool> mCalls;
};

// A sleep source started on a fake bus, its calls counted.
struct TSourceOnFakeBus {
  TSourceOnFakeBus() : mpSource(NewLogindSleepSource(mBus.Path())) {}
  bool Start() {
    // The callback holds this object's address, so the object must stay in place once started.
    return mpSource->Start([this](bool goingToSleep) { mCalls.Add(goingToSleep); });
  }
  TFakeSystemBus mBus;
  TSleepCalls mCalls;
  // Declared last: it is built from the bus's path, and it is destroyed before the bus and the
  // call list that its callback uses.
  std::unique_ptr<TSleepSignalSource> mpSource;
};

TEST(LogindSleepSource, SubscribesOnTheBusAndPassesOnlyLogindsSleepSignals) {
  const std::string kManager = "org.freedesktop.login1.Manager";
  const struct {
    const char* mCase;
    bool mBigEndian;
    bool mByteByByte;
  } cases[] = {
      {"in the machine's byte order", false, false},
      {"in the other byte order", true, false},
      {"a byte at a time", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mCase);
    TSourceOnFakeBus s;
    // Start has to return without an answer from the bus, since the connection is accepted only
    // afterwards on this same thread.
    ASSERT_TRUE(s.Start());
    const std::string sent = s.mBus.Accept();
    std::string uid;
    // EXTERNAL authentication sends the user id as the hex of its decimal digits: 1000 becomes
    // 31303030.
    for (const char digit : std::to_string(geteuid())) {
      char hex[3];
      std::snprintf(hex, sizeof(hex), "%02x", unsigned(uint8_t(digit)));
      uid += hex;
    }
    EXPECT_EQ(sent.find(std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\nBEGIN\r\n"), 0u);
    EXPECT_NE(sent.find("Hello"), std::string::npos);
    EXPECT_NE(sent.find("type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/"
                        "login1',interface='org.freedesktop.login1.Manager',member='"
                        "PrepareForSleep'"),
              std::string::npos);
    const bool big = c.mBigEndian;
    // Six messages to be ignored precede the two genuine signals. The last three of them each
    // differ from a genuine one in a single point: member, interface or signature.
    s.mBus.Send("OK 0123456789abcdef0123456789abcdef\r\n" +
                 // The daemon's answers and news, and signals of others.
                 BusMessage(big, 2, {{5, "1"}, {6, ":1.9"}, {8, "s"}},
                            std::string("\4\0\0\0:1.9\0", 9)) +
                 BusMessage(big, 4,
                            {{1, "/org/freedesktop/DBus"},
                             {2, "org.freedesktop.DBus"},
                             {3, "NameAcquired"},
                             {8, "s"}},
                            std::string("\4\0\0\0:1.9\0", 9)) +
                 // Sent to us alone: any local user may do that.
                 BusMessage(big, 4,
                            {{1, "/org/freedesktop/login1"},
                             {2, kManager},
                             {3, "PrepareForSleep"},
                             {6, ":1.9"},
                             {7, ":1.3"},
                             {8, "b"}},
                            std::string("\0\0\0\0", 4)) +
                 SleepSignal(big, true, kManager, "PrepareForShutdown") +
                 SleepSignal(big, true, "org.freedesktop.login1.Session", "PrepareForSleep") +
                 SleepSignal(big, true, kManager, "PrepareForSleep", "s") +
                 SleepSignal(big, true, kManager, "PrepareForSleep") +
                 SleepSignal(big, false, kManager, "PrepareForSleep"),
             c.mByteByByte);
    // An ignored message let through would come first and spoil the order: the one sent to us
    // alone carries false, the three after it true.
    EXPECT_EQ(s.mCalls.WaitFor(2), (std::vector<bool>{true, false}));
    s.mpSource->Stop();
  }
}

TEST(LogindSleepSource, HangsUpOnARefusalOrAMalformedBus) {
  const std::string kOk = "OK 0123456789abcdef0123456789abcdef\r\n";
  const std::string kSleep =
      SleepSignal(false, true, "org.freedesktop.login1.Manager", "PrepareForSleep");
  std::string hugeFields = kSleep;
  // Bytes 12 to 15 hold the fields' length in little-endian order, here 0x7fffffff, one less than
  // 2 GiB.
  hugeFields[12] = hugeFields[13] = hugeFields[14] = '\xff';
  hugeFields[15] = '\x7f';
  std::string unknownOrder = kSleep;
  unknownOrder[0] = 'x';
  std::string unknownVersion = kSleep;
  unknownVersion[3] = 2;
  const struct {
    const char* mCase;
    std::string mBytes;
  } cases[] = {
      {"refused", "REJECTED EXTERNAL\r\n" + kSleep},
      {"a login line without end", std::string(300, 'O')},
      {"a message claiming 2 GiB of fields", kOk + hugeFields + kSleep},
      {"an unknown byte order", kOk + unknownOrder + kSleep},
      {"an unknown protocol version", kOk + unknownVersion + kSleep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mCase);
    TSourceOnFakeBus s;
    ASSERT_TRUE(s.Start());
    s.mBus.Accept();
    s.mBus.Send(c.mBytes, false);
    // Checked before Stop, so that the hang-up is the source's own decision. The well-formed
    // signal that follows the bad bytes in most cases must not be reported either.
    EXPECT_TRUE(s.mBus.ClientHungUp());
    s.mpSource->Stop();
    EXPECT_TRUE(s.mCalls.mCalls.empty());
  }
}

TEST(LogindSleepSource, WithoutASystemBusItSendsNothing) {
  // With a real bus present Start could succeed, and the expectation below would say nothing about
  // the source.
  if (access("/run/dbus/system_bus_socket", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a system bus";
  }
  int calls = 0;
  std::unique_ptr<TSleepSignalSource> source = NewLogindSleepSource();
  EXPECT_FALSE(source->Start([&](bool) { ++calls; }));
  source->Stop();
  EXPECT_EQ(calls, 0);
}

}  // namespace

}  // namespace velmora
