#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/effects/EffectsTestSupport.h"
#include "editors/instrument/macros/InstrumentMacroKnobView.h"
#include "editors/instrument/macros/InstrumentMappingsListView.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "model/instrument/InstrumentGlobalProperties.h"

namespace velmora {

namespace MacroTest {

inline uint64_t gNow = 1000;
inline uint64_t Clock() { return gNow; }

// A device with a parameter over 0 .. 200 that shows itself in Hz.
class TCutoffTestDevice : public TTestDevice {
 public:
  TCutoffTestDevice()
      : TTestDevice(u"Filter"),
        mpCutoff(new TFilterDeviceParameter(TString(u"Cutoff"), TRange<float>{0.0f, 200.0f}, 100.0f,
                                            TFilterDeviceParameter::kContinuousParameter, 0,
                                            TFilterDeviceParameter::kDeviceOnly)) {
    mpCutoff->SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
        TRange<float>{0.0f, 200.0f}, TString(u"Hz"), TString(), TString(u"%.0f"), TString(u"%g"))));
    RegisterParameter(mpCutoff.Get(), u"mpCutoff");
    UpdateElementName();
  }
  TPtr<TFilterDeviceParameter> mpCutoff;
};

}  // namespace MacroTest

// A song of one instrument whose FX chain "A" holds a "Delay" and a
// filter with a cutoff over 0 .. 200, with a mapping frame over the
// delay's level and one over the cutoff; the mapping statics, the base
// views' and instrument editor's preferences and a timer dispatcher on a
// test clock live as long as the test.
class MacroViewsTest : public SampleEffectsTest {
 protected:
  MacroViewsTest() {
    if (!TBaseViewsPrefs::Instance()) mOwnBasePrefs = TBaseViewsPrefs::Create(false) != nullptr;
    if (!TMidiMappingFrameStatics::Instance()) {
      mOwnStatics = TMidiMappingFrameStatics::Create(false) != nullptr;
    }
    if (!TInstrumentEditorPrefs::Instance()) {
      mOwnEditorPrefs = TInstrumentEditorPrefs::Create(false) != nullptr;
    }
    if (!TTimerDispatcher::Instance()) mOwnDispatcher = TTimerDispatcher::Create(false) != nullptr;
    MacroTest::gNow = 1000;
    TTimerDispatcher::Instance()->SetClock(&MacroTest::Clock);
    AddChains({{"Delay"}});
    Chain(0).AppendDevice(mpFilter.Get());
    mpSong->ClearUndoHistory();
    // On the body's panel, as the editor shows them.
    mpScene = new TBackgroundView(kBackgroundBodyPanel);
    mpLevelFrame = new TMidiMappingFrame(Level());
    mpCutoffFrame = new TMidiMappingFrame(Cutoff());
    Place(mpLevelFrame, TRect{600, 20, 60, 20});
    Place(mpCutoffFrame, TRect{600, 60, 60, 20});
  }
  ~MacroViewsTest() override {
    // The knobs and frames go before the statics they observe.
    if (mpShown) mpWindowFrame->RemoveChild(mpShown.Get());
    mpShown = nullptr;
    mpScene = nullptr;
    mpLevelFrame = nullptr;
    mpCutoffFrame = nullptr;
    if (TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance()) {
      dialog->Destroy();
    }
    TTimerDispatcher::Instance()->SetClock(nullptr);
    if (mOwnDispatcher) TTimerDispatcher::Destroy();
    if (mOwnEditorPrefs) TInstrumentEditorPrefs::Destroy();
    if (mOwnStatics) TMidiMappingFrameStatics::Destroy();
    if (mOwnBasePrefs) TBaseViewsPrefs::Destroy();
  }

  TFilterDeviceParameter* Level() const {
    return static_cast<TTestDevice*>(Chain(0).Device(1))->mpLevel.Get();
  }
  TFilterDeviceParameter* Cutoff() const { return mpFilter->mpCutoff.Get(); }
  TInstrumentGlobalProperties& Properties() const { return Instrument().GlobalProperties(); }
  TInstrumentMacroParameter& Macro(int index) const { return *Properties().Macro(index); }
  int MappedMacro() const { return Properties().CurrentlyMappedMacro().Value(); }
  TBaseViewsPrefs::TMappingMode Mode() const {
    return TBaseViewsPrefs::Instance()->mMappingFrameMode.EnumValue();
  }

  void Place(const TPtr<TView>& view, const TRect& rect) {
    view->SetPosition(rect.mX, rect.mY);
    view->SetSize(rect.mWidth, rect.mHeight);
    mpScene->AddChild(view);
  }
  // A knob at the place in the scene; the scene fills the window.
  // Wider than its least width when given one.
  TPtr<TInstrumentMacroKnobView> Knob(int index, TInstrumentMacroKnobView::TKind kind,
                                      const TPoint& at = TPoint{10, 10}, int style = 0,
                                      int width = 0) {
    const TPtr<TInstrumentMacroKnobView> knob(new TInstrumentMacroKnobView(
        mpSong.Get(), index, kind, style,
        [this](TFilterDeviceParameter* parameter) { mShownParameter = parameter; }));
    knob->SetPosition(at.mX, at.mY);
    if (width > knob->Width()) knob->SetSize(width, knob->Height());
    mpScene->AddChild(knob);
    if (!mpShown) Show(mpScene);
    Draw();
    return knob;
  }
  // A mapping of the macro onto the parameter, outside the undo history.
  TInstrumentParameterMapping* Map(int macro, TFilterDeviceParameter* parameter) {
    const TPtr<TInstrumentParameterMapping> mapping(new TInstrumentParameterMapping());
    mapping->AttachToParameter(parameter);
    Macro(macro).AppendMappingNode(mapping.Get());
    Draw();
    return mapping.Get();
  }
  // As the user clicks it, through the window.
  void ClickView(const TView& view) {
    Click(CentreOf(view));
    Draw();
  }

  // The window, below test-tmp.
  void MacroShot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "macros-screenshots", name).empty());
  }

  TPtr<TView> mpScene;
  TPtr<MacroTest::TCutoffTestDevice> mpFilter{new MacroTest::TCutoffTestDevice()};
  TPtr<TMidiMappingFrame> mpLevelFrame;
  TPtr<TMidiMappingFrame> mpCutoffFrame;
  TFilterDeviceParameter* mShownParameter = nullptr;
  bool mOwnBasePrefs = false;
  bool mOwnStatics = false;
  bool mOwnEditorPrefs = false;
  bool mOwnDispatcher = false;
};

}  // namespace velmora
