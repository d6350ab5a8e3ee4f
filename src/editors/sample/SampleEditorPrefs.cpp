/*
 * Builds the preferences node: the constructor adds the members to the document node, each with a
 * flag that decides whether it is saved. When loading ends, the recorder position is checked, so a
 * stored place that no longer fits the monitors is dropped. The name tables are parallel to their
 * enums.
 */
#include "editors/sample/SampleEditorPrefs.h"

#include "gui/platform/windows/GraphPortPrefs.h"

namespace velmora {

const char* const TSampleEditorPrefs::kSampleRulerFormatNames[kNumRulerFormats] = {
    "0S Effect", "Beats", "Samples", "Minutes"};
// Entries are found by enum value, so the order must follow TSampleSnapMode: kSnapBeats is 3 and
// names "Beats".
const char* const TSampleEditorPrefs::kSampleSnapModeNames[kNumSnapModes] = {
    "0 Crossing", "0S Effect", "Markers", "Beats", "8th", "16th", "32nd", "64th", "128th"};
const char* const TSampleEditorPrefs::kSampleInsertSilenceModeNames[kNumInsertSilenceModes] = {
    "Seconds", "Samples"};

TSampleEditorPrefs::TSampleEditorPrefs() {
  VELMORA_ADD_MEMBER(mUpperRulerFormat, kMemberWritten);
  VELMORA_ADD_MEMBER(mLowerRulerFormat, kMemberWritten);
  VELMORA_ADD_MEMBER(mSnappingEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mSnapMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordDialogPosition, kMemberWritten);
  VELMORA_ADD_MEMBER(mUndoInSampleEditor, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderSlicesUseInstrumentColumn, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderSlicesLinesPerBeat, kMemberWritten);
  VELMORA_ADD_MEMBER(mRenderSlicesDelayValueQuantum, kMemberWritten);
  // The dialogs' and tools' last values live only as long as the instance.
  VELMORA_ADD_MEMBER(mDrawToolEnabled, 0);
  VELMORA_ADD_MEMBER(mOnsetDetectionSensitivity, 0);
  VELMORA_ADD_MEMBER(mAdjustSampleVolume, 0);
  VELMORA_ADD_MEMBER(mInsertSilenceMode, 0);
  VELMORA_ADD_MEMBER(mInsertSilenceSeconds, 0);
  VELMORA_ADD_MEMBER(mInsertSilenceSamples, 0);
  VELMORA_ADD_MEMBER(mMixPasteMode, 0);
  VELMORA_ADD_MEMBER(mMixPasteVolume, 0);
  UpdateElementName();
}

void TSampleEditorPrefs::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  // Runs after the base class has finished and whether or not loading succeeded, since the
  // position may have been replaced either way.
  ValidateRecordDialogPosition();
}

void TSampleEditorPrefs::ValidateRecordDialogPosition() {
  ForgetPositionOffWorkArea(mRecordDialogPosition);
}

}  // namespace velmora
