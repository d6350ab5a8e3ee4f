/*
 * Exercises TControl through probe controls placed in a small frame: who gets the mouse capture,
 * how the enabled state is reported, how an overlay is kept, which key and hint are shown, and how
 * the modifier icons are drawn. The probes write what happens to them into the rig's shared view
 * log, and TakeViewLog hands over the entries and empties it. A test therefore drains the log
 * after its set-up, so that the next comparison sees just the step under test. The drawing test
 * compares against surfaces painted by hand, icon by icon.
 */
#include <gtest/gtest.h>

#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/ControlTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TProbeControl;
using SkinRig::TTextSurface;
using VelmoraTest::Utf8;
using ViewsTest::TLog;
using ViewsTest::TProbeRoot;
using ViewsTest::TProbeView;

class ControlTest : public ControlsFixture {
 protected:
  // Drains the log after placing the control, so entries from being added and sized do not turn up
  // in a test's first comparison.
  TPtr<TProbeControl> MakeControl(const std::string& name, const TRect& rect) {
    const TPtr<TProbeControl> control =
        Place(TPtr<TProbeControl>(new TProbeControl(mRig.mViewLog, name)), rect);
    mRig.TakeViewLog();
    return control;
  }
};

// An overlay keeps the capture from the control even when it is enabled, and lets a disabled
// control see the press. The log also fixes the order: frame, then control, then overlay.
TEST_F(ControlTest, ADisabledControlTakesNoCaptureNorEventsUnlessItShowsAnOverlay) {
  struct TCase {
    const char* mWhat;
    bool mEnabled;
    // Chooses the route by which mEnabled reaches the control: through a callback when true,
    // through the flag when false.
    bool mByCallback;
    bool mOverlay;
    bool mCaptures;
    TLog mLog;
  };
  const TCase cases[] = {
      {"enabled", true, false, false, true, {"frame down 15,15", "ctl down 15,15"}},
      {"disabled", false, false, false, false, {"frame down 15,15"}},
      {"disabled by its callback", false, true, false, false, {"frame down 15,15"}},
      {"disabled with an overlay",
       false,
       false,
       true,
       false,
       {"frame down 15,15", "ctl down 15,15", "over down 15,15"}},
      {"enabled with an overlay",
       true,
       false,
       true,
       false,
       {"frame down 15,15", "ctl down 15,15", "over down 15,15"}},
  };
  for (const TCase& c : cases) {
    const TPtr<TProbeControl> control = MakeControl("ctl", TRect{10, 10, 40, 20});
    if (c.mByCallback) {
      control->SetEnabledCallback([enabled = c.mEnabled] { return enabled; });
    } else {
      control->SetEnabled(c.mEnabled);
    }
    if (c.mOverlay) control->SetOverlayView(TPtr<TView>(new TProbeView(mRig.mViewLog, "over")));
    // Disabling the control and attaching an overlay can log entries of their own, so the log is
    // emptied again just before the press.
    mRig.TakeViewLog();
    Mouse(15, 15, kMouseLeftDown);
    EXPECT_EQ(HoldsMouseCapture(control.Get()), c.mCaptures) << c.mWhat;
    EXPECT_EQ(mRig.TakeViewLog(), c.mLog) << c.mWhat;
    // The button goes up while the control is still in the frame, so no press or capture is
    // carried into the next case.
    Mouse(15, 15, kMouseLeftUp);
    mpFrame->RemoveChild(control.Get());
    mRig.TakeViewLog();
  }
}

