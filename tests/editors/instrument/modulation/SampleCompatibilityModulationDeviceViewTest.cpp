#include "editors/instrument/modulation/SampleCompatibilityModulationDeviceView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/instrument/modulation/ModulationDeviceViewsTestSupport.h"
#include "editors/instrument/modulation/SampleModulationMeterView.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/Button.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ModulationViewsTest::ModulationDeviceViewsFixture;
using VelmoraTest::Utf8;

class SampleCompatibilityModulationDeviceViewTest : public ModulationDeviceViewsFixture {
 protected:
  SampleCompatibilityModulationDeviceViewTest() {
    TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(false);
  }
  ~SampleCompatibilityModulationDeviceViewTest() override {
    TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(false);
  }
  // The disabled state of every value box below the view.
  static std::vector<bool> BoxesEnabled(const TView& parent) {
    std::vector<bool> enabled;
    for (const TPtr<TView>& child : parent.Children()) {
      if (auto* box = dynamic_cast<const TValueBox<float>*>(child.Get())) {
        enabled.push_back(box->IsEnabled());
      }
      const std::vector<bool> below = BoxesEnabled(*child);
      enabled.insert(enabled.end(), below.begin(), below.end());
    }
    return enabled;
  }
  // The views of the class below the view, in tree order.
  template <typename TShown>
  static std::vector<TShown*> ViewsBelow(const TView& parent) {
    std::vector<TShown*> found;
    for (const TPtr<TView>& child : parent.Children()) {
      if (auto* shown = dynamic_cast<TShown*>(child.Get())) found.push_back(shown);
      const std::vector<TShown*> below = ViewsBelow<TShown>(*child);
      found.insert(found.end(), below.begin(), below.end());
    }
    return found;
  }
};

// The filter targets show the first LFO and the follower with a meter
// each, the others both LFOs with one meter of their mean; "Release" only
// for Volume; "Upgrade" in the header, no operator strip or switches.
TEST_F(SampleCompatibilityModulationDeviceViewTest, EachTargetShowsItsParts) {
  struct TCase {
    int mTarget;
    bool mFollower;
    int mMeters;
    bool mRelease;
  };
  for (const TCase& c : {TCase{TInstrumentTypes::kVolume, false, 1, true},
                         TCase{TInstrumentTypes::kPanning, false, 1, false},
                         TCase{TInstrumentTypes::kPitch, false, 1, false},
                         TCase{TInstrumentTypes::kCutoff, true, 2, false},
                         TCase{TInstrumentTypes::kResonance, true, 2, false}}) {
    SCOPED_TRACE(c.mTarget);
    auto* device = Add<TSampleCompatibilityModulationDevice>(c.mTarget);
    TSampleCompatibilityModulationDeviceView& view = ShowAs<TSampleCompatibilityModulationDeviceView>(device);
    EXPECT_NE(view.FirstLfoView(), nullptr);
    EXPECT_EQ(view.SecondLfoView() == nullptr, c.mFollower);
    EXPECT_EQ(view.FollowerView() != nullptr, c.mFollower);
    EXPECT_EQ(view.MeterCount(), c.mMeters);
    EXPECT_EQ(view.ReleaseBox() != nullptr, c.mRelease);
    // The release slider under the box, on the same value.
    const std::vector<TSlider<float>*> sliders = ViewsBelow<TSlider<float>>(view);
    ASSERT_EQ(sliders.size(), c.mRelease ? 1u : 0u);
    if (c.mRelease) {
      EXPECT_EQ(sliders[0]->Size(), (TSurfaceSize{108, 18}));
      device->EnvelopeDecay()->GuiValueObservable().SetValue(512.0f);
      EXPECT_EQ(sliders[0]->Value(), 512.0f);
      EXPECT_EQ(sliders[0]->DefaultValue(), 128.0f);
      EXPECT_EQ(view.ReleaseBox()->CurrentValue(), 512.0f);
    }
    EXPECT_EQ(view.OperatorField(), nullptr);
    EXPECT_EQ(view.BipolarSwitch(), nullptr);
    ASSERT_NE(view.UpgradeButton(), nullptr);
    EXPECT_EQ(Utf8(view.UpgradeButton()->Caption()), "Upgrade");
    const TFilterDeviceHeaderView& header = *view.Header();
    EXPECT_EQ(view.UpgradeButton()->Position().mX,
              header.Position().mX + header.Width() - 64);
    EXPECT_EQ(view.Editor()->SelectedEnvelope(), &device->EnvelopeNodes());
    if (c.mTarget == TInstrumentTypes::kVolume || c.mTarget == TInstrumentTypes::kCutoff) {
      Screenshot("compatibility-" + std::to_string(c.mTarget));
    }
    mpWindowFrame->RemoveChild(&view);
    mViews.clear();
  }
}

