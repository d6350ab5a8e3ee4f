/*
 * Tests the frames laid over controls while MIDI or macro mappings are edited, together with the
 * statics that all frames share. The mapping mode is a preference: changing it shows or hides the
 * frames, and a frame's text comes from the parameter's MIDI mapping or, in macro mode, from a
 * hook of the current owner. The statics hold the list of frames, the one selected frame and the
 * hooks, which BeginMacroMapping installs and EndMacroMapping drops again. TMappingScene supplies
 * the parameters and creates the preferences and statics, so it has to exist before a frame is
 * made.
 */
#include "editors/envelopes_presets/MidiMappingFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/envelopes_presets/MappingFrameTestSupport.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TProbeControl;
using ControlsTest::TScopedFonts;
using MappingFrameTest::TMappingScene;

void Screenshot(const TMemorySurface& surface, const std::string& name) {
  EXPECT_FALSE(ViewTest::WriteScreenshot(surface, "mapping-frame-screenshots", name).empty());
}

// Places frames over a plain background, with the scene's parameters to map.
class MidiMappingFrameTest : public ControlsFixture {
 protected:
  MidiMappingFrameTest() {
    mpFrame->mSetup.mHasColor = true;
    // A fixed colour under the frames, because the tint test computes its expected blend from it.
    mpFrame->mSetup.mColor = TColor(40, 40, 40);
    mpFrame->Invalidate();
  }
  TPtr<TMidiMappingFrame> Frame(TFilterDeviceParameter* parameter, const TRect& rect) {
    return Place(TPtr<TMidiMappingFrame>(new TMidiMappingFrame(parameter)), rect);
  }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  // Writes the preference and nothing else; the frames are expected to follow it by themselves.
  void SetMode(TBaseViewsPrefs::TMappingMode mode) {
    TBaseViewsPrefs::Instance()->mMappingFrameMode.SetEnumValue(mode);
  }
  // Runs on for the whole test, so a case compares the counts before and after its own steps.
  int ChangedCount() const { return mScene.mChanged; }

  TScopedFonts mFonts;
  TMappingScene mScene;
};

// Below 20 pixels a frame shows only a mark, up to 40 the bare note or number, and from 41 on the
// channel as well. Channels are stored from 0, so 9 reads Ch10. Note 62 is 5 * 12 + 2, which gives
// D in octave 5. Notes out of range become question marks, while controller numbers are printed as
// they are.
TEST_F(MidiMappingFrameTest, TextFollowsTheWidthAndTheMappingAndWritesNothingBack) {
  struct TCase {
    const char* mWhat;
    int32_t mWidth;
    int mMappingMode;
    int mChannel;
    int mNumber;
    const char16_t* mText;
  };
  constexpr int kCC = TMidiMapping::kControllers;
  constexpr int kNote = TMidiMapping::kNotes;
  SetMode(TBaseViewsPrefs::kMidiMapping);
  const TPtr<TMidiMappingFrame> frame = Frame(mScene.Level(), TRect{10, 10, 16, 18});
  TMidiMapping* mapping = mScene.Map(mScene.Level(), kCC, 0, 7);
  for (const TCase& c : {
           TCase{"below 20", 16, kCC, 0, 7, u"[*]"},
           TCase{"19", 19, kNote, 0, 62, u"[*]"},
           TCase{"note at 30 without dashes", 30, kNote, 0, 62, u"D5"},
           TCase{"sharp note at 20", 20, kNote, 0, 61, u"C#5"},
           TCase{"controller at 40", 40, kCC, 0, 7, u"7"},
           TCase{"controller from 41", 41, kCC, 0, 7, u"Ch1|CC7"},
           TCase{"note at 60", 60, kNote, 0, 62, u"Ch1|D-5"},
           TCase{"channel 10", 60, kNote, 9, 48, u"Ch10|C-4"},
           TCase{"note past the range", 60, kNote, 0, 130, u"Ch1|???"},
           TCase{"narrow note past the range", 30, kNote, 0, -5, u"???"},
           TCase{"channel and number out of range", 60, kCC, 20, 200, u"Ch21|CC200"},
       }) {
    // The one mapping is changed in place for each case, so the frame also has to follow changes
    // made after its creation.
    mapping->MappingModeObservable().SetValue(c.mMappingMode);
    mapping->ChannelObservable().SetValue(c.mChannel);
    mapping->CCNumberOrNoteObservable().SetValue(c.mNumber);
    frame->SetSize(c.mWidth, 18);
    EXPECT_EQ(frame->Text(), TString(c.mText)) << c.mWhat;
    // Drawing reads the mapping and never repairs it.
    Draw();
    // The cases with channel 20, number 200 or note -5 matter here: a value clamped for display
    // must not end up in the mapping.
    EXPECT_EQ(mapping->Channel(), c.mChannel) << c.mWhat;
    EXPECT_EQ(mapping->CCNumberOrNote(), c.mNumber) << c.mWhat;
  }

  // No text without a mapping, in mode 0, or in mode 2 without a text hook.
  const TPtr<TMidiMappingFrame> unmapped = Frame(mScene.Pan(), TRect{10, 40, 60, 18});
  EXPECT_TRUE(unmapped->Text().IsEmpty());
  SetMode(TBaseViewsPrefs::kMacroMapping);
  EXPECT_TRUE(frame->Text().IsEmpty());
  // The hooks follow the owner in the order accept, text, remove. Beginning also switches the mode
  // to macro mapping, so no SetMode is needed.
  TMidiMappingFrameStatics::Instance()->BeginMacroMapping(
      this, nullptr, [](TFilterDeviceParameter* p) { return p->Name() + TString(u" M1"); },
      nullptr);
  // The frame still has its MIDI mapping, but in macro mode the text comes from the hook alone.
  EXPECT_EQ(frame->Text(), TString(u"Level M1"));
  TMidiMappingFrameStatics::Instance()->EndMacroMapping();
  EXPECT_TRUE(frame->Text().IsEmpty());
}

