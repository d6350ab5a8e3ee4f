/*
 * Sends key presses through the X server and checks the keyboard events that the handler makes of
 * them. SetUp() resets the layout and its group, shows a main window and waits for its focus; a
 * test then sends keys with Key() or Tap() and calls Poll(), which settles first and then polls
 * the handler. TKeyRecorder writes the events down as strings, and Take() hands them over and
 * starts afresh. Layout, locked group and Caps Lock are server state that outlives a test, so they
 * have to be put back.
 */
#include <gtest/gtest.h>

#include "X11TestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/events/KeyStateTable.h"
#include "gui/platform/x11/KeyTables.h"

// Last: the X headers define common words as macros.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace velmora {
namespace {

using WindowTest::TWindowLog;
using X11Test::TX11Fixture;

// X key codes of the server's evdev key map.
constexpr int kKeyA = 38;
// These are the kernel's key numbers plus 8, A being 30 there and 38 here. They name places on the
// keyboard, not letters: under a German layout the key at Z types y.
constexpr int kKeyZ = 52;
constexpr int kKeyGrave = 49;
constexpr int kKeySpace = 65;
constexpr int kKeyCapsLock = 66;
constexpr int kKeyLeftShift = 50;
constexpr int kKeyRightAlt = 108;
constexpr int kKeySuperLeft = 133;
constexpr int kKeyKeypadEquals = 125;

// What the handler's events were: "<code>+<modifiers> down|up of <window>".
class TKeyRecorder : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (event.Kind() == kKeyboardEventKind) {
      const auto& key = static_cast<const TKeyboardEvent&>(event);
      // Null for no window and for one that isn't a TTestWindow; both are written as a question
      // mark. A character follows the modifiers directly: code 0, modifiers 0 and A give 0+0A.
      auto* window = dynamic_cast<WindowTest::TTestWindow*>(key.Window());
      mKeys.push_back(
          std::to_string(key.Key().KeyCode()) + "+" + std::to_string(key.Key().Modifiers()) +
          (key.Key().Character() ? std::string(1, static_cast<char>(key.Key().Character())) : "") +
          (key.IsReleased() ? " up of " : " down of ") +
          (window ? window->mName : std::string("?")));
    }
    return true;
  }
  TWindowLog Take() {
    TWindowLog keys;
    keys.swap(mKeys);
    return keys;
  }
  TWindowLog mKeys;
};

class X11KeyboardTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    RunTool("setxkbmap us");
    // The locked group outlives a new layout and the previous test.
    XkbLockGroup(XDisplay(), XkbUseCoreKbd, 0);
    mpMain = Make("main", nullptr, kMainWindowKind);
    ShowAndWait(mpMain);
    ASSERT_TRUE(WaitUntil([&] { return mpMain->HasSystemFocus(); }));
    Poll();  // takes the window as the target
  }
  void TearDown() override {
    if (HasDisplay()) RunTool("setxkbmap us");
  }
  TWinKeyboardHandler& Keyboard() { return *TWinKeyboardHandler::Instance(); }
  void Poll() {
    Settle();
    Keyboard().Poll();
  }
  void Tap(int xKeyCode) {
    Key(xKeyCode, true);
    Key(xKeyCode, false);
  }

  TWindow* mpMain = nullptr;
  TKeyRecorder mRecorder;
};

TEST_F(X11KeyboardTest, AKeyGivesOnePressAndOneReleaseHoweverLongItIsHeld) {
  Key(kKeyA, true);
  Poll();
  Key(kKeyA, true);  // held: the server repeats nothing new
  Poll();
  EXPECT_TRUE(Keyboard().IsKeyDown(kKeyCodeA));
  TKeyStateTable table;
  Keyboard().FillKeyState(table);
  // For a held key IsArrayEntryZero() is true, and the pressed list holds its code once.
  EXPECT_TRUE(table.IsArrayEntryZero(kKeyCodeA));
  ASSERT_EQ(table.PressedKeysFromKeyStates().Count(), 1);
  EXPECT_EQ(table.PressedKeysFromKeyStates()[0], kKeyCodeA);
  Key(kKeyA, false);
  Poll();
  EXPECT_FALSE(Keyboard().IsKeyDown(kKeyCodeA));
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 down of main", "11+0 up of main"}));
}

