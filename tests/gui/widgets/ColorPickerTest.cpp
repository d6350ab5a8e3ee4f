/*
 * Tests a small control that shows an observable colour and opens a popup window with a hue and
 * value pad, sliders, text boxes and swatches, and also the converter between fractions and hex
 * bytes. Most tests open the popup with a click on the control, change either the observable or a
 * part of the popup, and check the other side. An edit in the popup is expected in the observable
 * at once, while a colour set from outside is read back after Refresh. The fixture swaps the
 * global screen geometry for a fixed work area, so that window placement does not depend on the
 * real screen.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/TextField.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/HexCharConverter.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;
using TComponent = TColorPickerMainFrameView::TComponent;

// Answers the same area whatever the point, so every lookup behaves as on a single monitor.
TRect PickerTestWorkArea(const TPoint& /*point*/) { return TRect{0, 0, 640, 480}; }

// A picker control at (20, 30) on a colour, a work area of 640 x 480 and
// the default swatches of the base views' shared state.
class ColorPickerTest : public PointingFixture {
 protected:
  // The old geometry is copied in the initialiser list, before the body replaces it; the
  // destructor needs that copy.
  ColorPickerTest() : mPreviousScreen(ScreenGeometry()) {
    SetScreenGeometry(TScreenGeometry{nullptr, &PickerTestWorkArea});
    // The picker gets a pointer into mGreys and its window reads the swatches through it, so a
    // swatch set after opening still counts. The array has to stay in place as long as the picker
    // is used.
    mpPicker =
        Place(TPtr<TColorPicker>(new TColorPicker(&mColor, mGreys.data())), TRect{20, 30, 18, 18});
  }
  ~ColorPickerTest() override {
    mpPicker.Reset();
    // The geometry is global: left as it is, it would give later tests in the same process the 640
    // by 480 area.
    SetScreenGeometry(mPreviousScreen);
  }

  // The flags go with the release alone; the press is always a plain one.
  void Click(int32_t x, int32_t y, int32_t upFlags = 0) {
    Press(x, y);
    Release(x, y, upFlags);
    // Drops any capture still held, so that the next event goes to whatever lies under its point.
    ReleaseMouseCapture(0, 0, 0);
  }
  TColorPickerMainFrameView& Open() {
    // 5 pixels inside the control's top-left corner at (20, 30). Each call opens another window,
    // and PickerWindow() then names the newest.
    Click(25, 35);
    TColorPickerWindow* window = mpPicker->PickerWindow();
    EXPECT_NE(window, nullptr);
    return *window->PickerFrame();
  }
  // A mouse event in the picker window's frame.
  static void FrameMouse(TColorPickerMainFrameView& frame, const TView& view, TMouseAction kind,
                         int32_t flags) {
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    // The frame first has to learn which view is under the point; the event after it is then meant
    // for that view.
    frame.UpdateMouseOver(x, y, flags);
    frame.HandleMouseEvent(x, y, kind, flags);
    ReleaseMouseCapture(0, 0, 0);
  }
  static void Type(TValueBox<float>& box, const char16_t* text) {
    box.Dragger().BeginTyping();
    // A failed ASSERT leaves only this helper, before the text field is used; the calling test
    // runs on.
    ASSERT_TRUE(box.Dragger().IsEditingText());
    box.Dragger().TextField()->SetText(TString(text));
    // Ending the edit commits the text, whereas CancelEditing drops it. Text the box cannot read
    // changes nothing.
    box.Dragger().TextField()->EndEditing();
  }
  // Polls the frame's linked values as a paint pass would.
  static void Refresh(TColorPickerMainFrameView& frame) { frame.RefreshRecursive(); }

  TScreenGeometry mPreviousScreen;
  std::array<TColorPickerSwatch, kColorPickerSwatchCount> mGreys;
  TObservableBaseType<TColor> mColor{TColor(255, 0, 0)};
  TPtr<TColorPicker> mpPicker;
};

