/*
 * Tests a number editor made of a draggable value field and a pair of arrow buttons, working on an
 * observable number. Each test places a bare dragger or a whole box in the frame, changes the
 * number by drag, wheel, arrows or typed text, and reads the observable back. The remaining tests
 * cover layout, default converters and a change of range. Controls go to the same spot each time,
 * so a test that places several removes the old one before it adds the next.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "gui/views/ControlTestSupport.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/TextField.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

// A dragger or box over a plain observable number, in the 200 x 100 frame.
class ValueBoxTest : public ControlsFixture {
 protected:
  // Places a bare dragger over x 10 to 50 and y 10 to 28, with a converter over the same range as
  // the dragger. The large step is set to 10 for int; the small step keeps the converter's
  // default, which the tests see as 1.
  template <typename T>
  TPtr<TValueDragger<T>> PlaceDragger(TValue<T>& value, const TRange<T>& range,
                                      TValueDraggerMode mode = kValueDraggerDrag) {
    const TPtr<TValueConverter<T>> converter(
        new TValueConverter<T>(range, TString(), TString(), TString(u"%d"), TString(u"%d")));
    if constexpr (std::is_same_v<T, int>) converter->SetLargeStep(10);
    return Place(TPtr<TValueDragger<T>>(new TValueDragger<T>(value, range, converter, mode)),
                 TRect{10, 10, 40, 18});
  }
  // The box keeps its own default size of 60 x 18. Its dragger then starts 25 pixels in, at x 35,
  // so the press at x 40 in Drag() hits the dragger of a box as well as a bare one.
  template <typename T>
  TPtr<TValueBox<T>> PlaceBox(TValue<T>& value, const TRange<T>& range, bool decimal = true) {
    const TPtr<TValueBox<T>> box(new TValueBox<T>(value, range, decimal));
    box->SetPosition(10, 10);
    mpFrame->AddChild(box);
    return box;
  }
  // Press in the dragger area at y 20, then moves to each y; the button
  // stays held to the end.
  void Drag(const std::vector<int>& ys, int32_t flags, bool right = false) {
    // Each move carries the held button in its flags, along with any modifier the caller passes,
    // such as Control.
    const int32_t held = flags | (right ? kMouseFlagRightHeld : kMouseFlagLeftHeld);
    Mouse(40, 20, right ? kMouseRightDown : kMouseLeftDown, held);
    for (const int y : ys) Mouse(40, y, kMouseMove, held);
  }
  void EndDrag(bool right = false) { Mouse(40, 20, right ? kMouseRightUp : kMouseLeftUp, 0); }
  // Opens the dragger's text field by a double click and ends it with the
  // text typed.
  template <typename T>
  void Type(TValueDragger<T>& dragger, const char16_t* text) {
    // Taken from the dragger itself, so it works for a bare dragger and for one inside a box. A
    // press and a release come before the double click, as in real use. A failed ASSERT here
    // leaves only this helper, and the calling test goes on.
    const TRect rect = dragger.AbsoluteRect();
    Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftDown);
    Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftUp);
    Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftDoubleClick);
    ASSERT_TRUE(dragger.IsEditingText());
    dragger.TextField()->SetText(TString(text));
    // Ending the edit commits the text, whereas CancelEditing() would drop it.
    dragger.TextField()->EndEditing();
  }
};

TEST_F(ValueBoxTest, ADragStepsOncePerEventPastTwoPixelsAndSnapsWithinHalfALargeStep) {
  struct TCase {
    const char* mName;
    int mStart;
    std::vector<int> mYs;
    bool mRight;
    std::vector<int> mAfter;  // the value after each move
  };
  // Smaller y means upwards and raises the value. In the first row y 18 is 2 from the press at 20
  // and does nothing; 17 is 3 away, steps to 51 and becomes the new reference; 16 is only 1 from
  // that; 10 is 7 away but still gives one step, 52. With the right button the step is 10: 43
  // becomes 53, which snaps to 50, and 57 becomes 47 and snaps there too. 88 becomes 98, which
  // snaps to the maximum.
  const TCase cases[] = {
      // Two pixels change nothing and keep the reference: the third counts.
      {"small up", 50, {18, 17, 16, 10}, false, {50, 51, 51, 52}},
      // However far the mouse went, one step an event.
      {"small down far", 50, {80, 95}, false, {49, 48}},
      {"small at the top stays", 100, {10}, false, {100}},
      // 53 lies within 5 of the middle; then plain large steps.
      {"large up from 43", 43, {16, 12}, true, {50, 60}},
      {"large down from 57", 57, {24}, true, {50}},
      {"large down to the minimum", 7, {24}, true, {0}},
      {"large up near the maximum", 88, {16}, true, {100}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TObservableBaseType<int> value(c.mStart);
    const TPtr<TValueDragger<int>> dragger = PlaceDragger(value, TRange<int>{0, 100});
    std::vector<int> seen;
    std::vector<bool> rights;
    dragger->SetDragHandler([&](bool right) { rights.push_back(right); });
    const int32_t held = c.mRight ? kMouseFlagRightHeld : kMouseFlagLeftHeld;
    Mouse(40, 20, c.mRight ? kMouseRightDown : kMouseLeftDown, held);
    ASSERT_TRUE(dragger->IsDragging());
    for (const int y : c.mYs) {
      Mouse(40, y, kMouseMove, held);
      seen.push_back(value.Value());
      EXPECT_EQ(dragger->CurrentValue(), value.Value());
    }
    EXPECT_EQ(seen, c.mAfter);
    // The handler heard the start and every step, with the button.
    EXPECT_FALSE(rights.empty());
    for (const bool right : rights) EXPECT_EQ(right, c.mRight);
    // The release comes at y 20 again, away from the last move, and must not step the value once
    // more.
    EndDrag(c.mRight);
    EXPECT_FALSE(dragger->IsDragging());
    EXPECT_EQ(value.Value(), c.mAfter.back());
    // The next row puts its dragger in the same place, so this one has to go or it could take the
    // mouse events.
    mpFrame->RemoveChild(dragger.Get());
  }
}

TEST_F(ValueBoxTest, ControlDragsAFloatByATenthOfItsSmallStepButNotWithTheRightButton) {
  struct TCase {
    int32_t mFlags;
    bool mRight;
    float mStep;
  };
  // The box's default float converter over 0..1 steps by 0.01 and 0.1.
  const TCase cases[] = {{0, false, 0.01f},
                         {kMouseFlagControl, false, 0.001f},
                         {0, true, 0.1f},
                         {kMouseFlagControl, true, 0.1f}};
  for (const TCase& c : cases) {
    TObservableBaseType<float> value(0.2f);
    const TPtr<TValueBox<float>> box = PlaceBox(value, TRange<float>{0.0f, 1.0f});
    // A single move of 10 pixels makes one step. From 0.2 even the large step ends at 0.3, too far
    // from the middle and the ends to snap.
    Drag({10}, c.mFlags, c.mRight);
    // The tolerance is well below the smallest step of 0.001, so the rows cannot be mistaken for
    // each other.
    EXPECT_NEAR(value.Value(), 0.2f + c.mStep, 1e-6f) << c.mFlags << " " << c.mRight;
    EndDrag(c.mRight);
    mpFrame->RemoveChild(box.Get());
  }
}

TEST_F(ValueBoxTest, TheWheelStepsByTheIncreasingSmallStepBothWaysWithinTheRange) {
  TObservableBaseType<int> value(99);
  // The returned pointer is dropped; the frame keeps the dragger alive for the wheel events.
  PlaceDragger(value, TRange<int>{0, 100});
  Mouse(20, 15, kMouseWheelAway);
  EXPECT_EQ(value.Value(), 100);
  Mouse(20, 15, kMouseWheelAway);
  EXPECT_EQ(value.Value(), 100);
  // One step back from 100 gives 99 at once: the turn that was cut off at the maximum has not been
  // stored up.
  Mouse(20, 15, kMouseWheelTowards);
  EXPECT_EQ(value.Value(), 99);
}

// A stored value far outside the range steps from the nearest end, never
// past the type's limits.
TEST_F(ValueBoxTest, WheelAndDragStepAValueBeyondTheRangeFromItsNearestEnd) {
  struct TCase {
    int mStart;
    TMouseAction mWheel;
    int mWheeled;
    int mDragY;
    int mDragged;
  };
  const int kMax = std::numeric_limits<int>::max();
  const int kMin = std::numeric_limits<int>::min();
  // Both rows step outwards, the direction in which adding 1 to the largest int or taking 1 from
  // the smallest would overflow. The value is brought to the nearest end first, so the result is
  // 100 or 0.
  for (const TCase& c : {TCase{kMax, kMouseWheelAway, 100, 10, 100},
                         TCase{kMin, kMouseWheelTowards, 0, 30, 0}}) {
    TObservableBaseType<int> value(c.mStart);
    const TPtr<TValueDragger<int>> dragger = PlaceDragger(value, TRange<int>{0, 100});
    Mouse(20, 15, c.mWheel);
    EXPECT_EQ(value.Value(), c.mWheeled) << c.mStart;
    // The wheel has already pulled the value into the range, so the extreme is put back before the
    // drag.
    value.SetValue(c.mStart);
    Drag({c.mDragY}, 0);
    EXPECT_EQ(value.Value(), c.mDragged) << c.mStart;
    EndDrag();
    mpFrame->RemoveChild(dragger.Get());
  }
  // The box's own step methods, which do not go through the mouse, have to keep the same rule.
  TObservableBaseType<int> boxed(kMax);
  const TPtr<TValueBox<int>> box = PlaceBox(boxed, TRange<int>{0, 100});
  box->StepUpSmall();
  EXPECT_EQ(boxed.Value(), 100);
  boxed.SetValue(kMin);
  box->StepDownSmall();
  EXPECT_EQ(boxed.Value(), 0);
}

TEST_F(ValueBoxTest, TypedTextIsReadClampedOrLeftAloneWhenItDoesNotRead) {
  struct TCase {
    bool mDecimal;
    const char16_t* mText;
    int mExpected;
  };
  // 250 and -5 are read and clamped to 100 and 0. "12 dB" counts by its leading number. In a hex
  // box "1F" is 16 + 15 = 31. Text without a readable number leaves the starting 42, which no
  // readable row expects.
  const TCase cases[] = {
      {true, u"7", 7}, {true, u"250", 100},  {true, u"-5", 0},   {true, u"abc", 42},
      {true, u"", 42}, {true, u"12 dB", 12}, {false, u"1F", 31}, {false, u"zz", 42},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(TString(c.mText).CString());
    TObservableBaseType<int> value(42);
    const TPtr<TValueBox<int>> box = PlaceBox(value, TRange<int>{0, 100}, c.mDecimal);
    int edits = 0;
    box->SetTextEditHandler([&] { ++edits; });
    Type(box->Dragger(), c.mText);
    EXPECT_EQ(value.Value(), c.mExpected);
    // Told when typing began and when it ended; the field is gone.
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(box->Dragger().TextField(), nullptr);
    mpFrame->RemoveChild(box.Get());
  }
}

TEST_F(ValueBoxTest, TheTextFieldOpensWithTheCurrentTextOnDoubleClickOrOnAClickInMode2) {
  TObservableBaseType<int> value(10);
  const TPtr<TValueBox<int>> hex = PlaceBox(value, TRange<int>{0, 255}, false);
  TValueDragger<int>& dragger = hex->Dragger();
  const TRect rect = dragger.AbsoluteRect();
  Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftDown);
  Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftUp);
  // In the default mode a single click leaves the field closed; only the double click opens it.
  EXPECT_FALSE(dragger.IsEditingText());
  Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftDoubleClick);
  ASSERT_TRUE(dragger.IsEditingText());
  // The field shows the value as the box formats it, here two hex digits, and not as a plain
  // decimal 10.
  EXPECT_EQ(dragger.TextField()->Text(), TString(u"0A"));
  EXPECT_EQ(dragger.TextField()->Size(), dragger.Size());
  // A typing dragger refuses the capture.
  EXPECT_FALSE(dragger.WantsMouseCapture(rect.mX + 4, rect.mY + 4, 0));
  dragger.TextField()->CancelEditing();
  EXPECT_EQ(value.Value(), 10);
  EXPECT_EQ(dragger.TextField(), nullptr);
  // The second dragger goes to the same position and needs the clicks sent there.
  mpFrame->RemoveChild(hex.Get());

  TObservableBaseType<int> typed(3);
  const TPtr<TValueDragger<int>> clickToType =
      PlaceDragger(typed, TRange<int>{0, 9}, kValueDraggerClickToType);
  // In this mode the press alone opens the field, before the button is released.
  Mouse(20, 15, kMouseLeftDown);
  ASSERT_TRUE(clickToType->IsEditingText());
  EXPECT_EQ(clickToType->TextField()->Text(), TString(u"3"));
  Mouse(20, 15, kMouseLeftUp);
  clickToType->TextField()->CancelEditing();
}

TEST_F(ValueBoxTest, ATextFieldLeftAsItOpenedWritesNothing) {
  // "%02.0f" shows 43.4 as "43": committing that text unchanged must not
  // round the value.
  TObservableBaseType<float> level(43.4f);
  const TPtr<TValueBox<float>> box = PlaceBox(level, TRange<float>{0.0f, 100.0f});
  TValueDragger<float>& dragger = box->Dragger();
  const TRect rect = dragger.AbsoluteRect();
  // The double click is sent without the usual click before it, which is enough to open the field.
  Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftDoubleClick);
  ASSERT_TRUE(dragger.IsEditingText());
  EXPECT_EQ(dragger.TextField()->Text(), TString(u"43"));
  dragger.TextField()->EndEditing();
  // An exact comparison is meant: the stored float must be untouched, not merely close after a
  // trip through text.
  EXPECT_EQ(level.Value(), 43.4f);
  // The counterpart: text that differs from what the field opened with is written.
  Type(dragger, u"44");
  EXPECT_EQ(level.Value(), 44.0f);
}

TEST_F(ValueBoxTest, ModesAndTheEnabledStateChooseTheCursorAndWhatTheMouseDoes) {
  struct TCase {
    TValueDraggerMode mMode;
    bool mEnabled;
    int32_t mCursor;
    bool mDrags;
    bool mWheels;
  };
  // The last row repeats the drag mode on a disabled dragger, so its different outcome comes from
  // the enabled state alone.
  const TCase cases[] = {
      {kValueDraggerInert, true, -1, false, false},
      {kValueDraggerDrag, true, 11, true, true},
      {kValueDraggerClickToType, true, 10, false, false},
      {kValueDraggerDoubleClickToType, true, -1, false, false},
      {kValueDraggerDrag, false, -1, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mMode));
    TObservableBaseType<int> value(50);
    const TPtr<TValueDragger<int>> dragger = PlaceDragger(value, TRange<int>{0, 100}, c.mMode);
    dragger->SetEnabled(c.mEnabled);
    EXPECT_EQ(dragger->Cursor(), c.mCursor);
    Mouse(20, 15, kMouseWheelAway);
    EXPECT_EQ(value.Value(), c.mWheels ? 51 : 50);
    // Where the wheel worked the value is now 51; both checks are meant to start from 50.
    value.SetValue(50);
    // Moves to y 5, above the dragger's top edge at 10, so the drag goes on outside its area.
    Drag({5}, 0);
    EXPECT_EQ(dragger->IsDragging(), c.mDrags);
    EXPECT_EQ(value.Value(), c.mDrags ? 51 : 50);
    EndDrag();
    // In click-to-type mode the press in Drag() opened the text field, which is closed here before
    // its dragger is removed.
    if (dragger->IsEditingText()) dragger->TextField()->CancelEditing();
    mpFrame->RemoveChild(dragger.Get());
  }
}

TEST_F(ValueBoxTest, EditsOfAValueThatDiedAreDropped) {
  // An optional lets the test end the number's life while the box over it goes on living.
  std::optional<TObservableBaseType<int>> value(std::in_place, 5);
  const TPtr<TValueBox<int>> box = PlaceBox(*value, TRange<int>{0, 100});
  TValueDragger<int>& dragger = box->Dragger();
  const TRect rect = dragger.AbsoluteRect();
  // Typing that began before the value died ends without a write.
  Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftDoubleClick);
  ASSERT_TRUE(dragger.IsEditingText());
  // Differs from the text the field opened with, so ending the edit would write 77 if the number
  // were still there.
  dragger.TextField()->SetText(TString(u"77"));
  value.reset();
  dragger.TextField()->EndEditing();
  EXPECT_EQ(dragger.TextField(), nullptr);
  // Steps, drags and the wheel do nothing; the box shows the minimum.
  box->StepUpSmall();
  box->StepDownLarge();
  // A complete drag of 28 pixels upwards, far past the two that are ignored, so only the missing
  // value can stop it.
  Mouse(rect.mX + 4, rect.mY + 8, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(rect.mX + 4, rect.mY - 20, kMouseMove, kMouseFlagLeftHeld);
  Mouse(rect.mX + 4, rect.mY - 20, kMouseLeftUp);
  Mouse(rect.mX + 4, rect.mY + 4, kMouseWheelAway);
  Mouse(rect.mX + 4, rect.mY + 4, kMouseLeftDoubleClick);
  EXPECT_FALSE(dragger.IsEditingText());
  EXPECT_EQ(box->Text(), TString(u"0"));
}

TEST_F(ValueBoxTest, TheArrowsStepSmallOnAClickAndLargeOnARightClickAndReportTheKind) {
  TObservableBaseType<int> value(50);
  const TPtr<TValueBox<int>> box = PlaceBox(value, TRange<int>{0, 100});
  std::vector<int> kinds;
  box->SetStepHandler([&](TValueBoxStep kind) { kinds.push_back(kind); });
  const TRect left = box->StepButtons().LeftArrow().AbsoluteRect();
  const TRect right = box->StepButtons().RightArrow().AbsoluteRect();
  // The clicks go to the middle of each arrow's actual rectangle, so the test does not depend on
  // where the box puts them.
  const TPoint leftAt{left.mX + left.mWidth / 2, left.mY + left.mHeight / 2};
  const TPoint rightAt{right.mX + right.mWidth / 2, right.mY + right.mHeight / 2};
  struct TCase {
    TPoint mAt;
    bool mRight;
    int mExpected;
  };
  // The value runs on from row to row, so the order matters: 50, 51, 61, 60 and back to 50.
  const TCase cases[] = {
      {rightAt, false, 51}, {rightAt, true, 61}, {leftAt, false, 60}, {leftAt, true, 50}};
  for (const TCase& c : cases) {
    Mouse(c.mAt.mX, c.mAt.mY, c.mRight ? kMouseRightDown : kMouseLeftDown);
    Mouse(c.mAt.mX, c.mAt.mY, c.mRight ? kMouseRightUp : kMouseLeftUp);
    EXPECT_EQ(value.Value(), c.mExpected);
  }
  // The handler hears one kind for each click, in the order of the rows above.
  EXPECT_EQ(kinds, (std::vector<int>{kValueBoxStepUpSmall, kValueBoxStepUpLarge,
                                     kValueBoxStepDownSmall, kValueBoxStepDownLarge}));
  // Clamped at the ends.
  value.SetValue(95);
  // 95 + 10 would be 105 and is cut to 100.
  box->StepUpLarge();
  EXPECT_EQ(value.Value(), 100);
}

TEST_F(ValueBoxTest, TheBoxLaysOutItsArrowsBesideOrBelowTheTextOrHidesThem) {
  TObservableBaseType<int> value(1);
  const TPtr<TValueBox<int>> box = PlaceBox(value, TRange<int>{0, 100});
  EXPECT_EQ(box->Size(), (TSurfaceSize{60, 18}));
  struct TCase {
    TSurfaceSize mSize;
    bool mArrows;
    TRect mPair;
    TRect mDragger;
  };
  // One pixel of border surrounds the content. At 60 x 18 the arrows take 24 from x 1, and the
  // dragger gets the rest: 60 - 25 - 1 = 34 wide and 18 - 2 = 16 high. In the taller box the
  // arrows keep their 18 and are centred, (24 - 18) / 2 = 3 down. In the narrow box they are
  // centred across, (40 - 24) / 2 = 8. With the arrows hidden the dragger fills 60 - 2 = 58.
  const TCase cases[] = {
      {{60, 18}, true, {1, 0, 24, 18}, {25, 1, 34, 16}},
      {{60, 24}, true, {1, 3, 24, 18}, {25, 1, 34, 22}},
      // 40 - 24 < 30: the arrows go below, 14 high.
      {{40, 30}, true, {8, 12, 24, 14}, {1, 1, 38, 14}},
      {{60, 18}, false, {}, {1, 1, 58, 16}},
  };
  // A single box passes through every row, so each layout also has to undo the one before it.
  for (const TCase& c : cases) {
    box->SetStepButtonsVisible(c.mArrows);
    box->SetSize(c.mSize.mWidth, c.mSize.mHeight);
    const TView& pair = box->StepButtons();
    // Hidden arrows have no expected place; the empty rectangle in the last row is only a filler.
    if (c.mArrows) {
      EXPECT_EQ((TRect{pair.Position().mX, pair.Position().mY, pair.Width(), pair.Height()}),
                c.mPair);
    }
    const TView& dragger = box->Dragger();
    EXPECT_EQ(
        (TRect{dragger.Position().mX, dragger.Position().mY, dragger.Width(), dragger.Height()}),
        c.mDragger);
  }
}

TEST_F(ValueBoxTest, DefaultConvertersFollowTheKindAndTheRange) {
  TObservableBaseType<int> number(10);
  TObservableBaseType<float> level(7.0f);
  // These boxes are never put in the frame: the converter and the text are ready after
  // construction.
  const auto intBox = [&](bool decimal) {
    return TPtr<TValueBox<int>>(new TValueBox<int>(number, TRange<int>{0, 255}, decimal));
  };
  const auto floatBox = [&](float max) {
    return TPtr<TValueBox<float>>(new TValueBox<float>(level, TRange<float>{0.0f, max}));
  };
  const TPtr<TValueBox<int>> decimal = intBox(true);
  const TPtr<TValueBox<int>> hex = intBox(false);
  const TPtr<TValueBox<float>> wide = floatBox(100.0f);
  const TPtr<TValueBox<float>> ten = floatBox(10.0f);
  const TPtr<TValueBox<float>> unit = floatBox(1.0f);
  EXPECT_EQ(decimal->Converter()->DisplayFormat(), TString(u"%d"));
  EXPECT_EQ(decimal->Converter()->LargeStep(), 10);
  EXPECT_EQ(decimal->Text(), TString(u"10"));
  EXPECT_EQ(hex->Converter()->DisplayFormat(), TString(u"%02X"));
  EXPECT_EQ(hex->Converter()->ParseFormat(), TString(u"%X"));
  // The large step follows the number base, 10 in a decimal box and 16 in a hex box, where it
  // raises the second digit by one.
  EXPECT_EQ(hex->Converter()->LargeStep(), 16);
  EXPECT_EQ(hex->Text(), TString(u"0A"));
  TObservableBaseType<int> full(255);
  EXPECT_EQ(TPtr<TValueBox<int>>(new TValueBox<int>(full, TRange<int>{0, 255}, false))->Text(),
            TString(u"FF"));
  // The steps follow the width of the range: 100 gives 1 and 10, 10 gives 0.1 and 1, and 1 gives
  // 0.01 and 0.1. The formats are the same for each of them.
  const struct {
    TValueBox<float>* mBox;
    float mSmall;
    float mLarge;
  } floats[] = {{wide.Get(), 1.0f, 10.0f}, {ten.Get(), 0.1f, 1.0f}, {unit.Get(), 0.01f, 0.1f}};
  for (const auto& f : floats) {
    EXPECT_EQ(f.mBox->Converter()->DisplayFormat(), TString(u"%02.0f"));
    EXPECT_EQ(f.mBox->Converter()->ParseFormat(), TString(u"%f"));
    EXPECT_FLOAT_EQ(f.mBox->Converter()->SmallStep(), f.mSmall);
    EXPECT_FLOAT_EQ(f.mBox->Converter()->LargeStep(), f.mLarge);
  }
  // "%02.0f" shows no decimals and pads to two places with a zero, so 7.0 reads "07".
  EXPECT_EQ(wide->Text(), TString(u"07"));
}

TEST_F(ValueBoxTest, ANewRangeMovesAConverterAndADraggerThatFollowedTheOldOne) {
  TObservableBaseType<float> level(50.0f);
  const TPtr<TValueBox<float>> box = PlaceBox(level, TRange<float>{0.0f, 100.0f});
  // The box's default converter covers the old range exactly, so it is taken along to the new one
  // together with the dragger.
  box->SetValueRange(TRange<float>{0.0f, 200.0f});
  EXPECT_EQ(box->Converter()->DisplayRange(), (TRange<float>{0.0f, 200.0f}));
  EXPECT_EQ(box->Dragger().Range(), (TRange<float>{0.0f, 200.0f}));
  // A converter of its own range stays.
  const TPtr<TValueConverter<float>> own(new TValueConverter<float>(
      TRange<float>{0.0f, 1.0f}, TString(u"dB"), TString(), TString(u"%.1f"), TString(u"%f")));
  // This converter displays 0 to 1 while the box holds 0 to 200. As the two differ, the next
  // change of range must leave it alone.
  box->SetValueConverter(own);
  box->SetValueRange(TRange<float>{0.0f, 300.0f});
  EXPECT_EQ(own->DisplayRange(), (TRange<float>{0.0f, 1.0f}));
  EXPECT_EQ(box->Dragger().Converter(), own);
  // The value 50 in the range 0 to 300 maps to 50 / 300 = 0.167 of the converter's 0 to 1, which
  // "%.1f" rounds to 0.2; the unit follows after a space.
  EXPECT_EQ(box->Text(), TString(u"0.2 dB"));
}

}  // namespace

}  // namespace velmora
