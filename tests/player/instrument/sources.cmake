# The player song over a song document with the test instruments of the
# song model's tests, and the recording players of the engine's tests; the
# engine's test fixture and the audio-side devices' test support; the audio
# file tests' tools for samples made by sox.
list(APPEND VELMORA_SOURCES
  ActiveNotesTest.cpp
  AutoseekTest.cpp
  DspRealtimeTest.cpp
  FilterTablesThreadsTest.cpp
  InstrumentMacroTest.cpp
  InstrumentMidiGeneratorTest.cpp
  KeyzoneTest.cpp
  MetronomeSoundTest.cpp
  ModulationGraphTest.cpp
  ModulationSoundTest.cpp
  ModulationStageTest.cpp
  MixerTestSupport.cpp
  MixerThreadsTest.cpp
  MultiSendDspDeviceTest.cpp
  NoteColumnPoolTest.cpp
  NoteColumnPoolThreadsTest.cpp
  NoteColumnRefreshTest.cpp
  NoteColumnTest.cpp
  NoteColumnTestSupport.cpp
  PhraseColumnTest.cpp
  PlayerInstrumentPhraseTest.cpp
  PlayerInstrumentPluginGeneratorTest.cpp
  PluginDevicePlayerTest.cpp
  RecordingTest.cpp
  RecordingTestSupport.cpp
  RecordingThreadsTest.cpp
  PlayerEngineMixerTest.cpp
  PlayerEnginePdcTest.cpp
  PlayerSongListTest.cpp
  PlayerSongListTestSupport.cpp
  PlayerSongThreadsTest.cpp
  SampleChannelSoundTest.cpp
  SampleChannelTest.cpp
  SampleChannelTestSupport.cpp
  SampleDspDeviceChainTest.cpp
  SampleEditInfoTest.cpp
  SampleEditInfoThreadsTest.cpp
  TrackMidiDevicePlayerTest.cpp
  VoiceBurstTest.cpp
  VoiceFilterLanesTest.cpp
  ../engine/DocumentEngineFixture.cpp
  ../engine/EngineTestSupport.cpp
  ../../files/audio/AudioTestTools.cpp
  ../engine/PlayerSongTestSupport.cpp
  ../engine/devices/DspDeviceTestSupport.cpp
  ../../model/song/SongTestSupport.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
