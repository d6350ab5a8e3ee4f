#pragma once

#include <cstdint>

#include "foundation/threads/Command.h"

namespace velmora {

class TPlayerEngine;

// The engine's own commands. Each holds the engine it was made for; those
// that may outlive their engine's place in the instance check it is still
// the instance's engine before they act.
namespace TPlayerEngineCommands {

// Runs the wrapped command at a line start or a block start of the engine,
// or at once while the engine is not the player of a running driver.
class TRedirectorCommand : public TCommand {
 public:
  TRedirectorCommand(TPlayerEngine* engine, TCommand* command);
  TCommand* Wrapped() const { return mpCommand.Get(); }

 protected:
  TPtr<TPlayerEngine> mpEngine;
  TPtr<TCommand> mpCommand;
};

class TLineRedirector : public TRedirectorCommand {
 public:
  using TRedirectorCommand::TRedirectorCommand;
  void Execute() override;
};

class TTransportRedirector : public TRedirectorCommand {
 public:
  using TRedirectorCommand::TRedirectorCommand;
  void Execute() override;
};

// In the GUI role: the panic of an overloaded audio thread, and its message.
class TApplyAutoPanic : public TCommand {
 public:
  explicit TApplyAutoPanic(TPlayerEngine* engine);
  void Execute() override;

 private:
  TPtr<TPlayerEngine> mpEngine;
};

// Stops every device once the block in which the song stopped has been
// rendered. Counted process-wide from creation until it ran or died
// without running.
class TStopAllInstrumentsAndEffects : public TCommand {
 public:
  explicit TStopAllInstrumentsAndEffects(TPlayerEngine* engine);
  ~TStopAllInstrumentsAndEffects() override;
  void Execute() override;

  static int64_t PendingCount();

 private:
  TPlayerEngine* mpEngine;
  bool mExecuted = false;
};

class TApplyPhrasePlaybackSync : public TCommand {
 public:
  explicit TApplyPhrasePlaybackSync(TPlayerEngine* engine, bool retrigger = true,
                                    bool relocate = true);
  void Execute() override;

 private:
  // The engine's own queues and schedulers hold the command.
  TPlayerEngine* mpEngine;
  bool mRetrigger;
  bool mRelocate;
};

// The four time-info events, moved by the render scheduler to the frame of
// the block where the sequencer made them.
class TApplySongPlayingAudioTimeEvent : public TCommand {
 public:
  TApplySongPlayingAudioTimeEvent(TPlayerEngine* engine, bool playing);
  void Execute() override;

 private:
  TPtr<TPlayerEngine> mpEngine;
  bool mPlaying;
};

class TApplySongChaseAudioTimeEvent : public TCommand {
 public:
  TApplySongChaseAudioTimeEvent(TPlayerEngine* engine, double samplePosition, double beats);
  void Execute() override;

 private:
  TPtr<TPlayerEngine> mpEngine;
  double mSamplePosition;
  double mBeats;
};

class TApplyBpmAutomationAudioTimeEvent : public TCommand {
 public:
  TApplyBpmAutomationAudioTimeEvent(TPlayerEngine* engine, float songTempo, float currentTempo,
                                    int32_t ticksPerLine, double lineFrames);
  void Execute() override;

 private:
  TPtr<TPlayerEngine> mpEngine;
  float mSongTempo;
  float mCurrentTempo;
  int32_t mTicksPerLine;
  double mLineFrames;
};

class TApplyTickTimeAutomationAudioTimeEvent : public TCommand {
 public:
  TApplyTickTimeAutomationAudioTimeEvent(TPlayerEngine* engine, float songTempo, float currentTempo,
                                         int32_t linesPerBeat, int32_t ticksPerLine,
                                         double lineFrames);
  void Execute() override;

