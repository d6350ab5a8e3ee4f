/*
 * Sets up the state that modulation device views need in a test and takes it down again in
 * reverse. The constructor fills in missing preference singletons, registers the view creators,
 * puts a backdrop in the window and makes sure a modulation set exists. A test then adds a device
 * to that set and has its view looked up by class name, placed in the window and drawn. The shown
 * views are held in a list, so that teardown can detach them while the table and the preferences
 * still exist.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/device_chain/FilterDeviceView.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "editors/instrument/modulation/ModulationBackdropView.h"
#include "editors/instrument/modulation/ModulationDeviceViewsModule.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/TextField.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace ModulationViewsTest {

// Modulation device views of devices in the instrument's first set, shown
// at (10, 10) of the 1000 x 600 window; the module's creators in a view
// class table of their own.
class ModulationDeviceViewsFixture : public KeyzonesTest {
 protected:
  // Each singleton is created only when absent, and a flag records that, so one made elsewhere is
  // neither replaced here nor destroyed at the end.
  ModulationDeviceViewsFixture() {
    if (!TBaseViewsPrefs::Instance()) {
      TBaseViewsPrefs::Create(false);
      mOwnBasePrefs = true;
    }
    if (!TMidiMappingFrameStatics::Instance()) {
      TMidiMappingFrameStatics::Create(false);
      mOwnFrameStatics = true;
    }
    if (!TInstrumentEditorPrefs::Instance()) {
      TInstrumentEditorPrefs::Create(false);
      mOwnEditorPrefs = true;
    }
    // The table has to be set before the module's init, and stays set until after its exit.
    SetDeviceViewClassTable(&mTable);
    ModulationDeviceViewsModuleInit();
    mpBackdrop = new TDeviceBackdropView();
    mpBackdrop->SetSize(kW, kH);
    mpWindowFrame->AddChild(mpBackdrop);
    // Set() dereferences the set at index 0, so there must be one.
    if (Samples().ModulationSetCount() == 0) Samples().InsertModulationSet(0);
    // Drops the step of inserting the set, so tests count only their own undo steps.
    mpSong->ClearUndoHistory();
  }
  ~ModulationDeviceViewsFixture() override {
    // Views a test has already dropped must be gone from mViews too; this loop handles whatever is
    // left.
    for (const TPtr<TView>& view : mViews) mpWindowFrame->RemoveChild(view.Get());
    mViews.clear();
    mpWindowFrame->RemoveChild(mpBackdrop.Get());
    ModulationDeviceViewsModuleExit();
    SetDeviceViewClassTable(nullptr);
    if (mOwnEditorPrefs) TInstrumentEditorPrefs::Destroy();
    if (mOwnFrameStatics) TMidiMappingFrameStatics::Destroy();
    if (mOwnBasePrefs) TBaseViewsPrefs::Destroy();
  }

  TSampleModulationSet& Set() const { return *Samples().ModulationSet(0); }
  // A new device of the class name for the target, in the set.
  template <typename TDevice>
  TDevice* Add(int target = TInstrumentTypes::kVolume) {
    // This reference ends on return, so the raw pointer handed out relies on the set holding the
    // device.
    TPtr<TDevice> device(new TDevice());
    Set().InsertDeviceForTarget(device.Get(), target);
    return device.Get();
  }
  // The view the module's table makes for the device, at (10, 10).
  TFilterDeviceView* ShowViewOf(TFilterDevice* device) {
    const TFilterDeviceViewFactory::TCreator creator =
        NativeDeviceViewCreator(ViewClassOf(device));
    TPtr<TFilterDeviceView> view(creator(device));
    if (!view) return nullptr;
    view->SetPosition(10, 10);
    mpWindowFrame->AddChild(view);
    mViews.push_back(view);
    Draw();
    return view.Get();
  }
  // The view the table makes, of the class asked.
  template <typename TShown>
  TShown& ShowAs(TFilterDevice* device) {
    auto* view = dynamic_cast<TShown*>(ShowViewOf(device));
    EXPECT_NE(view, nullptr);
    return *view;
  }
  // The lookup key is the device's class name with "View" appended, so "X" gives "XView".
  static TString ViewClassOf(TFilterDevice* device) {
    TString name = device->ClassName();
    name.Append(TString(u"View"));
    return name;
  }
  // A double click opens the box's text field, which ends with the text
  // typed.
  template <typename T>
  void TypeInto(TValueBox<T>& box, const char16_t* text) {
    const TRect rect = box.Dragger().AbsoluteRect();
    // The centre of the box: a left edge of 10 and a width of 108 give x = 64.
    const TPoint at{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
    Click(at);
    Mouse(kMouseLeftDoubleClick, at);
    // A failed ASSERT leaves only this helper, before the text field is used; the calling test
    // runs on.
    ASSERT_TRUE(box.Dragger().IsEditingText());
    box.Dragger().TextField()->SetText(TString(text));
    box.Dragger().TextField()->EndEditing();
    Draw();
  }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(
        ViewTest::WriteScreenshot(*surface, "modulation-device-screenshots", name).empty());
  }

  // Registered by address, so the destructor resets the table pointer before this member goes.
  TDeviceViewClassTable mTable;
  TPtr<TView> mpBackdrop;
  std::vector<TPtr<TView>> mViews;
  bool mOwnBasePrefs = false;
  bool mOwnFrameStatics = false;
  bool mOwnEditorPrefs = false;
};

}  // namespace ModulationViewsTest

}  // namespace velmora
