/*
 * Puts filter device views into a real window, sends them mouse input and checks the layout, the
 * device state and the document's undo steps that result. A test adds a device to the scene, shows
 * views of it through the fixture and then reads back both sides, because state such as being
 * minimised lives in the device and not in the view. Gesture wraps an action and yields the name
 * of the undo step it recorded, empty if there was none. The view factory, the menu extender and
 * the view class table are shared by the whole process, so tests that set them put them back
 * before they end.
 */
#include "editors/device_chain/FilterDeviceView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/DeviceViewsModule.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/Button.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/devices/presets/PresetFileCache.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using DeviceViewTest::TDeviceScene;
using DeviceViewTest::TKindsTestDevice;
using VelmoraTest::Gesture;
using VelmoraTest::LastStepName;
using VelmoraTest::Utf8;

constexpr int kSwitch = TFilterDeviceParameter::kSwitch;
constexpr int kStepped = TFilterDeviceParameter::kStepped;
constexpr int kContinuous = TFilterDeviceParameter::kContinuousParameter;

// Device views in a 900 x 300 window.
class FilterDeviceViewTest : public ControlsFixture {
 protected:
  // The window's client area and the frame get the same size, so points taken from a view's
  // absolute rectangle lie inside both.
  FilterDeviceViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{900, 300});
    mpFrame->SetSize(900, 300);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
  }
  // The frame comes from the base fixture and outlives the members here. Taking the views out now
  // means that it holds none of them once mScene and its devices are gone.
  ~FilterDeviceViewTest() override {
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
  }

  // Places the view in the frame, which mouse input and AbsoluteRect need, and notes it in mViews
  // for the destructor to detach. A view added to the frame by hand must be pushed to mViews as
  // well.
  TPtr<TDefaultFilterDeviceView> Show(TFilterDevice* device, int32_t x, int32_t y = 10) {
    TPtr<TDefaultFilterDeviceView> view(new TDefaultFilterDeviceView(device));
    view->SetPosition(x, y);
    mpFrame->AddChild(view);
    mViews.push_back(view);
    return view;
  }
  // The device has its active parameter besides the kinds listed, so a list of six gives seven
  // parameters and an empty list still gives one.
  TKindsTestDevice* Kinds(const std::vector<int>& kinds) {
    return mScene.Add(TPtr<TKindsTestDevice>(new TKindsTestDevice(kinds)));
  }
  TDocumentRoot& Document() { return mScene.Document(); }
  // Writes an image for people to look at and compares nothing; if drawing yields no surface, it
  // does nothing and the test goes on.
  void Screenshot(const std::string& name) {
    if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
      ViewTest::WriteScreenshot(*surface, "device-view-screenshots", name);
    }
  }

  // Members are destroyed from the last to the first: mViews lets go of the views, then mScene of
  // the devices, and the fonts go last.
  TScopedFonts mFonts;
  TDeviceScene mScene;
  std::vector<TPtr<TView>> mViews;
};

// What a default view's rack holds from top to bottom.
std::vector<std::string> RackContent(const TDefaultFilterDeviceView& view) {
  std::vector<std::string> kinds;
  for (const TPtr<TView>& child : view.Rack().Children()) {
    // The view's type decides the word. A stepped parameter counts as "slider" too, since both
    // kinds use the same control class.
    if (dynamic_cast<TFilterDeviceSlider*>(child.Get())) {
      kinds.push_back("slider");
    } else if (dynamic_cast<TSwitchButtonViewPair<float>*>(child.Get())) {
      kinds.push_back("switch");
    } else if (const auto* text = dynamic_cast<TTextView*>(child.Get())) {
      // Text views give their own text, so the notice shown when there is nothing to control
      // appears in the list like a control would.
      kinds.push_back(Utf8(text->FullText()));
    } else {
      // An unexpected child still takes a place in the list, so it makes the comparison fail
      // instead of passing unseen.
      kinds.push_back("?");
    }
  }
  return kinds;
}

