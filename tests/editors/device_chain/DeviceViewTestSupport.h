#pragma once

#include <string>
#include <vector>

#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/ControlTestSupport.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "support/TestText.h"

namespace velmora {

namespace DeviceViewTest {

// A device whose parameters after the active one have the given kinds,
// named "P1", "P2", ... over 0 .. 1.
class TKindsTestDevice : public TEffectDevice {
 public:
  explicit TKindsTestDevice(const std::vector<int>& kinds)
      : TEffectDevice(TString(u"Kinds"), TString(), TString()) {
    for (size_t i = 0; i < kinds.size(); ++i) {
      const std::u16string name = u"P" + std::u16string(1, char16_t(u'1' + i));
      TPtr<TFilterDeviceParameter> parameter(new TFilterDeviceParameter(
          TString(name.c_str()), TRange<float>{0.0f, 1.0f}, 0.0f, kinds[i], 0,
          TFilterDeviceParameter::kDeviceOnly));
      RegisterParameter(parameter.Get(), TString((u"mp" + name).c_str()));
      mParameters.push_back(parameter);
    }
    UpdateElementName();
  }

  std::vector<TPtr<TFilterDeviceParameter>> mParameters;
};

// Test devices in a document's chain with the device model, the base
// views' preferences and the mapping frames' statics.
class TDeviceScene {
 public:
  TDeviceScene() {
    TBaseViewsPrefs::Create(false);
    TMidiMappingFrameStatics::Create(false);
  }
  ~TDeviceScene() {
    TMidiMappingFrameStatics::Destroy();
    TBaseViewsPrefs::Destroy();
  }
  TDeviceScene(const TDeviceScene&) = delete;
  TDeviceScene& operator=(const TDeviceScene&) = delete;

  // Appended to the plain chain.
  template <typename TDevice>
  TDevice* Add(const TPtr<TDevice>& device) {
    mpDocument->mpChain->AppendDevice(device.Get());
    return device.Get();
  }
  TTestChain& Chain() const { return *mpDocument->mpChain; }
  TChainTestDocument& Document() { return *mpDocument; }

 private:
  TChainTestScope mScope;
  // Shared: windows hold their document.
  TPtr<TChainTestDocument> mpDocument{new TChainTestDocument()};
};

// The parameter gestures reported while it lives, each parameter of a
// report as "<name> <flag>".
class TScopedGestureLog {
 public:
  TScopedGestureLog() { SetParameterGestureHook(&Record, this); }
  ~TScopedGestureLog() { SetParameterGestureHook(nullptr, nullptr); }
  TScopedGestureLog(const TScopedGestureLog&) = delete;
  TScopedGestureLog& operator=(const TScopedGestureLog&) = delete;

  std::vector<std::string> mHeard;

 private:
  static void Record(void* context, const TParameterList& parameters, uint8_t flag) {
    std::string report;
    for (int i = 0; i < parameters.Count(); ++i) {
      report += (report.empty() ? "" : ",") + VelmoraTest::Utf8(parameters[i]->Name());
    }
    static_cast<TScopedGestureLog*>(context)->mHeard.push_back(report + " " + std::to_string(flag));
  }
};

// A 400 x 200 window whose client area starts at (100, 100) of the screen,
// with the fonts, a device scene and the gestures written down.
class DeviceControlsFixture : public ControlsTest::ControlsFixture {
 protected:
  DeviceControlsFixture() {
    mpWindow->Impl()->SetClientRect(TRect{100, 100, 400, 200});
    mpFrame->SetSize(400, 200);
    ShowCursorId(TCursor::kDefaultCursor);
  }

  // A mouse event with the pointer there, as the system puts it first
  // (window coordinates).
  void Pointer(int32_t x, int32_t y, TMouseAction kind, int32_t flags) {
    mRig.mpPlatform->mMousePosition = TPoint{x + 100, y + 100};
    Mouse(x, y, kind, flags);
  }
  int32_t ShownCursor() const { return mRig.mpPlatform->mCursor; }

  ControlsTest::TScopedFonts mFonts;
  TDeviceScene mScene;
  TScopedGestureLog mGestures;
};

// The default view for every device, while it lives.
class TScopedViewFactory {
 public:
  // With `nativeViews`, a device whose view class ("<class>View") is in the
  // view class table gets that view when it makes one.
  explicit TScopedViewFactory(bool nativeViews = false) {
    TFilterDeviceViewFactory::Create(false);
    TFilterDeviceViewFactory::Instance()->SetDefaultViewCreator(
        [nativeViews](TFilterDevice* device) -> TFilterDeviceView* {
          TString viewClass = TFilterDevice::ClassNameOf(device);
          viewClass.Append(TString(u"View"));
          const auto creator = nativeViews ? NativeDeviceViewCreator(viewClass) : nullptr;
          if (TFilterDeviceView* view = creator ? creator(device) : nullptr) return view;
          return new TDefaultFilterDeviceView(device);
        });
  }
  ~TScopedViewFactory() { TFilterDeviceViewFactory::Destroy(); }
  TScopedViewFactory(const TScopedViewFactory&) = delete;
  TScopedViewFactory& operator=(const TScopedViewFactory&) = delete;
};

}  // namespace DeviceViewTest

}  // namespace velmora
