/*
 * Tests of the chorus, flanger, phaser and ring modulator editors, run through simulated mouse
 * input and drawn pixels as well as the model. LfoViewsTest gathers the three LFO editors into a
 * common record, so one loop body checks their sliders, reset button and position meter alike; the
 * other tests take one device each for what differs, such as filter controls, waveform buttons and
 * the stages box. Values flow both ways: a gesture on a control has to change the device parameter
 * as an undoable step, and a value written to the parameter has to show in the view, in some cases
 * after a Draw or a refresh pass.
 */
#include "editors/device_editors/ModulationDeviceEditors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

class ModulationDeviceEditorsTest : public DeviceEditorFixture {};

// Looks at direct children and keeps their order, so a slider's place in the result follows its
// place in the rack. Sliders nested deeper are not found.
std::vector<TFilterDeviceSlider*> Sliders(const TView& rack) {
  std::vector<TFilterDeviceSlider*> sliders;
  for (const TPtr<TView>& child : rack.Children())
    if (auto* slider = dynamic_cast<TFilterDeviceSlider*>(child.Get())) sliders.push_back(slider);
  return sliders;
}

// The auto label heading a compact control.
const TFilterDeviceSliderAutoLabel* LabelOf(const TView& compact) {
  // Null when the control has no children or its first child is of another type, so callers assert
  // on the result before they read the label.
  return compact.Children().Count() > 0
             ? dynamic_cast<const TFilterDeviceSliderAutoLabel*>(compact.Children()[0].Get())
             : nullptr;
}

std::vector<int> gResetGestures;
// The hook takes a plain function and a context pointer. The tests pass no context, so the flags
// go to the global list, which has to be cleared before a count.
void RecordResetGesture(void* /*context*/, const TParameterList& /*parameters*/, uint8_t flag) {
  gResetGestures.push_back(flag);
}

// The three LFO views as the tests meet them.
struct TLfoCase {
  // Labels the failure trace and also picks the expected width of the reset button, which differs
  // for the phaser.
  const char* mName;
  TLfoEffectDevice* mpDevice;
  TFilterDeviceView* mpView;
  TButton* mpReset;
  TAudioMeterView* mpMeter;
  TFilterDeviceParameter* mpResetParameter;
  // In the order of the sliders in the body rack, as the slider test pairs them by index.
  std::vector<TFilterDeviceParameter*> mSliders;
};

class LfoViewsTest : public ModulationDeviceEditorsTest {
 protected:
  // Each call adds three new devices and views, so a test calls it once. The cases hold raw
  // pointers while the local TPtrs end on return; the tests rely on what Show set up to keep the
  // views alive.
  std::vector<TLfoCase> ShowAll() {
    auto* chorus = Add<TChorus2Device>();
    auto* flanger = Add<TFlanger2Device>();
    auto* phaser = Add<TPhaser2Device>();
    const TPtr<TChorus2DeviceView> c = Show<TChorus2DeviceView>(chorus);
    const TPtr<TFlanger2DeviceView> f = Show<TFlanger2DeviceView>(flanger);
    const TPtr<TPhaser2DeviceView> p = Show<TPhaser2DeviceView>(phaser);
    // Spread out so that the three views can be clicked and sampled side by side; the chorus stays
    // where Show put it.
    f->SetPosition(10, 140);
    p->SetPosition(500, 10);
    return {
        {"chorus", chorus, c.Get(), &c->ResetButton(), &c->LfoMeter(), chorus->mpReset.Get(),
         {chorus->mpRate.Get(), chorus->mpDepth.Get(), chorus->mpFeedback.Get(),
          chorus->mpDelay.Get(), chorus->mpDryWetMix.Get()}},
        {"flanger", flanger, f.Get(), &f->ResetButton(), &f->LfoMeter(), flanger->mpReset.Get(),
         {flanger->mpAmount.Get(), flanger->mpRate.Get(), flanger->mpAmplitude.Get(),
          flanger->mpFeedBack.Get(), flanger->mpDelay.Get()}},
        {"phaser", phaser, p.Get(), &p->ResetButton(), &p->LfoMeter(), phaser->mpReset.Get(),
         {phaser->mpFloor.Get(), phaser->mpCeilling.Get(), phaser->mpRate.Get(),
          phaser->mpFeedback.Get(), phaser->mpDepth.Get()}},
    };
  }
};

