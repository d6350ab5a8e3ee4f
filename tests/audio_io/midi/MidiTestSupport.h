#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio_io/midi/MidiClock.h"
#include "audio_io/midi/MidiDevice.h"
#include "audio_io/midi/MidiIOImpl.h"
#include "audio_io/midi/MidiInputRouter.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/Lock.h"
#include "support/TestText.h"

namespace velmora {

namespace MidiTest {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Runs the function on a new thread of the test instance acting in the
// role (kThreadRoleNone: none) and waits for it.
void RunInRole(TThreadRole role, const std::function<void()>& function);
// Runs the commands queued for the calling thread's role.
void ProcessCommands();

TByteArray ToBytes(const std::string& text);
std::string FromBytes(const TByteArray& bytes);

// How often the line "topic: text" stands in the log.
int LogLineCount(const std::string& line);

// A clock the test moves by hand; a pause moves it by the pause.
class TManualClock : public TMidiClock {
 public:
  double NowMs() override { return mNowMs.load(); }
  void Pause(int milliseconds) override { mNowMs.store(mNowMs.load() + milliseconds); }
  void Advance(double ms) { mNowMs.store(mNowMs.load() + ms); }
  std::atomic<double> mNowMs{1000.0};
};

// Records every message shown while it lives, as "kind: text" (0 info,
// 1 warning, 2 error), with dialogs let through to it.
class TShownMessages {
 public:
  TShownMessages();
  ~TShownMessages();
  std::vector<std::string> mMessages;

 private:
  static void Present(void* owner, const TString& text, TMessageKind kind);
  bool mWasSuppressed;
};

class TFakeInDevice : public TMidiInDevice {
 public:
  explicit TFakeInDevice(const char* name, bool opens = true) : TMidiInDevice(Text(name)), mOpens(opens) {}
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return mOpen.load(); }
  bool Open() override;
  void Close() override;

  bool mOpens;
  std::atomic<bool> mOpen{false};
  std::atomic<int> mOpenCount{0};
  std::atomic<int> mCloseCount{0};
};

class TFakeOutDevice : public TMidiOutDevice {
 public:
  struct TSent {
    TMidiMessageRecord mRecord;
    const uint8_t* mpSysex;  // null for a short message
    float mDelayMs;
    int mRole;
  };

  explicit TFakeOutDevice(const char* name, bool ownClock = false, bool acceptsRestricted = false)
      : TMidiOutDevice(Text(name)), mOwnClock(ownClock), mAcceptsRestricted(acceptsRestricted) {}
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return mOpen.load(); }
  bool Open() override;
  void Close() override { mOpen.store(false); }
  bool HasOwnClock() const override { return mOwnClock; }
  bool AcceptsRestrictedSends() const override { return mAcceptsRestricted; }
  void SendSysex(const TMidiSysexMessageRecord& record, float delayMs) override;
  void SendShort(const TMidiMessageRecord& record, float delayMs) override;

  std::vector<TSent> Sent() const;
  // Waits (up to 5 s) until `count` messages were sent.
  bool WaitForSent(size_t count);

  bool mOwnClock;
  bool mAcceptsRestricted;
  std::atomic<bool> mOpen{false};
  // When set, each send waits for it before it returns.
  TThreadEvent* mpHoldSends = nullptr;
  TThreadEvent mSending;

 private:
  void Record(const TSent& sent);

  mutable TCriticalSection mLock;
  std::vector<TSent> mSent;
  TThreadEvent mSentEvent;
};

// What the router got, with the role of the thread that gave it.
class TRecordingRouter : public TMidiInputRouter {
 public:
  struct TCall {
    std::string mDevice;
    int32_t mPortFlags;
    TMidiMessageRecord mRecord;
    bool mSysex;
    int32_t mFrameOffset;
    bool mRunning;
    int32_t mRole;
  };

  void ReceiveMessage(const TString& deviceName, int32_t portFlags, const TMidiMessageRecord& message,
                      int32_t frameOffset, bool running) override;
  void ReceiveSysexMessage(const TString& deviceName, int32_t portFlags, const TMidiSysexMessageRecord& message,
                           int32_t frameOffset, bool running) override;
  bool AcceptsInput() const override { return true; }

  std::vector<TCall> mCalls;
  bool mThrows = false;
};

// The layer of the test instance in a device mode, as the start-up hooks
// make it, taken down again at the end of the scope.
class TLayerScope {
 public:
  explicit TLayerScope(int32_t deviceMode = kMidiDeviceModeAdditionalDevices);
  ~TLayerScope();
  TMidiIOImpl& Layer() { return *TMidiIOImpl::Instance(); }

 private:
  int32_t mPreviousMode;
};

// Short for a note on of channel 0.
TMidiMessageRecord Note(int note, int velocity = 100);

}  // namespace MidiTest

}  // namespace velmora