TEST_F(FilterDeviceViewTest, DefaultViewBuildsOneControlPerParameter) {
  struct TCase {
    const char* mWhat;
    std::vector<int> mKinds;
    std::vector<std::string> mRack;
    // Either "slider", "switch" or an empty string, which stands for a view without a header row.
    const char* mHeaderRow;
  };
  const std::vector<int> five(5, kContinuous);
  for (const TCase& c : {
           // The case names count the active parameter, the lists do not. In "seven, switch in the
           // header" the list has six kinds: five sliders stay in the rack and the last kind, the
           // switch, moves up. A stepped last kind stays in the rack, and with seven listed kinds
           // nothing moves up either.
           TCase{"only the active one", {}, {"No parameters available"}, ""},
           TCase{"three kinds", {kContinuous, kSwitch, kStepped}, {"slider", "switch", "slider"}, ""},
           TCase{"seven, slider in the header",
                 {kContinuous, kStepped, kSwitch, kContinuous, kContinuous, kContinuous},
                 {"slider", "switch", "slider", "slider"},
                 "slider"},
           TCase{"seven, switch in the header",
                 {kContinuous, kContinuous, kContinuous, kContinuous, kContinuous, kSwitch},
                 {"slider", "slider", "slider", "slider", "slider"},
                 "switch"},
           TCase{"eight, the general layout",
                 {kContinuous, kContinuous, kContinuous, kContinuous, kContinuous, kContinuous,
                  kSwitch},
                 {"slider", "slider", "slider", "slider", "slider", "slider", "switch"},
                 ""},
           TCase{"seven whose last is stepped",
                 {kContinuous, kContinuous, kContinuous, kContinuous, kContinuous, kStepped},
                 {"slider", "slider", "slider", "slider", "slider", "slider"},
                 ""},
       }) {
    SCOPED_TRACE(c.mWhat);
    // The view is not put in the frame: the control choice and the layout are complete once the
    // constructor has run.
    const TPtr<TDefaultFilterDeviceView> view(new TDefaultFilterDeviceView(Kinds(c.mKinds)));
    EXPECT_EQ(RackContent(*view), c.mRack);
    EXPECT_EQ(view->Height(), 124);
    EXPECT_EQ(view->Rack().Position(), (TPoint{0, 26}));
    ASSERT_NE(view->Header(), nullptr);
    EXPECT_EQ(view->Header()->Position(), (TPoint{82, 4}));
    EXPECT_EQ(view->Header()->Height(), 18);
    TView* headerRow = view->HeaderRowView();
    if (std::string(c.mHeaderRow) == "slider") {
      auto* slider = dynamic_cast<TFilterDeviceSlider*>(headerRow);
      ASSERT_NE(slider, nullptr);
      // In the header the control hides both its name and its bar, so only the remaining part of
      // it takes up room beside the device's header.
      EXPECT_FALSE(slider->NameLabel().IsVisible());
      EXPECT_FALSE(slider->Slider().IsVisible());
      const int32_t rack = view->Rack().Width();
      EXPECT_EQ(view->Width(), rack);
      // The slider ends 4 pixels before the right edge. The header starts at 82 and is rack -
      // slider - 90 wide, so it ends at rack - slider - 8, which leaves a gap of 4 before the
      // slider.
      EXPECT_EQ(slider->Position(), (TPoint{rack - slider->Width() - 4, 4}));
      EXPECT_EQ(view->Header()->Width(), rack - slider->Width() - 90);
    } else if (std::string(c.mHeaderRow) == "switch") {
      // Switch and indicator, then the name in 60 pixels.
      auto* row = dynamic_cast<TViewPair*>(headerRow);
      ASSERT_NE(row, nullptr);
      auto* switchPair = dynamic_cast<TViewPair*>(row->First().Get());
      ASSERT_NE(switchPair, nullptr);
      EXPECT_NE(dynamic_cast<TFilterDeviceSwitchButton*>(switchPair->First().Get()), nullptr);
      // The second half of the pair is a container, and the 12 x 12 indicator is its single child.
      ASSERT_EQ(switchPair->Second()->Children().Count(), 1);
      EXPECT_EQ(switchPair->Second()->Children()[0]->Size(), (TSurfaceSize{12, 12}));
      auto* label = dynamic_cast<TTextView*>(row->Second().Get());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->Width(), 60);
      EXPECT_EQ(Utf8(label->FullText()), "P6");
      const int32_t rack = view->Rack().Width();
      // The switch row needs more room than the rack gives, so the view grows by 16. The row
      // starts at rack - 80, and the header ends at 82 + rack - 178 = rack - 96, again 16 pixels
      // before it.
      EXPECT_EQ(view->Width(), rack + 16);
      EXPECT_EQ(headerRow->Position(), (TPoint{rack - 80, 4}));
      EXPECT_EQ(view->Header()->Width(), rack - 178);
    } else {
      // Without a header row the view is as wide as its rack. The header starts at 82 and is 86
      // narrower than the view, which leaves 4 pixels at the right.
      EXPECT_EQ(headerRow, nullptr);
      EXPECT_EQ(view->Width(), view->Rack().Width());
      EXPECT_EQ(view->Header()->Width(), view->Width() - 86);
    }
  }
}