TEST_F(LfoViewsTest, EachSliderIsOneUndoStepOnItsOwnParameter) {
  for (const TLfoCase& c : ShowAll()) {
    SCOPED_TRACE(c.mName);
    TView* body = BodyRackOf(*c.mpView);
    ASSERT_NE(body, nullptr);
    const std::vector<TFilterDeviceSlider*> sliders = Sliders(*body);
    ASSERT_EQ(sliders.size(), c.mSliders.size());
    Draw();
    for (size_t i = 0; i < sliders.size(); ++i) {
      // The checks below use the same index for both lists, so a swapped pair ends the test here
      // rather than showing up as a wrong value.
      ASSERT_EQ(sliders[i]->Parameter(), c.mSliders[i]) << i;
      std::vector<float> before;
      // All values are noted, not just the dragged one, so that a slider that also moves a
      // neighbour's parameter is caught below.
      for (TFilterDeviceParameter* parameter : c.mSliders) before.push_back(parameter->Value());
      EXPECT_FALSE(DragSlider(*sliders[i]).empty()) << i;
      for (size_t j = 0; j < c.mSliders.size(); ++j) {
        if (j == i) {
          EXPECT_NE(c.mSliders[j]->Value(), before[j]) << i;
        } else {
          EXPECT_EQ(c.mSliders[j]->Value(), before[j]) << i << " moved " << j;
        }
      }
      // Besides testing the undo, this puts the parameter back before the next slider's turn.
      Document().Undo();
      EXPECT_EQ(c.mSliders[i]->Value(), before[i]) << i;
    }
  }
}

// "Reset" is a trigger: each click writes 0, also over 0, the left button
// ending a gesture and the right one beginning it.
TEST_F(LfoViewsTest, ResetWritesZeroOnEveryClick) {
  // The hook is global, so it is taken out again at the end of the test.
  SetParameterGestureHook(&RecordResetGesture, nullptr);
  for (const TLfoCase& c : ShowAll()) {
    SCOPED_TRACE(c.mName);
    EXPECT_EQ(Utf8(c.mpReset->Caption()), "Reset");
    EXPECT_EQ(Utf8(c.mpReset->ToolTipText()), "Reset LFO phase.");
    EXPECT_EQ(c.mpReset->Height(), 18);
    EXPECT_EQ(c.mpReset->Width(), std::string(c.mName) == "phaser" ? 64 : 38);
    Draw();
    // Cleared for each view, after the drawing, so the list compared below holds the three clicks
    // on this button alone.
    gResetGestures.clear();
    // Starting from -1 makes the written 0 visible. The second click finds 0 already there, so its
    // proof is the extra flag in the list below.
    c.mpResetParameter->SetValue(-1.0f);
    ClickCentre(*c.mpReset, false);
    EXPECT_EQ(c.mpResetParameter->Value(), 0.0f);
    ClickCentre(*c.mpReset, false);
    EXPECT_EQ(c.mpResetParameter->Value(), 0.0f);
    c.mpResetParameter->SetValue(-1.0f);
    ClickCentre(*c.mpReset, true);
    EXPECT_EQ(c.mpResetParameter->Value(), 0.0f);
    // Two left clicks give flag 0 twice and the right click gives 1; the SetValue calls in between
    // leave no entry.
    EXPECT_EQ(gResetGestures, (std::vector<int>{0, 0, 1}));
  }
  SetParameterGestureHook(nullptr, nullptr);
}