// The meters show what the audio side reports: the mean of both LFOs
// beside the Volume, Panning and Pitch envelopes; the first LFO and,
// bottom-up, the follower (reported as the envelope's value) beside the
// filter targets'.
TEST_F(SampleCompatibilityModulationDeviceViewTest, TheMetersShowTheLfosAndTheFollower) {
  float lfo1 = 0.0f;
  float lfo2 = 0.0f;
  float follower = 0.0f;
  const auto bind = [](const float& value) {
    return TSampleModulationStateProvider::Bound(
        [](const uintptr_t* data) { return *reinterpret_cast<const float*>(data[0]); }, &value);
  };
  for (const int target : {TInstrumentTypes::kVolume, TInstrumentTypes::kCutoff}) {
    SCOPED_TRACE(target);
    const bool filter = target == TInstrumentTypes::kCutoff;
    auto* device = Add<TSampleCompatibilityModulationDevice>(target);
    device->SetLfo1StateProvider(bind(lfo1));
    device->SetLfo2StateProvider(bind(lfo2));
    device->SetEnvelopeStateProvider(bind(follower));
    TSampleCompatibilityModulationDeviceView& view =
        ShowAs<TSampleCompatibilityModulationDeviceView>(device);
    const std::vector<TSampleModulationMeterView*> meters =
        ViewsBelow<TSampleModulationMeterView>(view);
    ASSERT_EQ(meters.size(), filter ? 2u : 1u);
    EXPECT_EQ(meters[0]->Mode(), kModulationMeterCentred);
    if (filter) EXPECT_EQ(meters[1]->Mode(), kModulationMeterBottomUp);
    // The rows of each meter lit for the values, against all at 0.
    const auto lit = [&](float first, float second, float level) {
      lfo1 = lfo2 = follower = 0.0f;
      Draw();
      std::vector<std::vector<TColor>> zero;
      const TMemorySurface* surface = Draw();
      for (const TSampleModulationMeterView* meter : meters) {
        const TRect rect = meter->AbsoluteRect();
        std::vector<TColor> column;
        for (int32_t y = 0; y < rect.mHeight; ++y) {
          column.push_back(surface->Pixel(TPoint{rect.mX + 3, rect.mY + y}));
        }
        zero.push_back(column);
      }
      lfo1 = first;
      lfo2 = second;
      follower = level;
      Draw();
      surface = Draw();
      std::vector<int> rows;
      for (size_t m = 0; m < meters.size(); ++m) {
        const TRect rect = meters[m]->AbsoluteRect();
        int count = 0;
        for (int32_t y = 0; y < rect.mHeight; ++y) {
          count += surface->Pixel(TPoint{rect.mX + 3, rect.mY + y}) != zero[m][size_t(y)];
        }
        rows.push_back(count);
      }
      return rows;
    };
    const std::vector<int> apart = lit(0.4f, 0.0f, 0.0f);
    EXPECT_GT(apart[0], 0);
    if (filter) {
      // The second LFO is not shown; the follower only on its own meter.
      EXPECT_EQ(lit(0.4f, 0.3f, 0.0f), apart);
      EXPECT_EQ(apart[1], 0);
      const std::vector<int> following = lit(0.0f, 0.0f, 0.5f);
      EXPECT_EQ(following[0], 0);
      EXPECT_GT(following[1], 0);
    } else {
      EXPECT_EQ(lit(0.2f, 0.2f, 0.0f), apart);
      EXPECT_NE(lit(0.4f, 0.4f, 0.0f), apart);
      EXPECT_EQ(lit(0.4f, 0.0f, 0.5f), apart);
    }
    mpWindowFrame->RemoveChild(&view);
    mViews.clear();
    // The values go with this test; the device stays in the song.
    device->SetLfo1StateProvider(TSampleModulationStateProvider());
    device->SetLfo2StateProvider(TSampleModulationStateProvider());
    device->SetEnvelopeStateProvider(TSampleModulationStateProvider());
  }
}