 private:
  TPtr<TPlayerEngine> mpEngine;
  float mSongTempo;
  float mCurrentTempo;
  int32_t mLinesPerBeat;
  int32_t mTicksPerLine;
  double mLineFrames;
};

class TRecalcSongTimeCaches : public TCommand {
 public:
  explicit TRecalcSongTimeCaches(TPlayerEngine* engine);
  void Execute() override;

 private:
  TPtr<TPlayerEngine> mpEngine;
};

}  // namespace TPlayerEngineCommands

// The transport's requests that the engine's core needs already. Each acts
// on the instance's engine when it runs, and does nothing without one.
class TPanicRequest : public TCommand {
 public:
  void Execute() override;
};

// Re-times the engine for the rate; posted when the rate changes off the
// Audio role while a thread holds it.
class TSetSampleRateRequest : public TCommand {
 public:
  explicit TSetSampleRateRequest(int32_t rate) : mRate(rate) {}
  void Execute() override;

 private:
  int32_t mRate;
};

// The song's automation state is chased again at the next line start.
class TUpdateAutomationStateRequest : public TCommand {
 public:
  void Execute() override;
};

class TPlaySongRequest : public TCommand {
 public:
  TPlaySongRequest(int32_t sequenceIndex, int32_t playMode, bool restart)
      : mSequenceIndex(sequenceIndex), mPlayMode(playMode), mRestart(restart) {}
  void Execute() override;

 private:
  int32_t mSequenceIndex;
  int32_t mPlayMode;
  bool mRestart;
};

class TStopSongRequest : public TCommand {
 public:
  void Execute() override;
};

class TStopAllNotesRequest : public TCommand {
 public:
  void Execute() override;
};

class TSetPlayModeRequest : public TCommand {
 public:
  explicit TSetPlayModeRequest(int32_t mode) : mMode(mode) {}
  void Execute() override;

 private:
  int32_t mMode;
};

// The loop requests carry an on flag and two beat positions.
class TBeatRangeRequest : public TCommand {
 public:
  TBeatRangeRequest(bool on, double start, double end) : mOn(on), mStart(start), mEnd(end) {}

 protected:
  bool mOn;
  double mStart;
  double mEnd;
};

class TSetFreeBeatLoopRequest : public TBeatRangeRequest {
 public:
  using TBeatRangeRequest::TBeatRangeRequest;
  void Execute() override;
};

class TSetLoopModeFromBeatLoopRequest : public TBeatRangeRequest {
 public:
  using TBeatRangeRequest::TBeatRangeRequest;
  void Execute() override;
};

class TSetCurrentPosInSequencerRequest : public TCommand {
 public:
  explicit TSetCurrentPosInSequencerRequest(int32_t index) : mIndex(index) {}
  void Execute() override;

 private:
  int32_t mIndex;
};

class TSetCurrentLineInPatternRequest : public TCommand {
 public:
  explicit TSetCurrentLineInPatternRequest(int32_t line) : mLine(line) {}
  void Execute() override;

 private:
  int32_t mLine;
};

class TSetBeatsBerMinRequest : public TCommand {
 public:
  TSetBeatsBerMinRequest(float songTempo, float currentTempo)
      : mSongTempo(songTempo), mCurrentTempo(currentTempo) {}
  void Execute() override;

 private:
  float mSongTempo;
  float mCurrentTempo;
};

class TSetSignatureNumeratorRequest : public TCommand {
 public:
  explicit TSetSignatureNumeratorRequest(int32_t value) : mValue(value) {}
  void Execute() override;

 private:
  int32_t mValue;
};

class TSetSignatureDenominatorRequest : public TCommand {
 public:
  explicit TSetSignatureDenominatorRequest(int32_t value) : mValue(value) {}
  void Execute() override;

 private:
  int32_t mValue;
};

class TSetPositionInBeatsRequest : public TCommand {
 public:
  explicit TSetPositionInBeatsRequest(double beats) : mBeats(beats) {}
  void Execute() override;

 private:
  double mBeats;
};

}  // namespace velmora