// The meter reads the device's position on each refresh pass: at -1 the
// bar runs from the centre to the left end, at +1 to the right end, at 0
// only the centre mark is lit.
TEST_F(LfoViewsTest, LfoMeterFollowsTheDevicePosition) {
  for (const TLfoCase& c : ShowAll()) {
    SCOPED_TRACE(c.mName);
    const TAudioMeterView& meter = *c.mpMeter;
    // The 38 pixel buttons go with 34 pixel meters, and the phaser's 64 with 60.
    EXPECT_EQ(meter.Width(), c.mpReset->Width() - 4);
    EXPECT_EQ(meter.Height(), 5);
    EXPECT_EQ(meter.MeterMode(), TAudioTypes::kMeterLinear);
    EXPECT_TRUE(meter.Geometry().mClipBox.IsEmpty());
    const TRect bar = meter.Geometry().mLeftBar;
    ASSERT_FALSE(bar.IsEmpty());
    const TRect at = meter.AbsoluteRect();
    const int32_t y = at.mY + bar.mY + bar.mHeight / 2;
    // The outer probes sit one pixel inside the bar's ends: for a bar 30 wide the three offsets
    // are 1, 28 and, for the centre, 15.
    const TPoint left{at.mX + bar.mX + 1, y};
    const TPoint right{at.mX + bar.mX + bar.mWidth - 2, y};
    const TPoint centre{at.mX + bar.mX + bar.mWidth / 2, y};
    // Follows the path of a live update: the device gets the position, the refresh pass lets the
    // view read it, and the drawing brings it to the pixels, which are returned as left, centre,
    // right.
    const auto sample = [&](float position) {
      c.mpDevice->SetLfoPosition(position);
      c.mpView->RefreshRecursive();
      TMemorySurface* surface = mRig.Draw(mpWindow.Get());
      EXPECT_NE(surface, nullptr);
      return std::vector<TColor>{surface->Pixel(left), surface->Pixel(centre),
                                 surface->Pixel(right)};
    };
    // The centred position serves as the unlit reference for both ends.
    const std::vector<TColor> zero = sample(0.0f);
    const std::vector<TColor> low = sample(-1.0f);
    EXPECT_NE(low[0], zero[0]);
    EXPECT_EQ(low[2], zero[2]);
    const std::vector<TColor> high = sample(1.0f);
    EXPECT_EQ(high[0], zero[0]);
    EXPECT_NE(high[2], zero[2]);
    EXPECT_EQ(high[1], zero[1]);
    EXPECT_EQ(low[1], zero[1]);
    // Back to the middle: the bar follows, nothing sticks.
    EXPECT_EQ(sample(0.0f), zero);
  }
  Screenshot("lfo-views");
}

// A refresh pass over the three meters redraws their strips and nothing
// else; an unmoved LFO redraws nothing.
TEST_F(LfoViewsTest, RefreshInvalidatesOnlyTheMeters) {
  const std::vector<TLfoCase> cases = ShowAll();
  const auto refresh = [&] {
    for (const TLfoCase& c : cases) c.mpView->RefreshRecursive();
  };
  // Nothing was moved since the views were shown, so a pass has nothing to redraw.
  EXPECT_TRUE(DirtyAfter(refresh).empty());
  const std::vector<TRect> dirty = DirtyAfter([&] {
    for (const TLfoCase& c : cases) c.mpDevice->SetLfoPosition(0.7f);
    refresh();
  });
  EXPECT_FALSE(dirty.empty());
  for (const TRect& rect : dirty) {
    bool inMeter = false;
    for (const TLfoCase& c : cases) {
      // The intersection equals the rectangle just when the rectangle lies wholly inside the
      // meter, so one that sticks out by a pixel fails.
      inMeter = inMeter || IntersectRects(rect, c.mpMeter->AbsoluteRect()) == rect;
    }
    EXPECT_TRUE(inMeter) << rect.mX << "," << rect.mY << " " << rect.mWidth << "x" << rect.mHeight;
  }
  // The position stays at 0.7: being off centre is no reason to redraw, a change is.
  EXPECT_TRUE(DirtyAfter(refresh).empty());
}