TEST_F(X11KeyboardTest, ModifiersRideAlongAndSuperOrAltGrSwallowNothingElse) {
  // mKeys pairs an X key code with press or release. A modifier's own event carries the state
  // after the change: Shift goes down with 1 and up with 0, while A in between has 1 both times.
  // With Super held, neither it nor A gives an event.
  struct TCase {
    const char* mName;
    std::vector<std::pair<int, bool>> mKeys;
    TWindowLog mExpected;
  } const cases[] = {
      {"Shift+A",
       {{kKeyLeftShift, true}, {kKeyA, true}, {kKeyA, false}, {kKeyLeftShift, false}},
       {"105+1 down of main", "11+1 down of main", "11+1 up of main", "105+0 up of main"}},
      {"Super+A",
       {{kKeySuperLeft, true}, {kKeyA, true}, {kKeyA, false}, {kKeySuperLeft, false}},
       {}},
      // No synthetic left Control comes with AltGr on X: right Alt alone.
      {"AltGr",
       {{kKeyRightAlt, true}, {kKeyRightAlt, false}},
       {"111+4 down of main", "111+0 up of main"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    for (const auto& [key, press] : c.mKeys) {
      Key(key, press);
      Poll();
    }
    EXPECT_EQ(mRecorder.Take(), c.mExpected);
  }
}

TEST_F(X11KeyboardTest, AKeyWithoutACodeIsLoggedOnPressOnly) {
  const std::string line = "Unknown DirectInput key pressed. ScanCode:'0x8D'";
  // The log may hold this line from earlier, so the press has to add exactly one and the release
  // none.
  const size_t before = X11Test::Occurrences(X11Test::LogText(), line);
  Key(kKeyKeypadEquals, true);
  Poll();
  Key(kKeyKeypadEquals, false);
  Poll();
  EXPECT_TRUE(mRecorder.Take().empty());
  EXPECT_EQ(X11Test::Occurrences(X11Test::LogText(), line), before + 1);
}

class TCapsLockPrefs : public TGuiPreferenceValues {
 public:
  bool UseRightSideModifiersAsMappableKeys() const override { return false; }
  bool VisualEffects() const override { return true; }
  bool CapsLockKeyWorkaround() const override { return true; }
};

TEST_F(X11KeyboardTest, TheCapsLockWorkaroundGivesPressAndReleaseOnEveryChange) {
  // Handed to nothing: being alive in the test's scope is enough for its CapsLockKeyWorkaround()
  // to count.
  TCapsLockPrefs prefs;
  // One tap is two changes, and each gives a down and an up, hence four events instead of two.
  Key(kKeyCapsLock, true);
  Poll();
  Key(kKeyCapsLock, false);
  Poll();
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"114+0 down of main", "114+0 up of main",
                                          "114+0 down of main", "114+0 up of main"}));
  EXPECT_TRUE(IsCapsLockOn());
  // The lock sits in the server and would change the letters of later tests.
  TurnCapsLockOff();
  EXPECT_TRUE(WaitUntil([] { return !IsCapsLockOn(); }));
}

TEST_F(X11KeyboardTest, KeysFromBeforeTheActivationAreSwallowed) {
  Key(kKeyA, true);
  Settle();
  // Sent when the key is already down but not polled yet, so the next poll finds a press older
  // than the activation.
  TApplicationEventQueue::Instance()->SendEvent(new TAppActivatedEvent());
  Keyboard().Poll();
  Key(kKeyA, false);
  Poll();
  // The release is new; the press was older than the activation.
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 up of main"}));
}

TEST_F(X11KeyboardTest, NoFocusedWindowNoKeys) {
  mpMain->Hide();
  Tap(kKeyA);
  Poll();
  EXPECT_EQ(Keyboard().TargetWindow(), nullptr);
  EXPECT_TRUE(mRecorder.Take().empty());
}

