/*
 * Builds the node that holds the song views' preferences and repairs its values. The constructor
 * creates the child nodes, registers members and children group by group, and ends by running
 * LoadingEnds itself, so a node that never loads a file still has its full sets of presets. After
 * a load the same function brings what the file held back to the expected counts and ranges.
 */
#include "files/options/VelmoraSongViewsPrefs.h"

#include <algorithm>

#include "document/observables/FitListLength.h"
#include "foundation/files/Directory.h"
#include "gui/platform/windows/GraphPortPrefs.h"

namespace velmora {

// Indexed by TSampleExportMode, so a new mode needs its label at the same position; the default
// kFlac is 2 and yields "Flac".
const char* const TVelmoraSongViewsPrefs::kSampleExportModeNames[kNumSampleExportModes] = {
    "Wav (uncompressed)", "Wav (gzipped)", "Flac"};

// The child nodes are created in the initialiser list because the body registers their raw
// pointers. Each AddXmlComment call comes before the members it heads, so a new preference belongs
// beside its group.
TVelmoraSongViewsPrefs::TVelmoraSongViewsPrefs()
    : mpWavImportPrefs(new TWavImportPrefs()),
      mpRawImportPrefs(new TRawSampleImportPrefs()),
      mpDeviceChainImportPrefs(new TDeviceChainImportPrefs()),
      mpMidiImportPrefs(new TMidiImportPrefs()),
      mpTrackEnvelopePresets(new TDocumentList<TEnvelope>()) {
  AddXmlComment(TString(u"GUI"));
  VELMORA_ADD_MEMBER(mDspDeviceListWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutomationListWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mModulationListWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mSampleEffectsListWidth, kMemberWritten);
  AddXmlComment(TString(u"Dialogs"));
  VELMORA_ADD_MEMBER(mMidiMappingDialogPosition, kMemberWritten);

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

  AddXmlComment(TString(u"Spectrum"));
  VELMORA_ADD_MEMBER(mSpectrumWindowSize, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrumMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrumScale, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrumSumming, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrogramPalette, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrumPeakReleaseSeconds, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrogramScrollingPixels, kMemberWritten);
  VELMORA_ADD_MEMBER(mSpectrumSlopeDb, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowSpectrumScopesView, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowSpectrumPhaseView, kMemberWritten);
  AddXmlComment(TString(u"Songtimer"));
  VELMORA_ADD_MEMBER(mShowRemainingSongTime, kMemberWritten);
  AddXmlComment(TString(u"Song Browser"));
  VELMORA_ADD_MEMBER(mSongBrowserSplitterHeight, kMemberWritten);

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
  AddXmlComment(TString(u"Track Envelope Presets"));
  AddChildNode(mpTrackEnvelopePresets.Get(), MemberElementName(u"mpTrackEnvelopePresets"), kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorDrawToolEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mEnvelopeEditorLineToolEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mSnapTrackEnvelopes, kMemberWritten);
  VELMORA_ADD_MEMBER(mTrackEnvelopeSnapMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mTrackEnvelopeZoomLocked, kMemberWritten);
  AddXmlComment(TString(u"Mixer"));
  VELMORA_ADD_MEMBER(mMixerMeterMode, kMemberWritten);
  AddXmlComment(TString(u"Macros"));
  // Registered with 0 in place of kMemberWritten, which keeps the learn mode out of the stored
  // file.
  VELMORA_ADD_MEMBER(mMidiToMacroLearnMode, 0);
  UpdateElementName();
  // Within a constructor this virtual call resolves to this class's own version. The preset lists
  // are still empty here, so it creates eight envelopes and ten groove presets.
  LoadingEnds(true);
}

TVelmoraSongViewsPrefs::~TVelmoraSongViewsPrefs() = default;

// The repairs run whatever success says, so the preset counts are right after a failed load too.
void TVelmoraSongViewsPrefs::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  // The preference itself is cleared, not merely ignored, so a folder missing at load time does
  // not come back into use when it reappears. An empty path is a valid setting and needs no
  // lookup.
  if (!mAutoBackupPath.Value().IsEmpty() && !DirectoryExists(mAutoBackupPath.Value())) mAutoBackupPath = TString();
  ForgetPositionOffWorkArea(mMidiMappingDialogPosition);
  FitNodeCount(*mpTrackEnvelopePresets, kTrackEnvelopePresets, [] { return new TEnvelope(); });
  while (mUserShuffles.Count() > kUserShufflePresets) mUserShuffles.RemoveLast();
  // The count before the append is the new preset's index: with three presets present the next is
  // filled with 30, and the tenth with 90.
  while (mUserShuffles.Count() < kUserShufflePresets) {
    TShufflePreset preset;
    preset.Resize(kShuffleAmounts, 10 * mUserShuffles.Count());
    mUserShuffles.Append(preset);
  }
  for (int i = 0; i < kUserShufflePresets; ++i) {
    TShufflePreset& preset = mUserShuffles[i];
    // A preset from the file may have another number of amounts, so it is resized to four before
    // the clamp loop indexes it. A stored 130 then becomes 100, and -5 becomes 0.
    preset.Resize(kShuffleAmounts, 10 * i);
    // The file may be edited by hand; the song takes amounts of 0 .. 100 only.
    for (int k = 0; k < kShuffleAmounts; ++k) preset[k].SetValue(std::clamp(preset.Value(k), 0, 100));
  }
}

}  // namespace velmora
