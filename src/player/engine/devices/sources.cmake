list(APPEND VELMORA_SOURCES DspDevice.cpp PlayerDspDeviceChain.cpp TrackMixerDspDevice.cpp)
