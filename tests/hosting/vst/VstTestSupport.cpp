/*
 * Sets up what the VST hosting tests run on: the hosting module and plug-in host around each test,
 * block buffers, threads with a role, and a direct handle on a test plug-in library. The fixture
 * starts the module before it creates the host and undoes both in reverse order, after running the
 * commands still pending. The library handle and a wrapper that opens the same file share one
 * loaded copy, so settings made through the control record reach the wrapper's effect.
 */
#include "hosting/vst/VstTestSupport.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <thread>

#include "foundation/system/SystemGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "hosting/AudioPluginHost.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

std::string TestPlugPath(const std::string& name) {
  return std::string(VELMORA_TEST_PLUG_DIR) + name + ".so";
}

// Each side gets at least one channel, so 0 inputs still yield one readable buffer. The pointers
// refer to this object's own vectors, which must not be resized afterwards.
TTestBlock::TTestBlock(int inputs, int outputs, int frames, float inputValue)
    : mFrames(frames),
      mInputs(size_t(std::max(inputs, 1)), std::vector<float>(size_t(frames), inputValue)),
      mOutputs(size_t(std::max(outputs, 1)), std::vector<float>(size_t(frames), 0.0f)) {
  for (std::vector<float>& input : mInputs) {
    mInputPointers.push_back(input.data());
  }
  for (std::vector<float>& output : mOutputs) {
    mOutputPointers.push_back(output.data());
  }
}

void RunOnRoleThread(int32_t instance, TThreadRole role, const std::function<void()>& body) {
  std::thread thread([&] {
    TScopedInstanceContext context(instance);
    TThreadManager* pManager = TThreadManager::Instance();
    if (role == kThreadRoleNone) {
      pManager->RegisterAudioSlaveThread();
    } else {
      pManager->RegisterCurrentThread(role);
    }
    // Runs between registering and unregistering on the same thread; the join below keeps the
    // captured references valid.
    body();
    if (role == kThreadRoleNone) {
      pManager->UnregisterAudioSlaveThread();
    } else {
      pManager->UnregisterCurrentThread(role);
    }
  });
  thread.join();
}

TTestPlugLibrary::TTestPlugLibrary(const std::string& path) {
  mpHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(mpHandle, nullptr) << dlerror();
  if (mpHandle) {
    auto getter = reinterpret_cast<TTestPlugControlGetter>(dlsym(mpHandle, kTestPlugControlSymbol));
    mpControl = getter ? getter() : nullptr;
  }
  EXPECT_NE(mpControl, nullptr);
}

TTestPlugLibrary::~TTestPlugLibrary() {
  if (mpHandle) {
    dlclose(mpHandle);
  }
}

std::vector<int32_t> TTestPlugLibrary::Opcodes() const {
  return std::vector<int32_t>(mpControl->mOpcodes, mpControl->mOpcodes + mpControl->mOpcodeCount);
}

// Correlates the signal with one rotating phasor. A sine of amplitude 0.5 at 1000 Hz over 480
// samples at 48000 fills 10 whole cycles, sums to 120, and gives 2 * 120 / 480 = 0.5.
double ToneLevel(const std::vector<float>& signal, double frequency, int rate) {
  std::complex<double> sum;
  for (size_t i = 0; i < signal.size(); ++i) {
    sum += double(signal[i]) * std::polar(1.0, -2.0 * M_PI * frequency * double(i) / rate);
  }
  return 2.0 * std::abs(sum) / double(signal.size());
}

TVstTest::TVstTest() : mFolder(CurrentTestFolder("vst-")) {
  VstHostingModuleInit();
  SetPluginHostOptionFlag(true);
  THostingOn::RemoveHostFiles();
  TAudioPluginHost::Create(false);
}

TVstTest::~TVstTest() {
  // Pending commands run while the host they may refer to still exists.
  RunGuiCommands();
  TAudioPluginHost::Destroy();
  THostingOn::RemoveHostFiles();
  VstHostingModuleExit();
}

TPtr<TVstPlug> TVstTest::Load(const std::string& path, const std::string& shellId, int sampleRate,
                              int blockSize) {
  TPtr<TVstPlug> plug(new TVstPlug());
  if (!plug->Load(Text(path), Text(shellId), nullptr, 1, sampleRate, blockSize)) {
    return TPtr<TVstPlug>();
  }
  return plug;
}

std::vector<std::string> TVstTest::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream log(mLog.Written());
  for (std::string line; std::getline(log, line);) {
    lines.push_back(line);
  }
  return lines;
}

int TVstTest::LogCount(const std::string& text) const {
  const std::string log = mLog.Written();
  int count = 0;
  // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    ++count;
  }
  return count;
}

void TVstTest::RunGuiCommands() { ProcessPendingCommands(); }

}  // namespace velmora::VelmoraTest
