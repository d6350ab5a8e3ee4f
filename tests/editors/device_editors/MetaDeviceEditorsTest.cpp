/*
 * Shows the editors of three meta devices, the Hydra, the meta mixer and the XY pad, on real
 * devices in a test window and checks their layout, pixels, undo steps and redraws. A test adds a
 * device through the fixture, shows a view on it, then writes device values or clicks in the view
 * and reads back both sides. Positions and sizes are compared as exact pixel numbers, so a moved
 * view fails at the number it broke. Tests draw a frame before their first click or drag, while
 * the pixel helpers ask for a fresh frame themselves.
 */
#include "editors/device_editors/MetaDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "document/nodes/DocumentNode.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "model/devices/FilterDeviceParameter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

// The node as it saves itself; the document test support runs its own
// foundation, so it stays out of this program.
std::string SavedText(TDocumentNode& node) {
  // The length is passed explicitly, so a zero byte in the saved data cannot end the string early
  // and hide text from a later search.
  TMemoryStream bytes;
  node.SaveToMemory(bytes);
  return std::string(bytes.Data(), size_t(bytes.Size()));
}

// Drops the size, so two rectangles can be compared by place alone.
TPoint PointOf(const TRect& rect) { return TPoint{rect.mX, rect.mY}; }

class MetaDeviceEditorsTest : public DeviceEditorFixture {
 protected:
  // The Hydra's two columns of output rows are wider than the usual room.
  MetaDeviceEditorsTest() {
    // Window and frame get the same size and must stay in step when the room is changed. The
    // redraw test further down also needs this width, since it stands a third view at x 650.
    mpWindow->Impl()->SetClientSize(TSurfaceSize{1200, 300});
    mpFrame->SetSize(1200, 300);
  }
  // The pixel of the last drawn frame.
  TColor PixelAt(int32_t x, int32_t y) {
    // Every call asks for a new draw, so a pixel read after a value change needs no separate Draw
    // first. Without a surface the default colour comes back and the caller's comparison decides.
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    return surface ? surface->Pixel(TPoint{x, y}) : TColor();
  }
};

// ---- Hydra

TEST_F(MetaDeviceEditorsTest, HydraPagesShowRowsArrowsAndWidthsAndClampStoredCounts) {
  // The page count is the stored one clamped to 0..2, so -3 acts as 0 and 7 as 2. The title row
  // takes one of the first column's five places, which leaves four rows on page one and five more
  // on page two: 0, 4 or 9 rows in all.
  struct TCase {
    int mStored;
    int mPages;
    int mRowsShown;
  };
  const TCase cases[] = {{0, 0, 0}, {1, 1, 4}, {2, 2, 9}, {-3, 0, 0}, {7, 2, 9}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mStored);
    THydraDevice* device = Add<THydraDevice>();
    device->mVisiblePages = c.mStored;
    const TPtr<THydraDeviceView> view = Show<THydraDeviceView>(device);
    int shown = 0;
    for (int32_t i = 0; i < THydraDevice::kOutputCount; ++i) {
      EXPECT_EQ(view->OutputRow(i).IsVisible(), i < c.mRowsShown) << i;
      shown += view->OutputRow(i).IsVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, c.mRowsShown);
    const int32_t width = view->BodyColumn().Width();
    // The wider of two needs wins. With rows of 300 pixels, two pages need (300 + 4) * 2 + 4 =
    // 612; with no page that term is only 4, so the input slider sets the width.
    EXPECT_EQ(width, std::max(view->InputSlider().Width() + 8,
                              (view->OutputRow(0).Width() + 4) * c.mPages + 4));
    EXPECT_EQ(view->LeftArrow().IsVisible(), c.mPages > 0);
    EXPECT_EQ(view->RightArrow().IsVisible(), c.mPages < 2);
    // The arrows stand directly right of the body. One arrow adds 17 pixels to the view; two stand
    // 13 apart and add 13 + 17 = 30. When only one is visible it takes the first place, whichever
    // it is.
    if (c.mPages == 0) {
      EXPECT_EQ(view->RightArrow().Position(), (TPoint{width, 100}));
      EXPECT_EQ(view->Width(), width + 17);
    } else if (c.mPages == 1) {
      EXPECT_EQ(view->LeftArrow().Position(), (TPoint{width, 100}));
      EXPECT_EQ(view->RightArrow().Position(), (TPoint{width + 13, 100}));
      EXPECT_EQ(view->Width(), width + 30);
    } else {
      EXPECT_EQ(view->LeftArrow().Position(), (TPoint{width, 100}));
      EXPECT_EQ(view->Width(), width + 17);
    }
    EXPECT_EQ(view->LeftArrow().Size(), (TSurfaceSize{14, 18}));
    // The layout never writes the stored count back.
    EXPECT_EQ(device->mVisiblePages.Value(), c.mStored);
    // Only counts that need no clamping take a picture; -3 and 7 would otherwise use the names of
    // pages 0 and 2 a second time.
    if (c.mStored == c.mPages) {
      Screenshot("hydra-pages-" + std::to_string(c.mPages));
    }
    // The view leaves the frame before the next case shows its own, so the cases do not pile up in
    // one frame.
    mpFrame->RemoveChild(view.Get());
  }
}

