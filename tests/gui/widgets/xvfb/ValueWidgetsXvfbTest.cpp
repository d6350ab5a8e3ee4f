/*
 * Drives a knob, a value field and a button field with real pointer and key input on an X display,
 * then checks the bound document values and the undo history. Input goes through the X server to
 * the widgets, which write into the document's observable members, so the tests poll with
 * WaitUntil or run a Frame before they compare. The drag and typing tests put the level in place
 * with StartAt, which empties the history, perform a gesture, and let UndoAll count the steps it
 * left. A last test only lays out further widgets in chosen states for a screenshot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentRoot.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/RotaryEncoder.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueField.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using WidgetsXvfbTest::TWidgetsWindowFixture;

// Handed to Key() for holding and letting go, whereas Stroke() takes keysyms such as XK_Return.
constexpr int kXKeyControl = 37;
constexpr TRange<float> kPercent{0.0f, 100.0f};

// A level and a choice that record undo steps.
class TKnobDocument : public TDocumentRoot {
 public:
  TKnobDocument() {
    AddMember(&mLevel, u"Level", kMemberWritten | kMemberUndoable);
    AddMember(&mChoice, u"Choice", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TObservableBaseType<float> mLevel{0.0f};
  TObservableBaseType<int> mChoice{0};
};

// A main window of 320 x 320 at (100, 100) on the widgets' handlers with
// the real pointer and keyboard: a knob on the level over 0..100 at (20,
// 270) (centre (38, 288)), a value field on the level at (100, 20) and a
// field of three buttons on the choice at (100, 60).
class ValueWidgetsXvfbTest : public TWidgetsWindowFixture {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, but gtest still calls TearDown, which therefore asks for the
    // display again before it touches anything.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    // The preferences must exist before Warping() reaches for their instance. Warping starts off,
    // so a plain drag leaves the pointer where the test moved it.
    TBaseViewsPrefs::Create(false);
    Warping(false);
    mpDocument = new TKnobDocument();
    StartWindow(TSurfaceSize{320, 320}, mpDocument.Get(), "value-widgets-");
    // The default of 50 differs from the 10 that the double click test starts from, so a reset to
    // the default shows as a change.
    mpKnob = new TRotaryEncoder<float>(mpDocument->mLevel, kPercent, 50.0f, kRotaryPlain);
    mpKnob->SetPosition(20, 270);
    mpFrame->AddChild(mpKnob);
    // Unit and format together give captions such as "25.0 %" for a level of 25.
    mpField = new TValueField<float>(
        mpDocument->mLevel, kPercent,
        TPtr<TValueConverter<float>>(new TValueConverter<float>(
            kPercent, TString(u"%"), TString(), TString(u"%.1f"), FloatFormatString())),
        kValueDraggerDrag);
    mpField->SetPosition(100, 20);
    // Counts accepted edits across a whole test; nothing sets it back between two StartAt calls.
    mpField->SetChangedCallback([this] { ++mFieldChanges; });
    mpFrame->AddChild(mpField);
    mpButtons = new TSwitchButtonField<int>(mpDocument->mChoice, 3, false);
    mpButtons->SetPosition(100, 60);
    mpFrame->AddChild(mpButtons);
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    // A failed ASSERT leaves the test body in the middle of a gesture. Capture, Control and the
    // button are let go here because the X server outlives the test and would carry a held key or
    // button into the next one.
    ReleaseMouseCapture(0, 0, 0);
    Key(kXKeyControl, false);
    Button(1, false);
    // The fixture's own references go before StopWindow takes down the frame, the skin and the
    // fonts. The preferences go last, as they came first.
    mpKnob.Reset();
    mpField.Reset();
    mpButtons.Reset();
    StopWindow();
    TBaseViewsPrefs::Destroy();
  }
  void Warping(bool on) { TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = on; }
  void Show() { ShowWithPointerAt(TPoint{300, 200}); }
  // Starts the history with the level at the value.
  void StartAt(float level) {
    // The value is written before the history is cleared, so putting the start value in place
    // can't count as a step of the gesture that follows.
    mpDocument->mLevel = level;
    mpDocument->ClearUndoHistory();
  }
  // The undo steps there are, undone.
  int UndoAll() {
    // Runs until nothing is left to undo, so afterwards the document is back at the value it had
    // when its history was cleared. The tests check that value as well as the count.
    int steps = 0;
    while (mpDocument->CanUndo()) {
      mpDocument->Undo();
      ++steps;
    }
    return steps;
  }
  int32_t ShownCursor() const { return TCursor::Instance()->CurrentCursor(); }
  void Press(const TPoint& at) {
    MoveTo(at);
    // This frame lets the widget see the pointer arrive before the button goes down. Frame(0)
    // leaves the test's clock where it is.
    Frame(0);
    Button(1, true);
    Frame(0);
  }
  void MoveWhilePressed(int32_t x, int32_t y) {
    MoveTo(x, y);
    Frame(0);
  }
  void Release() {
    Button(1, false);
    Frame(0);
  }

  // Not reset in TearDown: this reference lasts until the fixture object is destroyed, after the
  // window and the widgets that observe the members.
  TPtr<TKnobDocument> mpDocument;
  TPtr<TRotaryEncoder<float>> mpKnob;
  TPtr<TValueField<float>> mpField;
  TPtr<TSwitchButtonField<int>> mpButtons;
  int mFieldChanges = 0;
};

// 250 pixels cover the range of 100, so a pixel is worth 0.4: from 10, a drag of 125 pixels adds
// 50 and ends at 60. With Control the same 250 pixels give only 4, which is 25 times finer.
TEST_F(ValueWidgetsXvfbTest, AKnobDraggedUpSpansTheRangeIn250PixelsFinerWithControlInOneStep) {
  struct TCase {
    bool mControl;
    float mStart;
    int32_t mUp;
    float mEnd;
  };
  const TCase cases[] = {
      {false, 0.0f, 250, 100.0f},
      {false, 10.0f, 125, 60.0f},
      {true, 0.0f, 250, 4.0f},
  };
  Show();
  // Each press lies apart from the last: the server counts no double click.
  int32_t x = 24;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mUp) + (c.mControl ? " with Control" : ""));
    StartAt(c.mStart);
    // Control is down before the press, so the whole drag runs at the fine rate.
    if (c.mControl) Key(kXKeyControl, true);
    Press(TPoint{x, 288});
    MoveWhilePressed(x, 288 - c.mUp);
    // The motion arrives asynchronously, so the exact comparison waits until the level has left
    // its start value.
    ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() != c.mStart; }));
    EXPECT_NEAR(mpDocument->mLevel.Value(), c.mEnd, 1e-4);
    Release();
    if (c.mControl) {
      // The key's gesture ends with its release.
      Key(kXKeyControl, false);
      Frame(0);
    }
    // Without warping the pointer stays where the mouse left it.
    EXPECT_EQ(PointerInWindow(), (TPoint{x, 288 - c.mUp}));
    // Counted only after the button, and Control where used, are up, so that the gesture is
    // complete.
    EXPECT_EQ(UndoAll(), 1);
    EXPECT_EQ(mpDocument->mLevel.Value(), c.mStart);
    // The presses fall at x 24, 34 and 44, inside the knob's 20 to 56.
    x += 10;
  }
}

// At 0.4 a pixel, 10 pixels up give 4 and 18 more give 11.2. At y 260 the pointer is above the
// knob, so it jumps by the knob's height of 36 to 296. From there 5 pixels up add 2, which makes
// 13.2; had the jump counted as motion, it would have taken 14.4 away.
TEST_F(ValueWidgetsXvfbTest, AWarpedKnobDragHidesThePointerWrapsItAndReturnsItToThePress) {
  Warping(true);
  Show();
  StartAt(0.0f);
  Press(TPoint{38, 288});
  EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
  MoveWhilePressed(38, 278);
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() > 0.0f; }));
  EXPECT_NEAR(mpDocument->mLevel.Value(), 4.0f, 1e-4);
  EXPECT_EQ(PointerInWindow(), (TPoint{38, 278}));
  // Above the knob's top (270) the pointer wraps to its lower part.
  MoveWhilePressed(38, 260);
  ASSERT_TRUE(WaitUntil([&] { return PointerInWindow() == TPoint{38, 296}; }));
  EXPECT_NEAR(mpDocument->mLevel.Value(), 11.2f, 1e-4);
  // The warp's own motion moves nothing; the next step counts from there.
  MoveWhilePressed(38, 291);
  // The threshold lies just above the 11.2 already reached, so the wait ends only on the new
  // motion.
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() > 11.5f; }));
  EXPECT_NEAR(mpDocument->mLevel.Value(), 13.2f, 1e-4);
  Release();
  EXPECT_EQ(PointerInWindow(), (TPoint{38, 288}));
  EXPECT_NE(ShownCursor(), TCursor::kEmptyCursor);
  EXPECT_EQ(UndoAll(), 1);
  EXPECT_EQ(mpDocument->mLevel.Value(), 0.0f);
}

TEST_F(ValueWidgetsXvfbTest, ADoubleClickOnTheKnobSetsItsDefault) {
  Show();
  StartAt(10.0f);
  // Both presses together must leave a single undo step and no capture behind.
  DoubleClick(TPoint{38, 288});
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mLevel.Value() == 50.0f; }));
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_TRUE(mpKnob->IsHovered());
  EXPECT_EQ(UndoAll(), 1);
  EXPECT_EQ(mpDocument->mLevel.Value(), 10.0f);
}

TEST_F(ValueWidgetsXvfbTest, EachClickOnTheButtonFieldIsOneUndoStep) {
  Show();
  mpDocument->ClearUndoHistory();
  std::vector<int32_t> arguments;
  mpButtons->SetChangeCallback([&](int32_t argument) { arguments.push_back(argument); });
  // Buttons count from 0, and the index becomes the choice: button 2 stores 2.
  Click(CentreOf(*mpButtons->ButtonAt(2)));
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mChoice.Value() == 2; }));
  Click(CentreOf(*mpButtons->ButtonAt(1)));
  ASSERT_TRUE(WaitUntil([&] { return mpDocument->mChoice.Value() == 1; }));
  // The pressed button again: the same value, no step.
  Click(CentreOf(*mpButtons->ButtonAt(1)));
  // The value stays at 1, so there is nothing to wait for. The frame gives the click its turn
  // before the counts are checked.
  Frame(0);
  // The callback runs for the repeated click too, and its argument is 1 even for button 2, so it
  // doesn't carry the index. Only the two real changes leave undo steps.
  EXPECT_EQ(arguments, (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(UndoAll(), 2);
  EXPECT_EQ(mpDocument->mChoice.Value(), 0);
}

TEST_F(ValueWidgetsXvfbTest, AValueTypedIntoTheFieldIsOneStepAndTextWithoutANumberNone) {
  Show();
  StartAt(25.0f);
  EXPECT_EQ(mpField->Background().Caption(), TString(u"25.0 %"));
  DoubleClick(CentreOf(*mpField));
  ASSERT_TRUE(WaitUntil([&] { return mpField->IsEditingText(); }));
  // The caption is empty while the text is being edited and returns with the new value.
  EXPECT_EQ(mpField->Background().Caption(), TString());
  Screenshot("field-typing");
  TypeText("75");
  Stroke(XK_Return);
  Frame(0);
  EXPECT_FALSE(mpField->IsEditingText());
  EXPECT_EQ(mpDocument->mLevel.Value(), 75.0f);
  EXPECT_EQ(mpField->Background().Caption(), TString(u"75.0 %"));
  EXPECT_EQ(mFieldChanges, 1);
  EXPECT_EQ(UndoAll(), 1);

  // A fresh history, so that the CanUndo check below speaks only of the rejected text.
  StartAt(25.0f);
  DoubleClick(CentreOf(*mpField));
  ASSERT_TRUE(WaitUntil([&] { return mpField->IsEditingText(); }));
  TypeText("abc");
  Stroke(XK_Return);
  Frame(0);
  EXPECT_EQ(mpDocument->mLevel.Value(), 25.0f);
  EXPECT_FALSE(mpDocument->CanUndo());
  // Still the one change from the accepted 75.
  EXPECT_EQ(mFieldChanges, 1);
}

TEST_F(ValueWidgetsXvfbTest, ScreenshotsOfKnobsLedsFieldsAndButtons) {
  // Levels 0 to 2 feed a knob and an LED slider each, 3 the hovered knob, 4 the disabled one, 5
  // the bipolar one and 6 the plain field.
  TObservableBaseType<float> levels[7] = {
      TObservableBaseType<float>{0.0f},   TObservableBaseType<float>{50.0f},
      TObservableBaseType<float>{100.0f}, TObservableBaseType<float>{70.0f},
      TObservableBaseType<float>{30.0f},  TObservableBaseType<float>{-0.4f},
      TObservableBaseType<float>{60.0f}};
  std::vector<TPtr<TView>> views;
  // Views are appended in call order, so the knob on level 3 is views[3], which the hover check
  // relies on for its cast.
  const auto knob = [&](int i, int32_t x, TRange<float> range, TRotaryStyle style) {
    const TPtr<TRotaryEncoder<float>> view(
        new TRotaryEncoder<float>(levels[i], range, 0.0f, style));
    view->SetPosition(x, 120);
    mpFrame->AddChild(view);
    views.push_back(view);
    return view;
  };
  // A step of 46 leaves 10 pixels between knobs 36 wide; the single knobs at 158, 204 and 250
  // carry the row on.
  for (int i = 0; i < 3; ++i) knob(i, 20 + 46 * i, kPercent, kRotaryPlain);
  knob(3, 158, kPercent, kRotaryPlain);
  knob(4, 204, kPercent, kRotaryPlain)->SetEnabled(false);
  knob(5, 250, TRange<float>{-1.0f, 1.0f}, kRotaryBipolar);
  for (int i = 0; i < 3; ++i) {
    const TPtr<TLedSliderView<float>> led(
        new TLedSliderView<float>(&levels[i], kPercent, 0.0f, false));
    led->SetPosition(32 + 46 * i, 170);
    mpFrame->AddChild(led);
    views.push_back(led);
  }
  const TPtr<TValueField<float>> plain(new TValueField<float>(
      levels[6], kPercent,
      TPtr<TValueConverter<float>>(new TValueConverter<float>(
          kPercent, TString(u"ms"), TString(), TString(u"%.0f"), FloatFormatString())),
      kValueDraggerDrag));
  plain->SetPosition(180, 20);
  plain->SetBackgroundStyleOne();
  plain->SetCaptionAlignment(1);
  mpFrame->AddChild(plain);
  views.push_back(plain);
  TObservableBaseType<bool> flag{true};
  const TPtr<TSwitchButtonField<bool>> pair(new TSwitchButtonField<bool>(flag));
  pair->SetPosition(200, 60);
  mpFrame->AddChild(pair);
  views.push_back(pair);
  // Shown by the fixture's own knob and field, which are in the picture too.
  mpDocument->mLevel = 40.0f;
  Show();
  // The hovered knob is the one at 70.
  MoveTo(176, 138);
  ASSERT_TRUE(
      WaitUntil([&] { return static_cast<TRotaryEncoder<float>*>(views[3].Get())->IsHovered(); }));
  ASSERT_NE(Screenshot("knobs-leds-fields"), nullptr);
}

}  // namespace

}  // namespace velmora