// Pitch points snap to semitones, 1/24 of the range; times to the grid.
TEST(CompatibilityEnvelopeSnapTest, PitchSnapsToSemitonesAndTimesToTheGrid) {
  struct TCase {
    bool mPitch;
    TEnvelopePoint mPoint;
    int32_t mGrid;
    TEnvelopePoint mSnapped;
  };
  for (const TCase& c : {TCase{true, {10, 0.52f}, 1, {10, 0.5f}},
                         TCase{true, {10, 0.54f}, 1, {10, 13.0f / 24.0f}},
                         TCase{true, {10, 1.0f}, 1, {10, 1.0f}},
                         TCase{false, {10, 0.54f}, 1, {10, 0.54f}},
                         TCase{false, {37, 0.5f}, 24, {48, 0.5f}},
                         TCase{false, {95, 0.5f}, 24, {95, 0.5f}}}) {
    TEnvelopePoint point = c.mPoint;
    int32_t step = 0;
    SnapCompatibilityEnvelopePoint(c.mPitch, c.mGrid, 96, point, step);
    EXPECT_EQ(step, c.mGrid);
    EXPECT_EQ(point.mTime, c.mSnapped.mTime);
    EXPECT_FLOAT_EQ(point.mValue, c.mSnapped.mValue);
  }
}

// The editor of a Pitch device snaps dragged points to semitones; the
// other targets keep the value.
TEST_F(SampleCompatibilityModulationDeviceViewTest, ThePitchEditorSnapsToSemitones) {
  struct TCase {
    int mTarget;
    float mValue;
    float mSnapped;
  };
  for (const TCase& c : {TCase{TInstrumentTypes::kPitch, 0.52f, 0.5f},
                         TCase{TInstrumentTypes::kPitch, 0.54f, 13.0f / 24.0f},
                         TCase{TInstrumentTypes::kVolume, 0.54f, 0.54f}}) {
    SCOPED_TRACE(testing::Message() << c.mTarget << " " << c.mValue);
    auto* device = Add<TSampleCompatibilityModulationDevice>(c.mTarget);
    TSampleCompatibilityModulationDeviceView& view =
        ShowAs<TSampleCompatibilityModulationDeviceView>(device);
    TEnvelopePoint point{10, c.mValue};
    int32_t step = 1;
    view.Editor()->Callbacks().Snap(&device->EnvelopeNodes(), point, step);
    EXPECT_FLOAT_EQ(point.mValue, c.mSnapped);
    mpWindowFrame->RemoveChild(&view);
    mViews.clear();
  }
}