TEST_F(MidiMappingFrameTest, VisibilityByModeNestingAndTheAcceptHook) {
  const TPtr<TMidiMappingFrame> top = Frame(mScene.Level(), TRect{10, 10, 40, 18});
  const TPtr<TMidiMappingFrame> pan = Frame(mScene.Pan(), TRect{10, 30, 40, 18});
  const TPtr<TMidiMappingFrame> nested = Frame(mScene.NestedLevel(), TRect{60, 10, 40, 18});
  // A frame with a name and no parameter. It shows in MIDI mode but in neither macro case, where
  // there is no parameter to map.
  const TPtr<TMidiMappingFrame> named = Place(
      TPtr<TMidiMappingFrame>(new TMidiMappingFrame(TString(u"Transport"), TString(), nullptr)),
      TRect{60, 30, 40, 18});
  struct TCase {
    const char* mWhat;
    TBaseViewsPrefs::TMappingMode mMode;
    bool mAcceptOnlyLevel;
    // Without an accept hook the parameter in the nested chain stays hidden. With one the hook
    // decides alone: both parameters named Level show, the nested one included, and Pan does not.
    std::vector<bool> mShown;  // top, pan, nested, named
  };
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();
  for (const TCase& c : {
           TCase{"none", TBaseViewsPrefs::kNoMapping, false, {false, false, false, false}},
           TCase{"midi", TBaseViewsPrefs::kMidiMapping, false, {true, true, false, true}},
           TCase{"macro without hook", TBaseViewsPrefs::kMacroMapping, false,
                 {true, true, false, false}},
           TCase{"macro with hook", TBaseViewsPrefs::kMacroMapping, true,
                 {true, false, true, false}},
       }) {
    if (c.mAcceptOnlyLevel) {
      // The case before left the mode at macro mapping already, so this also shows that beginning
      // makes the frames decide anew when the mode value stays the same.
      statics.BeginMacroMapping(
          this, [](TFilterDeviceParameter* p) { return p->Name() == TString(u"Level"); }, nullptr,
          nullptr);
      // The hook is read when the mode changes.
      EXPECT_EQ(TBaseViewsPrefs::Instance()->mMappingFrameMode.EnumValue(),
                TBaseViewsPrefs::kMacroMapping);
    } else {
      // Drops any hooks before the mode is set, because ending also resets the mode and would undo
      // a SetMode made earlier.
      statics.EndMacroMapping();
      SetMode(c.mMode);
    }
    std::vector<bool> shown;
    for (const TPtr<TMidiMappingFrame>& frame : {top, pan, nested, named}) {
      shown.push_back(frame->IsVisible());
      // Visibility and AcceptsMapping have to agree in each mode.
      EXPECT_EQ(frame->IsVisible(), frame->AcceptsMapping()) << c.mWhat;
    }
    EXPECT_EQ(shown, c.mShown) << c.mWhat;
  }
  statics.EndMacroMapping();
  EXPECT_FALSE(top->IsVisible());
}

