#include "editors/device_editors/InstrumentControlDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/SongDeviceEditorTestSupport.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/support/ViewRig.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::SongDeviceEditorFixture;
using VelmoraTest::Utf8;

uint64_t gMacroClock = 1000;
uint64_t MacroClock() { return gMacroClock; }

class InstrumentMacroViewTest : public SongDeviceEditorFixture {
 protected:
  InstrumentMacroViewTest() {
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&MacroClock);
  }
  ~InstrumentMacroViewTest() override {
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    TTimerDispatcher::Destroy();
  }
  TInstrumentMacroDevice* NewDevice(int linked) {
    TPtr<TInstrumentMacroDevice> device(new TInstrumentMacroDevice());
    device->mLinkedInstrument = linked;
    TrackChain(0).AppendDevice(device.Get());
    return device.Get();
  }
  void Map(int instrument, int macro) {
    InstrumentAt(instrument).GlobalProperties().Macro(macro)->AppendMappingNode(
        new TInstrumentParameterMapping());
  }
  static void Tick(uint64_t milliseconds) {
    gMacroClock += milliseconds;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  // The texts the linked row shows: the box, then the name.
  static std::string LinkedTexts(TInstrumentMacroDeviceView& view) {
    view.RefreshRecursive();
    const TView& row = *view.LinkedInstrumentRow();
    const auto& box = dynamic_cast<const TValueBox<int>&>(*row.Children()[1]);
    const auto& name = dynamic_cast<const TTextView&>(*row.Children()[2]);
    return Utf8(box.Text()) + " " + Utf8(name.FullText());
  }
};

TEST_F(InstrumentMacroViewTest, TheLinkedRowNamesTheInstrumentAndLeavesSampleChains) {
  TInstrumentMacroDevice* device = NewDevice(-1);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  ASSERT_NE(view->LinkedInstrumentRow(), nullptr);
  const TView& row = *view->LinkedInstrumentRow();
  EXPECT_EQ(Utf8(dynamic_cast<const TTextView&>(*row.Children()[0]).FullText()), "Linked Instr.");
  EXPECT_EQ(row.Position().mX + row.Width() + 4, view->BodyView()->Children()[0]->Width());
  const struct {
    int mLink;
    const char* mTexts;
  } cases[] = {{-1, "NA None"}, {0, "00 Bass"}, {2, "02 Untitled"}, {7, "07 None"}};
  for (const auto& c : cases) {
    device->mLinkedInstrument = c.mLink;
    EXPECT_EQ(LinkedTexts(*view), c.mTexts);
  }
  Screenshot("instrument-macros");

  // Inside a sample FX chain the owning instrument is linked: no row.
  TPtr<TInstrumentMacroDevice> inner(new TInstrumentMacroDevice());
  SampleChain(0).AppendDevice(inner.Get());
  const TPtr<TInstrumentMacroDeviceView> innerView =
      ShowIn<TInstrumentMacroDeviceView>(inner.Get(), 140);
  EXPECT_EQ(innerView->LinkedInstrumentRow(), nullptr);
  EXPECT_EQ(Utf8(inner->ControlParameter(0)->DisplayName()), "Unmapped");
}

TEST_F(InstrumentMacroViewTest, OnlyMappedMacrosWorkWhileAnyIsMappedAndUnlinkingFreesAll) {
  Map(0, 3);
  TInstrumentMacroDevice* device = NewDevice(0);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  Screenshot("instrument-macros-mapped");
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view->Knob(i).IsEnabled(), i == 3);
    EXPECT_TRUE(view->ValueField(i).IsVisible());
    EXPECT_EQ(view->ValueField(i).IsEnabled(), i == 3);
    EXPECT_EQ(view->NameText(i).ColorMode(), i == 3 ? kTextColorStrongBody : kTextColorBody);
  }
  EXPECT_EQ(Utf8(device->ControlParameter(4)->DisplayName()), "Unmapped");
  // Unlinked: every knob, no value field.
  device->mLinkedInstrument = -1;
  view->RefreshRecursive();
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(view->Knob(i).IsEnabled());
    EXPECT_FALSE(view->ValueField(i).IsVisible());
    EXPECT_EQ(view->NameText(i).ColorMode(), kTextColorBody);
  }
  EXPECT_EQ(Utf8(device->ControlParameter(3)->DisplayName()), "(N/A)");
}

TEST_F(InstrumentMacroViewTest, AMappingMadeElsewhereShowsAtTheNextSecond) {
  TInstrumentMacroDevice* device = NewDevice(0);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  EXPECT_TRUE(view->Knob(0).IsEnabled());
  Map(0, 5);
  Tick(TInstrumentMacroDeviceView::kRefreshMs - 1);
  EXPECT_TRUE(view->Knob(0).IsEnabled());
  Tick(1);
  EXPECT_FALSE(view->Knob(0).IsEnabled());
  EXPECT_TRUE(view->Knob(5).IsEnabled());
}

TEST_F(InstrumentMacroViewTest, BendAndPressureReturnToRestOnReleaseTheWheelStays) {
  TInstrumentMacroDevice* device = NewDevice(0);
  const TPtr<TInstrumentMacroDeviceView> view = ShowIn<TInstrumentMacroDeviceView>(device, 10);
  Draw();
  struct TCase {
    TView* mpControl;
    TFilterDeviceParameter* mpParameter;
    float mRest;
    bool mReturns;
  };
  const TCase cases[] = {
      {&view->PitchbendSlider(), device->ControlParameter(-1), 0.5f, true},
      {&view->ChannelPressureLed(), device->ControlParameter(-3), 0.0f, true},
      {&view->ModulationSlider(), device->ControlParameter(-2), 0.0f, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.mpParameter->Name()));
    EXPECT_FLOAT_EQ(c.mpParameter->GuiValueObservable().Value(), c.mRest);
    const TRect rect = c.mpControl->AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    Mouse(x, rect.mY + rect.mHeight / 2, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(x, rect.mY - 30, kMouseMove, kMouseFlagLeftHeld);
    EXPECT_GT(c.mpParameter->GuiValueObservable().Value(), c.mRest + 0.1f);
    Mouse(x, rect.mY - 30, kMouseLeftUp, 0);
    if (c.mReturns) {
      EXPECT_FLOAT_EQ(c.mpParameter->GuiValueObservable().Value(), c.mRest);
    } else {
      EXPECT_GT(c.mpParameter->GuiValueObservable().Value(), c.mRest + 0.1f);
    }
  }
}

}  // namespace

}  // namespace velmora
