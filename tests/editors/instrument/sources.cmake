# The document core's test environment (running foundation and registries),
# the device model's chains and the file handler's fixture with a song.
list(APPEND VELMORA_SOURCES
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/TrackTestSupport.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../files/FileHandlerTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
  EditorStartHooksTest.cpp
  InstrumentEditorPrefsTest.cpp
  InstrumentPresetChooserViewsTest.cpp
  SampleDeviceChainViewsTest.cpp
  SampleGeneratorViewTest.cpp
)
