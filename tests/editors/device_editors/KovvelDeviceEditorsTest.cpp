/*
 * Drives the Kovvel device's editor through a real window and checks that clicks, the device model
 * and the view stay in step. The fixture puts a device with two inner gainers into the document
 * and shows its editor; tests press map buttons and mapping frames, then read back the device's
 * macros, the list of mappings and the view's sizes. Which macro is being mapped is stored on the
 * device, while the owning view and the mapping mode sit in process-wide singletons, so two views
 * of one device compete for them. A mapping therefore has to be ended, or its view destroyed,
 * before a test leaves.
 */
#include "editors/device_editors/KovvelDeviceEditors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "gui/views/GuiEventTarget.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/TextLinkView.h"
#include "gui/widgets/ValueField.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

// Every mapping frame under the view.
void CollectFrames(const TView& view, std::vector<TMidiMappingFrame*>& frames) {
  // Depth-first walk that also looks below a frame it has found. Visibility is not checked, so
  // frames can be fetched before a mapping shows them. The pointers do not own the frames and are
  // good only while the view tree stays as it is.
  for (const TPtr<TView>& child : view.Children()) {
    if (auto* frame = dynamic_cast<TMidiMappingFrame*>(child.Get())) frames.push_back(frame);
    CollectFrames(*child, frames);
  }
}

// A Kovvel with two Gainers inside, its editor at (10, 10) with the
// default views of the inner devices.
class KovvelDeviceViewTest : public DeviceEditorFixture {
 protected:
  KovvelDeviceViewTest() {
    // Undo puts removed mappings back by their class.
    RegisterNativeDeviceDocumentClasses();
    mpWindow->Impl()->SetClientSize(TSurfaceSize{1400, 300});
    mpFrame->SetSize(1400, 300);
    mpKovvel = Add<TKovvelDevice>();
    for (TPtr<TGainerDevice>& gainer : mGainers) {
      // The fixture keeps its own reference beside the chain's, so a test may remove a gainer from
      // the chain and still compare against its parameters.
      gainer = new TGainerDevice();
      mpKovvel->InnerChain().AppendDevice(gainer.Get());
    }
    // The gainers are already in the chain here, so the editor's first layout contains them.
    mpView = Show<TKovvelDeviceView>(mpKovvel);
    Draw();
  }
  // The view has to go while the device and the document of the base class still exist. Some tests
  // have already reset mpView or taken it out of the frame, so RemoveChild is also called here
  // with null or with a view that is no longer a child.
  ~KovvelDeviceViewTest() override {
    mpFrame->RemoveChild(mpView.Get());
    // The base class's list holds a reference too; without clearing it, resetting mpView would not
    // destroy the view.
    mViews.clear();
    mpView.Reset();
  }

  TMidiMappingFrameStatics& Statics() { return *TMidiMappingFrameStatics::Instance(); }
  // Reads the global preference rather than anything of this view; it is back at 0 once a mapping
  // has ended.
  int MappingMode() { return TBaseViewsPrefs::Instance()->mMappingFrameMode.Value(); }
  // The frame over the parameter in the inner chain's views.
  TMidiMappingFrame* FrameOf(const TFilterDeviceParameter* parameter) {
    return FrameIn(*mpView, parameter);
  }
  // Returns the first match in tree order, or null when the parameter has no frame. Only the inner
  // chain's part of the editor is searched, and the view is passed in so that tests with two
  // editors can pick the frame of either one.
  static TMidiMappingFrame* FrameIn(const TKovvelDeviceView& view,
                                    const TFilterDeviceParameter* parameter) {
    std::vector<TMidiMappingFrame*> frames;
    CollectFrames(view.InnerChainView(), frames);
    for (TMidiMappingFrame* frame : frames)
      if (frame->Parameter() == parameter) return frame;
    return nullptr;
  }
  // Returns the text Gesture reports for the click, the name of the undo step, for example "Delete
  // Mapping". Drawing first lets changes made since the last frame reach the layout before the
  // centre is hit.
  std::string Click(const TView& view) {
    Draw();
    return Gesture([&] { ClickCentre(view); });
  }
  void StartMapping(int32_t macro) { StartMappingOn(*mpView, macro); }
  // The map button is a toggle: pressing it again for the macro this view is already mapping ends
  // the mapping, which some tests use on purpose.
  void StartMappingOn(const TKovvelDeviceView& view, int32_t macro) {
    Click(view.Knob(macro).MapButton());
  }

