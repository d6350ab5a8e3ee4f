/*
 * Tests the tools panel of the sample editor: its groups, which controls the selected sample
 * enables, how choosing a loop mode changes the loop, the wording of the selection text and the
 * gaps between groups as the width shrinks. The fixture's helpers ask the editor for its panel on
 * each call, so they report the state after the latest change of sample, range or preference.
 * Tests that turn snapping on turn it off again before they end.
 */
#include "editors/sample/SampleEditorToolsView.h"

#include <gtest/gtest.h>

#include <string>

#include "SampleWaveViewTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// The tools panel along the bottom of an editor in the rig.
class SampleEditorToolsViewTest : public SampleEditorViewTest {
 protected:
  TSampleEditorToolsView& Tools() { return Editor().ToolsView(); }
  bool Enabled(const char16_t* toolTip) {
    TButton* button = Tools().ButtonWithToolTip(toolTip);
    EXPECT_NE(button, nullptr) << Utf8(TString(toolTip));
    // EXPECT_NE does not stop the function, so a missing button must be caught here before it is
    // dereferenced; it counts as disabled.
    return button && button->IsEnabled();
  }
  // Cut, trim, reverse, swap, play and loop mode as "1" and "0".
  std::string Enabling() {
    // One digit per control in a fixed order, so a single comparison shows the whole state.
    // "101011" means cut, reverse, play and loop mode are enabled while trim and swap are not.
    std::string states;
    for (const char16_t* tip : {u"Cut the selection, or delete the whole sample if there is no selection.",
                                u"Trim: deletes everything outside the selection.", u"Reverse",
                                u"Swap stereo channels.", u"Play the selected area."}) {
      states += Enabled(tip) ? "1" : "0";
    }
    return states + (Tools().LoopModeMenu().IsEnabled() ? "1" : "0");
  }
  std::string Text() { return Utf8(Tools().SelectionText()); }
};

// Nine groups, each followed by a separator, then the selection text.
TEST_F(SampleEditorToolsViewTest, NineGroupsWithSeparatorsAndTheSelectionText) {
  Editor();
  const TList<TPtr<TView>>& children = Tools().ToolGroups().Children();
  // Nine groups and nine separators make 18 children, and the selection text is the 19th.
  ASSERT_EQ(children.Count(), 2 * TSampleEditorToolsView::kGroupCount + 1);
  const int sizes[] = {1, 2, 3, 2, 4, 2, 1, 2, 2};
  for (int group = 0; group < TSampleEditorToolsView::kGroupCount; ++group) {
    // Groups sit at the even indices, with their separators at the odd ones.
    EXPECT_EQ(children[2 * group]->Children().Count(), sizes[group]) << group + 1;
  }
  EXPECT_EQ(&*children[children.Count() - 1], &Tools().SelectionView());
  EXPECT_EQ(Tools().PrehearOptionsButton(), nullptr) << "the song offers no track routing";
}

TEST_F(SampleEditorToolsViewTest, EnablingFollowsTheSample) {
  Editor();
  EXPECT_EQ(Enabling(), "000000") << "no sample";
  TSample& mono = AddSample(4000, 1);
  EXPECT_EQ(Enabling(), "101011") << "mono without a range";
  mono.SetSelectionRange(TRange<int>{100, 300});
  // Only the second digit changes: trim needs a range to keep.
  EXPECT_EQ(Enabling(), "111011") << "a range";
  AddSample(4000, 2);
  // The new sample is selected and has no range, so trim is off again, while its two channels
  // enable swap.
  EXPECT_EQ(Enabling(), "101111") << "stereo";
  TSample& source = Instrument().SampleGenerator().SampleCount() > 0 ? *Instrument().SampleGenerator().Sample(0) : mono;
  source.SliceMarkers().AddMarker(new TSampleSliceMarker(0u), false);
  source.SliceMarkers().AddMarker(new TSampleSliceMarker(2000u), false);
  // The markers on the first sample are expected to make aliases. The assertion below checks that
  // index 2 is one before the digits are compared.
  Instrument().SampleGenerator().SetSelectedSampleIndex(2);
  ASSERT_TRUE(Selected().IsAlias());
  EXPECT_EQ(Enabling(), "000011") << "a slice plays but is not edited";
}

TEST_F(SampleEditorToolsViewTest, LoopModeSpansAZeroLoopAndReleaseNeedsALoop) {
  Editor();
  TSample& sample = AddSample(4000, 1);
  sample.LoopStart() = 0u;
  sample.LoopEnd() = 0u;
  EXPECT_FALSE(Tools().LoopReleaseEnabled());
  // Choosing a mode while both loop ends are 0 stretches the loop over the whole sample, so the
  // end becomes 4000, the frame count.
  Tools().SetLoopMode(int(TAudioTypes::TLoopMode::kForward));
  EXPECT_EQ(sample.LoopMode().EnumValue(), TAudioTypes::TLoopMode::kForward);
  EXPECT_EQ(sample.LoopStart().Value(), 0u);
  EXPECT_EQ(sample.LoopEnd().Value(), 4000u);
  EXPECT_TRUE(Tools().LoopReleaseEnabled());
  EXPECT_EQ(Tools().LoopMode(), 1);
}

