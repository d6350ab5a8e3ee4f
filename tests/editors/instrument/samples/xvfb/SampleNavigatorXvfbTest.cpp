#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "files/FileHandlerTestSupport.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/keybindings/KeyboardBindings.h"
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

// The instrument editor's body and the sample pane beside it in a real X
// window, input through XTest.
class SampleNavigatorXvfbTest : public FileHandlerTest, public X11Test::TX11Fixture {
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
    mpBody->SetPosition(0, 0);
    mpBody->SetSize(kW - kPaneWidth, kH);
    mpFrame->AddChild(mpBody);
    mpPane = new TSampleNavigatorView(mpBody.Get(), mpSong.Get());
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
    if (mpBody) mpFrame->RemoveChild(mpBody.Get());
    mpPane.Reset();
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
    ASSERT_NE(ViewsXvfbTest::WindowScreenshot(*mpWindow, "sample-pane-x11-" + name), nullptr);
  }
  int Steps() const { return mpSong->UndoChain()->Count(); }

  std::optional<ViewsTest::TScopedSkin> mSkin;
  std::unique_ptr<WidgetsXvfbTest::TScopedRealCursor> mpCursor;
  std::optional<SkinRig::TImageFilePort> mPort;
  ViewsTest::TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TSampleGeneratorView> mpBody;
  TPtr<TSampleNavigatorView> mpPane;
  TPoint mOrigin;
  bool mOwnPlayerPrefs = false;
  bool mOwnEditorPrefs = false;
};

// A click selects the row and the song's sample; Control+R opens the name
// in place, typing and Return rename the sample in one step.
TEST_F(SampleNavigatorXvfbTest, ClickSelectsAndControlRRenamesInPlace) {
  ClickAt(RowPoint(2));
  ASSERT_TRUE(WaitUntil([&] { return mpSong->SelectedSampleIndex() == 2; }));
  EXPECT_EQ(VelmoraTest::Utf8(mpPane->SelectionCaption()), "Hat");
  Shot("row-selected");

  Stroke(XK_r, XK_Control_L);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return List().RenameField() != nullptr;
  }));
  TTextField* field = List().RenameField();
  field->SelectAll();
  for (const unsigned long symbol : {XK_R, XK_i, XK_d, XK_e}) Stroke(symbol, symbol == XK_R ? XK_Shift_L : 0);
  Shot("renaming");
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return List().RenameField() == nullptr; }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "Snare", "Ride", "Clap"}));
  EXPECT_EQ(Steps(), 1);
  Shot("renamed");
}

// Dragging the last row above the first moves its sample to the top,
// selected, in one step.
TEST_F(SampleNavigatorXvfbTest, DraggingARowMovesItsSample) {
  ClickAt(RowPoint(3));
  ASSERT_TRUE(WaitUntil([&] { return mpSong->SelectedSampleIndex() == 3; }));
  const int steps = Steps();
  const TPoint from = RowPoint(3);
  const TRect first = List().RowRect(0);
  const TPoint to{from.mX, first.mY + 2};
  MoveTo(from);
  Button(1, true);
  Frame(300);
  for (int i = 1; i <= 6; ++i) MoveTo(TPoint{from.mX, from.mY + (to.mY - from.mY) * i / 6});
  Shot("dragging");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Names().front() == "Clap";
  }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Clap", "Kick", "Snare", "Hat"}));
  EXPECT_EQ(mpSong->SelectedSampleIndex(), 0);
  EXPECT_EQ(Steps(), steps + 1);
  Shot("dropped");
}

// With the "Sample Keyzones" table in the window's registry, a click on a
// zone focuses the keyzone map; Right selects the next zone by note and
// Delete removes its sample in one step.
TEST_F(SampleNavigatorXvfbTest, KeysInTheKeyzoneMapSelectAndDelete) {
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  mpWindow->ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  RegisterSampleKeyzonesKeyBindings(*bindings);
  bindings->RemoveInvalidBindings();
  for (int i = 0; i < Samples().SampleCount(); ++i) {
    TSampleSplitMapping& mapping = Samples().Sample(i)->Mapping();
    mapping.SetNoteRange(TRange<int>{36 + 12 * i, 47 + 12 * i});
    mapping.SetVelocityRange(TRange<int>{0, 127});
  }
  mpSong->ClearUndoHistory();
  mpBody->ShowKeyzones();
  Frame(20);
  TSampleSplitMapView* map = TSampleSplitMapView::Current();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->IsShownInTree());
  ASSERT_NE(map, nullptr);
  TSampleSplitMapContainerView& zones = map->Container();
  ASSERT_EQ(zones.ZoneViews().Count(), 4);
  const TRect first = zones.ViewOf(&Samples().Sample(0)->Mapping())->AbsoluteRect();
  ClickAt(TPoint{first.mX + first.mWidth / 2, first.mY + first.mHeight / 2});
  ASSERT_TRUE(WaitUntil([&] { return Frame(10), HasKeyboardFocus(map); }));
  ASSERT_EQ(zones.CurrentMapping(), &Samples().Sample(0)->Mapping());
  const int steps = Steps();

  Stroke(XK_Right);
  EXPECT_EQ(zones.CurrentMapping(), &Samples().Sample(1)->Mapping());
  Shot("keyzone-next-by-note");
  Stroke(XK_Delete);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "Hat", "Clap"}));
  EXPECT_EQ(Steps(), steps + 1);
  Shot("keyzone-deleted");
  mpSong->Undo();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "Snare", "Hat", "Clap"}));
}

}  // namespace velmora
