/*
 * Drives the window's keyboard handler with key events, a polled keyboard and a clock that the
 * tests set by hand, and checks which keys reach the main frame and when. Two sources describe a
 * key: mKeyboard.mHeld is what polling finds down, while Key sends the press or release event. A
 * normal keystroke changes both; a lost release is made by changing only the first. The clock
 * moves only in Frame, so lines stay at @0 until a frame runs. Taking the frame's log also empties
 * it, so each comparison covers what happened since the last one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/TimerDispatcher.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/TextField.h"
#include "gui/widgets/HandlersTestSupport.h"

namespace velmora {

namespace {

using HandlersTest::HandlersFixture;
using HandlersTest::kKeyB;
using HandlersTest::TKeyFrame;
using HandlersTest::TestNow;
using HandlersTest::TValueDocument;
using ViewsTest::TLog;
using ViewsTest::TTestMainFrame;

class KeyboardEventHandlerTest : public HandlersFixture {
 protected:
  // Swaps the fixture's main frame for one that records keys, with the current clock as its zero.
  // Tests that loop over cases do the same per case, so that the expected times count from 0
  // again.
  KeyboardEventHandlerTest() {
    mpKeys = new TKeyFrame(mRig.mViewLog, TestNow());
    mpWindow->SetMainFrameView(mpKeys);
  }
  // Frames every 10 ms until the time, from the test's start.
  void FramesUntil(uint64_t ms) {
    while (TestNow() - mpKeys->mStart < ms) Frame(10);
  }

  TPtr<TKeyFrame> mpKeys;
};

TEST_F(KeyboardEventHandlerTest, AHeldKeyRepeatsAfter250MsEvery40MsAsReleaseAndPressPairs) {
  struct TCase {
    const char* mWhat;
    std::vector<int32_t> mHeld;
    int32_t mModifiers;
    TLog mExpected;
  };
  // A line reads code+modifiers, direction and time: 11 is A, 105 the left Shift. The first pair
  // comes at 250, the next at 290 and 330; the pair due at 370 is missing because the key goes up
  // at 340.
  const TCase cases[] = {
      {"a letter",
       {kKeyCodeA},
       0,
       {"11+0 down @0", "11+0 up repeat @250", "11+0 down repeat @250", "11+0 up repeat @290",
        "11+0 down repeat @290", "11+0 up repeat @330", "11+0 down repeat @330", "11+0 up @340"}},
      // Shift itself never repeats; the letter repeats with it.
      {"shift and a letter",
       {kKeyCodeLShift, kKeyCodeA},
       kKeyModifierShift,
       {"105+1 down @0", "11+1 down @0", "11+1 up repeat @250", "11+1 down repeat @250",
        "11+1 up repeat @290", "11+1 down repeat @290", "11+1 up repeat @330",
        "11+1 down repeat @330", "11+1 up @340"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpKeys = new TKeyFrame(mRig.mViewLog, TestNow());
    mpWindow->SetMainFrameView(mpKeys);
    // No frame runs between the presses, so both are stamped @0.
    for (const int32_t code : c.mHeld) {
      mKeyboard.mHeld.insert(code);
      Key(code, 0, c.mModifiers);
    }
    mKeyboard.mModifiers = c.mModifiers;
    FramesUntil(340);
    mKeyboard.mHeld.erase(kKeyCodeA);
    Key(kKeyCodeA, 1, c.mModifiers);
    // In the second case Shift stays held for these 160 ms, four repeat periods, and must add no
    // line.
    FramesUntil(500);
    EXPECT_EQ(mpKeys->Take(), c.mExpected);
    mKeyboard.mHeld.clear();
    mKeyboard.mModifiers = 0;
    // Only the Shift case leaves a key down in the handler. Its release follows Take, so it is not
    // part of the comparison.
    if (c.mHeld.size() > 1) Key(kKeyCodeLShift, 1, 0);
  }
}

TEST_F(KeyboardEventHandlerTest, NoRepeatWithoutTheFocusOrInAnEditingTextField) {
  // Without the focus.
  Platform().mFocus = false;
  // Polling reports the key as held, so the missing focus is the only thing that keeps the repeat
  // from arming.
  mKeyboard.mHeld = std::set<int32_t>{kKeyCodeA};
  Key(kKeyCodeA, 0);
  FramesUntil(600);
  EXPECT_EQ(mpKeys->Take(), TLog{"11+0 down @0"});
  EXPECT_FALSE(KeyHandler().IsRepeatArmed());
  mKeyboard.mHeld.clear();
  Key(kKeyCodeA, 1);
  Platform().mFocus = true;
  // Drops the line of the release, which was sent only to bring the handler back to no keys held.
  mpKeys->Take();

  // An editing text field gets the system's repeat instead.
  TTimerDispatcher::Create(false);
  const TPtr<TValueDocument> document(new TValueDocument());
  TObservableBaseType<TString> text;
  const TPtr<TTextField> field(new TTextField(text, kBackgroundValueBox));
  field->SetPosition(10, 10);
  field->SetSize(120, 18);
  mpKeys->AddChild(field);
  field->BeginEditing();
  ASSERT_TRUE(field->IsEditing());
  ASSERT_FALSE(mpWindow->WantsImeDisabled());
  // FramesUntil counts from the frame's own start, already 600 ms back, and would run no frame
  // here, so this part measures from a start of its own.
  const uint64_t start = TestNow();
  mKeyboard.mHeld = std::set<int32_t>{kKeyB};
  Key(kKeyB, 0);
  while (TestNow() - start < 600) Frame(10);
  EXPECT_FALSE(KeyHandler().IsRepeatArmed());
  for (const std::string& line : mpKeys->Take()) EXPECT_EQ(line.find("repeat"), std::string::npos);
  field->CancelEditing();
  mKeyboard.mHeld.clear();
  Key(kKeyB, 1);
  mpKeys->RemoveChild(field.Get());
  TTimerDispatcher::Destroy();
}

TEST_F(KeyboardEventHandlerTest, AKeyWhoseReleaseWasLostIsReleasedAfter60FramesOfDisagreement) {
  struct TCase {
    const char* mWhat;
    int32_t mCode;
    int32_t mModifiers;
    // The first frame that checks: when the repeat arms, or at once for a
    // modifier the polled keyboard no longer holds.
    uint64_t mFirstCheck;
  };
  const TCase cases[] = {
      {"a letter", kKeyCodeA, 0, 250},
      {"shift", kKeyCodeLShift, kKeyModifierShift, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mpKeys = new TKeyFrame(mRig.mViewLog, TestNow());
    mpWindow->SetMainFrameView(mpKeys);
    mKeyboard.mHeld = std::set<int32_t>{c.mCode};
    Key(c.mCode, 0, c.mModifiers);
    // The release happens where the window cannot see it.
    mKeyboard.mHeld.clear();
    // The 60 frames include the first that checks, hence 59 steps of 10 ms: 250 + 590 = 840 for
    // the letter, 10 + 590 = 600 for Shift. One frame earlier only the press may be in the log.
    const uint64_t last = c.mFirstCheck + 59 * 10;
    FramesUntil(last - 10);
    const std::string press =
        std::to_string(c.mCode) + "+" + std::to_string(c.mModifiers) + " down @0";
    EXPECT_EQ(mpKeys->Take(), TLog{press});
    Frame(10);
    EXPECT_EQ(mpKeys->Take(), TLog{std::to_string(c.mCode) + "+" + std::to_string(c.mModifiers) +
                                   " up @" + std::to_string(last)});
    // A held key is stored as 0, as in TTestKeyboard::FillKeyState, so false here means that the
    // handler holds the key as released.
    EXPECT_FALSE(KeyHandler().HeldKeys().IsArrayEntryZero(c.mCode));
    // The platform starts its events from the keys held now too.
    EXPECT_EQ(mKeyboard.mResyncs, 1);
    mKeyboard.mResyncs = 0;
    // Another 70 frames, more than the 60 that led to the release, show that it is sent once.
    FramesUntil(last + 700);
    EXPECT_TRUE(mpKeys->Take().empty());
  }
}

TEST_F(KeyboardEventHandlerTest, EscapeReleasedDuringADragCancelsItAndShiftEscapeGoesToTheViews) {
  const TPtr<ViewsTest::TProbeView> source = Add("source", TRect{0, 0, 50, 50}, mpKeys.Get());
  SetDragContent(new TDragContent(source.Get()));
  Key(kKeyCodeEscape, 0);
  EXPECT_TRUE(IsDragging());
  Key(kKeyCodeEscape, 0, kKeyModifierShift);
  Key(kKeyCodeEscape, 1, kKeyModifierShift);
  EXPECT_TRUE(IsDragging());
  // The plain Escape press from before is absent: during the drag it was kept from the views, and
  // only the pair with Shift got through.
  EXPECT_EQ(mpKeys->Take(), (TLog{"91+1 down @0", "91+1 up @0"}));
  Key(kKeyCodeEscape, 1);
  EXPECT_FALSE(IsDragging());
  EXPECT_TRUE(mpKeys->Take().empty());
  // Without a drag Escape is a key like any other.
  Key(kKeyCodeEscape, 0);
  EXPECT_EQ(mpKeys->Take(), TLog{"91+0 down @0"});
}

TEST_F(KeyboardEventHandlerTest, ALayoutChangeRedrawsTheMainFrame) {
  mRig.Draw(mpWindow.Get());
  TakeLog();
  // The second draw logs nothing, which proves that the frame is clean and that the later draw
  // comes from the layout event.
  mRig.Draw(mpWindow.Get());
  EXPECT_TRUE(TakeLog().empty());
  ViewTest::TViewRig::Send(new TKeyboardLanguageChangedEvent());
  mRig.Draw(mpWindow.Get());
  EXPECT_EQ(TakeLog(), TLog{"frame draw"});
}

// A key held while the focus comes back repeats into a step of its own,
// which the window ends like any gesture of its own when it goes.
TEST_F(KeyboardEventHandlerTest, ARepeatsStepEndsWithTheWindow) {
  const TPtr<TValueDocument> document(new TValueDocument());
  mpWindow->SetDocumentRoot(document.Get());
  mKeyboard.mHeld = std::set<int32_t>{kKeyCodeA};
  // No press event is sent: the handler learns of the key by polling when the focus arrives, and
  // the repeat starts from that.
  mpWindow->OnFocusGained();
  FramesUntil(300);
  ASSERT_NE(mpKeys->Take(), TLog{});
  ASSERT_TRUE(document->IsManeuverOpen());
  mpWindow->OnDestroy();
  EXPECT_FALSE(document->IsManeuverOpen());
  mKeyboard.mHeld.clear();
  mpWindow->SetDocumentRoot(nullptr);
}

TEST_F(KeyboardEventHandlerTest, TheFocusReadsTheHeldKeysFromThePolledKeyboard) {
  mKeyboard.mHeld = std::set<int32_t>{kKeyB, kKeyCodeLControl};
  mpWindow->OnFocusGained();
  EXPECT_TRUE(KeyHandler().HeldKeys().IsArrayEntryZero(kKeyB));
  EXPECT_EQ(KeyHandler().HeldKeys().ModifierFlagsFromKeyStates(), kKeyModifierControl);
  // Losing it leaves the main frame with the modifiers still held.
  mpWindow->OnFocusLost(nullptr);
  // mKeyboard.mModifiers was never set, so this Control flag can only stem from the held key
  // codes.
  EXPECT_EQ(mpKeys->ModifierKeys(), kKeyModifierControl);
}

}  // namespace

}  // namespace velmora
