#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "devices/scripting/AudioScriptLuaApi.h"
#include "document/observables/ObservableListTemplate.h"
#include "model/devices/MetaDevice.h"
#include "scripting/engine/LuaMemoryReserve.h"
#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

// The identifiers the formula editor highlights, in its order.
std::span<const char16_t* const> FormulaVariableNames();

// What the device shows in its error line.
struct TFormulaErrorTexts {
  static constexpr const char16_t* kWrongFormula = u"! Wrong formula specified !";
  static constexpr const char16_t* kRuntimeError = u"! Formula runtime error !";
  // The load's time for compiling formulas was spent before this one.
  static constexpr const char16_t* kNotCompiledInTime =
      u"! Formula not compiled: the load ran out of time, edit it to compile !";
};

// One evaluation's inputs and its result.
struct TFormulaCall {
  TAudioScriptSongTime mTime;
  double mLineF = 0.0;
  double mNumLines = 0.0;
  // The previous result, seen as OUTPUT.
  double mOutput = 0.0;
  double mInputs[3] = {0.0, 0.0, 0.0};
  double mResult = 0.0;
};

// The formula's Lua interpreter: sandboxed, in memory reserved when it is
// made, compiled in the GUI role and evaluated on the audio thread. The
// two never wait for each other the same way: a compile waits for a running
// evaluation to end, an evaluation that finds a compile running is skipped.
class TFormulaEngine {
 public:
  enum class TEvaluation { kSkipped, kNotCompiled, kDone, kFailed };

  // Without scripting (no interpreter can be made) the engine compiles
  // and evaluates nothing: its device keeps its texts and values as read.
  TFormulaEngine();
  ~TFormulaEngine();
  TFormulaEngine(const TFormulaEngine&) = delete;
  TFormulaEngine& operator=(const TFormulaEngine&) = delete;

  // GUI role. The functions' text, then "__process_formula__" returning the
  // expression; false (not compiled) when the chunk fails to load or run.
  bool Compile(const TString& functions, const TString& expression);
  // Any role but the GUI's while it compiles: sets the globals of the
  // call, calls the formula and stores a result that is a number.
  TEvaluation Evaluate(TFormulaCall& call);

  bool IsCompiled() const { return mCompiled.load(std::memory_order_acquire); }
  // Counts the compiles run; a new compile clears an audio side's runtime
  // error.
  uint32_t CompileCount() const { return mCompileCount.load(std::memory_order_acquire); }
  // Compiles and evaluations may run this long before they end with an
  // error; evaluations get the time of one block.
  static constexpr uint32_t kCompileTimeLimitMs = 500;
  void SetEvaluationTimeLimit(uint32_t milliseconds) {
    mEvaluationTimeLimitMs.store(milliseconds, std::memory_order_relaxed);
  }
  // Empty while there is an interpreter, else why none could be made.
  const TString& UnavailableText() const { return mUnavailableText; }
  // Settled when the engine is made: any role may ask.
  bool IsAvailable() const { return mAvailable; }
  // The last compile was refused because its load's time was spent.
  bool WasRefusedForTime() const { return mRefusedForTime; }
  // Only while UnavailableText() is empty.
  TScriptingEngine& ScriptingEngine() const { return *mpScriptingEngine; }

 private:
  static int EvaluateInLua(lua_State* state);
  // A new sandboxed interpreter in a new reserve, replacing the old one.
  void BuildInterpreter();
  bool CompileChunk(const TString& chunk);

  TPtr<TReservedScriptingEngine> mpScriptingEngine;
  TString mUnavailableText;
  bool mAvailable = false;
  bool mRefusedForTime = false;
  std::atomic<bool> mHeld{false};
  std::atomic<bool> mCompiled{false};
  std::atomic<uint32_t> mCompileCount{0};
  std::atomic<uint32_t> mEvaluationTimeLimitMs{1};
  int mFunctionReference;
  int mEvaluatorReference;
};

// "*Formula": the first-generation meta device whose single link follows a
// Lua expression over three inputs and the song's time, clamped to 0 .. 1.
// It reads nothing from older chunks.
class TFormulaMetaDevice : public TMetaDevice {
 public:
  using TParagraphs = TObservableList<TObservableBaseType<TString>>;

  TFormulaMetaDevice();
  ~TFormulaMetaDevice() override;

  static TString ClassDisplayName();
  static TString DefaultFormula();
  static TString DefaultFunctions();

  // "*Formula", whatever the link.
  void UpdateShortName() override;
  // "Init Parameters": the default texts again and no error; the link stays.
  void ResetOptions() override;
  // A document being read changes the lines one by one: its end compiles.
  void LoadingEnds(bool success) override;

  // The formula's lines as one expression: joined with blanks, trimmed,
  // "0.0" when empty.
  TString FormulaExpression() const;
  // Each function line ended with a line feed.
  TString FunctionsText() const;
  // Compiles the texts; the error line tells the outcome.
  void Compile();

  TFormulaEngine& Formula() { return mFormula; }
  TObservableBaseType<TString>& ErrorText() { return mErrorText; }

  TParagraphs mFormulaParagraphs;
  TParagraphs mFunctionsParagraphs;
  TObservableBaseType<TString> mInputNameA;
  TObservableBaseType<TString> mInputNameB;
  TObservableBaseType<TString> mInputNameC;
  TObservableBaseType<bool> mEditorVisible;
  TObservableBaseType<int> mPanelVisible;
  TPtr<TFilterDeviceParameter> mpInputA;
  TPtr<TFilterDeviceParameter> mpInputB;
  TPtr<TFilterDeviceParameter> mpInputC;

 private:
  void OnTextChanged(TObservable* sender, TNotificationKind kind);
  void OnInputNameChanged(TObservable* sender, TNotificationKind kind);
  void FillDefaultTexts();

  TFormulaEngine mFormula;
  // Not saved: set by compiles and by the audio side's runtime errors.
  TObservableBaseType<TString> mErrorText;
};

}  // namespace velmora
