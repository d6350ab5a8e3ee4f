list(APPEND VELMORA_SOURCES
  DeviceEditorConstructionTest.cpp
  FilterDeviceEditorsTest.cpp
  EqDeviceEditorsTest.cpp
  CompressorDeviceEditorsTest.cpp
  ModulationDeviceEditorsTest.cpp
  TimeEffectDeviceEditorsTest.cpp
  LfoDeviceEditorsTest.cpp
  ../../files/audio/AudioTestTools.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
)
