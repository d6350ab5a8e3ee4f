/*
 * Builds device editors and their shared widgets against live devices, then checks geometry,
 * released observers and the values that clicks write. The first two tests go through the class
 * table: the views are installed, a creator is looked up by view class name, and calling it with a
 * device yields the editor. The later tests make racks, labels, button fields and menus directly
 * and drive them with simulated mouse input or by changing the observed value. Some tests hook
 * into program-wide registrations and report through globals in this file, so they must reset the
 * registration before they end.
 */
#include "editors/device_editors/DeviceEditorConstruction.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/DeviceEditorKindsTestSupport.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "foundation/text/Exceptions.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/DeviceViewClassesTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using DeviceEditorTest::DeviceMakersByViewClass;
using DeviceEditorTest::TDeviceMaker;
using DeviceViewTest::TKindsTestDevice;
using VelmoraTest::Utf8;

// Parameter kinds for TKindsTestDevice, which makes one parameter for each listed kind, in list
// order.
constexpr int kSwitch = TFilterDeviceParameter::kSwitch;
constexpr int kStepped = TFilterDeviceParameter::kStepped;
constexpr int kContinuous = TFilterDeviceParameter::kContinuousParameter;

// Adds nothing to the fixture and only gives these tests their own suite name; the scene, frame,
// mouse and screenshot helpers are inherited.
class DeviceEditorConstructionTest : public DeviceEditorFixture {};

TEST_F(DeviceEditorConstructionTest, EveryCreatorBuildsItsEditorForAFreshDeviceOnly) {
  // Declared before the views are installed, so it is destroyed after the other locals of this
  // test.
  TDeviceViewClassesScope classes;
  InstallDeviceEditorViews();
  const std::map<std::string, TDeviceMaker>& devices = DeviceMakersByViewClass();
  // Works together with the lookup by name below: a row without a maker fails that lookup, while a
  // maker without a row makes the sizes differ, provided that the row names are distinct.
  ASSERT_EQ(DeviceEditorViewClasses().size(), devices.size());
  // The mismatched device, handed to each creator at the end of its round.
  TTestDevice* other = Add<TTestDevice>();
  for (const TDeviceEditorViewClass& row : DeviceEditorViewClasses()) {
    const std::string name = Utf8(TString(row.mpViewClass));
    SCOPED_TRACE(name);
    // The registry names this class for a device.
    bool listed = false;
    for (const TNativeDeviceRow& device : NativeDeviceRows()) {
      listed = listed || TString(device.mViewClass) == TString(row.mpViewClass);
    }
    EXPECT_TRUE(listed);
    const TFilterDeviceViewFactory::TCreator* creator =
        DeviceViewClassTable()->CreatorOf(TString(row.mpViewClass));
    // Fatal, because the creator is dereferenced below; a failure here also ends the test for the
    // remaining classes.
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(devices.count(name), 1u);
    // The device joins the scene before the creator sees it. The count check above keeps at() from
    // throwing for an unknown name.
    TPtr<TFilterDeviceView> view((*creator)(mScene.Add(devices.at(name)())));
    ASSERT_NE(view.Get(), nullptr);
    view->SetPosition(10, 10);
    mpFrame->AddChild(view);
    Screenshot("built-" + name);
    EXPECT_EQ(view->Height(), 124);
    EXPECT_EQ(view->Header()->Position(), (TPoint{82, 4}));
    EXPECT_EQ(view->Header()->Height(), 18);
    // The header must end at least 4 short of the view's right edge: in a view 300 wide, a header
    // starting at 82 may be at most 214 wide.
    EXPECT_LE(view->Header()->Position().mX + view->Header()->Width(), view->Width() - 4);
    // The multitap stands a column per tap at (4, 26) instead, the Kovvel
    // its macro panel.
    if (name != "TMultitapDeviceView" && name != "TKovvelDeviceView") {
      ASSERT_NE(BodyRackOf(*view), nullptr);
    }
    EXPECT_EQ(view->BodyView()->Width(), view->Width());
    // Each view is placed at (10, 10), so one left in the frame would share its place with the
    // next and spoil that screenshot.
    mpFrame->RemoveChild(view.Get());
    // A device of another kind gets no half-built view: the factory then
    // shows the default one.
    EXPECT_EQ(TPtr<TFilterDeviceView>((*creator)(other)).Get(), nullptr);
  }
}

