/*
 * Checks mouse and keyboard events, key values and the table of keys that are down. The table
 * tests feed codes in through SetKeyDownState and read masks, lists and times back, with time
 * taken from a counter they move by hand. Other tests run lists of cases or whole ranges of codes
 * through TKeyboardKey. Preferences and a keyboard layout are passed to no call: a local object of
 * the type takes effect while it lives, so its scope decides which checks see it.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "document/observables/Observable.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyStateTable.h"
#include "gui/platform/windows/Window.h"

namespace velmora {
namespace {

// Shared by the tests that use KeyClock and moved forward without a reset, so a check must rest on
// the time since its own table was made or cleared, not on the absolute value.
uint64_t gKeyClockNow = 500;
uint64_t KeyClock() { return gKeyClockNow; }

// GUI preferences with the switches a test sets.
class TKeyTestPreferences : public TGuiPreferenceValues {
 public:
  explicit TKeyTestPreferences(bool rightSideMappable) : mRightSideMappable(rightSideMappable) {}
  bool UseRightSideModifiersAsMappableKeys() const override { return mRightSideMappable; }
  bool VisualEffects() const override { return true; }
  bool mRightSideMappable;
};

class TKeyObserver : public TObserver {
 public:
  TKeyObserver() : TObserver(kThreadRoleGui) {}
  void Changed(TObservable*, TNotificationKind kind) { mKinds.push_back(kind); }
  std::vector<int> mKinds;
};

// The TPtr lets go of the window at the end of the inner block. From then on Window() has to give
// null instead of a dangling pointer, while the events' other values stay readable.
TEST(InputEventsTest, EventsCarryTheirKindTheirMakersInstanceAndTheirWindowOnlyWhileItLives) {
  TTestPluginInstance instance;
  TScopedThreadRole gui(kThreadRoleGui);  // where windows die
  TPtr<TMouseEvent> mouse;
  TPtr<TKeyboardEvent> key;
  {
    const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
    // Declared after the window, so the window is made under the test instance and just the events
    // take index -1.
    TScopedInstanceContext none(-1);
    mouse = new TMouseEvent(kMouseLeftUp, TPoint{3, 4}, true, window.Get());
    key = new TKeyboardEvent(TKeyboardKey(12, kKeyModifierShift), 1, true, window.Get());
    EXPECT_EQ(mouse->Window(), window.Get());
    EXPECT_EQ(key->Window(), window.Get());
  }
  EXPECT_EQ(mouse->Window(), nullptr);
  EXPECT_EQ(key->Window(), nullptr);
  EXPECT_EQ(mouse->Kind(), kMouseEventKind);
  EXPECT_EQ(key->Kind(), kKeyboardEventKind);
  EXPECT_EQ(mouse->InstanceIndex(), -1);
  EXPECT_EQ(key->InstanceIndex(), -1);
  EXPECT_EQ(mouse->Position(), (TPoint{3, 4}));
  EXPECT_TRUE(mouse->IsAutoRepeat());
  EXPECT_TRUE(mouse->IsButtonUp());
  EXPECT_FALSE(mouse->IsMove() || mouse->IsWheel());
  EXPECT_EQ(key->Key(), TKeyboardKey(12, kKeyModifierShift));
  EXPECT_EQ(key->IsReleased(), 1);
  EXPECT_TRUE(key->IsRepeat());
}

// Zero is the edge case: it counts as away on the vertical wheel but as left on the horizontal
// one, so the two directions draw their line on different sides of zero.
TEST(InputEventsTest, WheelDeltasGiveTheirActions) {
  struct TCase {
    int32_t mDelta;
    TMouseAction mVertical;
    TMouseAction mHorizontal;
  } const cases[] = {
      {120, kMouseWheelAway, kMouseWheelRight},
      {0, kMouseWheelAway, kMouseWheelLeft},
      {-1, kMouseWheelTowards, kMouseWheelLeft},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TMouseEvent::VerticalWheelAction(c.mDelta), c.mVertical) << c.mDelta;
    EXPECT_EQ(TMouseEvent::HorizontalWheelAction(c.mDelta), c.mHorizontal) << c.mDelta;
    EXPECT_TRUE(TMouseEvent(c.mVertical, TPoint{}, false, nullptr).IsWheel());
  }
}

// The mask adds Shift 1, Control 2, Alt 4 and Meta 8: the four left keys give 15, and the right
// keys without Alt give 1 + 2 + 8 = 11. Right Alt together with left Control counts as AltGr, so
// Control is left out. When the right side is mappable its keys add nothing, yet right Alt still
// takes left Control away, which leaves 0.
TEST(InputEventsTest, ModifierMaskOfTheKeysDown) {
  enum TPrefs { kNoPreferences, kRightSideModifiers, kRightSideMappable };
  struct TCase {
    const char* mWhat;
    std::vector<int32_t> mDown;
    TPrefs mPrefs;
    int32_t mMask;
  } const cases[] = {
      {"nothing down", {}, kNoPreferences, 0},
      {"left keys",
       {kKeyCodeLShift, kKeyCodeLControl, kKeyCodeLAlt, kKeyCodeLMeta},
       kRightSideMappable,
       15},
      {"right keys without preferences",
       {kKeyCodeRShift, kKeyCodeRControl, kKeyCodeRMeta},
       kNoPreferences,
       11},
      {"right Alt with left Control is AltGr",
       {kKeyCodeRAlt, kKeyCodeLControl},
       kRightSideModifiers,
       kKeyModifierAlt},
      {"right Shift alone, mappable", {kKeyCodeRShift}, kRightSideMappable, 0},
      {"right Alt still hides Control when mappable",
       {kKeyCodeRAlt, kKeyCodeLControl},
       kRightSideMappable,
       0},
      {"right Control when mappable",
       {kKeyCodeRControl, kKeyCodeLShift},
       kRightSideMappable,
       kKeyModifierShift},
      {"other keys are no modifiers", {12, 40, 104}, kNoPreferences, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    std::optional<TKeyTestPreferences> preferences;
    // With kNoPreferences no preferences object exists at all, and right-side keys then count as
    // modifiers. Being local to the loop body, the object is gone before the next case.
    if (c.mPrefs != kNoPreferences) preferences.emplace(c.mPrefs == kRightSideMappable);
    TKeyStateTable table(&KeyClock);
    for (int32_t code : c.mDown) table.SetKeyDownState(code, 0);
    EXPECT_EQ(table.ModifierFlagsFromKeyStates(), c.mMask);
  }
}

// Times count from the moment the table was made. Keys 30 and 20 go down together at 5, key 40 at
// 10, and key 50 is pressed and released again, so the list is 20, 30, 40: by time first, then by
// code where times are equal.
TEST(InputEventsTest, PressedKeysListEarliestFirstAndClearingForgetsThem) {
  TKeyStateTable table(&KeyClock);
  gKeyClockNow += 5;
  table.SetKeyDownState(30, 0);
  table.SetKeyDownState(20, 0);
  gKeyClockNow += 5;
  table.SetKeyDownState(40, 0);
  table.SetKeyDownState(50, 0);
  table.SetKeyDownState(50, 1);
  table.SetKeyDownState(kKeyCodeCount, 0);  // no such key
  table.SetKeyDownState(-1, 0);
  const TList<int32_t> pressed = table.PressedKeysFromKeyStates();
  EXPECT_EQ(std::vector<int32_t>(pressed.begin(), pressed.end()),
            (std::vector<int32_t>{20, 30, 40}));
  EXPECT_FLOAT_EQ(table.KeyDownTime(40), 10.0f);
  EXPECT_FLOAT_EQ(table.KeyDownTime(50), 0.0f);
  // A zero entry stands for a key that is down, matching the 0 passed to SetKeyDownState, so
  // pressed key 30 gives true and released key 50 gives false.
  EXPECT_TRUE(table.IsArrayEntryZero(30));
  EXPECT_FALSE(table.IsArrayEntryZero(50));

  // Down at other times, the same keys make an equal table.
  TKeyStateTable later(&KeyClock);
  gKeyClockNow += 100;
  // Pressed in another order and all at one time, so equality can rest only on which keys are
  // down.
  for (int32_t code : {40, 20, 30}) later.SetKeyDownState(code, 0);
  EXPECT_TRUE(table.KeyStateTablesEqual(later));
  later.SetKeyDownState(kKeyCodeLShift, 0);
  EXPECT_TRUE(table.KeyStateTablesDiffer(later));

  table.ClearKeyStateTable();
  EXPECT_TRUE(table.PressedKeysFromKeyStates().IsEmpty());
  EXPECT_EQ(table.ModifierFlagsFromKeyStates(), 0);
  EXPECT_FLOAT_EQ(table.KeyDownTime(40), 0.0f);
  gKeyClockNow += 7;
  // Key 40 goes down 7 ticks after the clearing, so it must read 7 and not the 117 ticks since the
  // table was made.
  table.SetKeyDownState(40, 0);
  EXPECT_FLOAT_EQ(table.KeyDownTime(40), 7.0f);  // the time base restarted
}

TEST(InputEventsTest, KeysCompareByCodeAndModifiersAndAssignNotifiesRealChangesOnly) {
  const TKeyboardKey shiftZ(36, kKeyModifierShift);
  EXPECT_EQ(TKeyboardKey::ForCharacter(u'a'),
            TKeyboardKey::ForCharacter(u'b'));  // the character is no part
  EXPECT_NE(shiftZ, TKeyboardKey(36, kKeyModifierNone));
  EXPECT_TRUE(TKeyboardKey(36, kKeyModifierNone) <
              TKeyboardKey(11, kKeyModifierShift));  // modifiers first
  EXPECT_TRUE(TKeyboardKey(11, kKeyModifierShift) < shiftZ);
  EXPECT_FALSE(shiftZ < shiftZ);

  TKeyboardKey key(11, kKeyModifierNone);
  TKeyObserver observer;
  // Attaching sends kNotifyAttached by itself, so that entry is the baseline. Assigning the key
  // itself or an equal one must add nothing; a real change adds a before and after pair. Direct
  // delivery lets the test read the list right after each call.
  key.AddObserver(&observer, &TKeyObserver::Changed, kDeliverDirect);
  key.Assign(key);
  key.Assign(TKeyboardKey(11, kKeyModifierNone));
  EXPECT_EQ(observer.mKinds, (std::vector<int>{kNotifyAttached}));
  key.Assign(TKeyboardKey::ForCharacter(u'x', kKeyModifierAlt));
  EXPECT_EQ(observer.mKinds,
            (std::vector<int>{kNotifyAttached, kNotifyBeforeChange, kNotifyAfterChange}));
  EXPECT_EQ(key.KeyCode(), kKeyCodeCharacter);
  EXPECT_EQ(key.Modifiers(), kKeyModifierAlt);
  EXPECT_EQ(key.Character(), u'x');
  const TKeyboardKey copy(key);
  EXPECT_EQ(copy.Character(), u'x');
  key.RemoveObserver(&observer, &TKeyObserver::Changed);
}

// Two keys reach each of the offsets 12 to 16, where the octaves overlap: code 41 from the lower
// run and code 27, which types Q, both play 12. A single modifier is enough to silence a key.
TEST(InputEventsTest, PianoKeysPlayTwoOverlappingOctavesFromZAndFromQ) {
  // Every code with its offset; the rest of the 137 play nothing.
  const std::map<int32_t, int32_t> offsets = {
      {36, 0},  {29, 1},  {34, 2},  {14, 3},  {13, 4},  {32, 5},  {17, 6},  {12, 7},
      {18, 8},  {24, 9},  {20, 10}, {23, 11}, {41, 12}, {27, 12}, {22, 13}, {3, 13},
      {42, 14}, {33, 14}, {40, 15}, {4, 15},  {44, 16}, {15, 16}, {28, 17}, {6, 18},
      {30, 19}, {7, 20},  {35, 21}, {8, 22},  {31, 23}, {19, 24}, {10, 25}, {25, 26},
      {1, 27},  {26, 28}, {46, 29}, {53, 30}, {47, 31}};
  // Starts at -1 and ends at kKeyCodeCount itself, so codes just outside the range must play
  // nothing as well.
  for (int32_t code = -1; code <= kKeyCodeCount; ++code) {
    const auto found = offsets.find(code);
    const int32_t expected = found == offsets.end() ? -1 : found->second;
    EXPECT_EQ(TKeyboardKey(code, kKeyModifierNone).PianoNoteIndex(), expected) << code;
    EXPECT_EQ(TKeyboardKey(code, kKeyModifierNone).IsPianoKey(), expected != -1) << code;
    for (int32_t modifiers : {1, 2, 4, 8}) {
      EXPECT_EQ(TKeyboardKey(code, modifiers).PianoNoteIndex(), -1) << code;
    }
  }
}

// Shift takes code 10 out of the digits but not out of the alphanumeric or numeric input keys,
// while the character key '7' stays a digit even with Control. Selection needs Shift on a
// navigation key without Control, and Tab does not count. Alt makes Tab and Escape reserved;
// Control does so for Escape but not for Tab.
TEST(InputEventsTest, KeyKindsByCodeModifiersAndCharacter) {
  struct TCase {
    const char* mWhat;
    TKeyboardKey mKey;
    bool mDigit, mNumpad, mNavigation, mSelection, mAlphanumeric, mNumericInput, mReserved;
  } const cases[] = {
      {"digit 0", TKeyboardKey(1, 0), true, false, false, false, true, true, false},
      {"shifted digit", TKeyboardKey(10, 1), false, false, false, false, true, true, false},
      {"character digit", TKeyboardKey::ForCharacter(u'7', 2), true, false, false, false, true,
       true, false},
      {"character letter", TKeyboardKey::ForCharacter(u'q'), false, false, false, false, true,
       false, false},
      {"character comma", TKeyboardKey::ForCharacter(u','), false, false, false, false, false, true,
       false},
      {"letter Z", TKeyboardKey(36, 0), false, false, false, false, true, false, false},
      {"Space", TKeyboardKey(37, 0), false, false, false, false, false, false, false},
      {"Period", TKeyboardKey(42, 0), false, false, false, false, false, true, false},
      {"Minus", TKeyboardKey(51, 0), false, false, false, false, false, false, false},
      {"Add", TKeyboardKey(52, 0), false, false, false, false, false, true, false},
      {"Numpad0", TKeyboardKey(54, 4), false, true, false, false, false, true, false},
      {"NumpadDivide", TKeyboardKey(67, 0), false, true, false, false, false, true, false},
      {"NumpadEqual", TKeyboardKey(68, 0), false, true, false, false, false, false, false},
      {"NumpadComma", TKeyboardKey(69, 0), false, true, false, false, false, true, false},
      {"NumpadEnter", TKeyboardKey(71, 0), false, true, false, false, false, false, false},
      {"F1", TKeyboardKey(72, 0), false, false, false, false, false, false, false},
      {"Tab", TKeyboardKey(92, 0), false, false, true, false, false, false, false},
      {"Alt+Tab", TKeyboardKey(92, 4), false, false, true, false, false, false, true},
      {"Shift+Alt+Tab", TKeyboardKey(92, 5), false, false, true, false, false, false, true},
      {"Control+Tab", TKeyboardKey(92, 2), false, false, true, false, false, false, false},
      {"Alt+Escape", TKeyboardKey(91, 4), false, false, false, false, false, false, true},
      {"Control+Escape", TKeyboardKey(91, 2), false, false, false, false, false, false, true},
      {"Escape", TKeyboardKey(91, 0), false, false, false, false, false, false, false},
      {"Shift+Up", TKeyboardKey(93, 1), false, false, true, true, false, false, false},
      {"Shift+Alt+End", TKeyboardKey(100, 5), false, false, true, true, false, false, false},
      {"Control+Shift+Up", TKeyboardKey(93, 3), false, false, true, false, false, false, false},
      {"Shift+Tab", TKeyboardKey(92, 1), false, false, true, false, false, false, false},
      {"Insert", TKeyboardKey(101, 0), false, false, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    EXPECT_EQ(c.mKey.IsDigitKey(), c.mDigit);
    EXPECT_EQ(c.mKey.IsNumpadKey(), c.mNumpad);
    EXPECT_EQ(c.mKey.IsNavigationKey(), c.mNavigation);
    EXPECT_EQ(c.mKey.IsSelectionKey(), c.mSelection);
    EXPECT_EQ(c.mKey.IsAlphanumeric(), c.mAlphanumeric);
    EXPECT_EQ(c.mKey.IsNumericInputKey(), c.mNumericInput);
    EXPECT_EQ(c.mKey.IsReservedKey(), c.mReserved);
  }
}

TEST(InputEventsTest, RightSideModifierKeysAreModifiersUnlessThePreferencesMapThem) {
  for (bool mappable : {false, true}) {
    std::optional<TKeyTestPreferences> preferences;
    if (mappable) preferences.emplace(true);
    // Codes 100 and 101 are End and Insert, so the run takes in ordinary keys too. Holding Shift
    // and Control must not turn those into modifier keys.
    for (int32_t code = 100; code <= 116; ++code) {
      const bool left = code >= kKeyCodeLShift && code <= kKeyCodeLMeta;
      const bool right = code >= kKeyCodeRShift && code <= kKeyCodeRMeta;
      EXPECT_EQ(TKeyboardKey(code, 3).IsModifierKey(), left || (right && !mappable))
          << code << " mappable " << mappable;
    }
  }
}

// A layout that types "q" on the A position, and reports Shift and the
// Windows key held.
class TKeyTestKeyboard : public TPlatformKeyboard {
 public:
  char16_t CharacterForKeyCode(int32_t keyCode) const override {
    return keyCode == 11 ? u'q' : UsLayoutCharacter(keyCode);
  }
  int32_t KeyCodeForCharacter(char16_t character) const override {
    return character == u'q' ? 11 : -1;
  }
  // Reports one modifier that a key value does not carry: WithCurrentModifiers has to drop
  // kKeyModifierWinKey and keep Shift.
  int32_t CurrentModifiers() const override { return kKeyModifierShift | kKeyModifierWinKey; }
};

TEST(InputEventsTest, CharactersComeFromTheActiveLayoutAndTheUsLayoutWithoutOne) {
  EXPECT_EQ(TKeyboardKey(11, 0).CharCode(), u'a');
  EXPECT_EQ(TKeyboardKey(1, 0).CharCode(), u'0');
  EXPECT_EQ(TKeyboardKey(46, 0).CharCode(), u'[');
  EXPECT_EQ(TKeyboardKey(69, 0).CharCode(), u',');
  EXPECT_EQ(TKeyboardKey(72, 0).CharCode(), 0);
  EXPECT_TRUE(TKeyboardKey(37, 0).HasCharacter());
  EXPECT_FALSE(TKeyboardKey(70, 0).HasCharacter());  // NumpadLock
  EXPECT_FALSE(TKeyboardKey(91, 0).HasCharacter());
  EXPECT_EQ(TKeyboardKey::ForCharacter(u'#').StoredCharacter(), u'#');
  EXPECT_EQ(TKeyboardKey(11, 0).StoredCharacter(), 0);
  EXPECT_EQ(LayoutKeyCodeForCharacter(u'Q'), 27);
  EXPECT_EQ(LayoutKeyCodeForCharacter(u'5'), 6);  // the main block before the numpad
  EXPECT_EQ(LayoutKeyCodeForCharacter(u'\u00e4'), -1);
  // With no keyboard object nothing counts as held, and the key's own Alt is replaced rather than
  // kept.
  EXPECT_EQ(TKeyboardKey::WithCurrentModifiers(TKeyboardKey(12, 4)), TKeyboardKey(12, 0));
  {
    // Making the object is enough to put its layout in force, and its end at the closing brace
    // brings the US layout back: code 11 types 'q' inside and 'a' outside.
    const TKeyTestKeyboard keyboard;
    EXPECT_EQ(TKeyboardKey(11, 0).CharCode(), u'q');
    EXPECT_EQ(LayoutKeyCodeForCharacter(u'q'), 11);
    const TKeyboardKey held = TKeyboardKey::WithCurrentModifiers(TKeyboardKey::ForCharacter(u'x'));
    EXPECT_EQ(held, TKeyboardKey(kKeyCodeCharacter, kKeyModifierShift));
    // Only the code is taken over from the character key, so the 'x' itself is lost.
    EXPECT_EQ(held.Character(), 0);
  }
  EXPECT_EQ(TKeyboardKey(11, 0).CharCode(), u'a');
}

}  // namespace
}  // namespace velmora
