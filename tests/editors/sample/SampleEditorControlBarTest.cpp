/*
 * Checks the strip of controls along the top of a sample editor: the text describing the sample,
 * the button that turns from Create to Adjust, which controls can be used, and the record and
 * single-slice switches. A test asks for the editor, which is built on first use, changes samples,
 * markers or preferences, and reads the bar back to see that it followed. Two helpers condense the
 * bar into strings, so that one comparison covers a whole state. The last two tests draw the
 * editor instead of only reading it.
 */
#include "editors/sample/SampleEditorControlBarView.h"

#include <gtest/gtest.h>

#include <string>

#include "SampleWaveViewTestSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// The control bar along the top of an editor in the rig.
class SampleEditorControlBarTest : public SampleEditorViewTest {
 protected:
  TSampleEditorControlBarView& Bar() { return Editor().ControlBar(); }
  std::string Info() { return Utf8(Bar().SampleInfoText()); }
  // The enabled states of record, draw, Create/Adjust, slice, beats and
  // single-slice trigger, as "1" and "0".
  std::string Enabling() {
    // One digit per control in the order of the list, so 111000 means that record, draw and
    // Create/Adjust are enabled and the other three are not.
    std::string states;
    for (const TControl* control :
         std::initializer_list<const TControl*>{&Bar().RecordSwitch(), &Bar().DrawToolSwitch(),
                                                &Bar().CreateOrAdjustButton(), &Bar().SliceToolSwitch(),
                                                &Bar().DetectBeatsButton(), &Bar().SingleSliceSwitch()}) {
      states += control->IsEnabled() ? "1" : "0";
    }
    return states;
  }
};

TEST_F(SampleEditorControlBarTest, TheInfoNamesTheSampleAndItsTypeAndKeepsTheTypeWhenShort) {
  Editor();
  EXPECT_EQ(Info(), "");
  TSample& sample = AddSample(1000, 2, 16, 44100);
  sample.Name() = TString(u"Kick");
  EXPECT_EQ(Info(), "Kick [44100Hz 16Bit Stereo]");
  AddSample(1000, 1, 24, 48000).Name() = TString(u"Snare");
  EXPECT_EQ(Info(), "Snare [48000Hz 24Bit Mono]");
  // With the 21 characters of the type this would make 221, so a text under 200 that still ends in
  // the type shows that only the name was cut.
  Selected().Name() = TString(std::u16string(200, u'x').c_str());
  const std::string shortened = Info();
  EXPECT_LT(shortened.size(), 200u);
  EXPECT_EQ(shortened.substr(shortened.size() - 21), " [48000Hz 24Bit Mono]");
}

TEST_F(SampleEditorControlBarTest, CreateOrAdjustFollowsTheData) {
  Editor();
  EXPECT_EQ(Utf8(Bar().CreateOrAdjustButton().Caption()), "Create");
  EXPECT_EQ(Utf8(Bar().CreateOrAdjustButton().ToolTipText()), "Create a new empty sample (for the sample draw tool).");
  AddSample(1000, 1);
  Editor().RefreshRecursive();
  EXPECT_EQ(Utf8(Bar().CreateOrAdjustButton().Caption()), "Adjust");
  EXPECT_EQ(Utf8(Bar().CreateOrAdjustButton().ToolTipText()),
            "Change basic sample properties: number of channels and samplerate.");
}

TEST_F(SampleEditorControlBarTest, TheDrawAndSliceToolsExcludeEachOther) {
  Editor();
  AddSample(1000, 1);
  Prefs().mDrawToolEnabled = true;
  Editor().SliceToolEnabled() = true;
  EXPECT_FALSE(Prefs().mDrawToolEnabled.Value());
  // Now switched on from the other side, as the exclusion has to work both ways.
  Prefs().mDrawToolEnabled = true;
  EXPECT_FALSE(Editor().SliceToolEnabled().Value());
  Prefs().mDrawToolEnabled = false;
  EXPECT_FALSE(Editor().SliceToolEnabled().Value()) << "switching off leaves the other";
  Editor().SliceToolEnabled() = true;
  Editor().SliceToolEnabled() = false;
  EXPECT_FALSE(Prefs().mDrawToolEnabled.Value());
}

