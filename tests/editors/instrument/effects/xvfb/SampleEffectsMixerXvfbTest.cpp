#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "editors/instrument/effects/SampleEffectsMixerDeviceChainView.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "files/FileHandlerTestSupport.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/TextField.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "support/TestEnvironment.h"

namespace velmora {

// The sample FX mixer with the sample pane beside it in a real X window,
// input through XTest; two chains of two devices each.
class SampleEffectsMixerXvfbTest : public FileHandlerTest, public X11Test::TX11Fixture {
 protected:
  static constexpr int kW = 1000;
  static constexpr int kH = 560;
  static constexpr int kPaneWidth = 240;

  static void SetUpTestSuite() {
    FileHandlerTest::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    RunTool("setxkbmap us");
    HandlersTest::TestNow() = 1000;
    TGuiEventTarget::SetClock(&HandlersTest::TestClock);
    mSkin.emplace(ViewsTest::TSkinTextures::kDefault);
    if (TFontEngine::Instance()) TFontEngine::Destroy();
    TFontEngine::CreateInstance();
    mpCursor = std::make_unique<WidgetsXvfbTest::TScopedRealCursor>();
    StartWidgets();
    if (!TPlayerPrefs::Instance()) {
      TPlayerPrefs::Create(false);
      mOwnPlayerPrefs = true;
    }
    if (!TInstrumentEditorPrefs::Instance()) {
      TInstrumentEditorPrefs::Create(false);
      mOwnEditorPrefs = true;
    }
    mpSong->SetNumberOfInstruments(1);
    TInstrumentSampleGenerator& samples = Samples();
    for (const char* name : {"Kick", "Snare", "Hat", "Clap"}) {
      TSample* sample = samples.InsertSample(samples.SampleCount(), false, false, 0);
      sample->Name().SetValue(VelmoraTest::Text(name));
    }
    VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"}}, u"Audio/Effects");
    while (samples.DeviceChainCount() > 0) samples.DeleteDeviceChain(0);
    for (int c = 0; c < 2; ++c) {
      samples.InsertDeviceChain(c);
      for (int d = 0; d < 2; ++d) {
        const TPtr<TFilterDevice> device(new TDelayTestDevice());
        static const char16_t* const kNames[] = {u"Echo", u"Slap", u"Tape", u"Dub"};
        device->SetCustomName(TString(kNames[c * 2 + d]));
        samples.SampleDeviceChain(c)->AppendDevice(device.Get());
      }
    }
    mpSong->ClearUndoHistory();

    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    mpWindow->SetDocumentRoot(mpSong.Get());
    mpFrame = new ViewsTest::TTestMainFrame(mViewLog, "frame");
    mpWindow->SetMainFrameView(mpFrame);
    Impl(mpWindow.Get()).SetClientRect(TRect{20, 20, kW, kH});
    ShowAndWait(mpWindow.Get());
    mPort.emplace();
    mpBody = new TSampleGeneratorView(mpSong.Get());
    mpMixer = new TSampleEffectsMixerView(nullptr, mpSong.Get());
    mpMixer->SetPosition(0, 0);
    mpMixer->SetSize(kW - kPaneWidth, kH);
    mpFrame->AddChild(mpMixer);
    mpPane = new TSampleNavigatorView(mpBody.Get(), mpSong.Get());
    mpMixer->SetSampleNavigatorView(mpPane.Get());
    mpPane->SetPosition(kW - kPaneWidth, 0);
    mpPane->SetSize(kPaneWidth, kH);
    mpFrame->AddChild(mpPane);
    ASSERT_TRUE(WaitUntil([&] { return mpFrame->Size() == (TSurfaceSize{kW, kH}); }));
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    mOrigin = ScreenOriginOf(mpWindow.Get());
    mpFrame->RefreshRecursive();
    Settle();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    ReleaseMouseCapture(0, 0, 0);
    if (mpPane) mpFrame->RemoveChild(mpPane.Get());
    if (mpMixer) mpFrame->RemoveChild(mpMixer.Get());
    mpPane.Reset();
    mpMixer.Reset();
    mpBody.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    StopWidgets();
    TGuiEventTarget::SetClock(nullptr);
    mpCursor.reset();
    mPort.reset();
    TFontEngine::DestroyInstance();
    mSkin.reset();
    if (mOwnEditorPrefs) TInstrumentEditorPrefs::Destroy();
    if (mOwnPlayerPrefs) TPlayerPrefs::Destroy();
  }

