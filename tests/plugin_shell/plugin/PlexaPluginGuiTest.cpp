#include "plugin_shell/plugin/PlexaPluginGui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "PlexaKeyboardFakes.h"
#include "PlexaTestSupport.h"
#include "document/undo/UndoChain.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/instrument/VelmoraInstrument.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationPane.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "model/devices/FilterDeviceFactory.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/browser/BrowserToolbars.h"
#include "editors/browser/DirectoryListView.h"
#include "editors/browser/FileListView.h"
#include "editors/plugin_views/PlexaDiskBrowserSplitterView.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaEmbeddedEnvelopeEditorView.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/plugin_views/PlexaPhraseGeneratorView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/FocusRootView.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "editors/small_views/ComputerKeyboardView.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "model/song/GlobalSongData.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/support/GoldenImage.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/views/MainFrameView.h"
#include "plugin_shell/framework/FrameLoop.h"
#include "editors/plugin_views/PlexaDiskBrowserSplitterView.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "files/FileHandler.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "model/instrument/Sample.h"
#include "plugin_shell/plugin/PlexaKeyboardHandler.h"
#include "plugin_shell/plugin/PlexaKeyboardSeams.h"
#include "plugin_shell/plugin/PlexaPluginGuiResizeCornerView.h"
#include "plugin_shell/plugin/PlexaPrefs.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "editors/sample/SampleEditorTimeView.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleRecordDialog.h"
#include "editors/sample/SampleWaveView.h"
#include "gui/views/ScrollBar.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/RecordManager.h"

namespace velmora {

namespace {

using PlexaTest::ClosedAddress;
using PlexaTest::TRecordingLiveInput;
using PlexaTest::TServiceScope;
using WindowTest::TTestWindowImpl;
using WindowTest::TTestWindowPlatform;
using WindowTest::TWindowLog;

class PlexaPluginGuiTest : public PlexaInstanceTest {
 protected:
  PlexaPluginGuiTest() : mpPlatform(std::make_unique<TTestWindowPlatform>(mLog)) {}
  // The test platform stands in for the instance's graph port and cursor
  // while it lives; the instance's own come back after it.
  ~PlexaPluginGuiTest() override {
    // Narrow windows narrowed the stored browser width; later tests start
    // from the default.
    if (TPlexaPrefs* prefs = TPlexaPrefs::Instance()) prefs->mDiskBrowserWidth = 228;
    SetScreenGeometry(TScreenGeometry());
    mpPlatform.reset();
    SetGlobalSlot(TGraphPort::Slot(), mpGraphPort);
    SetGlobalSlot(TCursor::Slot(), mpCursor);
  }

  // The host's window of the full editor, the frame in it.
  static TPtr<TWindow> OpenFullWindow(TPlexaPluginGui& gui) {
    TPtr<TWindow> window = gui.NewEditorWindow();
    static_cast<TTestWindowImpl*>(window->Impl())->SetClientSize(TSurfaceSize{1320, 720});
    gui.SetEditorWindow(window.Get());
    return window;
  }

  // One drag of the full editor's corner from the screen's (2000, 1000):
  // at each step the pointer moves there and the window has the size; a
  // host that pads the window by `padding` rows after each step does so.
  struct TCornerStep {
    TPoint mPointer;
    TSurfaceSize mClient;
  };
  template <size_t kCount>
  void DragCorner(const TCornerStep (&steps)[kCount], int32_t padding = 0) {
    TPlexaPrefs::Instance()->mEditorIsVisible = true;
    const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
    const TPtr<TWindow> window = OpenFullWindow(*gui);
    window->Redraw();
    TPlexaPluginGuiResizeCornerView& corner = gui->ResizeCorner();
    ASSERT_TRUE(corner.IsShownInTree());
    const TRect rect = corner.AbsoluteRect();
    EXPECT_EQ(rect.mX + rect.mWidth, 1320);
    EXPECT_EQ(rect.mY + rect.mHeight, 720);
    const TPoint at{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
    mpPlatform->SetMousePosition(TPoint{2000, 1000});
    mpPlatform->mButtonsDown = 1 << kMouseButtonLeft;
    window->OnMouseEvent(TMouseEvent(kMouseLeftDown, at, false, window.Get()));
    EXPECT_EQ(corner.DragAnchor(), (TPoint{2000, 1000}));
    for (const TCornerStep& step : steps) {
      mpPlatform->SetMousePosition(step.mPointer);
      // The window's own coordinates move along; the corner reads the screen's.
      const TPoint moved{at.mX + step.mPointer.mX - 2000, at.mY + step.mPointer.mY - 1000};
      window->OnMouseEvent(TMouseEvent(kMouseMove, moved, false, window.Get()));
      EXPECT_EQ(window->ClientSize(), step.mClient) << step.mPointer.mX << "," << step.mPointer.mY;
      if (padding != 0) {
        window->SetClientSize(TSurfaceSize{step.mClient.mWidth, step.mClient.mHeight + padding});
      }
    }
    mpPlatform->mButtonsDown = 0;
    window->OnMouseEvent(TMouseEvent(kMouseLeftUp, at, false, window.Get()));
    gui->SetEditorWindow(nullptr);
    window->Destroy();
  }

  void* const mpGraphPort = GetGlobalSlot(TGraphPort::Slot());
  void* const mpCursor = GetGlobalSlot(TCursor::Slot());
  TWindowLog mLog;
  std::unique_ptr<TTestWindowPlatform> mpPlatform;
};

// The editor window shows the frame inside two outlines in the skin's frame
// colour; a click on "Mono" is one undo step.
TEST_F(PlexaPluginGuiTest, TheEditorWindowShowsTheFrameAndAClickOnMonoIsOneStep) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  EXPECT_EQ(gui->Width(), 1320);
  EXPECT_EQ(gui->Height(), 720);
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->Redraw();
  TSurface* surface = window->Surface();
  ASSERT_TRUE(surface);
  ASSERT_EQ(surface->Size(), (TSurfaceSize{1320, 720}));
  const TColor frame = TSkin::Instance()->BodyFrameColor();
  EXPECT_EQ(surface->Pixel(TPoint{0, 0}), frame);
  EXPECT_EQ(surface->Pixel(TPoint{1, 1}), frame);
  EXPECT_EQ(surface->Pixel(TPoint{1319, 719}), frame);

