/*
 * Checks the pop-up menus, rotary and XY pad that edit a test device's parameters, both as the
 * control shows a value and as it writes one. Each control is built on a parameter, or in one case
 * on a plain int, and is usually placed in the frame, because a refresh pass is what carries a
 * changed value into the control. Edits then go back through the control inside a recorded
 * gesture. The tests compare three results: the parameter's value, the reports collected by the
 * fixture's gesture log, and the value after a single undo.
 */
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/LinkedViewValue.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Gesture;
using VelmoraTest::Utf8;

// The test device's level as a stepped choice of 0 .. 21 in a window.
class DevicePopUpMenusTest : public DeviceViewTest::DeviceControlsFixture {
 protected:
  DevicePopUpMenusTest() {
    // The TPtr is a temporary, so from here on the raw pointers rely on the chain in mScene
    // keeping the device alive.
    mpDevice = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
    mpChoice = mpDevice->mpLevel.Get();
    // Whole steps from 0 to 21 make 22 choices, which matches the 22 entries of filter bank 3, so
    // an entry index equals the parameter value.
    mpChoice->SetRange(TRange<float>{0.0f, 21.0f});
  }

  // Placed in the frame, so that the refresh pass polls its value.
  template <typename TMenu>
  TPtr<TMenu> Placed(TMenu* menu) {
    return Place(TPtr<TMenu>(menu), TRect{10, 10, 120, 18});
  }
  // Refreshes before reading, since a value set on the parameter reaches the menu only when it is
  // polled. Some tests call this just for that effect and drop the result.
  int32_t ShownEntry(const TPopUpMenu& menu) {
    mpFrame->RefreshRecursive();
    return menu.SelectedIndex();
  }

  TTestDevice* mpDevice = nullptr;
  TFilterDeviceParameter* mpChoice = nullptr;
};

TEST_F(DevicePopUpMenusTest, ParameterFilterBankListsTypesWithIconsAndRenamesNone) {
  const TPtr<TFilterBankPopUpMenu> menu = Placed(new TFilterBankPopUpMenu(mpChoice));
  EXPECT_EQ(menu->FilterBank(), 3);
  ASSERT_EQ(menu->EntryCount(), 22);
  const std::vector<std::string> names = Utf8(menu->Names());
  EXPECT_EQ(names[0], "None");
  EXPECT_EQ(names[1], "LP Clean");
  EXPECT_EQ(names[13], "Vowel");
  EXPECT_EQ(names[21], "AM Pulse");
  EXPECT_TRUE(menu->HasSeparatorAfterFirst());
  EXPECT_NE(menu->OverlayView().Get(), nullptr);
  // Every type but "None" shows its icon.
  ASSERT_EQ(menu->EntryBitmaps().Count(), 22);
  EXPECT_EQ(menu->EntryBitmaps()[0].Get(), nullptr);
  for (int i = 1; i < 22; ++i) EXPECT_NE(menu->EntryBitmaps()[i].Get(), nullptr) << names[i];

  // Only the text of entry 0 may change; the other names and their icons have to survive the
  // renaming.
  menu->SetNoneText(TString(u"No Filter"));
  EXPECT_EQ(Utf8(menu->Names())[0], "No Filter");
  EXPECT_EQ(Utf8(menu->Names())[1], "LP Clean");
  EXPECT_NE(menu->EntryBitmaps()[1].Get(), nullptr);
}

