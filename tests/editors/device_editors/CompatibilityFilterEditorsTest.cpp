/*
 * Checks the editor views of the three compatibility filter devices against the models behind
 * them. A test adds a device, shows its view, then changes one side (a model value, a chunk, a
 * click) and reads the other. In the first two editors a category selects which five types the
 * buttons name: for the first device the category is stored apart from the type, for the second it
 * follows the type. The third has one row of type buttons and shows its sliders according to type
 * and model. Where button states are read, a paint pass comes first.
 */
#include "editors/device_editors/CompatibilityFilterEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using DeviceEditorTest::PressedButton;
using VelmoraTest::Utf8;

// Adds to the device editor fixture the helpers for rows of type buttons: reading which one is
// pressed, reading their captions and clicking one as an undoable step.
class CompatibilityFilterEditorsTest : public DeviceEditorFixture {
 protected:
  // The field's pressed button after a paint pass.
  int32_t Pressed(const TSwitchButtonField<int>& field) {
    Draw();
    // The result is the button's index in the field; -1 is what the tests expect when the shown
    // category doesn't hold the device's type.
    return PressedButton(field);
  }
  // Collects the captions in button order as UTF-8, so that a whole row can be compared with a
  // list of literals, both for its text and for its length.
  std::vector<std::string> Captions(const TButtonField& field) {
    std::vector<std::string> captions;
    for (int32_t i = 0; i < field.ButtonCount(); ++i)
      captions.push_back(Utf8(field.ButtonAt(i)->Caption()));
    return captions;
  }
  // Clicks the button as one gesture; the step's name.
  std::string ClickButton(const TView& button) {
    // Paints first, so that the rectangle read next is that of the button as it now stands on
    // screen; a category change may just have altered the row.
    Draw();
    const TRect rect = button.AbsoluteRect();
    // Press and release share one gesture and the same point, the button's centre, so that they
    // count as one click and one undo step. Callers check that the returned name isn't empty,
    // which shows that the click did change something.
    return Gesture([&] {
      Mouse(rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2, kMouseLeftDown,
            kMouseFlagLeftHeld);
      Mouse(rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2, kMouseLeftUp, 0);
    });
  }
};

// Each device names the types of its own filter bank.
const std::vector<std::string> kBank1LowPass = {"LP -12 dB", "LP -24 dB", "LP -48 dB", "Moog LP",
                                                "Single Pole"};
// The index in a list is the type's offset in its category, five types to a category. Type 12 is 2
// * 5 + 2, so it belongs to category 2 and is the button at index 2, "EQ +6 dB".
const std::vector<std::string> kBank1Eq = {"EQ -15 dB", "EQ -6 dB", "EQ +6 dB", "EQ +15 dB",
                                           "Peaking EQ"};
const std::vector<std::string> kBank2LowPass = {"LP 2x2 Pole", "LP 2 Pole", "LP Biquad", "LP Moog",
                                                "LP Single"};
// Differs from the first bank's list in the last caption alone, "EQ Peaking" for "Peaking EQ", so
// a view that took its names from the wrong bank would fail on that entry.
const std::vector<std::string> kBank2Eq = {"EQ -15 dB", "EQ -6 dB", "EQ +6 dB", "EQ +15 dB",
                                           "EQ Peaking"};

