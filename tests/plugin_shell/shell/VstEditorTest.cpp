/*
 * Drives the plug-in's editor through the opcodes a host sends and checks what the host, the GUI
 * and the log get back. Most tests share the fixture, whose fake clock moves only when a test
 * moves it, so the number of frames drawn can be worked out exactly. Opening comes first where a
 * test needs a window, its glue or frames; the fixture closes an editor left open. Two tests do
 * without the fixture, one for an instance without a GUI and one for recognizing a host by its
 * executable's name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHost.h"
#include "FakePluginParts.h"
#include "VstEditorFixture.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstEditor.h"
#include "support/LogLines.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using namespace vst;
using EditorTest::TEditorFixture;

// Without a display the editor's window has no native window; the glue
// and the frames run all the same.
class VstEditorTest : public ::testing::Test, public TEditorFixture {};

// Makes its own instance, because the fixture always asks the fake parts for a GUI. The editor
// opcodes must answer 0 and leave the host's rect pointer as it was.
TEST(VstEditorWithoutGuiTest, AnInstanceWithoutGuiOffersNoEditor) {
  gFakeParts = TFakePluginParts();
  TEffect* effect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->mFlags & kFlagHasEditor, 0);
  EXPECT_EQ(TVstPluginShell::FromEffect(effect)->Editor(), nullptr);
  TEditorRect* rect = nullptr;
  int host = 1;
  EXPECT_EQ(effect->mDispatcher(effect, kEffEditGetRect, 0, 0, &rect, 0.0f), 0);
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(effect->mDispatcher(effect, kEffEditOpen, 0, 0, &host, 0.0f), 0);
  // No fixture destructor stands behind this test, so it closes the instance itself.
  effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f);
}

TEST_F(VstEditorTest, TheRectIsTheGuisSizeAndBadOpensAndClosesAreLogged) {
  EXPECT_NE(mpEffect->mFlags & kFlagHasEditor, 0);
  TEditorRect* rect = nullptr;
  // The size is available before any open, so a host can prepare its window first.
  EXPECT_EQ(Dispatch(kEffEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->mTop, 0);
  EXPECT_EQ(rect->mLeft, 0);
  EXPECT_EQ(rect->mBottom, TFakeGui::kHeight);
  EXPECT_EQ(rect->mRight, TFakeGui::kWidth);

  const size_t logStart = VelmoraTest::LogSize();
  // Without a parent window the open is refused before the GUI is shown in anything, hence the
  // zero count below. The close that follows finds nothing open and only logs.
  EXPECT_EQ(Dispatch(kEffEditOpen, 0, 0, nullptr), 0);
  Dispatch(kEffEditClose);
  EXPECT_FALSE(Editor()->IsOpen());
  EXPECT_EQ(mpGui->mWindowsShownIn, 0);
  EXPECT_EQ(VelmoraTest::LogLinesSince(logStart),
            (std::vector<std::string>{
                "VST Shell: Host provides no valid window parent ptr for editor",
                "VST Shell: Host requests closing editor, but the open is not open"}));
}

// The host measures the editor in device pixels: at 200 % twice the
// GUI's logical size, both asked and told.
TEST_F(VstEditorTest, AtTwoHundredPercentTheHostGetsDevicePixels) {
  const TScopedUiScale scale(2);
  TEditorRect* rect = nullptr;
  EXPECT_EQ(Dispatch(kEffEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->mBottom, 2 * TFakeGui::kHeight);
  EXPECT_EQ(rect->mRight, 2 * TFakeGui::kWidth);
  // The shell takes logical units here: 300 x 200 at scale 2 reaches the host as 600 x 400.
  EXPECT_TRUE(mpShell->ResizeEditor(300, 200));
  EXPECT_EQ(gHost.mSizeWindow[0], 600);
  EXPECT_EQ(gHost.mSizeWindow[1], 400);
}

TEST_F(VstEditorTest, ASecondOpenClosesAndReopens) {
  int hostWindow = 1;
  const size_t logStart = VelmoraTest::LogSize();
  ASSERT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
  TWindow* first = Editor()->Window();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->WindowKind(), kFrameWindowKind);
  EXPECT_EQ(mpGui->mpWindow, first);
  EXPECT_EQ(Editor()->SystemWindow(), &hostWindow);
  ASSERT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
  EXPECT_TRUE(Editor()->IsOpen());
  // One showing for each open. The log below has the matching order: open, notice, close, open,
  // and the final close from the host.
  EXPECT_EQ(mpGui->mWindowsShownIn, 2);
  Dispatch(kEffEditClose);
  EXPECT_EQ(Editor()->Window(), nullptr);
  EXPECT_EQ(Editor()->SystemWindow(), nullptr);
  EXPECT_EQ(mpGui->mpWindow, nullptr);
  EXPECT_EQ(VelmoraTest::LogLinesSince(logStart),
            (std::vector<std::string>{"VST Shell: Open plugin editor...",
                                      "VST Shell: Host requests opening editor, but the editor is "
                                      "already open. Closing and reopening...",
                                      "VST Shell: Closing plugin editor...",
                                      "VST Shell: Open plugin editor...",
                                      "VST Shell: Closing plugin editor..."}));
}

// A failed open must undo its window, glue and parent pointer, and tell the user why, so that a
// later open can start afresh.
TEST_F(VstEditorTest, AGuiThatCannotBeShownLeavesTheEditorClosedWithAnError) {
  mpGui->mRefusesWindow = true;
  int hostWindow = 1;
  EXPECT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 0);
  EXPECT_FALSE(Editor()->IsOpen());
  EXPECT_EQ(Editor()->Window(), nullptr);
  EXPECT_EQ(Editor()->Glue(), nullptr);
  EXPECT_EQ(Editor()->SystemWindow(), nullptr);
  EXPECT_EQ(mMessages,
            (std::vector<std::string>{"2 Failed to initialize the plugin GUI: 'no skin'"}));
  // The same instance opens normally once the GUI accepts a window, which shows that the failure
  // left nothing behind.
  mpGui->mRefusesWindow = false;
  EXPECT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
}

// At 50 fps a frame lasts 20 ms, so a call draws once 10 ms have passed since the last drawn
// frame. Calls 6 ms apart draw at 0, 12, 24 and 36 ms, 4 frames in 8 calls; calls 3 ms apart draw
// at 0 and 12 ms, 2 frames. At 60 fps the limit falls between 8 and 9 ms.
TEST_F(VstEditorTest, FramesRunAtMostOncePerHalfFrameInterval) {
  struct TCase {
    const char* mName;
    int mFrameRate;  // 0: no limit
    uint64_t mApartMs;
    int mCalls;
    int mFrames;
  };
  const TCase cases[] = {
      {"50 fps, 6 ms apart: every other call", 50, 6, 8, 4},
      {"50 fps, 3 ms apart: every fourth call", 50, 3, 8, 2},
      {"50 fps, 10 ms apart: every call", 50, 10, 8, 8},
      {"60 fps, 9 ms apart: every call", 60, 9, 8, 8},
      {"60 fps, 8 ms apart: every other call", 60, 8, 8, 4},
      {"no limit, 1 ms apart: every call", 0, 1, 8, 8},
  };
  int hostWindow = 1;
  ASSERT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    SetFrameRate(c.mFrameRate);
    mClock.mNow += 1000;  // a long pause first: the next call draws
    // The cases share one open editor and its running counter, so each one compares against its
    // own start.
    const int before = mpFrames->mBegins;
    for (int call = 0; call < c.mCalls; ++call) {
      Dispatch(kEffEditIdle);
      mClock.mNow += c.mApartMs;
    }
    EXPECT_EQ(mpFrames->mBegins - before, c.mFrames);
  }
}

TEST_F(VstEditorTest, EveryTenthFramePostsAnIdleEventAndSkippedCallsServeCommands) {
  int hostWindow = 1;
  ASSERT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
  SetFrameRate(50);
  mClock.mNow += 1000;
  for (int frame = 1; frame <= 21; ++frame) {
    Dispatch(kEffEditIdle);
    mClock.mNow += 20;
  }
  // Posted: the 10th frame's reaches the listeners in the 11th.
  EXPECT_EQ(mpFrames->mBegins, 21);
  EXPECT_EQ(mpFrames->mIdles, 2);
  // The end event also arrives a frame late: the 21st frame's is still queued.
  EXPECT_EQ(mpFrames->mEnds, 20);
  // Too early for a frame: the commands run, nothing is drawn.
  mClock.mNow -= 15;
  // The loop left the clock 20 ms after the last frame; less 15 that makes 5 ms, under the 10 ms
  // needed at 50 fps.
  PostNoteCommand();
  Dispatch(kEffEditIdle);
  EXPECT_EQ(mNotes, 1);
  EXPECT_EQ(mpFrames->mBegins, 21);
  // The shell's timer draws the open editor's frames, and serves the
  // commands of a closed one.
  mClock.mNow += 20;
  // Called directly in place of a timer tick, now 25 ms after the last frame, so a frame is due.
  mpShell->OnGuiTimer();
  EXPECT_EQ(mpFrames->mBegins, 22);
  Dispatch(kEffEditClose);
  PostNoteCommand();
  mClock.mNow += 20;
  mpShell->OnGuiTimer();
  EXPECT_EQ(mNotes, 2);
  EXPECT_EQ(mpFrames->mBegins, 22);
}

// The answer to a key opcode tells the host whether the GUI takes the key: 0 while the editor is
// closed or the GUI wants none, 1 once it does. The glue's focus flag follows the same wish.
TEST_F(VstEditorTest, TheGuisKeyboardWishReachesTheHostAndTheGlue) {
  int hostWindow = 1;
  EXPECT_EQ(Dispatch(kEffEditKeyDown), 0);
  ASSERT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
  EXPECT_FALSE(Editor()->Glue()->GuiOwnsFocus());
  SetWantsKeys(true);
  EXPECT_TRUE(Editor()->Glue()->GuiOwnsFocus());
  EXPECT_EQ(Dispatch(kEffEditKeyDown), 1);
  EXPECT_EQ(Dispatch(kEffEditKeyUp), 1);
  Dispatch(kEffEditClose);
  SetWantsKeys(false);  // closed: nothing to tell
  EXPECT_EQ(Dispatch(kEffEditKeyUp), 0);
  // A new glue starts with the GUI's wish.
  SetWantsKeys(true);
  ASSERT_EQ(Dispatch(kEffEditOpen, 0, 0, &hostWindow), 1);
  EXPECT_TRUE(Editor()->Glue()->GuiOwnsFocus());
}

// The match takes the file name after the last slash and asks, ignoring case, whether it begins
// with "sonar". A folder of that name, the word later in the file name, a shorter name or an empty
// path does not count.
TEST(VstEditorHostTest, TheSonarWorkaroundFollowsTheExecutablesName) {
  struct TCase {
    const char16_t* mPath;
    bool mIsSonar;
  };
  const TCase cases[] = {
      {u"/opt/host/SONAR.exe", true},
      {u"/opt/host/sonarPlatinum", true},
      {u"SoNaR X3", true},
      {u"/opt/SONAR/host", false},
      {u"/opt/host/MySONAR", false},
      {u"/opt/host/SONA", false},
      {u"", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(VelmoraTest::Utf8(TString(c.mPath)));
    EXPECT_EQ(TVstPluginShell::TVstEditor::IsSonarExecutable(TString(c.mPath)), c.mIsSonar);
  }
  EXPECT_FALSE(TVstPluginShell::TVstEditor::IsHostSonar());  // the test program
}

}  // namespace

}  // namespace velmora
