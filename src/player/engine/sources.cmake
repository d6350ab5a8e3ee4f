list(APPEND VELMORA_SOURCES
  PlayerEngine.cpp
  MirrorListChange.cpp
  NoteOnOffInputHandler.cpp
  PlayerEngineCommands.cpp
  PlayerEngineMixer.cpp
  PlayerEngineThreadPlan.cpp
  PlayerEngineWorkers.cpp
  PlayerGlobalSongData.cpp
  PlayerPatternLine.cpp
  PlayerPatternPool.cpp
  PlayerSong.cpp
  PlayerSongInstrument.cpp
  PlayerSubsystems.cpp
  PlayerTrack.cpp
  TickTimeCounter.cpp
  VelmoraEngineSong.cpp
)
