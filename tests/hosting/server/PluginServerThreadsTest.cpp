#include <gtest/gtest.h>

#include <sys/wait.h>

#include <thread>

#include "hosting/server/PluginServer.h"
#include "hosting/server/RawBridgeClient.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::TRawBridgeClient;

std::string TestPlug(const std::string& name) {
  return std::string(VELMORA_TEST_PLUG_DIR) + name + ".so";
}

// Blocks and calls of the audio role on one thread, calls of the GUI role
// on another, each setting off an event of the plug-in from the server's
// thread of that channel: every call comes back, every event reaches the
// client with its role, and the server ends cleanly (a race in it fails
// it under the thread sanitizer).
TEST(PluginServerThreadsTest, BothChannelsAreServedAtOnceAndTheirEventsKeepTheirRoles) {
  TRawBridgeClient client;
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(client.Instantiate(TestPlug("VelmoraTestPlugAutomates")));
  ASSERT_EQ(client.Reply()[kBridgeReplySuccess], 1);

  constexpr int kRounds = 60;
  int audioAnswers = 0;
  int guiAnswers = 0;
  std::thread audio([&] {
    std::vector<std::vector<float>> outputs(2);
    const std::vector<std::vector<float>> inputs(2, std::vector<float>(kBridgeMaxFrames, 0.5f));
    for (int round = 0; round < kRounds; ++round) {
      audioAnswers += client.Block(inputs, outputs, kBridgeMaxFrames) ? 1 : 0;
      audioAnswers += client.SetParameter(1, 0.25f, kThreadRoleAudio, true) ? 1 : 0;
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    guiAnswers += client.SetParameter(1, 0.75f, kThreadRoleGui, false) ? 1 : 0;
  }
  audio.join();
  EXPECT_EQ(audioAnswers, 2 * kRounds);
  EXPECT_EQ(guiAnswers, kRounds);

  ASSERT_TRUE(client.WaitForEvents(2 * kRounds));
  int fromAudio = 0;
  int fromGui = 0;
  for (const TRawBridgeClient::TEvent& event : client.Events()) {
    const int32_t role = GetBridgeValue<int32_t>(event.data(), kBridgeEventRole);
    const float value = GetBridgeValue<float>(event.data(), kBridgeEventArguments + 8);
    EXPECT_EQ(GetBridgeValue<int32_t>(event.data(), kBridgeEventType),
              kBridgeEventParameterAutomated);
    if (role == kThreadRoleAudio && value == 0.25f) {
      ++fromAudio;
    } else if (role == kThreadRoleGui && value == 0.75f) {
      ++fromGui;
    }
  }
  EXPECT_EQ(fromAudio, kRounds);
  EXPECT_EQ(fromGui, kRounds);

  EXPECT_TRUE(client.Call(kBridgeOpRelease));
  EXPECT_TRUE(client.Call(kBridgeOpQuit));
  const int status = client.WaitForEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == TPluginServer::kExitQuit) << status;
  EXPECT_TRUE(client.NoNameLeft());
}

}  // namespace

}  // namespace velmora