TEST_F(MidiMappingFrameTest, DrawsTintedWithOutlineAndTextInTheSkinColours) {
  const TColor back = MainThemeColor(TSkinColors::kMidiMappingBack);
  const TColor font = MainThemeColor(TSkinColors::kMidiMappingFont);
  const TColor under = mpFrame->mSetup.mColor;
  // The fill over the frame's colour at the opacity, to a unit.
  const auto expectTint = [&](const TColor& pixel, float opacity, const char* what) {
    // The blend weight is cut to a whole number of 256ths: 0.85 gives 217 and 0.55 gives 140. The
    // tolerance of 2 leaves room for rounding in the drawing.
    const TColor tint = BlendColors(back, under, int(opacity * 256.0f));
    EXPECT_NEAR(pixel.mRed, tint.mRed, 2) << what;
    EXPECT_NEAR(pixel.mGreen, tint.mGreen, 2) << what;
    EXPECT_NEAR(pixel.mBlue, tint.mBlue, 2) << what;
  };
  SetMode(TBaseViewsPrefs::kMidiMapping);
  const TPtr<TMidiMappingFrame> mapped = Frame(mScene.Level(), TRect{10, 10, 60, 18});
  const TPtr<TMidiMappingFrame> plain = Frame(mScene.Pan(), TRect{10, 40, 60, 18});
  mScene.Map(mScene.Level(), TMidiMapping::kControllers, 0, 7);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  // Not selected: outline on the rect inset by 1, fill one pixel further in.
  EXPECT_EQ(surface->Pixel(TPoint{10, 20}), under);
  EXPECT_EQ(surface->Pixel(TPoint{11, 20}), font);
  EXPECT_EQ(surface->Pixel(TPoint{40, 11}), font);
  // A frame with text is filled more strongly, 0.85 against 0.55. The probes lie inside the
  // outline, near a corner and away from the centred stretch of text.
  expectTint(surface->Pixel(TPoint{13, 13}), 0.85f, "with text");
  expectTint(surface->Pixel(TPoint{13, 43}), 0.55f, "without text");
  expectTint(surface->Pixel(TPoint{66, 52}), 0.55f, "without text, far corner");

  mapped->Select();
  surface = Draw();
  // Selected: the fill reaches the outline, drawn two pixels wide.
  EXPECT_EQ(surface->Pixel(TPoint{11, 20}), font);
  EXPECT_EQ(surface->Pixel(TPoint{12, 20}), font);
  expectTint(surface->Pixel(TPoint{13, 13}), 0.85f, "selected");
  Screenshot(*surface, "frames-midi-selected");

  // Text runs down a frame more than twice as high as wide.
  TMidiMappingFrameStatics::Instance()->BeginMacroMapping(
      this, nullptr, [](TFilterDeviceParameter*) { return TString(u"Macro 1"); }, nullptr);
  // 60 is more than twice 18, so this frame is one that turns its text.
  const TPtr<TMidiMappingFrame> tall = Frame(mScene.Level(), TRect{100, 10, 18, 60});
  surface = Draw();
  int rowsWithText = 0;
  // Leaves out 3 pixels on each side, so the outline, drawn in the same colour as the text, is not
  // counted.
  for (int32_t y = 13; y < 67; ++y) {
    for (int32_t x = 103; x < 115; ++x) {
      if (surface->Pixel(TPoint{x, y}) == font) {
        ++rowsWithText;
        // Each row counts once however many text pixels it has, so the sum tells how far the text
        // reaches down the frame.
        break;
      }
    }
  }
  EXPECT_GT(rowsWithText, 25);
  Screenshot(*surface, "frames-macro-tall");
  TMidiMappingFrameStatics::Instance()->EndMacroMapping();
}

