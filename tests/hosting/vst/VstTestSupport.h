#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/threads/FoundationInstance.h"
#include "hosting/HostTestSupport.h"
#include "hosting/vst/VstHost.h"
#include "hosting/vst/VstPlug.h"
#include "hosting/vst/plugs/TestPlugControl.h"

namespace velmora::VelmoraTest {

// The path of one of the tests' plug-in libraries ("VelmoraTestPlug").
std::string TestPlugPath(const std::string& name);

// Holds a test plug-in library loaded while it lives, so that its control
// record can be set before a wrapper opens it; it starts as built.
class TTestPlugLibrary {
 public:
  explicit TTestPlugLibrary(const std::string& path);
  ~TTestPlugLibrary();
  TTestPlugLibrary(const TTestPlugLibrary&) = delete;
  TTestPlugLibrary& operator=(const TTestPlugLibrary&) = delete;

  TTestPlugControl& Control() { return *mpControl; }
  // The dispatcher opcodes every effect of the library received, in order.
  std::vector<int32_t> Opcodes() const;

 private:
  void* mpHandle = nullptr;
  TTestPlugControl* mpControl = nullptr;
};

// Channel buffers of one block, bus after bus.
struct TTestBlock {
  TTestBlock(int inputs, int outputs, int frames, float inputValue = 0.0f);
  const float* const* Inputs() const { return mInputPointers.data(); }
  float* const* Outputs() { return mOutputPointers.data(); }

  int mFrames;
  std::vector<std::vector<float>> mInputs;
  std::vector<std::vector<float>> mOutputs;
  std::vector<const float*> mInputPointers;
  std::vector<float*> mOutputPointers;
};

// The Debian plug-ins the tests host.
inline const std::string kLimiterPlugin = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";
inline const std::string kLspCorePlugin = "/usr/lib/vst/lsp-plugins/lsp-plugins-vst2-1.2.5.so";
inline const std::string kEqualizerPlugin = "/usr/lib/vst/3BandEQ-vst.so";
inline const std::string kNekobiPlugin = "/usr/lib/vst/Nekobi-vst.so";

// The level of one frequency in a signal at the rate, as the amplitude of
// its sine.
double ToneLevel(const std::vector<float>& signal, double frequency, int rate);

// Runs body on a new thread of the instance with the role (an audio
// worker for kThreadRoleNone).
void RunOnRoleThread(int32_t instance, TThreadRole role, const std::function<void()>& body);

// The test plug-in's own record behind a wrapper's effect.
inline TTestPlugEffect& TestEffectOf(const TVstPlug& plug) {
  return *reinterpret_cast<TTestPlugEffect*>(plug.Effect());
}

// An instance with its thread layer (the test's thread is its GUI role),
// the plug-in host with the VST host, hosting on, the log and the boxes
// recorded.
class TVstTest : public ::testing::Test {
 protected:
  TVstTest();
  ~TVstTest() override;

  // A wrapper opened on the library; null when loading failed.
  TPtr<TVstPlug> Load(const std::string& path, const std::string& shellId = "",
                      int sampleRate = 48000, int blockSize = 256);
  // The log's lines after the first one that contains `from`.
  std::vector<std::string> LogLines() const;
  int LogCount(const std::string& text) const;
  // Runs what was posted to the GUI role.
  void RunGuiCommands();

  TFreshSlotTables mFreshSlotTables;
  TFoundationInstance mInstance;
  TSystemGlobalsEnd mSystemGlobalsEnd;
  THostMessages mMessages;
  TLogCapture mLog;
  std::string mFolder;
};

// The fixture over the tests' plug-in "VelmoraTestPlug": its library held
// from the start, so that a test sets its control record before opening it.
class TTestPlugTest : public TVstTest {
 protected:
  TTestPlugTest() : mLibrary(TestPlugPath("VelmoraTestPlug")) {}

  TTestPlugControl& Control() { return mLibrary.Control(); }
  TPtr<TVstPlug> LoadPlug() { return Load(TestPlugPath("VelmoraTestPlug")); }
  // The opcodes since the log was last cleared; the log starts anew.
  std::vector<int32_t> TakeOpcodes() {
    std::vector<int32_t> opcodes = mLibrary.Opcodes();
    Control().mOpcodeCount = 0;
    return opcodes;
  }
  static int Count(const std::vector<int32_t>& opcodes, int32_t opcode) {
    return int(std::count(opcodes.begin(), opcodes.end(), opcode));
  }

  TTestPlugLibrary mLibrary;
};

}  // namespace velmora::VelmoraTest