  // Declared first, so it is in place before the constructor body creates views and is destroyed
  // after the other members.
  DeviceViewTest::TScopedViewFactory mFactory;
  TKovvelDevice* mpKovvel = nullptr;
  TPtr<TGainerDevice> mGainers[2];
  TPtr<TKovvelDeviceView> mpView;
};

TEST_F(KovvelDeviceViewTest, MacroCountButtonsStayWithinOneToEight) {
  // A new device starts with four macros; other tests rely on this when they map macro 3 as the
  // last one.
  EXPECT_EQ(mpView->KnobCount(), 4);
  struct TCase {
    int mFrom;
    bool mPlus;
    int mTo;
  };
  // Each case is start count, plus or minus, expected count. The first two press against a limit,
  // so 1 stays 1 and 8 stays 8; the other two move by one.
  for (const TCase& c : std::vector<TCase>{{1, false, 1}, {8, true, 8}, {4, true, 5}, {2, false, 1}}) {
    mpKovvel->mNumActiveMacros = c.mFrom;
    Click(c.mPlus ? mpView->PlusButton() : mpView->MinusButton());
    EXPECT_EQ(mpKovvel->mNumActiveMacros.Value(), c.mTo) << c.mFrom << c.mPlus;
    EXPECT_EQ(mpView->KnobCount(), c.mTo);
  }
  // Stored counts outside show the nearest.
  for (const auto& [stored, shown] : std::vector<std::pair<int, int>>{{12, 8}, {0, 1}, {-3, 1}}) {
    // Assigning to the device goes round the buttons and their limits. KnobCount is read with no
    // draw in between, so the view has to bring the number into 1 to 8 by itself: 12 gives 8, and
    // both 0 and -3 give 1.
    mpKovvel->mNumActiveMacros = stored;
    EXPECT_EQ(mpView->KnobCount(), shown) << stored;
  }
}

TEST_F(KovvelDeviceViewTest, EditModeOffLeavesThePanelAndFourPixels) {
  const int32_t editing = mpView->Width();
  // With editing on, the panel and the inner chain fill the editor with no gap between them.
  EXPECT_EQ(editing, mpView->MacroPanel().Width() + mpView->InnerChainView().Width());
  EXPECT_GT(mpView->InnerChainView().Width(), 200);
  Screenshot("kovvel");
  // A mapping is left running so that folding the editor also has to end it.
  StartMapping(0);
  ASSERT_EQ(mpKovvel->mSelectedMacro.Value(), 0);
  // The button's change is an undo step, hence the gesture text that is not empty.
  EXPECT_FALSE(Click(mpView->EditButton()).empty());
  EXPECT_FALSE(mpKovvel->mShowDevices.Value());
  EXPECT_EQ(mpView->Width(), mpView->MacroPanel().Width() + 4);
  EXPECT_GE(mpView->MacroPanel().Width(), TKovvelDeviceView::kSmallestPanelWidth);
  EXPECT_FALSE(mpView->InnerChainView().IsVisible());
  EXPECT_FALSE(mpView->MinusButton().IsVisible());
  EXPECT_FALSE(mpView->Knob(0).MapButton().IsVisible());
  // The mapping ended with it.
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  EXPECT_EQ(MappingMode(), 0);
  EXPECT_FALSE(mpView->MappingsList().IsVisible());
  Screenshot("kovvel-collapsed");
  // One knob needs less room than the smallest panel width, so that minimum decides, and the
  // folded editor is the minimum plus the same 4 pixels.
  mpKovvel->mNumActiveMacros = 1;
  EXPECT_EQ(mpView->MacroPanel().Width(), TKovvelDeviceView::kSmallestPanelWidth);
  EXPECT_EQ(mpView->Width(), TKovvelDeviceView::kSmallestPanelWidth + 4);
}