// Relies on the title row being the body column's first child and on the order of its children:
// index 1 is checked by size alone, and 2 to 4 are the labels. A new child in that row shifts
// these indexes.
TEST_F(MetaDeviceEditorsTest, HydraTitleRowAndOutputRowsStandInFiveRowColumns) {
  THydraDevice* device = Add<THydraDevice>();
  device->mVisiblePages = 2;
  const TPtr<THydraDeviceView> view = Show<THydraDeviceView>(device);
  const TView& title = *view->BodyColumn().Children()[0];
  ASSERT_EQ(title.Children().Count(), 5);
  EXPECT_EQ(view->InputSlider().NameWidth(), 40);
  EXPECT_EQ(title.Children()[1]->Size(), (TSurfaceSize{22, 4}));
  const char* const labels[] = {"Min", "Max", "Scaling"};
  const int32_t widths[] = {110, 110, 48};
  for (int32_t i = 0; i < 3; ++i) {
    // A cast to a reference throws when the child is not a text view, so a wrong child order ends
    // the test here instead of reading a null pointer.
    const auto& label = dynamic_cast<const TTextView&>(*title.Children()[i + 2]);
    EXPECT_EQ(Utf8(label.FullText()), labels[i]);
    EXPECT_EQ(label.Size(), (TSurfaceSize{widths[i], 18}));
  }
  // Links 0..3 under the title in the first column, 4..8 in the second.
  EXPECT_EQ(view->OutputRow(3).Position().mX, view->OutputRow(0).Position().mX);
  EXPECT_GT(view->OutputRow(4).Position().mX, view->OutputRow(3).Position().mX);
  EXPECT_EQ(view->OutputRow(4).Position().mY, title.Position().mY);
  EXPECT_EQ(view->OutputRow(8).Position().mX, view->OutputRow(4).Position().mX);
  // Row 8 is the fifth in its column. Counted from 0, its top is 4 * 18 = 72 and its bottom 72 +
  // 18 = 90, so the rows leave no gaps.
  EXPECT_EQ(view->OutputRow(8).Position().mY + 18, 90);
}

// The count runs 1, 2, back to 1 by undo, then 2, 1, 0 and 1, which reaches both ends where an
// arrow disappears. The later numbers all build on the starting count of 1, hence the ASSERT on
// it.
TEST_F(MetaDeviceEditorsTest, HydraArrowsStepThePagesAsUndoSteps) {
  THydraDevice* device = Add<THydraDevice>();
  const TPtr<THydraDeviceView> view = Show<THydraDeviceView>(device);
  ASSERT_EQ(device->mVisiblePages.Value(), 1);
  Draw();
  EXPECT_FALSE(Gesture([&] { ClickCentre(view->RightArrow()); }).empty());
  EXPECT_EQ(device->mVisiblePages.Value(), 2);
  EXPECT_FALSE(view->RightArrow().IsVisible());
  EXPECT_TRUE(view->OutputRow(8).IsVisible());
  // Undo brings the layout back with the count.
  Document().Undo();
  EXPECT_EQ(device->mVisiblePages.Value(), 1);
  EXPECT_FALSE(view->OutputRow(4).IsVisible());
  EXPECT_TRUE(view->RightArrow().IsVisible());
  Draw();
  // This click goes from 1 up to 2 again, so the two left clicks that follow end at 0.
  ClickCentre(view->RightArrow());
  Draw();
  ClickCentre(view->LeftArrow());
  ClickCentre(view->LeftArrow());
  EXPECT_EQ(device->mVisiblePages.Value(), 0);
  EXPECT_FALSE(view->LeftArrow().IsVisible());
  Draw();
  ClickCentre(view->RightArrow());
  EXPECT_EQ(device->mVisiblePages.Value(), 1);
}