TEST_F(MidiMappingFrameTest, PressesSelectAndNeverReachTheControlBelow) {
  ViewsTest::TLog log;
  const TPtr<TProbeControl> control =
      Place(TPtr<TProbeControl>(new TProbeControl(log, "control")), TRect{10, 10, 60, 18});
  // Makes the control willing to take presses. Otherwise its silence in the log would not prove
  // that the frame kept them.
  control->mSetup.mHandles = true;
  // Placed after the control and with the same rectangle, so it lies on top of it.
  const TPtr<TMidiMappingFrame> a = Frame(mScene.Level(), TRect{10, 10, 60, 18});
  const TPtr<TMidiMappingFrame> b = Frame(mScene.Pan(), TRect{10, 40, 60, 18});
  SetMode(TBaseViewsPrefs::kMidiMapping);
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();
  EXPECT_EQ(statics.AllFrames().Count(), 2);
  EXPECT_EQ(statics.AllFrames()[0], a.Get());

  struct TCase {
    const char* mWhat;
    TMouseAction mDown;
    TMouseAction mUp;
    TMidiMappingFrame* mFrame;
    // Selecting and deselecting each give one notice. The first click on a gives 1, moving the
    // selection from a to b gives 2, and a press on the frame already selected gives none.
    int mNotices;  // of the changed observable
  };
  for (const TCase& c : {
           TCase{"left on a", kMouseLeftDown, kMouseLeftUp, a.Get(), 1},
           TCase{"left on a again", kMouseLeftDown, kMouseLeftUp, a.Get(), 0},
           TCase{"right on b deselects a", kMouseRightDown, kMouseRightUp, b.Get(), 2},
           TCase{"middle on a", kMouseMiddleDown, kMouseMiddleUp, a.Get(), 2},
           TCase{"double click on a", kMouseLeftDoubleClick, kMouseLeftUp, a.Get(), 0},
           TCase{"right double click on b", kMouseRightDoubleClick, kMouseRightUp, b.Get(), 2},
       }) {
    const int before = ChangedCount();
    const TPoint at = c.mFrame->AbsoluteOrigin();
    EXPECT_TRUE(Mouse(at.mX + 5, at.mY + 5, c.mDown)) << c.mWhat;
    EXPECT_TRUE(Mouse(at.mX + 5, at.mY + 5, c.mUp)) << c.mWhat;
    ReleaseMouseCapture(0, 0, 0);
    EXPECT_EQ(statics.CurrentFrame(), c.mFrame) << c.mWhat;
    EXPECT_TRUE(c.mFrame->IsSelected()) << c.mWhat;
    // Picks the other frame of the two: only one may be selected at a time.
    EXPECT_EQ((c.mFrame == a.Get() ? b : a)->IsSelected(), false) << c.mWhat;
    EXPECT_EQ(ChangedCount() - before, c.mNotices) << c.mWhat;
  }
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("control down"), std::string::npos) << line;
    EXPECT_EQ(line.find("control up"), std::string::npos) << line;
  }

  // Hidden frames let the control have the press.
  SetMode(TBaseViewsPrefs::kNoMapping);
  // Hiding the frames does not clear the selection; b is still the current frame from the last
  // case.
  EXPECT_EQ(statics.CurrentFrame(), b.Get());
  Mouse(15, 15, kMouseLeftDown);
  Mouse(15, 15, kMouseLeftUp);
  ReleaseMouseCapture(0, 0, 0);
  EXPECT_NE(std::find(log.begin(), log.end(), "control down 15,15"), log.end());
  // The click went through the hidden frame to the control and did not select the frame on its
  // way.
  EXPECT_FALSE(a->IsSelected());
}

TEST_F(MidiMappingFrameTest, ADestroyedFrameLeavesTheListAndTheSelection) {
  SetMode(TBaseViewsPrefs::kMidiMapping);
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();
  TPtr<TMidiMappingFrame> a = Frame(mScene.Level(), TRect{10, 10, 60, 18});
  TPtr<TMidiMappingFrame> b = Frame(mScene.Pan(), TRect{10, 40, 60, 18});
  b->Select();
  mpFrame->RemoveChild(b.Get());
  // The frame dies only here: after RemoveChild the local pointer still holds it. Its destruction
  // has to take it out of both the list and the selection, or the statics would keep a dangling
  // pointer.
  b = nullptr;
  EXPECT_EQ(statics.CurrentFrame(), nullptr);
  ASSERT_EQ(statics.AllFrames().Count(), 1);
  EXPECT_EQ(statics.AllFrames()[0], a.Get());
  EXPECT_FALSE(statics.IsFrameSelectedWhileMapping());
  mpFrame->RemoveChild(a.Get());
  a = nullptr;
  EXPECT_EQ(statics.AllFrames().Count(), 0);
}