  TInstrumentSampleGenerator& Samples() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).SampleGenerator();
  }
  TSampleNavigatorListView& List() const { return mpPane->SampleList(); }
  TSampleEffectsMixerDeviceChainView& Row(int chain) const {
    return *mpMixer->CurrentPage()->ChainRow(chain);
  }
  TSampleFilterDeviceChain& Chain(int index) const { return *Samples().SampleDeviceChain(index); }
  static TPoint CentreOf(const TView& view) {
    const TRect rect = view.AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  std::string DeviceNames(int chain) const {
    std::string names;
    for (int i = 1; i < Chain(chain).DeviceCount(); ++i) {
      names += (i > 1 ? " " : "") + VelmoraTest::Utf8(Chain(chain).Device(i)->DisplayName());
    }
    return names;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < Samples().SampleCount(); ++i) {
      names.push_back(VelmoraTest::Utf8(Samples().Sample(i)->Name().Value()));
    }
    return names;
  }
  // The middle of a row's text, in the window.
  TPoint RowPoint(int row) const {
    const TRect rect = List().RowRect(row);
    return TPoint{rect.mX + 40, rect.mY + rect.mHeight / 2};
  }
  // A frame: X events in, the keyboard polled, the handlers' frame run.
  void Frame(uint64_t afterMs) {
    HandlersTest::TestNow() += afterMs;
    Settle();
    if (TWinKeyboardHandler* keyboard = TWinKeyboardHandler::Instance()) keyboard->Poll();
    TApplicationEventQueue::Instance()->SendEvent(new TBeginOfNewFrameEvent());
  }
  void MoveTo(const TPoint& point) {
    MovePointer(mOrigin.mX + point.mX, mOrigin.mY + point.mY);
    Frame(20);
  }
  void ClickAt(const TPoint& point) {
    MoveTo(point);
    Button(1, true);
    Frame(20);
    Button(1, false);
    Frame(20);
  }
  void Stroke(unsigned long symbol, unsigned long modifier = 0) {
    const int held = modifier ? KeyCodeOfSymbol(modifier) : 0;
    if (held) {
      Key(held, true);
      Frame(10);
    }
    const int key = KeyCodeOfSymbol(symbol);
    Key(key, true);
    Frame(10);
    Key(key, false);
    Frame(10);
    if (held) {
      Key(held, false);
      Frame(10);
    }
  }
  void Shot(const std::string& name) {
    mpFrame->RefreshRecursive();
    ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*mpWindow, "effects-mixer-x11-" + name), nullptr);
  }
  int Steps() const { return mpSong->UndoChain()->Count(); }

  std::optional<ViewsTest::TScopedSkin> mSkin;
  std::unique_ptr<WidgetsXvfbTest::TScopedRealCursor> mpCursor;
  std::optional<SkinRig::TImageFilePort> mPort;
  ViewsTest::TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TSampleGeneratorView> mpBody;
  TPtr<TSampleEffectsMixerView> mpMixer;
  TPtr<TSampleNavigatorView> mpPane;
  TPoint mOrigin;
  bool mOwnPlayerPrefs = false;
  bool mOwnEditorPrefs = false;
};

// Selecting two rows of the sample list and clicking the second chain's
// lamp assigns both samples to it in one step; the lamp lights.
TEST_F(SampleEffectsMixerXvfbTest, LampClickAssignsTheSelectedSamples) {
  ClickAt(RowPoint(1));
  ASSERT_TRUE(WaitUntil([&] { return mpSong->SelectedSampleIndex() == 1; }));
  MoveTo(RowPoint(2));
  Key(KeyCodeOfSymbol(XK_Shift_L), true);
  Frame(10);
  ClickAt(RowPoint(2));
  Key(KeyCodeOfSymbol(XK_Shift_L), false);
  Frame(10);
  ASSERT_TRUE(WaitUntil([&] { return List().SelectedSamples().Count() == 2; }));
  const int steps = Steps();
  ClickAt(CentreOf(Row(1).Chooser()));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Samples().Sample(1)->DeviceChainIndex().Value() == 1;
  }));
  EXPECT_EQ(Samples().Sample(2)->DeviceChainIndex().Value(), 1);
  EXPECT_EQ(Samples().Sample(0)->DeviceChainIndex().Value(), -1);
  EXPECT_EQ(Steps(), steps + 1);
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(Row(1).Chooser().IsLit());
  Shot("lamp-assigned");
}

// Dragging the first chain's first device onto the second chain's row
// right of its devices moves it there in one step and selects that chain.
TEST_F(SampleEffectsMixerXvfbTest, DraggingADeviceMovesItToAnotherChain) {
  const TPoint from = CentreOf(*Row(0).DeviceViews()[0]);
  const TRect last = Row(1).DeviceViews()[1]->AbsoluteRect();
  const TPoint to{last.mX + last.mWidth + 40, last.mY + last.mHeight / 2};
  const int steps = Steps();
  MoveTo(from);
  Button(1, true);
  Frame(300);
  for (int i = 1; i <= 6; ++i) {
    MoveTo(TPoint{from.mX + (to.mX - from.mX) * i / 6, from.mY + (to.mY - from.mY) * i / 6});
  }
  EXPECT_EQ(Row(1).DeviceDropIndex(), 2);
  Shot("device-dragging");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return DeviceNames(1) == "Tape Dub Echo";
  }));
  EXPECT_EQ(DeviceNames(0), "Slap");
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Samples().SelectedDeviceChainIndex(), 1);
  EXPECT_EQ(Chain(1).SelectedDeviceIndex(), 3);
  EXPECT_EQ(Row(1).DeviceDropIndex(), -1);
  Shot("device-dropped");
}

}  // namespace velmora