// ---- meta mixer

TEST_F(MetaDeviceEditorsTest, MetaMixerStandsInputsWeightsGraphAndRangeTitles) {
  TMetaMixerDevice* device = Add<TMetaMixerDevice>();
  const TPtr<TMetaMixerDeviceView> view = Show<TMetaMixerDeviceView>(device);
  Screenshot("meta-mixer");
  TMetaMixerWeightGraphView* graph = nullptr;
  std::vector<const TTextView*> titles;
  std::vector<const TFilterDeviceSlider*> inputs;
  // Walks the view tree with an explicit stack. Sliders are not descended into, and only those
  // whose parameter name starts with "Input" are kept. Titles are taken from the body's direct
  // children alone, in one pass over them, so they keep child order; the checks by index below
  // depend on that.
  std::vector<const TView*> stack{view->BodyView()};
  while (!stack.empty()) {
    const TView* at = stack.back();
    stack.pop_back();
    for (const TPtr<TView>& child : at->Children()) {
      if (auto* found = dynamic_cast<TMetaMixerWeightGraphView*>(child.Get())) graph = found;
      if (auto* slider = dynamic_cast<const TFilterDeviceSlider*>(child.Get())) {
        if (slider->Parameter()->Name().StartsWith(TString(u"Input"))) inputs.push_back(slider);
        continue;
      }
      if (at == view->BodyView()) {
        if (auto* text = dynamic_cast<const TTextView*>(child.Get())) titles.push_back(text);
      }
      stack.push_back(child.Get());
    }
  }
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->Size(), (TSurfaceSize{115, 51}));
  EXPECT_EQ(Utf8(graph->ToolTipText()),
            "Output = A*WeightA + B*WeightB + C*WeightC) / (WeightA + WeightB + WeightC).");
  ASSERT_EQ(inputs.size(), 3u);
  for (const TFilterDeviceSlider* input : inputs) {
    EXPECT_GE(input->NameWidth(), 40);
    // The first turn compares a slider with itself; the other two prove that all three share one
    // name width.
    EXPECT_EQ(input->NameWidth(), inputs[0]->NameWidth());
    EXPECT_EQ(Utf8(input->ToolTipText()),
              "Connect the outputs of other Meta Devices to these inputs, then mix them together "
              "using the Weight controls.");
  }
  // The titles stand 18 pixels over link 0's boxes.
  ASSERT_EQ(titles.size(), 3u);
  const TRect minBox = view->MinValueBox(0)->AbsoluteRect();
  const TRect maxBox = view->MaxValueBox(0)->AbsoluteRect();
  // The first two titles start at the left edge of their boxes. "Scaling" is measured from the
  // right edge of the max box instead: a box at x 200 that is 50 wide puts the title at 200 + 50 +
  // 17 = 267.
  const struct {
    const char* mText;
    int32_t mX;
    int32_t mY;
  } expected[] = {{"Min", minBox.mX, minBox.mY - 18},
                  {"Max", maxBox.mX, maxBox.mY - 18},
                  {"Scaling", maxBox.mX + maxBox.mWidth + 17, maxBox.mY - 18}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Utf8(titles[i]->FullText()), expected[i].mText);
    EXPECT_EQ(titles[i]->AbsoluteRect().mX, expected[i].mX);
    EXPECT_EQ(titles[i]->AbsoluteRect().mY, expected[i].mY);
  }
  // The graph follows the weights.
  device->mpWeightB->SetValue(0.0f);
  // The graph was found before the write and shows the new weight without being rebuilt. A still
  // has its starting value of 0.5.
  EXPECT_EQ(graph->WeightB(), 0.0f);
  EXPECT_EQ(graph->WeightA(), 0.5f);
}

