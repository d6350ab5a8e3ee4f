#pragma once

#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/scripting/AudioScriptDspDevice.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

// The audio side of "*Formula": evaluates the formula at every tick and
// whenever an input changes, and writes the result into the link's
// destination. While the formula can't be evaluated (not compiled, failed,
// or a compile holds the interpreter) the last result keeps being written.
class TFormulaMetaDspDevice : public TMetaDspDevice {
 public:
  using TSongTime = TAudioScriptMetaDspDevice::TSongTime;

  explicit TFormulaMetaDspDevice(TFormulaMetaDevice* model);
  ~TFormulaMetaDspDevice() override;

  void TickStarted() override;
  void BlockSizeChanged(int32_t frames) override { LimitEvaluationTime(); }
  void SampleRateChanged(int32_t rate) override { LimitEvaluationTime(); }

  // Reads the engine's timing into the song-time record.
  void ReadTickTimes();
  // Evaluates, while the device is effectively active, and writes OUTPUT.
  void EvaluateAndOutput();

  float Output() const { return mOutput; }
  bool HasRuntimeError() const { return mRuntimeError; }
  const TSongTime& SongTime() const { return mSongTime; }
  void SetSongTime(const TSongTime& time) { mSongTime = time; }

 private:
  void EvaluateFormula();
  void OnInputChanged(TObservable* sender, TNotificationKind kind);
  void LimitEvaluationTime();
  // Shows the runtime error in the model, through the GUI role.
  void PostRuntimeError(uint32_t compileCount);

  TFormulaMetaDevice* mpModel;
  float mInputs[3] = {0.0f, 0.0f, 0.0f};
  float mOutput = 0.0f;
  bool mRuntimeError = false;
  // The compile the runtime error belongs to.
  uint32_t mCompileSeen = 0;
  TSongTime mSongTime;
};

}  // namespace velmora
