/*
 * Turns Lua text typed by the user into a number per evaluation. The model joins its paragraphs
 * into a functions text and one expression; the engine wraps these in a function, compiles it in a
 * restricted interpreter with a fixed memory reserve, and calls it with song values and three
 * inputs. One flag, mHeld, guards the interpreter: Compile waits for it, Evaluate gives up at once
 * if it is taken. Text edits and the end of loading both lead to a new compile.
 */
#include "devices/compatibility/FormulaMetaDevice.h"

#include <thread>

#include "devices/compatibility/CompatibilityFrame.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "scripting/engine/LuaMemoryReserve.h"
#include "scripting/engine/ScriptCompileBudget.h"

namespace velmora {

namespace {

// A, B and C reach a formula as function parameters, PI, TWOPI and INF as globals that the sandbox
// script sets once, and song values such as BEATS or LINEF as globals written before each
// evaluation.
constexpr const char16_t* kFormulaVariableNames[] = {
    u"A",        u"B",      u"C",    u"D",           u"SRATE", u"BEATS", u"SAMPLES", u"PLAYING",
    u"BPM",      u"LPB",    u"TICK", u"TICKCOUNTER", u"TPL",   u"SPL",   u"LINE",    u"LINEF",
    u"NUMLINES", u"SEQPOS", u"PI",   u"TWOPI",       u"INF",   u"OUTPUT"};

// Formulas build small tables at most; the reserve is what their
// evaluations on the audio thread may take.
constexpr size_t kFormulaReserveBytes = size_t(2) << 20;

// Takes away everything but arithmetic, tables and a few base functions.
// The debug library goes too: its registry reaches every library loaded.
// Strings lose their methods: through them the string library stays in
// reach, and its pattern matching can run for ages inside C, where the
// count hook never stops it.
constexpr char kFormulaSandboxScript[] =
    "do\n"
    "  local to_keep = {\n"
    "    _G=true, math=true, table=true,\n"
    "    type=true, pairs=true, ipairs=true, next=true,\n"
    "    tostring=true, tonumber=true,\n"
    "    error=true, assert=true,\n"
    "    getmetatable=true, setmetatable=true,\n"
    "    rawget=true, rawset=true\n"
    "  }\n"
    "\n"
    "  for k,v in pairs(_G) do\n"
    "    if (not to_keep[k]) then\n"
    "      _G[k] = nil\n"
    "    end\n"
    "  end\n"
    "\n"
    "  for k,v in pairs(math) do\n"
    "    if (k ~= 'pi' and k ~= 'huge') then\n"
    "      _G[k] = v\n"
    "    end\n"
    "  end\n"
    "\n"
    "  PI = math.pi\n"
    "  TWOPI = 2 * math.pi\n"
    "  INF = math.huge\n"
    "  math = nil\n"
    "  getmetatable('').__index = nil\n"
    "\n"
    "  function assert(...) end\n"
    "  function error(...) end\n"
    "\n"
    "end\n";

// Has to match the name spelled out in the chunk that Compile builds, because CompileChunk looks
// the function up under it.
constexpr char kFormulaFunctionName[] = "__process_formula__";

// A 0 .. 1 input shown as 0 .. 1, applied at once.
TPtr<TFilterDeviceParameter> NewFormulaInput(const char16_t* name) {
  TPtr<TFilterDeviceParameter> pInput = NewCompatibilityParameter(
      name, {0.0f, 1.0f}, 0.0f, TFilterDeviceParameter::kContinuousParameter);
  pInput->SetValueConverter(new TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(),
                                                       TString(), DefaultFloatDisplayFormat(),
                                                       FloatFormatString()));
  pInput->SetAppliesImmediately(1);
  return pInput;
}

// One entry per line; a closing line break starts no line of its own.
void FillParagraphs(TFormulaMetaDevice::TParagraphs& paragraphs, const TString& text) {
  TStringList lines = text.SplitLines();
  // The default functions text ends in a line break; its three lines should give three paragraphs,
  // not a fourth, empty one. At most one trailing empty line goes.
  if (!lines.IsEmpty() && lines.Last().IsEmpty()) {
    lines.RemoveLast();
  }
  paragraphs.RemoveAll();
  for (const TString& line : lines) {
    paragraphs.Append(line);
  }
}

}  // namespace

