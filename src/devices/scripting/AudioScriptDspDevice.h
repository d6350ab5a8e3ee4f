#pragma once

#include <cstdint>

#include "devices/scripting/AudioScriptDevice.h"
#include "devices/scripting/AudioScriptLuaApi.h"
#include "foundation/threads/Command.h"
#include "player/engine/devices/DspDevice.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

class TPlayerEngine;

// The engine's timing now into the record; its tick count stays.
void ReadSongTime(const TPlayerEngine& engine, TAudioScriptSongTime& time);
// The milliseconds of one block, at least 1: how long a script called from
// the audio thread may run.
uint32_t BlockCallTimeLimitMs(int32_t sampleRate, int32_t blockFrames);

// What both audio sides of script devices share: their own references to
// the model's engine and script, taken anew at each reload, the calls of
// "__process_input", and the way errors leave the audio thread (a pooled
// command carries the text to the GUI role, which sets the status). Lua
// calls here take memory only from the engine's reserve.
template <typename TBase, typename TModel>
class TAudioScriptDspBase : public TBase {
 public:
  using TScript = typename TModel::TScriptType;

  ~TAudioScriptDspBase() override;

  // "__process_input" with the parameter's display name and value.
  void SendParameterValue(TFilterDeviceParameter* parameter);
  void ParametersChanged() override;

  bool HasRuntimeError() const { return mHasRuntimeError; }
  const TPtr<TScriptingEngine>& ScriptingEngine() const { return mpScriptingEngine; }
  const TPtr<TScript>& Script() const { return mpScript; }

 protected:
  TAudioScriptDspBase(TModel* model, int32_t mode);

  TModel* Model() const { return static_cast<TModel*>(this->Device()); }
  // Observes the model's reload and its parameters (which sends each).
  void StartObserving();
  // The model's engine and script, without runtime error.
  void TakeScript();
  // Sends the parameter or starts observing it (which sends it too).
  void SendOrObserve(TFilterDeviceParameter* parameter);
  // The meta device leaves its link's parameters out.
  virtual bool IsSentParameter(const TFilterDeviceParameter* parameter) const { return true; }
  // After the script was taken at a reload, before the values are sent.
  virtual void ScriptTaken() {}
  virtual void OnParameterValueChanged(TObservable* sender, TNotificationKind kind);
  void OnScriptReloaded(TObservable* sender, TNotificationKind kind);
  // A call may run for one block's time before it is ended.
  void LimitCallTime();
  // The error message on top of the script's stack, for the GUI role;
  // with `fatal` the script is called no more until it is reloaded.
  void ReportScriptError(lua_State* state, bool fatal);
  lua_State* ScriptState() const { return mpScript ? mpScript->LuaState() : nullptr; }

  TPtr<TScriptingEngine> mpScriptingEngine;
  TPtr<TScript> mpScript;
  bool mHasRuntimeError = false;

 private:
  const char* Utf8NameOf(const TFilterDeviceParameter* parameter) const;

  // The bypass switch's name, made before the audio thread needs it.
  char mActiveParameterName[64] = {};
};

// The audio script device's audio side: each block goes through the
// script's "__process_audio" in two tables of numbers of -1 .. 1.
class TAudioScriptDspDevice : public TAudioScriptDspBase<TDspDevice, TAudioScriptDevice> {
 public:
  explicit TAudioScriptDspDevice(TAudioScriptDevice* model);
  ~TAudioScriptDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void BlockSizeChanged(int32_t frames) override;
  void Reset() override;
  int32_t Latency() const override { return 0; }

 protected:
  // New buffer tables in the new script's state.
  void ScriptTaken() override { BlockSizeChanged(BlockSize()); }
};

// The meta script device's audio side: at every tick and parameter change
// it asks "__process_output" for a value of 0 .. 1 and writes it into the
// link's destination.
class TAudioScriptMetaDspDevice
    : public TAudioScriptDspBase<TMetaDspDevice, TAudioScriptMetaDevice> {
 public:
  using TSongTime = TAudioScriptSongTime;

  explicit TAudioScriptMetaDspDevice(TAudioScriptMetaDevice* model);
  ~TAudioScriptMetaDspDevice() override;

  void TickStarted() override;
  void BlockSizeChanged(int32_t frames) override { LimitCallTime(); }
  void UpdateOutput();

  const TSongTime& SongTime() const { return mSongTime; }
  void SetSongTime(const TSongTime& time) { mSongTime = time; }

 protected:
  bool IsSentParameter(const TFilterDeviceParameter* parameter) const override;
  void ScriptTaken() override { LimitCallTime(); }
  void OnParameterValueChanged(TObservable* sender, TNotificationKind kind) override;

 private:
  TSongTime mSongTime;
};

// Hands a tick's song time to a meta device at its compensated time.
template <typename TDevice>
class TUpdateTickTimesCommand : public TCommand {
 public:
  TUpdateTickTimesCommand(TDevice* device, const TAudioScriptSongTime& time)
      : mpDevice(device), mSongTime(time) {}
  void Execute() override {
    if (mpDevice->Chain()) {
      mpDevice->SetSongTime(mSongTime);
    }
  }

 private:
  TPtr<TDevice> mpDevice;
  TAudioScriptSongTime mSongTime;
};

extern template class TAudioScriptDspBase<TDspDevice, TAudioScriptDevice>;
extern template class TAudioScriptDspBase<TMetaDspDevice, TAudioScriptMetaDevice>;

}  // namespace velmora
