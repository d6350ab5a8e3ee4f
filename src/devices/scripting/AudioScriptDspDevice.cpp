/*
 * Runs the Lua functions of a loaded script on the audio side, for an effect that processes blocks
 * and for a meta device that computes one value per tick or parameter change. The shared base
 * takes engine and script from the model, observes the parameters and passes their values on. Each
 * call into Lua notes the stack height first and restores it afterwards. A failing call sends its
 * text to the GUI role as a command, and a failure in the main process function also stops further
 * processing. A reload takes the new script, clears that stop and sends the parameter values
 * again.
 */
#include "devices/scripting/AudioScriptDspDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/threads/ThreadCommunicator.h"
#include "player/engine/PlayerEngine.h"
#include "scripting/engine/LuaBinding.h"

namespace velmora {

namespace {

// Scripts see samples of the engine's scale (+-32768) as +-1.
constexpr double kToScriptScale = 1.0 / 32767.0;
constexpr double kFromScriptScale = 32767.0;
// A block whose mean leaves this band counts as sound.
constexpr double kActiveMean = 2.5;

// Copies at most size - 1 bytes and then terminates, so a text of 2000 bytes fills a buffer of
// 1024 with 1023 bytes and the zero. The size must be at least 1, because size - 1 would wrap at
// 0.
void CopyUtf8(char* target, size_t size, const char* text, size_t length) {
  length = std::min(length, size - 1);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// A script's error on its way from the audio thread to the GUI role: the
// text (cut to the command's room) and the status to set.
class TAudioScriptErrorCommand : public TCommand {
 public:
  TAudioScriptErrorCommand(TFilterDevice* model, TObservableBaseType<TString>* status,
                           const char* text, size_t length)
      : mpModel(model), mpStatus(status) {
    // The text needs its own copy: Lua owns the original, and the caller drops it from the stack
    // before this command runs.
    CopyUtf8(mText, sizeof(mText), text, length);
  }

  void Execute() override {
    *mpStatus = TString(TAudioScriptStatus::kRuntimeError);
    TString message;
    message.FromMultiByte(mText, kStringEncodingUtf8);
    ForwardScriptingEngineError(message);
  }

 private:
  // Holds the model until the command is gone, which keeps the raw status pointer below valid, as
  // it points into that model.
  TPtr<TFilterDevice> mpModel;
  TObservableBaseType<TString>* mpStatus;
  char mText[1024];
};

}  // namespace

// Fills the time from the engine except tick_pos, which the meta device counts itself.
void ReadSongTime(const TPlayerEngine& engine, TAudioScriptSongTime& time) {
  time.sample_rate = engine.SampleRate();
  time.beat_pos = engine.SongPositionInBeats();
  time.sample_pos = double(engine.TotalFrames());
  time.playing = engine.IsPlaying();
  time.bpm = engine.CurrentBpm();
  time.lpb = engine.LinesPerBeat();
  time.tbl = engine.TicksPerLine();
  time.samples_per_line = engine.FramesPerLine();
  time.current_line = engine.PlayingLineInPattern();
  time.current_tick = engine.TickIndex();
  time.current_sequence = engine.PlayingSequenceIndex();
}

// The duration of one block in milliseconds, rounded up and at least 1. For 512 frames at 44100 Hz
// this is (512000 + 44099) / 44100 = 12. A rate or block size below 1 counts as 1, so the division
// is defined, and 64 bits keep frames * 1000 from overflowing.
uint32_t BlockCallTimeLimitMs(int32_t sampleRate, int32_t blockFrames) {
  const int64_t rate = std::max(1, sampleRate);
  const int64_t frames = std::max(1, blockFrames);
  return uint32_t(std::max<int64_t>(1, (frames * 1000 + rate - 1) / rate));
}

// ---- both

template <typename TBase, typename TModel>
TAudioScriptDspBase<TBase, TModel>::TAudioScriptDspBase(TModel* model, int32_t mode)
    : TBase(model, mode) {
  // Converted once here, so that Utf8NameOf can hand out the name later without converting a text
  // during a parameter change.
  const TString activeName = model->IsActiveParameter()->DisplayName();
  const char* utf8 = activeName.CString(kStringEncodingUtf8);
  CopyUtf8(mActiveParameterName, sizeof(mActiveParameterName), utf8, std::strlen(utf8));
  TakeScript();
}

template <typename TBase, typename TModel>
TAudioScriptDspBase<TBase, TModel>::~TAudioScriptDspBase() = default;

// Engine and script change together, since the script's handles belong to that engine's Lua state.
// Clearing the error flag lets a reloaded script run after its predecessor failed.
template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::TakeScript() {
  mpScriptingEngine = Model()->ScriptingEngine();
  mpScript = Model()->Script();
  mHasRuntimeError = false;
}

template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::StartObserving() {
  Model()->ScriptReloadedObservable().AddObserver(this, &TAudioScriptDspBase::OnScriptReloaded);
  for (int i = 0; i < Model()->ParameterCount(); ++i) {
    SendOrObserve(Model()->Parameter(i));
  }
}

// A parameter without this handler gets it, which makes repeated calls add no second observer. One
// that is observed already has its value sent instead, which is how a new script learns the
// current values after a reload.
template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::SendOrObserve(TFilterDeviceParameter* parameter) {
  const TObserverDelegate handler(this, &TAudioScriptDspBase::OnParameterValueChanged);
  if (!parameter->AudioValueObservable().HasObserver(handler)) {
    parameter->AudioValueObservable().AddObserver(handler);
  } else if (IsSentParameter(parameter)) {
    SendParameterValue(parameter);
  }
}

template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::ParametersChanged() {
  for (int i = 0; i < this->ParameterCount(); ++i) {
    SendOrObserve(this->ParameterAt(i));
  }
}

template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::OnParameterValueChanged(TObservable* sender,
                                                                 TNotificationKind kind) {
  // Attaching counts like a change, so a parameter's first value can reach the script without a
  // later edit.
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  for (int i = 0; i < this->ParameterCount(); ++i) {
    TFilterDeviceParameter* pParameter = this->ParameterAt(i);
    // The notification carries just the observable, so the parameter is found by comparing
    // addresses.
    if (&pParameter->AudioValueObservable() == sender) {
      if (IsSentParameter(pParameter)) {
        SendParameterValue(pParameter);
      }
      return;
    }
  }
}

template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::OnScriptReloaded(TObservable* /*sender*/,
                                                          TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The order matters: the new script must be in place before ScriptTaken runs, and the values go
  // last so that they reach the new script and not the old one.
  TakeScript();
  ScriptTaken();
  for (int i = 0; i < Model()->ParameterCount(); ++i) {
    SendOrObserve(Model()->Parameter(i));
  }
}

template <typename TBase, typename TModel>
const char* TAudioScriptDspBase<TBase, TModel>::Utf8NameOf(
    const TFilterDeviceParameter* parameter) const {
  if (const auto* pScripted = dynamic_cast<const TAudioScriptDeviceParameter*>(parameter)) {
    return pScripted->Utf8DisplayName();
  }
  return parameter == Model()->IsActiveParameter() ? mActiveParameterName : "";
}

// Calls the script's input function with the parameter's name and value. An error here is reported
// but not fatal, so audio processing goes on.
template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::SendParameterValue(TFilterDeviceParameter* parameter) {
  lua_State* state = ScriptState();
  if (!state || !mpScript->IsFunction(TLuaDeviceScript::kProcessInput)) {
    return;
  }
  TScriptingEngineCallScope call(mpScriptingEngine.Get());
  const int top = lua_gettop(state);
  mpScript->Handle(TLuaDeviceScript::kProcessInput).Push(state);
  lua_pushstring(state, Utf8NameOf(parameter));
  lua_pushnumber(state, lua_Number(parameter->Value()));
  if (lua_pcall(state, 2, 0, 0) != 0) {
    // Must come before the stack is reset, because the error text is read from the stack top.
    ReportScriptError(state, false);
  }
  lua_settop(state, top);
}

template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::LimitCallTime() {
  if (!mpScriptingEngine) {
    return;
  }
  mpScriptingEngine->SetCallTimeLimit(BlockCallTimeLimitMs(this->SampleRate(), this->BlockSize()));
}

template <typename TBase, typename TModel>
void TAudioScriptDspBase<TBase, TModel>::ReportScriptError(lua_State* state, bool fatal) {
  // Set before the early return below, so processing stops even when there is no communicator to
  // carry the message.
  if (fatal) {
    mHasRuntimeError = true;
  }
  size_t length = 0;
  const char* text = lua_tolstring(state, -1, &length);
  // Lua gives no text for an error value that is neither string nor number, as after error({}).
  if (!text) {
    text = "Unknown Lua interpreter error occurred!";
    length = std::strlen(text);
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (!pCommunicator) {
    return;
  }
  if (TCommand* pCommand =
          new TAudioScriptErrorCommand(Model(), &Model()->StatusObservable(), text, length)) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  }
}

// The member templates are defined in this source file, so the combinations in use are
// instantiated here.
template class TAudioScriptDspBase<TDspDevice, TAudioScriptDevice>;
template class TAudioScriptDspBase<TMetaDspDevice, TAudioScriptMetaDevice>;

// ---- the audio device

TAudioScriptDspDevice::TAudioScriptDspDevice(TAudioScriptDevice* model)
    : TAudioScriptDspBase(model, 1) {
  StartObserving();
  // Creates the buffer tables and sets the call time limit, both of which Process relies on.
  BlockSizeChanged(BlockSize());
}

TAudioScriptDspDevice::~TAudioScriptDspDevice() = default;

// Replaces both buffer tables with new ones of the block's length, filled with zeros from index 1
// to frames. Having the entries in place beforehand means Process overwrites slots instead of
// growing a table while audio runs.
void TAudioScriptDspDevice::BlockSizeChanged(int32_t frames) {
  lua_State* state = ScriptState();
  if (!state) {
    return;
  }
  const int top = lua_gettop(state);
  for (const TLuaDeviceScript::THandle buffer :
       {TLuaDeviceScript::kLeftBuffer, TLuaDeviceScript::kRightBuffer}) {
    lua_createtable(state, std::max(0, frames), 0);
    for (int32_t i = 1; i <= frames; ++i) {
      lua_pushnumber(state, 0.0);
      lua_rawseti(state, -2, i);
    }
    mpScript->Handle(buffer) = TLuaObject(state, -1);
    lua_pop(state, 1);
  }
  lua_settop(state, top);
  LimitCallTime();
}

// Works in place: the samples go into the two tables, the script changes them, and the results
// come back scaled. Each early return before the results are read leaves the input as it was, so a
// missing or failed script passes the audio through.
void TAudioScriptDspDevice::Process(float* left, float* right, int32_t frames) {
  lua_State* state = ScriptState();
  if (mHasRuntimeError || !state || !mpScript->IsFunction(TLuaDeviceScript::kProcess)) {
    return;
  }
  TScriptingEngineCallScope call(mpScriptingEngine.Get());
  const int top = lua_gettop(state);
  mpScript->Handle(TLuaDeviceScript::kLeftBuffer).Push(state);
  mpScript->Handle(TLuaDeviceScript::kRightBuffer).Push(state);
  const int leftTable = top + 1;
  const int rightTable = top + 2;
  if (!lua_istable(state, leftTable) || !lua_istable(state, rightTable)) {
    lua_settop(state, top);
    return;
  }
  for (int32_t i = 0; i < frames; ++i) {
    lua_pushnumber(state, double(left[i]) * kToScriptScale);
    lua_rawseti(state, leftTable, i + 1);
    lua_pushnumber(state, double(right[i]) * kToScriptScale);
    lua_rawseti(state, rightTable, i + 1);
  }
  mpScript->Handle(TLuaDeviceScript::kProcess).Push(state);
  // The call consumes its arguments, so copies of the table references are passed and the
  // originals stay at top + 1 and top + 2 for reading the results.
  lua_pushvalue(state, leftTable);
  lua_pushvalue(state, rightTable);
  lua_pushnumber(state, lua_Number(frames));
  if (lua_pcall(state, 3, 0, 0) != 0) {
    ReportScriptError(state, true);
    lua_settop(state, top);
    return;
  }
  // A script may have shortened a table, and a block may be smaller than the tables: with 512
  // entries and 256 frames, 256 are read. Samples past the count keep their input.
  const int32_t count = std::min<int32_t>(
      frames, int32_t(std::min(lua_objlen(state, leftTable), lua_objlen(state, rightTable))));
  auto sample = [state](int table, int32_t index) {
    lua_rawgeti(state, table, index + 1);
    // The type is tested first because lua_tonumber would also convert a numeric string. Anything
    // but a number becomes silence.
    const double value = lua_type(state, -1) == LUA_TNUMBER ? lua_tonumber(state, -1) : 0.0;
    lua_pop(state, 1);
    return float(value * kFromScriptScale);
  };
  double leftSum = 0.0;
  double rightSum = 0.0;
  bool finite = true;
  for (int32_t j = 0; j < count; ++j) {
    left[j] = sample(leftTable, j);
    right[j] = sample(rightTable, j);
    finite = finite && std::isfinite(left[j]) && std::isfinite(right[j]);
    leftSum += left[j];
    rightSum += right[j];
  }
  lua_settop(state, top);
  // One value that is no finite number would stick in every filter after
  // the device.
  if (!finite) {
    // Clears the whole block, including samples that were finite or never replaced.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    MarkProducedSignal();
    return;
  }
  const double leftMean = frames > 0 ? leftSum / frames : 0.0;
  const double rightMean = frames > 0 ? rightSum / frames : 0.0;
  if (std::abs(leftMean) > kActiveMean || std::abs(rightMean) > kActiveMean) {
    MarkProducedSignal();
  }
}

// Lets the script drop its audio state through its flush function, if it has one. An error is
// reported without stopping later processing.
void TAudioScriptDspDevice::Reset() {
  lua_State* state = ScriptState();
  if (!state || !mpScript->IsFunction(TLuaDeviceScript::kFlushAudio)) {
    return;
  }
  TScriptingEngineCallScope call(mpScriptingEngine.Get());
  const int top = lua_gettop(state);
  mpScript->Handle(TLuaDeviceScript::kFlushAudio).Push(state);
  if (lua_pcall(state, 0, 0, 0) != 0) {
    ReportScriptError(state, false);
  }
  lua_settop(state, top);
}

// ---- the meta device

TAudioScriptMetaDspDevice::TAudioScriptMetaDspDevice(TAudioScriptMetaDevice* model)
    : TAudioScriptDspBase(model, 3) {
  // Set before observing starts, so that script calls triggered by it already run under the limit.
  LimitCallTime();
  StartObserving();
}

TAudioScriptMetaDspDevice::~TAudioScriptMetaDspDevice() = default;

// Holds back the parameters the model reports as its own, so the script's input function gets just
// the others.
bool TAudioScriptMetaDspDevice::IsSentParameter(const TFilterDeviceParameter* parameter) const {
  return !Model()->OwnsParameter(parameter, true);
}

void TAudioScriptMetaDspDevice::OnParameterValueChanged(TObservable* sender,
                                                        TNotificationKind kind) {
  TAudioScriptDspBase::OnParameterValueChanged(sender, kind);
  // The base call above has handed the script the new value by now, so the output is computed from
  // it. Attaching sends a value but writes no output.
  if (kind == kNotifyAfterChange) {
    UpdateOutput();
  }
}

void TAudioScriptMetaDspDevice::TickStarted() {
  if (const TPlayerEngine* pEngine = Engine()) {
    ReadSongTime(*pEngine, mSongTime);
  }
  // Counted here since ReadSongTime leaves it alone. It advances even without an engine, while the
  // other times then keep their last values.
  ++mSongTime.tick_pos;
  if (TCommand* pCommand =
          new TUpdateTickTimesCommand<TAudioScriptMetaDspDevice>(this, mSongTime)) {
    // A local reference keeps the command alive until ScheduleCommand has returned.
    const TPtr<TCommand> keep(pCommand);
    ScheduleCommand(pCommand, 0);
  }
  UpdateOutput();
}

// Writes the script's result to the destination. Without a usable script, after an error or for a
// result that is no number, it writes 0, and a fatal error keeps it at 0 until a reload.
void TAudioScriptMetaDspDevice::UpdateOutput() {
  if (!IsEffectivelyActive() || LinkCount() < 1 || Link(0).mBusyCount.load() != 0) {
    return;
  }
  float output = 0.0f;
  lua_State* state = ScriptState();
  if (!mHasRuntimeError && state && mpScript->IsFunction(TLuaDeviceScript::kProcess)) {
    TScriptingEngineCallScope call(mpScriptingEngine.Get());
    const int top = lua_gettop(state);
    // The handler sits at top + 1, below the function and its argument, and lua_pcall is given
    // that index to add a traceback to an error.
    lua_pushcfunction(state, &LuaTracebackHandler);
    mpScript->Handle(TLuaDeviceScript::kProcess).Push(state);
    TLuaConverter<TAudioScriptSongTime>::Push(state, mSongTime);
    if (lua_pcall(state, 1, 1, top + 1) != 0) {
      ReportScriptError(state, true);
    } else if (lua_type(state, -1) == LUA_TNUMBER) {
      const float value = float(lua_tonumber(state, -1));
      // Finiteness is tested first because clamp would let NaN through. So 1.7 becomes 1, -0.2
      // becomes 0, and infinity becomes 0 rather than 1.
      output = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    }
    lua_settop(state, top);
  }
  SetDestinationValue(output, ChainChangeDelay(), 0);
}

}  // namespace velmora