TEST_F(ControlTest, TheCaptureIsLeftToChildControlsFocusRootsAndChildrenThatWantIt) {
  const TPtr<TProbeControl> control = MakeControl("ctl", TRect{0, 0, 100, 50});
  const TPtr<TProbeControl> inner(new TProbeControl(mRig.mViewLog, "inner"));
  const TPtr<TProbeRoot> root = mRig.Add<TProbeRoot>(control.Get(), "root", TRect{30, 0, 10, 10});
  const TPtr<TProbeView> grabber = mRig.Add(control.Get(), "grabber", TRect{50, 0, 10, 10});
  const TPtr<TProbeView> plain = mRig.Add(control.Get(), "plain", TRect{70, 0, 10, 10});
  // A control inside a plain child (a layout) is looked through to.
  const TPtr<TProbeControl> nested(new TProbeControl(mRig.mViewLog, "nested"));
  nested->SetPosition(0, 0);
  nested->SetSize(5, 10);
  plain->AddChild(nested);
  inner->SetPosition(10, 0);
  inner->SetSize(10, 10);
  control->AddChild(inner);
  grabber->mSetup.mWantsCapture = true;
  struct TCase {
    int32_t mX;
    TGuiEventTarget* mHolder;
  };
  // The children cover x 10-19 (inner), 30-39 (root), 50-59 (grabber) and 70-79 (plain), with
  // nested on 70-74 inside plain. So 72 reaches nested, while 77 hits plain alone, which does not
  // ask for the capture, and it falls back to the control. At 35 nobody holds it, and 95 is over
  // no child.
  const TCase cases[] = {
      {15, inner.Get()},  {35, nullptr},       {55, grabber.Get()},
      {72, nested.Get()}, {77, control.Get()}, {95, control.Get()},
  };
  for (const TCase& c : cases) {
    Mouse(c.mX, 5, kMouseLeftDown);
    EXPECT_EQ(MouseCaptureTarget(), c.mHolder) << "x " << c.mX;
    Mouse(c.mX, 5, kMouseLeftUp);
  }
}

bool gControlEnabled = true;
bool ControlEnabled() { return gControlEnabled; }

TEST_F(ControlTest, TheEnabledCallbackIsPolledEachFrameAndReportsOnlyChanges) {
  const TPtr<TProbeControl> control = MakeControl("ctl", TRect{10, 10, 40, 20});
  // The variable outlives a test, so it is set here rather than relied on from its initial value.
  gControlEnabled = true;
  control->SetEnabledCallback(&ControlEnabled);
  EXPECT_EQ(mRig.TakeViewLog(), TLog{});  // the same answer as the flag
  mpFrame->RefreshRecursive();
  EXPECT_EQ(mRig.TakeViewLog(), TLog{});
  gControlEnabled = false;
  // IsEnabled gives the new answer before the next refresh. The two refreshes that follow must
  // leave one entry between them, not one each.
  EXPECT_FALSE(control->IsEnabled());
  mpFrame->RefreshRecursive();
  mpFrame->RefreshRecursive();
  EXPECT_EQ(mRig.TakeViewLog(), TLog{"ctl disabled"});
  // An idle frame polls without allocating.
  const uint64_t before = AllocationCounter::ThreadCount();
  mpFrame->RefreshRecursive();
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  // Back to the flag at once, and the flag's changes are reported.
  control->SetEnabledCallback(nullptr);
  EXPECT_EQ(mRig.TakeViewLog(), TLog{"ctl enabled"});
  gControlEnabled = true;
  // The callback is gone, so the flag alone counts. It is already true, so this call logs nothing;
  // only the change to false does, and the refresh adds no second entry.
  control->SetEnabled(true);
  control->SetEnabled(false);
  mpFrame->RefreshRecursive();
  EXPECT_EQ(mRig.TakeViewLog(), TLog{"ctl disabled"});
  // A callback replacing another reports the difference at once.
  control->SetEnabledCallback([] { return true; });
  // The flag is false at this point, so the first callback accounts for the single entry; this
  // second one gives the same answer and stays silent.
  control->SetEnabledCallback([] { return true; });
  EXPECT_EQ(mRig.TakeViewLog(), TLog{"ctl enabled"});
}

TEST_F(ControlTest, TheOverlayCoversTheControlAndFollowsItsSize) {
  const TPtr<TProbeControl> control(new TProbeControl(mRig.mViewLog, "ctl"));
  // Overlays of the control's own probe kind, so that the log names them.
  const TPtr<TProbeControl> first(new TProbeControl(mRig.mViewLog, "first"));
  first->SetSize(5, 5);
  control->SetOverlayView(first);  // no size yet: not placed
  EXPECT_EQ(first->Parent(), control.Get());
  EXPECT_EQ(first->Size(), (TSurfaceSize{5, 5}));
  // Placing the control is what sizes the overlay, from 5 x 5 to 40 x 20. Its position is relative
  // to the control, hence 0,0 and not 10,10.
  Place(control, TRect{10, 10, 40, 20});
  EXPECT_EQ(first->Position(), (TPoint{0, 0}));
  EXPECT_EQ(first->Size(), (TSurfaceSize{40, 20}));
  mRig.TakeViewLog();
  // Setting the overlay that is already there must change nothing, not remove and add it again.
  control->SetOverlayView(first);
  EXPECT_EQ(mRig.TakeViewLog(), TLog{});
  const TPtr<TProbeControl> second(new TProbeControl(mRig.mViewLog, "second"));
  control->SetOverlayView(second);
  EXPECT_EQ(first->Parent(), nullptr);
  EXPECT_EQ(second->Size(), (TSurfaceSize{40, 20}));
  // The old overlay is fully detached before the new one goes in, and the change is reported once,
  // at the end.
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"first removed", "ctl child removed first", "second added",
                                      "ctl child added second", "ctl overlay changed"}));
  control->SetOverlayView(nullptr);
  EXPECT_EQ(control->Children().Count(), 0);
}

