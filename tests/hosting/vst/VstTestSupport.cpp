#include "hosting/vst/VstTestSupport.h"

#include <dlfcn.h>

#include <sstream>

#include "foundation/system/SystemGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "hosting/AudioPluginHost.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

std::string TestPlugPath(const std::string& name) { return std::string(VELMORA_TEST_PLUG_DIR) + name + ".so"; }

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

TVstTest::TVstTest() : mFolder(CurrentTestFolder("vst-")) {
  VstHostingModuleInit();
  SetPluginHostOptionFlag(true);
  THostingOn::RemoveHostFiles();
  TAudioPluginHost::Create(false);
}

TVstTest::~TVstTest() {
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
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    ++count;
  }
  return count;
}

TVstTest::TSystemGlobalsEnd::~TSystemGlobalsEnd() {
  if (TSystemGlobals::Instance()) {
    TSystemGlobals::Destroy();
  }
}

void TVstTest::RunGuiCommands() { ProcessPendingCommands(); }

}  // namespace velmora::VelmoraTest