// The creator function receives nothing but the parameter, so its countdown has to live outside
// it.
int gIndicatorsLeft = 0;
// Counts down before testing: starting from 3, the calls see 2, 1 and 0 and return a view, and the
// fourth sees -1 and throws.
TPtr<TView> IndicatorUntilNoneLeft(TFilterDeviceParameter* /*parameter*/) {
  if (--gIndicatorsLeft < 0) throw TReadableException(TString(u"No more indicators"));
  return TPtr<TView>(new TView());
}

// Uses the observers of the cutoff's display name as a probe: sliders left behind by the failed
// construction would still be watching it.
TEST_F(DeviceEditorConstructionTest, AnEditorFailingHalfWayReleasesWhatItBuilt) {
  TDeviceViewClassesScope classes;
  InstallDeviceEditorViews();
  TDigitalFilterDevice* device = Add<TDigitalFilterDevice>();
  const TFilterDeviceViewFactory::TCreator& creator =
      *DeviceViewClassTable()->CreatorOf(TString(u"TDigitalFilterDeviceView"));
  TObservable& cutoffName = device->mpCutoff->DisplayNameObservable();
  // Taken before any editor exists, so the later comparison also holds if something other than the
  // editor already watches the name.
  const bool watched = cutoffName.HasObservers();
  // The fourth indicator fails: three sliders stand built by then.
  RegisterAutomationStateViewCreator(&IndicatorUntilNoneLeft);
  gIndicatorsLeft = 3;
  EXPECT_THROW(TPtr<TFilterDeviceView>(creator(device)), TReadableException);
  // Must come before the second construction: the counter is already negative, so the creator
  // would throw again at the first indicator.
  RegisterAutomationStateViewCreator(nullptr);
  EXPECT_EQ(cutoffName.HasObservers(), watched);
  // The device is unharmed: a new editor shows it.
  const TPtr<TFilterDeviceView> view(creator(device));
  ASSERT_NE(view.Get(), nullptr);
  // A finished editor leaves the name watched, which is what gives the comparison after the
  // failure its meaning.
  EXPECT_TRUE(cutoffName.HasObservers());
}

TEST_F(DeviceEditorConstructionTest, BodyRacksWrapAtTheirLengthAndHidingReflows) {
  struct TCase {
    const char* mName;
    std::function<TPtr<TColumnRack>()> mRack;
    // How many columns two blocks of height 46 fill: 1 if they stack within the rack's length, 2
    // if the second has to wrap.
    int32_t mColumnsOfTwo46;
  };
  for (const TCase& c : {TCase{"standard", &NewStandardBodyRack, 1},
                         TCase{"short", &NewShortBodyRack, 2},
                         TCase{"fixed", &NewFixedBodyRack, 1}}) {
    SCOPED_TRACE(c.mName);
    const TPtr<TColumnRack> rack = c.mRack();
    for (int i = 0; i < 2; ++i) {
      TPtr<TView> block(new TView());
      // Stacked, two of these need a length of at least 92, which the standard and fixed racks
      // offer and the short one does not.
      block->SetSize(50, 46);
      rack->AddChild(block);
    }
    // margins 4/4/0/0, spacing 4 between columns
    EXPECT_EQ(rack->Width(), c.mColumnsOfTwo46 == 1 ? 58 : 112);
    // The second block stays at the left margin when stacked; after a wrap it starts at 4 + 50 + 4
    // = 58.
    EXPECT_EQ(rack->Children()[1]->Position().mX, c.mColumnsOfTwo46 == 1 ? 4 : 58);
  }
  // Six sliders: five in the first column, the sixth in a second one;
  // hiding the first brings it back.
  TKindsTestDevice* device = mScene.Add(TPtr<TKindsTestDevice>(new TKindsTestDevice(
      {kContinuous, kContinuous, kContinuous, kContinuous, kContinuous, kContinuous})));
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  for (const TPtr<TFilterDeviceParameter>& parameter : device->mParameters) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter.Get(), 0)));
  }
  // Read from the rack, so the expected widths below follow the slider's own size.
  const int32_t slider = rack->Children()[0]->Width();
  EXPECT_EQ(rack->Width(), 4 + slider + 4 + slider + 4);
  EXPECT_EQ(rack->Children()[5]->Position(), (TPoint{4 + slider + 4, 0}));
  rack->Children()[0]->SetVisible(false);
  EXPECT_EQ(rack->Width(), 4 + slider + 4);
  // The hidden slider keeps its index among the children, so 5 still means the sixth one. It is
  // now the fifth visible slider, below four others at 18 each: 4 * 18 = 72.
  EXPECT_EQ(rack->Children()[5]->Position(), (TPoint{4, 72}));
}

