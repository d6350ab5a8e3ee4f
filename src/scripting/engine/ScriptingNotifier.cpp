/*
 * Turns a Lua value into a callable notifier and runs it under the engine's call bracket.
 * FromLuaValue stores the function, the optional object, the main Lua thread and the engine;
 * Equals compares the first three, and Invoke makes the call. A Lua error in that call goes to
 * HandleError, which switches the notifier off, so later calls return an empty result without
 * entering Lua.
 */
#include "scripting/engine/ScriptingNotifier.h"

#include <stdexcept>

#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

namespace {

bool IsNotifierObjectType(int type) { return type == LUA_TTABLE || type == LUA_TUSERDATA; }

}  // namespace

TPtr<TScriptingNotifier> TScriptingNotifier::FromLuaValue(const TLuaObject& value) {
  lua_State* state = value.State();
  TPtr<TScriptingNotifier> notifier(new TScriptingNotifier());
  const int type = value.Type();
  if (type == LUA_TFUNCTION) {
    notifier->mFunction = value;
  } else if (type == LUA_TTABLE) {
    // Raw reads bypass metamethods. The table and both fields stay on the stack until their types
    // are read, and the pop of three restores the balance before either throw below.
    value.Push();
    lua_rawgeti(state, -1, 1);
    TLuaObject first(state, -1);
    lua_rawgeti(state, -2, 2);
    TLuaObject second(state, -1);
    const int firstType = lua_type(state, -2);
    const int secondType = lua_type(state, -1);
    lua_pop(state, 3);
    // Puts the function first: {object, function} is swapped, while {function, object} already
    // fits.
    if (firstType != LUA_TNIL && secondType == LUA_TFUNCTION && IsNotifierObjectType(firstType)) {
      std::swap(first, second);
    }
    if (first.Type() != LUA_TFUNCTION) {
      throw std::logic_error("The given notifier method argument is not a function.");
    }
    if (!IsNotifierObjectType(second.Type())) {
      throw std::logic_error("The given notifier method object is not a table or class object.");
    }
    notifier->mFunction = std::move(first);
    notifier->mObject = std::move(second);
  } else {
    throw std::logic_error(
        "The given notifier argument is not a function or object/function table.");
  }
  notifier->mpState = LuaMainThread(state);
  notifier->mpEngine = TScriptingEngine::FromLuaState(state);
  return notifier;
}

bool TScriptingNotifier::Equals(const TScriptingNotifier& other) const {
  if (mObject.IsValid() != other.mObject.IsValid() ||
      mFunction.IsValid() != other.mFunction.IsValid()) {
    return false;
  }
  // The main thread is stored, so notifiers made in different coroutines of one engine can still
  // be equal.
  if (mpState != other.mpState) {
    return false;
  }
  if (mObject.IsValid() && !mObject.RawEquals(other.mObject)) {
    return false;
  }
  return !mFunction.IsValid() || mFunction.RawEquals(other.mFunction);
}

TLuaObject TScriptingNotifier::Invoke() {
  if (!mEnabled || mErrorHandlingDepth > 0) {
    return TLuaObject();
  }
  // Depths 0 and 1 pass, so a notifier may trigger itself once; the third nested call finds 2 and
  // throws.
  if (mCallDepth > 1) {
    throw std::runtime_error(
        "notifier feedback loop detected. do not change values you are listening to within your "
        "notifiers.");
  }
  TDepthScope depth(mCallDepth);
  const TPtr<TScriptingNotifier> self(this);
  TScriptingEngineCallScope call(mpEngine);
  try {
    // The object is passed as the sole argument, like self in a Lua method.
    return mObject.IsValid() ? mFunction.Call(&mObject, 1) : mFunction.Call();
  } catch (const TLuaCallError& error) {
    HandleError(error.State());
  }
  return TLuaObject();
}

void TScriptingNotifier::HandleError(lua_State* state) {
  ++mErrorHandlingDepth;
  mEnabled = false;
  // Must precede GetScriptingEngineInfo, which reads the last error stored here.
  TScriptingEngine::TakeErrorMessage(state);
  // The message box is only the fallback when no error listener is registered.
  if (!HasScriptingErrorListeners()) {
    TString name;
    TString author;
    TString error;
    GetScriptingEngineInfo(state, &name, &author, &error);
    ShowErrorMessage(
        TString::Format(
            TString(u"'%s' failed in one of its notifiers.\nThe notifier will be disabled to "
                    u"prevent further errors.\n\nPlease contact the author (%s) for "
                    u"assistance...\n\n%s"),
            name, author, error),
        ExpandProductMacros(TString(u"Scripting Tool Error")));
  }
  --mErrorHandlingDepth;
}

}  // namespace velmora
