#pragma once

#include <set>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiInputRouter.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "support/TestText.h"

namespace velmora {

namespace SmallViewsTest {

// What reached the MIDI input router: "on 60 127 ch0 Velmora Screen
// Keyboard", "off 60 ch0 ...".
class TPianoMidiLog : public TMidiInputRouter {
 public:
  void ReceiveMessage(const TString& deviceName, int32_t /*portFlags*/,
                      const TMidiMessageRecord& message, int32_t /*frameOffset*/,
                      bool /*running*/) override {
    const bool on = (message.mStatus & 0xF0) == 0x90;
    std::string line = on ? "on " : "off ";
    line += std::to_string(message.mData1);
    if (on) line += " " + std::to_string(message.mData2);
    line += " ch" + std::to_string(message.mStatus & 0x0F) + " " + VelmoraTest::Utf8(deviceName);
    mLines.push_back(line);
  }
  void ReceiveSysexMessage(const TString&, int32_t, const TMidiSysexMessageRecord&, int32_t,
                           bool) override {}
  bool AcceptsInput() const override { return true; }
  std::vector<std::string> mLines;
};

// The MIDI layer of the rig's instance with a router that logs.
class TPianoMidiScope {
 public:
  TPianoMidiScope() : mpRouter(new TPianoMidiLog) {
    InitializeMidiIO();
    TMidiIO::Instance()->SetInputRouter(mpRouter.Get());
  }
  ~TPianoMidiScope() {
    TMidiIO::Instance()->SetInputRouter(nullptr);
    ShutdownMidiIO();
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  // What the router got since the last call.
  std::vector<std::string> Take() {
    TMidiIO::Instance()->Idle();
    std::vector<std::string> lines;
    lines.swap(mpRouter->mLines);
    return lines;
  }

 private:
  TPtr<TPianoMidiLog> mpRouter;
};

// The keys posted to the instance's queue: "36 down", "36 up".
class TPostedKeys : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (const auto* key = dynamic_cast<const TKeyboardEvent*>(&event)) {
      mKeys.push_back(std::to_string(key->Key().KeyCode()) +
                      (key->Key().Modifiers() != 0 ? "+mods" : "") +
                      (key->IsReleased() ? " up" : " down") + (key->IsRepeat() ? " repeat" : ""));
      mWindows.insert(key->Window());
    }
    return true;
  }
  std::vector<std::string> Take() {
    TApplicationEventQueue::Instance()->ProcessPostedEvents();
    std::vector<std::string> keys;
    keys.swap(mKeys);
    return keys;
  }
  std::vector<std::string> mKeys;
  std::set<TWindow*> mWindows;
};

// Holds the keys it is given, as the polled keyboard.
class THeldKeys : public TPlatformKeyboard {
 public:
  char16_t CharacterForKeyCode(int32_t keyCode) const override {
    return UsLayoutCharacter(keyCode);
  }
  int32_t KeyCodeForCharacter(char16_t /*character*/) const override { return -1; }
  int32_t CurrentModifiers() const override { return 0; }
  bool IsKeyDown(int32_t keyCode) const override { return mHeld.count(keyCode) != 0; }
  std::set<int32_t> mHeld;
};

}  // namespace SmallViewsTest

}  // namespace velmora
