list(APPEND VELMORA_SOURCES
  DeviceViewsModule.cpp
)