TEST_F(X11KeyboardTest, TheEditorInAHostThatKeepsTheFocusReadsTheKeyMap) {
  ::Display* display = XDisplay();
  const Window host = XCreateSimpleWindow(display, Root(), 300, 300, 200, 150, 0, 0, 0);
  XMapWindow(display, host);
  XSync(display, False);
  // Has to come before Make(), as it is the next window made that goes into the host.
  TX11WindowImpl::SetNextHostWindow(host);
  auto* editor = Make("editor", nullptr, kFrameWindowKind);
  ShowAndWait(editor, false);
  XSetInputFocus(display, host, RevertToParent, CurrentTime);
  // This is 10 pixels inside the host, which starts at (300, 300). The host has the focus, so the
  // pointer's place is what makes the editor the target; at (5, 700), outside, the same key gives
  // nothing.
  MovePointer(310, 310);
  ASSERT_TRUE(WaitUntil([&] { return Keyboard().TargetWindow() == editor; }));
  Poll();
  EXPECT_TRUE(Keyboard().IsBackgroundMode());
  Key(kKeyA, true);
  Poll();
  Key(kKeyA, false);
  Poll();
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 down of editor", "11+0 up of editor"}));
  // The pointer leaves: no target.
  MovePointer(5, 700);
  Tap(kKeyA);
  Poll();
  EXPECT_TRUE(mRecorder.Take().empty());
  editor->Destroy();
  XDestroyWindow(display, host);
}

TEST_F(X11KeyboardTest, CharactersFollowTheLayoutAndItsGroup) {
  EXPECT_EQ(ScanCodeToCharacter(KeyTables::kScanDecimal, 0), u',');
  EXPECT_EQ(Keyboard().CharacterForKeyCode(kKeyCodeZ), u'z');
  // 0x2C is the scan code of the key at Z. Shift picks the capital, while Control gives 0, no
  // character.
  EXPECT_EQ(ScanCodeToCharacter(0x2C, kKeyModifierShift), u'Z');
  EXPECT_EQ(ScanCodeToCharacter(0x2C, kKeyModifierControl), 0);
  // A key of one level types the same with Shift.
  EXPECT_EQ(ScanCodeToCharacter(KeyTables::XKeyCodeToScanCode(kKeySpace), kKeyModifierShift), u' ');
  EXPECT_EQ(VirtualKeyToKeyCode(KeyTables::kVkOemMinus), 64);
  EXPECT_EQ(KeyTables::ScanCodeToKeyCode(KeyTables::XKeyCodeToScanCode(20)), 51);
  EXPECT_EQ(LayoutCharacterForKeyCode(kKeyCodeA), u'a');
  EXPECT_FALSE(IsRightToLeftKeyboardLayout());

  ASSERT_TRUE(RunTool("setxkbmap de"));
  Settle();
  EXPECT_EQ(Keyboard().CharacterForKeyCode(kKeyCodeZ), u'y');
  // On a German keyboard y and z trade places, so z is found at the code of the US y: 11 + 24 =
  // 35. The virtual key 'Z' follows the letter in the same way.
  EXPECT_EQ(Keyboard().KeyCodeForCharacter(u'z'), kKeyCodeA + ('y' - 'a'));
  EXPECT_EQ(VirtualKeyToKeyCode('Z'), kKeyCodeA + ('y' - 'a'));
  // A dead key types its spacing character.
  EXPECT_EQ(ScanCodeToCharacter(KeyTables::XKeyCodeToScanCode(kKeyGrave), 0), u'^');
  EXPECT_EQ(ScanCodeToCharacter(KeyTables::kScanDecimal, 0), u',');

  ASSERT_TRUE(RunTool("setxkbmap -layout us,il"));
  Settle();
  // Group 0, us, is still in force: a loaded right-to-left layout doesn't count until its group is
  // locked.
  EXPECT_FALSE(IsRightToLeftKeyboardLayout());
  XkbLockGroup(XDisplay(), XkbUseCoreKbd, 1);
  Settle();
  EXPECT_TRUE(IsRightToLeftKeyboardLayout());
  EXPECT_EQ(Keyboard().CharacterForKeyCode(kKeyCodeZ), u'\u05D6');
  (void)kKeyZ;
}

TEST_F(X11KeyboardTest, AGroupChangeTellsTheApplication) {
  class TLanguageListener : public TApplicationEventListener {
   public:
    bool HandleApplicationEvent(const TApplicationEvent& event) override {
      mChanges += IsEventOf<TKeyboardLanguageChangedEvent>(event);
      return true;
    }
    int mChanges = 0;
  } listener;
  ASSERT_TRUE(RunTool("setxkbmap -layout us,de"));
  XkbLockGroup(XDisplay(), XkbUseCoreKbd, 1);
  EXPECT_TRUE(WaitUntil([&] { return listener.mChanges > 0; }));
  XkbLockGroup(XDisplay(), XkbUseCoreKbd, 0);
  Settle();
}