// LFO boxes work while their LFO runs and the device is active; the point
// box only with a point at the editor's cursor.
TEST_F(SampleCompatibilityModulationDeviceViewTest, BoxesAreEnabledByWhatTheyEdit) {
  auto* device = Add<TSampleCompatibilityModulationDevice>(TInstrumentTypes::kVolume);
  TSampleCompatibilityModulationDeviceView& view = ShowAs<TSampleCompatibilityModulationDeviceView>(device);
  device->Lfo1Mode().SetValue(-1);
  Draw();
  EXPECT_EQ(BoxesEnabled(*view.FirstLfoView()), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(view.FirstLfoView()->ShownEntry(), 0);
  view.FirstLfoView()->ChooseEntry(2);
  EXPECT_EQ(device->Lfo1Mode().Value(), 1);
  Draw();
  EXPECT_EQ(BoxesEnabled(*view.FirstLfoView()), (std::vector<bool>{true, true, true}));
  device->IsActiveParameter()->SetValue(0.0f);
  Draw();
  EXPECT_EQ(BoxesEnabled(*view.FirstLfoView()), (std::vector<bool>{false, false, false}));
  device->IsActiveParameter()->SetValue(1.0f);
  EXPECT_FALSE(view.HasPointAtCursor());
  Draw();
  EXPECT_FALSE(view.PointBox().IsEnabled());
  device->EnvelopeNodes().AddPoint(0, 0.25f);
  view.Editor()->MoveCursor(TEnvelopeView::kMoveStart);
  Draw();
  ASSERT_TRUE(view.HasPointAtCursor());
  EXPECT_TRUE(view.PointBox().IsEnabled());
  EXPECT_FLOAT_EQ(view.PointValueAtCursor(), 0.25f);
}

// The point box shows the point at the cursor in the target's units; the
// filter targets in plain 0 .. 1 (whole numbers hid every point between).
TEST_F(SampleCompatibilityModulationDeviceViewTest, ThePointBoxShowsThePointInTheTargetsUnits) {
  struct TCase {
    int mTarget;
    const char* mText;
  };
  for (const TCase& c : {TCase{TInstrumentTypes::kVolume, "25.000 %"},
                         TCase{TInstrumentTypes::kPitch, "-600.000 cents"},
                         TCase{TInstrumentTypes::kCutoff, "0.250"},
                         TCase{TInstrumentTypes::kResonance, "0.250"}}) {
    SCOPED_TRACE(c.mTarget);
    auto* device = Add<TSampleCompatibilityModulationDevice>(c.mTarget);
    TSampleCompatibilityModulationDeviceView& view =
        ShowAs<TSampleCompatibilityModulationDeviceView>(device);
    device->EnvelopeNodes().DeleteAllPoints();
    device->EnvelopeNodes().AddPoint(0, 0.25f);
    view.Editor()->MoveCursor(TEnvelopeView::kMoveStart);
    Draw();
    ASSERT_TRUE(view.HasPointAtCursor());
    EXPECT_EQ(Utf8(view.PointBox().Text()), c.mText);
    mpWindowFrame->RemoveChild(&view);
    mViews.clear();
  }
}

// "Upgrade" asks once per process: Cancel leaves the set and asks again,
// Ok upgrades it and is remembered.
TEST_F(SampleCompatibilityModulationDeviceViewTest, UpgradeAsksOnceAndUpgradesTheSet) {
  ViewTest::TScriptedMessages messages;
  auto* device = Add<TSampleCompatibilityModulationDevice>(TInstrumentTypes::kVolume);
  TSampleCompatibilityModulationDeviceView& view = ShowAs<TSampleCompatibilityModulationDeviceView>(device);
  messages.mAnswers = {"Cancel"};
  Click(CentreOf(*view.UpgradeButton()));
  EXPECT_EQ(messages.Take().size(), 1u);
  EXPECT_TRUE(Set().HasCompatibilityDevices());
  EXPECT_FALSE(TSampleCompatibilityModulationDevice::ModulationUpgradeHintShown());
  messages.mAnswers = {"Ok"};
  Gesture([&] { view.Upgrade(); });
  const std::vector<std::string> asked = messages.Take();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Modulation upgrade"), std::string::npos);
  EXPECT_FALSE(Set().HasCompatibilityDevices());
  EXPECT_TRUE(TSampleCompatibilityModulationDevice::ModulationUpgradeHintShown());
  EXPECT_EQ(VelmoraTest::LastStepName(*mpSong), "Upgrade modulation devices");
  mpWindowFrame->RemoveChild(&view);
  mViews.clear();
  // Later clicks upgrade at once.
  auto* later = Add<TSampleCompatibilityModulationDevice>(TInstrumentTypes::kPitch);
  TSampleCompatibilityModulationDeviceView& again =
      ShowAs<TSampleCompatibilityModulationDeviceView>(later);
  Click(CentreOf(*again.UpgradeButton()));
  EXPECT_TRUE(messages.Take().empty());
  EXPECT_FALSE(Set().HasCompatibilityDevices());
  mpWindowFrame->RemoveChild(&again);
  mViews.clear();
  // The device's last reference goes in a later GUI turn.
  TThreadCommunicator::Instance()->ProcessCommands();
}

// Typed lengths stay in 7 .. 1201; text without a number leaves it.
TEST_F(SampleCompatibilityModulationDeviceViewTest, TheLengthBoxKeepsTypedValuesInItsRange) {
  auto* device = Add<TSampleCompatibilityModulationDevice>(TInstrumentTypes::kVolume);
  TSampleCompatibilityModulationDeviceView& view =
      ShowAs<TSampleCompatibilityModulationDeviceView>(device);
  device->EnvelopeIsActive().SetValue(true);
  Draw();
  const std::vector<TValueBox<int>*> boxes = ViewsBelow<TValueBox<int>>(view);
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_TRUE(boxes[0]->IsEnabled());
  for (const auto& [text, length] : std::vector<std::pair<const char16_t*, int>>{
           {u"96", 96}, {u"3", 7}, {u"5000", 1201}, {u"none", 1201}, {u"200", 200}}) {
    SCOPED_TRACE(Utf8(TString(text)));
    TypeInto(*boxes[0], text);
    EXPECT_EQ(device->EnvelopeNodes().Length(), length);
  }
}

}  // namespace

}  // namespace velmora