// A loaded "Filter" keeps the category it was left at (0), whatever its
// type: the buttons of that category, none pressed, until the arrows
// reach the type's own category.
TEST_F(CompatibilityFilterEditorsTest, FilterOpensOnItsStoredCategoryAndStepsRound) {
  auto* device = Add<TFilter1Device>();
  // Type 12 lies in category 2, while the device's category stays at 0. Setting the type on this
  // device must not move the category, otherwise the view would open on "EQ".
  device->mpType->SetValue(12.0f);
  const TPtr<TFilter1DeviceView> view = Show<TFilter1DeviceView>(device);
  TFilter1DeviceSwitchBox& box = view->SwitchBox();
  EXPECT_EQ(view->Width(), 407);
  EXPECT_EQ(box.Position(), (TPoint{310, 9}));
  EXPECT_EQ(Utf8(box.CategoryCaption().FullText()), "Low Pass");
  EXPECT_EQ(Captions(box.TypeField()), kBank1LowPass);
  // Category 0 holds types 0 to 4, so type 12 has no button here.
  EXPECT_EQ(Pressed(box.TypeField()), -1);
  Screenshot("filter1-type12-category0");

  // Two steps to the right take the category from 0 over 1 to 2, where type 12 lives and its
  // button shows as pressed.
  ClickCentre(box.RightArrow());
  ClickCentre(box.RightArrow());
  EXPECT_EQ(device->mTypeGroup.Value(), 2);
  EXPECT_EQ(Utf8(box.CategoryCaption().FullText()), "EQ");
  EXPECT_EQ(Captions(box.TypeField()), kBank1Eq);
  EXPECT_EQ(Pressed(box.TypeField()), 2);
  // Stepping through the categories changes which buttons are shown, but must leave the type
  // itself alone; otherwise browsing would change the sound.
  EXPECT_EQ(device->mpType->Value(), 12.0f);
  Screenshot("filter1-type12-eq");

  // Round the four both ways.
  struct TStep {
    int mFrom;
    bool mRight;
    int mTo;
    const char* mCaption;
  };
  // The first two rows cross the ends, 0 left to 3 and 3 right to 0. The last two arrive at the
  // ends by an ordinary step, 1 left to 0 and 2 right to 3, to show that wrapping doesn't start
  // too early.
  for (const TStep& step : {TStep{0, false, 3, "Comp/Mod"}, TStep{3, true, 0, "Low Pass"},
                            TStep{1, false, 0, "Low Pass"}, TStep{2, true, 3, "Comp/Mod"}}) {
    // The trace number holds the start in its tens and the direction in its units: 31 is "from 3,
    // to the right".
    SCOPED_TRACE(step.mFrom * 10 + step.mRight);
    // Puts the category at the row's start directly, so that a row doesn't depend on where the one
    // before it ended.
    box.SetCategory(step.mFrom);
    ClickCentre(step.mRight ? box.RightArrow() : box.LeftArrow());
    EXPECT_EQ(device->mTypeGroup.Value(), step.mTo);
    EXPECT_EQ(Utf8(box.CategoryCaption().FullText()), step.mCaption);
  }
}

// An older chunk gives the model its category: the editor opens on it.
TEST_F(CompatibilityFilterEditorsTest, FilterFromAnOlderChunkOpensOnItsCategory) {
  auto* device = Add<TFilter1Device>();
  const VelmoraTest::TChunkRead read = VelmoraTest::ReadChunk(
      *device, VelmoraTest::TChunkBytes()
                   .Tag("Filter01")
                   .Byte(1)
                   .Int(12)
                   .Float(20.0f)
                   .Float(90.0f)
                   .Float(0.004f)
                   .Byte(0)
                   .Byte(0));
  // Stops here if the chunk wasn't read: what follows would otherwise be checked on a device still
  // at its defaults.
  ASSERT_EQ(read.mError, "");
  // Checked before the view exists, so the category is known to come from reading the chunk and
  // not from opening the editor. The 12 in the chunk gives category 2 and, further down, button 2.
  ASSERT_EQ(device->mTypeGroup.Value(), 2);
  const TPtr<TFilter1DeviceView> view = Show<TFilter1DeviceView>(device);
  EXPECT_EQ(Utf8(view->SwitchBox().CategoryCaption().FullText()), "EQ");
  EXPECT_EQ(Pressed(view->SwitchBox().TypeField()), 2);
  Screenshot("filter1-older-chunk");
}

// A button of the shown category sets its type as one step; the halves
// of a stored type round to the nearest type.
TEST_F(CompatibilityFilterEditorsTest, FilterButtonsSetTheTypeOfTheirCategory) {
  auto* device = Add<TFilter1Device>();
  const TPtr<TFilter1DeviceView> view = Show<TFilter1DeviceView>(device);
  TFilter1DeviceSwitchBox& box = view->SwitchBox();
  // Category 3 holds types 15 to 19, which is where the 15 + i below comes from.
  box.SetCategory(3);
  EXPECT_EQ(Captions(box.TypeField()),
            (std::vector<std::string>{"Dist. Low", "Dist. Mid", "Dist. High", "Dist.", "AMod"}));
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Goes back to a type outside the shown category, so that each click has a change to make and
    // the undo has a known value to return to.
    device->mpType->SetValue(3.0f);
    EXPECT_FALSE(ClickButton(*box.TypeField().ButtonAt(i)).empty());
    EXPECT_EQ(device->mpType->Value(), float(15 + i));
    EXPECT_EQ(Pressed(box.TypeField()), i);
    Document().Undo();
    EXPECT_EQ(device->mpType->Value(), 3.0f);
    // Type 3 is the fourth button of category 0, yet nothing is pressed: undoing the type leaves
    // the chooser at category 3.
    EXPECT_EQ(Pressed(box.TypeField()), -1);
  }
  // A category an older chunk gives the model shows at once.
  device->mTypeGroup = 1;
  // No paint pass comes between the assignment and this check, so the caption has to follow the
  // model's change itself.
  EXPECT_EQ(Utf8(box.CategoryCaption().FullText()), "High Pass");
}