TEST_F(ColorPickerTest, TheWindowHoldsThePadSlidersBoxesAndSwatchesInTheirSizes) {
  TColorPickerMainFrameView& frame = Open();
  EXPECT_EQ(frame.Pad().Size(), (TSurfaceSize{102, 86}));
  EXPECT_EQ(frame.SaturationPadSlider().Size(), (TSurfaceSize{14, 86}));
  // The sets keep each distinct origin once, so their sizes count the columns and rows of the
  // grid.
  std::set<int32_t> columns;
  std::set<int32_t> rows;
  for (int i = 0; i < kColorPickerSwatchCount; ++i) {
    EXPECT_EQ(frame.Swatch(i).Size(), (TSurfaceSize{17, 9}));
    columns.insert(frame.Swatch(i).AbsoluteOrigin().mX);
  }
  EXPECT_EQ(columns.size(), 2u) << "sixteen swatches in two columns";
  // Swatch 8 begins the second column, so the swatches run down a column before going across. 19
  // is the width of 17 and a gap of 2.
  EXPECT_EQ(frame.Swatch(8).AbsoluteOrigin().mX - frame.Swatch(0).AbsoluteOrigin().mX, 19);
  columns.clear();
  for (int i = 0; i < kColorPickerUserSwatchCount; ++i) {
    EXPECT_EQ(frame.UserSwatch(i).Size(), (TSurfaceSize{17, 9}));
    columns.insert(frame.UserSwatch(i).AbsoluteOrigin().mX);
    rows.insert(frame.UserSwatch(i).AbsoluteOrigin().mY);
  }
  EXPECT_EQ(columns.size(), 4u);
  EXPECT_EQ(rows.size(), 8u) << "thirty-two user swatches in eight rows of four";
  for (int i = 0; i < TColorPickerMainFrameView::kComponentCount; ++i) {
    const auto component = static_cast<TComponent>(i);
    EXPECT_EQ(frame.Slider(component).Size(), (TSurfaceSize{84, 14})) << i;
    // The first three components have the narrower boxes, so this check depends on the order of
    // TComponent.
    EXPECT_EQ(frame.ValueBox(component).Size(), (TSurfaceSize{i < 3 ? 22 : 28, 14})) << i;
  }
  // The pad and swatches stand beside each other; the rows of boxes below.
  EXPECT_LT(frame.Pad().AbsoluteRect().mX + 102, frame.Swatch(0).AbsoluteOrigin().mX);
  EXPECT_GT(frame.Slider(TColorPickerMainFrameView::kRed).AbsoluteOrigin().mY, 86);
  EXPECT_EQ(frame.Size(), frame.Root().Size());
  EXPECT_EQ(mpPicker->PickerWindow()->ClientSize(), frame.Size());
}

TEST_F(ColorPickerTest, AClickOpensTheWindowBelowTheControlAndTheNewestIsCurrent) {
  TColorPickerMainFrameView& frame = Open();
  // The main window's client area starts at (100, 100) on the screen. The control at (20, 30) in
  // it is 18 high, so its bottom-left corner is (120, 148) and the popup belongs at (121, 149).
  TColorPickerWindow* first = mpPicker->PickerWindow();
  // The control's bottom-left corner on screen, one pixel further.
  EXPECT_EQ(first->ClientPosition(), (TPoint{100 + 20 + 1, 100 + 48 + 1}));
  EXPECT_EQ(first->WindowKind(), kPopupWindowKind);
  EXPECT_EQ(TColorPickerWindow::Instance(), first);
  EXPECT_EQ(frame.Window(), first);
  // Neither an auto-repeated click nor a disabled control opens one.
  Click(25, 35, kMouseFlagRepeated);
  // An ignored click leaves the picker pointing at the window it opened before.
  EXPECT_EQ(mpPicker->PickerWindow(), first);
  mpPicker->SetEnabled(false);
  Click(25, 35);
  EXPECT_EQ(mpPicker->PickerWindow(), first);
  mpPicker->SetEnabled(true);
  Click(25, 35);
  TColorPickerWindow* second = mpPicker->PickerWindow();
  // Another click does not reuse the open window: a second one is made, and the first remains
  // reachable as the previous instance.
  ASSERT_NE(second, first);
  EXPECT_EQ(TColorPickerWindow::Instance(), second);
  EXPECT_EQ(TColorPickerWindow::PreviousInstance(), first);
  // Taking the control out closes the window it opened last.
  const TPtr<TColorPickerWindow> keep(second);
  // The reference in keep lets the second window be asked after it has closed. Only that window
  // loses its handle; the one opened earlier stays on the screen.
  mpFrame->RemoveChild(mpPicker.Get());
  EXPECT_FALSE(second->HasHandle());
  EXPECT_TRUE(first->HasHandle());
}

