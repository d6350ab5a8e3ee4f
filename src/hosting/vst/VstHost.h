#pragma once

#include <cstdint>

#include "foundation/threads/Singleton.h"
#include "hosting/AudioPluginHostImpl.h"
#include "hosting/vst/VstPlug.h"

namespace velmora {

// The VST architecture host of one plug-in instance: creates the wrappers
// of in-process plug-ins, keeps what their host callbacks share (the
// folder handed out last, the GUI frames run from idle calls) and scans
// the VST folders of the preferences.
class TVstHost : public TAudioPluginHostImpl, public TGloballyAccessible<TVstHost> {
 public:
  static constexpr int kDirectoryBytes = 4096;

  TVstHost();
  ~TVstHost() override;

  bool FileNamesAreCaseSensitive() const override { return false; }
  TPtr<TAudioPlugin> CreateInProcessPlugin() override;
  void ScanForPlugins() override;
  bool HasPluginFolders() const;
  bool IsScanning() const { return mScanning; }

  // The wrapper whose plug-in owns the effect record; null for none.
  static TVstPlug* FindPluginByEffect(const vst::TEffect* effect);

  // audioMasterGetDirectory's buffer: the folder as 8-bit text.
  const char* StoreDirectory(const TString& folder);
  // audioMasterIdle: a GUI frame when the frame interval has passed.
  void RunIdleFrame();

  // Tests set the millisecond clock of the idle frames; null restores it.
  using TClock = uint64_t (*)();
  static void SetIdleClock(TClock clock);

 private:
  char mDirectory[kDirectoryBytes] = {};
  bool mScanning = false;
  bool mIdleClockStarted = false;
  uint64_t mLastIdleFrame = 0;
};

// Makes the VST host the plug-in host's in-process architecture host.
void VstHostingModuleInit();
void VstHostingModuleExit();

}  // namespace velmora
