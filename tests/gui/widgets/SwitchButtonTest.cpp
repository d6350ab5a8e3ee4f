#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui/views/ControlTestSupport.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

class SwitchButtonTest : public ControlsFixture {
 protected:
  template <typename TSwitch>
  TPtr<TSwitch> PlaceAt(const TPtr<TSwitch>& view, int32_t x, int32_t y) {
    view->SetPosition(x, y);
    mpFrame->AddChild(view);
    return view;
  }
  // A click in the middle of the view.
  void ClickOn(const TView& view, bool right = false) {
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, right ? kMouseRightDown : kMouseLeftDown);
    Mouse(x, y, right ? kMouseRightUp : kMouseLeftUp);
  }
  static bool RestsDown(const TButton& button) {
    return button.RestState() == TSkin::kButtonLookDown;
  }
};

TEST_F(SwitchButtonTest, AFloatSwitchIsOnAboveAHalfAndOnStoresExactlyOne) {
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
  ClickOn(sw->OffButton(), true);
  EXPECT_EQ(value.Value(), 0.0f);
  EXPECT_EQ(clicks, (std::vector<TMouseButton>{kMouseButtonLeft, kMouseButtonRight}));
  struct TCase {
    float mValue;
    bool mOn;
  };
  for (const TCase& c :
       {TCase{0.5f, false}, TCase{0.51f, true}, TCase{-1.0f, false}, TCase{std::nanf(""), true}}) {
    value.SetValue(c.mValue);
    EXPECT_EQ(sw->IsOn(), c.mOn) << c.mValue;
    EXPECT_EQ(RestsDown(sw->OnButton()), c.mOn) << c.mValue;
  }
}

TEST_F(SwitchButtonTest, BoolAndIntSwitchesWriteTrueOrOneAndIconStylesToggle) {
  TObservableBaseType<bool> flag(false);
  TObservableBaseType<int> number(5);
  const TPtr<TSwitchButton<bool>> plain =
      PlaceAt(TPtr<TSwitchButton<bool>>(new TSwitchButton<bool>(flag, kSwitchStacked)), 10, 10);
  const TPtr<TSwitchButton<int>> icon =
      PlaceAt(TPtr<TSwitchButton<int>>(new TSwitchButton<int>(number, kSwitchIconRound)), 40, 10);
  EXPECT_TRUE(icon->IsOn());
  // Clicking the shown "On" icon toggles off; then the "Off" icon shows.
  ASSERT_TRUE(icon->OnButton().IsVisible());
  EXPECT_FALSE(icon->OffButton().IsVisible());
  ClickOn(icon->OnButton());
  EXPECT_EQ(number.Value(), 0);
  EXPECT_FALSE(icon->OnButton().IsVisible());
  ASSERT_TRUE(icon->OffButton().IsVisible());
  ClickOn(icon->OffButton(), true);
  EXPECT_EQ(number.Value(), 1);
  // Styles 0 and 1 set, they never toggle.
  ClickOn(plain->OnButton());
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
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mStyle));
    const TPtr<TSwitchButton<bool>> sw(new TSwitchButton<bool>(flag, c.mStyle));
    EXPECT_EQ(sw->Size(), c.mSize);
    const auto rectOf = [](const TView& view) {
      return TRect{view.Position().mX, view.Position().mY, view.Width(), view.Height()};
    };
    EXPECT_EQ(rectOf(sw->OnButton()), c.mOn);
    EXPECT_EQ(rectOf(sw->OffButton()), c.mOff);
    EXPECT_EQ(sw->OnButton().DrawKind(), c.mOnKind);
    EXPECT_EQ(sw->OffButton().DrawKind(), c.mOffKind);
    EXPECT_EQ(sw->OnButton().Caption(), TString(c.mOnCaption));
    const bool icons = c.mStyle >= kSwitchIconPlain;
    EXPECT_EQ(sw->OnButton().PressedBitmap() != nullptr, icons);
    EXPECT_EQ(sw->OffButton().Bitmap() != nullptr, icons);
  }
  // An odd width gives the spare pixel to "Off".
  const TPtr<TSwitchButton<bool>> odd(new TSwitchButton<bool>(flag, kSwitchSideBySide));
  odd->SetSize(61, 18);
  EXPECT_EQ(odd->OffButton().Position().mX, 29);
  EXPECT_EQ(odd->OffButton().Width(), 32);
}

TEST_F(SwitchButtonTest, AFieldPressesTheButtonOfTheValueAndAClickSetsItsIndex) {
  TObservableBaseType<int> value(2);
  const TPtr<TSwitchButtonField<int>> field =
      PlaceAt(TPtr<TSwitchButtonField<int>>(new TSwitchButtonField<int>(value, 4, false)), 10, 10);
  std::vector<TMouseButton> clicks;
  field->SetValueClickHandler([&](TMouseButton button) { clicks.push_back(button); });
  const auto pressed = [&] {
    std::vector<int> indices;
    for (int i = 0; i < field->ButtonCount(); ++i) {
      if (RestsDown(*field->ButtonAt(i))) indices.push_back(i);
    }
    return indices;
  };
  EXPECT_EQ(pressed(), std::vector<int>{2});
  EXPECT_EQ(field->ButtonAt(0)->Caption(), TString(u"1"));
  value.SetValue(7);
  EXPECT_TRUE(pressed().empty());
  ClickOn(*field->ButtonAt(0));
  EXPECT_EQ(value.Value(), 0);
  EXPECT_EQ(pressed(), std::vector<int>{0});
  ClickOn(*field->ButtonAt(3), true);
  EXPECT_EQ(value.Value(), 3);
  EXPECT_EQ(clicks, (std::vector<TMouseButton>{kMouseButtonLeft, kMouseButtonRight}));
  const std::vector<int32_t> row = {kButtonDrawRoundedLeft, kButtonDrawNearlySquare,
                                    kButtonDrawNearlySquare, kButtonDrawRoundedRight};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(field->ButtonAt(i)->DrawKind(), row[i]);
  const TPtr<TSwitchButtonField<int>> column(new TSwitchButtonField<int>(value, 2, true));
  EXPECT_EQ(column->ButtonAt(0)->DrawKind(), kButtonDrawRoundedTop);
  EXPECT_EQ(column->ButtonAt(1)->DrawKind(), kButtonDrawRoundedBottom);
}

}  // namespace

}  // namespace velmora