TEST_F(DeviceEditorConstructionTest, CompositeItemsKeepTheirLayoutWithoutIndicators) {
  TKindsTestDevice* device = mScene.Add(
      TPtr<TKindsTestDevice>(new TKindsTestDevice({kSwitch, kContinuous, kContinuous})));
  TFilterDeviceParameter* toggle = device->mParameters[0].Get();
  // No indicator creator is registered: empty views keep the places.
  const TPtr<TViewPair> labelled = NewLabelledSwitch(toggle);
  // 60 for the label, 18 for the switch and 14 for the empty indicator place.
  EXPECT_EQ(labelled->Size(), (TSurfaceSize{60 + 18 + 14, 18}));
  const TPtr<TColumnRack> indicator = NewIndicatorRack(toggle);
  EXPECT_EQ(indicator->Size(), (TSurfaceSize{14, 18}));
  // Passing true widens the indicator place from 14 to 18.
  EXPECT_EQ(NewIndicatorRack(toggle, true)->Size(), (TSurfaceSize{18, 18}));
  const TPtr<TTextView> fitted = NewLabel(TString(u"Oversampling"), -1);
  // A width of -1 fits the label to its text, 4 narrower than a plain text view with the same
  // words.
  EXPECT_EQ(fitted->Width(), TTextView(TString(u"Oversampling")).Width() - 4);
  EXPECT_EQ(NewLabelledControl(TString(u"Mode"), fitted)->Size(),
            (TSurfaceSize{60 + fitted->Width(), 18}));
  // A parameter neither automatable nor mappable: no indicator in its
  // slider, which keeps its width.
  TFilterDeviceParameter* plain = device->mParameters[1].Get();
  // Only this parameter loses its flags; the third one keeps those the device gave it and serves
  // as the comparison.
  plain->SetFlags(0);
  const TPtr<TFilterDeviceSlider> without(new TFilterDeviceSlider(plain, 0));
  const TPtr<TFilterDeviceSlider> with(new TFilterDeviceSlider(device->mParameters[2].Get(), 0));
  EXPECT_EQ(without->AutomationIndicator(), nullptr);
  EXPECT_NE(with->AutomationIndicator(), nullptr);
  EXPECT_EQ(without->Size(), with->Size());
}

// ---- shared widgets

std::vector<int> gGestures;
// Keeps only the flag of each reported gesture, in order of arrival, so a test can check both how
// many there were and what they carried.
void RecordGesture(void* /*context*/, const TParameterList& /*parameters*/, uint8_t flag) {
  gGestures.push_back(flag);
}

