#include "plugin_shell/plugin/PlexaPluginGui.h"

#include <gtest/gtest.h>

#include <memory>

#include "PlexaTestSupport.h"
#include "document/undo/UndoChain.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"

namespace velmora {

namespace {

using WindowTest::TTestWindowImpl;
using WindowTest::TTestWindowPlatform;
using WindowTest::TWindowLog;

// A click toggles the instrument's monophonic switch as one gesture.
void ToggleMonophonic(TPlexaPluginGui& gui, TWindow& window, const TPoint& /*position*/) {
  auto* document = static_cast<TPlexaPluginDocument*>(gui.Document());
  TObservableBaseType<bool>& mono = document->AttachedInstrument()->GlobalProperties().Monophonic();
  window.Gesture([&mono] { mono = !mono.Value(); });
}

class PlexaPluginGuiTest : public PlexaInstanceTest {
 protected:
  PlexaPluginGuiTest() : mpPlatform(std::make_unique<TTestWindowPlatform>(mLog)) {}
  // The test platform stands in for the instance's graph port and cursor
  // while it lives; the instance's own come back after it.
  ~PlexaPluginGuiTest() override {
    SetPlexaEditorClickHook(nullptr);
    mpPlatform.reset();
    SetGlobalSlot(TGraphPort::Slot(), mpGraphPort);
    SetGlobalSlot(TCursor::Slot(), mpCursor);
  }

  void* const mpGraphPort = GetGlobalSlot(TGraphPort::Slot());
  void* const mpCursor = GetGlobalSlot(TCursor::Slot());
  TWindowLog mLog;
  std::unique_ptr<TTestWindowPlatform> mpPlatform;
};

// The least editor: a window of the editor's size showing the body panel,
// and a left click reaching the hook, which edits as one undo step.
TEST_F(PlexaPluginGuiTest, TheEditorWindowShowsTheBodyPanelAndHandsClicksOn) {
  const TPtr<TAudioPluginShell::TGui> gui(new TPlexaPluginGui(mpDocument.Get()));
  EXPECT_EQ(gui->Width(), 1320);
  EXPECT_EQ(gui->Height(), 720);
  const TPtr<TWindow> window = gui->NewEditorWindow();
  static_cast<TTestWindowImpl*>(window->Impl())->SetClientSize(TSurfaceSize{1320, 720});
  gui->SetEditorWindow(window.Get());
  window->Redraw();
  TSurface* surface = window->Surface();
  ASSERT_TRUE(surface);
  ASSERT_EQ(surface->Size(), (TSurfaceSize{1320, 720}));
  EXPECT_EQ(surface->Pixel(TPoint{660, 360}), TSkin::Instance()->BodyTexture(0)->Color());
  EXPECT_NE(surface->Pixel(TPoint{0, 0}), surface->Pixel(TPoint{660, 360}));

  TObservableBaseType<bool>& mono = Instrument().GlobalProperties().Monophonic();
  const bool before = mono.Value();
  // No hook: a click does nothing.
  window->OnMouseEvent(TMouseEvent(kMouseLeftDown, TPoint{10, 10}, false, window.Get()));
  EXPECT_EQ(mono.Value(), before);
  SetPlexaEditorClickHook(&ToggleMonophonic);
  TUndoChain& undo = *mpDocument->Song()->UndoChain();
  const int steps = undo.Count();
  window->OnMouseEvent(TMouseEvent(kMouseRightDown, TPoint{10, 10}, false, window.Get()));
  EXPECT_EQ(mono.Value(), before);
  window->OnMouseEvent(TMouseEvent(kMouseLeftDown, TPoint{10, 10}, false, window.Get()));
  EXPECT_EQ(mono.Value(), !before);
  EXPECT_EQ(undo.Count(), steps + 1);
  mpDocument->Song()->Undo();
  EXPECT_EQ(mono.Value(), before);
  window->Destroy();
}

}  // namespace

}  // namespace velmora
