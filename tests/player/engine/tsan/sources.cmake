list(APPEND VELMORA_SOURCES
  ../EngineTestSupport.cpp
  ../EngineThreadsTest.cpp
  ../LiveInputTestSupport.cpp
  ../LiveInputThreadsTest.cpp
  ../ThreadPlanTestSupport.cpp
  ../ThreadPlanThreadsTest.cpp
  ../../../document/DocumentTestSupport.cpp
  ../../../model/song/SongTestSupport.cpp
  ../../../hosting/support/FakeAudioPlugin.cpp
  # the audio-side devices' thread tests
  ../devices/AudioPluginDspDeviceThreadsTest.cpp
  ../devices/DspDeviceTestSupport.cpp
  ../devices/DspDeviceThreadsTest.cpp
)