TEST_F(DeviceEditorConstructionTest, CaptionedFieldsCaptionOneButtonPerStep) {
  // Each entry holds the captions of one field and whether its buttons are stacked vertically.
  const std::vector<std::pair<std::vector<std::u16string>, bool>> lists = {
      {{u"LowPass", u"HighShelf", u"BandPass", u"BandStop", u"LowShelf", u"HighPass"}, false},
      {{u"Free", u"Sync"}, false},
      {{u"Sine", u"Triangle", u"Exponent", u"Sawtooth", u"Square"}, false},
      {{u"Gate", u"Duck"}, false},
      {{u"Mono", u"Stereo"}, false},
      {{u"Sine", u"Triangle", u"Sawtooth", u"Square"}, false},
      {{u"LowPass", u"HighPass"}, false},
      {{u"Razor", u"Shape", u"Fold", u"Shift"}, false},
      {{u"Off", u"Free", u"Even", u"Triplet", u"Dotted"}, false},
      {{u"Repeats", u"Lines"}, false},
      {{u"Sin", u"Saw", u"Pulse", u"Random", u"Custom"}, true},
  };
  TKindsTestDevice* device = mScene.Add(TPtr<TKindsTestDevice>(new TKindsTestDevice({kStepped})));
  TFilterDeviceParameter* steps = device->mParameters[0].Get();
  SetParameterGestureHook(&RecordGesture, nullptr);
  int32_t shown = 0;
  for (const auto& [list, vertical] : lists) {
    SCOPED_TRACE(Utf8(TString(list[0].c_str())) + " " + std::to_string(list.size()));
    TStringList captions;
    for (const std::u16string& caption : list) captions.Append(TString(caption.c_str()));
    const int32_t count = int32_t(list.size());
    // One whole step per caption: six captions give the range 0 to 5, so a button's index equals
    // its value.
    steps->SetRange(TRange<float>{0.0f, float(count - 1)});
    steps->GuiValueObservable().SetValue(1.0f);
    const TPtr<TFilterDeviceSwitchButtonField> field(
        new TFilterDeviceSwitchButtonField(steps, captions, vertical));
    ASSERT_EQ(field->ButtonCount(), count);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(field->ButtonAt(i)->Caption(), captions[i]);
    // The two end buttons have draw kinds of their own: 3 and 4 in a row, 5 and 6 in a column.
    EXPECT_EQ(field->ButtonAt(0)->DrawKind(), vertical ? 5 : 3);
    EXPECT_EQ(field->ButtonAt(count - 1)->DrawKind(), vertical ? 6 : 4);
    // The value was set to 1 before the field was built, so the second button must rest pressed.
    EXPECT_EQ(field->ButtonAt(1)->RestState(), TSkin::kButtonLookDown);
    EXPECT_NE(dynamic_cast<TMidiMappingFrame*>(field->OverlayView().Get()), nullptr);
    // Each button takes 18 by 18: six in a row give 108 by 18, and five in a column 18 by 90.
    EXPECT_EQ(field->Size(), vertical ? (TSurfaceSize{18, count * 18})
                                      : (TSurfaceSize{count * 18, 18}));
    // A click on the last button: one step, one gesture reported as 1.
    field->SetPosition(10, 10 + 30 * (shown % 8));
    mpFrame->AddChild(field);
    // Read after the field is placed and added to the frame, since the mouse events below use
    // absolute coordinates.
    const TRect last = field->ButtonAt(count - 1)->AbsoluteRect();
    // Drops what earlier rounds recorded, so the check below counts this click alone.
    gGestures.clear();
    const std::string step = Gesture([&] {
      Mouse(last.mX + last.mWidth / 2, last.mY + last.mHeight / 2, kMouseLeftDown,
            kMouseFlagLeftHeld);
      Mouse(last.mX + last.mWidth / 2, last.mY + last.mHeight / 2, kMouseLeftUp, 0);
    });
    EXPECT_FALSE(step.empty());
    EXPECT_EQ(steps->Value(), float(count - 1));
    EXPECT_EQ(gGestures, (std::vector<int>{1}));
    // Enlarged for the screenshot only after the size and click checks, which rely on the 18 by 18
    // buttons.
    field->SetSize(count * (vertical ? 60 : 68), vertical ? count * 18 : 18);
    Screenshot("captioned-field-" + std::to_string(shown++));
    mpFrame->RemoveChild(field.Get());
  }
  // The hook is shared beyond this test; left in place, it would keep recording gestures of later
  // ones.
  SetParameterGestureHook(nullptr, nullptr);
}

