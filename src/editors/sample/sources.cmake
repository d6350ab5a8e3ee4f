list(APPEND VELMORA_SOURCES
  SampleEditorPrefs.cpp
  SampleEditorModule.cpp
  RestoreableSampleState.cpp
  SampleProcessor.cpp
  SampleRangeOperations.cpp
  SampleStructuralEdits.cpp
  SampleCopies.cpp
  SampleFormats.cpp
  SampleFxRender.cpp
  OnsetSampleSlicer.cpp
  SampleWaveView.cpp
  SampleWaveViewCommands.cpp
  SampleTimePixelConverter.cpp
  SampleLoopMarkerView.cpp
  SampleSliceMarkerView.cpp
  SampleWaveHandleView.cpp
)
