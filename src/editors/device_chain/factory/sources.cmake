list(APPEND VELMORA_SOURCES
  FilterDeviceViewFactory.cpp
)
