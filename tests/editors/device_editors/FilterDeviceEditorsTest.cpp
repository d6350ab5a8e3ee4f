/*
 * Checks the analog and digital filter editors: their layout, the model, type and oversampling
 * choosers, which sliders show, the response graph and undo. A typical test adds a device through
 * the fixture, shows its view, then changes the device's values or sends mouse input and reads the
 * outcome from the other side. PartsOf finds the inner views by type and child position, so a
 * changed child order breaks these tests even when the screen looks the same. Some results are
 * read straight after a value is set and others after a Draw, and that difference is part of what
 * is checked.
 */
#include "editors/device_editors/FilterDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceResponseViews.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;
using DeviceEditorTest::PressedButton;
using VelmoraTest::Utf8;

class FilterDeviceEditorsTest : public DeviceEditorFixture {};

// The parts of a filter view: its body rack, the model row's children
// (label, model chooser, type buttons, indicator) and the side column.
struct TFilterParts {
  // These are borrowed pointers into the view's tree and are good only while that view lives. They
  // stay null when PartsOf finds no matching child.
  TColumnRack* mpRack = nullptr;
  TView* mpModelRow = nullptr;
  TDynamicColumnLayoutView* mpSide = nullptr;

  // The cast is to a reference, so a child of another type at this place throws std::bad_cast
  // instead of giving a null pointer.
  TPopUpMenu& ModelPopUp() const { return dynamic_cast<TPopUpMenu&>(*mpModelRow->Children()[1]); }
  // Goes two levels down: the side column's first child is a row, and the chooser is that row's
  // second child. The graph is the column's second child.
  TPopUpMenu& OversamplingPopUp() const {
    return dynamic_cast<TPopUpMenu&>(*mpSide->Children()[0]->Children()[1]);
  }
  TFilterResponseView& Graph() const {
    return dynamic_cast<TFilterResponseView&>(*mpSide->Children()[1]);
  }
};

// Looks at the body's direct children only; if two had the same type, the later one would win. The
// accessors of TFilterParts dereference the pointers unchecked, so a caller unsure of the layout
// has to test them for null first.
TFilterParts PartsOf(const TFilterDeviceView& view) {
  TFilterParts parts;
  for (const TPtr<TView>& child : view.BodyView()->Children()) {
    if (auto* rack = dynamic_cast<TColumnRack*>(child.Get())) parts.mpRack = rack;
    if (auto* side = dynamic_cast<TDynamicColumnLayoutView*>(child.Get())) parts.mpSide = side;
  }
  // The model row is the rack's first child, above the sliders. Without a rack it stays null.
  if (parts.mpRack) parts.mpModelRow = parts.mpRack->Children()[0].Get();
  return parts;
}

// The rack's visible sliders by their parameters' names.
std::vector<std::string> ShownSliders(const TColumnRack& rack) {
  std::vector<std::string> names;
  for (const TPtr<TView>& child : rack.Children()) {
    // The rack also holds children that are not sliders, such as the model row. The pointer cast
    // yields null for them and they are skipped.
    auto* slider = dynamic_cast<TFilterDeviceSlider*>(child.Get());
    // Reads the parameter's Name(), not the slider's label, so a changed display name does not
    // alter this list. The order is the rack's child order, which the expected lists rely on.
    if (slider && slider->IsVisible()) names.push_back(Utf8(slider->Parameter()->Name()));
  }
  return names;
}

