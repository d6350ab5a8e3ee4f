# The document core's test environment, the device model's message
# recorder and chains, and the file handler's fixture with a song.
list(APPEND VELMORA_SOURCES
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/TrackTestSupport.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../files/FileHandlerTestSupport.cpp
  SampleEditorTestSupport.cpp
)
# The preferences and the start hook.
list(APPEND VELMORA_SOURCES
  SampleEditorPrefsTest.cpp
  SampleEditorModuleTest.cpp
)
# Undo snapshots, the dispatcher and the in-place operations.
list(APPEND VELMORA_SOURCES
  RestoreableSampleStateTest.cpp
  SampleProcessorTest.cpp
  SampleRangeOperationsTest.cpp
  SampleReferenceSignalTest.cpp
  SampleUndoExactnessTest.cpp
  SampleStructuralEditsTest.cpp
  SampleCopiesTest.cpp
  SampleFormatsTest.cpp
  OnsetSampleSlicerTest.cpp
  SampleFxRenderTest.cpp
)
# The waveform view in the headless view rig: geometry, the peak cache,
# drawn colours, recorded invalidations and the commands (screenshots
# below test-tmp).
list(APPEND VELMORA_SOURCES
  SampleWaveViewTest.cpp
  SampleWaveViewCommandsTest.cpp
  SampleWavePreviewTest.cpp
  SampleEditorKeyBindingsTest.cpp
  SampleWaveViewMouseTest.cpp
  SampleEditorMenusTest.cpp
  SampleEditorControlBarTest.cpp
  SampleEditorToolsViewTest.cpp
  SampleLoopMarkerViewTest.cpp
  SampleSliceMarkerViewTest.cpp
  SampleTimePixelConverterTest.cpp
  SampleEditorTimeViewTest.cpp
  SampleEditorViewTest.cpp
  SamplePreviewViewTest.cpp
  SampleEditorDialogsTest.cpp
  SampleRecordDialogTest.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
)