TEST_F(KovvelDeviceViewTest, ClickingFramesMapsTheMacroOnceAsOneStep) {
  // Macro indexes count from 0 while names count from 1, so index 1 is the one shown as "Macro 2"
  // further down.
  StartMapping(1);
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), 1);
  EXPECT_EQ(MappingMode(), TBaseViewsPrefs::kMacroMapping);
  EXPECT_EQ(Statics().MacroMappingOwner(), mpView.Get());
  EXPECT_TRUE(mpView->Knob(1).MapButton().IsOn());
  EXPECT_FALSE(mpView->Knob(0).MapButton().IsOn());
  EXPECT_TRUE(mpView->MappingsList().IsVisible());

  TFilterDeviceParameter* volume = mGainers[1]->mpVolume.Get();
  TMidiMappingFrame* frame = FrameOf(volume);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->AcceptsMapping());
  // The click on a frame is what creates the mapping, and it is recorded as an undo step.
  EXPECT_FALSE(Click(*frame).empty());
  TKovvelMacroParameter& macro = mpKovvel->Macro(1);
  ASSERT_EQ(macro.MappingCount(), 1);
  EXPECT_EQ(macro.Mapping(0)->DestinationParameter(), volume);
  ASSERT_EQ(mpView->MappingsList().RowCount(), 1);
  // A row's link reads device name, colon, parameter name.
  EXPECT_EQ(Utf8(mpView->MappingsList().Row(0).TargetLink().Label()->FullText()),
            Utf8(mGainers[1]->DisplayName()) + ": " + Utf8(volume->DisplayName()));
  // The frame now names the macro; the knob comes alive.
  EXPECT_EQ(Utf8(mpKovvel->MappedMacroNames(volume)), "Macro 2");
  // A knob is usable once its macro has a mapping to drive.
  EXPECT_TRUE(mpView->Knob(1).Rotary().IsEnabled());
  Screenshot("kovvel-mapping");

  // The same parameter again adds nothing.
  frame->Deselect();
  Click(*frame);
  EXPECT_EQ(macro.MappingCount(), 1);
  // Undo takes the mapping back, and the list its row; redo again.
  Document().Undo();
  EXPECT_EQ(macro.MappingCount(), 0);
  EXPECT_EQ(mpView->MappingsList().RowCount(), 0);
  Document().Redo();
  ASSERT_EQ(macro.MappingCount(), 1);
  EXPECT_EQ(mpView->MappingsList().RowCount(), 1);
  // Removed directly on the model so that the next part starts from an empty macro.
  macro.RemoveMapping(macro.Mapping(0));

  // The remove hook drops every mapping of the macro to the selected one.
  macro.AddMapping(volume);
  macro.AddMapping(volume);
  ASSERT_EQ(macro.MappingCount(), 2);
  // The hook takes no argument and works on the currently selected frame, so the frame has to be
  // selected before the call.
  frame->Select();
  ASSERT_EQ(Statics().CurrentFrame(), frame);
  // RemoveHook returns the callable and the second pair of parentheses runs it. Both mappings go
  // in one call, and the selection is cleared with them.
  Statics().RemoveHook()();
  EXPECT_EQ(macro.MappingCount(), 0);
  EXPECT_EQ(Statics().CurrentFrame(), nullptr);

  // Released, the map button ends the mapping.
  Click(mpView->Knob(1).MapButton());
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  EXPECT_EQ(MappingMode(), 0);
  EXPECT_FALSE(mpView->MappingsList().IsVisible());
}

TEST_F(KovvelDeviceViewTest, MappingEndsWhenTheCountFallsAnotherOwnerStartsOrTheViewDies) {
  // Index 3 is the last of the four default macros, so lowering the count to 3 puts just this one
  // out of range.
  StartMapping(3);
  mpKovvel->mNumActiveMacros = 3;
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  EXPECT_EQ(MappingMode(), 0);
  EXPECT_FALSE(mpView->MappingsList().IsVisible());

  // An index at or above the count maps nothing.
  mpKovvel->mSelectedMacro = 5;
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);

  StartMapping(0);
  ASSERT_EQ(MappingMode(), TBaseViewsPrefs::kMacroMapping);
  // An owner is identified by its address alone, so the address of a local integer can stand for a
  // foreign owner.
  int other = 0;
  // Starting for a new owner has to make the previous one let go, which shows as the device's
  // selected macro falling back to -1.
  Statics().BeginMacroMapping(&other, nullptr, nullptr, nullptr);
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  EXPECT_EQ(Statics().MacroMappingOwner(), &other);
  // Ended by hand, because the owner is a local variable and the statics outlive this test.
  Statics().EndMacroMapping();

  // The MIDI mapping mode ends it too.
  StartMapping(0);
  // The mode is changed behind the editor's back, so the editor has to react to the preference
  // itself.
  TBaseViewsPrefs::Instance()->mMappingFrameMode.SetValue(TBaseViewsPrefs::kMidiMapping);
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  // The preference is global; leaving it on MIDI mapping would carry over into whatever runs next.
  TBaseViewsPrefs::Instance()->mMappingFrameMode.SetValue(TBaseViewsPrefs::kNoMapping);

  StartMapping(0);
  // The frame, the fixture's list and mpView each hold the view. It is destroyed only when the
  // third reference goes, and its destruction has to end the mapping it owns.
  mpFrame->RemoveChild(mpView.Get());
  mViews.clear();
  mpView.Reset();
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  EXPECT_EQ(Statics().MacroMappingOwner(), nullptr);
  EXPECT_EQ(MappingMode(), 0);
}