TEST_F(MidiMappingFrameTest, MacroMappingSetsTheModeAndEndsWithEverythingReset) {
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();
  const TPtr<TMidiMappingFrame> frame = Frame(mScene.Level(), TRect{10, 10, 60, 18});
  std::vector<std::string> heard;
  // Only the addresses of the owners count; they tell the statics whose mapping is running.
  int firstOwner = 1;
  int secondOwner = 2;
  statics.BeginMacroMapping(&firstOwner, nullptr, nullptr, [&] { heard.push_back("first"); });
  frame->Select();
  // A second begin ends the first: the frame is deselected, then mode 2.
  statics.BeginMacroMapping(&secondOwner, nullptr, nullptr, [&] { heard.push_back("second"); });
  EXPECT_FALSE(frame->IsSelected());
  EXPECT_EQ(statics.MacroMappingOwner(), &secondOwner);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mMappingFrameMode.EnumValue(),
            TBaseViewsPrefs::kMacroMapping);
  EXPECT_TRUE(frame->IsVisible());

  // Removing runs the owner's hook, drops the parameter's MIDI mappings
  // and deselects.
  mScene.Map(mScene.Level(), TMidiMapping::kNotes, 0, 60);
  // Selected again, because the second begin dropped the selection and removal works on the
  // selected frame.
  frame->Select();
  ASSERT_TRUE(statics.IsFrameSelectedWhileMapping());
  statics.RemoveSelectedMapping();
  // Only the hook of the current owner ran. The first owner's hook was replaced, and being
  // replaced did not call it either.
  EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
  EXPECT_EQ(mScene.Level()->MidiMappings().NodeCount(), 0);
  EXPECT_EQ(statics.CurrentFrame(), nullptr);

  statics.EndMacroMapping();
  // Ending goes back to no mapping at all and not to a mode that was set before.
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mMappingFrameMode.EnumValue(),
            TBaseViewsPrefs::kNoMapping);
  EXPECT_EQ(statics.MacroMappingOwner(), nullptr);
  EXPECT_FALSE(statics.RemoveHook());
  EXPECT_FALSE(statics.AcceptHook());
  EXPECT_FALSE(statics.TextHook());
  EXPECT_FALSE(frame->IsVisible());
  // Nothing selected: nothing to remove.
  statics.RemoveSelectedMapping();
  // The count is still 1: with no frame selected the removal has no effect, and the hook is gone
  // as well.
  EXPECT_EQ(heard.size(), 1u);
}

// A macro as its owners give it to the statics: the parameters it maps.
struct TFakeMacro {
  // The statics use this to tell a new target from one the macro maps already.
  bool IsMappedTo(const TFilterDeviceParameter* parameter) const {
    return std::find(mTargets.begin(), mTargets.end(), parameter) != mTargets.end();
  }
  void RemoveMappingsTo(const TFilterDeviceParameter* parameter) {
    // Takes out every entry for the parameter, so duplicates would go too.
    std::erase(mTargets, parameter);
  }
  std::vector<const TFilterDeviceParameter*> mTargets;
};

// Counts the notices of a parameter's value, which its controls redraw by.
class TValueNotices : public TObserver {
 public:
  explicit TValueNotices(TFilterDeviceParameter* parameter)
      : TObserver(kThreadRoleGui), mpParameter(parameter) {
    // Delivered directly, so a notice has been counted by the time the call that caused it
    // returns.
    parameter->GuiValueObservable().AddObserver(this, &TValueNotices::OnValue, kDeliverDirect);
  }
  // Signs off through the stored pointer, so the parameter has to outlive this observer.
  ~TValueNotices() override { mpParameter->GuiValueObservable().RemoveObserverObject(this); }
  void OnValue(TObservable* /*sender*/, TNotificationKind kind) {
    // A change may be told in more than one phase; counting only the one after it makes one change
    // count once.
    if (kind == kNotifyAfterChange) ++mCount;
  }
  int mCount = 0;

 private:
  TFilterDeviceParameter* mpParameter;
};

