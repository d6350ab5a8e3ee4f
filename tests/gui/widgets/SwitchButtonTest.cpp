/*
 * Checks two-button switches and rows or columns of choice buttons, each bound to an observable
 * value. A test creates the value first, builds the widget on it, then either changes the value
 * directly or sends mouse events, and compares the value with the look the buttons have at rest.
 * Widgets that get clicked are placed on the fixture's frame first, while those read only for
 * layout or shape stay unplaced. A second fixture builds on the first one's helpers and adds fonts
 * and a caption beside the switch, so that clicks on the caption and its measured width can be
 * tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/LinkedViewValueTestSupport.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using LinkedValuesTest::kNothing;
using LinkedValuesTest::TKinds;
using LinkedValuesTest::TLinkListener;

class SwitchButtonTest : public ControlsFixture {
 protected:
  // Hands back the pointer it was given, so a test can create, place and keep a widget in one
  // expression. The position is relative to the frame.
  template <typename TSwitch>
  TPtr<TSwitch> PlaceAt(const TPtr<TSwitch>& view, int32_t x, int32_t y) {
    view->SetPosition(x, y);
    mpFrame->AddChild(view);
    return view;
  }
  // A click in the middle of the view.
  void ClickOn(const TView& view, bool right = false) {
    // The absolute rectangle is needed because mouse events are sent in window coordinates, while
    // a button's own position is relative to its parent. The middle also avoids the strip where
    // side-by-side buttons overlap: with the switch at x 10, "On" is hit at 25 and "Off" begins at
    // 39.
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, right ? kMouseRightDown : kMouseLeftDown);
    Mouse(x, y, right ? kMouseRightUp : kMouseLeftUp);
  }
  // Reads the look a button keeps when no mouse button is held, which is how these widgets show
  // their value.
  static bool RestsDown(const TButton& button) {
    return button.RestState() == TSkin::kButtonLookDown;
  }
};

TEST_F(SwitchButtonTest, AFloatSwitchIsOnAboveAHalfAndOnStoresExactlyOne) {
  // 0.4 is not zero but lies below the half, so the switch has to start off.
  TObservableBaseType<float> value(0.4f);
  const TPtr<TSwitchButton<float>> sw = PlaceAt(
      TPtr<TSwitchButton<float>>(new TSwitchButton<float>(value, kSwitchSideBySide)), 10, 10);
  std::vector<TMouseButton> clicks;
  sw->SetClickHandler([&](TMouseButton button) { clicks.push_back(button); });
  EXPECT_FALSE(sw->IsOn());
  EXPECT_FALSE(RestsDown(sw->OnButton()));
  EXPECT_TRUE(RestsDown(sw->OffButton()));
  ClickOn(sw->OnButton());
  EXPECT_EQ(value.Value(), 1.0f);
  EXPECT_TRUE(RestsDown(sw->OnButton()));
  EXPECT_FALSE(RestsDown(sw->OffButton()));
  // A right click sets the value just as a left one does; only the button passed to the click
  // handler differs.
  ClickOn(sw->OffButton(), true);
  EXPECT_EQ(value.Value(), 0.0f);
  EXPECT_EQ(clicks, (std::vector<TMouseButton>{kMouseButtonLeft, kMouseButtonRight}));
  struct TCase {
    float mValue;
    bool mOn;
  };
  // The half itself is still off. Not-a-number counts as on, although a plain "value > 0.5f" would
  // be false for it, so rewriting the comparison can change this case.
  for (const TCase& c :
       {TCase{0.5f, false}, TCase{0.51f, true}, TCase{-1.0f, false}, TCase{std::nanf(""), true}}) {
    value.SetValue(c.mValue);
    EXPECT_EQ(sw->IsOn(), c.mOn) << c.mValue;
    // No click or explicit refresh comes between SetValue and this check: the buttons follow the
    // value by themselves.
    EXPECT_EQ(RestsDown(sw->OnButton()), c.mOn) << c.mValue;
  }
}

TEST_F(SwitchButtonTest, BoolAndIntSwitchesWriteTrueOrOneAndIconStylesToggle) {
  TObservableBaseType<bool> flag(false);
  // Starts at 5 to show that an int other than 1 counts as on. Toggling off and on again then
  // gives 1, not the old 5.
  TObservableBaseType<int> number(5);
  const TPtr<TSwitchButton<bool>> plain =
      PlaceAt(TPtr<TSwitchButton<bool>>(new TSwitchButton<bool>(flag, kSwitchStacked)), 10, 10);
  const TPtr<TSwitchButton<int>> icon =
      PlaceAt(TPtr<TSwitchButton<int>>(new TSwitchButton<int>(number, kSwitchIconRound)), 40, 10);
  EXPECT_TRUE(icon->IsOn());
  // Clicking the shown "On" icon toggles off; then the "Off" icon shows.
  ASSERT_TRUE(icon->OnButton().IsVisible());
  // In the icon styles both buttons cover the same rectangle, so visibility decides which of them
  // a click reaches.
  EXPECT_FALSE(icon->OffButton().IsVisible());
  ClickOn(icon->OnButton());
  EXPECT_EQ(number.Value(), 0);
  EXPECT_FALSE(icon->OnButton().IsVisible());
  ASSERT_TRUE(icon->OffButton().IsVisible());
  ClickOn(icon->OffButton(), true);
  EXPECT_EQ(number.Value(), 1);
  // Styles 0 and 1 set, they never toggle.
  ClickOn(plain->OnButton());
  // The second click tells setting from toggling: a toggle would bring the flag back to false.
  ClickOn(plain->OnButton());
  EXPECT_TRUE(flag.Value());
  ClickOn(plain->OffButton());
  EXPECT_FALSE(flag.Value());
}

TEST_F(SwitchButtonTest, EveryStyleHasItsSizeLayoutAndDrawKinds) {
  struct TCase {
    TSwitchButtonStyle mStyle;
    TSurfaceSize mSize;
    TRect mOn;
    TRect mOff;
    int32_t mOnKind;
    int32_t mOffKind;
    const char16_t* mOnCaption;
  };
  // Rectangles are relative to the switch. In the first two styles the halves overlap by two
  // pixels: 31 + 31 is 62 over a length of 60, so "Off" starts at 29. In the icon styles both
  // buttons fill the whole switch.
  const TCase cases[] = {
      {kSwitchSideBySide,
       {60, 18},
       {0, 0, 31, 18},
       {29, 0, 31, 18},
       kButtonDrawRoundedLeft,
       kButtonDrawRoundedRight,
       u"On"},
      {kSwitchStacked,
       {18, 60},
       {0, 0, 18, 31},
       {0, 29, 18, 31},
       kButtonDrawRoundedTop,
       kButtonDrawRoundedBottom,
       u"On"},
      {kSwitchIconPlain,
       {18, 18},
       {0, 0, 18, 18},
       {0, 0, 18, 18},
       kButtonDrawPlain,
       kButtonDrawPlain,
       u""},
      {kSwitchIconNearlySquare,
       {18, 18},
       {0, 0, 18, 18},
       {0, 0, 18, 18},
       kButtonDrawNearlySquare,
       kButtonDrawNearlySquare,
       u""},
      {kSwitchIconRound,
       {18, 18},
       {0, 0, 18, 18},
       {0, 0, 18, 18},
       kButtonDrawRound,
       kButtonDrawRound,
       u""},
      {kSwitchIconRounded,
       {18, 18},
       {0, 0, 18, 18},
       {0, 0, 18, 18},
       kButtonDrawRounded,
       kButtonDrawRounded,
       u""},
  };
  TObservableBaseType<bool> flag(true);
  TObservableBaseType<int> number(1);
  // The int instance lays out as the bool one.
  const auto check = [](auto& value, const TCase& c) {
    using TValueType = std::decay_t<decltype(value.Value())>;
    // Built without a frame, as only sizes, positions and looks are read and nothing is clicked.
    const TPtr<TSwitchButton<TValueType>> sw(new TSwitchButton<TValueType>(value, c.mStyle));
    EXPECT_EQ(sw->Size(), c.mSize);
    const auto rectOf = [](const TView& view) {
      return TRect{view.Position().mX, view.Position().mY, view.Width(), view.Height()};
    };
    EXPECT_EQ(rectOf(sw->OnButton()), c.mOn);
    EXPECT_EQ(rectOf(sw->OffButton()), c.mOff);
    EXPECT_EQ(sw->OnButton().DrawKind(), c.mOnKind);
    EXPECT_EQ(sw->OffButton().DrawKind(), c.mOffKind);
    EXPECT_EQ(sw->OnButton().Caption(), TString(c.mOnCaption));
    // Relies on the order of the enumeration: the icon styles must come after the two captioned
    // ones, or the bitmap checks below turn round.
    const bool icons = c.mStyle >= kSwitchIconPlain;
    EXPECT_EQ(sw->OnButton().PressedBitmap() != nullptr, icons);
    EXPECT_EQ(sw->OffButton().Bitmap() != nullptr, icons);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mStyle));
    check(flag, c);
    check(number, c);
  }
  // An odd width gives the spare pixel to "Off".
  const TPtr<TSwitchButton<bool>> odd(new TSwitchButton<bool>(flag, kSwitchSideBySide));
  // "Off" still starts at 29, as at width 60, and grows to 32 pixels, so that 29 + 32 reaches the
  // full 61.
  odd->SetSize(61, 18);
  EXPECT_EQ(odd->OffButton().Position().mX, 29);
  EXPECT_EQ(odd->OffButton().Width(), 32);
}

TEST_F(SwitchButtonTest, AFieldPressesTheButtonOfTheValueAndAClickSetsItsIndex) {
  // Values are button indices from zero, while the default captions count from one: 2 presses the
  // third button, and button 0 reads "1".
  TObservableBaseType<int> value(2);
  const TPtr<TSwitchButtonField<int>> field =
      PlaceAt(TPtr<TSwitchButtonField<int>>(new TSwitchButtonField<int>(value, 4, false)), 10, 10);
  std::vector<TMouseButton> clicks;
  field->SetValueClickHandler([&](TMouseButton button) { clicks.push_back(button); });
  // Collects every button that rests down, so comparing with a single index also proves that no
  // other button is down.
  const auto pressed = [&] {
    std::vector<int> indices;
    for (int i = 0; i < field->ButtonCount(); ++i) {
      if (RestsDown(*field->ButtonAt(i))) indices.push_back(i);
    }
    return indices;
  };
  EXPECT_EQ(pressed(), std::vector<int>{2});
  EXPECT_EQ(field->ButtonAt(0)->Caption(), TString(u"1"));
  // 7 lies outside the indices 0..3, so no button is down. A click from that state still stores a
  // valid index.
  value.SetValue(7);
  EXPECT_TRUE(pressed().empty());
  ClickOn(*field->ButtonAt(0));
  EXPECT_EQ(value.Value(), 0);
  EXPECT_EQ(pressed(), std::vector<int>{0});
  ClickOn(*field->ButtonAt(3), true);
  EXPECT_EQ(value.Value(), 3);
  EXPECT_EQ(clicks, (std::vector<TMouseButton>{kMouseButtonLeft, kMouseButtonRight}));
  // Only the two ends are rounded, each on its outer side; the buttons between them are nearly
  // square.
  const std::vector<int32_t> row = {kButtonDrawRoundedLeft, kButtonDrawNearlySquare,
                                    kButtonDrawNearlySquare, kButtonDrawRoundedRight};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(field->ButtonAt(i)->DrawKind(), row[i]);
  const TPtr<TSwitchButtonField<int>> column(new TSwitchButtonField<int>(value, 2, true));
  EXPECT_EQ(column->ButtonAt(0)->DrawKind(), kButtonDrawRoundedTop);
  EXPECT_EQ(column->ButtonAt(1)->DrawKind(), kButtonDrawRoundedBottom);
}

// The value names of a three-way choice.
struct TThreeWayNames {
  static void Names(TList<TString>& names) {
    // Starts from an empty list, so names already in the caller's list do not stay in front of
    // these three.
    names = TList<TString>();
    for (const char16_t* name : {u"Low", u"Mid", u"High"}) names.Append(TString(name));
  }
};
// The order must match the names above, because a button's index stands for both the name and the
// enumerator.
enum class TThreeWay { kLow, kMid, kHigh };

TEST_F(SwitchButtonTest, BoolEnumerationAndFloatFieldsPressTheButtonOfTheirValue) {
  TObservableBaseType<bool> flag(true);
  const TPtr<TSwitchButtonField<bool>> pair =
      PlaceAt(TPtr<TSwitchButtonField<bool>>(new TSwitchButtonField<bool>(flag)), 10, 10);
  ASSERT_EQ(pair->ButtonCount(), 2);
  EXPECT_EQ(pair->ButtonAt(0)->Caption(), TString(u"1"));
  EXPECT_EQ(pair->ButtonAt(1)->Caption(), TString(u"2"));
  EXPECT_FALSE(RestsDown(*pair->ButtonAt(0)));
  EXPECT_TRUE(RestsDown(*pair->ButtonAt(1)));
  // The button captioned "1" has index 0 and so stores false: the caption is not the value.
  ClickOn(*pair->ButtonAt(0));
  EXPECT_FALSE(flag.Value());
  EXPECT_TRUE(RestsDown(*pair->ButtonAt(0)));

  TObservableEnum<TThreeWay, TThreeWayNames> way(TThreeWay::kHigh);
  // No count is passed: the three buttons and their captions come from the names of the
  // enumeration. At 18 pixels each they make the width of 54 checked below.
  const TPtr<TSwitchButtonField<int>> named =
      PlaceAt(TPtr<TSwitchButtonField<int>>(new TSwitchButtonField<int>(way)), 10, 40);
  ASSERT_EQ(named->ButtonCount(), 3);
  EXPECT_EQ(named->Size(), (TSurfaceSize{54, 18}));
  const char16_t* const captions[] = {u"Low", u"Mid", u"High"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(named->ButtonAt(i)->Caption(), TString(captions[i])) << i;
    EXPECT_EQ(RestsDown(*named->ButtonAt(i)), i == 2) << i;
  }
  ClickOn(*named->ButtonAt(1));
  EXPECT_EQ(way.EnumValue(), TThreeWay::kMid);

  // Only whole numbers inside the field press a button.
  TObservableBaseType<float> amount(1.0f);
  const TPtr<TSwitchButtonField<float>> floats = PlaceAt(
      TPtr<TSwitchButtonField<float>>(new TSwitchButtonField<float>(amount, 3, false)), 10, 70);
  struct TCase {
    float mValue;
    int mPressed;
  };
  // An expected -1 matches no index, so it means that no button is down. 3.0 is the nearest whole
  // number past the last index, 2.
  for (const TCase& c : {TCase{1.0f, 1}, TCase{2.0f, 2}, TCase{1.5f, -1}, TCase{3.0f, -1},
                         TCase{-1.0f, -1}, TCase{std::nanf(""), -1}}) {
    amount.SetValue(c.mValue);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(RestsDown(*floats->ButtonAt(i)), i == c.mPressed) << c.mValue << " " << i;
    }
  }
  // The loop leaves the value at not-a-number, and a click still replaces it with the index.
  ClickOn(*floats->ButtonAt(0));
  EXPECT_EQ(amount.Value(), 0.0f);
}

TEST_F(SwitchButtonTest, AFieldOfOneButtonKeepsThePlainShapeAndEndsTakeTheirShapes) {
  struct TCase {
    int32_t mCount;
    bool mVertical;
    std::vector<int32_t> mKinds;
  };
  // A lone button is first and last at once and takes neither end's shape, whichever way the field
  // runs.
  const TCase cases[] = {
      {1, false, {kButtonDrawNearlySquare}},
      {1, true, {kButtonDrawNearlySquare}},
      {2, false, {kButtonDrawRoundedLeft, kButtonDrawRoundedRight}},
      {3, true, {kButtonDrawRoundedTop, kButtonDrawNearlySquare, kButtonDrawRoundedBottom}},
  };
  TObservableBaseType<float> value(0.0f);
  for (const TCase& c : cases) {
    const TPtr<TSwitchButtonField<float>> field(
        new TSwitchButtonField<float>(value, c.mCount, c.mVertical));
    // A refresh pass keeps them.
    field->Refresh();
    std::vector<int32_t> kinds;
    for (int i = 0; i < field->ButtonCount(); ++i) kinds.push_back(field->ButtonAt(i)->DrawKind());
    EXPECT_EQ(kinds, c.mKinds) << c.mCount << (c.mVertical ? " vertical" : "");
  }
}

TEST_F(SwitchButtonTest, AChoiceWritesBeforeTheChangeCallbackAndTheSameValueGoesUnseen) {
  TObservableBaseType<int> value(1);
  const TPtr<TSwitchButtonField<int>> field =
      PlaceAt(TPtr<TSwitchButtonField<int>>(new TSwitchButtonField<int>(value, 3, false)), 10, 10);
  std::vector<std::string> log;
  // Logs the value as the callback sees it, which proves the order: "2 1" means 2 was already
  // stored when the callback ran. The argument is 1 for a left click and 0 for a right one.
  field->SetChangeCallback([&](int32_t argument) {
    log.push_back(std::to_string(value.Value()) + " " + std::to_string(argument));
  });
  TLinkListener listener;
  listener.Listen(value);
  // A left click reaches the pressed handler, a right click the plain one.
  ClickOn(*field->ButtonAt(2));
  ClickOn(*field->ButtonAt(0), true);
  EXPECT_EQ(log, (std::vector<std::string>{"2 1", "0 0"}));
  // Each of the two clicks yields the same pair of notifications. Take also empties the record,
  // which the check after the next click depends on.
  EXPECT_EQ(listener.Take(), (TKinds{"2", "3", "2", "3"}));
  // Button 0 is already down. The change callback runs all the same, but the value's listeners
  // hear nothing because the stored value stays equal.
  ClickOn(*field->ButtonAt(0));
  EXPECT_EQ(log.back(), "0 1");
  EXPECT_EQ(listener.Take(), kNothing);
  EXPECT_TRUE(RestsDown(*field->ButtonAt(0)));
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

// A check-box switch 18 x 18 captioned "Invert" at (10, 10), with the
// fonts so that captions measure.
class CaptionedSwitchTest : public SwitchButtonTest {
 protected:
  CaptionedSwitchTest() {
    mpSwitch = new TSwitchButton<bool>(mFlag, kSwitchIconRounded);
    mpSwitch->SetSize(18, 18);
  }
  // Every pair is built round the one switch of the fixture, so a test that makes several must
  // take each off the frame before making the next.
  TPtr<TSwitchButtonViewPair<bool>> Pair(const TString& caption, int32_t width) {
    return PlaceAt(TPtr<TSwitchButtonViewPair<bool>>(
                       new TSwitchButtonViewPair<bool>(mpSwitch, caption, width)),
                   10, 10);
  }
  // Sends a whole click, press and release; the flags given go with the release only.
  void Release(int32_t x, int32_t y, int32_t upFlags) {
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(x, y, kMouseLeftUp, upFlags);
  }

  // Members are destroyed in reverse order, so the fonts and the flag outlast this fixture's hold
  // on the switch that is bound to the flag. Keep them declared before it.
  ControlsTest::TScopedFonts mFonts;
  TObservableBaseType<bool> mFlag{false};
  TPtr<TSwitchButton<bool>> mpSwitch;
};

TEST_F(CaptionedSwitchTest, TheSwitchComesFirstAndMinusOneFitsTheCaptionPlusFour) {
  const TString caption(u"Show comments after loading");
  // Measured at run time, so the expected width does not depend on the metrics of a particular
  // font.
  const int32_t textWidth = TextWidthInRole(caption, TFontRole::kStandard);
  // With a width of zero the fitted case would only compare against the constant 4.
  ASSERT_GT(textWidth, 0);
  struct TCase {
    const char* mName;
    int32_t mWidth;
    int32_t mCaptionWidth;
  };
  // -1 asks for the measured text plus 4 pixels, while 50 is taken as it is, whatever the text
  // measures.
  for (const TCase& c : {TCase{"fitted", -1, textWidth + 4}, TCase{"given", 50, 50}}) {
    SCOPED_TRACE(c.mName);
    const TPtr<TSwitchButtonViewPair<bool>> pair = Pair(caption, c.mWidth);
    EXPECT_EQ(mpSwitch->Position(), (TPoint{0, 0}));
    EXPECT_EQ(pair->Label().Position(), (TPoint{18, 0}));
    EXPECT_EQ(pair->Label().Size(), (TSurfaceSize{c.mCaptionWidth, 18}));
    EXPECT_EQ(pair->Size(), (TSurfaceSize{18 + c.mCaptionWidth, 18}));
    mpFrame->RemoveChild(pair.Get());
  }
}

TEST_F(CaptionedSwitchTest, AClickOnTheCaptionTogglesUnlessRepeatedOrDisabled) {
  const TPtr<TSwitchButtonViewPair<bool>> pair = Pair(TString(u"Invert"), 50);
  // 10 for the pair, 18 for the switch and 20 into the caption give x 48; y 19 is the middle of
  // the 18-pixel height.
  const TPoint caption{10 + 18 + 20, 19};
  Release(caption.mX, caption.mY, 0);
  EXPECT_TRUE(mFlag.Value());
  Release(caption.mX, caption.mY, 0);
  EXPECT_FALSE(mFlag.Value());
  // The flag is false at this point, so a toggle by the repeated release would show as true.
  Release(caption.mX, caption.mY, kMouseFlagRepeated);
  EXPECT_FALSE(mFlag.Value()) << "an auto-repeated release";
  // The switch itself still toggles by its own button.
  Release(19, 19, 0);
  EXPECT_TRUE(mFlag.Value());
  struct TCase {
    const char* mName;
    TControl* mDisabled;
  };
  // Disabling either the pair or the switch alone must stop the caption. The flag stays true
  // through both passes, so a stray toggle would show.
  for (const TCase& c : {TCase{"pair", pair.Get()}, TCase{"switch", mpSwitch.Get()}}) {
    SCOPED_TRACE(c.mName);
    c.mDisabled->SetEnabled(false);
    EXPECT_FALSE(pair->WantsMouseCapture(caption.mX, caption.mY, kMouseFlagLeftHeld));
    Release(caption.mX, caption.mY, 0);
    EXPECT_TRUE(mFlag.Value());
    // Enabled again so that the next pass tests one disabled control only, and so that the last
    // check below fails on position alone.
    c.mDisabled->SetEnabled(true);
  }
  // Past the caption's end nothing takes the press.
  EXPECT_FALSE(pair->WantsMouseCapture(10 + 18 + 50 + 2, 19, kMouseFlagLeftHeld));
}

}  // namespace

}  // namespace velmora