TEST_F(DeviceEditorConstructionTest, LabelFirstPairTogglesOnItsTextAndDimsItWhileDisabled) {
  TObservableBaseType<bool> on(false);
  const TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(on, kSwitchIconRounded));
  button->SetSize(18, 18);
  const TPtr<TSwitchButtonViewPair<bool>> pair =
      Place(TPtr<TSwitchButtonViewPair<bool>>(
                new TSwitchButtonViewPair<bool>(TString(u"Stereo"), button, 80)),
            TRect{20, 20, 98, 18});
  EXPECT_EQ(pair->Label().Width(), 80);
  EXPECT_EQ(button->Position(), (TPoint{80, 0}));
  // The pair starts at (20, 20) and its label is 80 wide, so x = 30 hits the text; the button only
  // begins at x = 100.
  Mouse(30, 28, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(30, 28, kMouseLeftUp, 0);
  EXPECT_TRUE(on.Value());
  // Disabled: the text is drawn dimmer and clicks do nothing.
  auto textPixels = [&] {
    std::vector<TColor> pixels;
    if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
      // Covers just the 80 by 18 label and leaves the button out, so a difference must come from
      // the text area.
      for (int32_t x = 20; x < 100; ++x) {
        for (int32_t y = 20; y < 38; ++y) pixels.push_back(surface->Pixel(TPoint{x, y}));
      }
    }
    return pixels;
  };
  // Sampled after the click, so the switch is on in both samples and only the enabled state
  // differs.
  const std::vector<TColor> enabled = textPixels();
  Screenshot("label-first-pair-on");
  pair->SetEnabled(false);
  EXPECT_EQ(pair->Label().ColorMode(), kTextColorDimmedBody);
  EXPECT_FALSE(button->IsEnabled());
  const std::vector<TColor> disabled = textPixels();
  Screenshot("label-first-pair-disabled");
  ASSERT_FALSE(enabled.empty());
  EXPECT_NE(enabled, disabled);
  Mouse(30, 28, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(30, 28, kMouseLeftUp, 0);
  // A click that got through would have toggled the value back to false.
  EXPECT_TRUE(on.Value());
}

TEST_F(DeviceEditorConstructionTest, OffTextCaptionsTheOffButtonOnly) {
  TObservableBaseType<bool> on(false);
  const TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(on, kSwitchSideBySide));
  // Remembered before the off text is set, to show that the on button keeps its caption.
  const TString onCaption = button->OnButton().Caption();
  button->SetOffText(TString(u"Bypass"));
  EXPECT_EQ(button->OffButton().Caption(), TString(u"Bypass"));
  EXPECT_EQ(button->OffButton().Bitmap(), nullptr);
  EXPECT_EQ(button->OnButton().Caption(), onCaption);
}

TEST_F(DeviceEditorConstructionTest, EnumerationPopUpFollowsAndSetsItsValue) {
  TEq5Device* eq = Add<TEq5Device>();
  const TPtr<TPopUpMenu> menu = NewEnumerationPopUpMenu(eq->mVisualizationMode);
  EXPECT_EQ(menu->Names().Count(), 3);
  EXPECT_EQ(menu->Names()[0], TString(u"Graph Only"));
  EXPECT_EQ(menu->DisplayNames(), menu->Names());
  // First direction: a change of the value moves the menu's selection.
  eq->mVisualizationMode.SetValue(2);
  EXPECT_EQ(menu->SelectedIndex(), 2);
  // Second direction: choosing an entry writes the value, and has to yield a non-empty step. Index
  // 0 differs from the current 2, so the write is visible.
  const std::string step = Gesture([&] { menu->SelectIndex(0); });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(eq->mVisualizationMode.Value(), 0);
}

}  // namespace

}  // namespace velmora
