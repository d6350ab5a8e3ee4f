#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hosting/bridge/BridgeTestSupport.h"
#include "hosting/bridge/RemoteAudioPluginEditor.h"
#include "hosting/support/EditorGuiStandIn.h"

namespace velmora {

namespace {

using VelmoraTest::IntAt;
using VelmoraTest::TBridgeTest;
using VelmoraTest::TFakeBridgeServer;
using VelmoraTest::TListBangCount;
using TRequest = TFakeBridgeServer::TRequest;

constexpr int32_t kServerWindow = 0x05a00001;
constexpr unsigned long kServerHandle = kServerWindow;
// A parent handle whose upper half is not empty, to see both halves.
const uintptr_t kParent = (uintptr_t(3) << 32) | 0x00400005u;

// A plug-in with its own editor loaded on the fake server, which opens and
// closes its window when asked and reports it as a server does, within
// the call.
class RemoteAudioPluginEditorTest : public TBridgeTest {
 protected:
  RemoteAudioPluginEditorTest() {
    mServer.mPlugin.mOwnEditor = true;
    mServer.mHandlers[kBridgeOpOpenEditor] = [this](const TRequest&, uint8_t*) {
      return mServer.SendEvent(kBridgeEventEditorOpened, kThreadRoleGui, kServerWindow);
    };
    mServer.mHandlers[kBridgeOpEditorPosition] = [](const TRequest&, uint8_t* record) {
      PutBridgeValue<int32_t>(record, kBridgeArg0, 40);
      PutBridgeValue<int32_t>(record, kBridgeArg1, 50);
      return true;
    };
    mServer.mHandlers[kBridgeOpCloseEditor] = [this](const TRequest&, uint8_t*) {
      return mServer.SendEvent(kBridgeEventEditorClosed, kThreadRoleGui, 40, 50);
    };
    mPlugin = Load();
  }
  ~RemoteAudioPluginEditorTest() override {
    if (mPlugin) {
      mPlugin->Unload();
    }
    mPlugin = TPtr<TRemoteAudioPlugin>();
    RunGuiCommands();
  }

  TRemoteAudioPluginEditor& Editor() {
    return *dynamic_cast<TRemoteAudioPluginEditor*>(mPlugin->Editor());
  }
  void Open() { Editor().OpenEditor(mPosition, reinterpret_cast<void*>(kParent)); }
  // The codes the server got since the load.
  std::vector<int32_t> CodesSince(size_t first) const {
    const std::vector<int32_t> codes = mServer.Codes();
    return std::vector<int32_t>(codes.begin() + long(std::min(first, codes.size())), codes.end());
  }
  int Count(int32_t code) const {
    const std::vector<int32_t> codes = mServer.Codes();
    return int(std::count(codes.begin(), codes.end(), code));
  }

