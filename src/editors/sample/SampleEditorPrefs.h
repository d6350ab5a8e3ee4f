#pragma once

#include "document/nodes/DocumentNode.h"
#include "dsp/library/AudioTypes.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/fonts/FontSettings.h"
#include "gui/platform/surface/Geometry.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

// The preferences of the sample editor: one per instance, a node of the
// application's preferences. The rulers, snapping, the recorder's place,
// undo and the render options are saved; the dialogs' last values start
// from their defaults each time. GUI role.
class TSampleEditorPrefs : public TSingleton<TSampleEditorPrefs>, public TDocumentNode {
 public:
  enum TSampleRulerFormat : int32_t {
    kRulerOffsetEffect = 0,
    kRulerBeats,
    kRulerSamples,
    kRulerMinutes,
    kNumRulerFormats
  };
  // "0S Effect", "Beats", "Samples", "Minutes".
  static const char* const kSampleRulerFormatNames[kNumRulerFormats];

  enum TSampleSnapMode : int32_t {
    kSnapZeroCrossing = 0,
    kSnapOffsetEffect,
    kSnapMarkers,
    kSnapBeats,
    kSnap8th,
    kSnap16th,
    kSnap32nd,
    kSnap64th,
    kSnap128th,
    kNumSnapModes
  };
  // "0 Crossing", "0S Effect", "Markers", "Beats", "8th" ... "128th".
  static const char* const kSampleSnapModeNames[kNumSnapModes];

  enum TSampleInsertSilenceMode : int32_t {
    kSilenceSeconds = 0,
    kSilenceSamples,
    kNumInsertSilenceModes
  };
  // "Seconds", "Samples".
  static const char* const kSampleInsertSilenceModeNames[kNumInsertSilenceModes];

  using TObservableRulerFormat = TObservableNamedEnum<TSampleRulerFormat, kSampleRulerFormatNames>;
  using TObservableSnapMode = TObservableNamedEnum<TSampleSnapMode, kSampleSnapModeNames>;
  using TObservableInsertSilenceMode =
      TObservableNamedEnum<TSampleInsertSilenceMode, kSampleInsertSilenceModeNames>;
  using TObservableMixMode =
      TObservableNamedEnum<TAudioTypes::TSampleMixMode, TAudioTypes::kSampleMixModeNames>;

  TSampleEditorPrefs();

  void LoadingEnds(bool success) override;
  // A recorder position outside every monitor's work area becomes (-1, -1),
  // so that the recorder opens at its default place.
  void ValidateRecordDialogPosition();

  TObservableRulerFormat mUpperRulerFormat{kRulerOffsetEffect};
  TObservableRulerFormat mLowerRulerFormat{kRulerBeats};
  TObservableBaseType<bool> mSnappingEnabled{false};
  TObservableSnapMode mSnapMode{kSnapZeroCrossing};
  TObservableInsertSilenceMode mInsertSilenceMode{kSilenceSeconds};
  TObservableBaseType<float> mInsertSilenceSeconds{1.0f};
  TObservableBaseType<int> mInsertSilenceSamples{44100};
  TObservableBaseType<bool> mRenderSlicesUseInstrumentColumn{false};
  TObservableBaseType<int> mRenderSlicesLinesPerBeat{8};
  // In 1/256 of a line.
  TObservableBaseType<int> mRenderSlicesDelayValueQuantum{1};
  TObservableBaseType<int> mOnsetDetectionSensitivity{50};
  TObservableMixMode mMixPasteMode{TAudioTypes::kSampleMixAdd};
  TObservableBaseType<bool> mDrawToolEnabled{false};
  TObservableBaseType<float> mAdjustSampleVolume{1.0f};
  TObservableBaseType<float> mMixPasteVolume{1.0f};
  // The recorder window's client position; (-1, -1) for none.
  TObservableBaseType<TPoint> mRecordDialogPosition{TPoint{-1, -1}};
  // Processing records undo data.
  TObservableBaseType<bool> mUndoInSampleEditor{true};
};

}  // namespace velmora
