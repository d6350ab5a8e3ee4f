/*
 * Drives the sample editor through real key strokes and mouse input and checks both the sample
 * data and the undo history. The fixture gives the window its own key bindings registry, filled
 * with the sample editor's keys for the scope of the waveform view, so strokes reach the editor
 * only while that view has the keyboard. Tests clear the undo history, act, then undo and compare
 * bytes, which shows that a whole gesture was one step. The draw tool preference is shared between
 * tests, so it is switched off before and after each.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "SampleXvfbTestSupport.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/sample/SampleEditorKeyBindings.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleWaveView.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/FocusRootView.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

// The editor driven as a user does: its keys from the window's registry,
// the mouse on the waveform, all through XTest.
class SampleEditorKeysXvfbTest : public SampleEditorXvfbTest {
 protected:
  // The base may return early without a display, which does not stop this override, so the display
  // is checked again before the window is touched. The creator is needed only while
  // ResetKeyBindings runs; clearing it afterwards keeps later windows from getting this registry.
  void SetUp() override {
    SampleEditorXvfbTest::SetUp();
    if (!HasDisplay()) return;
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    ASSERT_NE(bindings, nullptr);
    RegisterSampleEditorKeyBindings(*bindings, KeyBindingScopeOf<TSampleWaveView>());
    TSampleEditorPrefs::Instance()->mDrawToolEnabled = false;
  }
  void TearDown() override {
    if (HasDisplay()) {
      TSampleEditorPrefs::Instance()->mDrawToolEnabled = false;
      mpWindow->CloseOpenChildWindows();
      Settle();
    }
    SampleEditorXvfbTest::TearDown();
  }
  TSampleWaveView& Wave() const { return mpEditor->WaveView(); }
  // A point of the waveform in window coordinates.
  TPoint At(int column, int row) const {
    const TRect rect = Wave().AbsoluteRect();
    return TPoint{rect.mX + column, rect.mY + row};
  }
  // Settling between press and release lets the view handle the press before the button comes up.
  // Coordinates are the window's, as At returns them.
  void Click(const TPoint& at, int button = 1) {
    MoveTo(at.mX, at.mY);
    Button(button, true);
    Settle();
    Button(button, false);
    Settle();
  }
  std::vector<float> ChannelData(int channel) const { return Channel(channel); }
};

// A click focuses the waveform; Control + A then Control + R reverses every
// frame as one step, which undo takes back to the very bytes.
TEST_F(SampleEditorKeysXvfbTest, SelectAllThenReverseByKeysIsOneStep) {
  const std::vector<uint8_t> before = Bytes();
  const std::vector<float> left = ChannelData(0);
  Click(At(100, 40));
  if (!HasKeyboardFocus(&Wave())) GrabKeyboardFocus(&Wave());
  ASSERT_TRUE(HasKeyboardFocus(&Wave()));
  // With an empty history, the single Undo below must leave nothing to undo; a second step would
  // keep CanUndo true.
  mpSong->ClearUndoHistory();
  Stroke(XK_a, XK_Control_L);
  EXPECT_EQ(mpSample->SelectionRange(), (TRange<int>{0, kFrames}));
  Stroke(XK_r, XK_Control_L);
  const std::vector<float> reversed = ChannelData(0);
  ASSERT_EQ(reversed.size(), left.size());
  // Frame i must hold what frame size - 1 - i held. ASSERT stops at the first mismatch rather than
  // reporting each frame.
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(reversed[i], left[left.size() - 1 - i]) << i;
  EXPECT_EQ(LastStepName(), "Reverse Sample");
  Undo();
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(mpSong->CanUndo());
  Shot("reversed-then-undone");
}

// A draw-tool drag paints the left channel in one step.
TEST_F(SampleEditorKeysXvfbTest, ADrawToolDragPaintsOneStep) {
  TSampleEditorPrefs::Instance()->mDrawToolEnabled = true;
  mpSample->SetDisplayRange(TRange<int>{0, 2000});
  Settle();
  mpSong->ClearUndoHistory();
  const std::vector<uint8_t> before = Bytes();
  const std::vector<float> right = ChannelData(1);
  const int h = Wave().Height();
  // The stroke falls from near the top of the left channel's half to near its bottom, so early
  // frames become strongly positive and late ones strongly negative. Values are read five frames
  // inside the ends.
  Drag(At(60, 8), At(400, h / 2 - 8));
  const std::vector<float> left = ChannelData(0);
  const int first = Wave().FrameAtPixel(At(60, 0).mX);
  const int last = Wave().FrameAtPixel(At(400, 0).mX);
  EXPECT_GT(left[size_t(first + 5)], 12000.0f);
  EXPECT_LT(left[size_t(last - 5)], -12000.0f);
  EXPECT_EQ(ChannelData(1), right);
  EXPECT_EQ(LastStepName(), "Draw in Sample");
  Shot("drawn-stroke");
  Undo();
  EXPECT_EQ(Bytes(), before);
}

// A right click opens "Sample Editor" at the point; a moved one opens none.
TEST_F(SampleEditorKeysXvfbTest, ARightClickOpensTheEditorsMenu) {
  mpSample->SetSelectionRange(TRange<int>{1000, 9000});
  Settle();
  const auto menus = [this] { return MeterTest::OpenMenusOf(*mpWindow); };
  // Press and release lie four pixels apart, which already counts as a move.
  MoveTo(At(200, 60).mX, At(200, 60).mY);
  Button(3, true);
  Settle();
  MoveTo(At(204, 60).mX, At(204, 60).mY);
  Button(3, false);
  Settle();
  EXPECT_TRUE(menus().empty());
  Click(At(200, 60), 3);
  ASSERT_TRUE(WaitUntil([&] { return !menus().empty(); }));
  TContextMenu* menu = menus()[0];
  ASSERT_TRUE(WaitViewable(HandleOf(menu)));
  std::vector<std::string> captions;
  for (const TPtr<TMenuEntry>& entry : menu->RootLevel()->Content()->Entries()) {
    captions.push_back(Utf8(entry->mCaption));
  }
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[0], "Cut");
  EXPECT_EQ(captions.back(), "Zoom");
  ViewsXvfbTest::WindowScreenshot(*menu, "sample-editor-x11-context-menu");
}

}  // namespace velmora