// Two views of one Kovvel, as a hidden page and a chain view elsewhere
// hold them: the shown one's map button starts the mapping and its frames
// map; with both shown the later pressed button moves it; the other view's
// end leaves it mapping.
TEST_F(KovvelDeviceViewTest, AnotherViewOfTheKovvelMapsWhileTheFirstIsHiddenOrGoes) {
  // The hidden view still observes the same device, so it sees the selected macro change but must
  // not take over the mapping.
  mpView->SetVisible(false);
  TPtr<TKovvelDeviceView> second = Show<TKovvelDeviceView>(mpKovvel);
  // Views are placed at (10, 10), so the second is moved down to keep clicks on it from landing on
  // the first.
  second->SetPosition(10, 150);
  Draw();
  StartMappingOn(*second, 1);
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), 1);
  EXPECT_EQ(Statics().MacroMappingOwner(), second.Get());
  EXPECT_EQ(MappingMode(), TBaseViewsPrefs::kMacroMapping);
  EXPECT_TRUE(second->Knob(1).MapButton().IsOn());
  TMidiMappingFrame* frame = FrameIn(*second, mGainers[0]->mpVolume.Get());
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(Click(*frame).empty());
  // Two editors watch the one device, yet one click may add only one mapping.
  EXPECT_EQ(mpKovvel->Macro(1).MappingCount(), 1);

  // Now both views are visible, so visibility no longer decides who owns the mapping; the pressed
  // button does.
  mpView->SetVisible(true);
  StartMappingOn(*second, 2);
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), 2);
  EXPECT_EQ(Statics().MacroMappingOwner(), second.Get());
  EXPECT_TRUE(second->Knob(2).MapButton().IsOn());
  Screenshot("kovvel-two-views");

  mpFrame->RemoveChild(mpView.Get());
  // This also drops the list's reference to the second view, leaving the frame and the local
  // pointer as its holders.
  mViews.clear();
  mpView.Reset();
  // The view that died was not the owner, so its end must not reset the macro selected on the
  // shared device.
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), 2);
  EXPECT_EQ(Statics().MacroMappingOwner(), second.Get());
  mpFrame->RemoveChild(second.Get());
  second.Reset();
  // With the owner gone no view is left to map for, so the device's selection is reset as well.
  EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), -1);
  EXPECT_EQ(Statics().MacroMappingOwner(), nullptr);
}

// With two shown views the pressed button's view owns the mapping and its
// button is lit, whichever view was made first; pressing the same macro on
// the other view moves the mapping there.
TEST_F(KovvelDeviceViewTest, ThePressedViewOfTwoShownOnesOwnsTheMapping) {
  TPtr<TKovvelDeviceView> second = Show<TKovvelDeviceView>(mpKovvel);
  second->SetPosition(10, 150);
  Draw();
  struct TPress {
    const TKovvelDeviceView* view;
    const TKovvelDeviceView* other;
    int32_t macro;
  };
  // The first two presses use macro 1 on both views in turn, so the selected macro does not change
  // and only the owner does. The last two change owner and macro together.
  const TPress presses[] = {{mpView.Get(), second.Get(), 1},
                            {second.Get(), mpView.Get(), 1},
                            {mpView.Get(), second.Get(), 2},
                            {second.Get(), mpView.Get(), 0}};
  for (const TPress& press : presses) {
    SCOPED_TRACE(testing::Message() << (press.view == mpView.Get() ? "first" : "second")
                                    << " view, macro " << press.macro);
    StartMappingOn(*press.view, press.macro);
    Draw();
    EXPECT_EQ(mpKovvel->mSelectedMacro.Value(), press.macro);
    EXPECT_EQ(Statics().MacroMappingOwner(), press.view);
    EXPECT_EQ(MappingMode(), TBaseViewsPrefs::kMacroMapping);
    EXPECT_TRUE(press.view->Knob(press.macro).MapButton().IsOn());
    // The selected macro is shared through the device, so the other view has to compare the owner
    // as well before it lights its button.
    EXPECT_FALSE(press.other->Knob(press.macro).MapButton().IsOn());
  }
  // The last press left the second view mapping macro 0, so that is the macro the click maps to.
  TMidiMappingFrame* frame = FrameIn(*second, mGainers[0]->mpVolume.Get());
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(Click(*frame).empty());
  EXPECT_EQ(mpKovvel->Macro(0).MappingCount(), 1);
  // The fixture's destructor takes only mpView out of the frame, so an extra view has to be
  // removed here.
  mpFrame->RemoveChild(second.Get());
  second.Reset();
}