// The bodies are empty because the test uses these functions just to match a control's handler
// with a binding. The third is never given a binding.
void HintedCommand(bool, bool) {}
void GlobalCommand(bool, bool) {}
void UnboundCommand(bool, bool) {}

TEST_F(ControlTest, TheKeyHintNamesWhereTheBoundKeyWorks) {
  RegisterKeyBindingClasses();
  const TPtr<TProbeControl> control = MakeControl("ctl", TRect{10, 10, 40, 20});
  control->SetKey(TKeyboardKey(12, kKeyModifierShift));
  EXPECT_TRUE(control->HasKeyBinding());
  control->SetKeyBindingHandler(&HintedCommand);
  // No main window: the own key and no hint.
  EXPECT_EQ(control->BoundKey(), TKeyboardKey(12, kKeyModifierShift));
  EXPECT_EQ(Utf8(control->KeyBindingHint()), "");

  const TPtr<TViewWindow> main = mRig.Window();
  mRig.mpPlatform->mpMainWindow = main.Get();
  // The reference cast throws std::bad_cast if the window holds another kind of bindings, which
  // fails the test here.
  auto& bindings = dynamic_cast<TKeyboardBindings&>(*main->KeyBindings());
  bindings.AddCategory(u"Global", KeyBindingScopeOf<TControl>());
  bindings.AddCategory(u"Phrase Editor", KeyBindingScopeOf<TView>());
  bindings.AddBinding(u"Global", u"T", u"Global", &GlobalCommand, TKeyboardKey(20, 0), false);
  bindings.AddBinding(u"Phrase Editor", u"T", u"Hinted", &HintedCommand,
                      TKeyboardKey(21, kKeyModifierControl), false);
  struct TCase {
    TKeyBindingHandler::TFunction mHandler;
    TKeyboardKey mKey;
    const char* mHint;
  };
  // With a main window, a handler's binding takes the place of the control's own key. A handler
  // without a binding gives no key at all, not the own key 12 with Shift; that one returns when
  // there is no handler.
  const TCase cases[] = {
      {&HintedCommand, TKeyboardKey(21, kKeyModifierControl), "- when 'Phrase Editor' is focused"},
      {&GlobalCommand, TKeyboardKey(20, 0), ""},
      {&UnboundCommand, TKeyboardKey(kKeyCodeNone, 0), ""},
      {nullptr, TKeyboardKey(12, kKeyModifierShift), ""},
  };
  for (const TCase& c : cases) {
    control->SetKeyBindingHandler(c.mHandler ? TKeyBindingHandler(c.mHandler)
                                             : TKeyBindingHandler());
    EXPECT_EQ(control->BoundKey(), c.mKey) << c.mHint;
    EXPECT_EQ(Utf8(control->KeyBindingHint()), c.mHint);
  }
  // The platform was pointed at a window held by a local, so it is cleared before that local goes
  // out of scope.
  mRig.mpPlatform->mpMainWindow = nullptr;
}

