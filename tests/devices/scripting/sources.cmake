# The script devices' documents, scripts and sandbox, with bundles the
# tests write, in the registry's environment.
list(APPEND VELMORA_SOURCES
  AudioScriptDeviceTest.cpp
  AudioScriptTestSupport.cpp
  ../support/NativeDevicesScope.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
)
# Their audio sides in the audio-side rig's chains, and what the audio
# thread does there.
list(APPEND VELMORA_SOURCES
  AudioScriptDspDeviceTest.cpp
  AudioScriptRealtimeTest.cpp
  ../support/DspDeviceRig.cpp
  ../../player/engine/EngineTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