TEST_F(SampleEditorControlBarTest, EnablingFollowsTheSampleSlicesAndSnapping) {
  Editor();
  EXPECT_EQ(Enabling(), "111000") << "no sample";
  TSample& sample = AddSample(4000, 1);
  EXPECT_EQ(Enabling(), "111110") << "plain";
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(0u), false);
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(2000u), false);
  EXPECT_EQ(Enabling(), "111111") << "sliced";
  // Index 1 is a slice, an alias of the sample at index 0, and it leaves none of the six controls
  // enabled.
  Instrument().SampleGenerator().SetSelectedSampleIndex(1);
  ASSERT_TRUE(Selected().IsAlias());
  EXPECT_EQ(Enabling(), "000000") << "a slice";
  Prefs().mSnappingEnabled = false;
  EXPECT_FALSE(Bar().SnapModeMenu().IsEnabled());
  Prefs().mSnappingEnabled = true;
  EXPECT_TRUE(Bar().SnapModeMenu().IsEnabled());
}

// A MIDI mapping toggles or sets the recorder through the frame laid over
// the record switch.
TEST_F(SampleEditorControlBarTest, TheRecordSwitchCarriesTheRecordersMappingFrame) {
  Editor();
  // The cast gives null for a missing overlay as well as for a view of another class, so the
  // assert covers both before the frame is used.
  const auto* frame = dynamic_cast<const TMidiMappingFrame*>(Bar().RecordSwitch().OverlayView().Get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Utf8(frame->MappingName()), "GUI:Dialogs:Show Sample Recorder [Toggle]");
  EXPECT_EQ(Utf8(frame->SecondName()), "GUI:Dialogs:Show Sample Recorder [Set]");
  EXPECT_EQ(frame->Parameter(), nullptr);
}

TEST_F(SampleEditorControlBarTest, TheSingleSliceSwitchWritesTheSample) {
  Editor();
  TSample& sample = AddSample(4000, 1);
  // The starting value is read instead of assumed, so the test holds for either default.
  const bool was = sample.SingleSliceTriggerEnabled().Value();
  EXPECT_EQ(Bar().SingleSliceTrigger(), was);
  Bar().SetSingleSliceTrigger(!was);
  EXPECT_EQ(sample.SingleSliceTriggerEnabled().Value(), !was);
  EXPECT_EQ(Bar().SingleSliceTrigger(), !was);
}

// Once drawn, the editor at 1920 x 1080 with both bars, a selection and
// slices has nothing to draw again while nothing changes.
TEST_F(SampleEditorControlBarTest, AnIdleFrameOfTheWholeEditorDrawsNothing) {
  TSample& sample = StereoBursts();
  Slice(sample);
  sample.SetSelectionRange(TRange<int>{1000, 30000});
  Editor(1920, 1080);
  Draw();
  for (int frame = 0; frame < 3; ++frame) {
    // The order matters: the refresh lets the views react, the check looks at what they marked,
    // and a draw in between would hide it.
    mpFrame->RefreshRecursive();
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty()) << frame;
    Draw();
  }
}

TEST_F(SampleEditorControlBarTest, ScreenshotsWideAndNarrow) {
  AddSample(4000, 2).Name() = TString(u"Kick");
  Editor(900, 300);
  Draw();
  Screenshot("control-bar-wide");
  Editor(520, 300);
  Draw();
  Screenshot("control-bar-narrow");
  // Counts back 23 characters, the length of the type with its leading space, so the narrow bar
  // must keep it whole whatever becomes of the name.
  EXPECT_EQ(Info().substr(Info().size() - 23), " [44100Hz 16Bit Stereo]");
}

}  // namespace

}  // namespace velmora