TEST_F(ModulationDeviceEditorsTest, RingModWaveformButtonsShowTheirIconsAndTheChosenName) {
  auto* device = Add<TRingMod2Device>();
  const TPtr<TRingMod2DeviceView> view = Show<TRingMod2DeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(view->Width(), body->Width());
  EXPECT_EQ(view->Header()->Width(), body->Width() - 92);
  const std::vector<TFilterDeviceSlider*> sliders = Sliders(*body);
  ASSERT_EQ(sliders.size(), 4u);
  EXPECT_EQ(sliders[0]->Parameter(), device->mpNote.Get());
  EXPECT_EQ(sliders[3]->Parameter(), device->mpDryWet.Get());
  TFilterDeviceSwitchButtonField& buttons = view->WaveformButtons();
  EXPECT_EQ(buttons.Size(), (TSurfaceSize{164, 18}));
  ASSERT_EQ(buttons.ButtonCount(), 4);
  const char* const icons[4] = {"Icons/LFO_Sin.bmp", "Icons/LFO_Tri.bmp", "Icons/LFO_Saw.bmp",
                                "Icons/LFO_Pulse.bmp"};
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_NE(buttons.ButtonAt(i)->Bitmap(), nullptr) << i;
    ASSERT_NE(buttons.ButtonAt(i)->PressedBitmap(), nullptr) << i;
    // The end of the path is compared, so the folder in front of it does not matter. Normal and
    // pressed state use the same icon name.
    EXPECT_TRUE(Utf8(buttons.ButtonAt(i)->Bitmap()->Path()).ends_with(icons[i])) << i;
    EXPECT_TRUE(Utf8(buttons.ButtonAt(i)->PressedBitmap()->Path()).ends_with(icons[i])) << i;
    EXPECT_GT(buttons.ButtonAt(i)->Bitmap()->Size().mWidth, 0) << i;
  }
  // The name stands right of the buttons' row.
  const TRect text = view->WaveformText().AbsoluteRect();
  EXPECT_GE(text.mX, buttons.AbsoluteRect().mX + 164);
  EXPECT_EQ(text.mHeight, 18);
  Draw();
  // Fixes the starting waveform, so that the undo at the end has a known name to return to.
  device->mpOscillatorType->SetValue(0.0f);
  Draw();
  EXPECT_EQ(Utf8(view->WaveformText().FullText()), "Sine");
  const std::string step = Gesture([&] { ClickCentre(*buttons.ButtonAt(2)); });
  EXPECT_FALSE(step.empty());
  // A button's index is the value it writes: button 2 stores 2.0, shown as "Sawtooth".
  EXPECT_EQ(device->mpOscillatorType->Value(), 2.0f);
  Draw();
  EXPECT_EQ(Utf8(view->WaveformText().FullText()), "Sawtooth");
  Screenshot("ringmod");
  Document().Undo();
  Draw();
  EXPECT_EQ(Utf8(view->WaveformText().FullText()), "Sine");
}

TEST_F(ModulationDeviceEditorsTest, ChorusShowsFilterControlsOnlyWhileATypeIsChosen) {
  auto* device = Add<TChorus2Device>();
  const TPtr<TChorus2DeviceView> view = Show<TChorus2DeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  const TView& side = view->SideColumn();
  EXPECT_EQ(side.Position(), (TPoint{body->Width(), 4}));
  EXPECT_EQ(view->Width(), body->Width() + side.Width() + 4);
  EXPECT_EQ(view->Header()->Width(), body->Width() - 82);
  auto* types = dynamic_cast<TFilterBankPopUpMenu*>(&view->FilterTypeMenu());
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->Parameter(), device->mpFilterType.Get());
  EXPECT_EQ(Utf8(types->NoneText()), "No Filter");
  EXPECT_EQ(types->Size(), (TSurfaceSize{99, 18}));
  // "None": phase with reset and meter, spacer, pop-up; nothing below.
  ASSERT_EQ(device->mpFilterType->Value(), 0.0f);
  Draw();
  // Kept as the reference: the column must be taller with a filter type and come back to this
  // height when the type is gone.
  const int32_t noFilterHeight = side.Height();
  const TRect menu = types->AbsoluteRect();
  EXPECT_LE(menu.mY + menu.mHeight, side.AbsoluteRect().mY + noFilterHeight);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(view->FilterControl(i).IsVisible()) << i;
  std::vector<const TView*> shown;
  for (const TPtr<TView>& child : side.Children())
    if (child->IsVisible()) shown.push_back(child.Get());
  ASSERT_EQ(shown.size(), 3u);
  // Climbs from the inner view through its parents, so it finds a view at any depth; a view also
  // counts as holding itself.
  const auto holds = [](const TView& outer, const TView& inner) {
    for (const TView* at = &inner; at; at = at->Parent())
      if (at == &outer) return true;
    return false;
  };
  EXPECT_TRUE(holds(*shown[0], view->ResetButton()));
  EXPECT_TRUE(holds(*shown[0], view->LfoMeter()));
  EXPECT_EQ(shown[1]->Children().Count(), 0);
  EXPECT_EQ(shown[1]->Size(), (TSurfaceSize{8, 8}));
  EXPECT_TRUE(holds(*shown[2], *types));
  Screenshot("chorus-no-filter");

  // A type: three controls named as the device named them for it.
  device->mpFilterType->GuiValueObservable().SetValue(3.0f);
  Draw();
  // In the order of FilterControl's index: frequency, resonance, drive.
  const TFilterDeviceParameter* filters[3] = {device->mpFilterFreq.Get(),
                                              device->mpFilterResonance.Get(),
                                              device->mpFilterDrive.Get()};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(view->FilterControl(i).IsVisible());
    EXPECT_EQ(view->FilterControl(i).Parent(), &side);
    const TFilterDeviceSliderAutoLabel* label = LabelOf(view->FilterControl(i));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Utf8(label->Text()), Utf8(filters[i]->DisplayName()));
    // The column overlaps its items by 2 pixels.
    EXPECT_GE(view->FilterControl(i).AbsoluteRect().mY, menu.mY + menu.mHeight - 2);
  }
  EXPECT_GT(side.Height(), noFilterHeight);
  Screenshot("chorus-filter");

  // Stored between the entries: shown from 0.5.
  device->mpFilterType->GuiValueObservable().SetValue(0.4f);
  // 0.4 and 0.5 lie on either side of the threshold, and no Draw is made before the controls are
  // checked.
  EXPECT_FALSE(view->FilterControl(0).IsVisible());
  device->mpFilterType->GuiValueObservable().SetValue(0.5f);
  EXPECT_TRUE(view->FilterControl(0).IsVisible());

  // A bang while "None" rebuilds the controls in place and keeps them hidden.
  device->mpFilterType->GuiValueObservable().SetValue(0.0f);
  // The address serves for comparison alone. After the notification the old control may be gone,
  // so it is not read through this pointer.
  const TView* old = &view->FilterControl(0);
  device->FilterParametersChanged().NotifyAfterChange();
  EXPECT_NE(&view->FilterControl(0), old);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(view->FilterControl(i).Parent(), &side) << i;
    EXPECT_FALSE(view->FilterControl(i).IsVisible()) << i;
  }
  // The rebuild must leave the menu where it was, inside an item of the column.
  EXPECT_EQ(types->Parent()->Parent(), &side);
  Draw();
  EXPECT_EQ(side.Height(), noFilterHeight);
}