TEST_F(KovvelDeviceViewTest, ParametersOfANestedKovvelAreNoTargets) {
  TPtr<TKovvelDevice> nested(new TKovvelDevice());
  mpKovvel->InnerChain().AppendDevice(nested.Get());
  TPtr<TGainerDevice> deep(new TGainerDevice());
  // The deep gainer sits two levels down: outer device, nested device, gainer.
  nested->InnerChain().AppendDevice(deep.Get());
  StartMapping(0);
  // The frames are built by hand, because this test is about which parameters a frame accepts and
  // not about where an editor places frames.
  TPtr<TMidiMappingFrame> frame(new TMidiMappingFrame(deep->mpVolume.Get()));
  EXPECT_FALSE(frame->AcceptsMapping());
  // The device's own check agrees with the frame: only parameters of devices standing directly in
  // its chain count as inner.
  EXPECT_FALSE(mpKovvel->IsInnerParameter(deep->mpVolume.Get()));
  // The nested Kovvel's own macros stand directly in the chain.
  TPtr<TMidiMappingFrame> own(new TMidiMappingFrame(&nested->Macro(0)));
  EXPECT_TRUE(own->AcceptsMapping());
}

// The frames as the view shows them while mapping: over the inner chain's
// own devices (and a nested Kovvel's macros), never over the devices inside
// the nested Kovvel; each names the macros mapped to its parameter.
TEST_F(KovvelDeviceViewTest, FramesShowOverTheChainsOwnDevicesWithTheMappedMacrosNames) {
  // Makes the factory build this editor for nested devices too, so that they have an inner chain
  // with frames to look for. Returning null leaves other devices to their usual views, which is
  // how the deep gainer still gets its frame.
  TFilterDeviceViewFactory::Instance()->AddPluginProbe([](TFilterDevice* device) -> TFilterDeviceView* {
    auto* kovvel = dynamic_cast<TKovvelDevice*>(device);
    return kovvel ? new TKovvelDeviceView(kovvel) : nullptr;
  });
  TPtr<TKovvelDevice> nested(new TKovvelDevice());
  TPtr<TGainerDevice> deep(new TGainerDevice());
  nested->InnerChain().AppendDevice(deep.Get());
  mpKovvel->InnerChain().AppendDevice(nested.Get());
  Draw();
  TMidiMappingFrame* volume = FrameOf(mGainers[1]->mpVolume.Get());
  TMidiMappingFrame* inner = FrameOf(deep->mpVolume.Get());
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(inner, nullptr);
  // Frames exist before any mapping starts and are merely hidden, so the pointers fetched above
  // can be used for the rest of the test.
  EXPECT_FALSE(volume->IsVisible());

  StartMapping(1);
  EXPECT_TRUE(volume->IsVisible());
  EXPECT_TRUE(FrameOf(mGainers[0]->mpPanning.Get())->IsVisible());
  EXPECT_FALSE(inner->IsVisible());
  EXPECT_EQ(Utf8(volume->Text()), "");
  Click(*volume);
  EXPECT_EQ(Utf8(volume->Text()), "Macro 2");
  // Added after the mapping of macro 1 but listed before it: the names follow the order of the
  // macros, not the order of mapping.
  mpKovvel->Macro(0).AddMapping(mGainers[1]->mpVolume.Get());
  EXPECT_EQ(Utf8(volume->Text()), "Macro 1, Macro 2");
  Screenshot("kovvel-nested-mapping");
  // The same button a second time ends the mapping, and the frames hide again.
  StartMapping(1);
  EXPECT_FALSE(volume->IsVisible());
  mpKovvel->InnerChain().RemoveDevice(nested.Get());
}