// The weight graph alone, 115 x 51 at (20, 20), inner rectangle from (21, 21)
// 113 x 49.
class WeightGraphTest : public MetaDeviceEditorsTest {
 protected:
  // The graph stands here without the mixer's editor around it, so the pixel numbers in these
  // tests depend only on the rectangle given to Place.
  WeightGraphTest() {
    mpDevice = Add<TMetaMixerDevice>();
    mpGraph = new TMetaMixerWeightGraphView(mpDevice);
    Place(mpGraph, TRect{20, 20, 115, 51});
    mViews.push_back(mpGraph);
  }
  // The weights need not add up to 1; the tests pass sets that sum to 0, 1 and 1.75.
  void SetWeights(float a, float b, float c) {
    mpDevice->mpWeightA->SetValue(a);
    mpDevice->mpWeightB->SetValue(b);
    mpDevice->mpWeightC->SetValue(c);
  }
  static TColor Skin(int index) {
    return TSkinColors::Instance()->AutomationColor(index).Value();
  }
  // Whether the font colour shows between the columns.
  bool HasTextBetween(int32_t from, int32_t to) {
    // The column range is half open, and rows 22 to 68 leave out the first and last inner rows.
    // Only an exact match with the font colour counts, so a blended glyph edge is not taken for
    // text.
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    const TColor font = MainThemeColor(TSkinColors::kMainFont);
    for (int32_t x = from; x < to; ++x) {
      for (int32_t y = 22; y < 69; ++y) {
        if (surface->Pixel(TPoint{x, y}) == font) return true;
      }
    }
    return false;
  }
  // The first and last columns of the inner rectangle that show the font
  // colour; -1 for none.
  std::pair<int32_t, int32_t> TextColumns() {
    // Columns are scanned from left to right, so the first hit fixes the start and each later hit
    // moves the end. Without text both stay -1, which fails the lower bound in the caller.
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    const TColor font = MainThemeColor(TSkinColors::kMainFont);
    std::pair<int32_t, int32_t> columns{-1, -1};
    for (int32_t x = 21; x < 134; ++x) {
      for (int32_t y = 22; y < 69; ++y) {
        if (surface->Pixel(TPoint{x, y}) != font) continue;
        if (columns.first < 0) columns.first = x;
        columns.second = x;
      }
    }
    return columns;
  }

  TMetaMixerDevice* mpDevice;
  TPtr<TMetaMixerWeightGraphView> mpGraph;
};

TEST_F(WeightGraphTest, AllWeightsZeroDrawNoOutputOnAQuarterMix) {
  SetWeights(0.0f, 0.0f, 0.0f);
  Screenshot("weight-graph-no-output");
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor fill = Skin(TSkinColors::kAutomationLineFill);
  // Three parts background and one part fill, divided in whole numbers: a background of 40 and a
  // fill of 200 give (120 + 200) * 64 / 256 = 80. The remainder is cut off, not rounded, and the
  // pixel must match exactly.
  const TColor quarter((3 * back.mRed + fill.mRed) * 64 / 256,
                       (3 * back.mGreen + fill.mGreen) * 64 / 256,
                       (3 * back.mBlue + fill.mBlue) * 64 / 256);
  // The three samples are the outer border, the first inner column, which is the segment's edge,
  // and a point low on the left that the centred text does not reach.
  EXPECT_EQ(PixelAt(20, 20), back);
  EXPECT_EQ(PixelAt(21, 40), Skin(TSkinColors::kAutomationLineEdge));
  EXPECT_EQ(PixelAt(24, 66), quarter);
  // "No output" centred on the inner rectangle.
  const int32_t width = TextWidthInRole(TString(u"No output"), TFontRole::kStandard);
  // 113 / 2 is cut to 56, so a text 50 wide starts at 21 + 56 - 25 = 52. Painted glyphs can be
  // narrower than the measured width, so the painted columns need only lie within it and span more
  // than three quarters of it, here 37.
  const int32_t x = 21 + 113 / 2 - width / 2;
  const auto [first, last] = TextColumns();
  EXPECT_GE(first, x);
  EXPECT_LE(last, x + width);
  EXPECT_GT(last - first, width * 3 / 4);
}

