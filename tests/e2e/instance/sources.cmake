# The module's parts file and the shell tests' host.
list(APPEND VELMORA_SOURCES
  PlexaInstanceTest.cpp
  PlexaHostCallsTest.cpp
  PlexaConvolverTest.cpp
  PlexaPdcTestDelayTest.cpp
  PlexaEq10Test.cpp
  PlexaDelayTest.cpp
  PlexaLineInputTest.cpp
  PlexaRecordingTest.cpp
  PlexaMacroCutoffTest.cpp
  PlexaFormulaInstrumentTest.cpp
  PlexaMidiFloodTest.cpp
  PlexaScriptingOnFirstUseTest.cpp
  PlexaFilterRatesTest.cpp
  PlexaNoteColumnRoomsTest.cpp
  PlexaRestoreThreadsTest.cpp
  PlexaFxRenderThreadsTest.cpp
  PlexaHostileValuesTest.cpp
  PlexaSkinResourcesTest.cpp
  ../../plugin_shell/PlexaSineInstrument.cpp
  ../../files/legacy/LegacyFileWriter.cpp
  ../../plugin_shell/shell/FakeHost.cpp
  ../../../src/plugin_shell/plugin/PluginParts.cpp
)