TEST_F(KovvelDeviceViewTest, TheViewFollowsTheInnerChainsWidth) {
  const int32_t before = mpView->Width();
  const int32_t chain = mpView->InnerChainView().Width();
  TPtr<TGainerDevice> third(new TGainerDevice());
  mpKovvel->InnerChain().AppendDevice(third.Get());
  Draw();
  EXPECT_GT(mpView->InnerChainView().Width(), chain);
  // The editor grows by exactly what the inner chain gained, so the macro panel keeps its width.
  EXPECT_EQ(mpView->Width(), before + mpView->InnerChainView().Width() - chain);
  mpKovvel->InnerChain().RemoveDevice(third.Get());
  Draw();
  EXPECT_EQ(mpView->Width(), before);
}

// ---- the mappings list

TEST_F(KovvelDeviceViewTest, MappingsListShowsTheMacrosRowsInTheTargetsUnits) {
  TKovvelMappingsListView& list = mpView->MappingsList();
  std::vector<std::pair<std::string, int32_t>> cells;
  for (const TPtr<TView>& child : list.Header().Children()) {
    const auto* cell = dynamic_cast<const TBackgroundView*>(child.Get());
    ASSERT_NE(cell, nullptr);
    cells.emplace_back(Utf8(cell->Caption()), cell->Width());
    EXPECT_EQ(cell->Height(), 14);
  }
  // The header's cells are compared in child order as caption and width; together they span 352
  // pixels, and the last column has no caption.
  EXPECT_EQ(cells, (std::vector<std::pair<std::string, int32_t>>{
                       {"Parameter", 140}, {"Min", 65}, {"Max", 65}, {"Scaling", 45}, {"", 37}}));

  TKovvelMacroParameter& first = mpKovvel->Macro(0);
  TKovvelParameterMapping* volume = first.AddMapping(mGainers[0]->mpVolume.Get());
  first.AddMapping(mGainers[1]->mpPanning.Get());
  mpKovvel->Macro(1).AddMapping(mGainers[1]->mpVolume.Get());
  // The mappings exist before mapping begins, so the list has to fill itself at the start and take
  // only the two of macro 0.
  StartMapping(0);
  ASSERT_EQ(list.RowCount(), 2);
  TKovvelMappingsListView::TMappingRow& row = list.Row(0);
  // Stored 0 .. 1, shown as the target's values.
  volume->mMax = 0.5f;
  row.MaxField().RefreshText();
  const TFilterDeviceParameter& target = *mGainers[0]->mpVolume;
  // A stored share is laid linearly over the target's range: with a range of 0 to 4, for example,
  // 0.5 would stand for 2. The field's converter, given 0 to 1, has to print the same text as the
  // target's converter does for that value.
  const float half = target.Range().mMin + 0.5f * (target.Range().mMax - target.Range().mMin);
  EXPECT_EQ(Utf8(row.MaxField().Converter()->ToString(0.5f, TRange<float>{0.0f, 1.0f})),
            Utf8(target.EffectiveValueConverter()->ToString(half, target.Range())));
  EXPECT_EQ(row.ScalingPopup().EntryBitmaps().Count(), 5);
  Screenshot("kovvel-mappings-list");

  // The other macro: its rows.
  StartMapping(1);
  ASSERT_EQ(mpKovvel->mSelectedMacro.Value(), 1);
  ASSERT_EQ(list.RowCount(), 1);
  // Compares addresses, so the row has to refer to the macro's mapping itself and not to a copy.
  EXPECT_EQ(&list.Row(0).Mapping(), mpKovvel->Macro(1).Mapping(0));
  EXPECT_EQ(list.Scroller().VerticalOffset(), 0);

  // Delete: one step, the row goes; undo brings both back.
  EXPECT_EQ(Click(list.Row(0).DeleteIcon()), "Delete Mapping");
  EXPECT_EQ(mpKovvel->Macro(1).MappingCount(), 0);
  EXPECT_EQ(list.RowCount(), 0);
  Document().Undo();
  EXPECT_EQ(mpKovvel->Macro(1).MappingCount(), 1);
  EXPECT_EQ(list.RowCount(), 1);
}

