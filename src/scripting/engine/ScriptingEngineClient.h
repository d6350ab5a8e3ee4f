#pragma once

#include <lua.hpp>

namespace velmora {

class TScriptingEngine;

// The base of objects that keep Lua references inside an engine. When the
// engine dies first, it asks its clients to drop those references and
// leaves them with null state and engine.
class TScriptingEngineClient {
 public:
  // Attaches to the engine registered in the state (nothing for null).
  explicit TScriptingEngineClient(lua_State* state);
  virtual ~TScriptingEngineClient();
  TScriptingEngineClient(const TScriptingEngineClient&) = delete;
  TScriptingEngineClient& operator=(const TScriptingEngineClient&) = delete;

  // The main thread of the engine's state.
  lua_State* LuaState() const { return mpState; }
  TScriptingEngine* Engine() const { return mpEngine; }

  // Called while the engine is being destroyed.
  virtual void ReleaseScriptReferences() = 0;

 private:
  friend void ReleaseScriptingEngineClients(TScriptingEngine* engine);

  lua_State* mpState;
  TScriptingEngine* mpEngine;
};

// Releases and detaches every client of the engine; a client list changed
// by one of the calls is scanned again from the front.
void ReleaseScriptingEngineClients(TScriptingEngine* engine);

}  // namespace velmora
