list(APPEND VELMORA_SOURCES
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../model/devices/ChainTestSupport.cpp
  AudioMeterXvfbTest.cpp
  EnvelopeEditorXvfbTest.cpp
  EnvelopeViewXvfbTest.cpp
  MidiMappingFrameXvfbTest.cpp
  PresetChooserXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  AudioMeterXvfbTest.cpp
  EnvelopeEditorXvfbTest.cpp
  EnvelopeViewXvfbTest.cpp
  MidiMappingFrameXvfbTest.cpp
  PresetChooserXvfbTest.cpp
)