std::span<const char16_t* const> FormulaVariableNames() { return kFormulaVariableNames; }

// ---- engine

TFormulaEngine::TFormulaEngine() {
  // If this fails, mpScriptingEngine stays null and the text holds the reason. Compile then stores
  // false in mCompiled, and Evaluate leaves the pointer alone.
  try {
    BuildInterpreter();
    mAvailable = true;
  } catch (const TReadableException& exception) {
    // A host without the Lua library still loads the instrument.
    mUnavailableText = exception.Message();
  }
}

TFormulaEngine::~TFormulaEngine() = default;

void TFormulaEngine::BuildInterpreter() {
  // The work is done on a local engine and the members are assigned at the end, so an exception on
  // the way leaves the previous interpreter together with its matching references.
  TPtr<TReservedScriptingEngine> pEngine(new TReservedScriptingEngine(kFormulaReserveBytes));
  // A rebuilt interpreter goes on with the clock of the one it replaces, so time limits are
  // measured as before.
  if (mpScriptingEngine) {
    pEngine->SetClock(mpScriptingEngine->Clock());
  }
  TString output;
  TString error;
  // Runs before any user text. It also lifts the math functions to global names, so a formula
  // writes sin(x), and replaces assert and error with functions that do nothing.
  pEngine->ProtectedCall(TString(kFormulaSandboxScript), output, error);
  lua_State* state = pEngine->LuaState();
  // Made once: pushing a C function makes a new closure each time.
  lua_pushcfunction(state, &TFormulaEngine::EvaluateInLua);
  // The registry entry keeps the closure from being collected. References are valid in their own
  // Lua state only, so they change together with the engine.
  const int evaluatorReference = luaL_ref(state, LUA_REGISTRYINDEX);
  mpScriptingEngine = pEngine;
  mEvaluatorReference = evaluatorReference;
  // The old function went with the old state. luaL_unref ignores LUA_NOREF, so the next
  // CompileChunk can release this value without harm.
  mFunctionReference = LUA_NOREF;
}

bool TFormulaEngine::CompileChunk(const TString& chunk) {
  try {
    // A load's compiles share its budget; once it is spent they are refused.
    const uint32_t limit = TScriptCompileBudget::GrantedMilliseconds(kCompileTimeLimitMs);
    // The flag tells a refusal for lack of time from a faulty text, so the model can show a
    // different message.
    if (limit == 0) {
      mRefusedForTime = true;
      return false;
    }
    mpScriptingEngine->SetCallTimeLimit(limit);
    TString output;
    TString error;
    const TScriptingEngine::TClock clock = mpScriptingEngine->Clock();
    const uint64_t start = clock();
    // This runs the chunk's top level: the user's function definitions and any loose statements
    // between them. The formula's expression is compiled but not evaluated here.
    const bool ran = mpScriptingEngine->ProtectedCall(chunk, output, error);
    // Charged before the result is looked at, since a chunk that failed or ran into its limit has
    // used up time as well.
    TScriptCompileBudget::Spend(clock() - start);
    if (!ran) {
      return false;
    }
    lua_State* state = mpScriptingEngine->LuaState();
    // A raw lookup bypasses metamethods; user text can put a metatable on the globals, and its
    // code would run here outside a protected call.
    lua_pushstring(state, kFormulaFunctionName);
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (!lua_isfunction(state, -1)) {
      lua_pop(state, 1);
      return false;
    }
    // Gives back the previous function's registry slot, so repeated compiles don't pile up old
    // functions. luaL_ref pops the new function and leaves the stack level.
    luaL_unref(state, LUA_REGISTRYINDEX, mFunctionReference);
    mFunctionReference = luaL_ref(state, LUA_REGISTRYINDEX);
    return true;
  } catch (...) {
    // Lua's own errors outside a protected call (no memory left) as well:
    // the interpreter must be let go.
    return false;
  }
}

