/*
 * Tests the application object through the global functions by which other layers reach it. A
 * subclass records the calls to its virtual methods, so a test can tell when a posted rebuild or a
 * requested frame really ran. What those functions return depends on the application's state:
 * whether its start-up has ended, whether it is running and whether it has a document.
 */
#include "plugin_shell/framework/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/ApplicationState.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "scripting/engine/ScriptingTestSupport.h"
#include "scripting/tools/ScriptingToolHost.h"

namespace velmora {

namespace {

// Records menu builds, frames and key binding builds in one list, so their order relative to each
// other can be checked.
class TRecordingApplication : public TApplication {
 public:
  void BuildMenu() override { mCalls.push_back("menu"); }
  bool ProcessFrame() override {
    mCalls.push_back("frame");
    return true;
  }
  std::vector<std::string> mCalls;

 protected:
  void BuildKeybindings() override { mCalls.push_back("keys"); }
};

TEST(ApplicationTest, RebuildRequestsWaitAsOneCommandEach) {
  const TPtr<TRecordingApplication> application(new TRecordingApplication());
  // Before the start-up ends the commands run and rebuild nothing.
  for (const bool initialized : {false, true}) {
    application->SetInitialized(initialized);
    for (int i = 0; i < 3; ++i) {
      ScriptingToolHost().mpPostRebuildMenu();
      ScriptingToolHost().mpPostRebuildKeybindings();
    }
    EXPECT_EQ(TApplication::PendingMenuRebuilds(), 1);
    EXPECT_EQ(TApplication::PendingKeybindingRebuilds(), 1);
    // Posting alone builds nothing; the work waits until the commands are processed. In the second
    // pass this also shows that the first one rebuilt nothing.
    EXPECT_TRUE(application->mCalls.empty());
    VelmoraTest::ProcessCommands();
    EXPECT_EQ(TApplication::PendingMenuRebuilds(), 0);
    EXPECT_EQ(TApplication::PendingKeybindingRebuilds(), 0);
  }
  // All three entries come from the second pass. Six requests became two commands, yet the menu is
  // built twice, before and after the key bindings.
  EXPECT_EQ(application->mCalls, (std::vector<std::string>{"menu", "keys", "menu"}));
}

TEST(ApplicationTest, ToolsSeeTheDocumentOfARunningApplication) {
  const TPtr<TRecordingApplication> application(new TRecordingApplication());
  const TPtr<TDocumentRoot> document(new TDocumentRoot());
  application->SetDocument(document.Get());
  // Having a document isn't enough: tools get none until the application is marked as running.
  EXPECT_EQ(ScriptingToolHostDocument(), nullptr);
  application->SetRunning(true);
  EXPECT_EQ(ScriptingToolHostDocument(), document.Get());
  application->SetDocument(nullptr);
  EXPECT_EQ(ScriptingToolHostDocument(), nullptr);
}

TEST(ApplicationTest, TimersAskWhetherTheDocumentHoldsItsNotifications) {
  const TPtr<TRecordingApplication> application(new TRecordingApplication());
  EXPECT_FALSE(ApplicationDocumentHoldsNotifications());  // no document yet
  const TPtr<TDocumentRoot> document(new TDocumentRoot());
  application->SetDocument(document.Get());
  EXPECT_FALSE(ApplicationDocumentHoldsNotifications());
  {
    // The hold lasts as long as this object, so the closing brace of the block ends it.
    THoldCommandQueues hold(document.Get());
    EXPECT_TRUE(ApplicationDocumentHoldsNotifications());
  }
  EXPECT_FALSE(ApplicationDocumentHoldsNotifications());
  application->SetDocument(nullptr);
}

TEST(ApplicationTest, LowerLayersReachTheDocumentAndRunFramesThroughTheState) {
  {
    // Lives in an inner block so that the checks at the end run after the application is
    // destroyed.
    const TPtr<TRecordingApplication> application(new TRecordingApplication());
    const TPtr<TDocumentRoot> document(new TDocumentRoot());
    EXPECT_EQ(ApplicationDocument(), nullptr);
    application->SetDocument(document.Get());
    EXPECT_EQ(ApplicationDocument(), document.Get());
    // Frames run only once the start-up finished.
    EXPECT_TRUE(RunApplicationFrame());
    // The call before returned true although no frame ran, so its result doesn't tell whether one
    // did.
    EXPECT_TRUE(application->mCalls.empty());
    application->SetInitialized(true);
    EXPECT_TRUE(RunApplicationFrame());
    EXPECT_TRUE(RunApplicationFrame());
    EXPECT_EQ(application->mCalls, (std::vector<std::string>{"frame", "frame"}));
    // The document is declared after the application and so is released first; the application has
    // to let go of it before that.
    application->SetDocument(nullptr);
    // The frame rate is the preferences' while they apply it.
    EXPECT_EQ(ApplicationMaxFrameRate(), 0);
    TGraphPortPrefs* prefs = TGraphPortPrefs::Create(false);
    EXPECT_EQ(ApplicationMaxFrameRate(), 60);
    prefs->mMaxFrameRate = 25;
    EXPECT_EQ(ApplicationMaxFrameRate(), 25);
    prefs->mApplyFrameRate = false;
    EXPECT_EQ(ApplicationMaxFrameRate(), 0);
    // The preferences are a global instance that would otherwise remain for the tests that follow.
    TGraphPortPrefs::Destroy();
  }
  // Without an application the hook finds none and runs nothing.
  EXPECT_EQ(ApplicationDocument(), nullptr);
  EXPECT_TRUE(RunApplicationFrame());
}

}  // namespace

}  // namespace velmora