// The category follows the type, so automation moves the chooser and the
// captions with it.
TEST_F(CompatibilityFilterEditorsTest, Filter2CategoryFollowsTheType) {
  auto* device = Add<TFilter2Device>();
  device->mpType->SetValue(3.0f);
  const TPtr<TFilter2DeviceView> view = Show<TFilter2DeviceView>(device);
  TFilter2DeviceSwitchBox& box = view->SwitchBox();
  EXPECT_EQ(view->Width(), 405);
  EXPECT_EQ(box.Position(), (TPoint{310, 4}));
  EXPECT_EQ(Utf8(box.CategoryMenu().Names()[3]), "Dist/Mod");
  // Here the category comes from the type: 3 / 5 gives category 0, and the remainder 3 is the
  // pressed button.
  EXPECT_EQ(box.CategoryMenu().SelectedIndex(), 0);
  EXPECT_EQ(Captions(box.TypeField()), kBank2LowPass);
  EXPECT_EQ(Pressed(box.TypeField()), 3);
  Screenshot("filter2-type3");

  // Writes the value the GUI observes instead of calling the parameter's own SetValue, which is
  // how this test plays automation. 12 then gives category 2, button 2.
  device->mpType->GuiValueObservable().SetValue(12.0f);
  EXPECT_EQ(box.CategoryMenu().SelectedIndex(), 2);
  EXPECT_EQ(Utf8(box.CategoryMenu().Names()[2]), "EQ");
  EXPECT_EQ(Captions(box.TypeField()), kBank2Eq);
  EXPECT_EQ(Pressed(box.TypeField()), 2);
  Screenshot("filter2-type12");

  // Brings up category 3. From 17 the clicks set 15, 16, 17, 18 and 19 in turn, so each one
  // changes the type and yields a named step. The last leaves the type at 19, which the check
  // after the loop relies on.
  device->mpType->SetValue(17.0f);
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(ClickButton(*box.TypeField().ButtonAt(i)).empty());
    EXPECT_EQ(device->mpType->Value(), float(15 + i));
    EXPECT_EQ(Pressed(box.TypeField()), i);
  }
  // Another category chosen by hand shows its types, none pressed, and
  // leaves the type alone.
  device->mTypeGroup = 1;
  EXPECT_EQ(device->mpType->Value(), 19.0f);
  EXPECT_EQ(Pressed(box.TypeField()), -1);
  EXPECT_EQ(Utf8(box.TypeField().ButtonAt(0)->Caption()), "HP 2x2 Pole");
}

// The type renames "Cutoff" and "Reso. / Q" and gives them new converters:
// the sliders show them at once.
TEST_F(CompatibilityFilterEditorsTest, Filter2SlidersTakeTheConvertersOfTheType) {
  auto* device = Add<TFilter2Device>();
  const TPtr<TFilter2DeviceView> view = Show<TFilter2DeviceView>(device);
  // The three types lie in categories 2, 0 and 3, so going from one to the next changes the
  // category too.
  for (const float type : {12.0f, 0.0f, 18.0f}) {
    SCOPED_TRACE(type);
    device->mpType->SetValue(type);
    for (int32_t i = 0; i < 2; ++i) {
      TFilterDeviceSlider& slider = view->Slider(i);
      // Label, text and converter are compared with the parameter as it is now, not with fixed
      // strings, so a slider that kept what it had when it was built would fail.
      EXPECT_EQ(slider.ValueConverter(), slider.Parameter()->ValueConverter());
      EXPECT_EQ(Utf8(slider.Label()), Utf8(slider.Parameter()->DisplayName()));
      EXPECT_EQ(Utf8(slider.ValueText()), Utf8(slider.Parameter()->ValueText()));
    }
  }
  EXPECT_EQ(view->Slider(2).Parameter(), device->mpInnertia.Get());
}