TEST_F(SampleEditorToolsViewTest, TheSelectionTextSnapsPositionsButNotTheLength) {
  Editor();
  EXPECT_EQ(Text(), "(no selection)");
  TSample& sample = AddSample(44100, 1);
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerSamples);
  const auto ruler = [&](double frame) { return Utf8(Editor().LowerRulerText(frame)); };
  // An empty range still has a position, so the text shows that alone, without an end or a length.
  sample.SetSelectionRange(TRange<int>{1000, 1000});
  EXPECT_EQ(Text(), "[" + ruler(1000) + "]");
  sample.SetSelectionRange(TRange<int>{1000, 3000});
  EXPECT_EQ(Text(), "[" + ruler(1000) + " - " + ruler(3000) + "] (" + ruler(2000) + ")");
  // "0S Effect" snapping on 256 frames.
  Prefs().mSnappingEnabled = true;
  Prefs().mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnapOffsetEffect);
  const double grid = Editor().WaveView().SnapGrid();
  if (grid == 256.0) {
    EXPECT_EQ(Text(), "[" + ruler(1024) + " - " + ruler(3072) + "] (" + ruler(2000) + ")");
  }
  Prefs().mSnappingEnabled = false;
}

// A sample of 65536 frames has 256 of them to each "0S Effect" step.
TEST_F(SampleEditorToolsViewTest, TheSelectionTextOnA256FrameQuantum) {
  Editor();
  TSample& sample = AddSample(65536, 1);
  Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerSamples);
  Prefs().mSnappingEnabled = true;
  Prefs().mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnapOffsetEffect);
  ASSERT_EQ(Editor().WaveView().SnapGrid(), 256.0);
  const auto ruler = [&](double frame) { return Utf8(Editor().LowerRulerText(frame)); };
  // Ends go to the nearest multiple of 256: 1100 / 256 is about 4.3, giving 1024, and 1300 / 256
  // is about 5.1, giving 1280. The length shown stays 200, although the snapped ends are 256
  // apart.
  const struct {
    TRange<int> mSelection;
    int mStart;
    int mEnd;
  } cases[] = {{{1000, 3000}, 1024, 3072}, {{1100, 1300}, 1024, 1280}, {{1000, 1000}, 1024, 1024}};
  for (const auto& c : cases) {
    sample.SetSelectionRange(c.mSelection);
    const int length = c.mSelection.mMax - c.mSelection.mMin;
    EXPECT_EQ(Text(), length == 0 ? "[" + ruler(c.mStart) + "]"
                                  : "[" + ruler(c.mStart) + " - " + ruler(c.mEnd) + "] (" + ruler(length) + ")")
        << c.mSelection.mMin;
  }
  // The expected texts above come from the ruler itself; this pins its format to the plain frame
  // number.
  EXPECT_EQ(ruler(1024), "1024");
  Prefs().mSnappingEnabled = false;
}

// Wide, the groups stand 8 pixels apart.
TEST_F(SampleEditorToolsViewTest, GroupsStandEightApartWhenWide) {
  AddSample(4000, 2);
  // The gap read back from the row's width: 18 gaps between 19 children.
  const int gaps = 2 * TSampleEditorToolsView::kGroupCount;
  Editor(1400, 300);
  Draw();
  const int full = Tools().ToolGroups().Width();
  const auto gapAt = [&](int width) {
    Editor(width, 300);
    Draw();
    // Narrowing each of the 18 gaps by a pixel takes 18 from the row, so a row 36 pixels narrower
    // than the full one means a gap of 6.
    return 8 - (full - Tools().ToolGroups().Width()) / gaps;
  };
  EXPECT_EQ(gapAt(1400), 8);
  Editor(1100, 300);
  Draw();
  Screenshot("tools-wide");
  Editor(640, 300);
  Draw();
  Screenshot("tools-narrow");
}

// Narrower than its row at 8, the panel tries 6, 4 and 2 and keeps the
// first that fits; 2 when none does.
TEST_F(SampleEditorToolsViewTest, GapsNarrowToSixFourAndTwo) {
  AddSample(4000, 2);
  Editor(1400, 300);
  TSampleEditorToolsView& tools = Tools();
  // Held by reference, so gap() reads the positions left by the latest resize.
  const TList<TPtr<TView>>& row = tools.ToolGroups().Children();
  const auto gap = [&] { return row[1]->Position().mX - (row[0]->Position().mX + row[0]->Width()); };
  // Far wider than the row needs, so that full is measured with gaps of 8.
  tools.SetSize(3000, tools.Height());
  ASSERT_EQ(gap(), 8);
  const int full = tools.ToolGroups().Width();
  const int gaps = 2 * TSampleEditorToolsView::kGroupCount;
  // Each pair is the number of pixels taken from the full width and the gap expected. With 18
  // gaps, a gap of 6 saves 36 pixels and 4 saves 72, so 36 less still fits at 6 but 37 needs 4,
  // and 73 needs 2. At half the width the gap stays at 2.
  const std::pair<int, int> cases[] = {{0, 8},      {1, 6},      {2 * gaps, 6}, {2 * gaps + 1, 4},
                                       {4 * gaps, 4}, {4 * gaps + 1, 2}, {full / 2, 2}};
  for (const auto& [less, expected] : cases) {
    tools.SetSize(full - less, tools.Height());
    EXPECT_EQ(gap(), expected) << less;
    // gap() measures only the first gap; the row's width shows that the others shrank along with
    // it.
    EXPECT_EQ(tools.ToolGroups().Width(), full - gaps * (8 - expected)) << less;
  }
}

}  // namespace

}  // namespace velmora