TEST_F(ColorPickerTest, TheWindowStaysFourPixelsInsideTheWorkArea) {
  const TRect area{0, 0, 640, 480};
  const TSurfaceSize size{252, 144};
  struct TCase {
    const char* mName;
    TPoint mAnchor;
    TRect mArea;
    TPoint mPlace;
  };
  // The window goes one pixel right of and below the anchor, then is moved to stay 4 pixels inside
  // the area. At the right edge 601 becomes 640 - 4 - 252 = 384. In the area that is too low, the
  // bottom limit would be 150 - 4 - 144 = 2, but the top margin of 4 wins. On the second monitor
  // the limits count from its own origin, giving 1664.
  const TCase cases[] = {
      {"room", {100, 100}, area, {101, 101}},
      {"right edge", {600, 100}, area, {640 - 4 - 252, 101}},
      {"left of the area", {-50, 100}, area, {4, 101}},
      {"bottom edge", {100, 400}, area, {101, 480 - 4 - 144}},
      {"above the area", {100, -60}, area, {101, 4}},
      {"area too low", {100, 100}, TRect{0, 0, 640, 150}, {101, 4}},
      {"second monitor", {1900, 100}, TRect{1280, 0, 640, 480}, {1920 - 4 - 252, 101}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const TRect rect = TColorPickerWindow::PlaceAt(c.mAnchor, size, c.mArea);
    EXPECT_EQ((TPoint{rect.mX, rect.mY}), c.mPlace);
    EXPECT_EQ((TSurfaceSize{rect.mWidth, rect.mHeight}), size);
  }
  // A control at the screen's right edge.
  mpWindow->Impl()->SetClientRect(TRect{640 - 40, 100, 40, 140});
  // The main window now starts at x 600 and the control at 620, so a popup 252 wide would run past
  // 640 and has to move left.
  Open();
  const TColorPickerWindow* window = mpPicker->PickerWindow();
  EXPECT_EQ(window->ClientPosition().mX + window->ClientSize().mWidth, 640 - 4);
}

TEST_F(ColorPickerTest, EveryComponentEditWritesTheColourAtOnce) {
  TColorPickerMainFrameView& frame = Open();
  using TFrame = TColorPickerMainFrameView;
  struct TCase {
    const char* mName;
    TComponent mBox;
    const char16_t* mText;
    TColor mColor;
  };
  // Each from red (255, 0, 0).
  const TCase cases[] = {
      {"R 80", TFrame::kRed, u"80", TColor(128, 0, 0)},
      {"G ff", TFrame::kGreen, u"ff", TColor(255, 255, 0)},
      {"B 40", TFrame::kBlue, u"40", TColor(255, 0, 64)},
      {"H 180", TFrame::kHue, u"180", TColor(0, 255, 255)},
      {"S 50", TFrame::kSaturation, u"50", TColor(255, 128, 128)},
      {"V 50", TFrame::kValue, u"50", TColor(128, 0, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mColor.SetValue(TColor(255, 0, 0));
    // The frame keeps a hue, saturation and value of its own; it has to take up red again before
    // typing, or the case would start from the one before.
    Refresh(frame);
    Type(frame.ValueBox(c.mBox), c.mText);
    EXPECT_EQ(mColor.Value(), c.mColor);
  }
  mColor.SetValue(TColor(255, 0, 0));
  Refresh(frame);
  Type(frame.ValueBox(TFrame::kHue), u"180");
  // The frame holds the hue as a fraction of the full circle: 180 / 360 = 0.5.
  EXPECT_FLOAT_EQ(frame.Hue(), 0.5f);
  Type(frame.ValueBox(TFrame::kRed), u"80");
  EXPECT_EQ(mColor.Value().mRed, 128);
  // Text that does not read leaves the colour.
  const TColor before = mColor.Value();
  Type(frame.ValueBox(TFrame::kGreen), u"zz");
  EXPECT_EQ(mColor.Value(), before);
  Refresh(frame);
  // The rejected "zz" leaves no trace: red still reads 80, which is 128 in hex.
  EXPECT_EQ(frame.ValueBox(TFrame::kRed).Text(), TString(u"80"));
}

TEST_F(ColorPickerTest, SaturationToZeroKeepsTheShownHueAndValue) {
  mColor.SetValue(TColor(0, 128, 128));
  TColorPickerMainFrameView& frame = Open();
  const float hue = frame.Hue();
  const float value = frame.HsvValue();
  EXPECT_FLOAT_EQ(hue, 0.5f);
  // Goes down by way of 0.5, so the hue has to survive a pale colour as well as the grey at the
  // end.
  for (const float saturation : {0.5f, 0.0f}) frame.SetSaturation(saturation);
  EXPECT_EQ(mColor.Value(), TColor(128, 128, 128));
  // The refresh polls a grey, which has no hue of its own. If the frame worked its hue out afresh
  // from that colour, the 180 degrees would be lost here.
  Refresh(frame);
  EXPECT_FLOAT_EQ(frame.Hue(), hue);
  EXPECT_FLOAT_EQ(frame.HsvValue(), value);
  EXPECT_EQ(frame.ValueBox(TColorPickerMainFrameView::kHue).Text(), TString(u"180"));
  EXPECT_FLOAT_EQ(frame.Slider(TColorPickerMainFrameView::kHue).Value(), 0.5f);
  // Setting it back gives the colour again.
  frame.SetSaturation(1.0f);
  // Works only because hue 0.5 and value 128 / 255 were kept; the grey alone could not give the
  // teal back.
  EXPECT_EQ(mColor.Value(), TColor(0, 128, 128));
}

TEST_F(ColorPickerTest, AColourSetFromOutsideMovesThePadSlidersAndBoxes) {
  TColorPickerMainFrameView& frame = Open();
  mColor.SetValue(TColor(0, 0, 255));
  Refresh(frame);
  // Blue stands at 240 of 360 degrees, hence 2 / 3, and the hue box shows the same angle as 240.
  EXPECT_FLOAT_EQ(frame.Pad().Hue(), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(frame.Pad().HsvValue(), 1.0f);
  EXPECT_FLOAT_EQ(frame.Slider(TColorPickerMainFrameView::kRed).Value(), 0.0f);
  EXPECT_FLOAT_EQ(frame.Slider(TColorPickerMainFrameView::kBlue).Value(), 1.0f);
  EXPECT_FLOAT_EQ(frame.SaturationPadSlider().Value(), 1.0f);
  EXPECT_EQ(frame.ValueBox(TColorPickerMainFrameView::kBlue).Text(), TString(u"FF"));
  EXPECT_EQ(frame.ValueBox(TColorPickerMainFrameView::kHue).Text(), TString(u"240"));
  // The pad writes hue and value together.
  frame.SetHueAndValue(1.0f / 3.0f, 0.5f);
  // Hue 1 / 3 is green and half of 255 is stored as 128. The saturation is not passed; it stays at
  // the 1 it had from blue.
  EXPECT_EQ(mColor.Value(), TColor(0, 128, 0));
}

TEST_F(ColorPickerTest, ASwatchClickAppliesItsColourARightClickStoresIntoThePreferences) {
  TColorPickerMainFrameView& frame = Open();
  TBaseViewsPrefs& prefs = *TBaseViewsPrefs::Instance();
  // Set after the window opened, so the click has to apply the swatch's present colour and not one
  // copied at opening.
  mGreys[3].SetValue(TColor(51, 51, 51));
  FrameMouse(frame, frame.Swatch(3), kMouseLeftDown, kMouseFlagLeftHeld);
  EXPECT_EQ(mColor.Value(), TColor(51, 51, 51));
  mColor.SetValue(TColor(10, 200, 30));
  // The right button works the other way round: the current colour goes into user swatch 5, and
  // the observable is not the target.
  FrameMouse(frame, frame.UserSwatch(5), kMouseRightDown, kMouseFlagRightHeld);
  EXPECT_EQ(prefs.mColorPickerUserColors.Value(5), TColor(10, 200, 30));
  // A plain click on a user swatch applies it.
  FrameMouse(frame, frame.UserSwatch(0), kMouseLeftDown, kMouseFlagLeftHeld);
  EXPECT_EQ(mColor.Value(), prefs.mColorPickerUserColors.Value(0));
  // Kept across a round trip of the preferences.
  TMemoryStream bytes;
  prefs.SaveToMemory(bytes, true);
  // Overwritten with black between saving and loading, so that the colour found afterwards can
  // only have come from the stream.
  prefs.mColorPickerUserColors[5].SetValue(TColor(0, 0, 0));
  prefs.LoadFromMemory(bytes);
  EXPECT_EQ(prefs.mColorPickerUserColors.Value(5), TColor(10, 200, 30));
  EXPECT_EQ(frame.UserSwatch(0).ToolTipText(),
            TString(u"Right-click to save current color to this swatch."));
}

TEST_F(ColorPickerTest, KeysGoToTheParentUntilABoxIsTypedInto) {
  TColorPickerMainFrameView& frame = Open();
  TColorPickerWindow* window = mpPicker->PickerWindow();
  EXPECT_TRUE(window->ForwardsKeysToParent());
  TValueDragger<float>& dragger = frame.ValueBox(TColorPickerMainFrameView::kSaturation).Dragger();
  dragger.BeginTyping();
  // While a box is being edited its text field needs the keys, so forwarding stops; cancelling the
  // edit brings it back.
  EXPECT_FALSE(window->ForwardsKeysToParent());
  dragger.TextField()->CancelEditing();
  EXPECT_TRUE(window->ForwardsKeysToParent());
}

TEST_F(ColorPickerTest, TheFrameStandsOutFromTheBackdropAndThePadShowsHueAndValue) {
  struct TCase {
    const char* mName;
    TColor mBackdrop;
    TColor mFrame;
  };
  // On the dark backdrops the frame colour is the backdrop with 50 added to each channel: (0, 0,
  // 40) gives (50, 50, 90). On the light one it is black.
  for (const TCase& c : {TCase{"black", TColor(0, 0, 0), TColor(50, 50, 50)},
                         TCase{"dark blue", TColor(0, 0, 40), TColor(50, 50, 90)},
                         TCase{"light", TColor(200, 200, 200), TColor(0, 0, 0)}}) {
    SCOPED_TRACE(c.mName);
    mpFrame->mSetup.mColor = c.mBackdrop;
    mpFrame->Invalidate();
    TMemorySurface* surface = Screenshot(std::string("color-picker-on-") + c.mName);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(mpPicker->FrameColor(), c.mFrame);
    // The frame's straight edge and the colour inside.
    EXPECT_EQ(surface->Pixel(TPoint{20 + 1, 30 + 9}), c.mFrame);
    // The middle of the 18 pixel control shows the picker's colour, the fixture's initial red,
    // whatever the backdrop.
    EXPECT_EQ(surface->Pixel(TPoint{20 + 9, 30 + 9}), TColor(255, 0, 0));
  }
  TColorPickerMainFrameView& frame = Open();
  // The samples below are worked out at saturation 1, so the pad has to be drawn at that
  // saturation too.
  frame.SetSaturation(1.0f);
  TMemorySurface* surface = mRig.Draw(mpPicker->PickerWindow());
  ASSERT_NE(surface, nullptr);
  ViewTest::WriteScreenshot(*surface, "widgets-screenshots", "color-picker-window");
  const TPoint pad = frame.Pad().AbsoluteOrigin();
  // Hue from the left edge, value 1 at the top row down to 1 / 86 (the
  // handle sits on red at the top-left corner).
  struct TSample {
    int32_t mX, mY;
  };
  // Hue is x / 102 and value is (86 - y) / 86. So (51, 0) is hue 0.5 at full value, which is cyan,
  // and (90, 85) on the last row has value 1 / 86 and is almost black.
  for (const TSample& c : {TSample{0, 20}, TSample{51, 0}, TSample{90, 85}, TSample{30, 60}}) {
    EXPECT_EQ(surface->Pixel(TPoint{pad.mX + c.mX, pad.mY + c.mY}),
              TColor::FromHsv(THsvColor(float(c.mX) / 102.0f, 1.0f, float(86 - c.mY) / 86.0f)))
        << c.mX << ", " << c.mY;
  }
}

TEST_F(ColorPickerTest, APickerWhoseColourDiedWritesNothing) {
  // Held by a pointer so that it can be destroyed while the picker and its open window live on.
  auto color = std::make_unique<TObservableBaseType<TColor>>(TColor(1, 2, 3));
  const TPtr<TColorPicker> picker = Place(
      TPtr<TColorPicker>(new TColorPicker(color.get(), mGreys.data())), TRect{60, 30, 18, 18});
  Click(65, 35);
  TColorPickerMainFrameView& frame = *picker->PickerWindow()->PickerFrame();
  color.reset();
  // From here on the window has no colour to write to; the edit and both swatch clicks must still
  // get through.
  frame.SetRed(1.0f);
  FrameMouse(frame, frame.Swatch(0), kMouseLeftDown, kMouseFlagLeftHeld);
  FrameMouse(frame, frame.UserSwatch(0), kMouseRightDown, kMouseFlagRightHeld);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mColorPickerUserColors.Value(0),
            TColor::FromHsv(THsvColor(0.0f, 1.0f, 1.0f)));
  // The main window, with the orphaned control in it, must still draw.
  EXPECT_NE(Screenshot("color-picker-dead-colour"), nullptr);
}

TEST(HexCharConverterTest, ShowsTruncatedBytesAndReadsThemBack) {
  const TRange<float> range{0.0f, 1.0f};
  const THexCharConverter<float> prefixed(true);
  const THexCharConverter<float> plain(false);
  struct TShown {
    float mValue;
    const char16_t* mPrefixed;
    const char16_t* mPlain;
  };
  // The byte is cut off, not rounded: 0.5 * 255 = 127.5 shows as 7F. Fractions made from a whole
  // byte, such as 128 / 255, show exactly that byte.
  for (const TShown& c :
       {TShown{0.5f, u"0x7F", u"7F"}, TShown{1.0f, u"0xFF", u"FF"}, TShown{0.0f, u"0x00", u"00"},
        TShown{128.0f / 255.0f, u"0x80", u"80"}, TShown{64.0f / 255.0f, u"0x40", u"40"}}) {
    EXPECT_EQ(prefixed.ToString(c.mValue, range), TString(c.mPrefixed)) << c.mValue;
    EXPECT_EQ(plain.ToString(c.mValue, range), TString(c.mPlain)) << c.mValue;
  }
  struct TRead {
    const char16_t* mText;
    bool mRead;
    float mValue;
  };
  // The converter that writes the prefix reads text with or without it, in upper or lower case.
  // Empty text, other letters and a prefix without digits are refused.
  for (const TRead& c :
       {TRead{u"ff", true, 1.0f}, TRead{u"0x40", true, 64.0f / 255.0f},
        TRead{u"0X0a", true, 10.0f / 255.0f}, TRead{u"7F", true, 127.0f / 255.0f},
        TRead{u"", false, 0.25f}, TRead{u"zz", false, 0.25f}, TRead{u"0x", false, 0.25f}}) {
    // No readable case yields 0.25, so finding it afterwards shows that a refused text left the
    // value untouched.
    float value = 0.25f;
    EXPECT_EQ(prefixed.FromString(value, TString(c.mText), range), c.mRead) << c.mValue;
    EXPECT_FLOAT_EQ(value, c.mValue);
  }
  // The steps count in bytes, not in fractions of the range: the small one moves the last hex
  // digit by one, the large one the first.
  EXPECT_FLOAT_EQ(prefixed.SmallStep(), 1.0f);
  EXPECT_FLOAT_EQ(prefixed.LargeStep(), 16.0f);
}

}  // namespace

}  // namespace velmora
