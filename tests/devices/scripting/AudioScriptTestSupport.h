#pragma once

#include <lua.hpp>

#include <string>

#include "devices/scripting/AudioScriptDevice.h"
#include "document/nodes/DocumentRoot.h"

namespace velmora {

namespace AudioScriptTest {

// Writes the text as "main.lua" of a new bundle below the running test's
// folder and makes the host know it under the identifier (display name
// "Test <identifier>", author "Tester").
TAudioScriptDeviceHost::TScriptInfo AddScript(const std::string& identifier,
                                              const std::string& mainScript);
// Replaces the bundle's main script.
void RewriteScript(const TAudioScriptDeviceHost::TScriptInfo& info, const std::string& mainScript);

// A device made as documents make it, then given the identifier.
TPtr<TAudioScriptDevice> LoadedDevice(const std::string& identifier);
TPtr<TAudioScriptMetaDevice> LoadedMetaDevice(const std::string& identifier);

// The global's value in the state as text (tostring); the state must be
// idle.
std::string Global(lua_State* state, const char* name);
// Runs a chunk in the state; "" or the error message.
std::string RunChunk(lua_State* state, const std::string& chunk);

// "name range default value" of every script parameter, in list order.
std::string ParameterLines(const TDocumentList<TAudioScriptDeviceParameter>& parameters);

}  // namespace AudioScriptTest

// A document of devices, as songs hold them.
class TScriptDeviceDocument : public TDocumentRoot {
 public:
  TScriptDeviceDocument();

  TPtr<TDocumentList<TFilterDevice>> mpDevices;
};

// The host for the audio-side tests, which run without the registry.
class TAudioScriptHostScope {
 public:
  TAudioScriptHostScope() { TAudioScriptDeviceHost::RegisterClasses(); }
  ~TAudioScriptHostScope() { TAudioScriptDeviceHost::UnregisterClasses(); }
  TAudioScriptHostScope(const TAudioScriptHostScope&) = delete;
  TAudioScriptHostScope& operator=(const TAudioScriptHostScope&) = delete;
};

}  // namespace velmora
