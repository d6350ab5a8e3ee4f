/*
 * Loads an installed VST library through the real wrapper and checks two sets of controls against
 * it: the device view in a chain and the generic parameter editor. A fake host returns the wrapped
 * plug-in when the scene's device asks for an instance. The test compares both sets of controls
 * with what the plug-in itself reports, then drags one slider and follows the value into the
 * plug-in, the device parameter and the undo history. Without the library on the machine, the test
 * is skipped.
 */
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/plugin_views/AudioPluginDeviceView.h"
#include "editors/plugin_views/GenericAudioPluginEditorDialog.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "hosting/vst/VstPlug.h"
#include "model/devices/AudioPluginDevice.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Gesture;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The test's skip condition and the host's load both use this path, so they can't disagree about
// which library is meant.
const std::string kCompDelay = "/usr/lib/vst/lsp-plugins/comp-delay-mono.so";

// The host hands out the Debian plug-in, loaded by the VST wrapper.
class TDebianPluginHost : public VelmoraTest::TFakePluginHost {
 public:
  // Architecture and identifier are ignored, so a device gets this one library whatever it names.
  // A failed load returns an empty pointer, which reaches the test as a null Plugin() and stops it
  // at the first assertion.
  TPtr<TAudioPlugin> CreatePluginInstance(int /*architecture*/, const TString& /*identifier*/,
                                          int sampleRate, int blockSize) override {
    TPtr<TVstPlug> plug(new TVstPlug());
    if (!plug->Load(Text(kCompDelay), TString(), nullptr, 1, sampleRate, blockSize)) {
      return TPtr<TAudioPlugin>();
    }
    return TPtr<TAudioPlugin>(plug.Get());
  }
};

// A base class of the fixture rather than a member: bases are built in the order listed, so the
// fonts (and the leak disabler under AddressSanitizer) are there before ControlsFixture is built
// and outlast its destruction.
struct TDebianPluginFonts {
  ControlsTest::TScopedFonts mFonts;
#if defined(__SANITIZE_ADDRESS__)
  // What the foreign library keeps for good is not ours to report.
  __lsan::ScopedDisabler mForeignLeaks;
#endif
};

// The plug-in's device in a chain, its view in a 1000 x 400 window.
class DebianPluginViewsTest : private TDebianPluginFonts, public ControlsTest::ControlsFixture {
 protected:
  static void SetUpTestSuite() {
    TAudioPluginOptionsDialog::OpenedInstance();
    ControlsFixture::SetUpTestSuite();
    // Raised for the whole suite and lowered again in TearDownTestSuite; the two must stay paired,
    // as the count is shared by the process.
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  DebianPluginViewsTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{1000, 400});
    mpFrame->SetSize(1000, 400);
    InstallGenericAudioPluginEditor();
  }
  // The frame belongs to a base class and outlives the members here, so the view is taken out by
  // hand. Otherwise the frame's reference would keep it past the scene that holds its device.
  ~DebianPluginViewsTest() override {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    SetPluginEditorGuiServices({});
  }
  TAudioPluginDevice* Device() {
    TPtr<TAudioPluginDevice> device(new TAudioPluginDevice());
    device->PluginType().SetValue(kPluginArchitectureVst);
    device->PluginIdentifier() = Text("comp-delay-mono");
    device->SetPluginDisplayName(Text("LSP: Delay Compensator Mono"));
    // The local pointer ends with this return, so the raw pointer handed out relies on the scene
    // keeping the device.
    return mScene.Add(device);
  }
  // The name a parameter widget shows: a slider's label, or the label
  // before a switch or a list.
  static std::string WidgetName(const TView& widget) {
    // Two shapes are understood. A slider carries its own label; otherwise the text is the first
    // view of a pair that is itself the first view of an outer pair. Any other shape gives an
    // empty string, which then fails the name comparison in the test.
    if (const auto* slider = dynamic_cast<const TFilterDeviceSlider*>(&widget)) {
      return Utf8(slider->Label());
    }
    const auto* outer = dynamic_cast<const TViewPair*>(&widget);
    const auto* pair = outer ? dynamic_cast<const TViewPair*>(outer->First().Get()) : nullptr;
    const auto* label = pair ? dynamic_cast<const TTextView*>(pair->First().Get()) : nullptr;
    return label ? Utf8(label->FullText()) : std::string();
  }

  DeviceViewTest::TDeviceScene mScene;
  TDebianPluginHost mHost;
  TPtr<TAudioPluginDeviceView> mpView;
};