// Walks through what a macro owner does: asking for the selected frame's parameter as a new
// target, then taking such targets away again. NewMacroTarget only answers; the caller adds the
// parameter to the macro itself.
TEST_F(MidiMappingFrameTest, MacroOwnersTakeAddAndRemoveTargetsThroughTheSelectedFrame) {
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();
  const TPtr<TMidiMappingFrame> level = Frame(mScene.Level(), TRect{10, 10, 60, 18});
  const TPtr<TMidiMappingFrame> pan = Frame(mScene.Pan(), TRect{10, 40, 60, 18});
  TFakeMacro macro;
  int owner = 1;
  TFilterDeviceParameter* refused = mScene.Pan();
  statics.BeginMacroMapping(
      &owner, [refused](TFilterDeviceParameter* p) { return p != refused; }, nullptr, nullptr);
  TValueNotices notices(mScene.Level());

  // Nothing selected, a refused parameter: no target.
  EXPECT_EQ(statics.NewMacroTarget(macro), nullptr);
  pan->Select();
  EXPECT_EQ(statics.NewMacroTarget(macro), nullptr);
  // A new one is told to its controls; once mapped it is no new target.
  level->Select();
  EXPECT_EQ(statics.NewMacroTarget(macro), mScene.Level());
  EXPECT_EQ(notices.mCount, 1);
  macro.mTargets.push_back(mScene.Level());
  EXPECT_EQ(statics.NewMacroTarget(macro), nullptr);
  // Still 1: asking for a parameter that is already mapped sends no notice.
  EXPECT_EQ(notices.mCount, 1);

  // Removing: the frame's targets go and it is deselected; a frame whose
  // parameter the macro does not map stays selected.
  macro.mTargets.push_back(mScene.Pan());
  statics.RemoveMacroMappingsOfFrame(macro);
  // Only the parameter of the selected frame went. Pan was mapped as well and stays.
  EXPECT_EQ(macro.mTargets, (std::vector<const TFilterDeviceParameter*>{mScene.Pan()}));
  EXPECT_FALSE(level->IsSelected());
  level->Select();
  // The macro maps only Pan by now, so there is nothing to remove for Level and the selection is
  // left alone.
  statics.RemoveMacroMappingsOfFrame(macro);
  EXPECT_TRUE(level->IsSelected());

  // A change of the mappings deselects only when one went.
  statics.MacroMappingsChanged(false);
  EXPECT_TRUE(level->IsSelected());
  statics.MacroMappingsChanged(true);
  EXPECT_EQ(statics.CurrentFrame(), nullptr);
  statics.EndMacroMapping();

  // Without an accept hook the frames show every parameter outside nested
  // chains as mappable, and a click on one maps it.
  TFakeMacro other;
  statics.BeginMacroMapping(&owner, nullptr, nullptr, nullptr);
  pan->Select();
  EXPECT_TRUE(pan->AcceptsMapping());
  // The same parameter was refused earlier under the accept hook; without one it is a valid
  // target.
  EXPECT_EQ(statics.NewMacroTarget(other), mScene.Pan());
  statics.EndMacroMapping();
}

// Five frames show two parameters at different sizes, so one picture holds the long text, the
// short form at width 30 and the mark at width 16, next to an upright frame.
TEST_F(MidiMappingFrameTest, ScreenshotsOfBothModesSelectedAndNot) {
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();
  mScene.Map(mScene.Level(), TMidiMapping::kControllers, 0, 74);
  mScene.Map(mScene.Pan(), TMidiMapping::kNotes, 9, 48);
  const TPtr<TMidiMappingFrame> level = Frame(mScene.Level(), TRect{10, 10, 80, 18});
  const TPtr<TMidiMappingFrame> pan = Frame(mScene.Pan(), TRect{10, 34, 80, 18});
  const TPtr<TMidiMappingFrame> narrow = Frame(mScene.Pan(), TRect{100, 10, 30, 18});
  const TPtr<TMidiMappingFrame> tiny = Frame(mScene.Level(), TRect{140, 10, 16, 18});
  const TPtr<TMidiMappingFrame> tall = Frame(mScene.Level(), TRect{170, 10, 18, 70});
  SetMode(TBaseViewsPrefs::kMidiMapping);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  Screenshot(*surface, "frames-midi");
  pan->Select();
  Screenshot(*Draw(), "frames-midi-pan-selected");
  // From here on the text hook labels the frames, and the MIDI mappings made above no longer show.
  statics.BeginMacroMapping(
      this, nullptr, [](TFilterDeviceParameter* p) { return TString(u"M1 ") + p->Name(); },
      nullptr);
  level->Select();
  Screenshot(*Draw(), "frames-macro-level-selected");
  EXPECT_EQ(level->Text(), TString(u"M1 Level"));
  statics.EndMacroMapping();
}

}  // namespace

}  // namespace velmora