TEST_F(KovvelDeviceViewTest, MovingInnerDevicesKeepsRowsOnTheirParameters) {
  TKovvelMacroParameter& macro = mpKovvel->Macro(0);
  macro.AddMapping(mGainers[1]->mpVolume.Get());
  StartMapping(0);
  TKovvelMappingsListView& list = mpView->MappingsList();
  // A mapping finds its target by device index, so swapping the two gainers has to be followed in
  // the mapping or it would end up on the other gainer's volume.
  mpKovvel->InnerChain().SwapDevices(mGainers[0].Get(), mGainers[1].Get());
  // Rebuilding makes the row read its target from the mapping again, so a stale row cannot hide a
  // wrong index.
  list.RebuildRows();
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Row(0).Mapping().DestinationParameter(), mGainers[1]->mpVolume.Get());
  // Removing the target device takes its mapping's row away with no rebuild asked for; the
  // fixture's reference keeps the gainer alive.
  mpKovvel->InnerChain().RemoveDevice(mGainers[1].Get());
  EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(KovvelDeviceViewTest, AMappingPointingNowhereShowsAnEmptyRowThatDeletes) {
  TKovvelMacroParameter& macro = mpKovvel->Macro(0);
  TKovvelParameterMapping* mapping = macro.AddMapping(mGainers[0]->mpVolume.Get());
  // Neither index exists, as the chain has two devices, so the target cannot be resolved. The row
  // must still appear, since its delete icon is used to get rid of the mapping.
  mapping->mDestParameterIndex = 99;
  mapping->mDestDeviceIndex = 7;
  StartMapping(0);
  TKovvelMappingsListView& list = mpView->MappingsList();
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(Utf8(list.Row(0).TargetLink().Label()->FullText()), "");
  // Without a target min and max show the stored 0 .. 1 as a percentage.
  for (TValueField<float>* field : {&list.Row(0).MinField(), &list.Row(0).MaxField()})
    EXPECT_EQ(Utf8(field->Converter()->ToString(0.25f, TRange<float>{0.0f, 1.0f})), "25.000 %");
  Draw();
  Click(list.Row(0).DeleteIcon());
  EXPECT_EQ(macro.MappingCount(), 0);
}


TEST_F(KovvelDeviceViewTest, ALongDeviceNameFallsBackToTheShortTitle) {
  mpKovvel->Macro(0).AddMapping(mGainers[0]->mpVolume.Get());
  StartMapping(0);
  TKovvelMappingsListView::TMappingRow& row = mpView->MappingsList().Row(0);
  const std::string parameter = Utf8(mGainers[0]->mpVolume->DisplayName());
  EXPECT_EQ(Utf8(row.TargetLink().Label()->FullText()),
            Utf8(mGainers[0]->DisplayName()) + ": " + parameter);
  mGainers[0]->SetDisplayName(TString(u"Gainer of a rather long and descriptive name"));
  // The row is asked directly to choose its text again. The device's part changes to the short
  // name, while the parameter's name stays whole.
  row.UpdateTargetName();
  EXPECT_EQ(Utf8(row.TargetLink().Label()->FullText()),
            Utf8(mGainers[0]->ShortDisplayName()) + ": " + parameter);
}

// A chain view of the document's chain showing the Kovvel among its
// devices, 600 wide, the Kovvel with eight Gainers.
TEST_F(KovvelDeviceViewTest, ScrollingToAParameterCentresItsDeviceAndStopsAtTheEnd) {
  // The outer chain view creates its device views through the factory, and the cast further down
  // needs this editor among them.
  TFilterDeviceViewFactory::Instance()->AddPluginProbe([](TFilterDevice* device) -> TFilterDeviceView* {
    auto* kovvel = dynamic_cast<TKovvelDevice*>(device);
    return kovvel ? new TKovvelDeviceView(kovvel) : nullptr;
  });
  std::vector<TPtr<TGainerDevice>> more;
  for (int i = 0; i < 6; ++i) {
    more.emplace_back(new TGainerDevice());
    mpKovvel->InnerChain().AppendDevice(more.back().Get());
  }
  // The fixture's own editor leaves the frame so that it does not lie under the chain view; mpView
  // still keeps it alive.
  mpFrame->RemoveChild(mpView.Get());
  TPtr<TFilterDeviceChainView> outer(new TFilterDeviceChainView(&mScene.Chain()));
  outer->SetPosition(0, 0);
  outer->SetSize(600, 130);
  mpFrame->AddChild(outer);
  Draw();
  auto* view = dynamic_cast<TKovvelDeviceView*>(outer->Content()->DeviceViewOf(mpKovvel));
  ASSERT_NE(view, nullptr);
  TScrollerView& scroller = *outer->Scroller();
  // The content has to be far wider than the 600 visible, otherwise the centred offset would be
  // cut off at an end.
  ASSERT_GT(scroller.ContentWidth(), 2000);
  // A device in the middle is centred.
  TFilterDeviceView* middle = view->InnerChainView().Content()->DeviceViewOf(more[1].Get());
  ASSERT_NE(middle, nullptr);
  // Taking the difference of two absolute positions cancels the current scroll offset and leaves
  // the device's place within the content.
  const int32_t within = middle->AbsoluteRect().mX - outer->Content()->AbsoluteRect().mX;
  // The request goes to the inner chain view, yet it is the outer chain's scroller that has to
  // move. A device 200 wide at 1000 would give 1000 - (600 - 200) / 2 = 800.
  view->InnerChainView().ScrollToParameter(more[1]->mpVolume.Get());
  EXPECT_EQ(scroller.HorizontalOffset(), within - (600 - middle->Width()) / 2);
  // The last one stops at the content's end.
  view->InnerChainView().ScrollToParameter(more.back()->mpVolume.Get());
  // Centring the last device would need an offset beyond the content, so the largest possible
  // offset is used.
  EXPECT_EQ(scroller.HorizontalOffset(), scroller.ContentWidth() - scroller.VisibleWidth());
  // A folded device unfolds first.
  more[0]->IsMaximizedObservable() = false;
  view->InnerChainView().ScrollToParameter(more[0]->mpVolume.Get());
  EXPECT_TRUE(more[0]->IsMaximizedObservable().Value());
  mpFrame->RemoveChild(outer.Get());
}