// A type stored past the list shows the controls, checks no entry and is
// kept as it is.
TEST_F(ModulationDeviceEditorsTest, FilterTypeOutsideTheListIsKept) {
  auto* device = Add<TChorus2Device>();
  const TPtr<TChorus2DeviceView> view = Show<TChorus2DeviceView>(device);
  auto& types = static_cast<TFilterBankPopUpMenu&>(view->FilterTypeMenu());
  device->mpFilterType->GuiValueObservable().SetValue(30.0f);
  Draw();
  EXPECT_EQ(device->mpFilterType->GuiValueObservable().Value(), 30.0f);
  // The menu reports an index past its last entry instead of clamping it, which is how no entry
  // ends up checked.
  EXPECT_GE(types.SelectedIndex(), types.EntryCount());
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(view->FilterControl(i).IsVisible()) << i;
  Screenshot("chorus-type-outside");
  // Below the list: no entry checked, kept, the controls hidden.
  device->mpFilterType->GuiValueObservable().SetValue(-2.0f);
  Draw();
  EXPECT_EQ(device->mpFilterType->GuiValueObservable().Value(), -2.0f);
  // Either side of the valid range will do here, as both leave no entry checked.
  EXPECT_TRUE(types.SelectedIndex() < 0 || types.SelectedIndex() >= types.EntryCount())
      << types.SelectedIndex();
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(view->FilterControl(i).IsVisible()) << i;
}

// A type chosen on the pop-up is one step that shows the controls under
// the names of that type; its undo hides them again.
TEST_F(ModulationDeviceEditorsTest, ATypeChosenOnThePopUpIsOneStepAndUndoHidesTheControls) {
  auto* device = Add<TFlanger2Device>();
  const TPtr<TFlanger2DeviceView> view = Show<TFlanger2DeviceView>(device);
  Draw();
  auto& types = static_cast<TPopUpMenu&>(view->FilterTypeMenu());
  // Entry 1 writes 1.0 and entry 0 is the state without a filter, so index and parameter value
  // agree.
  EXPECT_FALSE(Gesture([&] { types.SelectIndex(1); }).empty());
  EXPECT_EQ(device->mpFilterType->Value(), 1.0f);
  Draw();
  const TFilterDeviceParameter* filters[3] = {device->mpFilterFreq.Get(),
                                              device->mpFilterResonance.Get(),
                                              device->mpFilterDrive.Get()};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(view->FilterControl(i).IsVisible()) << i;
    const TFilterDeviceSliderAutoLabel* label = LabelOf(view->FilterControl(i));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Utf8(label->Text()), Utf8(filters[i]->DisplayName())) << i;
  }
  Document().Undo();
  EXPECT_EQ(device->mpFilterType->Value(), 0.0f);
  Draw();
  EXPECT_EQ(types.SelectedIndex(), 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(view->FilterControl(i).IsVisible()) << i;
}