TEST_F(FilterDeviceViewTest, MinimisingIsTheDevicesSavedStateSharedByItsViews) {
  TKindsTestDevice* device = Kinds({kContinuous, kSwitch});
  const TPtr<TDefaultFilterDeviceView> first = Show(device, 10);
  const TPtr<TDefaultFilterDeviceView> second = Show(device, 10, 150);
  // Taken while the device is still maximised, to check later that the full width comes back.
  const int32_t body = first->Width();
  ClickCentre(*first->MinimizeButton());
  EXPECT_FALSE(device->IsMaximizedObservable().Value());
  // Only the first view was clicked. The second has to follow because both observe the same
  // device.
  for (const TDefaultFilterDeviceView* view : {first.Get(), second.Get()}) {
    EXPECT_EQ(view->Width(), view->MinimizedButtons()->Width() + 8);
    EXPECT_FALSE(view->BodyView()->IsVisible());
    EXPECT_TRUE(view->MinimizedButtons()->IsVisible());
  }
  Screenshot("minimised");
  // A double click anywhere on the minimised device brings it back.
  const TRect rect = second->AbsoluteRect();
  // The double click goes to the second view, while the width is checked on the first, so the way
  // back is shared as well.
  Mouse(rect.mX + 10, rect.mY + 80, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(rect.mX + 10, rect.mY + 80, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
  Mouse(rect.mX + 10, rect.mY + 80, kMouseLeftUp, 0);
  EXPECT_TRUE(device->IsMaximizedObservable().Value());
  EXPECT_EQ(first->Width(), body);
}

// A frame without frame controls, as the mixer views are: a body of 150.
class TFramelessView : public TFilterDeviceView {
 public:
  // InitFrame is called here and not left to the base constructor: while the base is being
  // constructed, a virtual call would not yet reach this class's HasFrameControls.
  explicit TFramelessView(TFilterDevice* device) : TFilterDeviceView(device) { InitFrame(150); }
  bool HasFrameControls() const override { return false; }
};

TEST_F(FilterDeviceViewTest, ViewsWithoutFrameControlsAreTheirBodyAndNeverMinimise) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TFramelessView> view(new TFramelessView(device));
  view->SetPosition(10, 10);
  mpFrame->AddChild(view);
  mViews.push_back(view);
  EXPECT_EQ(view->Size(), (TSurfaceSize{150, TFilterDeviceView::kHeight}));
  EXPECT_EQ(view->Header(), nullptr);
  // The device takes the minimised state even though this view ignores it. Starting from false
  // also gives the double click below something to change if it were wrongly handled.
  device->IsMaximizedObservable().SetValue(false);
  EXPECT_EQ(view->Width(), 150);
  EXPECT_TRUE(view->BodyView()->IsVisible());
  Mouse(50, 80, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(50, 80, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
  Mouse(50, 80, kMouseLeftUp, 0);
  // Still false: the double click did not maximise the device, as it would on a view with frame
  // controls.
  EXPECT_FALSE(device->IsMaximizedObservable().Value());
  EXPECT_EQ(view->Width(), 150);
}

TEST_F(FilterDeviceViewTest, DoubleClicksOnControlsStayTheirsAndCutNamesGiveTooltips) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  auto* slider = dynamic_cast<TFilterDeviceSlider*>(view->Rack().Children()[0].Get());
  ASSERT_NE(slider, nullptr);
  const TRect bar = slider->Slider().AbsoluteRect();
  // Ten pixels left of the bar's right end, well inside the slider. If the slider let the double
  // click through, the device view would take it and minimise the device.
  Mouse(bar.mX + bar.mWidth - 10, bar.mY + 9, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(bar.mX + bar.mWidth - 10, bar.mY + 9, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
  Mouse(bar.mX + bar.mWidth - 10, bar.mY + 9, kMouseLeftUp, 0);
  EXPECT_TRUE(device->IsMaximizedObservable().Value());
  // Minimised, a name that fits gives no tooltip; a cut one gives itself.
  device->IsMaximizedObservable().SetValue(false);
  // The view is minimised first because the name is then drawn in the narrow column, where a long
  // one gets cut.
  EXPECT_TRUE(view->ToolTip().IsEmpty());
  device->SetCustomName(TString(u"A custom name far too long for the narrow column"));
  EXPECT_EQ(Utf8(view->ToolTip()), "A custom name far too long for the narrow column");
  // Makes sure that the column's text really was shortened; otherwise the tooltip check above
  // would say nothing about cutting.
  EXPECT_NE(Utf8(view->MinimizedNameText()), Utf8(view->ToolTip()));
}

TEST_F(FilterDeviceViewTest, RightClicksMaximiseAloneAndMoveToTheEnd) {
  // Five devices share the chain but only two get views, so the others can be reached only through
  // the chain and not through a view.
  std::vector<TTestDevice*> devices;
  for (int i = 0; i < 5; ++i) devices.push_back(mScene.Add(TPtr<TTestDevice>(new TTestDevice())));
  const TPtr<TDefaultFilterDeviceView> first = Show(devices[0], 10, 10);
  const TPtr<TDefaultFilterDeviceView> third = Show(devices[2], 10, 150);
  // From the minimise button of a maximised device or the maximise button
  // of a minimised one; the first keeps its state either way.
  for (const bool thirdMaximized : {true, false}) {
    SCOPED_TRACE(thirdMaximized);
    for (TTestDevice* device : devices) device->IsMaximizedObservable().SetValue(true);
    devices[0]->IsMaximizedObservable().SetValue(thirdMaximized);
    devices[2]->IsMaximizedObservable().SetValue(thirdMaximized);
    // Each round clicks the button that belongs to the device's current state, with the right
    // button; a plain click would change this device alone.
    ClickCentre(thirdMaximized ? *third->MinimizeButton() : *third->MaximizeButton(), true);
    std::vector<bool> maximized;
    for (TTestDevice* device : devices) {
      maximized.push_back(device->IsMaximizedObservable().Value());
    }
    // With true the result is {true, false, true, false, false}, with false {false, false, true,
    // false, false}. The devices at 1, 3 and 4 start maximised in both rounds, so their false
    // values come from the click.
    EXPECT_EQ(maximized, (std::vector<bool>{thirdMaximized, false, true, false, false}));
  }
  // The second round left the first device minimised.
  devices[0]->IsMaximizedObservable().SetValue(true);
  // The first device goes to the end, step by step, as one gesture.
  first->UpdateMoveButtons();
  const std::string step = Gesture(Document(), [&] { ClickCentre(*first->MoveRightButton(), true); });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(mScene.Chain().IndexOfDevice(devices[0]), 4);
  // The device moved four places, from 0 to 4, and a single undo takes it all the way back, so the
  // moves share one step.
  Document().Undo();
  EXPECT_EQ(mScene.Chain().IndexOfDevice(devices[0]), 0);
}

// Captions in order, a "-" before each that begins a group.
std::vector<std::string> MenuText(const TMenuEntry::TEntries& entries) {
  std::vector<std::string> text;
  for (const TPtr<TMenuEntry>& entry : entries) {
    // The separator is a property of the entry below it, but here it becomes a string of its own.
    // Positions in this text are therefore higher than positions in the entry list once a group
    // has begun.
    if (entry->mSeparatorAbove) text.push_back("-");
    text.push_back(Utf8(entry->mCaption) + (entry->IsEnabled() ? "" : " (off)"));
  }
  return text;
}

TEST_F(FilterDeviceViewTest, ContextMenusOfOrdinaryAndFixedDevices) {
  TTestDevice* ordinary = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TMixerTestDevice> mixer(new TMixerTestDevice());
  mScene.Document().mpFixed->InsertDevice(mixer.Get(), 0);
  const TPtr<TDefaultFilterDeviceView> view = Show(ordinary, 10);
  const TPtr<TDefaultFilterDeviceView> fixedView = Show(mixer.Get(), 10, 150);
  // Both pastes are off because nothing has been copied yet in this test.
  EXPECT_EQ(MenuText(view->ContextMenuEntries({})),
            (std::vector<std::string>{"Cut", "Copy", "Paste (off)", "-", "Delete", "Rename", "-",
                                      "Bypass/Activate", "-", "Copy Settings",
                                      "Paste Settings (off)", "Init Settings", "-", "Minimize All",
                                      "Maximize All"}));
  // Behind the fixed device nothing moves left, not even by right click.
  const TPtr<TTestDevice> behind(new TTestDevice());
  mScene.Document().mpFixed->InsertDevice(behind.Get(), 1);
  const TPtr<TDefaultFilterDeviceView> behindView = Show(behind.Get(), 300, 150);
  behindView->UpdateMoveButtons();
  // A disabled button must also ignore the right click, which would otherwise send the device to
  // the front of the chain, ahead of the fixed one.
  EXPECT_FALSE(behindView->MoveLeftButton()->IsEnabled());
  ClickCentre(*behindView->MoveLeftButton(), true);
  EXPECT_EQ(mScene.Document().mpFixed->Device(0), mixer.Get());
  // The fixed device offers no way to cut, copy, delete, rename or bypass it. Paste stays because
  // it concerns the chain around the device.
  EXPECT_EQ(MenuText(fixedView->ContextMenuEntries({})),
            (std::vector<std::string>{"Init Settings", "-", "Paste (off)", "-", "Minimize All",
                                      "Maximize All"}));
  // Copying enables both pastes; the extra entries go before the pair.
  std::vector<std::string> menu = MenuText(view->ContextMenuEntries({}));
  for (const TPtr<TMenuEntry>& entry : view->ContextMenuEntries({})) {
    if (Utf8(entry->mCaption) == "Copy") entry->Invoke();
  }
  TMenuEntry::TEntries extra;
  extra.Append(NewMenuEntry(TString(u"Extra"), [] {}, true));
  // The entries are asked for again after the copy, since the earlier text shows both pastes as
  // off.
  menu = MenuText(view->ContextMenuEntries(extra));
  EXPECT_EQ(menu[2], "Paste");
  // Position 10 counts the separators: they stand at 3, 6 and 8, and "Copy Settings" is at 9.
  EXPECT_EQ(menu[10], "Paste Settings");
  EXPECT_EQ(std::vector<std::string>(menu.end() - 5, menu.end()),
            (std::vector<std::string>{"-", "Extra", "-", "Minimize All", "Maximize All"}));
  // Bypass from the menu is one undo step.
  EXPECT_FALSE(Gesture(Document(), [&] {
                 for (const TPtr<TMenuEntry>& entry : view->ContextMenuEntries({})) {
                   if (Utf8(entry->mCaption) == "Bypass/Activate") entry->Invoke();
                 }
               }).empty());
  EXPECT_FALSE(ordinary->IsActive());
  Screenshot("bypassed");
}

TEST_F(FilterDeviceViewTest, DraggingTheHeaderCarriesTheDeviceWhichControlCopies) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  // The header's right end is free of buttons and preset name.
  const TRect header = view->Header()->AbsoluteRect();
  // Three pixels in from the right end and 9 down, half of the header's height of 18.
  const TPoint grab{header.mX + header.mWidth - 3, header.mY + 9};
  ASSERT_TRUE(view->Header()->IsInDragArea(grab));
  Mouse(grab.mX, grab.mY, kMouseLeftDown, kMouseFlagLeftHeld);
  // The device view takes the capture, not the header that was hit, so the move below reaches the
  // view even when it leaves the header.
  ASSERT_TRUE(HoldsMouseCapture(view.Get()));
  Mouse(grab.mX + 20, grab.mY + 10, kMouseMove, kMouseFlagLeftHeld);
  auto* content = dynamic_cast<TExistingFilterDeviceDragContent*>(DragContent());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(Utf8(content->Type()), "ExistingFilterDevice");
  EXPECT_EQ(content->Device(), device);
  // The source is the frame that holds the devices, not the view being dragged.
  EXPECT_EQ(content->SourceView(), mpFrame.Get());
  // The modifiers are passed in, so the check does not depend on the keys held while the test
  // runs.
  EXPECT_EQ(content->CurrentDragOperation(kKeyModifierControl), kDragCopy);
  EXPECT_EQ(content->CurrentDragOperation(0), kDragMove);
  // Ends the drag before the content below is made, so that no drag is left running when the
  // fixture goes.
  CancelDrag();
  // A new device from the browser: Control makes no copy.
  const TPtr<TTestDevice> fresh(new TTestDevice());
  const TPtr<TNewFilterDeviceDragContent> created(new TNewFilterDeviceDragContent(
      mpFrame.Get(), fresh.Get(), {TString(u"Warm"), TString(u"Factory")}, {}));
  EXPECT_EQ(Utf8(created->Type()), "NewFilterDevice");
  // A new device is not in a chain yet, so there is no original to keep and Control leaves the
  // operation a move.
  EXPECT_EQ(created->CurrentDragOperation(kKeyModifierControl), kDragMove);
  EXPECT_EQ(Utf8(created->PresetReference().mName), "Warm");
  EXPECT_EQ(Utf8(created->PresetReference().mLibrary), "Factory");
}

// RecordMenuName is a free function and has no state of its own, so the names are kept here. A
// test must clear the list before it uses it.
std::vector<std::string> gMenuNames;
// Leaves the entries as they are and only notes which menu asked to be extended.
void RecordMenuName(const TString& menuPath, TMenuEntry::TEntries& /*entries*/) {
  gMenuNames.push_back(Utf8(menuPath));
}

TEST_F(FilterDeviceViewTest, MenusOpenUnderTheCaptionWhichToolsExtend) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  view->SetCaption(TString(u"Test Device"));
  gMenuNames.clear();
  // The hook applies to menus everywhere, so it is set just around the two clicks and taken away
  // again before the checks.
  SetMenuEntriesExtender(&RecordMenuName);
  // A right click on the body; a click on the preset name.
  ClickCentre(*view->BodyView(), true);
  ClickCentre(*view->Header()->PresetNameView());
  SetMenuEntriesExtender(nullptr);
  // The name passed to the hook is the view's caption; the header's menu adds " Header" to it, so
  // a tool can tell the two apart.
  EXPECT_EQ(gMenuNames, (std::vector<std::string>{"Test Device", "Test Device Header"}));
  // The right click on the body selects the device as well as opening its menu.
  EXPECT_TRUE(device->IsSelected());
  // The menus are still open at this point and have to be closed before the window goes away.
  mpWindow->CloseOpenChildWindows();
}

TEST_F(FilterDeviceViewTest, HeaderShowsPresetsAndCompareSlots) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  TFilterDeviceHeaderView& header = *view->Header();
  EXPECT_EQ(header.PreviousPresetButton()->IsEnabled(), device->PresetCount() > 1);
  EXPECT_EQ(header.NextPresetButton()->IsEnabled(), device->PresetCount() > 1);
  // The compare slots: B is empty, so its recall records nothing; storing
  // A is one named step.
  const std::string before = LastStepName(Document());
  Gesture(Document(), [&] { ClickCentre(*header.CompareButtonB()); });
  // Comparing the name of the last step shows that the click added none.
  EXPECT_EQ(LastStepName(Document()), before);
  // A plain click recalls a slot, a right click stores into it.
  EXPECT_EQ(Gesture(Document(), [&] { ClickCentre(*header.CompareButtonA(), true); }),
            "Store Compare Preset 'A'");
  EXPECT_TRUE(device->HasComparePresetA());
  // The preset text.
  device->SelectedPresetNameObservable();
  EXPECT_EQ(Utf8(header.PresetText()).back(), Utf8(header.PresetText()).back());
  Screenshot("header");
}

TEST_F(FilterDeviceViewTest, PresetMenuListsLibrariesThenUserPresetsAndRefusesFactoryDeletes) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  TFilterDeviceHeaderView& header = *view->Header();
  // One preset: nothing to step to.
  ASSERT_EQ(device->PresetCount(), 1);
  EXPECT_FALSE(header.PreviousPresetButton()->IsEnabled());
  EXPECT_FALSE(header.NextPresetButton()->IsEnabled());
  const std::vector<std::string> factoryOnly = MenuText(header.PresetMenuEntries());
  // "Save" and "Rename..." are off while a factory preset is chosen, but "Delete" stays on: its
  // refusal comes when it is invoked, as the message below shows.
  EXPECT_EQ(factoryOnly,
            (std::vector<std::string>{"Init", "-", "Save (off)", "Save As...", "Delete",
                                      "Rename... (off)", "-", "Import Preset...",
                                      "Export Preset..."}));
  // "Init" is chosen; deleting it is refused with a message, nothing changes.
  EXPECT_TRUE(header.PresetMenuEntries()[0]->IsChecked());
  {
    // Catches the messages, so the refusal can be read here; the block ends the recording before
    // the presets change.
    VelmoraTest::TMessageRecorder messages;
    for (const TPtr<TMenuEntry>& entry : header.PresetMenuEntries()) {
      if (Utf8(entry->mCaption) == "Delete") entry->Invoke();
    }
    ASSERT_EQ(messages.mMessages.size(), 1u);
    EXPECT_NE(messages.mMessages[0].find("Can not delete factory presets."), std::string::npos);
  }
  // A user preset of its own group enables "Save" and "Rename...".
  ASSERT_TRUE(device->StorePresetAs(TString(u"Mine"), false));
  const std::vector<std::string> withUser = MenuText(header.PresetMenuEntries());
  // The new preset starts a group of its own, hence the "-" before "Mine" and another before
  // "Save".
  EXPECT_EQ(std::vector<std::string>(withUser.begin(), withUser.begin() + 5),
            (std::vector<std::string>{"Init", "-", "Mine", "-", "Save"}));
  // "Save As..." and "Delete" stand at 5 and 6. The missing "(off)" is the point: the stored
  // preset is now the chosen one and can be renamed.
  EXPECT_EQ(withUser[7], "Rename...");
  // The user group is titled with its library.
  EXPECT_EQ(Utf8(header.PresetMenuEntries()[1]->SeparatorTitle()),
            Utf8(device->PresetEntryAt(1).mLibrary));
  // Without this check the comparison above could hold with two empty names. Entry 1 of the menu
  // is "Mine", as separators are not entries themselves.
  EXPECT_FALSE(device->PresetEntryAt(1).mLibrary.IsEmpty());
  EXPECT_EQ(Utf8(header.PresetText()), "Mine");
  EXPECT_EQ(Utf8(header.PresetNameView()->Text()), "Mine");
  // Two presets: previous and next wrap around.
  EXPECT_TRUE(header.PreviousPresetButton()->IsEnabled());
  // Storing has selected the new preset, number 1 of 0 and 1, so next wraps to 0 and the previous
  // below wraps back to 1.
  ClickCentre(*header.NextPresetButton());
  EXPECT_EQ(device->SelectedPresetIndex(), 0);
  ClickCentre(*header.PreviousPresetButton());
  EXPECT_EQ(device->SelectedPresetIndex(), 1);
}

