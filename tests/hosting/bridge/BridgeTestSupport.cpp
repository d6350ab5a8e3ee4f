/*
 * Sets up what the bridge tests run on: a plug-in host whose server processes are replaced by
 * TFakeBridgeServer, a clock that moves only when a test sets it, and threads that take a role for
 * the length of one body. The fixture's constructor installs the overrides and its destructor
 * takes them back. Pipe numbers are recorded along the way, so that leftovers in /dev/shm can be
 * traced to the test that made them.
 */
#include "hosting/bridge/BridgeTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/threads/ThreadCommunicator.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

std::atomic<uint64_t> TBridgeTest::sNow{0};

TRoleThread::TRoleThread(int32_t instance, int role, std::function<void()> body)
    : mThread([instance, role, body = std::move(body)] {
        // The instance context comes first and outlives the registration, which is made and undone
        // on this same thread.
        TScopedInstanceContext context(instance);
        TThreadManager* pManager = TThreadManager::Instance();
        if (role == kThreadRoleNone) {
          pManager->RegisterAudioSlaveThread();
        } else if (role != kNoRole) {
          pManager->RegisterCurrentThread(TThreadRole(role));
        }
        body();
        if (role == kThreadRoleNone) {
          pManager->UnregisterAudioSlaveThread();
        } else if (role != kNoRole) {
          pManager->UnregisterCurrentThread(TThreadRole(role));
        }
      }) {}

// Input samples tell channel and frame: channel 1, frame 5 holds 205. Outputs start at -1, so an
// unwritten sample stands out. The pointers refer to the inner vectors, which must not be resized
// afterwards.
TBridgeBlock::TBridgeBlock(int inputs, int outputs, int frames)
    : mInputs(size_t(inputs), std::vector<float>(size_t(frames), 0.0f)),
      mOutputs(size_t(outputs), std::vector<float>(size_t(frames), -1.0f)) {
  for (int i = 0; i < inputs; ++i) {
    for (int n = 0; n < frames; ++n) mInputs[size_t(i)][size_t(n)] = float(100 * (i + 1) + n);
    mInputPointers.push_back(mInputs[size_t(i)].data());
  }
  for (std::vector<float>& output : mOutputs) mOutputPointers.push_back(output.data());
}

namespace {

std::mutex sPipeNumbersMutex;
std::vector<uint64_t> sPipeNumbers;

uint64_t RecordedPipeNumber() {
  static std::mt19937_64 sGenerator{std::random_device()()};
  std::lock_guard<std::mutex> lock(sPipeNumbersMutex);
  // The shift keeps the number below 2^63.
  const uint64_t number = sGenerator() >> 1;
  sPipeNumbers.push_back(number);
  return number;
}

}  // namespace

TPipeNamesLeftCheck::TPipeNamesLeftCheck()
    : mPreviousSource(SetProcessPipeNumberSource(&RecordedPipeNumber)) {}

TPipeNamesLeftCheck::~TPipeNamesLeftCheck() {
  SetProcessPipeNumberSource(mPreviousSource);
  std::vector<uint64_t> numbers;
  {
    std::lock_guard<std::mutex> lock(sPipeNumbersMutex);
    // Empties the shared list too, so the next check starts with its own numbers.
    numbers.swap(sPipeNumbers);
  }
  std::set<std::string> suffixes;
  for (const uint64_t number : numbers) suffixes.insert("-" + std::to_string(number));
  std::error_code error;
  // Only names ending in a recorded number count, so other processes don't disturb the check. If
  // the folder can't be listed, the loop doesn't run.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    const size_t dash = name.rfind('-');
    if (dash != std::string::npos && suffixes.count(name.substr(dash)) != 0) {
      ADD_FAILURE() << "left in /dev/shm: " << name;
    }
  }
}

TBridgeTest::TBridgeTest() : mFolder(CurrentTestFolder("bridge-")) {
  SetPluginHostOptionFlag(true);
  THostingOn::RemoveHostFiles();
  TAudioPluginHost::Create(false);
  mProgram = mFolder + "AudioPluginServer64";
  // An empty file is enough, since the fake never runs it.
  if (FILE* file = std::fopen(mProgram.c_str(), "wb")) std::fclose(file);
  SetBridgeServerProgramOverride(Text(mProgram));
  SetBridgeTimeouts({});
  SetNow(1000);
  SetBridgeClock(&Now);
}

TBridgeTest::~TBridgeTest() {
  // Posted commands run while the host still exists. The fake server is a member and so still
  // answers during Destroy.
  RunGuiCommands();
  TAudioPluginHost::Destroy();
  THostingOn::RemoveHostFiles();
  SetBridgeServerProgramOverride(TString());
  SetBridgeTimeouts({});
  SetBridgeClock(nullptr);
}

TPtr<TRemoteAudioPlugin> TBridgeTest::Load(int loadMode, const std::string& path) {
  TPtr<TRemoteAudioPlugin> plugin(new TRemoteAudioPlugin(kPluginArchitectureVst));
  if (!plugin->Load(Text(path), TString(), nullptr, loadMode, 48000, 256)) {
    return TPtr<TRemoteAudioPlugin>();
  }
  return plugin;
}

int TBridgeTest::LogCount(const std::string& text) const {
  const std::string log = mLog.Written();
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

void TBridgeTest::RunGuiCommands() { ProcessPendingCommands(); }

void TBridgeTest::OnAudioThread(const std::function<void()>& body) {
  // Joins before returning, so the caller can check the body's results without a lock.
  TRoleThread(mInstance.Index(), kThreadRoleAudio, body).Join();
}

bool PipeNameExists(const TString& name) {
  std::string plain = Utf8(name);
  // Without this an empty name would test the folder itself, which exists.
  if (plain.empty()) return false;
  if (plain[0] == '/') plain.erase(0, 1);
  const std::string inMemory = "/dev/shm/" + plain;
  const std::string asEvent = "/dev/shm/sem." + plain;
  return access(inMemory.c_str(), F_OK) == 0 || access(asEvent.c_str(), F_OK) == 0;
}

}  // namespace velmora::VelmoraTest
