list(APPEND VELMORA_SOURCES CompatibilityDevices.cpp CompatibilityFrame.cpp FilterBankDevice.cpp
  FilterBankDspDevice.cpp Filter1Device.cpp Filter1DspDevice.cpp Filter2Device.cpp
  Filter2DspDevice.cpp Filter3Device.cpp Filter3DspDevice.cpp)
