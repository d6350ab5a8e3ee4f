/*
 * Gives the MIDI tests fake devices, a recording router, a catcher for shown messages and a scope
 * that starts and ends the layer. The fakes note each message together with the role of the thread
 * that delivered it, so a test can check where a call ran as well as what it carried. Sent
 * messages are kept under a lock because a server thread may add them while the test reads.
 */
#include "audio_io/midi/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio_io/AudioTestSupport.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace MidiTest {

namespace {


// Without a thread manager there is no role to ask for, so the answer is the role "none".
int CallerRole() {
  TThreadManager* threads = TThreadManager::Instance();
  return threads ? threads->CurrentRole() : kThreadRoleNone;
}

}  // namespace

// The test program's environment comes with the audio tests' support.
void RunInRole(TThreadRole role, const std::function<void()>& function) { AudioTest::RunInRole(role, function); }

void ProcessCommands() { TThreadCommunicator::Instance()->ProcessCommands(); }

TByteArray ToBytes(const std::string& text) {
  TByteArray bytes(int(text.size()));
  std::copy(text.begin(), text.end(), bytes.begin());
  return bytes;
}

// The size is passed along, so zero bytes inside the data do not cut the text short.
std::string FromBytes(const TByteArray& bytes) { return std::string(bytes.Data(), size_t(bytes.Size())); }

// Counts occurrences in the whole log so far, so callers compare a count from before with one from
// after. The text must not be empty: the search moves on by its length.
int LogLineCount(const std::string& line) {
  const std::string text = AudioTest::LogText();
  int count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
    ++count;
  }
  return count;
}

// ---- TShownMessages

TShownMessages::TShownMessages() : mWasSuppressed(DialogsSuppressed()) {

  // Messages have to reach the presenter, so a suppression in force is lifted here; the flag lets
  // the destructor put back just what was found.
  if (mWasSuppressed) {
    EndSuppressDialogs();
  }
  SetStatusViewMessagePresenter(this, &Present);
}

TShownMessages::~TShownMessages() {
  // The presenter goes first, since it holds a pointer to this object.
  ClearStatusViewMessagePresenter(this, &Present);
  if (mWasSuppressed) {
    BeginSuppressDialogs();
  }

}

// The owner is the object the constructor registered. A line is the kind's number, a colon and the
// text.
void TShownMessages::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<TShownMessages*>(owner)->mMessages.push_back(std::to_string(kind) + ": " + Utf8(text));
}

// ---- devices

bool TFakeInDevice::Open() {
  // Attempts are counted even when mOpens makes them fail.
  ++mOpenCount;
  mOpen.store(mOpens);
  return mOpens;
}

void TFakeInDevice::Close() {
  ++mCloseCount;
  mOpen.store(false);
}

bool TFakeOutDevice::Open() {
  mOpen.store(true);
  return true;
}

// Keeps the pointer to the sysex bytes, not a copy, so a test can compare addresses but must keep
// the buffer alive to read through it. Of the record itself only the time is stored.
void TFakeOutDevice::SendSysex(const TMidiSysexMessageRecord& record, float delayMs) {
  TMidiMessageRecord time;
  time.mTime = record.mTime;
  Record({time, record.mpData, delayMs, CallerRole()});
}

void TFakeOutDevice::SendShort(const TMidiMessageRecord& record, float delayMs) {
  Record({record, nullptr, delayMs, CallerRole()});
}

void TFakeOutDevice::Record(const TSent& sent) {
  // Tells the test that a send has begun, then blocks until the test lets it go on. No lock is
  // held meanwhile, so Sent() still works.
  if (mpHoldSends) {
    mSending.Signal();
    mpHoldSends->Wait(-1);
  }
  {
    TScopedLock lock(mLock);
    mSent.push_back(sent);
  }
  // Signalled after the lock is released, so a woken reader need not wait for it.
  mSentEvent.Signal();
}

std::vector<TFakeOutDevice::TSent> TFakeOutDevice::Sent() const {
  TScopedLock lock(mLock);
  return mSent;
}

bool TFakeOutDevice::WaitForSent(size_t count) {
  // At most 500 waits of 10 ms, about five seconds; the check after the loop catches a message
  // that came during the last wait.
  for (int i = 0; i < 500; ++i) {
    if (Sent().size() >= count) {
      return true;
    }
    mSentEvent.Wait(10);
  }
  return Sent().size() >= count;
}

// ---- TRecordingRouter

void TRecordingRouter::ReceiveMessage(const TString& deviceName, int32_t portFlags, const TMidiMessageRecord& message,
                                      int32_t frameOffset, bool running) {
  // Recorded before the throw, so a test sees the call that failed.
  mCalls.push_back({Utf8(deviceName), portFlags, message, false, frameOffset, running, CallerRole()});
  if (mThrows) {
    throw std::runtime_error("router fault");
  }
}

void TRecordingRouter::ReceiveSysexMessage(const TString& deviceName, int32_t portFlags,
                                           const TMidiSysexMessageRecord& message, int32_t frameOffset,
                                           bool running) {
  TMidiMessageRecord record;
  // A sysex call has no short data, so its length travels in mData1.
  record.mData1 = message.mLength;
  mCalls.push_back({Utf8(deviceName), portFlags, record, true, frameOffset, running, CallerRole()});
}

// ---- TLayerScope

TLayerScope::TLayerScope(int32_t deviceMode) : mPreviousMode(MidiDeviceMode()) {
  // The mode is set before the layer starts, so that it is in force during the start.
  SetMidiDeviceMode(deviceMode);
  InitializeMidiIO();
}

TLayerScope::~TLayerScope() {
  ShutdownMidiIO();
  // Runs commands still queued after the shutdown, so that they do not spill into the next test;
  // the old mode returns last.
  TThreadCommunicator::Instance()->ProcessCommands();
  SetMidiDeviceMode(mPreviousMode);
}

TMidiMessageRecord Note(int note, int velocity) {
  TMidiMessageRecord record;
  // A note-on for channel 0; the time keeps the record's default.
  record.mStatus = 0x90;
  record.mData1 = note;
  record.mData2 = velocity;
  return record;
}

}  // namespace MidiTest

}  // namespace velmora
