list(APPEND VELMORA_SOURCES
  MixerVolumeMeter.cpp
)