TEST_F(DevicePopUpMenusTest, OlderBanksListTextEntriesAndTheSameBankRebuildsNothing) {
  TFilterBankPopUpMenu* pMenu = nullptr;
  TLinkedViewValue<int>* pValue = nullptr;
  int chosen = 4;
  // The menu works on a linked value instead of a parameter here. The unary plus turns each
  // captureless lambda into a function pointer, so the address of chosen is handed over
  // separately. pValue is set inside the argument list so that the menu's value can be compared
  // with it afterwards.
  const TPtr<TFilterBankPopUpMenu> menu = Placed(new TFilterBankPopUpMenu(
      pValue = new TLinkedViewValue<int>(
          mpFrame.Get(),
          TLinkedGetter<int>(
              &chosen, +[](int* value) { return *value; }),
          TLinkedSetter<int>(
              &chosen, +[](int* value, const int& choice) { *value = choice; })),
      1));
  pMenu = menu.Get();
  EXPECT_EQ(menu->Value(), pValue);
  EXPECT_EQ(menu->OverlayView().Get(), nullptr);
  struct TCase {
    int32_t mKind;
    int32_t mCount;
    const char* mSecond;
    const char* mLast;
  };
  // Kinds 3 and 7 give the same list. Kind 7 has to stay last, because the check after the loop
  // asks for the bank in force again.
  for (const TCase& c :
       {TCase{1, 21, "LP -12 dB", "AMod"}, TCase{2, 21, "LP 2x2 Pole", "RingMod"},
        TCase{3, 22, "LP Clean", "AM Pulse"}, TCase{7, 22, "LP Clean", "AM Pulse"}}) {
    SCOPED_TRACE(c.mKind);
    pMenu->SetFilterBank(c.mKind);
    ASSERT_EQ(pMenu->EntryCount(), c.mCount);
    EXPECT_EQ(Utf8(pMenu->Names())[0], "None");
    EXPECT_EQ(Utf8(pMenu->Names())[1], c.mSecond);
    EXPECT_EQ(Utf8(pMenu->Names()).back(), c.mLast);
    // The 21-entry banks carry no bitmaps at all, while the 22-entry ones have a slot per entry,
    // including the empty one for "None".
    EXPECT_EQ(pMenu->EntryBitmaps().Count(), c.mCount == 22 ? 22 : 0);
  }
  // Asking for the bank in force keeps the very same icons.
  const TBitmap* pIcon = pMenu->EntryBitmaps()[1].Get();
  pMenu->SetFilterBank(7);
  pMenu->SetNoneText(TString(u"None"));
  EXPECT_EQ(pMenu->EntryBitmaps()[1].Get(), pIcon);
  // Switching banks refilled the entries several times, yet the linked value still reads 4, so no
  // rebuild wrote a choice back.
  EXPECT_EQ(ShownEntry(*pMenu), 4);
}

