/*
 * Runs the formula on the audio side. Each tick and each finished input change lead to
 * EvaluateAndOutput, which lets EvaluateFormula refresh mOutput and then writes it to the link's
 * destination. The stored output is also fed back into the next call as the previous result. A
 * failed evaluation sets mRuntimeError, which stops further calls until the engine's compile count
 * moves, and posts a command that shows the error through the GUI role.
 */
#include "devices/compatibility/FormulaMetaDspDevice.h"

#include <algorithm>
#include <cmath>

#include "foundation/threads/ThreadCommunicator.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// Shows a runtime error in the model's error line unless the formula was
// compiled again since.
class TFormulaRuntimeErrorCommand : public TCommand {
 public:
  TFormulaRuntimeErrorCommand(TFormulaMetaDevice* model, uint32_t compileCount)
      : mpModel(model), mCompileCount(compileCount) {}
  void Execute() override {
    // A compile may run between posting and executing. If the error was posted at count 4 and the
    // count is now 5, the error belongs to an old formula and is dropped.
    if (mpModel->Formula().CompileCount() == mCompileCount) {
      mpModel->ErrorText() = TString(TFormulaErrorTexts::kRuntimeError);
    }
  }

 private:
  TPtr<TFormulaMetaDevice> mpModel;
  uint32_t mCompileCount;
};

}  // namespace

TFormulaMetaDspDevice::TFormulaMetaDspDevice(TFormulaMetaDevice* model)
    : TMetaDspDevice(model, 3), mpModel(model) {
  ReadTickTimes();
  LimitEvaluationTime();
  for (TFilterDeviceParameter* pInput :
       {mpModel->mpInputA.Get(), mpModel->mpInputB.Get(), mpModel->mpInputC.Get()}) {
    pInput->AudioValueObservable().AddObserver(this, &TFormulaMetaDspDevice::OnInputChanged);
  }
}

TFormulaMetaDspDevice::~TFormulaMetaDspDevice() = default;

void TFormulaMetaDspDevice::LimitEvaluationTime() {
  mpModel->Formula().SetEvaluationTimeLimit(BlockCallTimeLimitMs(SampleRate(), BlockSize()));
}

void TFormulaMetaDspDevice::ReadTickTimes() {
  if (const TPlayerEngine* pEngine = Engine()) {
    ReadSongTime(*pEngine, mSongTime);
  }
}

void TFormulaMetaDspDevice::OnInputChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pInput = DeliveredParameter(sender, kind, value);
  if (!pInput) {
    return;
  }
  const TFilterDeviceParameter* const inputs[] = {mpModel->mpInputA.Get(), mpModel->mpInputB.Get(),
                                                  mpModel->mpInputC.Get()};
  for (int i = 0; i < 3; ++i) {
    if (inputs[i] == pInput) {
      mInputs[i] = value;
    }
  }
  // The value is stored for whichever kind was delivered, but only an after-change notice
  // evaluates at once. Otherwise the new input waits for the next evaluation.
  if (kind == kNotifyAfterChange) {
    EvaluateAndOutput();
  }
}

void TFormulaMetaDspDevice::TickStarted() {
  ReadTickTimes();
  ++mSongTime.tick_pos;
  if (TCommand* pCommand = new TUpdateTickTimesCommand<TFormulaMetaDspDevice>(this, mSongTime)) {
    // Holds a reference across the scheduling call, so the command is released here if nothing
    // else keeps it.
    const TPtr<TCommand> keep(pCommand);
    ScheduleCommandAtLineDelay(pCommand, 0);
  }
  EvaluateAndOutput();
}

void TFormulaMetaDspDevice::EvaluateAndOutput() {
  // Without scripting the device stands in for a formula it cannot run:
  // its target keeps its own value.
  if (!IsEffectivelyActive() || !mpModel->Formula().IsAvailable()) {
    return;
  }
  EvaluateFormula();
  SetDestinationValue(mOutput, ChainChangeDelay(), 0);
  mpModel->Link(0).SetOutputLevel(mOutput);
}

void TFormulaMetaDspDevice::EvaluateFormula() {
  TFormulaEngine& formula = mpModel->Formula();
  // Read before evaluating, so that an error posted below carries the count from before the call
  // and a later compile makes it stale.
  const uint32_t compileCount = formula.CompileCount();
  if (compileCount != mCompileSeen) {
    mCompileSeen = compileCount;
    mRuntimeError = false;
  }
  if (mRuntimeError) {
    return;
  }
  TFormulaCall call;
  call.mTime = mSongTime;
  call.mLineF = mSongTime.current_line;
  call.mNumLines = -1.0;
  if (const TPlayerEngine* pEngine = Engine()) {
    const int32_t ticksPerLine = pEngine->TicksPerLine();
    if (mSongTime.playing && ticksPerLine > 0) {
      call.mLineF += double(mSongTime.current_tick) / ticksPerLine;
    }
    call.mNumLines = pEngine->LinesOfSequenceSlot(mSongTime.current_sequence);
  }
  call.mOutput = mOutput;
  std::copy(mInputs, mInputs + 3, call.mInputs);
  switch (formula.Evaluate(call)) {
    case TFormulaEngine::TEvaluation::kDone:
      // Clamping would let a NaN through, so results that are not finite become 0 first. A result
      // of 1.7 gives 1 and -0.2 gives 0.
      mOutput = std::isfinite(call.mResult) ? float(std::clamp(call.mResult, 0.0, 1.0)) : 0.0f;
      break;
    case TFormulaEngine::TEvaluation::kFailed:
      // This 0 goes to the destination and stays there until a newly compiled formula delivers a
      // result.
      mOutput = 0.0f;
      mRuntimeError = true;
      PostRuntimeError(compileCount);
      break;
    // Both cases leave mOutput alone, so the caller writes the previous result again.
    case TFormulaEngine::TEvaluation::kSkipped:
    case TFormulaEngine::TEvaluation::kNotCompiled: break;
  }
}

void TFormulaMetaDspDevice::PostRuntimeError(uint32_t compileCount) {
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (!pCommunicator) {
    return;
  }
  if (TCommand* pCommand = new TFormulaRuntimeErrorCommand(mpModel, compileCount)) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  }
}

}  // namespace velmora