TEST_F(ModulationDeviceEditorsTest, FilterControlDragIsOneStepOnItsParameter) {
  auto* device = Add<TFlanger2Device>();
  const TPtr<TFlanger2DeviceView> view = Show<TFlanger2DeviceView>(device);
  // Without a type the filter controls are hidden and could not be dragged.
  device->mpFilterType->GuiValueObservable().SetValue(1.0f);
  Draw();
  const TView& freq = view->FilterControl(0);
  TFilterDeviceMiniSlider* slider = nullptr;
  // Walks the whole subtree, so the mini slider is found at any depth in the control;
  // std::function gives the lambda a name it can call itself by. With several matches the last one
  // visited would win.
  std::function<void(const TView&)> find = [&](const TView& v) {
    for (const TPtr<TView>& child : v.Children()) {
      if (auto* s = dynamic_cast<TFilterDeviceMiniSlider*>(child.Get())) slider = s;
      find(*child);
    }
  };
  find(freq);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->Parameter(), device->mpFilterFreq.Get());
  EXPECT_EQ(slider->Size(), (TSurfaceSize{102, 14}));
  const float before = device->mpFilterFreq->Value();
  const float reso = device->mpFilterResonance->Value();
  const TRect r = slider->AbsoluteRect();
  const int32_t y = r.mY + r.mHeight / 2;
  // Press, move and release stay within the 102 pixel slider, from offset 20 to 60, and form one
  // gesture; the held flag is gone on release.
  const std::string step = Gesture([&] {
    Mouse(r.mX + 20, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(r.mX + 60, y, kMouseMove, kMouseFlagLeftHeld);
    Mouse(r.mX + 60, y, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_NE(device->mpFilterFreq->Value(), before);
  EXPECT_EQ(device->mpFilterResonance->Value(), reso);
  Document().Undo();
  EXPECT_EQ(device->mpFilterFreq->Value(), before);
  Screenshot("flanger-filter");
}

TEST_F(ModulationDeviceEditorsTest, PhaserColumnStartsBelowTheHeaderAndStagesStepByOne) {
  auto* device = Add<TPhaser2Device>();
  const TPtr<TPhaser2DeviceView> view = Show<TPhaser2DeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  // The column starts 22 pixels down, where the chorus column starts at 4.
  EXPECT_EQ(view->SideColumn().Position(), (TPoint{body->Width(), 22}));
  EXPECT_EQ(view->Width(), body->Width() + view->SideColumn().Width() + 4);
  auto* box = dynamic_cast<TFilterDeviceValueBox*>(&view->StagesBox());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Parameter(), device->mpStages.Get());
  EXPECT_EQ(box->Size(), (TSurfaceSize{64, 18}));
  Draw();
  // From 6 the two clicks lead to 7 and 8, each as a gesture of its own, so the single undo
  // afterwards returns to 7 and not to 6.
  device->mpStages->GuiValueObservable().SetValue(6.0f);
  const TRect up = box->StepButtons().RightArrow().AbsoluteRect();
  for (float expected : {7.0f, 8.0f}) {
    const std::string step = Gesture([&] {
      Mouse(up.mX + up.mWidth / 2, up.mY + up.mHeight / 2, kMouseLeftDown, kMouseFlagLeftHeld);
      Mouse(up.mX + up.mWidth / 2, up.mY + up.mHeight / 2, kMouseLeftUp, 0);
    });
    EXPECT_FALSE(step.empty());
    EXPECT_EQ(device->mpStages->Value(), expected);
  }
  Document().Undo();
  EXPECT_EQ(device->mpStages->Value(), 7.0f);
  // The whole column stays inside the editor.
  const TRect column = view->SideColumn().AbsoluteRect();
  EXPECT_LE(column.mY + column.mHeight, view->AbsoluteRect().mY + view->Height());
  Screenshot("phaser");
}

}  // namespace

}  // namespace velmora
