#pragma once

#include "files/PreviewCommands.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

class TPlayerEngine;
class TPlayerSong;

// What the file handler asks of an instance's player engine, answered by
// the plug-in's engine: loads stop its notes, previews play on its song.
// The plug-in engine installs it while the player engine lives. The
// Audio-role calls neither allocate nor lock.
class TPlexaFileHandlerPlayer : public TFileHandlerPlayer, public TReferenceCountable {
 public:
  explicit TPlexaFileHandlerPlayer(TPlayerEngine* engine);
  ~TPlexaFileHandlerPlayer() override;

  // ---- GUI role
  void Panic() override;
  // Starts the song at the slot (restarting it with the flag), then moves
  // to the line.
  void StartPlaying(int32_t sequencePosition, int32_t line, bool flag) override;
  // Every track device hears it in the Audio role.
  void PostMidiIOReenabled() override;

  // ---- Audio role
  // Also while the engine renders offline.
  bool IsBusy() const override;
  bool IsPlaying() const override;
  int32_t SampleRate() const override;
  int32_t LinesUntilPosition(int32_t waitKind) const override;
  void SendCommand(TCommand* command, int32_t frameOffset) override;
  int32_t TrackCount() const override;
  int32_t CountSendAndGroupTracks() const override;
  int32_t ClampedCurrentTrackIndex() const override;
  int32_t CurrentSequenceTrackLine() const override;
  void TriggerNoteColumnPreview(int32_t instrument, int32_t sample, int32_t track, int32_t note, int32_t noteColumn,
                                float volume, float panning) override;
  void TriggerNote(int32_t track, int32_t noteColumn, int32_t note, int32_t instrument, int32_t sample, float volume,
                   bool flag, bool noPhrase) override;
  void ReleaseNote(int32_t track, int32_t noteColumn, int32_t flag) override;

  // ---- any role
  bool IsNoteColumnActive(int32_t track, int32_t noteColumn) const override;

 private:
  TPlayerSong& Song() const;

  TPlayerEngine* mpEngine;
};

}  // namespace velmora