// Which sliders the type and model show.
TEST_F(CompatibilityFilterEditorsTest, Filter3ShowsTheSlidersOfTypeAndModel) {
  auto* device = Add<TFilter3Device>();
  const TPtr<TFilter3DeviceView> view = Show<TFilter3DeviceView>(device);
  EXPECT_EQ(Captions(view->TypeButtons()),
            (std::vector<std::string>{"LP", "HS", "BP", "BS", "LS", "HP"}));
  // "Frequency", "Q", "Gain" and "Inertia", named as the model names them.
  const TFilterDeviceParameter* const parameters[] = {
      device->mpFrequency.Get(), device->mpQ.Get(), device->mpGain.Get(), device->mpInertia.Get()};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(view->Slider(i).Parameter(), parameters[i]) << i;
  struct TCase {
    int mType;
    int mModel;
    bool mQ;
    bool mGain;
  };
  // In these rows "Gain" shows for types 1 and 4 alone. "Q" shows with models 0 and 1, and with
  // models 2 and 3 just for types 2 and 3. The pair 4/1 and 4/2 shows the model alone switching
  // "Q" for the same type.
  for (const TCase& c :
       {TCase{0, 0, true, false}, TCase{1, 3, false, true}, TCase{3, 2, true, false},
        TCase{2, 3, true, false}, TCase{4, 1, true, true}, TCase{5, 2, false, false},
        TCase{4, 2, false, true}, TCase{0, 1, true, false}}) {
    SCOPED_TRACE(c.mType * 10 + c.mModel);
    device->mpType->SetValue(float(c.mType));
    device->mModel.SetValue(c.mModel);
    EXPECT_TRUE(view->Slider(0).IsVisible());
    EXPECT_EQ(view->Slider(1).IsVisible(), c.mQ);
    EXPECT_EQ(view->Slider(2).IsVisible(), c.mGain);
    EXPECT_TRUE(view->Slider(3).IsVisible());
    // The empty place stands while "Gain" is hidden.
    EXPECT_EQ(view->Spacer().IsVisible(), !c.mGain);
    // The size is checked in the rows where the spacer is hidden as well, so that it takes the
    // same place whenever it comes back.
    EXPECT_EQ(view->Spacer().Size(), (TSurfaceSize{18, 18}));
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Utf8(view->Slider(i).Label()), Utf8(parameters[i]->DisplayName())) << i;
    Draw();
    EXPECT_EQ(Utf8(view->TypeText().FullText()), Utf8(device->mpType->ValueText()));
    Screenshot("filter3-" + std::to_string(c.mType) + "-" + std::to_string(c.mModel));
  }
  // Holds because the last row of the table sets type 0; adding a row with another type at its end
  // changes this text.
  EXPECT_EQ(Utf8(view->TypeText().FullText()), "LowPass");
}

TEST_F(CompatibilityFilterEditorsTest, Filter3ModelChooserStandsAtTheHeaderEnd) {
  auto* device = Add<TFilter3Device>();
  const TPtr<TFilter3DeviceView> view = Show<TFilter3DeviceView>(device);
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(view->Width(), rack->Width());
  EXPECT_EQ(view->ModelRow().Size(), (TSurfaceSize{144, 18}));
  // Measured from the right: 144 is the row's own width and 4 its distance from the rack's edge,
  // so the chooser moves along if the rack grows.
  EXPECT_EQ(view->ModelRow().Position(), (TPoint{rack->Width() - 144 - 4, 4}));
  // The text is compared to the last character, including the space after the final "cutoffs".
  EXPECT_EQ(Utf8(view->ModelMenu().ToolTipText()),
            "- [24dB 4Pole]: a standard, precise and fast Biquad filter\n"
            "- [24dB Moog]: an experimental, fast and 'fruity' Moog filter emulation\n"
            "- [Butterworth 4n]: a 4th order Butterworth filter, for precise and sharp cutoffs\n"
            "- [Butterworth 8n]: a 8th order Butterworth filter, for ultra precise and sharp "
            "cutoffs ");
  // The menu's index is the model's number, so the order of the entries must stay that of the
  // model values.
  view->ModelMenu().SelectIndex(3);
  EXPECT_EQ(device->mModel.Value(), 3);
  // Frequency, Q and Gain take the converters the model gives them.
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(view->Slider(i).ValueConverter(), view->Slider(i).Parameter()->ValueConverter()) << i;
  }
}

}  // namespace

}  // namespace velmora
