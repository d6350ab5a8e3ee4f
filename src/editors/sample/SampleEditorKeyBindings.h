#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The commands of the sample editor's key table, in registration order:
// the two of "Global" first, then those of "Sample Editor".
enum TSampleEditorCommand : int32_t {
  kSampleOpenRecordDialog,
  kSamplePlaySelectedSample,
  kSampleMoveCursorLeft,
  kSampleMoveCursorRight,
  kSampleMoveCursorUp,
  kSampleMoveCursorDown,
  kSampleMoveCursorLeftBigStep,
  kSampleMoveCursorRightBigStep,
  kSampleMoveCursorToVisibleStart,
  kSampleMoveCursorToSampleStart,
  kSampleMoveCursorToVisibleEnd,
  kSampleMoveCursorToSampleEnd,
  kSampleMoveCursorToVisibleStartAndSelect,
  kSampleMoveCursorToVisibleEndAndSelect,
  kSampleZoomIn,
  kSampleZoomOut,
  kSampleZoomInVertical,
  kSampleZoomOutVertical,
  kSampleZoomSelection,
  kSampleZoomOutFull,
  kSampleSelectPreviousSample,
  kSampleSelectNextSample,
  kSampleSelectAll,
  kSampleUnselectAll,
  kSampleSelectLoop,
  kSampleSelectCurrentSlice,
  kSampleBeginSelection,
  kSampleEndSelection,
  kSampleSelectAllSliceMarkers,
  kSampleToggleSnapping,
  kSampleSetSnapMode1,
  kSampleSetSnapMode9 = kSampleSetSnapMode1 + 8,
  kSampleToggleDrawMode,
  kSamplePlaySample,
  kSamplePlaySelection,
  kSampleStopPlayingSelection,
  kSamplePlayStopSelection,
  kSampleClearSample,
  kSampleClearSample2nd,
  kSampleDelete,
  kSampleDelete2nd,
  kSampleCutCommand,
  kSampleTrimCommand,
  kSampleCopyCommand,
  kSampleCopyIntoNewSampleCommand,
  kSampleCopyIntoNewInstrumentCommand,
  kSamplePasteCommand,
  kSampleMixPaste,
  kSampleInsertSilenceCommand,
  kSampleLoadSample,
  kSampleSaveSampleAs,
  kSampleFadeInCommand,
  kSampleFadeInLogCommand,
  kSampleFadeOutCommand,
  kSampleFadeOutLogCommand,
  kSampleCrossFadeCommand,
  kSampleCrossFadeLoopCommand,
  kSampleToggleUndoEnabled,
  kSampleCreateOrAdjustType,
  kSampleAdjustVolumeCommand,
  kSampleDcAdjustCommand,
  kSampleNormalizeCommand,
  kSampleMuteCommand,
  kSampleInvertCommand,
  kSampleSwapChannelsCommand,
  kSampleReverseCommand,
  kSampleCrossReverseCommand,
  kSampleSmoothCommand,
  kSampleProcessFxCommand,
  kSampleSetLoopStartOrRange,
  kSampleSetLoopEndOrRange,
  kSampleToggleSliceTool,
  kSampleToggleSingleSliceTrigger,
  kSampleDetectBeats,
  kSampleAddSliceMarker,
  kSampleDeleteSliceMarker,
  kSampleDeleteAllSliceMarkers,
  kSampleDestructivelyRenderSlices,
  kSampleRenderSlicesToPhrase,
  kSampleEditorCommandCount
};

// The handler a command's binding registers; buttons and menus run it
// with both flags false and show the key bound to it.
TKeyBindingHandler::TFunction SampleEditorKeyHandler(TSampleEditorCommand command);

// The "Sample Editor" category bound to the waveform view's class, its 84
// bindings, and the 2 it adds to "Global". Keys a user set stay.
void RegisterSampleEditorKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope waveViewClass);

}  // namespace velmora