TEST_F(ControlTest, ModifierIconsComeInTheOrderControlShiftAltWindowsTwoPixelsLower) {
  const TPtr<TProbeControl> control = MakeControl("ctl", TRect{10, 10, 40, 20});
  const char16_t* const order[] = {u"Icons/KeyCommand_Pc.bmp", u"Icons/KeyShift_Pc.bmp",
                                   u"Icons/KeyAlt_Pc.bmp", u"Icons/KeyMeta_Pc.bmp"};
  const TColor white{255, 255, 255};
  const TColor grey{40, 40, 40};
  // The flags are combined in the reverse of the drawn order; a bit mask carries no order, so the
  // sequence must come from the control.
  control->SetKey(TKeyboardKey(
      12, kKeyModifierWinKey | kKeyModifierAlt | kKeyModifierShift | kKeyModifierControl));
  const TPtr<TTextSurface> drawn = SkinRig::MakeTextSurface(120, 30);
  control->DrawKeyHintAt(*drawn, TPoint{3, 5}, white, grey);

  const TPtr<TTextSurface> expected = SkinRig::MakeTextSurface(120, 30);
  int x = 3;
  int iconsWidth = 0;
  for (const char16_t* path : order) {
    const TPtr<TRecolorableBitmap> icon(new TRecolorableBitmap(TString(path)));
    icon->SetColorKey(true, TColor{0, 0, 0});
    icon->SetRecolorColors(white, grey);
    icon->DrawWhole(expected.Get(), TPoint{x, 7}, 1.0f);
    // An icon without width would leave both surfaces blank and let the pixel comparison pass for
    // nothing.
    ASSERT_GT(icon->Size().mWidth, 0);
    x += icon->Size().mWidth;
    iconsWidth += icon->Size().mWidth;
  }
  // No text is drawn on the expected surface, yet all pixels must match: the text surface records
  // text in mTexts as "x,y:text" instead of painting it.
  for (int y = 0; y < 30; ++y) {
    for (int px = 0; px < 120; ++px) {
      ASSERT_EQ(drawn->Pixel(TPoint{px, y}), expected->Pixel(TPoint{px, y})) << px << "," << y;
    }
  }
  ASSERT_EQ(drawn->mTexts.size(), 1u);
  EXPECT_EQ(drawn->mTexts[0].substr(0, drawn->mTexts[0].find(':')),
            std::to_string(x + 2) + ",5");  // the name 2 pixels after the icons
  EXPECT_EQ(control->ModifierIconsWidth(), iconsWidth + 2);
  EXPECT_EQ(TControl::ModifierIconsWidth(0), 0);
  // Each width includes the 2-pixel gap before the name. Two separate calls count it twice and the
  // combined call once, so the sum is 2 larger.
  EXPECT_EQ(TControl::ModifierIconsWidth(kKeyModifierAlt) +
                TControl::ModifierIconsWidth(kKeyModifierShift),
            TControl::ModifierIconsWidth(kKeyModifierAlt | kKeyModifierShift) + 2);

  // The Alt hint: its icon alone, 2 pixels lower, and the text at its own
  // point.
  const TPtr<TTextSurface> alt = SkinRig::MakeTextSurface(120, 30);
  DrawAltModifierHint(*alt, TPoint{3, 5}, TPoint{40, 6}, white, grey, TString(u"Alt"));
  const TPtr<TTextSurface> altExpected = SkinRig::MakeTextSurface(120, 30);
  const TPtr<TRecolorableBitmap> altIcon(new TRecolorableBitmap(TString(order[2])));
  altIcon->SetColorKey(true, TColor{0, 0, 0});
  altIcon->SetRecolorColors(white, grey);
  // The icon is lowered from 5 to 7, while the text recorded below keeps its given 40,6.
  altIcon->DrawWhole(altExpected.Get(), TPoint{3, 7}, 1.0f);
  for (int y = 0; y < 30; ++y) {
    for (int px = 0; px < 120; ++px) {
      ASSERT_EQ(alt->Pixel(TPoint{px, y}), altExpected->Pixel(TPoint{px, y})) << px << "," << y;
    }
  }
  EXPECT_EQ(alt->mTexts, std::vector<std::string>{"40,6:Alt"});

  // Without modifiers the name stands at the point itself.
  control->SetKey(TKeyboardKey(12, 0));
  const TPtr<TTextSurface> plain = SkinRig::MakeTextSurface(120, 30);
  control->DrawKeyHintAt(*plain, TPoint{3, 5}, white, grey);
  ASSERT_EQ(plain->mTexts.size(), 1u);
  EXPECT_EQ(plain->mTexts[0].substr(0, 4), "3,5:");
  // Without modifiers the icon width is 0, gap included, so the hint is as wide as the name alone.
  EXPECT_EQ(control->KeyHintWidth(), control->KeyNameWidth());
}

TEST_F(ControlTest, TheSharedIconsLiveFromTheFirstControlToTheLast) {
  // Compared with a starting count, as other controls may already be alive.
  const int32_t before = TControl::LiveCount();
  {
    const TPtr<TControl> a(new TControl());
    const TPtr<TControl> b(new TControl());
    EXPECT_EQ(TControl::LiveCount(), before + 2);
    // More than the 2-pixel gap, so the icon itself has a width while controls exist.
    EXPECT_GT(TControl::ModifierIconsWidth(kKeyModifierControl), 2);
  }
  EXPECT_EQ(TControl::LiveCount(), before);
}

}  // namespace

}  // namespace velmora