TEST_F(KovvelDeviceViewTest, ADeviceDroppedOnTheMacroPanelLandsInTheInnerChain) {
  TPtr<TGainerDevice> dropped(new TGainerDevice());
  const TPtr<TDragContent> drag(new TNewFilterDeviceDragContent(
      mpView.Get(), dropped.Get(), TNewFilterDeviceDragContent::TPresetReference(),
      TDragContent::TDragImages()));
  const TRect panel = mpView->MacroPanel().AbsoluteRect();
  const TPoint at{panel.mX + 20, panel.mY + 40};
  ASSERT_TRUE(mpView->CanAcceptDrop(at.mX, at.mY, drag.Get(), kDragCopy));
  // Over the inner chain the chain view takes the drop itself.
  const TRect chain = mpView->InnerChainView().AbsoluteRect();
  EXPECT_FALSE(mpView->CanAcceptDrop(chain.mX + 20, chain.mY + 40, drag.Get(), kDragCopy));
  // The drag content is set for the length of the drop and cancelled inside the same gesture, so
  // no drag is left over for later steps.
  const std::string step = Gesture([&] {
    SetDragContent(drag.Get());
    mpView->OnDrop(at.mX, at.mY, drag.Get(), kDragCopy);
    CancelDrag();
  });
  EXPECT_FALSE(step.empty());
  // After the inner devices.
  ASSERT_EQ(mpKovvel->InnerChain().DeviceCount(), 3);
  EXPECT_EQ(mpKovvel->InnerChain().IndexOfDevice(dropped.Get()), 2);
}


TEST_F(KovvelDeviceViewTest, AnInsertionScrollsTheListToItsNewRowAnotherMacroToTheTop) {
  TKovvelMacroParameter& first = mpKovvel->Macro(0);
  // Direct adds may repeat a parameter, so two volumes are enough for eight rows.
  for (int i = 0; i < 8; ++i) first.AddMapping(mGainers[i % 2]->mpVolume.Get());
  mpKovvel->Macro(1).AddMapping(mGainers[0]->mpPanning.Get());
  StartMapping(0);
  TKovvelMappingsListView& list = mpView->MappingsList();
  TScrollerView& scroller = list.Scroller();
  ASSERT_EQ(list.RowCount(), 8);
  // Without overflow the offset would stay 0 and the checks below would prove nothing.
  ASSERT_GT(scroller.ContentHeight(), scroller.VisibleHeight());
  EXPECT_EQ(scroller.VerticalOffset(), 0);
  first.AddMapping(mGainers[1]->mpPanning.Get());
  EXPECT_EQ(list.RowCount(), 9);
  EXPECT_EQ(scroller.VerticalOffset(), scroller.ContentHeight() - scroller.VisibleHeight());
  // A removal keeps the offset where the content allows.
  const int32_t before = scroller.VerticalOffset();
  first.RemoveMapping(first.Mapping(0));
  // One row less also lowers the largest offset. If the content shrank from 180 to 160 with 100
  // visible, an offset of 80 would become 60.
  EXPECT_EQ(scroller.VerticalOffset(),
            std::min(before, scroller.ContentHeight() - scroller.VisibleHeight()));
  StartMapping(1);
  EXPECT_EQ(list.RowCount(), 1);
  EXPECT_EQ(scroller.VerticalOffset(), 0);
}

}  // namespace

}  // namespace velmora