TEST_F(FilterDeviceEditorsTest, FramesAreBodyRackAndSideColumnWithTheToolTips) {
  TAnalogFilterDevice* analog = Add<TAnalogFilterDevice>();
  TDigitalFilterDevice* digital = Add<TDigitalFilterDevice>();
  const TPtr<TAnalogFilterDeviceView> analogView =
      Show<TAnalogFilterDeviceView>(analog);
  const TPtr<TDigitalFilterDeviceView> digitalView = Show<TDigitalFilterDeviceView>(digital);
  digitalView->SetPosition(10, 150);
  Screenshot("filters");
  struct TCase {
    TFilterDeviceView* mpView;
    int32_t mModelWidth;
    int32_t mTypeWidth;
    std::string mModelTip;
    std::string mTypeTip;
  };
  const TCase cases[] = {
      {analogView.Get(), 95, 69,
       "Set filter model:\n- ['K-35'] 2-pole 12dB LP, 6dB HP filter with an extra pole in the "
       "feedback path\n- ['Moog'] 4-pole 24dB (4P) or 12dB (2P) transistor ladder filter\n- "
       "['Diode'] 4-pole 24dB LP diode ladder filter with HP filtered feedback path",
       "Select filter model's type (LowPass, BandPass or HighPass)."},
      {digitalView.Get(), 126, 92,
       "- [Biquad]: a standard, precise and fast 2-pole (biquad) filter\n- [Butterworth 4n]: a "
       "4th order Butterworth filter\n- [Butterworth 8n]: a 8th order Butterworth filter\n- "
       "[Chebyshev 4n]: a 4th order ChebyshevI filter with customizable ripple\n- [Chebyshev "
       "8n]: a 8th order ChebyshevI filter with customizable ripple\n",
       ""},
  };
  // The same checks run for both editors; only the widths of the model chooser and type buttons
  // and the two tool tips differ between the cases.
  for (const TCase& c : cases) {
    const TFilterParts parts = PartsOf(*c.mpView);
    // Both pointers are asserted before any accessor is used, so a missing part ends the test here
    // and not in a null dereference.
    ASSERT_NE(parts.mpRack, nullptr);
    ASSERT_NE(parts.mpSide, nullptr);
    const int32_t body = parts.mpRack->Width();
    const int32_t side = parts.mpSide->Width();
    SCOPED_TRACE(body);
    EXPECT_EQ(parts.mpRack->Position(), (TPoint{0, 26}));
    EXPECT_EQ(parts.mpSide->Position(), (TPoint{body, 4}));
    // With the side column at 144 the frame is the body's width plus 148, and the header is the
    // body's width minus 82.
    EXPECT_EQ(c.mpView->Width(), body + side + 4);
    EXPECT_EQ(c.mpView->Header()->Width(), body - side + 62);
    EXPECT_EQ(parts.Graph().Size(), (TSurfaceSize{144, 90}));
    EXPECT_EQ(side, 144);
    // label 60, chooser, type buttons, the 12-pixel indicator with margin 2
    const std::vector<TPtr<TView>> row(parts.mpModelRow->Children().begin(),
                                       parts.mpModelRow->Children().end());
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0]->Size(), (TSurfaceSize{60, 18}));
    EXPECT_EQ(row[1]->Size(), (TSurfaceSize{c.mModelWidth, 18}));
    EXPECT_EQ(row[2]->Size(), (TSurfaceSize{c.mTypeWidth, 18}));
    // The margin counts on both sides: 12 + 2 + 2 = 16.
    EXPECT_EQ(row[3]->Size(), (TSurfaceSize{16, 16}));
    // The row adds no spacing of its own: 60 + 95 + 69 + 16 = 240 for the analog view and 60 + 126
    // + 92 + 16 = 294 for the digital one.
    EXPECT_EQ(parts.mpModelRow->Width(), 60 + c.mModelWidth + c.mTypeWidth + 16);
    EXPECT_EQ(Utf8(row[1]->ToolTipText()), c.mModelTip);
    EXPECT_EQ(Utf8(row[2]->ToolTipText()), c.mTypeTip);
    EXPECT_EQ(Utf8(parts.OversamplingPopUp().ToolTipText()),
              "Set oversampling ratio. Oversampling can be useful to stabilize the filter at "
              "high frequencies, and reduces possible alias introduced by saturation.\nNote that "
              "an oversampling factor of x also requires x times more CPU time.");
  }
  EXPECT_EQ(ShownSliders(*PartsOf(*analogView).mpRack),
            (std::vector<std::string>{"Cutoff", "Resonance", "Inertia", "Drive"}));
}