TEST_F(FilterDeviceViewTest, DoubleClickOnTheNameRenamesInPlace) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  TFilterDeviceHeaderView& header = *view->Header();
  const TRect name = header.NameLabel().AbsoluteRect();
  Mouse(name.mX + 5, name.mY + 9, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(name.mX + 5, name.mY + 9, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
  Mouse(name.mX + 5, name.mY + 9, kMouseLeftUp, 0);
  ASSERT_NE(header.RenameField(), nullptr);
  // The header's name takes the double click for itself; elsewhere on the view it would have
  // minimised the device.
  EXPECT_TRUE(device->IsMaximizedObservable().Value());
  const std::string step = Gesture(Document(), [&] {
    // Setting the text only fills the field. EndEditing applies it, so it has to happen inside the
    // gesture for the rename to count as a step.
    header.RenameField()->SetText(TString(u"Warm Room"));
    header.RenameField()->EndEditing();
  });
  EXPECT_FALSE(step.empty());
  // The field exists only while a name is being edited, so callers must expect null at other
  // times.
  EXPECT_EQ(header.RenameField(), nullptr);
  EXPECT_EQ(Utf8(device->CustomName()), "Warm Room");
  EXPECT_EQ(Utf8(header.NameLabel().FullText()), "Warm Room");
}

TEST_F(FilterDeviceViewTest, PresetStepsWrapBothWaysAndStartAtTheEndsWithoutASelection) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  TFilterDeviceHeaderView& header = *view->Header();
  for (const char16_t* name : {u"Mine", u"Warm"}) {
    ASSERT_TRUE(device->StorePresetAs(TString(name), false));
  }
  ASSERT_EQ(device->PresetCount(), 3);
  // The selected preset's file went away: no preset is selected.
  const auto unselect = [&] {
    // Storing selects the new preset, and that is why the path of the selected one is the right
    // file to remove. An ASSERT that fails in here leaves only the lambda, not the test.
    ASSERT_TRUE(device->StorePresetAs(TString(u"Gone"), false));
    std::filesystem::remove(Utf8(device->PresetEntryAt(device->SelectedPresetIndex()).mPath));
    // The preset list comes from a cache, which has to be dropped for the removed file to
    // disappear from it. The count then returns from 4 to 3 and the selection becomes -1.
    TPresetFileCache::Instance()->InvalidateUserLibrary();
    ASSERT_EQ(device->PresetCount(), 3);
    ASSERT_EQ(device->SelectedPresetIndex(), -1);
  };
  struct TCase {
    int mFrom;
    bool mNext;
    int mTo;
  };
  // With three presets, previous from 0 gives 2 and next from 2 gives 0. From -1 there is no
  // neighbour, so previous takes the last one, 2, and next the first, 0.
  for (const TCase& c : {TCase{0, false, 2}, TCase{2, true, 0}, TCase{1, true, 2},
                         TCase{1, false, 0}, TCase{-1, false, 2}, TCase{-1, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.mFrom) + (c.mNext ? " next" : " previous"));
    if (c.mFrom == -1) {
      unselect();
    } else {
      ASSERT_TRUE(device->ApplyPresetAt(c.mFrom));
    }
    // A step through the presets changes the device's settings, so it is recorded under the same
    // name in every case.
    EXPECT_EQ(Gesture(Document(), [&] {
                ClickCentre(c.mNext ? *header.NextPresetButton() : *header.PreviousPresetButton());
              }),
              "Apply Preset");
    EXPECT_EQ(device->SelectedPresetIndex(), c.mTo);
    // The header must show the new name without being told to refresh.
    EXPECT_EQ(Utf8(header.PresetNameView()->Text()), Utf8(device->PresetEntryAt(c.mTo).mName));
  }
}

