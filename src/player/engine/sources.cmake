list(APPEND VELMORA_SOURCES
  PlayerEngine.cpp
  NoteOnOffInputHandler.cpp
  PlayerEngineCommands.cpp
  PlayerEngineMixer.cpp
  PlayerEngineThreadPlan.cpp
  PlayerEngineWorkers.cpp
  PlayerGlobalSongData.cpp
  PlayerSong.cpp
  PlayerSongInstrument.cpp
  PlayerSubsystems.cpp
  PlayerTrack.cpp
  TickTimeCounter.cpp
  VelmoraEngineSong.cpp
)
