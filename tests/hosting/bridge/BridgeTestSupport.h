#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/FoundationInstance.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/HostTestSupport.h"
#include "hosting/bridge/FakeBridgeServer.h"
#include "hosting/bridge/RemoteAudioPlugin.h"

namespace velmora::VelmoraTest {

// A thread of the instance in a role (an audio worker for
// kThreadRoleNone, no role at all for kNoRole) that runs a body and ends;
// joined when the object dies.
class TRoleThread {
 public:
  static constexpr int kNoRole = -2;
  TRoleThread(int32_t instance, int role, std::function<void()> body);
  ~TRoleThread() { Join(); }
  void Join() {
    if (mThread.joinable()) mThread.join();
  }

 private:
  std::thread mThread;
};

// Channel buffers of one block, channel after channel.
struct TBridgeBlock {
  TBridgeBlock(int inputs, int outputs, int frames);
  std::vector<std::vector<float>> mInputs;
  std::vector<std::vector<float>> mOutputs;
  std::vector<const float*> mInputPointers;
  std::vector<float*> mOutputPointers;
};

// Numbers the pipes made while it lives and checks at its end that no
// name of them is left in /dev/shm.
class TPipeNamesLeftCheck {
 public:
  TPipeNamesLeftCheck();
  ~TPipeNamesLeftCheck();
  TPipeNamesLeftCheck(const TPipeNamesLeftCheck&) = delete;
  TPipeNamesLeftCheck& operator=(const TPipeNamesLeftCheck&) = delete;

 private:
  TProcessPipeNumberSource mPreviousSource;
};

// An instance with its thread layer (the test's thread is its GUI role),
// the plug-in host, hosting on, the log and the messages recorded, a
// server program file to find and the fake server behind the client's
// process seam; the clock is the test's.
class TBridgeTest : public ::testing::Test {
 protected:
  TBridgeTest();
  ~TBridgeTest() override;

  // A client loaded on the fake server; null when loading failed.
  TPtr<TRemoteAudioPlugin> Load(int loadMode = 1, const std::string& path = "/p/Fake.so");
  int LogCount(const std::string& text) const;
  // Runs what was posted to the GUI role.
  void RunGuiCommands();
  // Runs the body on a thread in the Audio role.
  void OnAudioThread(const std::function<void()>& body);
  static void SetNow(uint64_t milliseconds) { sNow.store(milliseconds); }
  static uint64_t Now() { return sNow.load(); }

  // First: it checks after the server and every channel are gone.
  TPipeNamesLeftCheck mPipeNamesLeftCheck;
  TFreshSlotTables mFreshSlotTables;
  TFoundationInstance mInstance;
  TSystemGlobalsEnd mSystemGlobalsEnd;
  THostMessages mMessages;
  TLogCapture mLog;
  std::string mFolder;
  std::string mProgram;
  TFakeBridgeServer mServer;

 private:
  static std::atomic<uint64_t> sNow;
};

// The int32 at the offset of a record.
inline int32_t IntAt(const uint8_t* record, int offset) {
  return GetBridgeValue<int32_t>(record, offset);
}

// Whether a shared-memory object or a named event of that name exists.
bool PipeNameExists(const TString& name);

}  // namespace velmora::VelmoraTest
