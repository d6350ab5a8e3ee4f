#include <gtest/gtest.h>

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
  void Changed(TObservable*, int kind) { mKinds.push_back(kind); }
  std::vector<int> mKinds;
};

TEST(InputEventsTest, EventsCarryTheirKindTheirMakersInstanceAndTheirWindowOnlyWhileItLives) {
  TTestPluginInstance instance;
  TScopedThreadRole gui(kThreadRoleGui);  // where windows die
  TPtr<TMouseEvent> mouse;
  TPtr<TKeyboardEvent> key;
  {
    const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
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
    if (c.mPrefs != kNoPreferences) preferences.emplace(c.mPrefs == kRightSideMappable);
    TKeyStateTable table(&KeyClock);
    for (int32_t code : c.mDown) table.SetKeyDownState(code, 0);
    EXPECT_EQ(table.ModifierFlagsFromKeyStates(), c.mMask);
  }
}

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
  EXPECT_TRUE(table.IsArrayEntryZero(30));
  EXPECT_FALSE(table.IsArrayEntryZero(50));

  // Down at other times, the same keys make an equal table.
  TKeyStateTable later(&KeyClock);
  gKeyClockNow += 100;
  for (int32_t code : {40, 20, 30}) later.SetKeyDownState(code, 0);
  EXPECT_TRUE(table.KeyStateTablesEqual(later));
  later.SetKeyDownState(kKeyCodeLShift, 0);
  EXPECT_TRUE(table.KeyStateTablesDiffer(later));

  table.ClearKeyStateTable();
  EXPECT_TRUE(table.PressedKeysFromKeyStates().IsEmpty());
  EXPECT_EQ(table.ModifierFlagsFromKeyStates(), 0);
  EXPECT_FLOAT_EQ(table.KeyDownTime(40), 0.0f);
  gKeyClockNow += 7;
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

}  // namespace
}  // namespace velmora