TEST_F(DevicePopUpMenusTest, ParameterChoicesRoundHalvesAwayAndAreOneStepEach) {
  const TPtr<TFilterDevicePopUpMenu> menu = Placed(new TFilterDevicePopUpMenu(mpChoice));
  // Placeholders until the owning view names the values.
  ASSERT_EQ(menu->EntryCount(), 22);
  EXPECT_EQ(Utf8(menu->Names())[0], "0");
  EXPECT_EQ(Utf8(menu->Names())[21], "21");
  EXPECT_NE(menu->OverlayView().Get(), nullptr);
  // The halves tell the rounding apart: 2.5 gives 3 and 20.5 gives 21, where rounding to even
  // would give 2 and 20.
  for (const auto& [value, entry] :
       std::vector<std::pair<float, int32_t>>{{2.5f, 3}, {2.49f, 2}, {0.0f, 0}, {20.5f, 21}}) {
    mpChoice->SetValue(value);
    EXPECT_EQ(ShownEntry(*menu), entry) << value;
  }
  mpChoice->SetValue(5.0f);
  // Brings the menu to entry 5 first, so that picking entry 0 is a real change.
  ShownEntry(*menu);
  const std::string step = Gesture(mScene.Document(), [&] {
    menu->SelectIndex(0);
    menu->NotifySelect(true);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(mpChoice->Value(), 0.0f);
  // The whole list is compared, so selecting and then notifying may report the gesture just once.
  EXPECT_EQ(mGestures.mHeard, (std::vector<std::string>{"Level 1"}));
  mScene.Document().Undo();
  EXPECT_EQ(mpChoice->Value(), 5.0f);

  // The filter bank menu on a parameter reads and writes it the same way.
  const TPtr<TFilterBankPopUpMenu> bank = Placed(new TFilterBankPopUpMenu(mpChoice));
  mpChoice->SetValue(12.5f);
  EXPECT_EQ(ShownEntry(*bank), 13);
  bank->SelectIndex(1);
  EXPECT_EQ(mpChoice->Value(), 1.0f);
}

TEST_F(DevicePopUpMenusTest, GivenEntriesStartAtTheFirstValueAndEachChoiceIsAGesture) {
  // Value 0 is not offered: entry i stands for the value i + 1.
  mpChoice->SetRange(TRange<float>{0.0f, 3.0f});
  TStringList entries;
  for (const char16_t* name : {u"In", u"Feed", u"Out"}) entries.Append(TString(name));
  const TPtr<TFilterDevicePopUpMenu> menu =
      Placed(new TFilterDevicePopUpMenu(mpChoice, entries, 1));
  EXPECT_EQ(Utf8(menu->Names()), (std::vector<std::string>{"In", "Feed", "Out"}));
  // The entry is the rounded value less the first value: 2.5 rounds to 3 and shows entry 2. Value
  // 0 would be entry -1, which means nothing is selected.
  for (const auto& [value, entry] :
       std::vector<std::pair<float, int32_t>>{{1.0f, 0}, {2.5f, 2}, {3.0f, 2}, {0.0f, -1}}) {
    mpChoice->SetValue(value);
    EXPECT_EQ(ShownEntry(*menu), entry) << value;
  }
  mpChoice->SetValue(1.0f);
  ShownEntry(*menu);
  const std::string step = Gesture(mScene.Document(), [&] { menu->SelectIndex(1); });
  EXPECT_FALSE(step.empty());
  // The way back adds the first value again: entry 1 writes 1 + 1 = 2.
  EXPECT_EQ(mpChoice->Value(), 2.0f);
  EXPECT_EQ(mGestures.mHeard, (std::vector<std::string>{"Level 1"}));
  mScene.Document().Undo();
  EXPECT_EQ(mpChoice->Value(), 1.0f);

  // The mapping frame only on a mappable parameter.
  for (const auto& [flags, frame] : std::vector<std::pair<int, bool>>{{15, true}, {1, false}}) {
    // The flags are set before the menu is built, so each case tests what the constructor makes of
    // them.
    mpChoice->SetFlags(flags);
    const TPtr<TFilterDevicePopUpMenu> other(new TFilterDevicePopUpMenu(mpChoice, entries));
    EXPECT_EQ(other->OverlayView().Get() != nullptr, frame) << flags;
  }
}

TEST_F(DevicePopUpMenusTest, RotaryFlagsDecideFrameAndIndicatorInTheCorner) {
  struct TCase {
    int mFlags;
    bool mIndicator;
  };
  // Bit 1 or bit 2 alone is enough for the indicator, while 4 alone is not. The overlay is
  // expected in all five cases, even for flags 0, unlike the menu, which has none for flags 1.
  for (const TCase& c :
       {TCase{4, false}, TCase{15, true}, TCase{1, true}, TCase{2, true}, TCase{0, false}}) {
    SCOPED_TRACE(c.mFlags);
    mpChoice->SetFlags(c.mFlags);
    const TPtr<TFilterDeviceRotary> knob(new TFilterDeviceRotary(mpChoice));
    EXPECT_EQ(knob->Size(), (TSurfaceSize{46, 46}));
    EXPECT_NE(knob->OverlayView().Get(), nullptr);
    // Must be an ASSERT: the lines below dereference the indicator.
    ASSERT_EQ(knob->AutomationIndicator() != nullptr, c.mIndicator);
    if (!c.mIndicator) continue;
    EXPECT_EQ(knob->AutomationIndicator()->Size(), (TSurfaceSize{10, 10}));
    // The indicator sits flush in the bottom right corner: 46 - 10 = 36. After the resize to 60 x
    // 50 it has to follow to (50, 40).
    EXPECT_EQ(knob->AutomationIndicator()->Position(), (TPoint{36, 36}));
    knob->SetSize(60, 50);
    EXPECT_EQ(knob->AutomationIndicator()->Position(), (TPoint{50, 40}));
  }
}

TEST_F(DevicePopUpMenusTest, RotaryAndPadDragsAreOneStepWithGestures) {
  TFilterDeviceParameter* level = mpDevice->mpLevel.Get();
  // Replaces the fixture's 0 to 21 range, so a tenth of the range is 0.1 and the drag ends at 0.25
  // + 0.1 = 0.35.
  level->SetRange(TRange<float>{0.0f, 1.0f});
  level->SetValue(0.25f);
  const TPtr<TFilterDeviceRotary> knob =
      Place(TPtr<TFilterDeviceRotary>(new TFilterDeviceRotary(level)), TRect{10, 10, 46, 46});
  // 250 pixels span the range: 25 up add a tenth.
  const std::string turned = Gesture(mScene.Document(), [&] {
    // (33, 33) is the knob's centre, 10 + 23 on both axes. Window y grows downwards, so moving to
    // y = 8 is 25 pixels up.
    Pointer(33, 33, kMouseLeftDown, kMouseFlagLeftHeld);
    Pointer(33, 8, kMouseMove, kMouseFlagLeftHeld);
    Pointer(33, 8, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(turned.empty());
  EXPECT_NEAR(level->Value(), 0.35f, 1e-5);
  ASSERT_FALSE(mGestures.mHeard.empty());
  // A drag may report more than once, so the number is left open and only the content is fixed.
  // Drags carry flag 0, where the menu choices carry 1.
  for (const std::string& heard : mGestures.mHeard) EXPECT_EQ(heard, "Level 0");
  mScene.Document().Undo();
  EXPECT_FLOAT_EQ(level->Value(), 0.25f);

  // The pad writes both parameters and reports them together.
  TFilterDeviceParameter* pan = mpDevice->mpPan.Get();
  // Without this the knob's reports would still be at the front of the log when the pad's first
  // report is checked.
  mGestures.mHeard.clear();
  const TPtr<TFilterDeviceXYPadView> pad = Place(
      TPtr<TFilterDeviceXYPadView>(new TFilterDeviceXYPadView(level, pan)), TRect{80, 0, 100, 100});
  EXPECT_EQ(pad->XParameter(), level);
  EXPECT_EQ(pad->OverlayView().Get(), nullptr);
  const float panBefore = pan->Value();
  const std::string moved = Gesture(mScene.Document(), [&] {
    // Pressing alone sets both values, with no move needed. In the 100 x 100 pad at x = 80 the
    // point is 89 from the left and 70 from the top, giving 0.89 and 1 - 0.7 = 0.3.
    Pointer(80 + 89, 70, kMouseLeftDown, kMouseFlagLeftHeld);
    Pointer(80 + 89, 70, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(moved.empty());
  // The press point: x from the left, y from the bottom.
  EXPECT_NEAR(level->Value(), 0.89f, 1e-5);
  EXPECT_NEAR(pan->Value(), 0.3f, 1e-5);
  ASSERT_FALSE(mGestures.mHeard.empty());
  EXPECT_EQ(mGestures.mHeard.front(), "Level,Pan 0");
  // One undo has to restore both parameters, which shows that they were written in the same step.
  mScene.Document().Undo();
  EXPECT_FLOAT_EQ(level->Value(), 0.25f);
  EXPECT_FLOAT_EQ(pan->Value(), panBefore);
}

}  // namespace

}  // namespace velmora