TEST_F(WeightGraphTest, SegmentsStartWithTheFirstNonZeroWeightAndShowLettersThatFit) {
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor edge = Skin(TSkinColors::kAutomationLineEdge);
  const TColor fill = Skin(TSkinColors::kAutomationLineFill);
  // Equal parts this time: 40 and 200 give (40 + 200) * 128 / 256 = 120.
  const TColor half((back.mRed + fill.mRed) * 128 / 256, (back.mGreen + fill.mGreen) * 128 / 256,
                    (back.mBlue + fill.mBlue) * 128 / 256);
  // A = 0: B's single edge at the inner left, then B and C share 113.
  SetWeights(0.0f, 0.5f, 0.5f);
  Screenshot("weight-graph-b-and-c");
  const int32_t left = 21;
  // The leading factor is one over the sum of the weights. 0.5 * 113 = 56.5 is cut to 56, so B
  // covers columns 21 to 76, column 77 is a gap in the background colour, and C starts with its
  // own edge at 78.
  const int32_t d = int32_t((1.0f / 1.0f) * 0.5f * 113.0f);
  EXPECT_EQ(PixelAt(left, 40), edge);
  EXPECT_EQ(PixelAt(left + 1, 66), half);
  EXPECT_EQ(PixelAt(left + d - 1, 40), edge);
  EXPECT_EQ(PixelAt(left + d, 40), back);
  EXPECT_EQ(PixelAt(left + d + 1, 40), edge);
  EXPECT_EQ(PixelAt(left + d + 2, 66), half);
  EXPECT_TRUE(HasTextBetween(left + 2, left + d - 1));
  EXPECT_TRUE(HasTextBetween(left + d + 2, left + 2 * d));

  // A sliver of a segment has no letter; the others keep theirs.
  SetWeights(0.02f, 0.49f, 0.49f);
  Screenshot("weight-graph-sliver");
  // 0.02 * 113 = 2.26 is cut to 2, so A covers columns 21 and 22 and the gap falls on 23. The
  // ASSERT guards the columns computed from it below.
  const int32_t sliver = int32_t((1.0f / 1.0f) * 0.02f * 113.0f);
  ASSERT_EQ(sliver, 2);
  EXPECT_FALSE(HasTextBetween(left, left + sliver));
  EXPECT_EQ(PixelAt(left + sliver, 40), back);
  // Columns 25 to 70 lie inside B's segment, which is about 55 wide, so this finds B's letter; C's
  // is not looked for.
  EXPECT_TRUE(HasTextBetween(left + sliver + 2, left + 50));

  // These weights sum to 1.75, so they have to be scaled to fit the width. Only a picture is
  // taken; no pixel is asserted.
  SetWeights(1.0f, 0.5f, 0.25f);
  Screenshot("weight-graph-three");
}

// ---- XY pad

class XYPadDeviceViewTest : public MetaDeviceEditorsTest {
 protected:
  // Base classes are constructed before members, so Add can already be called in this initializer.
  // GoogleTest builds a new fixture for each test, which gives each one a device of its own.
  TXYPadDevice* mpDevice = Add<TXYPadDevice>();
};

