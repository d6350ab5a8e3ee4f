list(APPEND VELMORA_SOURCES
  PlayerEngine.cpp
  PlayerEngineCommands.cpp
  PlayerEngineParts.cpp
  PlayerGlobalSongData.cpp
  PlayerSubsystems.cpp
  TickTimeCounter.cpp
)
