/*
 * Checks the replaceable hooks through which automation supplies a state view and hears of
 * parameter gestures and device calls. The slots hold for the whole process: a test fills them
 * with functions that write into a THookLog, calls the forwarding functions and compares what
 * arrived. The first test relies on empty slots, so the one that fills them has to clear them
 * before it ends.
 */
#include "editors/envelopes_presets/AutomationHooks.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/threads/ThreadRole.h"

namespace velmora {

namespace {

// What the test hooks saw.
struct THookLog {
  std::vector<std::vector<TFilterDeviceParameter*>> mGestures;
  // Both hooks append here, so the list also shows the order of calls across them.
  std::vector<uint8_t> mFlags;
  std::vector<void*> mDeviceCalls;
};

// Adds nothing to TView; its type alone lets a dynamic_cast tell a created indicator from the
// plain fallback view.
class TIndicatorView : public TView {};

TPtr<TView> MakeIndicator(TFilterDeviceParameter* /*parameter*/) {
  return TPtr<TView>(new TIndicatorView());
}

void LogGesture(void* context, const TParameterList& parameters, uint8_t flag) {
  auto* log = static_cast<THookLog*>(context);
  log->mGestures.emplace_back(parameters.begin(), parameters.end());
  log->mFlags.push_back(flag);
}

// Returns `extra` unchanged, so one comparison shows that the argument went in and the answer came
// back.
void* AnswerDeviceView(void* context, TDocumentNode* device, uint8_t flag, void* extra) {
  auto* log = static_cast<THookLog*>(context);
  log->mDeviceCalls.push_back(device);
  log->mFlags.push_back(flag);
  return extra;
}

TEST(AutomationHooks, EmptySlotsGiveAPlainViewAndForwardNothing) {
  TScopedThreadRole gui(kThreadRoleGui);
  const TPtr<TView> plain = NewAutomationStateView(nullptr);
  ASSERT_TRUE(plain);
  EXPECT_EQ(dynamic_cast<TIndicatorView*>(plain.Get()), nullptr);
  plain->SetSize(14, 14);
  EXPECT_EQ(plain->Size(), (TSurfaceSize{14, 14}));
  // Without hooks: no effect, no answer.
  auto* parameter = reinterpret_cast<TFilterDeviceParameter*>(0x10);
  NotifyParameterGesture(parameter, true);
  EXPECT_EQ(CallDeviceViewHook(nullptr, true, parameter), nullptr);
}

TEST(AutomationHooks, FilledSlotsMakeTheIndicatorAndForwardGesturesAndDeviceCalls) {
  TScopedThreadRole gui(kThreadRoleGui);
  THookLog log;
  RegisterAutomationStateViewCreator(&MakeIndicator);
  SetParameterGestureHook(&LogGesture, &log);
  SetDeviceViewHook(&AnswerDeviceView, &log);
  const TPtr<TView> indicator = NewAutomationStateView(nullptr);
  EXPECT_NE(dynamic_cast<TIndicatorView*>(indicator.Get()), nullptr);

  // Made-up addresses: they are compared and passed on but never dereferenced, so no real
  // parameters are needed.
  auto* first = reinterpret_cast<TFilterDeviceParameter*>(0x10);
  auto* second = reinterpret_cast<TFilterDeviceParameter*>(0x20);
  NotifyParameterGesture(first, true);
  NotifyParameterGesture(first, false);
  TParameterList both;
  both.Append(first);
  both.Append(second);
  CallParameterGestureHook(both, true);
  using TParameters = std::vector<TFilterDeviceParameter*>;
  // The single-parameter calls arrive as lists of one.
  EXPECT_EQ(log.mGestures, (std::vector<TParameters>{{first}, {first}, {first, second}}));
  auto* device = reinterpret_cast<TDocumentNode*>(0x30);
  int extra = 0;
  EXPECT_EQ(CallDeviceViewHook(device, true, &extra), &extra);
  EXPECT_EQ(log.mDeviceCalls, (std::vector<void*>{device}));
  // Two gestures with true and false, the list with true, then the device call with true.
  EXPECT_EQ(log.mFlags, (std::vector<uint8_t>{1, 0, 1, 1}));

  // Cleared again for the other tests of the process.
  RegisterAutomationStateViewCreator(nullptr);
  SetParameterGestureHook(nullptr, nullptr);
  SetDeviceViewHook(nullptr, nullptr);
  EXPECT_EQ(CallDeviceViewHook(device, true, &extra), nullptr);
  EXPECT_EQ(dynamic_cast<TIndicatorView*>(NewAutomationStateView(nullptr).Get()), nullptr);
}

}  // namespace

}  // namespace velmora