// The second device is first shown to start expanded, so its collapsed state after loading can
// only have come from the saved bytes.
TEST_F(XYPadDeviceViewTest, ASongSavedCollapsedOpensCollapsed) {
  mpDevice->mSlidersVisible = false;
  TMemoryStream bytes;
  mpDevice->SaveToMemory(bytes);
  TXYPadDevice* loaded = Add<TXYPadDevice>();
  ASSERT_TRUE(loaded->mSlidersVisible.Value());
  loaded->LoadFromMemory(bytes);
  ASSERT_FALSE(loaded->mSlidersVisible.Value());
  const TPtr<TXYPadDeviceView> view = Show<TXYPadDeviceView>(loaded);
  Screenshot("xy-pad-collapsed");
  EXPECT_EQ(view->Pad().Size(), (TSurfaceSize{90, 90}));
  // The pad sits 2 pixels inside its row, so its offset from the body is 18 + 2 = 20.
  EXPECT_EQ(view->Pad().AbsoluteRect().mX - view->BodyView()->AbsoluteRect().mX,
            view->PadRow().Position().mX + 2);
  EXPECT_EQ(view->PadRow().Position(), (TPoint{18, 26}));
  EXPECT_EQ(view->ExpandArrow().Position(), (TPoint{4, 100}));
  EXPECT_TRUE(view->ExpandArrow().IsVisible());
  // The casts give the list one element type, which a braced list in a range loop needs in order
  // to compile.
  for (const TView* setup :
       {static_cast<const TView*>(&view->SetupColumn()), static_cast<const TView*>(&view->AutoResetPair()),
        static_cast<const TView*>(&view->SnapBackXBox()), static_cast<const TView*>(&view->SnapBackYBox()),
        static_cast<const TView*>(&view->CollapseArrow())}) {
    EXPECT_FALSE(setup->IsVisible());
  }
  // Nothing cut: the frame ends 4 pixels past the pad row.
  EXPECT_EQ(view->Width(), 18 + view->PadRow().Width() + 4);
}

// The set-up column's width is measured, not assumed: the pad row starts 8 pixels past it, and the
// view ends 4 pixels past the pad row, which makes the 12 in the width.
TEST_F(XYPadDeviceViewTest, ExpandedLaysOutTheSetupAndTheArrowsSwitchLayouts) {
  const TPtr<TXYPadDeviceView> view = Show<TXYPadDeviceView>(mpDevice);
  Screenshot("xy-pad-expanded");
  EXPECT_EQ(view->Pad().Size(), (TSurfaceSize{110, 110}));
  const int32_t setup = view->SetupColumn().Width();
  EXPECT_EQ(view->PadRow().Position(), (TPoint{setup + 8, 4}));
  EXPECT_EQ(view->Width(), view->PadRow().Width() + setup + 12);
  EXPECT_EQ(view->CollapseArrow().Position(), (TPoint{setup - 6, 98}));
  EXPECT_FALSE(view->ExpandArrow().IsVisible());
  // The lower edge of the set-up column, counted from its top at 26. The auto-reset pair and both
  // boxes are 18 high and rest on it.
  const int32_t bottom = 26 + view->SetupColumn().Height();
  EXPECT_EQ(view->AutoResetPair().Position(), (TPoint{115, bottom - 18}));
  EXPECT_EQ(view->SnapBackXBox().Position(),
            (TPoint{view->AutoResetPair().Width() + 120, bottom - 18}));
  EXPECT_EQ(view->SnapBackYBox().Position(),
            (TPoint{view->AutoResetPair().Width() + 160, bottom - 18}));
  // The boxes stay inside the setup column.
  EXPECT_LE(view->SnapBackYBox().Position().mX + 40, view->SetupColumn().Width());
  EXPECT_EQ(view->SnapBackXBox().Size(), (TSurfaceSize{40, 18}));
  EXPECT_EQ(Utf8(view->SnapBackXBox().Text()), "0.500");
  Draw();
  // A non-empty result from Gesture means that the click was recorded as a change.
  EXPECT_FALSE(Gesture([&] { ClickCentre(view->CollapseArrow()); }).empty());
  EXPECT_FALSE(mpDevice->mSlidersVisible.Value());
  EXPECT_EQ(view->PadRow().Position(), (TPoint{18, 26}));
  Draw();
  ClickCentre(view->ExpandArrow());
  EXPECT_TRUE(mpDevice->mSlidersVisible.Value());
  EXPECT_EQ(view->Pad().Size(), (TSurfaceSize{110, 110}));
}