TEST_F(DebianPluginViewsTest, TheViewShowsTheRealPluginsParametersAndTheGenericEditorSetsThem) {
  if (!std::filesystem::exists(kCompDelay)) {
    GTEST_SKIP() << kCompDelay << " is missing: install the Debian package lsp-plugins-vst";
  }
  TAudioPluginDevice* device = Device();
  TAudioPlugin* plugin = device->Plugin();
  ASSERT_NE(plugin, nullptr) << "the VST wrapper could not load " << kCompDelay;
  const int count = plugin->NumParameters();
  ASSERT_GT(count, 0);
  mpView = new TAudioPluginDeviceView(device);
  mpView->SetPosition(10, 10);
  mpFrame->AddChild(TPtr<TView>(mpView.Get()));
  mRig.Draw(mpWindow.Get());

  // A widget per parameter in columns of five, named by the plug-in.
  ASSERT_EQ(mpView->ParameterWidgets().Count(), count);
  // Adding 4 before dividing rounds up to whole columns: 5 parameters give 9 / 5 = 1 column, 6
  // give 10 / 5 = 2.
  EXPECT_EQ(mpView->ColumnCount(), (count + 4) / 5);
  EXPECT_EQ(mpView->NotFoundText(), nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string name = Utf8(plugin->ParameterName(i).mName);
    EXPECT_EQ(WidgetName(*mpView->ParameterWidgets()[i]), name) << i;
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(Utf8(mpView->DeviceDisplayName()).rfind("VST: ", 0), 0u);
  // It has a window of its own: "Ext. Editor", and its parameters wait
  // behind the toggle.
  ASSERT_NE(mpView->EditorToggle(), nullptr);
  ASSERT_NE(mpView->ParametersToggle(), nullptr);
  EXPECT_FALSE(mpView->AreParametersVisible());
  ClickCentre(*mpView->ParametersToggle());
  mRig.Draw(mpWindow.Get());
  EXPECT_TRUE(mpView->AreParametersVisible());
  EXPECT_TRUE(mpView->ParameterWidgets()[count - 1]->IsVisible());
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
    ViewTest::WriteScreenshot(*surface, "debian-plugin-screenshots", "device-view");
  }

  // The generic editor over the same plug-in: a drag on a slider of a
  // continuous parameter moves the plug-in's value and the device's, as one
  // step.
  TGenericAudioPluginEditor editor(plugin);
  TPluginWindowPositionObservable position;
  ASSERT_TRUE(editor.OpenWindow(&position, nullptr));
  auto* dialog = dynamic_cast<TGenericAudioPluginEditorDialog*>(editor.Window());
  ASSERT_NE(dialog, nullptr);
  mRig.Draw(dialog);
  EXPECT_EQ(dialog->MainRack().Sliders().Count(), count);
  // The drag needs a row that is on screen, hence the limit to the visible rows. Switches and
  // parameters with named values are passed over because they move in jumps, and a start below 0.5
  // leaves room to drag to the right.
  int index = -1;
  for (int i = 0; i < count && i < TGenericAudioPluginEditorMainRack::kVisibleRows; ++i) {
    const TAudioPluginParameterInfo info = plugin->ParameterName(i);
    if (!info.mIsSwitch && info.mValueNames.IsEmpty() && plugin->GetParameterValue(i) < 0.5f) {
      index = i;
      break;
    }
  }
  ASSERT_GE(index, 0) << "no continuous parameter below 0.5 among the first rows";
  TAudioPluginEditorSlider& slider = *dialog->MainRack().Sliders()[index];
  EXPECT_EQ(Utf8(slider.Label()), Utf8(plugin->ParameterName(index).mName));
  const float before = plugin->GetParameterValue(index);
  const TRect track = slider.Slider().KnobTrackRect();
  const int32_t y = track.mY + track.mHeight / 2;
  // The value is taken as a fraction of the track: 0.25 on a track 200 pixels wide puts the press
  // 50 pixels from its left edge.
  const int32_t knob = track.mX + int32_t(before * float(track.mWidth));
  const auto mouse = [&](int32_t x, TMouseAction kind, int32_t flags) {
    // The hover pass comes first, so the frame knows which view is under the pointer when the
    // event arrives.
    dialog->DialogFrame()->UpdateMouseOver(x, y, flags);
    dialog->DialogFrame()->HandleMouseEvent(x, y, kind, flags);
  };
  // Emptied so that the steps made while setting up the scene don't mix with the drag's.
  mScene.Document().ClearUndoHistory();
  const std::string step = Gesture(mScene.Document(), [&] {
    mouse(knob, kMouseLeftDown, kMouseFlagLeftHeld);
    mouse(knob + 30, kMouseMove, kMouseFlagLeftHeld);
    mouse(knob + 60, kMouseMove, kMouseFlagLeftHeld);
    mouse(knob + 60, kMouseLeftUp, 0);
    ReleaseMouseCapture(knob + 60, y, 0);
  });
  EXPECT_FALSE(step.empty());
  const float moved = plugin->GetParameterValue(index);
  EXPECT_GT(moved, before + 0.1f);
  // The device's parameters are numbered one higher than the plug-in's: the plug-in's parameter 0
  // is the device's parameter 1.
  EXPECT_NEAR(device->Parameter(index + 1)->Value(), moved, 1e-4f);
  if (TMemorySurface* surface = mRig.Draw(dialog)) {
    ViewTest::WriteScreenshot(*surface, "debian-plugin-screenshots", "generic-editor");
  }
  // A single Undo has to bring the value back from the end of the drag to its start, in the
  // plug-in too, although the drag was made of several mouse events.
  mScene.Document().Undo();
  EXPECT_NEAR(plugin->GetParameterValue(index), before, 1e-4f);
  editor.CloseWindow();
}

}  // namespace

}  // namespace velmora
