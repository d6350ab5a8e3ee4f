#pragma once

#include <lua.hpp>

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "scripting/engine/LuaObject.h"

namespace velmora {

class TScriptingEngine;

// A Lua function, or an object with a method, that native code calls later
// (observers, timers, idle and key handlers of scripts). A notifier whose
// call fails is disabled for good and its error reported.
class TScriptingNotifier : public TReferenceCountable {
 public:
  // A function, or a table {object, function} or {function, object} where
  // the object is a table or a bound class instance. Throws
  // std::logic_error for anything else.
  static TPtr<TScriptingNotifier> FromLuaValue(const TLuaObject& value);

  bool DeleteInGuiThread() const override { return true; }
  bool ReadyToBeDeleted() override { return true; }

  bool Equals(const TScriptingNotifier& other) const;
  bool IsEnabled() const { return mEnabled; }
  TScriptingEngine* Engine() const { return mpEngine; }

  // Calls the function (with the object as its argument when there is
  // one); the first result, empty when disabled, busy reporting an error or
  // failed. Throws std::runtime_error when nested a third time.
  TLuaObject Invoke();
  // Reports a failed invocation whose message lies on top of the stack.
  void HandleError(lua_State* state);

 private:
  TScriptingNotifier() = default;

  bool mEnabled = true;
  int32_t mCallDepth = 0;
  int32_t mErrorHandlingDepth = 0;
  TLuaObject mFunction;
  TLuaObject mObject;
  lua_State* mpState = nullptr;
  TScriptingEngine* mpEngine = nullptr;
};

}  // namespace velmora
