# The document core's test environment (running foundation and registries),
# and the lock counter of the audio-thread tests.
list(APPEND VELMORA_SOURCES
  ChainTestSupport.cpp
  DevicePresetsTest.cpp
  EnumAndInertiaConverterTest.cpp
  DeviceTestSupport.cpp
  EnvelopeConcurrencyTest.cpp
  EnvelopeEditTest.cpp
  EnvelopeTest.cpp
  EnvelopeTestSupport.cpp
  FilterDeviceContainerTest.cpp
  FilterDeviceFactoryTest.cpp
  FilterDeviceGraphTest.cpp
  FilterDeviceParameterTest.cpp
  FilterDeviceTest.cpp
  MetaDeviceConcurrencyTest.cpp
  MetaDeviceLinkTest.cpp
  MetaDeviceTest.cpp
  MidiMappingTest.cpp
  MultiSendDeviceTest.cpp
  ParameterConcurrencyTest.cpp
  ParameterConversionTest.cpp
  ParameterMidiTest.cpp
  PlayerDspDeviceFactoryTest.cpp
  SampleMixerDeviceTest.cpp
  SongTestSupport.cpp
  ReservedValueAndProxyConverterTest.cpp
  TimelineTest.cpp
  TrackMixerConcurrencyTest.cpp
  TrackFilterDeviceChainTest.cpp
  TrackMixerDeviceTest.cpp
  TrackTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
  ../../support/LockCounter.cpp
)