  VelmoraTest::TEditorGuiStandIn mGui;
  TPluginWindowPositionObservable mPosition;
  TPtr<TRemoteAudioPlugin> mPlugin;
};

TEST_F(RemoteAudioPluginEditorTest, EachLoadGetsTheEditorItsServerReports) {
  ASSERT_TRUE(mPlugin);
  EXPECT_NE(dynamic_cast<TRemoteAudioPluginEditor*>(mPlugin->Editor()), nullptr);
  EXPECT_EQ(mPlugin->Editor()->Plugin(), mPlugin.Get());
  mPlugin->Unload();
  EXPECT_EQ(mPlugin->Editor(), nullptr);

  mServer.mPlugin.mOwnEditor = false;
  const TPtr<TRemoteAudioPlugin> generic = Load();
  ASSERT_TRUE(generic);
  EXPECT_NE(dynamic_cast<TGenericAudioPluginEditor*>(generic->Editor()), nullptr);
  // Loaded only to be described: no editor at all.
  mServer.mPlugin.mOwnEditor = true;
  const TPtr<TRemoteAudioPlugin> described = Load(0);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->Editor(), nullptr);
}

TEST_F(RemoteAudioPluginEditorTest, OpeningSendsParentPositionAndAccessAndIsOpenOnReturn) {
  ASSERT_TRUE(mPlugin);
  const struct {
    TPluginWindowPosition mStored;
    bool mAccess;
    std::vector<int32_t> mCodes;
  } rows[] = {
      {{300, 200},
       false,
       {kBridgeOpOpenEditor, kBridgeOpMoveEditor, kBridgeOpEditorKeyboardAccess}},
      // None stored: the server places the window itself.
      {{-1, -1}, true, {kBridgeOpOpenEditor, kBridgeOpEditorKeyboardAccess}},
  };
  for (const auto& row : rows) {
    mGui.mKeyboardAccess.SetValue(row.mAccess);
    mPosition.SetValue(row.mStored);
    const TListBangCount changes(Editor().OpenedOrClosedObservable());
    const size_t before = mServer.Codes().size();
    Open();
    EXPECT_EQ(CodesSince(before), row.mCodes);
    const TRequest openRequest = mServer.Last(kBridgeOpOpenEditor);
    const uint8_t* open = openRequest.Record();
    EXPECT_EQ(IntAt(open, kBridgeCallRole), kThreadRoleGui);
    EXPECT_EQ(uint32_t(IntAt(open, 8)), 0x00400005u);  // low half first
    EXPECT_EQ(IntAt(open, 12), 3);
    EXPECT_EQ(IntAt(open, 16), 0);
    if (row.mStored.mX >= 0) {
      const TRequest move = mServer.Last(kBridgeOpMoveEditor);
      EXPECT_EQ(IntAt(move.Record(), 8), 300);
      EXPECT_EQ(IntAt(move.Record(), 12), 200);
    }
    EXPECT_EQ(mServer.Last(kBridgeOpEditorKeyboardAccess).Record()[8], row.mAccess ? 1 : 0);
    // The server's report ran inside the call: open before the caller goes on.
    EXPECT_TRUE(Editor().IsOpen());
    EXPECT_EQ(Editor().WindowHandle(), reinterpret_cast<void*>(intptr_t(kServerWindow)));
    EXPECT_EQ(changes.mCount, 1);
    // Registered for the application's keys only while access is off.
    EXPECT_EQ(Editor().KeyboardWindow(), row.mAccess ? 0u : kServerHandle);
    EXPECT_EQ(mGui.mKeyboardWindows, row.mAccess ? std::vector<unsigned long>{}
                                                 : std::vector<unsigned long>{kServerHandle});
    // Opening again asks the server nothing.
    const size_t asked = mServer.Codes().size();
    Open();
    EXPECT_EQ(mServer.Codes().size(), asked);

    Editor().CloseEditor();
    EXPECT_FALSE(Editor().IsOpen());
    EXPECT_EQ(Editor().WindowHandle(), nullptr);
    EXPECT_TRUE(mGui.mKeyboardWindows.empty());
    EXPECT_EQ(changes.mCount, 2);
    // The window's place as the server tells it is stored.
    EXPECT_EQ(mPosition.Value(), (TPluginWindowPosition{40, 50}));
    const std::vector<int32_t> codes = mServer.Codes();
    EXPECT_EQ(std::vector<int32_t>(codes.end() - 2, codes.end()),
              (std::vector<int32_t>{kBridgeOpEditorPosition, kBridgeOpCloseEditor}));
  }
}

TEST_F(RemoteAudioPluginEditorTest, AServerThatNeverReportsLeavesTheEditorClosed) {
  ASSERT_TRUE(mPlugin);
  mServer.mHandlers[kBridgeOpOpenEditor] = [](const TRequest&, uint8_t*) { return true; };
  const TListBangCount changes(Editor().OpenedOrClosedObservable());
  Open();
  EXPECT_FALSE(Editor().IsOpen());
  EXPECT_EQ(changes.mCount, 1);
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
}

TEST_F(RemoteAudioPluginEditorTest, AServerThatDiedWithTheWindowOpenLeavesTheStoredPlace) {
  ASSERT_TRUE(mPlugin);
  mPosition.SetValue({300, 200});
  Open();
  ASSERT_TRUE(Editor().IsOpen());
  Editor().SetWindowPosition({310, 220});
  mServer.Die();
  Editor().CloseEditor();
  EXPECT_FALSE(Editor().IsOpen());
  // Where the window was last known to be, not "none".
  EXPECT_EQ(mPosition.Value(), (TPluginWindowPosition{310, 220}));
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
}

// A server that dies takes its window along, while the editor is left
// open: the editor closes where the window was last seen, its observers
// hear it once and its keyboard entry goes.
TEST_F(RemoteAudioPluginEditorTest, AServerDyingUnderAnOpenEditorClosesIt) {
  ASSERT_TRUE(mPlugin);
  mGui.mKeyboardAccess.SetValue(false);
  mPosition.SetValue({300, 200});
  Open();
  ASSERT_TRUE(Editor().IsOpen());
  ASSERT_EQ(mGui.mKeyboardWindows, std::vector<unsigned long>{kServerHandle});
  const TListBangCount changes(Editor().OpenedOrClosedObservable());
  mServer.Die();
  // The next call finds the server gone.
  EXPECT_EQ(mPlugin->GetParameterValue(0), 0.0f);
  RunGuiCommands();
  EXPECT_FALSE(Editor().IsOpen());
  EXPECT_EQ(Editor().WindowHandle(), nullptr);
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
  EXPECT_EQ(changes.mCount, 1);
  EXPECT_EQ(mPosition.Value(), (TPluginWindowPosition{300, 200}));
  EXPECT_EQ(mMessages.Count("crashed, or is no longer responding"), 1);
}

TEST_F(RemoteAudioPluginEditorTest, TheServerClosingItsWindowClosesTheEditorAtItsPlace) {
  ASSERT_TRUE(mPlugin);
  Open();
  ASSERT_TRUE(Editor().IsOpen());
  const TListBangCount changes(Editor().OpenedOrClosedObservable());
  // The user closed the server's window: the report comes outside a call.
  EXPECT_TRUE(mServer.SendEvent(kBridgeEventEditorClosed, -1, 70, 80));
  EXPECT_TRUE(Editor().IsOpen());
  RunGuiCommands();
  EXPECT_FALSE(Editor().IsOpen());
  EXPECT_EQ(changes.mCount, 1);
  EXPECT_EQ(mPosition.Value(), (TPluginWindowPosition{70, 80}));
  EXPECT_EQ(Editor().WindowHandle(), nullptr);
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
  // Closing again asks the server nothing.
  const int closes = Count(kBridgeOpCloseEditor);
  Editor().CloseEditor();
  EXPECT_EQ(Count(kBridgeOpCloseEditor), closes);
}

TEST_F(RemoteAudioPluginEditorTest, KeyboardAccessFollowsThePreferenceBothWays) {
  ASSERT_TRUE(mPlugin);
  Open();
  ASSERT_EQ(mGui.mKeyboardWindows, std::vector<unsigned long>{kServerHandle});
  // Switched on here: the server hears it, the keys go to the plug-in.
  const int passed = Count(kBridgeOpEditorKeyboardAccess);
  mGui.mKeyboardAccess.SetValue(true);
  EXPECT_EQ(Count(kBridgeOpEditorKeyboardAccess), passed + 1);
  EXPECT_EQ(mServer.Last(kBridgeOpEditorKeyboardAccess).Record()[8], 1);
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
  // Switched off in the server's window: the preference follows, and the
  // server, which knows it, is not told again.
  EXPECT_TRUE(mServer.SendEvent(kBridgeEventEditorKeyboardAccess, -1, 0));
  RunGuiCommands();
  EXPECT_FALSE(mGui.mKeyboardAccess.Value());
  EXPECT_EQ(Count(kBridgeOpEditorKeyboardAccess), passed + 1);
  EXPECT_EQ(mGui.mKeyboardWindows, std::vector<unsigned long>{kServerHandle});
  // A change while closed still reaches the server for the next window.
  Editor().CloseEditor();
  mGui.mKeyboardAccess.SetValue(true);
  EXPECT_EQ(Count(kBridgeOpEditorKeyboardAccess), passed + 2);
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
}

TEST_F(RemoteAudioPluginEditorTest, ClicksAndMovesCrossAndReleaseClosesTheWindow) {
  ASSERT_TRUE(mPlugin);
  Open();
  const TListBangCount clicks(mPlugin->EditorClickedObservable());
  EXPECT_TRUE(mServer.SendEvent(kBridgeEventEditorClicked, -1));
  RunGuiCommands();
  EXPECT_EQ(clicks.mCount, 1);

  Editor().SetWindowPosition({12, 34});
  const TRequest move = mServer.Last(kBridgeOpMoveEditor);
  EXPECT_EQ(IntAt(move.Record(), 8), 12);
  EXPECT_EQ(IntAt(move.Record(), 12), 34);
  EXPECT_EQ(Editor().WindowPosition(), (TPluginWindowPosition{40, 50}));
  EXPECT_EQ(Editor().WindowSize(), TPluginEditorSize());

  // Releasing the plug-in closes its window first, then the plug-in.
  const size_t before = mServer.Codes().size();
  mPlugin->Unload();
  const std::vector<int32_t> codes = CodesSince(before);
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], kBridgeOpEditorPosition);
  EXPECT_EQ(codes[1], kBridgeOpCloseEditor);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kBridgeOpRelease), 1);
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
  EXPECT_EQ(mPosition.Value(), (TPluginWindowPosition{40, 50}));
}

TEST_F(RemoteAudioPluginEditorTest, IdleIsPacedFasterWhileTheWindowIsOpen) {
  ASSERT_TRUE(mPlugin);
  Open();
  const struct {
    uint64_t mAt;
    int mCalls;
  } steps[] = {{5000, 1}, {5019, 1}, {5020, 2}, {5039, 2}, {5040, 3}};
  const int before = Count(kBridgeOpIdle);
  for (const auto& step : steps) {
    SetNow(step.mAt);
    mPlugin->Idle();
    EXPECT_EQ(Count(kBridgeOpIdle) - before, step.mCalls) << step.mAt;
  }
}

}  // namespace
}  // namespace velmora