// Starts the pad at (0.1, 0.9), away from the snap-back values, so that a jump to them shows up on
// both axes.
TEST_F(XYPadDeviceViewTest, AutoResetMovesThePadToTheSnapBackValuesOnlyWhileOn) {
  const TPtr<TXYPadDeviceView> view = Show<TXYPadDeviceView>(mpDevice);
  mpDevice->mpValueX->SetValue(0.1f);
  mpDevice->mpValueY->SetValue(0.9f);
  // Off: a snap-back change leaves the pad alone.
  mpDevice->mResetSnapBackValueX = 0.25f;
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.1f);
  mpDevice->mResetSnapBackValueX = 0.5f;
  // On: at once to (0.5, 0.5) in "X-Axis" and "Y-Axis".
  ASSERT_EQ(Utf8(mpDevice->mpValueX->Name()), "X-Axis");
  ASSERT_EQ(Utf8(mpDevice->mpValueY->Name()), "Y-Axis");
  // Writing the flag is enough to move the pad, with no mouse involved. X was put back to 0.5
  // above so that both axes have the same target.
  mpDevice->mResetOnRelease = true;
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.5f);
  EXPECT_FLOAT_EQ(mpDevice->mpValueY->Value(), 0.5f);
  EXPECT_FLOAT_EQ(view->Pad().XValue(), 0.5f);
  mpDevice->mResetSnapBackValueY = 0.75f;
  EXPECT_FLOAT_EQ(mpDevice->mpValueY->Value(), 0.75f);
  // A drag released snaps back.
  Draw();
  const TRect pad = view->Pad().AbsoluteRect();
  // The drag ends 20 pixels into the pad, near 20 / 110 = 0.18, so the check for less than 0.3
  // proves that the value followed the mouse before the release sent it back to 0.5.
  Mouse(pad.mX + 10, pad.mY + 10, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(pad.mX + 20, pad.mY + 20, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_LT(mpDevice->mpValueX->Value(), 0.3f);
  Mouse(pad.mX + 20, pad.mY + 20, kMouseLeftUp, 0);
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.5f);
  EXPECT_FLOAT_EQ(mpDevice->mpValueY->Value(), 0.75f);
  // Off again: neither a change nor a release moves it.
  mpDevice->mResetOnRelease = false;
  // The new snap-back value differs from the current 0.5, so a pad that still followed it would
  // show.
  mpDevice->mResetSnapBackValueX = 0.0f;
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.5f);
}

// The flag and the off-target values are set before the editor exists, and the history is cleared
// after them. What CanUndo reports from here on therefore comes from the editor.
TEST_F(XYPadDeviceViewTest, OpeningTheEditorOrUndoingASnapBackChangeWritesNothingOfItsOwn) {
  mpDevice->mResetOnRelease = true;
  mpDevice->mpValueX->SetValue(0.1f);
  mpDevice->mpValueY->SetValue(0.9f);
  Document().ClearUndoHistory();
  TPtr<TXYPadDeviceView> view;
  // The view is created inside the gesture, so a write made while it opens would appear in the
  // result.
  EXPECT_EQ(Gesture([&] { view = Show<TXYPadDeviceView>(mpDevice); }), "");
  EXPECT_FALSE(Document().CanUndo());
  EXPECT_TRUE(view->Pad().IsAutoReset());
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.1f);
  EXPECT_FLOAT_EQ(mpDevice->mpValueY->Value(), 0.9f);

  // A snap-back change while on moves the pad in the same step; undo and
  // redo restore both without the pad writing during the restore.
  Gesture([&] { mpDevice->mResetSnapBackValueX = 0.25f; });
  // The value jumps from 0.1 to the new snap-back value, which gives the undo two things to
  // restore.
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.25f);
  Document().Undo();
  EXPECT_FLOAT_EQ(mpDevice->mResetSnapBackValueX.Value(), 0.5f);
  // The value must be 0.1 here. A pad that answered the restored snap-back value would have
  // written 0.5 instead.
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.1f);
  // One undo empties the history, so both writes were a single step and the restore added none.
  EXPECT_FALSE(Document().CanUndo());
  Document().Redo();
  EXPECT_FLOAT_EQ(mpDevice->mpValueX->Value(), 0.25f);
  EXPECT_FALSE(Document().CanRedo());
}

