#include "files/options/VelmoraSongViewsPrefs.h"

#include <algorithm>

namespace velmora {

const char* const TVelmoraSongViewsPrefs::kSampleExportModeNames[kNumSampleExportModes] = {
    "Wav (uncompressed)", "Wav (gzipped)", "Flac"};

TVelmoraSongViewsPrefs::TVelmoraSongViewsPrefs()
    : mpWavImportPrefs(new TWavImportPrefs()),
      mpRawImportPrefs(new TRawSampleImportPrefs()),
      mpDeviceChainImportPrefs(new TDeviceChainImportPrefs()),
      mpMidiImportPrefs(new TMidiImportPrefs()) {
  AddXmlComment(TString(u"Autosave/Autoplay"));
  VELMORA_ADD_MEMBER(mAutosaveBackups, kMemberWritten);
  VELMORA_ADD_MEMBER(mSaveBackupsWhilePlaying, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutosaveBackupInterval, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutosaveKeepNoOfBackups, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoBackupPath, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoPlaySongsAfterLoading, kMemberWritten);

  AddXmlComment(TString(u"Scopes/Meters"));
  VELMORA_ADD_MEMBER(mMasterMeterMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowTrackNamesInScopes, kMemberWritten);
  VELMORA_ADD_MEMBER(mMasterScopeWidthInSamples, kMemberWritten);
  VELMORA_ADD_MEMBER(mMasterScopeSnapToZero, kMemberWritten);
  VELMORA_ADD_MEMBER(mTrackScopeWidthInSamples, kMemberWritten);
  VELMORA_ADD_MEMBER(mTrackScopeSnapToZero, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowTrackColorsInScopes, kMemberWritten);

  AddXmlComment(TString(u"File Import"));
  VELMORA_ADD_MEMBER(mSampleExportMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mValidateDocumentsOnLoad, kMemberWritten);
  VELMORA_ADD_MEMBER(mValidateDocumentsOnSave, kMemberWritten);
  AddChildNode(mpWavImportPrefs.Get(), MemberElementName(u"mpWavImportPrefs"), kMemberWritten);
  AddChildNode(mpRawImportPrefs.Get(), MemberElementName(u"mpRawImportPrefs"), kMemberWritten);
  AddChildNode(mpDeviceChainImportPrefs.Get(), MemberElementName(u"mpDeviceChainImportPrefs"), kMemberWritten);
  AddChildNode(mpMidiImportPrefs.Get(), MemberElementName(u"mpMidiImportPrefs"), kMemberWritten);
  AddXmlComment(TString(u"Shuffle"));
  VELMORA_ADD_LIST_MEMBER(mUserShuffles, kMemberWritten);
  AddXmlComment(TString(u"Mixer"));
  VELMORA_ADD_MEMBER(mMixerMeterMode, kMemberWritten);
  UpdateElementName();
  LoadingEnds(true);
}

void TVelmoraSongViewsPrefs::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  while (mUserShuffles.Count() > kUserShufflePresets) mUserShuffles.RemoveLast();
  while (mUserShuffles.Count() < kUserShufflePresets) {
    TShufflePreset preset;
    preset.Resize(kShuffleAmounts, 10 * mUserShuffles.Count());
    mUserShuffles.Append(preset);
  }
  for (int i = 0; i < kUserShufflePresets; ++i) {
    TShufflePreset& preset = mUserShuffles[i];
    preset.Resize(kShuffleAmounts, 10 * i);
    // The file may be edited by hand; the song takes amounts of 0 .. 100 only.
    for (int k = 0; k < kShuffleAmounts; ++k) preset[k].SetValue(std::clamp(preset.Value(k), 0, 100));
  }
}

}  // namespace velmora