bool TFormulaEngine::Compile(const TString& functions, const TString& expression) {
  // The line break in front ends a line comment the functions text may close with. The parentheses
  // demand an expression and cut several results to one: A * B becomes return (A * B).
  const TString chunk = functions + TString(u"\nfunction __process_formula__ (A, B, C)\n") +
                        TString(u"  return (") + expression + TString(u")\nend\n");
  // An evaluation runs for a block at most.
  while (mHeld.exchange(true, std::memory_order_acquire)) {
    std::this_thread::yield();
  }
  // Withdrawn before the old function is touched. It is set again just with this compile's
  // outcome, so after a failure the former formula no longer runs.
  mCompiled.store(false, std::memory_order_release);
  mRefusedForTime = false;
  bool compiled = false;
  try {
    if (!mpScriptingEngine) {
      throw TReadableException(mUnavailableText);
    }
    // The reserve never merges freed blocks: once it ran out, only a new
    // interpreter in an empty reserve compiles reliably again. The audio
    // side skips evaluations while the interpreter is held here.
    if (mpScriptingEngine->Reserve().WasExhausted()) {
      BuildInterpreter();
    }
    compiled = CompileChunk(chunk);
    // With the reserve used up, the failure may come from lack of memory and not from the text, so
    // it gets one more try in a new interpreter. A failure with memory left is final.
    if (!compiled && mpScriptingEngine->Reserve().WasExhausted()) {
      BuildInterpreter();
      compiled = CompileChunk(chunk);
    }
  } catch (...) {
    // No new interpreter could be made: the old one stays, not compiled.
    compiled = false;
  }
  // Stored before mHeld is released, so whoever takes the flag next sees the outcome and the
  // function reference that belongs to it. The count below rises for failed compiles too.
  mCompiled.store(compiled, std::memory_order_release);
  mCompileCount.fetch_add(1, std::memory_order_acq_rel);
  mHeld.store(false, std::memory_order_release);
  return compiled;
}

// Runs under the lua_pcall in Evaluate, with the call as argument 1 and the function's registry
// reference as argument 2. A Lua error may leave by a long jump that skips destructors, so the
// locals here are plain values.
int TFormulaEngine::EvaluateInLua(lua_State* state) {
  auto& call = *static_cast<TFormulaCall*>(lua_touserdata(state, 1));
  const TAudioScriptSongTime& time = call.mTime;
  const struct {
    const char* mName;
    double mValue;
  } globals[] = {{"SRATE", time.sample_rate},
                 {"BEATS", time.beat_pos},
                 {"SAMPLES", time.sample_pos},
                 {"PLAYING", time.playing ? 1.0 : 0.0},
                 {"BPM", double(time.bpm)},
                 {"LPB", time.lpb},
                 {"TPL", time.tbl},
                 {"SPL", time.samples_per_line},
                 {"TICK", double(time.current_tick)},
                 {"TICKCOUNTER", double(time.tick_pos)},
                 {"LINE", double(time.current_line)},
                 {"LINEF", call.mLineF},
                 {"NUMLINES", call.mNumLines},
                 {"SEQPOS", double(time.current_sequence)},
                 {"OUTPUT", call.mOutput}};
  for (const auto& global : globals) {
    // Written anew for each evaluation, so a formula that assigns to BEATS, say, spoils it for
    // that run alone.
    lua_pushnumber(state, global.mValue);
    lua_setfield(state, LUA_GLOBALSINDEX, global.mName);
  }
  // Fetched by reference, which stays valid even if the text has overwritten the global name. The
  // 3 in the call below must match the entries of mInputs and the parameters A, B, C.
  lua_rawgeti(state, LUA_REGISTRYINDEX, int(lua_tointeger(state, 2)));
  for (const double input : call.mInputs) {
    lua_pushnumber(state, input);
  }
  lua_call(state, 3, 1);
  // A strict type check: lua_tonumber alone would turn nil into 0 and accept the string "5".
  // Infinity and NaN are numbers and pass.
  if (lua_type(state, -1) != LUA_TNUMBER) {
    return luaL_error(state, "the formula gave no number");
  }
  // Reached on success only; after an error mResult still holds what the caller put there.
  call.mResult = lua_tonumber(state, -1);
  return 0;
}

