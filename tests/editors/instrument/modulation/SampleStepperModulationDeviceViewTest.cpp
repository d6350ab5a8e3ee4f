#include "editors/instrument/modulation/SampleStepperModulationDeviceView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/instrument/modulation/ModulationDeviceViewsTestSupport.h"
#include "gui/views/Button.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceParameter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ModulationViewsTest::ModulationDeviceViewsFixture;
using VelmoraTest::Utf8;

class SampleStepperModulationDeviceViewTest : public ModulationDeviceViewsFixture {};

// The step amount shows "Rand" for -1 and disables "Reset"; whole steps
// show their number and enable it. The boxes keep their ranges.
TEST_F(SampleStepperModulationDeviceViewTest, StepAmountAndReset) {
  auto* device = Add<TSampleStepperModulationDevice>();
  TSampleStepperModulationDeviceView& view = ShowAs<TSampleStepperModulationDeviceView>(device);
  EXPECT_EQ(view.Editor().Size(), (TSurfaceSize{162, 68}));
  EXPECT_EQ(view.StepBox().Range(), (TRange<int>{-1, 16}));
  EXPECT_EQ(view.LengthBox().Range(), (TRange<int>{1, 256}));
  const std::vector<std::pair<int, std::string>> steps = {
      {-1, "Rand"}, {0, "0"}, {1, "1"}, {16, "16"}};
  for (const auto& [amount, text] : steps) {
    SCOPED_TRACE(amount);
    device->StepAmount().SetValue(amount);
    Draw();
    EXPECT_EQ(Utf8(view.StepBox().Text()), text);
    EXPECT_EQ(view.ResetButton().IsEnabled(), amount != -1);
  }
  // "Reset" writes 0 to the reset parameter and sits in a mapping frame.
  device->Reset()->SetValue(1.0f);
  Click(CentreOf(view.ResetButton()));
  EXPECT_EQ(device->Reset()->Value(), 0.0f);
  EXPECT_EQ(Utf8(view.ResetButton().ToolTipText()),
            "Reset current step. Macro map this button to control playback position.");
  auto* frame = dynamic_cast<TMidiMappingFrame*>(view.ResetButton().OverlayView().Get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Parameter(), device->Reset());
  Screenshot("stepper");
}

// Typed values outside the boxes' ranges never reach the device: the step
// amount stays in -1 .. 16 and the length in 1 .. 256; text that holds no
// number leaves the value.
TEST_F(SampleStepperModulationDeviceViewTest, TheBoxesKeepTypedValuesInTheirRanges) {
  auto* device = Add<TSampleStepperModulationDevice>();
  TSampleStepperModulationDeviceView& view = ShowAs<TSampleStepperModulationDeviceView>(device);
  struct TCase {
    bool mLength;
    const char16_t* mText;
    int mValue;
  };
  for (const TCase& c : {TCase{false, u"5", 5}, TCase{false, u"17", 16}, TCase{false, u"-7", -1},
                         TCase{false, u"rand", -1}, TCase{false, u"3", 3},
                         TCase{false, u"many", 3}, TCase{true, u"12", 12},
                         TCase{true, u"0", 1}, TCase{true, u"300", 256},
                         TCase{true, u"-4", 1}, TCase{true, u"long", 1}}) {
    SCOPED_TRACE(Utf8(TString(c.mText)));
    TypeInto(c.mLength ? view.LengthBox() : view.StepBox(), c.mText);
    EXPECT_EQ(c.mLength ? device->Nodes().Length() : device->StepAmount().Value(), c.mValue);
  }
}

// Steps count 1 and 16 at a time; bipolar shows the points as -1 .. 1
// while the stored values stay.
TEST_F(SampleStepperModulationDeviceViewTest, ConvertersFollowThePolarity) {
  auto* device = Add<TSampleStepperModulationDevice>();
  device->Bipolar().SetValue(false);
  TSampleStepperModulationDeviceView& view = ShowAs<TSampleStepperModulationDeviceView>(device);
  const TRange<float> steps{1.0f, 256.0f};
  EXPECT_EQ(view.StepConverter()->SmallStepFor(5.0f, steps), 1.0f);
  EXPECT_EQ(view.StepConverter()->LargeStepFor(5.0f, steps), 16.0f);
  EXPECT_EQ(Utf8(view.StepConverter()->ToString(7.0f, steps)), "7");
  EXPECT_EQ(view.ValueConverter()->DisplayRange(), (TRange<float>{0.0f, 1.0f}));
  std::string before;
  for (int i = 0; i < device->Nodes().PointCount(); ++i) {
    before += std::to_string(device->Nodes().Point(i).mValue) + " ";
  }
  device->Bipolar().SetValue(true);
  EXPECT_EQ(view.ValueConverter()->DisplayRange(), (TRange<float>{-1.0f, 1.0f}));
  EXPECT_EQ(Utf8(view.ValueConverter()->ToString(0.75f, TRange<float>{0.0f, 1.0f})), "0.500");
  std::string after;
  for (int i = 0; i < device->Nodes().PointCount(); ++i) {
    after += std::to_string(device->Nodes().Point(i).mValue) + " ";
  }
  EXPECT_EQ(after, before);
}

}  // namespace

}  // namespace velmora