  TObservableBaseType<bool>& mono = Instrument().GlobalProperties().Monophonic();
  TUndoChain& undo = *mpDocument->Song()->UndoChain();
  const int steps = undo.Count();
  const TRect rect = gui->EditorFrame().GlobalProperties().MonoToggle().AbsoluteRect();
  const TPoint at{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  window->OnMouseEvent(TMouseEvent(kMouseLeftDown, at, false, window.Get()));
  window->OnMouseEvent(TMouseEvent(kMouseLeftUp, at, false, window.Get()));
  EXPECT_TRUE(mono.Value());
  EXPECT_EQ(undo.Count(), steps + 1);
  mpDocument->Song()->Undo();
  EXPECT_FALSE(mono.Value());
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// Each modulation device type made from the Modulation tab's device list
// into the chain of a target that takes it shows there in its own view
// class (the combined device in a set of its own, the follower on Cutoff);
// the set's mixer has its view in the chain, hidden. A second instance too.
TEST_F(PlexaPluginGuiTest, EachModulationDeviceTypeShowsItsOwnViewInTheChain) {
  const auto showEach = [this](TPlexaPluginDocument& document) {
    TPlexaPrefs::Instance()->mEditorIsVisible = true;
    TInstrumentSampleGenerator& samples = document.AttachedInstrument()->SampleGenerator();
    while (samples.ModulationSetCount() < 2) {
      samples.InsertModulationSet(samples.ModulationSetCount());
    }
    const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(&document));
    const TPtr<TWindow> window = OpenFullWindow(*gui);
    const auto click = [&](const TView& view) {
      const TRect rect = view.AbsoluteRect();
      const TPoint at{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
      window->OnMouseEvent(TMouseEvent(kMouseLeftDown, at, false, window.Get()));
      window->OnMouseEvent(TMouseEvent(kMouseLeftUp, at, false, window.Get()));
      window->Redraw();
    };
    window->Redraw();
    click(*gui->EditorFrame().TabField().ButtonAt(TPlexaEditorFrameView::kTabModulation));
    TSampleModulationMatrixView* matrix =
        SampleModulationMatrixOf(gui->EditorFrame().SampleGeneratorPlace());
    ASSERT_NE(matrix, nullptr);
    TSampleModulationView& editor = *matrix->ModulationEditor();
    ASSERT_TRUE(editor.IsShownInTree());
    // The filter targets need a filter: the first set's, as its pop-up
    // chooses one.
    samples.SetSelectedModulationSetIndex(0);
    editor.SetSelectedFilterType(1);
    ASSERT_TRUE(editor.HasFilter());
    const TString group(u"Modulation");
    const TList<TFilterDeviceFactory::TDeviceInfo> infos =
        TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(group);
    ASSERT_EQ(infos.Count(), 11);
    int shown = 0;
    for (int i = 0; i < infos.Count(); ++i) {
      const std::string type = Utf8(infos[i].mTypeName);
      SCOPED_TRACE(type);
      const bool combined = type == "TSampleCompatibilityModulationDevice";
      samples.SetSelectedModulationSetIndex(combined ? 1 : 0);
      TSampleModulationSet& set = *samples.ModulationSet(combined ? 1 : 0);
      window->Redraw();
      const bool mixer = type == "TSampleMixerModulationDevice";
      const int target = type == "TSampleAutoAmpModulationDevice" ? TInstrumentTypes::kCutoff
                                                                  : TInstrumentTypes::kVolume;
      click(editor.TargetButton(target));
      ASSERT_EQ(editor.CurrentTargetIndex(), target);
      const int before = set.DeviceCount();
      if (combined) {
        // The list refuses it beside current devices: only older
        // instruments bring it, as their files insert it.
        const TPtr<TFilterDevice> made = TFilterDeviceFactory::Instance()->CreateDevice(
            group, infos[i].mDisplayName, false);
        auto* modulation = dynamic_cast<TSampleModulationDevice*>(made.Get());
        ASSERT_NE(modulation, nullptr);
        set.InsertDeviceForTarget(modulation, target);
      } else if (!mixer) {
        editor.InsertDeviceFromList(infos[i]);
      }
      window->Redraw();
      ASSERT_EQ(set.DeviceCount(), before + (mixer ? 0 : 1));
      const TFilterDevice* device = mixer ? set.MixerDevice() : nullptr;
      for (int d = 0; d < set.DeviceCount() && !device; ++d) {
        if (Utf8(set.Device(d)->ClassName()) == type) device = set.Device(d);
      }
      ASSERT_NE(device, nullptr);
      const TFilterDeviceView* view = editor.CurrentChainView()->Content()->DeviceViewOf(device);
      ASSERT_NE(view, nullptr);
      // The set's fixed mixer is hidden: its values are the Input sliders.
      EXPECT_EQ(view->IsShownInTree(), !mixer);
      const std::string name = typeid(*view).name();
      EXPECT_NE(name.find(type + "View"), std::string::npos) << name;
      shown += view->IsShownInTree() ? 1 : 0;
    }
    EXPECT_EQ(shown, 10);
    gui->SetEditorWindow(nullptr);
    window->Destroy();
  };
  {
    SCOPED_TRACE("first instance");
    showEach(*mpDocument);
  }
  const int32_t other = CreateInstanceGlobals();
  {
    SCOPED_TRACE("second instance");
    TScopedInstanceContext context(other);
    TScopedThreadRole role(kThreadRoleGui);
    // The test platform draws this instance's windows too.
    void* const port = GetGlobalSlot(TGraphPort::Slot());
    void* const cursor = GetGlobalSlot(TCursor::Slot());
    SetGlobalSlot(TGraphPort::Slot(),
                  static_cast<TSingletonBase*>(static_cast<TGraphPort*>(mpPlatform.get())));
    SetGlobalSlot(TCursor::Slot(),
                  static_cast<TSingletonBase*>(static_cast<TCursor*>(mpPlatform.get())));
    {
      TPtr<TPlexaPluginApp> app(new TPlexaPluginApp());
      TPtr<TPlexaPluginDocument> document(new TPlexaPluginDocument());
      showEach(*document);
      document = nullptr;
      app = nullptr;
      RunRole(kThreadRoleGui);
    }
    SetGlobalSlot(TGraphPort::Slot(), port);
    SetGlobalSlot(TCursor::Slot(), cursor);
  }
  DestroyInstanceGlobals(other);
}

// The full window: the browser 228 wide at the right, then the divider and
// the tab bar; the compact window shows the editor frame alone.
TEST_F(PlexaPluginGuiTest, TheBrowserSitsAtTheRightOfTheFullWindowOnly) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->Redraw();
  const TRect browser = gui->DiskBrowser().AbsoluteRect();
  const TRect tabBar = gui->DiskBrowserTabBar().AbsoluteRect();
  EXPECT_EQ(browser.mWidth, 228);
  EXPECT_EQ(tabBar.mWidth, 26);
  EXPECT_EQ(tabBar.mX + tabBar.mWidth, 1320 - TPlexaPluginGui::kFrameMargin);
  EXPECT_EQ(browser.mX + browser.mWidth + 2, tabBar.mX);
  EXPECT_TRUE(gui->DiskBrowser().IsShownInTree());
  EXPECT_EQ(gui->EditorFrame().AbsoluteRect().mWidth, browser.mX - TPlexaPluginGui::kFrameMargin - 2);
  ASSERT_TRUE(window->Surface());
  EXPECT_FALSE(ViewTest::WriteScreenshot(*window->Surface(), "plexa-gui-screenshots", "full-window").empty());

  TPlexaPrefs::Instance()->mEditorIsVisible = false;
  window->Redraw();
  EXPECT_FALSE(gui->DiskBrowser().IsShownInTree());
  EXPECT_FALSE(gui->DiskBrowserTabBar().IsShownInTree());
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// The "Waveform" tab shows the sample editor of the selected sample, and
// the instance's sample editor is that one.
TEST_F(PlexaPluginGuiTest, TheWaveformTabShowsTheSampleEditorOfTheSelectedSample) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  while (samples.SampleCount() < 2) samples.InsertSample(samples.SampleCount(), false, false, 0);
  for (int i = 0; i < 2; ++i) {
    TSample& sample = *samples.Sample(i);
    ASSERT_TRUE(sample.CreateSampleData(20000 * (i + 1), i + 1, 16, 44100));
    for (int c = 0; c <= i; ++c) {
      float* data = sample.Buffer()->ChannelData(c);
      for (int f = 0; f < sample.FrameCount(); ++f) data[f] = float(((f / (40 + 30 * c)) % 2 ? 9000 : -9000));
    }
    sample.UpdateOverviewRange(0, sample.FrameCount());
  }
  samples.SetSelectedSampleIndex(1);
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  TPlexaEditorFrameView& frame = gui->EditorFrame();
  window->Redraw();
  const TRect tab = frame.TabField().ButtonAt(TPlexaEditorFrameView::kTabWaveform)->AbsoluteRect();
  const TPoint at{tab.mX + tab.mWidth / 2, tab.mY + tab.mHeight / 2};
  window->OnMouseEvent(TMouseEvent(kMouseLeftDown, at, false, window.Get()));
  window->OnMouseEvent(TMouseEvent(kMouseLeftUp, at, false, window.Get()));
  window->Redraw();
  EXPECT_EQ(frame.CurrentTab(), TPlexaEditorFrameView::kTabWaveform);

  TSampleEditorView* editor = frame.SampleGeneratorPlace().SampleEditorView();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(TSampleEditorView::Instance(), editor);
  EXPECT_TRUE(editor->WaveView().IsShownInTree());
  EXPECT_EQ(editor->WaveView().Sample(), samples.Sample(1));
  EXPECT_TRUE(editor->HasSample());
  EXPECT_EQ(frame.SampleGeneratorPlace().ActivePaneView(), static_cast<TFocusRootView*>(&editor->WaveView()));
  // The editor fills the pane, its rows at their heights.
  const TRect pane = frame.SampleGeneratorPlace().Pane(TSampleGeneratorView::kWaveformPane).AbsoluteRect();
  EXPECT_EQ(editor->AbsoluteRect(), pane);
  EXPECT_EQ(editor->UpperRuler().Height(), 16);
  EXPECT_EQ(editor->ScrollBar().Height(), 16);
  EXPECT_GT(editor->WaveView().Height(), 100);
  ASSERT_TRUE(window->Surface());
  EXPECT_FALSE(ViewTest::WriteScreenshot(*window->Surface(), "plexa-gui-screenshots", "waveform-tab").empty());

  samples.SetSelectedSampleIndex(0);
  EXPECT_EQ(editor->WaveView().Sample(), samples.Sample(0));
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// The window gates the live note input by its system focus and tells it
// each change, after the held piano keys were released.
TEST_F(PlexaPluginGuiTest, TheWindowFocusGatesTheLiveNoteInput) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  TRecordingLiveInput notes;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  EXPECT_TRUE(notes.mFocusGated);
  EXPECT_TRUE(notes.mWindowFocus.empty());
  window->FocusChanged(true, nullptr);
  window->OnKeyboardEvent(
      TKeyboardEvent(TKeyboardKey(kKeyCodeZ, kKeyModifierNone), 0, false, window.Get()));
  window->FocusChanged(false, nullptr);
  window->FocusChanged(true, nullptr);
  EXPECT_EQ(notes.mWindowFocus, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(notes.Take(), (std::vector<std::string>{"on 48 velocity -1 sample -1", "off 48"}));
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// The "Disk Browser" table's default keys reach the window's browser: with
// its file list focused, Down selects the next row and Return loads it
// into the selected sample.
TEST_F(PlexaPluginGuiTest, TheDiskBrowserKeysReachTheWindowsBrowser) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  TPlexaPrefs::Instance()->mDiskBrowserIsVisible = true;
  const std::string folder = VelmoraTest::CurrentTestFolder("browser-keys-");
  // The file: the selected sample saved, then emptied.
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  if (samples.SampleCount() == 0) samples.InsertSample(0, false, false, 0);
  samples.SetSelectedSampleIndex(0);
  TSample& sample = *samples.Sample(0);
  ASSERT_TRUE(sample.CreateSampleData(64, 1, 16, 44100));
  ASSERT_TRUE(TFileHandler::Instance()->SaveSample(TDirectory(VelmoraTest::Text(folder)),
                                                   VelmoraTest::Text("Kick")));
  sample.ClearSampleData();
  sample.Name().SetValue(TString());
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  TPlexaDiskBrowserView& browser = gui->DiskBrowser();
  browser.SetCategory(TPlexaDiskBrowserView::kCategorySample);
  TStringList paths;
  paths.Append(VelmoraTest::Text(folder));
  browser.OpenFiles(paths, false, false);
  window->Redraw();
  TFileListView& files = *browser.FileListView();
  ASSERT_EQ(files.ItemCount(), 2);
  files.SelectIndex(0);
  GrabKeyboardFocus(&files);
  const auto press = [&](int32_t code) {
    for (const int32_t released : {0, 1}) {
      window->OnKeyboardEvent(
          TKeyboardEvent(TKeyboardKey(code, kKeyModifierNone), released, false, window.Get()));
    }
    window->Redraw();
  };
  press(kKeyCodeDown);
  EXPECT_EQ(Utf8(files.SelectedFileName()), "Kick.wav");
  // A letter passes the list by and plays the computer keyboard's note.
  TRecordingLiveInput notes;
  window->FocusChanged(true, nullptr);
  ASSERT_EQ(gui->MainFrame().FocusedView(), &files);
  press(kKeyCodeZ);
  EXPECT_EQ(notes.Take(), (std::vector<std::string>{"on 48 velocity -1 sample -1", "off 48"}));
  EXPECT_EQ(Utf8(files.SelectedFileName()), "Kick.wav");
  press(kKeyCodeReturn);
  EXPECT_TRUE(sample.HasSampleData());
  EXPECT_EQ(Utf8(sample.Name().Value()), "Kick");
  // The tab bar's toggle names the window's binding of Alt+B.
  const auto* bindings = dynamic_cast<const TKeyboardBindings*>(window->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  TKeyboardKey toggleKey(kKeyCodeNone, kKeyModifierNone);
  bindings->KeyForHandler(toggleKey, gui->DiskBrowserTabBar().Toggle().OnButton().KeyBindingHandler());
  EXPECT_EQ(toggleKey, TKeyboardKey(LetterKeyCode(u'B'), kKeyModifierAlt));
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// Files and drives may have changed while another program had the focus:
// coming back runs the browser's waiting rescan and lists the drives again
// in the tab bar, eighteen pixels each.
TEST_F(PlexaPluginGuiTest, ComingBackIntoFocusRescansTheBrowserAndListsTheDrives) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->Redraw();
  TPlexaDiskBrowserView& browser = gui->DiskBrowser();
  const TDrivesToolbarView& drives = gui->DiskBrowserTabBar().Drives();
  const auto expectDrivesSized = [&](const char* when) {
    const int32_t buttons = drives.Locations().Count();
    ASSERT_GT(buttons, 0) << when;
    EXPECT_EQ(drives.Width(), 18) << when;
    EXPECT_GE(drives.Height(), 44) << when;
    EXPECT_LE(drives.Height(), std::max(44, 18 * buttons)) << when;
  };
  // Not stretched over the column before the window first has the focus.
  expectDrivesSized("before the focus");
  window->FocusChanged(true, nullptr);
  window->FocusChanged(false, nullptr);
  browser.OnFileSystemChanged(browser.CurrentDirectory());
  ASSERT_TRUE(browser.IsRescanPending());
  window->FocusChanged(true, nullptr);
  EXPECT_FALSE(browser.IsRescanPending());
  window->Redraw();
  expectDrivesSized("after the focus came back");
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// "Show/Focus Disk Browser" (F7) shows a hidden browser and gives the focus
// to one of its lists by the browser's own rule.
TEST_F(PlexaPluginGuiTest, FunctionKeySevenShowsTheDiskBrowserAndFocusesItsLists) {
  TPlexaPrefs& prefs = *TPlexaPrefs::Instance();
  prefs.mEditorIsVisible = true;
  prefs.mDiskBrowserIsVisible = false;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  mpApp->SetMainWindow(window.Get());
  static_cast<TTestWindowImpl*>(window->Impl())->mFocus = true;
  window->FocusChanged(true, nullptr);
  TPlexaDiskBrowserView& browser = gui->DiskBrowser();
  ASSERT_FALSE(browser.HoldsKeyboardFocus());
  for (const int32_t released : {0, 1}) {
    window->OnKeyboardEvent(
        TKeyboardEvent(TKeyboardKey(kKeyCodeF1 + 6, kKeyModifierNone), released, false, window.Get()));
  }
  EXPECT_TRUE(prefs.mDiskBrowserIsVisible.Value());
  EXPECT_TRUE(browser.HoldsKeyboardFocus());
  TView* const focused = gui->MainFrame().FocusedView();
  EXPECT_TRUE(focused == browser.FileListView() || focused == browser.DirectoryListView());
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// An open recorder takes Return (on the press) and Escape (on the release)
// from the editor through the plug-in's keyboard handler.
TEST_F(PlexaPluginGuiTest, ReturnAndEscapeInTheEditorReachAnOpenRecorder) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->FocusChanged(true, nullptr);
  TRecordManager& manager = *mpDocument->Song()->RecordManager();
  TWeakPtr<TSampleRecordDialog> recorder(new TSampleRecordDialog(&manager, window.Get()));
  ASSERT_TRUE(recorder->HasHandle());
  EXPECT_TRUE(manager.IsDialogVisible());
  const auto key = [&](int32_t code, int32_t released) {
    window->OnKeyboardEvent(
        TKeyboardEvent(TKeyboardKey(code, kKeyModifierNone), released, false, window.Get()));
  };
  // Return arms a take on the press; Escape discards it on the release,
  // then closes the idle recorder.
  key(kKeyCodeReturn, 0);
  EXPECT_TRUE(manager.IsRecording());
  key(kKeyCodeReturn, 1);
  key(kKeyCodeEscape, 0);
  EXPECT_TRUE(manager.IsRecording());
  key(kKeyCodeEscape, 1);
  EXPECT_FALSE(manager.IsRecording());
  ASSERT_TRUE(recorder.Get() && recorder->HasHandle());
  key(kKeyCodeEscape, 0);
  key(kKeyCodeEscape, 1);
  EXPECT_TRUE(!recorder.Get() || !recorder->HasHandle());
  EXPECT_FALSE(manager.IsDialogVisible());
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// The full editor's size comes from the stored size within 1080 x 600 and
// the work area; the compact one from the frame.
TEST_F(PlexaPluginGuiTest, TheEditorSizeFollowsTheStoredSizeAndTheWorkArea) {
  SetScreenGeometry(TScreenGeometry{[] { return TRect{0, 0, 1920, 1050}; }, nullptr, nullptr});
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  struct TCase {
    TPoint mStored;
    TSurfaceSize mSize;
  };
  const TCase cases[] = {
      {{800, 500}, {1080, 600}},
      {{3000, 2000}, {1920, 1050}},
      {{1400, 800}, {1400, 800}},
      {{0, 0}, {1320, 720}},
  };
  for (const TCase& c : cases) {
    TGraphPortPrefs::Instance()->mWindowedModeSize = c.mStored;
    EXPECT_EQ(gui->FullEditorSize(), c.mSize) << c.mStored.mX << " x " << c.mStored.mY;
  }
  TPlexaPrefs::Instance()->mEditorIsVisible = false;
  TPlexaEditorFrameView& frame = gui->EditorFrame();
  // The frame answers the key commands of the tabs.
  ASSERT_NE(TPlexaEditorFrameCommands::Instance(), nullptr);
  TPlexaEditorFrameCommands::Instance()->ShowPhraseEditor();
  EXPECT_TRUE(Instrument().PhraseEditorVisible().Value());
  TPlexaEditorFrameCommands::Instance()->ShowAndFocusEffects();
  EXPECT_EQ(frame.CurrentTab(), TPlexaEditorFrameView::kTabEffects);
  EXPECT_EQ(gui->Width(), frame.CompactWidth() + 4);
  EXPECT_EQ(gui->Height(), frame.CompactHeight() + 4);
  EXPECT_LT(gui->Height(), 200);
}

// Dragging the corner grows the window; it stops at the minimum size, and
// the anchor follows only the applied movement.
TEST_F(PlexaPluginGuiTest, TheResizeCornerGrowsTheWindowDownToItsMinimum) {
  const TCornerStep steps[] = {
      {{2100, 1050}, {1420, 770}},
      // Far past the minimum: stops there.
      {{1000, 500}, {1080, 600}},
      // Back to where the clamp stopped, then further.
      {{1760, 880}, {1080, 600}},
      {{1800, 900}, {1120, 620}},
  };
  DragCorner(steps);
}

// A host that pads the editor's window after each resize (Ardour 7 gives
// its own window and ours six pixels more than asked): the window follows
// the pointer, it does not gain the padding at every step of the drag.
TEST_F(PlexaPluginGuiTest, TheResizeCornerFollowsThePointerWhereTheHostPadsTheWindow) {
  const TCornerStep steps[] = {
      {{2010, 1005}, {1330, 725}},
      {{2020, 1010}, {1340, 730}},
      {{2100, 1050}, {1420, 770}},
      // Down to the minimum and back out.
      {{1000, 500}, {1080, 600}},
      {{1800, 900}, {1120, 620}},
  };
  DragCorner(steps, 6);
}

// Keys of the open editor play the computer keyboard: one note a held key,
// released with it or when the window loses the focus, highest key first;
// the compact window plays nothing.
TEST_F(PlexaPluginGuiTest, EditorKeysPlayNotesReleasedWhenTheFocusGoes) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->FocusChanged(true, nullptr);
  TRecordingLiveInput notes;
  const auto key = [&](int32_t code, int32_t released, bool repeat = false) {
    window->OnKeyboardEvent(
        TKeyboardEvent(TKeyboardKey(code, kKeyModifierNone), released, repeat, window.Get()));
  };
  key(kKeyCodeZ, 0);
  key(kKeyCodeZ, 0, true);
  key(kKeyCodeZ, 1);
  EXPECT_EQ(notes.Take(), (std::vector<std::string>{"on 48 velocity -1 sample -1", "off 48"}));
  EXPECT_EQ(gui->KeyboardHandler().PressedPianoKeyCount(), 0);

  // Z, S and X held: offsets 0, 1 and 2.
  key(kKeyCodeZ, 0);
  key(kKeyCodeA + ('S' - 'A'), 0);
  key(kKeyCodeA + ('X' - 'A'), 0);
  EXPECT_EQ(notes.Take().size(), 3u);
  window->FocusChanged(false, nullptr);
  EXPECT_EQ(notes.Take(), (std::vector<std::string>{"off 48", "off 50", "off 49"}));
  EXPECT_EQ(gui->KeyboardHandler().PressedPianoKeyCount(), 0);

  window->FocusChanged(true, nullptr);
  TPlexaPrefs::Instance()->mEditorIsVisible = false;
  key(kKeyCodeZ, 0);
  key(kKeyCodeZ, 1);
  EXPECT_TRUE(notes.Take().empty());
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// Control+Tab through the editor's key handler walks the window's shown
// focus roots and wraps, Shift+Control+Tab walks them back: the sample
// list, the pane, the phrase area's views, the browser's file list. A
// hidden browser leaves the cycle; the envelope panel while it shows is
// all of the editor's part; the compact window keeps only what it shows.
// The window coming into focus gives the keys to the shown pane.
TEST_F(PlexaPluginGuiTest, ControlTabCyclesTheShownFocusRootsBothWays) {
  TPlexaPrefs& prefs = *TPlexaPrefs::Instance();
  prefs.mEditorIsVisible = true;
  prefs.mDiskBrowserIsVisible = true;
  TBaseViewsPrefs::Instance()->mEnvelopeEditorIsDetached = false;
  Instrument().PhraseGenerator().InsertPhrase(0);
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  if (samples.ModulationSetCount() == 0) samples.InsertModulationSet(0);
  const TPtr<TSampleEnvelopeModulationDevice> device(new TSampleEnvelopeModulationDevice());
  samples.ModulationSet(0)->InsertDeviceForTarget(device.Get(), TInstrumentTypes::kVolume);
  const TPtr<TEnvelopeView> source(new TEnvelopeView(false));
  source->SetEnvelope(&device->Nodes(), TString());

  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  // The instance's main window: its "Global" commands are built. The
  // keys' window is the active one.
  mpApp->SetMainWindow(window.Get());
  static_cast<TTestWindowImpl*>(window->Impl())->mFocus = true;
  TMainFrameView& frame = gui->MainFrame();
  TPlexaEditorFrameView& editor = gui->EditorFrame();
  window->FocusChanged(true, nullptr);
  TFocusRootView* const pane = editor.SampleGeneratorPlace().ActivePaneView();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(frame.FocusedView(), pane);

  const auto tab = [&](bool forward) {
    const int32_t modifiers = kKeyModifierControl | (forward ? 0 : kKeyModifierShift);
    for (const int32_t released : {0, 1}) {
      window->OnKeyboardEvent(TKeyboardEvent(TKeyboardKey(kKeyCodeTab, modifiers), released,
                                             false, window.Get()));
    }
  };
  TFocusRootView* const list = &editor.SampleNavigator().SampleList();
  TFocusRootView* const grid = &editor.PhraseGenerator().PhraseGrid();
  TFocusRootView* const files = gui->DiskBrowser().FileListView();
  using TOrder = std::vector<TFocusRootView*>;
  struct TState {
    const char* mName;
    std::function<void()> mApply;
    std::function<TOrder()> mOrder;
  };
  const TState states[] = {
      {"full", [] {}, [&] { return TOrder{list, pane, grid, files}; }},
      {"browser hidden", [&] { prefs.mDiskBrowserIsVisible = false; },
       [&] { return TOrder{list, pane, grid}; }},
      {"panel shown",
       [&] {
         prefs.mDiskBrowserIsVisible = true;
         TExternalEnvelopeView::Instance()->Show(source.Get(), nullptr, TString(u"Envelope"));
       },
       [&] { return TOrder{editor.EmbeddedEnvelopeEditor().ContentEnvelopeView(), files}; }},
      {"panel closed", [&] { TExternalEnvelopeView::Instance()->Hide(); },
       [&] { return TOrder{list, pane, grid, files}; }},
      // The grid takes edits in the full editor only.
      {"compact", [&] { prefs.mEditorIsVisible = false; }, [] { return TOrder{}; }},
  };
  for (const TState& state : states) {
    SCOPED_TRACE(state.mName);
    state.mApply();
    window->Redraw();
    const TOrder order = state.mOrder();
    for (TFocusRootView* root : order) {
      ASSERT_NE(root, nullptr);
      EXPECT_TRUE(root->IsShownInTree());
    }
    if (order.empty()) {
      TFocusRootView* const before = frame.FocusedView();
      tab(true);
      EXPECT_EQ(frame.FocusedView(), before);
      continue;
    }
    const size_t n = order.size();
    GrabKeyboardFocus(order[0]);
    for (size_t step = 1; step <= n; ++step) {
      tab(true);
      EXPECT_EQ(frame.FocusedView(), order[step % n]) << "forward " << step;
    }
    for (size_t step = 1; step <= n; ++step) {
      tab(false);
      EXPECT_EQ(frame.FocusedView(), order[(n - step % n) % n]) << "back " << step;
    }
  }
  prefs.mEditorIsVisible = true;
  mpApp->ReleaseMainWindow();
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// A host that takes or refuses the editor's new size.
class TEditorResizingShell : public TAudioPluginShell {
 public:
  using TAudioPluginShell::TAudioPluginShell;
  bool CanResizeEditor() override { return true; }
  bool ResizeEditor(int32_t /*width*/, int32_t /*height*/) override {
    if (mThrows) throw std::runtime_error("host failed");
    return mTakesSize;
  }
  bool mTakesSize = true;
  bool mThrows = false;
};

// The switch between the full and the compact editor leaves the keys with
// a root it leaves shown (also when the host refuses the size); a root it
// hides gives them to the default: the frame in the compact window, the
// shown editor in the full one.
TEST_F(PlexaPluginGuiTest, TheEditorSwitchMovesTheFocusOnlyFromARootItHides) {
  TPlexaPrefs& prefs = *TPlexaPrefs::Instance();
  prefs.mEditorIsVisible = true;
  prefs.mDiskBrowserIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  TEditorResizingShell shell(mpDocument.Get(), mpEngine.Get(), gui.Get());
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->Redraw();
  TMainFrameView& frame = gui->MainFrame();
  TFocusRootView* const files = gui->DiskBrowser().FileListView();
  TFocusRootView* const list = &gui->EditorFrame().SampleNavigator().SampleList();
  ASSERT_TRUE(files && files->IsShownInTree());

  // Already full, or the host keeps the size: nothing changes.
  GrabKeyboardFocus(files);
  gui->SetEditorVisible(true);
  EXPECT_EQ(frame.FocusedView(), files);
  shell.mTakesSize = false;
  gui->SetEditorVisible(false);
  EXPECT_TRUE(prefs.mEditorIsVisible.Value());
  EXPECT_EQ(frame.FocusedView(), files);
  GrabKeyboardFocus(list);
  gui->SetEditorVisible(false);
  EXPECT_EQ(frame.FocusedView(), list);

  shell.mTakesSize = true;
  GrabKeyboardFocus(files);
  gui->SetEditorVisible(false);
  window->Redraw();
  EXPECT_FALSE(prefs.mEditorIsVisible.Value());
  EXPECT_FALSE(files->IsShownInTree());
  EXPECT_EQ(frame.FocusedView(), &frame);
  gui->SetEditorVisible(true);
  window->Redraw();
  TFocusRootView* const shown = frame.DefaultFocusRoot();
  EXPECT_NE(shown, &frame);
  EXPECT_EQ(frame.FocusedView(), shown);

  // The compact window hides the editor's own roots as well.
  GrabKeyboardFocus(list);
  gui->SetEditorVisible(false);
  EXPECT_FALSE(list->IsShownInTree());
  EXPECT_EQ(frame.FocusedView(), &frame);
  prefs.mEditorIsVisible = true;
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// A host that refuses the new size, either way, leaves the preference, the
// window's minimum and its client size as they were.
TEST_F(PlexaPluginGuiTest, AHostRefusingTheSizeLeavesTheEditorAsItWas) {
  TPlexaPrefs& prefs = *TPlexaPrefs::Instance();
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full);
    prefs.mEditorIsVisible = full;
    const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
    TEditorResizingShell shell(mpDocument.Get(), mpEngine.Get(), gui.Get());
    const TPtr<TWindow> window = gui->NewEditorWindow();
    // The host's window at the size the editor asked for.
    static_cast<TTestWindowImpl*>(window->Impl())->SetClientSize(gui->EditorSize());
    gui->SetEditorWindow(window.Get());
    window->Redraw();
    const TSurfaceSize client = window->ClientSize();
    const TSurfaceSize minimum = window->MinimumClientSize();
    EXPECT_EQ(client, full ? gui->FullEditorSize() : gui->CompactEditorSize());
    EXPECT_EQ(minimum, full ? (TSurfaceSize{1080, 600}) : client);
    shell.mTakesSize = false;
    gui->SetEditorVisible(!full);
    window->Redraw();
    EXPECT_EQ(prefs.mEditorIsVisible.Value(), full);
    EXPECT_EQ(window->MinimumClientSize(), minimum);
    EXPECT_EQ(window->ClientSize(), client);
    EXPECT_EQ(gui->EditorFrame().TabField().IsShownInTree(), full);
    // Taken, the switch goes through.
    shell.mTakesSize = true;
    gui->SetEditorVisible(!full);
    EXPECT_EQ(prefs.mEditorIsVisible.Value(), !full);
    EXPECT_EQ(window->ClientSize(), full ? gui->CompactEditorSize() : gui->FullEditorSize());
    gui->SetEditorWindow(nullptr);
    window->Destroy();
  }
  prefs.mEditorIsVisible = true;
}

// A host whose resize call throws leaves neither the navigator's nor the
// browser's width clamp suspended.
TEST_F(PlexaPluginGuiTest, AThrowingHostResizeLeavesNoClampSuspended) {
  TPlexaPrefs& prefs = *TPlexaPrefs::Instance();
  prefs.mEditorIsVisible = true;
  prefs.mDiskBrowserIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  TEditorResizingShell shell(mpDocument.Get(), mpEngine.Get(), gui.Get());
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->Redraw();
  auto* splitter = dynamic_cast<TPlexaDiskBrowserSplitterView*>(gui->EditorFrame().Parent());
  ASSERT_NE(splitter, nullptr);
  shell.mThrows = true;
  EXPECT_THROW(gui->SetEditorVisible(false), std::runtime_error);
  EXPECT_FALSE(gui->EditorFrame().IsNavigatorClampSuspended());
  EXPECT_EQ(splitter->ClampSuspended(), 0);
  prefs.mEditorIsVisible = true;
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// A host that cannot resize gets the full editor, whatever was stored; the
// log says so under "Plexa", and the editor toggle is disabled with the
// reason in its tooltip, so a click on it changes nothing.
TEST_F(PlexaPluginGuiTest, AHostThatCannotResizeForcesTheFullEditorAndDisablesTheToggle) {
  TPlexaPrefs& prefs = *TPlexaPrefs::Instance();
  prefs.mEditorIsVisible = false;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  TAudioPluginShell shell(mpDocument.Get(), mpEngine.Get(), gui.Get());
  const size_t mark = PlexaTest::LogSize();
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->Redraw();
  const std::vector<std::string> lines = PlexaTest::LogLinesSince(mark);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Plexa: Host does not support UI resizing. Force full editor to be always "
                      "shown."),
            lines.end());
  EXPECT_TRUE(prefs.mEditorIsVisible.Value());
  EXPECT_EQ(window->ClientSize(), (TSurfaceSize{1320, 720}));
  TSwitchButton<bool>& toggle = gui->EditorFrame().GlobalProperties().EditorToggle();
  EXPECT_FALSE(toggle.IsEnabled());
  EXPECT_EQ(PlexaTest::Utf8(toggle.ToolTipText()),
            "Toggle visibility of the instrument editor.\nDISABLED. Plugin host does not support "
            "window resizing.");
  const TRect rect = toggle.AbsoluteRect();
  const TPoint at{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  window->OnMouseEvent(TMouseEvent(kMouseLeftDown, at, false, window.Get()));
  window->OnMouseEvent(TMouseEvent(kMouseLeftUp, at, false, window.Get()));
  EXPECT_TRUE(prefs.mEditorIsVisible.Value());
  EXPECT_EQ(window->ClientSize(), (TSurfaceSize{1320, 720}));
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// The full editor reached from the compact one, by a host that cannot
// resize or by the switch, keeps the stored browser and navigator widths:
// on the way the frame still has the compact width, where they would not
// fit. A stored width too wide for the full window is still clamped there.
TEST_F(PlexaPluginGuiTest, TheFullEditorFromTheCompactOneKeepsTheStoredWidths) {
  TPlexaPrefs& prefs = *TPlexaPrefs::Instance();
  prefs.mDiskBrowserIsVisible = true;
  struct TCase {
    const char* mName;
    bool mForced;
    int32_t mStoredWidth;
    int32_t mWindowWidth;
    int32_t mBrowserWidth;
  };
  const TCase cases[] = {
      {"forced by the host", true, 228, 1320, 228},
      {"switched", false, 228, 1320, 228},
      {"switched, too wide", false, 520, 1080, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    prefs.mEditorIsVisible = false;
    prefs.mDiskBrowserWidth = c.mStoredWidth;
    prefs.mSampleNavigatorWidth = 200;
    if (TGraphPortPrefs* graphPort = TGraphPortPrefs::Instance()) {
      graphPort->mWindowedModeSize = TPoint{c.mWindowWidth, 720};
    }
    const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
    std::unique_ptr<TAudioPluginShell> shell =
        c.mForced ? std::make_unique<TAudioPluginShell>(mpDocument.Get(), mpEngine.Get(), gui.Get())
                  : std::make_unique<TEditorResizingShell>(mpDocument.Get(), mpEngine.Get(), gui.Get());
    const TPtr<TWindow> window = gui->NewEditorWindow();
    // The host's window at the size asked for: the full one where the host
    // cannot resize.
    static_cast<TTestWindowImpl*>(window->Impl())
        ->SetClientSize(c.mForced ? gui->FullEditorSize() : gui->EditorSize());
    gui->SetEditorWindow(window.Get());
    window->Redraw();
    if (!c.mForced) {
      gui->SetEditorVisible(true);
      // The window's new size reaches the frame later, as from the server.
      window->OnClientResized();
      window->Redraw();
    }
    ASSERT_TRUE(prefs.mEditorIsVisible.Value());
    ASSERT_EQ(gui->MainFrame().Width(), c.mWindowWidth);
    const TRect browser = gui->DiskBrowser().AbsoluteRect();
    const TRect tabBar = gui->DiskBrowserTabBar().AbsoluteRect();
    EXPECT_EQ(browser.mX + browser.mWidth + 2, tabBar.mX);
    EXPECT_EQ(prefs.mSampleNavigatorWidth.Value(), 200);
    TPlexaEditorFrameView& editor = gui->EditorFrame();
    if (c.mBrowserWidth > 0) {
      EXPECT_EQ(browser.mWidth, c.mBrowserWidth);
      EXPECT_EQ(prefs.mDiskBrowserWidth.Value(), c.mBrowserWidth);
    } else {
      // Clamped: the editor keeps its reserve.
      EXPECT_LT(prefs.mDiskBrowserWidth.Value(), c.mStoredWidth);
      EXPECT_GE(editor.Width(), editor.MinimumEditorWidth());
      EXPECT_EQ(browser.mWidth, prefs.mDiskBrowserWidth.Value());
    }
    gui->SetEditorWindow(nullptr);
    window->Destroy();
  }
  prefs.mEditorIsVisible = true;
  TGraphPortPrefs::Instance()->mWindowedModeSize = TPoint{0, 0};
}

// The tab buttons' tooltips name the keys of their "Global" commands.
TEST_F(PlexaPluginGuiTest, TheTabButtonsShowTheKeysOfTheirCommands) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  // The instance's main window: its "Global" commands are built; the
  // test platform answers which window that is.
  mpApp->SetMainWindow(window.Get());
  mpPlatform->mpMainWindow = window.Get();
  TSwitchButtonField<int>& tabs = gui->EditorFrame().TabField();
  ASSERT_EQ(tabs.ButtonCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(PlexaTest::Utf8(tabs.ButtonAt(i)->BoundKey().ToString()), "F" + std::to_string(i + 1));
  }
  mpPlatform->mpMainWindow = nullptr;
  mpApp->ReleaseMainWindow();
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// Escape released in the plug-in window closes the instance's open colour
// picker; without one it is no key of the picker's.
TEST_F(PlexaPluginGuiTest, EscapeInThePluginWindowClosesTheOpenColourPicker) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->FocusChanged(true, nullptr);
  auto* frame = static_cast<TViewWindow*>(window.Get())->MainFrameView();
  ASSERT_NE(frame, nullptr);
  TObservableBaseType<TColor> color(TColor(10, 20, 30));
  std::array<TColorPickerSwatch, kColorPickerSwatchCount> swatches;
  const TPtr<TColorPicker> picker(new TColorPicker(&color, swatches.data()));
  frame->AddChild(picker);
  const auto escape = [&](int32_t released) {
    window->OnKeyboardEvent(TKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), released,
                                           false, window.Get()));
  };
  TPlexaKeyboardViews views;
  EXPECT_FALSE(views.IsColourPickerOpen());
  picker->OpenPickerWindow();
  const TPtr<TColorPickerWindow> pickerWindow(picker->PickerWindow());
  ASSERT_NE(pickerWindow, nullptr);
  EXPECT_TRUE(pickerWindow->HasHandle());
  EXPECT_TRUE(views.IsColourPickerOpen());
  escape(0);
  EXPECT_TRUE(pickerWindow->HasHandle()) << "closed on the release";
  escape(1);
  EXPECT_FALSE(pickerWindow->HasHandle());
  EXPECT_FALSE(views.IsColourPickerOpen());
  frame->RemoveChild(picker.Get());
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

// A clock the test moves.
// A hexagon of the computer keyboard view pressed with the mouse is the
// key typed in the editor: the window's key handler plays its note and
// the release ends it.
TEST_F(PlexaPluginGuiTest, TheComputerKeyboardViewPlaysThroughTheEditorsKeyHandler) {
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  window->FocusChanged(true, nullptr);
  TObservableBaseType<int>& octave = mpDocument->Song()->GlobalSongData()->Octave();
  octave.SetValue(3);
  const TPtr<TComputerKeyboardView> keyboard(
      new TComputerKeyboardView(mpDocument->Song(), &octave));
  keyboard->SetPosition(100, 300);
  keyboard->SetSize(600, 100);
  gui->MainFrame().AddChild(keyboard);
  EXPECT_EQ(keyboard->KeyOf(kKeyCodeZ)->Note(), 36);
  TRecordingLiveInput notes;
  const TRect z = keyboard->KeyOf(kKeyCodeZ)->AbsoluteRect();
  const TPoint at{z.mX + z.mWidth / 2, z.mY + z.mHeight / 2};
  window->OnMouseEvent(TMouseEvent(kMouseLeftDown, at, false, window.Get()));
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  // Notes go out relative to the keyboard octave, which the live input adds.
  EXPECT_EQ(notes.Take(), std::vector<std::string>{"on 48 velocity -1 sample -1"});
  EXPECT_EQ(gui->KeyboardHandler().PressedPianoKeyCount(), 1);
  window->OnMouseEvent(TMouseEvent(kMouseLeftUp, at, false, window.Get()));
  TApplicationEventQueue::Instance()->ProcessPostedEvents();
  EXPECT_EQ(notes.Take(), std::vector<std::string>{"off 48"});
  EXPECT_EQ(gui->KeyboardHandler().PressedPianoKeyCount(), 0);
  gui->MainFrame().RemoveChild(keyboard.Get());
  gui->SetEditorWindow(nullptr);
  window->Destroy();
}

class TTickClock : public TFrameLoopPlatform {
 public:
  TTickClock() { SetFrameLoopPlatform(this); }
  ~TTickClock() override { SetFrameLoopPlatform(nullptr); }
  uint64_t NowMs() override {
    if (mThrows) throw std::runtime_error("clock");
    return mNow;
  }
  bool DispatchMessages() override { return true; }
  bool WaitForInput(int /*milliseconds*/) override { return false; }
  void WaitForWake(TThreadEvent& /*event*/, int /*milliseconds*/) override {}

  uint64_t mNow = 5000;
  bool mThrows = false;
};

// The frame's tick runs the idle work: the automatic update check once in
// the process, whichever frame ticks; it writes the ticks' rate once more
// than a second has passed, and keeps a throw from the host's timer.
TEST_F(PlexaPluginGuiTest, TheTickChecksForUpdatesOnceAndMeasuresTheFrameRate) {
  TTickClock clock;
  const TServiceScope service(ClosedAddress());
  TPlexaPrefs::Instance()->mAutomaticallyCheckForUpdates = true;
  TPlexaApp::ResetAutomaticUpdateCheck();
  TPlexaPrefs::Instance()->mEditorIsVisible = true;
  const auto checks = [mark = PlexaTest::LogSize()] {
    int count = 0;
    for (const std::string& line : PlexaTest::LogLinesSince(mark)) {
      count += line.rfind("Update Check: Failed to ask", 0) == 0;
    }
    return count;
  };
  const TPtr<TPlexaPluginGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  TMainFrameView& frame = gui->MainFrame();
  const TPtr<TWindow> window = OpenFullWindow(*gui);
  // 25 ticks in exactly one second measure nothing yet.
  const uint64_t start = clock.mNow;
  for (int tick = 1; tick <= 25; ++tick) {
    clock.mNow = start + uint64_t(40 * tick);
    frame.OnTimer();
  }
  EXPECT_EQ(checks(), 1);
  EXPECT_EQ(mpPlatform->MeasuredFrameRate(), 0.0f);
  clock.mNow = start + 1040;
  frame.OnTimer();
  EXPECT_FLOAT_EQ(mpPlatform->MeasuredFrameRate(), 25.0f);
  // The count starts again: 11 ticks in the next 1100 ms are 10 a second.
  for (int tick = 1; tick <= 11; ++tick) {
    clock.mNow = start + 1040 + uint64_t(100 * tick);
    frame.OnTimer();
  }
  EXPECT_FLOAT_EQ(mpPlatform->MeasuredFrameRate(), 10.0f);

  // A throw in the tick goes to the fatal-error handler, not to the host.
  TObservableBaseType<bool>& quit = TGraphPortPrefs::Instance()->mQuitAndSaveBackupOnFatalError;
  const bool quitWas = quit.Value();
  quit = false;
  const size_t mark = PlexaTest::LogSize();
  clock.mThrows = true;
  EXPECT_NO_THROW(frame.OnTimer());
  clock.mThrows = false;
  quit = quitWas;
  EXPECT_EQ(PlexaTest::LogLinesSince(mark),
            (std::vector<std::string>{
                "Application: Caught an unhandled fatal exception (Thread: GUI)!"}));

  // Another frame of the process shows: no second check.
  gui->SetEditorWindow(nullptr);
  const TPtr<TPlexaPluginGui> other(new TPlexaPluginGui(mpDocument.Get()));
  const TPtr<TWindow> otherWindow = other->NewEditorWindow();
  other->SetEditorWindow(otherWindow.Get());
  ASSERT_TRUE(otherWindow->IsVisible());
  other->MainFrame().OnTimer();
  other->MainFrame().OnTimer();
  EXPECT_EQ(checks(), 1);
  EXPECT_TRUE(TPlexaApp::AutomaticUpdateCheckRan());
  other->SetEditorWindow(nullptr);
  otherWindow->Destroy();
  window->Destroy();
}

}  // namespace

}  // namespace velmora
