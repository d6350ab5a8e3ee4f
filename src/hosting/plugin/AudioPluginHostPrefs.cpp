/*
 * Registers the user's plug-in settings as members of a document node, in two groups that each
 * begin with an XML comment.
 */
#include "hosting/plugin/AudioPluginHostPrefs.h"

namespace velmora {

// Both architectures start at the same VST folder. The secondary folders get no path here and
// their switches start off, so a second folder counts only once the user has set it. A new setting
// needs a registration below, in the group whose comment it belongs under.
TAudioPluginHostPrefs::TAudioPluginHostPrefs()
    : mVstDirPath32Bit(TDirectory::VstPlugins()), mVstDirPath64Bit(TDirectory::VstPlugins()) {
  AddXmlComment(TString(u"Plugins"));
  VELMORA_ADD_MEMBER(mScanForNewPluginsOnStartup, kMemberWritten);
  VELMORA_ADD_MEMBER(mRescanPreviouslyFailedPlugs, kMemberWritten);
  VELMORA_ADD_MEMBER(mBridgePluginsWithSameArchitecture, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowShortPluginFxNames, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowHiddenPluginFx, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowShortPluginInstrumentNames, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowHiddenPluginInstruments, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowPluginEditorsSticky, kMemberWritten);

  AddXmlComment(TString(u"VST"));
  VELMORA_ADD_MEMBER(mVstDirPath32Bit, kMemberWritten);
  VELMORA_ADD_MEMBER(mVstDirPath64Bit, kMemberWritten);
  VELMORA_ADD_MEMBER(mVstDirPathIsEnabled32Bit, kMemberWritten);
  VELMORA_ADD_MEMBER(mVstDirPathIsEnabled64Bit, kMemberWritten);
  VELMORA_ADD_MEMBER(mSecondaryVstDirPath32Bit, kMemberWritten);
  VELMORA_ADD_MEMBER(mSecondaryVstDirPath64Bit, kMemberWritten);
  VELMORA_ADD_MEMBER(mSecondaryVstDirPathIsEnabled32Bit, kMemberWritten);
  VELMORA_ADD_MEMBER(mSecondaryVstDirPathIsEnabled64Bit, kMemberWritten);
}

}  // namespace velmora
