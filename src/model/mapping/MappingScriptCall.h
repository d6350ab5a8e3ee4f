#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/undo/ActionRecord.h"
#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

// One call into a mapper's script, which may edit the song: one undo step
// on the song (or on the mapper's own document without one), the engine
// held and entered, and the Lua stack left as it was found.
class TMappingScriptCall {
 public:
  TMappingScriptCall(TDocumentNode* song, TDocumentNode* mapper, TScriptingEngine* engine)
      : mUndo(song ? song->DocumentRoot() : mapper->DocumentRoot()),
        mScope(engine),
        mpState(engine->LuaState()),
        mTop(lua_gettop(mpState)) {}
  ~TMappingScriptCall() { lua_settop(mpState, mTop); }
  TMappingScriptCall(const TMappingScriptCall&) = delete;
  TMappingScriptCall& operator=(const TMappingScriptCall&) = delete;

  lua_State* State() const { return mpState; }

 private:
  TUndoManeuverScope mUndo;
  TScriptingEngineCallScope mScope;
  lua_State* mpState;
  int mTop;
};

}  // namespace velmora
