#pragma once

#include <map>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "hosting/api/AudioPlugin.h"

namespace velmora {

// The host of one plug-in architecture: how its files are named, compared
// and probed, how its plug-ins are created, and its folder scan. The plug-in
// host makes one (VST) through the creator below while hosting is on.
class TAudioPluginHostImpl : public TReferenceCountable {
 public:
  explicit TAudioPluginHostImpl(int architecture = kPluginArchitectureVst)
      : mArchitecture(architecture) {}

  int Architecture() const { return mArchitecture; }

  // The last component of the path: the file identifier of the caches.
  virtual TString FileIdentifierOfPath(const TString& path) const;
  // The file was built for the other processor architecture (32-bit x86)
  // and runs in a plug-in server. Read once per path.
  virtual bool NeedsBridge(const TString& path);
  virtual bool PluginFileExists(const TString& path) const;
  virtual bool FileNamesAreCaseSensitive() const = 0;
  // A new wrapper, not yet instantiated.
  virtual TPtr<TAudioPlugin> CreateInProcessPlugin() = 0;
  // Collects the architecture's folders and runs ScanFolders.
  virtual void ScanForPlugins() = 0;

  // Bridged when the file needs it or the preferences bridge every
  // plug-in; else in this process. Not yet loaded.
  TPtr<TAudioPlugin> CreatePlugin(const TString& path);
  // Finds the plug-in files of the folders (with their sub-folders) and
  // makes each known to the calling instance's plug-in host.
  void ScanFolders(const TStringList& folders, const TStringList& filters);

 private:
  int mArchitecture;
  std::map<TString, bool> mNeedsBridge;
};

// Makes the host of the architecture that runs in this process (VST).
using TAudioPluginHostImplCreator = TPtr<TAudioPluginHostImpl> (*)();
void SetAudioPluginHostImplCreator(TAudioPluginHostImplCreator creator);
TAudioPluginHostImplCreator AudioPluginHostImplCreator();

// Makes a plug-in that runs in a plug-in server for the architecture; until
// the bridge is installed every bridged request answers null.
using TBridgedAudioPluginCreator = TPtr<TAudioPlugin> (*)(int architecture);
void SetBridgedAudioPluginCreator(TBridgedAudioPluginCreator creator);

}  // namespace velmora