TEST_F(FilterDeviceEditorsTest, DiodeModelPressesLowPassAndRefusesTheOtherTypes) {
  TAnalogFilterDevice* device = Add<TAnalogFilterDevice>();
  const TPtr<TAnalogFilterDeviceView> view = Show<TAnalogFilterDeviceView>(device);
  TSwitchButtonField<int>& buttons = view->TypeButtons();
  // Draws first, so that the buttons are read as painted. Returns the highest index that looks
  // pressed, or -1 when none does.
  auto pressed = [&] {
    Draw();
    int found = -1;
    for (int32_t i = 0; i < buttons.ButtonCount(); ++i) {
      if (buttons.ButtonAt(i)->RestState() == TSkin::kButtonLookDown) found = i;
    }
    return found;
  };
  struct TCase {
    int mModel;
    float mType;
    int mPressed;
    bool mOthersEnabled;
  };
  // Model 3 shows button 0 whatever type is stored and disables the other two. Other models press
  // the button nearest to the type: 1.5 goes to 2, 0.49 to 0, and 3.0 lies past the buttons and
  // presses none.
  for (const TCase& c : {TCase{0, 2.0f, 2, true}, TCase{3, 2.0f, 0, false},
                         TCase{3, 1.0f, 0, false}, TCase{2, 1.0f, 1, true},
                         TCase{1, 1.5f, 2, true}, TCase{1, 0.49f, 0, true},
                         TCase{1, 3.0f, -1, true},
                         // a model beyond the names is any other model
                         TCase{7, 1.0f, 1, true}}) {
    // The trace number packs both inputs: model 3 with type 2.0 reads 32.
    SCOPED_TRACE(c.mModel * 10 + c.mType);
    // All cases share one device, so each starts from the state the previous one left. The case
    // {2, 1.0} follows two with model 3 and thereby shows that the disabled buttons are enabled
    // again.
    device->mpType->SetValue(c.mType);
    device->mModel.SetValue(c.mModel);
    EXPECT_EQ(pressed(), c.mPressed);
    const int32_t entry = PartsOf(*view).ModelPopUp().SelectedIndex();
    // Compares two truths: the pop-up has a valid entry exactly when the model is one of the four
    // named ones. Model 7 must leave the index outside 0 to 3.
    EXPECT_EQ(entry >= 0 && entry < 4, c.mModel < 4);
    EXPECT_TRUE(buttons.ButtonAt(0)->IsEnabled());
    EXPECT_EQ(buttons.ButtonAt(1)->IsEnabled(), c.mOthersEnabled);
    EXPECT_EQ(buttons.ButtonAt(2)->IsEnabled(), c.mOthersEnabled);
    // the stored type stays whatever the model shows
    EXPECT_EQ(device->mpType->Value(), c.mType);
    // The type is cut to tenths for the file name: 0.49 becomes 4, so that picture is
    // "analog-1-4".
    Screenshot("analog-" + std::to_string(c.mModel) + "-" + std::to_string(int(c.mType * 10)));
  }
  // A click on a type: one step on "Type"; undo shows the old type.
  device->mModel.SetValue(0);
  device->mpType->SetValue(0.0f);
  Draw();
  // The rectangle is taken after the Draw with model 0, when button 2 is enabled again and can
  // take the click.
  const TRect high = buttons.ButtonAt(2)->AbsoluteRect();
  const std::string step = Gesture([&] {
    // Press and release hit the same point inside the button, which makes a click. Both run inside
    // one Gesture, so a single Undo has to bring back type 0.
    Mouse(high.mX + 5, high.mY + 5, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(high.mX + 5, high.mY + 5, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(device->mpType->Value(), 2.0f);
  EXPECT_EQ(pressed(), 2);
  Document().Undo();
  EXPECT_EQ(device->mpType->Value(), 0.0f);
  EXPECT_EQ(pressed(), 0);
}

TEST_F(FilterDeviceEditorsTest, DigitalSlidersFollowModelAndType) {
  TDigitalFilterDevice* device = Add<TDigitalFilterDevice>();
  const TPtr<TDigitalFilterDeviceView> view = Show<TDigitalFilterDeviceView>(device);
  TColumnRack& rack = *PartsOf(*view).mpRack;
  // Kept from before any slider is hidden, as the reference for every case below.
  const int32_t width = view->Width();
  struct TCase {
    int mModel;
    float mType;
    std::vector<std::string> mShown;
  };
  const std::vector<std::string> all = {"Cutoff", "Q", "Ripple", "Inertia"};
  const std::vector<std::string> noQ = {"Cutoff", "Inertia"};
  // In these cases model 0 shows Q, and the other named models show it for types 1 and 2 but not
  // for 0 or 3. Ripple belongs to models 3 and 4. The type is rounded first, so 2.5 counts as 3
  // and hides Q.
  for (const TCase& c : {TCase{0, 0.0f, {"Cutoff", "Q", "Inertia"}}, TCase{2, 3.0f, noQ},
                         TCase{3, 2.0f, all}, TCase{1, 1.0f, {"Cutoff", "Q", "Inertia"}},
                         TCase{4, 0.0f, {"Cutoff", "Ripple", "Inertia"}},
                         // 1.5 counts as 2: a band type
                         TCase{2, 1.5f, {"Cutoff", "Q", "Inertia"}},
                         TCase{2, 2.5f, noQ},
                         // beyond the names: no entry checked, no biquad
                         TCase{9, 0.0f, noQ}}) {
    SCOPED_TRACE(c.mModel * 10 + c.mType);
    device->mModel.SetValue(c.mModel);
    device->mpType->SetValue(c.mType);
    const int32_t entry = PartsOf(*view).ModelPopUp().SelectedIndex();
    EXPECT_EQ(entry >= 0 && entry < 5, c.mModel < 5);
    Screenshot("digital-" + std::to_string(c.mModel) + "-" + std::to_string(int(c.mType * 10)));
    EXPECT_EQ(ShownSliders(rack), c.mShown);
    // the rack closes the gaps; the frame keeps its width
    EXPECT_EQ(rack.Height(), 18 * int32_t(c.mShown.size() + 1));
    EXPECT_EQ(view->Width(), width);
  }
  // The type buttons: four, the nearest to the value pressed.
  ASSERT_EQ(view->TypeButtons().ButtonCount(), 4);
  device->mpType->SetValue(3.0f);
  // Read without a Draw in between, so the buttons must follow the value at once.
  EXPECT_EQ(view->TypeButtons().ButtonAt(3)->RestState(), TSkin::kButtonLookDown);
  // A type beyond the buttons presses none.
  device->mpType->SetValue(4.0f);
  Draw();
  EXPECT_EQ(PressedButton(view->TypeButtons()), -1);
  for (int32_t i = 0; i < 4; ++i) EXPECT_NE(view->TypeButtons().ButtonAt(i)->Bitmap(), nullptr);
}

TEST_F(FilterDeviceEditorsTest, OversamplingOffersOffAndChoicesAreOneStepEach) {
  TDigitalFilterDevice* device = Add<TDigitalFilterDevice>();
  const TPtr<TDigitalFilterDeviceView> view = Show<TDigitalFilterDeviceView>(device);
  const TFilterParts parts = PartsOf(*view);
  TPopUpMenu& factors = parts.OversamplingPopUp();
  std::vector<std::string> names;
  for (const TString& name : factors.Names()) names.push_back(Utf8(name));
  EXPECT_EQ(names, (std::vector<std::string>{"Off", "2x", "4x", "8x"}));
  EXPECT_TRUE(factors.HasSeparatorAfterFirst());
  // The stored factor is the entry's index, with 0 for "Off".
  EXPECT_EQ(factors.SelectedIndex(), device->mOversamplingFactor.Value());
  // This records a step only because the device starts with a factor other than 0, which the last
  // line of the test confirms after both undos.
  EXPECT_FALSE(Gesture([&] { factors.SelectIndex(0); }).empty());
  EXPECT_EQ(device->mOversamplingFactor.Value(), 0);
  // The model chooser writes the model; undo takes it back.
  EXPECT_FALSE(Gesture([&] { parts.ModelPopUp().SelectIndex(2); }).empty());
  EXPECT_EQ(device->mModel.Value(), 2);
  Document().Undo();
  EXPECT_EQ(device->mModel.Value(), 0);
  // Undo runs backwards: the first one took back the model, this one takes back the factor.
  Document().Undo();
  EXPECT_NE(device->mOversamplingFactor.Value(), 0);
}

TEST_F(FilterDeviceEditorsTest, ResponseGraphFollowsTheParameters) {
  TDigitalFilterDevice* device = Add<TDigitalFilterDevice>();
  const TPtr<TDigitalFilterDeviceView> view = Show<TDigitalFilterDeviceView>(device);
  TFilterResponseView& graph = PartsOf(*view).Graph();
  Draw();
  // Takes a copy, because the graph's own response changes with the next Draw and a reference
  // would be compared with itself.
  const std::vector<float> before = graph.Response();
  ASSERT_FALSE(before.empty());
  device->mpCutoff->GuiValueObservable().SetValue(0.2f);
  Draw();
  EXPECT_NE(graph.Response(), before);
  // Taken at the lowered cutoff, so the comparison below differs by the type alone.
  const std::vector<float> lowPass = graph.Response();
  device->mpType->GuiValueObservable().SetValue(3.0f);
  Draw();
  // high-pass: the lowest column falls, the highest rises
  EXPECT_LT(graph.Response().front(), lowPass.front());
  EXPECT_GT(graph.Response().back(), lowPass.back());
}

TEST_F(FilterDeviceEditorsTest, RenamingAParameterRelabelsItsSliderAtOnce) {
  TDigitalFilterDevice* device = Add<TDigitalFilterDevice>();
  const TPtr<TDigitalFilterDeviceView> view = Show<TDigitalFilterDeviceView>(device);
  device->mpCutoff->DisplayNameObservable().SetValue(TString(u"Frequency"));
  // No Draw or refresh comes between, so the label has to follow the display name directly.
  EXPECT_EQ(view->CutoffSlider().Label(), TString(u"Frequency"));
  // A view built again for the device shows the same state.
  device->mModel.SetValue(3);
  device->mpType->SetValue(1.0f);
  // Both views now show one device. The first got there by following changes, the second by
  // reading the state when built, and they must agree.
  const TPtr<TDigitalFilterDeviceView> again = Show<TDigitalFilterDeviceView>(device);
  EXPECT_EQ(ShownSliders(*PartsOf(*again).mpRack), ShownSliders(*PartsOf(*view).mpRack));
  EXPECT_EQ(again->CutoffSlider().Label(), TString(u"Frequency"));
}

}  // namespace

}  // namespace velmora
