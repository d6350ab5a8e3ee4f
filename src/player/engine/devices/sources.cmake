list(APPEND VELMORA_SOURCES AudioPluginDspDevice.cpp DspDevice.cpp PlayerDspDeviceChain.cpp TrackMixerDspDevice.cpp)
