#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The user's settings of plug-in hosting, one per plug-in instance: whether
// the folders are scanned and failed plug-ins retried, whether plug-ins are
// always bridged, how the device lists name them, whether editors stay on
// top, and the VST folders for 32-bit and 64-bit plug-ins with their
// switches. The VST host reads the folders of this build's architecture
// through the four pointers.
class TAudioPluginHostPrefs : public TSingleton<TAudioPluginHostPrefs>, public TDocumentNode {
 public:
  TAudioPluginHostPrefs();

  // ---- "Plugins"
  TObservableBaseType<bool> mScanForNewPluginsOnStartup{true};
  TObservableBaseType<bool> mRescanPreviouslyFailedPlugs{true};
  // Every plug-in runs bridged, even one of this process's architecture.
  TObservableBaseType<bool> mBridgePluginsWithSameArchitecture{false};
  TObservableBaseType<bool> mShowShortPluginFxNames{false};
  TObservableBaseType<bool> mShowHiddenPluginFx{false};
  TObservableBaseType<bool> mShowShortPluginInstrumentNames{false};
  TObservableBaseType<bool> mShowHiddenPluginInstruments{false};
  TObservableBaseType<bool> mShowPluginEditorsSticky{true};

  // ---- "VST"
  TObservableBaseType<TDirectory> mVstDirPath32Bit;
  TObservableBaseType<TDirectory> mVstDirPath64Bit;
  TObservableBaseType<bool> mVstDirPathIsEnabled32Bit{true};
  TObservableBaseType<bool> mVstDirPathIsEnabled64Bit{true};
  TObservableBaseType<TDirectory> mSecondaryVstDirPath32Bit;
  TObservableBaseType<TDirectory> mSecondaryVstDirPath64Bit;
  TObservableBaseType<bool> mSecondaryVstDirPathIsEnabled32Bit{false};
  TObservableBaseType<bool> mSecondaryVstDirPathIsEnabled64Bit{false};

  // The members of this build's architecture (64-bit).
  TObservableBaseType<TDirectory>* const mpVstDirPath = &mVstDirPath64Bit;
  TObservableBaseType<TDirectory>* const mpSecondaryVstDirPath = &mSecondaryVstDirPath64Bit;
  TObservableBaseType<bool>* const mpVstDirPathIsEnabled = &mVstDirPathIsEnabled64Bit;
  TObservableBaseType<bool>* const mpSecondaryVstDirPathIsEnabled =
      &mSecondaryVstDirPathIsEnabled64Bit;
};

}  // namespace velmora
