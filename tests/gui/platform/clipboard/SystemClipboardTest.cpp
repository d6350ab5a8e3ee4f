#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/platform/clipboard/SystemClipboard.h"
#include "platform/x11/X11Display.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {
namespace {

constexpr size_t kPiece = 64 * 1024;

using TTargets = std::vector<std::pair<std::string, std::string>>;

TByteArray Bytes(const std::string& text) {
  TByteArray bytes;
  bytes.SetSize(static_cast<int>(text.size()));
  std::copy(text.begin(), text.end(), bytes.Data());
  return bytes;
}

std::string Text(const TByteArray& bytes) {
  return std::string(bytes.Data(), static_cast<size_t>(bytes.Size()));
}

size_t Occurrences(const std::string& part) {
  TLog* log = TLog::Instance();
  const std::string text =
      log ? VelmoraTest::ReadFileText(VelmoraTest::Utf8(log->FileName())) : std::string();
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The clock our side's time-outs read: it moves only when a test moves it.
std::atomic<uint64_t> gTestNow{0};
uint64_t TestClock() { return gTestNow.load(); }
// A clock that runs by a step at each reading.
constexpr uint64_t kClockStep = 4;
uint64_t RunningClock() { return gTestNow += kClockStep; }

enum class TAnswers { kAtOnce, kNever, kLate, kRefusedWithoutTime, kNeverTillGivenUp };

// Another program that owns CLIPBOARD with its targets and answers on its
// own thread and connection, large ones by INCR; or never answers; or
// answers late: it keeps the first request for content until our side has
// given it up (it moves the test clock past the time-out and wakes us),
// and answers it with the late content (empty: a refusal) when the next
// request for content comes, before that one. Like an owner that writes
// into a property only once its earlier value was taken, it answers the
// next request after our side took the late answer when both name the
// same property. Or it refuses all content at once, with no time in the
// refusal (CurrentTime), as some owners do. Or it never answers and moves
// the test clock past the time-out at each request, so that our side gives
// every take up at once.
class TOtherProgram {
 public:
  explicit TOtherProgram(TTargets targets, TAnswers answers = TAnswers::kAtOnce,
                         std::string late = {})
      : mTargets(std::move(targets)), mAnswers(answers), mLate(std::move(late)) {
    mpDisplay = XOpenDisplay(nullptr);
    mWindow = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(mpDisplay, AtomOf("CLIPBOARD"), mWindow, CurrentTime);
    XSync(mpDisplay, False);
    mWake = eventfd(0, 0);
    mThread = std::thread([this] { Serve(); });
  }
  // Transfers by INCR that were taken to their end.
  int FinishedTransfers() const { return mFinished.load(); }
  // The properties the requests named so far.
  std::vector<::Atom> Properties() {
    const std::lock_guard lock(mMutex);
    return mProperties;
  }
  // The request held for a late answer (once it was answered).
  const XSelectionRequestEvent& Held() const { return *mHeld; }
  ~TOtherProgram() {
    const uint64_t one = 1;
    EXPECT_EQ(write(mWake, &one, sizeof(one)), 8);
    mThread.join();
    close(mWake);
    XDestroyWindow(mpDisplay, mWindow);
    XCloseDisplay(mpDisplay);
  }

 private:
  struct TTransfer {
    Window mRequestor;
    ::Atom mProperty;
    ::Atom mTarget;
    std::string mData;
    size_t mOffset;
  };
  ::Atom AtomOf(const char* name) { return XInternAtom(mpDisplay, name, False); }
  void Serve() {
    for (;;) {
      while (XPending(mpDisplay)) {
        XEvent event;
        XNextEvent(mpDisplay, &event);
        if (event.type == SelectionRequest) Take(event.xselectionrequest);
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
          Continue(event.xproperty);
        }
      }
      pollfd descriptors[2] = {{ConnectionNumber(mpDisplay), POLLIN, 0}, {mWake, POLLIN, 0}};
      poll(descriptors, 2, 10000);
      if (descriptors[1].revents & POLLIN) return;
    }
  }
  void Take(const XSelectionRequestEvent& request) {
    {
      const std::lock_guard lock(mMutex);
      mProperties.push_back(request.property);
    }
    if (mAnswers == TAnswers::kNever) return;
    if (mAnswers == TAnswers::kNeverTillGivenUp) {
      WakeAfterTheTimeOut(request);
      return;
    }
    if (mAnswers == TAnswers::kRefusedWithoutTime && request.target != AtomOf("TARGETS")) {
      XSelectionRequestEvent refused = request;
      refused.time = CurrentTime;
      const std::string none;
      Answer(refused, &none);
      return;
    }
    if (mAnswers == TAnswers::kAtOnce || request.target == AtomOf("TARGETS") || mHeldAnswered) {
      Answer(request);
      return;
    }
    if (!mHeld) {
      mHeld = request;
      WakeAfterTheTimeOut(request);
      return;
    }
    mHeldAnswered = true;
    Answer(*mHeld, &mLate);
    if (mLate.empty() || request.property != mHeld->property) {
      Answer(request);
    } else {
      XSelectInput(mpDisplay, request.requestor, PropertyChangeMask);
      mWaiting = request;
    }
  }
  void WakeAfterTheTimeOut(const XSelectionRequestEvent& request) {
    gTestNow += 1000000;
    const unsigned char nothing = 0;
    XChangeProperty(mpDisplay, request.requestor, AtomOf("OTHER_PROGRAM_WAKE"), XA_STRING, 8,
                    PropModeReplace, &nothing, 0);
    XFlush(mpDisplay);
  }
  // With `late`, that content instead of the target's.
  void Answer(const XSelectionRequestEvent& request, const std::string* late = nullptr) {
    ::Atom property = request.property;
    if (request.target == AtomOf("TARGETS")) {
      std::vector<::Atom> atoms{AtomOf("TARGETS")};
      for (const auto& [name, data] : mTargets) atoms.push_back(AtomOf(name.c_str()));
      XChangeProperty(mpDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()),
                      static_cast<int>(atoms.size()));
    } else {
      const auto found = std::find_if(mTargets.begin(), mTargets.end(), [&](const auto& entry) {
        return AtomOf(entry.first.c_str()) == request.target;
      });
      const std::string* data = late ? late : found == mTargets.end() ? nullptr : &found->second;
      if (!data || (late && data->empty())) {
        property = None;
      } else if (data->size() > 4 * kPiece) {
        const long size = static_cast<long>(data->size());
        XSelectInput(mpDisplay, request.requestor, PropertyChangeMask);
        XChangeProperty(mpDisplay, request.requestor, property, AtomOf("INCR"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        mTransfers.push_back(TTransfer{request.requestor, property, request.target, *data, 0});
      } else {
        XChangeProperty(mpDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data->data()),
                        static_cast<int>(data->size()));
      }
    }
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(mpDisplay, request.requestor, False, NoEventMask, &reply);
    XFlush(mpDisplay);
  }
  void Continue(const XPropertyEvent& deleted) {
    if (mWaiting && mWaiting->requestor == deleted.window && mWaiting->property == deleted.atom) {
      Answer(*mWaiting);
      mWaiting.reset();
      return;
    }
    for (auto transfer = mTransfers.begin(); transfer != mTransfers.end(); ++transfer) {
      if (transfer->mRequestor != deleted.window || transfer->mProperty != deleted.atom) continue;
      const size_t size = std::min(kPiece, transfer->mData.size() - transfer->mOffset);
      XChangeProperty(
          mpDisplay, transfer->mRequestor, transfer->mProperty, transfer->mTarget, 8,
          PropModeReplace,
          reinterpret_cast<const unsigned char*>(transfer->mData.data() + transfer->mOffset),
          static_cast<int>(size));
      // Done once the server has it: our side's next round trip sees it.
      XSync(mpDisplay, False);
      transfer->mOffset += size;
      if (size == 0) {
        mTransfers.erase(transfer);
        ++mFinished;
      }
      return;
    }
  }

  TTargets mTargets;
  TAnswers mAnswers;
  std::string mLate;
  std::optional<XSelectionRequestEvent> mHeld;
  bool mHeldAnswered = false;
  std::optional<XSelectionRequestEvent> mWaiting;
  Display* mpDisplay = nullptr;
  Window mWindow = 0;
  int mWake = -1;
  std::vector<TTransfer> mTransfers;
  std::atomic<int> mFinished{0};
  std::mutex mMutex;
  std::vector<::Atom> mProperties;
  std::thread mThread;
};

class SystemClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    std::string error;
    ASSERT_TRUE(X11::AcquireDisplay(error)) << error;
    mpOurs = static_cast<Display*>(X11::NativeDisplay());
    mOwner = XCreateSimpleWindow(mpOurs, DefaultRootWindow(mpOurs), 0, 0, 1, 1, 0, 0, 0);
    XSync(mpOurs, False);
    SetMainWindowHandle(reinterpret_cast<void*>(mOwner));
    InstallSystemClipboard();
    TClipboardGlobals::Register(u"FilterDeviceClipboard");
    TClipboard::CreateInstance();
    mpOther = XOpenDisplay(nullptr);
    mReader = XCreateSimpleWindow(mpOther, DefaultRootWindow(mpOther), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(mpOther, mReader, PropertyChangeMask);
    mFolder = VelmoraTest::CurrentTestFolder();
  }
  void TearDown() override {
    if (!mpOurs) return;
    TClipboard::DestroyInstance();
    RemoveSystemClipboard();
    SetSelectionTimeout(2000);
    SetSelectionClock(nullptr);
    SetMainWindowHandle(nullptr);
    XDestroyWindow(mpOurs, mOwner);
    XCloseDisplay(mpOther);
    X11::ReleaseDisplay();
  }
  TClipboard* Named() const { return TClipboard::Find(u"FilterDeviceClipboard"); }
  // Our side handles what came: requests for our content, owner changes.
  void Pump() {
    XSync(mpOurs, False);
    while (XPending(mpOurs)) {
      XEvent event;
      XNextEvent(mpOurs, &event);
      X11::FilterEvent(&event);
    }
  }
  // Waits on the other program's connection, serving ours meanwhile.
  bool WaitAsOther(int type, XEvent& event) {
    for (int round = 0; round < 400; ++round) {
      Pump();
      XSync(mpOther, False);
      if (XCheckTypedWindowEvent(mpOther, mReader, type, &event)) {
        if (type != PropertyNotify || event.xproperty.state == PropertyNewValue) return true;
        continue;
      }
      pollfd descriptors[2] = {{ConnectionNumber(mpOurs), POLLIN, 0},
                               {ConnectionNumber(mpOther), POLLIN, 0}};
      poll(descriptors, 2, 10);
    }
    return false;
  }
  std::string TakeProperty(Atom property, Atom& type) {
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(mpOther, mReader, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      bytes.assign(reinterpret_cast<const char*>(data),
                   count * (format == 32 ? sizeof(long) : static_cast<size_t>(format / 8)));
    }
    if (data) XFree(data);
    return bytes;
  }
  // What the other program reads of the target; {"", None} without. The
  // step runs once a first piece of an INCR transfer has come.
  std::pair<std::string, std::string> ReadAsOther(const char* target,
                                                  const std::function<void()>& step = {}) {
    const Atom property = XInternAtom(mpOther, "OTHER_PROGRAM", False);
    XConvertSelection(mpOther, XInternAtom(mpOther, "CLIPBOARD", False),
                      XInternAtom(mpOther, target, False), property, mReader, CurrentTime);
    XEvent event;
    if (!WaitAsOther(SelectionNotify, event) || event.xselection.property == None) return {};
    Atom type = None;
    std::string bytes = TakeProperty(property, type);
    if (type != XInternAtom(mpOther, "INCR", False)) return {bytes, NameOf(type)};
    bytes.clear();
    for (;;) {
      if (!WaitAsOther(PropertyNotify, event)) return {};
      const std::string piece = TakeProperty(property, type);
      if (type == None) continue;  // the start's own new value
      if (piece.empty()) return {bytes, "INCR"};
      if (bytes.empty() && step) step();
      bytes += piece;
    }
  }
  std::string NameOf(Atom atom) {
    if (atom == None) return {};
    char* name = XGetAtomName(mpOther, atom);
    const std::string text = name;
    XFree(name);
    return text;
  }
  std::vector<std::string> TargetsAsOther() {
    const std::string list = ReadAsOther("TARGETS").first;
    std::vector<std::string> names;
    const auto* atoms = reinterpret_cast<const Atom*>(list.data());
    for (size_t index = 0; index < list.size() / sizeof(Atom); ++index) {
      names.push_back(NameOf(atoms[index]));
    }
    return names;
  }
  // A WAV file made by sox, of about the size.
  std::string MakeWav(const std::string& name, double seconds) {
    const std::string path = mFolder + name;
    const std::string command =
        "sox -q -n -r 44100 -c 2 -b 16 " + path + " synth " + std::to_string(seconds) + " sine 440";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }

  TTestPluginInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  Display* mpOurs = nullptr;
  Display* mpOther = nullptr;
  Window mOwner = 0;
  Window mReader = 0;
  std::string mFolder;
};

TEST_F(SystemClipboardTest, OtherProgramsReadOurTextWhichWeDoNotTakeBack) {
  TClipboard* text = TClipboard::TextSlot();
  TClipboard::SetContent(text, Bytes("Gr\xC3\xBC\xC3\x9F"
                                     "e"));
  text->CopyToSystemClipboard(0);
  EXPECT_EQ(XGetSelectionOwner(mpOther, XInternAtom(mpOther, "CLIPBOARD", False)), mOwner);
  EXPECT_EQ(TargetsAsOther(),
            (std::vector<std::string>{"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8"}));
  EXPECT_EQ(ReadAsOther("UTF8_STRING"), std::make_pair(std::string("Gr\xC3\xBC\xC3\x9F"
                                                                   "e"),
                                                       std::string("UTF8_STRING")));
  EXPECT_EQ(ReadAsOther("text/plain;charset=utf-8").first,
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(ReadAsOther("audio/x-wav").first, "");
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
  EXPECT_FALSE(Named()->PasteFromSystemClipboard(0));
}

TEST_F(SystemClipboardTest, ForeignTextGoesToTheSlotOfItsKind) {
  struct TCase {
    const char* mName;
    TTargets mTargets;
    std::string mText;
    std::string mNamed;
  } const cases[] = {
      {"plain text", {{"UTF8_STRING", "plain words"}}, "plain words", ""},
      {"XML of the named slot",
       {{"UTF8_STRING", "\n <?xml version=\"1.0\"?><FilterDeviceClipboard doc_version=\"1\"/>"}},
       "",
       "\n <?xml version=\"1.0\"?><FilterDeviceClipboard doc_version=\"1\"/>"},
      {"XML of a foreign root", {{"UTF8_STRING", "<?xml version=\"1.0\"?><Other/>"}}, "", ""},
      {"text/plain only", {{"text/plain;charset=utf-8", "x y"}}, "x y", ""},
      {"Latin-1 STRING", {{"STRING", "caf\xE9"}}, "caf\xC3\xA9", ""},
      {"not UTF-8 in UTF8_STRING", {{"UTF8_STRING", "caf\xE9"}}, "caf\xC3\xA9", ""},
      {"audio only", {{"audio/x-wav", "RIFF"}}, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TClipboard::TextSlot()->SetContentOf(0, TByteArray());
    Named()->SetContentOf(0, TByteArray());
    const TOtherProgram other(c.mTargets);
    EXPECT_EQ(TClipboard::TextSlot()->PasteFromSystemClipboard(0), !c.mText.empty());
    EXPECT_EQ(Named()->PasteFromSystemClipboard(0), !c.mNamed.empty());
    EXPECT_EQ(Text(TClipboard::TextSlot()->ContentOf(0)), c.mText);
    EXPECT_EQ(Text(Named()->ContentOf(0)), c.mNamed);
  }
}

TEST_F(SystemClipboardTest, AudioArrivesAsANewWavFileAndTheNextTakeDeletesTheOld) {
  const std::string big = MakeWav("big.wav", 5.95);
  const std::vector<uint8_t> bigBytes = VelmoraTest::ReadFileBytes(big);
  ASSERT_GT(bigBytes.size(), 1000000u);
  TClipboard* audio = TClipboard::SampleSlot();
  std::string first;
  {
    const TOtherProgram other({{"audio/x-wav", std::string(bigBytes.begin(), bigBytes.end())}});
    EXPECT_FALSE(TClipboard::TextSlot()->PasteFromSystemClipboard(0));
    ASSERT_TRUE(audio->PasteFromSystemClipboard(0));
    first = Text(audio->ContentOf(0));
    EXPECT_EQ(first.rfind(VelmoraTest::Utf8(TDirectory::Temp().Path()), 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), ".wav");
    EXPECT_EQ(VelmoraTest::ReadFileBytes(first), bigBytes);
  }
  const std::string small = MakeWav("small.wav", 0.1);
  const std::vector<uint8_t> smallBytes = VelmoraTest::ReadFileBytes(small);
  const TOtherProgram other({{"audio/x-wav", std::string(smallBytes.begin(), smallBytes.end())}});
  ASSERT_TRUE(audio->PasteFromSystemClipboard(0));
  const std::string second = Text(audio->ContentOf(0));
  EXPECT_NE(second, first);
  EXPECT_EQ(VelmoraTest::ReadFileBytes(second), smallBytes);
  EXPECT_TRUE(VelmoraTest::ReadFileBytes(first).empty());
}

TEST_F(SystemClipboardTest, OtherProgramsReadOurAudioPieceByPiece) {
  const std::string wav = MakeWav("ours.wav", 5.95);
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(wav);
  TClipboard* audio = TClipboard::SampleSlot();
  TClipboard::SetContent(audio, Bytes(wav));
  audio->CopyToSystemClipboard(0);
  EXPECT_EQ(TargetsAsOther(), (std::vector<std::string>{"TARGETS", "audio/x-wav"}));
  const auto [read, type] = ReadAsOther("audio/x-wav");
  EXPECT_EQ(type, "INCR");
  EXPECT_EQ(read, std::string(bytes.begin(), bytes.end()));
  // A second reader while the first is done: the same again.
  EXPECT_EQ(ReadAsOther("audio/x-wav").first.size(), bytes.size());
}

TEST_F(SystemClipboardTest, AReaderGetsAllOfOurAudioThoughTheClipboardChangesMeanwhile) {
  const std::string wav = MakeWav("ours.wav", 5.95);
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(wav);
  TClipboard* audio = TClipboard::SampleSlot();
  TClipboard::SetContent(audio, Bytes(wav));
  const Atom clipboard = XInternAtom(mpOther, "CLIPBOARD", False);
  const std::function<void()> changes[] = {
      // Another program takes the clipboard.
      [&] {
        XSetSelectionOwner(mpOther, clipboard, mReader, CurrentTime);
        XSync(mpOther, False);
      },
      // We put other content there.
      [&] {
        TClipboard::SetTextContent(TClipboard::TextSlot(), TString(u"text"));
        TClipboard::TextSlot()->CopyToSystemClipboard(0);
      }};
  for (size_t index = 0; index < std::size(changes); ++index) {
    audio->CopyToSystemClipboard(0);
    const auto [read, type] = ReadAsOther("audio/x-wav", changes[index]);
    EXPECT_EQ(type, "INCR") << index;
    EXPECT_TRUE(read == std::string(bytes.begin(), bytes.end())) << index << ": " << read.size();
  }
}

TEST_F(SystemClipboardTest, AnOwnerThatNeverAnswersGivesNothingAndTheSlotKeepsItsContent) {
  SetSelectionTimeout(100);
  TClipboard* text = TClipboard::TextSlot();
  text->SetContentOf(0, Bytes("kept"));
  const TOtherProgram silent({{"UTF8_STRING", "never sent"}}, TAnswers::kNever);
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
  EXPECT_EQ(Text(text->ContentOf(0)), "kept");
}

// A take waits one time-out in all, for its time stamp and the answer
// together: with an owner that never answers, the paste is given up once
// the clock ran one time-out (and the step of its last reading).
TEST_F(SystemClipboardTest, ATakeWaitsOneTimeOutInAll) {
  SetSelectionTimeout(20);
  SetSelectionClock(&RunningClock);
  TClipboard* text = TClipboard::TextSlot();
  const TOtherProgram silent({{"UTF8_STRING", "never sent"}}, TAnswers::kNever);
  const uint64_t start = gTestNow.load();
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
  EXPECT_LE(gTestNow.load() - start, 20 + kClockStep);
}

// Takes that give up ask into a few properties in turn, since the server
// keeps every name it was given; the next owner's answer still comes
// through.
TEST_F(SystemClipboardTest, TakesThatGiveUpReuseAFewProperties) {
  SetSelectionClock(&TestClock);
  TClipboard* text = TClipboard::TextSlot();
  constexpr size_t kTakes = 20;
  {
    TOtherProgram silent({{"UTF8_STRING", "never sent"}}, TAnswers::kNeverTillGivenUp);
    for (size_t take = 0; take < kTakes; ++take) {
      EXPECT_FALSE(text->PasteFromSystemClipboard(0));
    }
    const std::vector<::Atom> properties = silent.Properties();
    ASSERT_EQ(properties.size(), kTakes);
    const std::set<::Atom> distinct(properties.begin(), properties.end());
    EXPECT_GT(distinct.size(), 1u);
    EXPECT_LE(distinct.size(), 8u);
  }
  const TOtherProgram prompt(TTargets{{"UTF8_STRING", "fresh words"}});
  ASSERT_TRUE(text->PasteFromSystemClipboard(0));
  EXPECT_EQ(Text(text->ContentOf(0)), "fresh words");
}

// An answer that comes after our side gave its take up is never taken for
// a later take's: neither its data nor its refusal.
TEST_F(SystemClipboardTest, ALateAnswerIsNotTakenForTheNextTakes) {
  SetSelectionClock(&TestClock);
  for (const char* late : {"stale words", ""}) {
    SCOPED_TRACE(late);
    TClipboard* text = TClipboard::TextSlot();
    text->SetContentOf(0, Bytes("kept"));
    const TOtherProgram slow({{"UTF8_STRING", "fresh words"}}, TAnswers::kLate, late);
    EXPECT_FALSE(text->PasteFromSystemClipboard(0));
    EXPECT_EQ(Text(text->ContentOf(0)), "kept");
    ASSERT_TRUE(text->PasteFromSystemClipboard(0));
    EXPECT_EQ(Text(text->ContentOf(0)), "fresh words");
    // The late answer reached the event loop and was dropped there.
    Pump();
  }
}

// A refusal without a time is ours while no take gave up: the paste fails
// at once, not at the time-out, which would make the next take ask into
// another property.
TEST_F(SystemClipboardTest, ARefusalWithoutATimeEndsTheTakeAtOnce) {
  // Long, so that a loaded machine never gives a take up here.
  SetSelectionTimeout(10000);
  TClipboard* text = TClipboard::TextSlot();
  text->SetContentOf(0, Bytes("kept"));
  TOtherProgram refusing({{"UTF8_STRING", "never sent"}}, TAnswers::kRefusedWithoutTime);
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
  EXPECT_EQ(Text(text->ContentOf(0)), "kept");
  const std::vector<::Atom> properties = refusing.Properties();
  ASSERT_EQ(properties.size(), 4u);
  EXPECT_EQ(std::count(properties.begin(), properties.end(), properties[0]), 4);
}

// A late answer by INCR is taken piece by piece and dropped: its owner
// finishes the transfer and our window keeps none of it.
TEST_F(SystemClipboardTest, ALateAnswerInPiecesIsTakenToItsEndAndDropped) {
  SetSelectionClock(&TestClock);
  TClipboard* text = TClipboard::TextSlot();
  const TOtherProgram slow({{"UTF8_STRING", "fresh words"}}, TAnswers::kLate,
                           std::string(5 * kPiece, 'x'));
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
  ASSERT_TRUE(text->PasteFromSystemClipboard(0));
  EXPECT_EQ(Text(text->ContentOf(0)), "fresh words");
  for (int round = 0; round < 1000 && slow.FinishedTransfers() == 0; ++round) {
    Pump();
    pollfd descriptor{ConnectionNumber(mpOurs), POLLIN, 0};
    poll(&descriptor, 1, 10);
  }
  ASSERT_EQ(slow.FinishedTransfers(), 1);
  // The empty last piece too, its deletion sent.
  Pump();
  XSync(mpOurs, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(mpOther, slow.Held().requestor, slow.Held().property, 0, 1, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  EXPECT_EQ(type, None) << NameOf(type);
}

// A pasted sample that cannot be written leaves no file behind; the slot
// keeps what it held and the failure is logged.
TEST_F(SystemClipboardTest, AFailedWriteOfAPastedSampleLeavesNoFile) {
  const std::vector<uint8_t> wav = VelmoraTest::ReadFileBytes(MakeWav("big.wav", 5.95));
  ASSERT_GT(wav.size(), 1000000u);
  TClipboard* audio = TClipboard::SampleSlot();
  audio->SetContentOf(0, Bytes("held.wav"));
  const std::string temp = VelmoraTest::Utf8(TDirectory::Temp().Path());
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) {
      names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  const std::string line = "Failed to copy over the internal clipboard content from the platform";
  const size_t logged = Occurrences(line);
  const TOtherProgram other({{"audio/x-wav", std::string(wav.begin(), wav.end())}});
  // Files may grow to half the sample: the write fails part way.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{512 * 1024, limit.rlim_max};
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool pasted = audio->PasteFromSystemClipboard(0);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(pasted);
  EXPECT_EQ(Text(audio->ContentOf(0)), "held.wav");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(Occurrences(line), logged + 1);
}

TEST_F(SystemClipboardTest, FailuresAreLoggedAndNothingIsOwned) {
  const std::string open = "FAILED to open the system clipboard (Unknown reason)!";
  const size_t opens = Occurrences(open);
  SetMainWindowHandle(nullptr);
  TClipboard::TextSlot()->CopyToSystemClipboard(0);
  EXPECT_EQ(Occurrences(open), opens + 1);
  EXPECT_FALSE(TClipboard::TextSlot()->PasteFromSystemClipboard(0));
  // An owner window that is gone cannot take the selection.
  const Window gone = XCreateSimpleWindow(mpOurs, DefaultRootWindow(mpOurs), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(mpOurs, gone);
  XSync(mpOurs, False);
  SetMainWindowHandle(reinterpret_cast<void*>(gone));
  const std::string wav = MakeWav("gone.wav", 0.05);
  TClipboard::SampleSlot()->SetContentOf(0, Bytes(wav));
  TClipboard::TextSlot()->SetContentOf(0, Bytes("t"));
  Named()->SetContentOf(0, Bytes("<?xml version=\"1.0\"?><FilterDeviceClipboard/>"));
  for (const auto& [slot, label] :
       {std::make_pair(TClipboard::TextSlot(), "Text"), std::make_pair(Named(), "XML data"),
        std::make_pair(TClipboard::SampleSlot(), "Audio")}) {
    const std::string line =
        std::string("FAILED to update the system clipboard (Format: ") + label + ")!";
    const size_t before = Occurrences(line);
    slot->CopyToSystemClipboard(0);
    EXPECT_EQ(Occurrences(line), before + 1) << label;
  }
  EXPECT_EQ(XGetSelectionOwner(mpOther, XInternAtom(mpOther, "CLIPBOARD", False)),
            static_cast<Window>(None));
  // The slots keep what they held.
  EXPECT_EQ(Text(TClipboard::TextSlot()->ContentOf(0)), "t");
  EXPECT_EQ(Text(TClipboard::SampleSlot()->ContentOf(0)), wav);
  // An audio file that cannot be read puts nothing there, and logs nothing.
  SetMainWindowHandle(reinterpret_cast<void*>(mOwner));
  TClipboard::SampleSlot()->SetContentOf(0, Bytes(mFolder + "missing.wav"));
  TClipboard::SampleSlot()->CopyToSystemClipboard(0);
  EXPECT_EQ(XGetSelectionOwner(mpOther, XInternAtom(mpOther, "CLIPBOARD", False)),
            static_cast<Window>(None));
}

// What leaves for other programs is the owner's content of the clipboard
// that was current at its store, and only the last owner's.
TEST_F(SystemClipboardTest, OtherProgramsReadTheLastOwnersClipboard) {
  TClipboard* text = TClipboard::TextSlot();
  TClipboard::SelectClipboard(2);
  TClipboard::SetTextContent(text, TString(u"clipboard two"));
  TClipboard::SelectClipboard(0);
  TClipboard::SetTextContent(text, TString(u"clipboard zero"));
  TClipboard::SelectClipboard(2);
  TClipboard::SetTextContent(text, TString(u"two again"));
  TClipboard::SelectClipboard(0);
  TClipboard::WriteSystemClipboard();
  EXPECT_EQ(ReadAsOther("UTF8_STRING").first, "two again");
  // Two stores to different slots: the second goes out.
  const std::string xml = "<?xml version=\"1.0\"?><FilterDeviceClipboard/>";
  TClipboard::SetTextContent(text, TString(u"first"));
  TClipboard::SetContent(Named(), Bytes(xml));
  TClipboard::WriteSystemClipboard();
  EXPECT_EQ(ReadAsOther("UTF8_STRING").first, xml);
  EXPECT_EQ(TClipboard::Owner(), nullptr);
}

// One change of the system clipboard reaches one slot at most: XML only the
// slot named after its root, anything else the text slot.
TEST_F(SystemClipboardTest, AReadTakesEachChangeIntoTheSlotOfItsKind) {
  TClipboard::RegisterSlot(u"PatternClipboard");
  TClipboard* pattern = TClipboard::Find(u"PatternClipboard");
  const std::string filter =
      " \t\r\n <?xml version=\"1.0\"?><FilterDeviceClipboard doc_version=\"1\"/>";
  const struct {
    const char* mName;
    std::string mOffered;
    std::string mText;
    std::string mFilter;
  } cases[] = {
      {"blanks, a line break and XML of one root", filter, "", filter},
      {"four characters after white space", " \n<?xm", " \n<?xm", ""},
      {"XML of no slot's root", "<?xml version=\"1.0\"?><Unknown/>", "", ""},
      {"the declaration alone", "<?xml", "", ""},
      {"plain text", "words", "words", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    for (TClipboard* slot : {TClipboard::TextSlot(), Named(), pattern})
      slot->SetContentOf(0, TByteArray());
    const TOtherProgram other({{"UTF8_STRING", c.mOffered}});
    TClipboard::ReadSystemClipboard();
    EXPECT_EQ(Text(TClipboard::TextSlot()->ContentOf(0)), c.mText);
    EXPECT_EQ(Text(Named()->ContentOf(0)), c.mFilter);
    EXPECT_FALSE(TClipboard::HasContent(pattern));
    // The same change again reaches nobody.
    TClipboard::TextSlot()->SetContentOf(0, TByteArray());
    TClipboard::ReadSystemClipboard();
    EXPECT_FALSE(TClipboard::HasContent(TClipboard::TextSlot()));
  }
}

// A change that fits two slots, text and audio, reaches the first only.
TEST_F(SystemClipboardTest, AChangeOfTextAndAudioReachesTheTextSlotOnly) {
  const std::vector<uint8_t> wav = VelmoraTest::ReadFileBytes(MakeWav("both.wav", 0.1));
  const TOtherProgram other(
      {{"UTF8_STRING", "words"}, {"audio/x-wav", std::string(wav.begin(), wav.end())}});
  TClipboard::ReadSystemClipboard();
  EXPECT_EQ(Text(TClipboard::TextSlot()->ContentOf(0)), "words");
  EXPECT_FALSE(TClipboard::HasContent(TClipboard::SampleSlot()));
}

}  // namespace
}  // namespace velmora
