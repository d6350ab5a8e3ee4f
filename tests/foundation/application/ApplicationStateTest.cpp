#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/ApplicationState.h"

namespace velmora {

namespace {

// Writes down the events it hears and answers as told; may drop another
// listener while it hears one.
class TRecordingListener : public TApplicationEventListener {
 public:
  TRecordingListener(std::vector<std::string>& log, const char* name, bool answer)
      : mLog(log), mName(name), mAnswer(answer) {}

  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    const char* kind = dynamic_cast<const TGuiIdleEvent*>(&event) ? "idle" : "frame";
    mLog.push_back(mName + " " + kind);
    if (mpDropWhenHeard) {
      delete mpDropWhenHeard;
      mpDropWhenHeard = nullptr;
    }
    return mAnswer;
  }

  std::vector<std::string>& mLog;
  std::string mName;
  bool mAnswer;
  TRecordingListener* mpDropWhenHeard = nullptr;
};

// A plug-in instance of its own with its application state.
class ApplicationStateTest : public testing::Test {
 protected:
  ApplicationStateTest() : mIndex(CreateInstanceGlobals()), mContext(mIndex) { TApplicationState::Create(false); }
  ~ApplicationStateTest() override {
    TApplicationState::Destroy();
    DestroyInstanceGlobals(mIndex);
  }

  const int32_t mIndex;
  TScopedInstanceContext mContext;
  std::vector<std::string> mLog;
};

TEST_F(ApplicationStateTest, StartStateIsPerInstanceAndFalseUntilSet) {
  EXPECT_FALSE(ApplicationIsInitialized());
  TApplicationState::Instance()->SetInitialized(true);
  EXPECT_TRUE(ApplicationIsInitialized());
  const int32_t other = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(other);
    EXPECT_FALSE(ApplicationIsInitialized());  // no state there at all
  }
  DestroyInstanceGlobals(other);
}

TEST_F(ApplicationStateTest, ListenersHearEventsInOrderUntilOneAnswersFalse) {
  TRecordingListener first(mLog, "first", true);
  TRecordingListener second(mLog, "second", false);
  TRecordingListener third(mLog, "third", true);
  EXPECT_EQ(TApplicationState::Instance()->ListenerCount(), 3);
  TApplicationState::Instance()->Dispatch(TGuiIdleEvent());
  EXPECT_EQ(mLog, (std::vector<std::string>{"first idle", "second idle"}));
}

TEST_F(ApplicationStateTest, ListenerDroppedDuringAnEventIsSkippedAndUnregistered) {
  TRecordingListener first(mLog, "first", true);
  auto* second = new TRecordingListener(mLog, "second", true);
  TRecordingListener third(mLog, "third", true);
  first.mpDropWhenHeard = second;
  TApplicationState::Instance()->Dispatch(TBeginOfNewFrameEvent());
  EXPECT_EQ(mLog, (std::vector<std::string>{"first frame", "third frame"}));
  EXPECT_EQ(TApplicationState::Instance()->ListenerCount(), 2);
}

TEST_F(ApplicationStateTest, ListenersOutliveTheStateSafely) {
  auto* late = new TRecordingListener(mLog, "late", true);
  TApplicationState::Destroy();
  delete late;  // finds no state to leave
  TApplicationState::Create(false);
  // Made without a state: hears nothing, leaves nothing behind.
  TApplicationState::Destroy();
  TRecordingListener orphan(mLog, "orphan", true);
  TApplicationState::Create(false);
  TApplicationState::Instance()->Dispatch(TGuiIdleEvent());
  EXPECT_TRUE(mLog.empty());
}

}  // namespace
}  // namespace velmora
