#include "scripting/engine/ScriptingEngineClient.h"

#include <algorithm>
#include <vector>

#include "scripting/engine/LuaObject.h"
#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

namespace {

// Every live client in order of construction. Process-wide; clients are
// made and destroyed where their engines' scripts run.
std::vector<TScriptingEngineClient*> gScriptingClients;
bool gScriptingClientsChanged = false;

}  // namespace

TScriptingEngineClient::TScriptingEngineClient(lua_State* state)
    : mpState(LuaMainThread(state)), mpEngine(TScriptingEngine::FromLuaState(state)) {
  gScriptingClients.push_back(this);
  gScriptingClientsChanged = true;
}

TScriptingEngineClient::~TScriptingEngineClient() {
  std::erase(gScriptingClients, this);
  gScriptingClientsChanged = true;
}

void ReleaseScriptingEngineClients(TScriptingEngine* engine) {
  for (bool rescan = true; rescan;) {
    rescan = false;
    for (size_t i = 0; i < gScriptingClients.size() && !rescan; ++i) {
      TScriptingEngineClient* client = gScriptingClients[i];
      if (client->mpEngine != engine) {
        continue;
      }
      gScriptingClientsChanged = false;
      client->ReleaseScriptReferences();
      // After a change of the list the client may be gone: it is detached
      // only when still listed, and the scan starts again.
      rescan = gScriptingClientsChanged;
      if (!rescan || std::ranges::find(gScriptingClients, client) != gScriptingClients.end()) {
        client->mpState = nullptr;
        client->mpEngine = nullptr;
      }
    }
  }
}

}  // namespace velmora