TFormulaEngine::TEvaluation TFormulaEngine::Evaluate(TFormulaCall& call) {
  // Returns without waiting when a compile holds the interpreter. The flag is then the other
  // side's to clear, so it isn't touched here.
  if (mHeld.exchange(true, std::memory_order_acquire)) {
    return TEvaluation::kSkipped;
  }
  TEvaluation outcome = TEvaluation::kNotCompiled;
  if (mCompiled.load(std::memory_order_acquire)) {
    mpScriptingEngine->SetCallTimeLimit(mEvaluationTimeLimitMs.load(std::memory_order_relaxed));
    TScriptingEngineCallScope scope(mpScriptingEngine.Get());
    lua_State* state = mpScriptingEngine->LuaState();
    const int top = lua_gettop(state);
    // None of these three pushes allocates, so no memory error can arise before lua_pcall is there
    // to catch it.
    lua_rawgeti(state, LUA_REGISTRYINDEX, mEvaluatorReference);
    lua_pushlightuserdata(state, &call);
    lua_pushinteger(state, mFunctionReference);
    outcome = lua_pcall(state, 2, 0, 0) == 0 ? TEvaluation::kDone : TEvaluation::kFailed;
    // A failed call leaves its error message on the stack; going back to the saved height drops
    // it, so repeated failures don't fill the stack.
    lua_settop(state, top);
  }
  mHeld.store(false, std::memory_order_release);
  return outcome;
}

// ---- model

TString TFormulaMetaDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TFormulaMetaDevice").mName);
}

TString TFormulaMetaDevice::DefaultFormula() {
  return TString(u"A * sin(LINEF / NUMLINES * TWOPI * B) + C");
}

TString TFormulaMetaDevice::DefaultFunctions() {
  return TString(u"function inv(x)\n  return (1.0 - x)\nend\n");
}

TFormulaMetaDevice::TFormulaMetaDevice()
    : TMetaDevice(ClassDisplayName(), TString(), TString(), 1),
      mInputNameA(TString(u"A")),
      mInputNameB(TString(u"B")),
      mInputNameC(TString(u"C")),
      mEditorVisible(false),
      mPanelVisible(0),
      mpInputA(NewFormulaInput(u"A")),
      mpInputB(NewFormulaInput(u"B")),
      mpInputC(NewFormulaInput(u"C")) {
  FillDefaultTexts();
  VELMORA_ADD_LIST_MEMBER(mFormulaParagraphs, kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mFunctionsParagraphs, kMemberStored);
  VELMORA_ADD_MEMBER(mInputNameA, kMemberStored);
  VELMORA_ADD_MEMBER(mInputNameB, kMemberStored);
  VELMORA_ADD_MEMBER(mInputNameC, kMemberStored);
  VELMORA_ADD_MEMBER(mEditorVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mPanelVisible, kMemberWritten);
  RegisterParameter(mpInputA.Get(), u"mpInputA");
  RegisterParameter(mpInputB.Get(), u"mpInputB");
  RegisterParameter(mpInputC.Get(), u"mpInputC");
  AddDestTrackParameter();
  AddDestEffectParameter();
  AddDestParameterParameter();
  // Observed after the default texts are in, so filling them starts no compile; the constructor
  // compiles once at its end.
  for (TParagraphs* pParagraphs : {&mFormulaParagraphs, &mFunctionsParagraphs}) {
    pParagraphs->AnyChangeObservable().AddObserver(this, &TFormulaMetaDevice::OnTextChanged);
    pParagraphs->ChangedObservable().AddObserver(this, &TFormulaMetaDevice::OnTextChanged);
  }
  for (TObservable* pName : {&mInputNameA, &mInputNameB, &mInputNameC}) {
    pName->AddObserver(this, &TFormulaMetaDevice::OnInputNameChanged);
  }
  UpdateShortName();
  UpdateElementName();
  Compile();
}