// A window that takes text until told otherwise.
class TImeTestWindow : public WindowTest::TTestWindow {
 public:
  using TTestWindow::TTestWindow;
  // A changed mImeDisabled is taken up through UpdateImeState(), so the tests set the flag first
  // and then call it.
  bool WantsImeDisabled() override { return mImeDisabled; }
  bool mImeDisabled = false;
};

TEST_F(X11KeyboardTest, AWindowTakingTextGetsKeysWithTheirCharacters) {
  auto* field = new TImeTestWindow(mLog, "field", mpMain, kModelessDialogKind);
  ShowAndWait(field);
  ASSERT_TRUE(WaitUntil([&] { return field->HasSystemFocus(); }));
  EXPECT_TRUE(Keyboard().IsImeEnabled(field));
  Poll();
  // The expected order is key down, its character down and up, then key up. The character is an
  // event of its own with code 0 and modifiers 0, as Shift has already gone into the capital A.
  Key(kKeyLeftShift, true);
  Tap(kKeyA);
  Key(kKeyLeftShift, false);
  Poll();
  // The polled path stays silent; the key events speak.
  EXPECT_EQ(mRecorder.Take(),
            (TWindowLog{"105+1 down of field", "11+1 down of field", "0+0A down of field",
                        "0+0A up of field", "11+1 up of field", "105+0 up of field"}));
  field->mImeDisabled = true;
  field->UpdateImeState();
  EXPECT_FALSE(Keyboard().IsImeEnabled(field));
  Tap(kKeyA);
  Poll();
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 down of field", "11+0 up of field"}));
}

// A popup's keys arrive at the window it pops from; one taking text (a
// search field in a list) gets them with their characters.
TEST_F(X11KeyboardTest, APopupTakingTextGetsTheKeysOfItsParentsWindow) {
  auto* popup = new TImeTestWindow(mLog, "popup", mpMain, kPopupWindowKind);
  ShowAndWait(popup);
  EXPECT_TRUE(Keyboard().IsImeEnabled(popup));
  EXPECT_EQ(Keyboard().TargetWindow(), popup);
  Poll();
  Tap(kKeyA);
  Poll();
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 down of popup", "0+0a down of popup",
                                          "0+0a up of popup", "11+0 up of popup"}));
  popup->Destroy();
  // Lets the handler move its target back to main before the next key.
  Poll();
  Tap(kKeyA);
  Poll();
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 down of main", "11+0 up of main"}));
}

// A key whose press turns the input method off (Return ending a text
// edit) is still released, once.
TEST_F(X11KeyboardTest, AKeyPressedForTextIsReleasedAfterTheInputMethodTurnsOff) {
  auto* field = new TImeTestWindow(mLog, "field", mpMain, kModelessDialogKind);
  ShowAndWait(field);
  ASSERT_TRUE(WaitUntil([&] { return field->HasSystemFocus(); }));
  ASSERT_TRUE(Keyboard().IsImeEnabled(field));
  Poll();
  // Pressed with the input method on and released with it off: the events must still pair up, one
  // up for one down, with no second character.
  Key(kKeyA, true);
  Poll();
  field->mImeDisabled = true;
  field->UpdateImeState();
  Key(kKeyA, false);
  Poll();
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 down of field", "0+0a down of field",
                                          "0+0a up of field", "11+0 up of field"}));
  Tap(kKeyA);
  Poll();
  EXPECT_EQ(mRecorder.Take(), (TWindowLog{"11+0 down of field", "11+0 up of field"}));
}

TEST_F(X11KeyboardTest, ComposedTextComesAsCharacterKeys) {
  // Goes straight to the handler without an X key, so no poll is needed. Letters come with code 0
  // and their character; the newline becomes key 104 without one.
  Keyboard().DispatchComposedText(mpMain, u"ab\n");
  EXPECT_EQ(mRecorder.Take(),
            (TWindowLog{"0+0a down of main", "0+0a up of main", "0+0b down of main",
                        "0+0b up of main", "104+0 down of main", "104+0 up of main"}));
}

}  // namespace
}  // namespace velmora