// Both range columns share one place. The X column's place and the view's width are noted before
// the click, to be compared with the Y column's after it.
TEST_F(XYPadDeviceViewTest, TheAxisSwitchSwapsTheRangeColumnsInPlace) {
  const TPtr<TXYPadDeviceView> view = Show<TXYPadDeviceView>(mpDevice);
  EXPECT_TRUE(view->XRangeColumn().IsVisible());
  EXPECT_FALSE(view->YRangeColumn().IsVisible());
  EXPECT_EQ(view->AxisSwitch().Size(), (TSurfaceSize{233, 16}));
  const TPoint place = PointOf(view->XRangeColumn().AbsoluteRect());
  const int32_t width = view->Width();
  Draw();
  ClickCentre(view->AxisSwitch().OffButton());
  EXPECT_FALSE(mpDevice->mShowsXSetup.Value());
  EXPECT_FALSE(view->XRangeColumn().IsVisible());
  EXPECT_TRUE(view->YRangeColumn().IsVisible());
  EXPECT_EQ(PointOf(view->YRangeColumn().AbsoluteRect()), place);
  EXPECT_EQ(view->Width(), width);
  // The flag is now off its starting value, so the search below also covers a save that would
  // write changed values only.
  Screenshot("xy-pad-y-axis");
  // The axis choice is not saved.
  EXPECT_EQ(SavedText(*mpDevice).find("ShowsXSetup"), std::string::npos);
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

// A link's range-converters bang redraws the range controls (the Hydra's
// of all its links) and nothing else.
TEST_F(MetaDeviceEditorsTest, RangeConverterBangsRedrawTheLinksRangeControlsOnly) {
  // All three views are shown at once and set apart, so a redraw that spills into another device's
  // view falls outside the rectangles allowed for the case.
  THydraDevice* hydra = Add<THydraDevice>();
  hydra->mVisiblePages = 2;
  TMetaMixerDevice* mixer = Add<TMetaMixerDevice>();
  TXYPadDevice* pad = Add<TXYPadDevice>();
  const TPtr<THydraDeviceView> hydraView = Show<THydraDeviceView>(hydra);
  const TPtr<TMetaMixerDeviceView> mixerView = Show<TMetaMixerDeviceView>(mixer);
  mixerView->SetPosition(10, 140);
  const TPtr<TXYPadDeviceView> padView = Show<TXYPadDeviceView>(pad);
  padView->SetPosition(650, 140);
  // The last member lists the controls that may be redrawn. For the Hydra these are the boxes of
  // all its links although only link 4 is notified; the other two devices list just the notified
  // link's pair.
  struct TCase {
    const char* mName;
    TMetaDevice* mpDevice;
    int mLink;
    std::vector<const TView*> mRedrawn;
  };
  std::vector<const TView*> hydraBoxes;
  for (int32_t i = 0; i < THydraDevice::kOutputCount; ++i) {
    hydraBoxes.push_back(hydraView->MinValueBox(i));
    hydraBoxes.push_back(hydraView->MaxValueBox(i));
  }
  const TCase cases[] = {
      {"hydra 4", hydra, 4, hydraBoxes},
      {"mixer", mixer, 0, {mixerView->MinValueBox(0), mixerView->MaxValueBox(0)}},
      {"pad y", pad, 1, {padView->LinkMinSlider(1), padView->LinkMaxSlider(1)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Link 1's sliders belong to the Y axis, whose column is hidden until the switch is set. It is
    // set before the measured call, not within it.
    if (c.mpDevice == pad) pad->mShowsXSetup = false;
    const std::vector<TRect> dirty =
        DirtyAfter([&] { c.mpDevice->Link(c.mLink).RangeConvertersChangedBang().NotifyChange(); });
    Draw();
    EXPECT_FALSE(dirty.empty());
    // Each dirty rectangle must lie wholly inside one listed control, so a single rectangle
    // spanning two boxes fails. That every listed control is redrawn is not demanded.
    for (const TRect& rect : dirty) {
      bool inside = false;
      for (const TView* view : c.mRedrawn) {
        inside = inside || RectContainsRect(view->AbsoluteRect(), rect);
      }
      EXPECT_TRUE(inside) << rect.mX << "," << rect.mY << " " << rect.mWidth << "x"
                          << rect.mHeight;
    }
  }
}

}  // namespace

}  // namespace velmora