TFormulaMetaDevice::~TFormulaMetaDevice() = default;

void TFormulaMetaDevice::FillDefaultTexts() {
  FillParagraphs(mFormulaParagraphs, DefaultFormula());
  FillParagraphs(mFunctionsParagraphs, DefaultFunctions());
}

void TFormulaMetaDevice::UpdateShortName() { SetShortName(ClassDisplayName()); }

void TFormulaMetaDevice::ResetOptions() {
  mErrorText = TString();
  // No direct compile is needed: the observers see the lists change and call Compile.
  FillDefaultTexts();
}

void TFormulaMetaDevice::LoadingEnds(bool success) {
  TMetaDevice::LoadingEnds(success);
  // Text changes during loading are ignored by OnTextChanged, so the loaded texts are compiled
  // here, whether or not loading succeeded.
  Compile();
}

TString TFormulaMetaDevice::FormulaExpression() const {
  TString expression;
  for (int i = 0; i < mFormulaParagraphs.Count(); ++i) {
    // The space keeps words of neighbouring paragraphs apart: "A *" and "B" become "A * B".
    expression += mFormulaParagraphs.Value(i) + TString(u" ");
  }
  expression.LineBreaksToSpaces().TrimLeft().TrimRight();
  // An empty formula counts as zero, because return () is a syntax error in Lua.
  return expression.IsEmpty() ? TString(u"0.0") : expression;
}

TString TFormulaMetaDevice::FunctionsText() const {
  TString text;
  for (int i = 0; i < mFunctionsParagraphs.Count(); ++i) {
    // Line breaks are kept here, unlike in the expression, so a -- comment ends with its own line.
    text += mFunctionsParagraphs.Value(i) + TString(u"\n");
  }
  return text;
}

void TFormulaMetaDevice::Compile() {
  const bool compiled = mFormula.Compile(FunctionsText(), FormulaExpression());
  // Checked before the compile result, which is false here too and would otherwise be reported as
  // a wrong formula.
  if (const TString& unavailable = mFormula.UnavailableText(); !unavailable.IsEmpty()) {
    // The formula is kept as it is, for a host that has scripting; the
    // user hears of it once per device.
    if (mErrorText.Value() != unavailable) {
      mErrorText = unavailable;
      ShowMessage(ClassDisplayName() + u": " + unavailable, kWarningMessage);
    }
    return;
  }
  mErrorText = compiled                       ? TString()
               : mFormula.WasRefusedForTime() ? TString(TFormulaErrorTexts::kNotCompiledInTime)
                                              : TString(TFormulaErrorTexts::kWrongFormula);
}

void TFormulaMetaDevice::OnTextChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && !IsLoading()) {
    Compile();
  }
}

void TFormulaMetaDevice::OnInputNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The sender isn't examined: whichever name changed, all three are copied to their parameters.
  // At construction both sides already read A, B and C.
  mpInputA->DisplayNameObservable() = mInputNameA.Value();
  mpInputB->DisplayNameObservable() = mInputNameB.Value();
  mpInputC->DisplayNameObservable() = mInputNameC.Value();
}

}  // namespace velmora