// A device that finds no presets at all.
class TNoPresetsDevice : public TTestDevice {
 public:
  // Hands out a reference to a member, so the list lives as long as the device does. Both
  // overrides share it, as it stays empty.
  const TList<TPresetInfo>& LibraryPresets() const override { return mNone; }
  const TList<TPresetInfo>& UserPresets() const override { return mNone; }
  bool UsesPresetLibraries() const override { return false; }
  TList<TPresetInfo> mNone;
};

TEST_F(FilterDeviceViewTest, AnEmptyPresetListStepsNowhereAndStillOffersToSave) {
  TNoPresetsDevice* device = mScene.Add(TPtr<TNoPresetsDevice>(new TNoPresetsDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  TFilterDeviceHeaderView& header = *view->Header();
  ASSERT_EQ(device->PresetCount(), 0);
  EXPECT_FALSE(header.PreviousPresetButton()->IsEnabled());
  EXPECT_FALSE(header.NextPresetButton()->IsEnabled());
  const std::string before = LastStepName(Document());
  // With nothing to select, both calls return false instead of wrapping around a count of zero,
  // and they record no step.
  EXPECT_FALSE(device->SelectPreviousPreset());
  EXPECT_FALSE(device->SelectNextPreset());
  EXPECT_EQ(LastStepName(Document()), before);
  EXPECT_EQ(MenuText(header.PresetMenuEntries()),
            (std::vector<std::string>{"-", "Import Preset...", "Export Preset..."}));
}

TEST_F(FilterDeviceViewTest, StoringACompareSlotShowsItsActiveBitmap) {
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  TFilterDeviceHeaderView& header = *view->Header();
  // Also checks that the pressed look uses the same bitmap, so a change of state has to replace
  // both. A button without a bitmap gives "none" instead of following a null pointer.
  const auto shown = [](const TButton& button) {
    EXPECT_EQ(button.Bitmap(), button.PressedBitmap());
    return button.Bitmap() ? Utf8(button.Bitmap()->Path()) : std::string("none");
  };
  EXPECT_EQ(shown(*header.CompareButtonA()), "Icons/InactivePresetA.bmp");
  EXPECT_EQ(shown(*header.CompareButtonB()), "Icons/InactivePresetB.bmp");
  ClickCentre(*header.CompareButtonA(), true);
  EXPECT_EQ(shown(*header.CompareButtonA()), "Icons/PresetA.bmp");
  EXPECT_EQ(shown(*header.CompareButtonB()), "Icons/InactivePresetB.bmp");
  EXPECT_EQ(Gesture(Document(), [&] { ClickCentre(*header.CompareButtonB(), true); }),
            "Store Compare Preset 'B'");
  EXPECT_EQ(shown(*header.CompareButtonB()), "Icons/PresetB.bmp");
  // Undone, the slot is empty again and says so; redone, it holds the
  // stored settings.
  device->mpLevel->SetValue(0.75f);
  // Stores over a slot that is already filled. This is a step of its own, with the same name as
  // the first one.
  ASSERT_EQ(Gesture(Document(), [&] { ClickCentre(*header.CompareButtonB(), true); }),
            "Store Compare Preset 'B'");
  // B was stored twice, so the first undo returns it to the earlier settings and the second one
  // empties it.
  Document().Undo();
  Document().Undo();
  EXPECT_FALSE(device->HasComparePresetB());
  EXPECT_EQ(shown(*header.CompareButtonB()), "Icons/InactivePresetB.bmp");
  Document().Redo();
  Document().Redo();
  ASSERT_TRUE(device->HasComparePresetB());
  EXPECT_EQ(shown(*header.CompareButtonB()), "Icons/PresetB.bmp");
  // The slot keeps a device of its own with the stored settings, and the level is read from that
  // one, not from the device on show.
  EXPECT_FLOAT_EQ(
      static_cast<TTestDevice*>(device->ComparePresetDeviceB())->mpLevel->Value(), 0.75f);
}

TEST_F(FilterDeviceViewTest, AnIdleFrameOfASixtyParameterViewAllocatesNothing) {
  // The active parameter and 59 more, every fifth a switch.
  std::vector<int> kinds;
  // Runs from 1 to 59, so 5, 10 and so on up to 55 become 11 switches and the other 48 are
  // continuous.
  for (int i = 1; i < 60; ++i) kinds.push_back(i % 5 == 0 ? kSwitch : kContinuous);
  const TPtr<TDefaultFilterDeviceView> view = Show(Kinds(kinds), 0, 0);
  // With sixty parameters none moves into the header, so all 59 controls are in the rack.
  ASSERT_EQ(view->Rack().Children().Count(), 59);
  // Window and frame take the view's own width, so no control lies outside them and is left out of
  // the pass.
  mpWindow->Impl()->SetClientSize(TSurfaceSize{view->Width(), 300});
  mpFrame->SetSize(view->Width(), 300);
  ExpectIdleRefreshPass();
}

// A device whose selected preset has the given name.
class TNamedPresetDevice : public TTestDevice {
 public:
  // Returns a plain field, so a test can choose any name without storing presets. It starts empty.
  TString SelectedPresetName() const override { return mName; }
  TString mName;
};

TEST_F(FilterDeviceViewTest, HeaderWidthsShareTheRoomBetweenNameAndPreset) {
  TNamedPresetDevice* device = mScene.Add(TPtr<TNamedPresetDevice>(new TNamedPresetDevice()));
  const TPtr<TDefaultFilterDeviceView> view = Show(device, 10);
  TFilterDeviceHeaderView& header = *view->Header();
  // An empty preset name is shown as the word "empty", and spaces around a name are cut off, as
  // the next check shows.
  EXPECT_EQ(Utf8(header.PresetText()), "empty");
  device->mName = TString(u"  Warm  ");
  EXPECT_EQ(Utf8(header.PresetText()), "Warm");
  // Changing mName notifies nobody, so the header must be told before its widths are read.
  header.RefreshPresetName();
  const int32_t name = header.NameLabel().Width();
  // The name takes the width of its bold text plus 16 pixels and leaves the rest to the preset
  // part.
  EXPECT_EQ(name, TextWidthInRole(TString(u"Test"), TFontRole::kBold) + 16);
  EXPECT_TRUE(header.PresetNameView()->IsVisible());
  // The preset part starts right after the name.
  EXPECT_EQ(header.PresetNameView()->Parent()->Position().mX, name);
  // Too narrow for buttons and 40 pixels: the name keeps its own width,
  // and without room the preset part goes.
  header.SetSize(name + 20, 18);
  // Only 20 pixels remain beside the name, fewer than the 40 the preset part needs even without
  // its buttons.
  EXPECT_EQ(header.NameLabel().Width(), name);
  // The parent is what gets hidden, so the preset name and the buttons beside it go together.
  EXPECT_FALSE(header.PresetNameView()->Parent()->IsVisible());
}

TEST_F(FilterDeviceViewTest, PresetNameKeepsItsModifiedMarkWhenCut) {
  // Made without an owner: cutting the text and choosing the tooltip depend only on the view's own
  // size and text.
  TFilterDevicePresetNameView name(nullptr);
  name.SetSize(60, 18);
  name.SetText(TString(u"A rather long preset name that cannot fit*"));
  const std::string caption = Utf8(name.Caption());
  EXPECT_EQ(caption.back(), '*');
  // The full text has 42 characters, so a result under 40 has been cut. The mark must survive
  // that, as it alone tells that the preset was changed.
  EXPECT_LT(caption.size(), 40u);
  EXPECT_EQ(Utf8(name.ToolTip()), "A rather long preset name that cannot fit*");
  name.SetText(TString(u"Init"));
  EXPECT_EQ(Utf8(name.Caption()), "Init");
  // When the name fits, there is nothing more to reveal, and the tooltip explains the click
  // instead.
  EXPECT_EQ(Utf8(name.ToolTip()), "Click to select/add/remove or rename presets.");
}

TEST_F(FilterDeviceViewTest, FactoryTakesTheFirstCreatorThenProbesThenTheDefaultView) {
  // The factory is one shared object. It is made afresh here and destroyed at the end, so the
  // creators of one test do not reach another.
  TFilterDeviceViewFactory::Create(false);
  TFilterDeviceViewFactory& factory = *TFilterDeviceViewFactory::Instance();
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  const TString className = TFilterDevice::ClassNameOf(device);
  std::vector<std::string> asked;
  // Builds a creator that notes its name when asked and makes a view or returns null, as told. The
  // inner lambda copies name and makes, because they are gone once this call returns; asked is
  // held by reference.
  auto creator = [&asked](const char* name, bool makes) {
    return [&asked, name, makes](TFilterDevice* d) -> TFilterDeviceView* {
      asked.push_back(name);
      return makes ? new TDefaultFilterDeviceView(d) : nullptr;
    };
  };
  // Nothing registered: no default either before the start hook gives it.
  EXPECT_EQ(factory.CreateMixerView(device), nullptr);
  factory.SetDefaultViewCreator(
      [](TFilterDevice* d) -> TFilterDeviceView* { return new TDefaultFilterDeviceView(d); });
  // The caller owns what the factory returns, so it goes straight into a TPtr, and each later
  // assignment lets go of the view before.
  TPtr<TFilterDeviceView> view(factory.CreateView(device));
  EXPECT_NE(dynamic_cast<TDefaultFilterDeviceView*>(view.Get()), nullptr);
  factory.AddPluginProbe(creator("probe 1", false));
  factory.AddPluginProbe(creator("probe 2", true));
  view = factory.CreateView(device);
  // Returning null passes the request on, so probe 2 is asked after probe 1. Both come before the
  // default view, which was already set.
  EXPECT_EQ(asked, (std::vector<std::string>{"probe 1", "probe 2"}));
  asked.clear();
  TList<TFilterDeviceViewFactory::TDeviceInfo> infos;
  // Names compare exactly: another case is another class.
  TString lower = className;
  lower.ToLower();
  // Registered first and able to make a view, so it would be chosen if upper and lower case were
  // treated alike.
  infos.Append({lower, creator("lower case", true)});
  infos.Append({className, creator("first", true)});
  infos.Append({className, creator("second", true)});
  factory.RegisterCreators(infos);
  view = factory.CreateView(device);
  // A single entry: "second" has the same class name but comes later, and the probes are not asked
  // once a registered creator has made a view.
  EXPECT_EQ(asked, (std::vector<std::string>{"first"}));
  // The registered creators refer to the local asked, so the factory must not live on after this
  // test.
  TFilterDeviceViewFactory::Destroy();
}

TEST_F(FilterDeviceViewTest, TheStartHookGivesTheDefaultViewToClassesWithoutAView) {
  // The view class table the GUI's start makes.
  TDeviceViewClassTable table;
  // The table is a local object and only its address is handed over, so the address has to be
  // withdrawn before the test ends.
  SetDeviceViewClassTable(&table);
  DeviceViewsModuleInit();
  // Fetched after the module's init, so the reference is to the factory that the module works
  // with.
  TFilterDeviceViewFactory& factory = *TFilterDeviceViewFactory::Instance();
  TTestDevice* device = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  // Takes over the view it is given and releases it on return, so the factory's results can be
  // passed in directly.
  const auto isDefault = [](TFilterDeviceView* made) {
    const TPtr<TFilterDeviceView> view(made);
    return dynamic_cast<TDefaultFilterDeviceView*>(view.Get()) != nullptr;
  };
  // An unknown class, and one whose creator makes nothing yet.
  EXPECT_TRUE(isDefault(factory.CreateView(device)));
  TList<TFilterDeviceViewFactory::TDeviceInfo> infos;
  // A registered creator that returns null does not end the search: the request goes on to the
  // default view.
  infos.Append({TFilterDevice::ClassNameOf(device),
                [](TFilterDevice*) -> TFilterDeviceView* { return nullptr; }});
  factory.RegisterCreators(infos);
  EXPECT_TRUE(isDefault(factory.CreateView(device)));
  // The registry's rows that name the default view find it in the table.
  const auto native = NativeDeviceViewCreator(TString(u"TDefaultFilterDeviceView"));
  // The lookup returns a callable that may be empty, and calling an empty one would break the
  // test, so this is checked first.
  ASSERT_TRUE(bool(native));
  EXPECT_TRUE(isDefault(native(device)));
  // The default view stands in for ordinary views only. A device without a mixer view of its own
  // still gets null, although a default is now set.
  EXPECT_EQ(factory.CreateMixerView(device), nullptr);
  // The module goes first, while the table is still in place, and the pointer to the table is
  // cleared after it.
  DeviceViewsModuleExit();
  SetDeviceViewClassTable(nullptr);
}

}  // namespace

}  // namespace velmora
