/*
 * Gives script tests their bundles, devices and views into a Lua state. A script is written to
 * disk and listed with the host under an identifier, and a device given the same identifier refers
 * to it. The Lua helpers leave the stack empty, so they must not be called while a script is using
 * the state.
 */
#include "devices/scripting/AudioScriptTestSupport.h"

#include <filesystem>

#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace AudioScriptTest {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

TAudioScriptDeviceHost::TScriptInfo AddScript(const std::string& identifier,
                                              const std::string& mainScript) {
  const std::string folder = VelmoraTest::CurrentTestFolder("bundle-" + identifier + "-");
  TAudioScriptDeviceHost::TScriptInfo info;
  info.mBundlePath = Text(folder);
  info.mIdentifier = Text(identifier);
  info.mDisplayName = Text("Test " + identifier);
  info.mAuthor = Text("Tester");
  // The script file is written before the host lists the bundle, so a listed entry has its main
  // script on disk.
  RewriteScript(info, mainScript);
  TAudioScriptDeviceHost::Instance()->Scripts().Append(info);
  return info;
}

void RewriteScript(const TAudioScriptDeviceHost::TScriptInfo& info, const std::string& mainScript) {
  // The file name is appended without a separator, so the bundle path has to end with one.
  VelmoraTest::WriteFileText(Utf8(info.mBundlePath) + "main.lua", mainScript);
}

TPtr<TAudioScriptDevice> LoadedDevice(const std::string& identifier) {
  TPtr<TAudioScriptDevice> pDevice(new TAudioScriptDevice(TAudioScriptDeviceHost::TScriptInfo()));
  pDevice->mIdentifier = Text(identifier);
  return pDevice;
}

TPtr<TAudioScriptMetaDevice> LoadedMetaDevice(const std::string& identifier) {
  TPtr<TAudioScriptMetaDevice> pDevice(
      new TAudioScriptMetaDevice(TAudioScriptDeviceHost::TScriptInfo()));
  pDevice->mIdentifier = Text(identifier);
  return pDevice;
}

// The value is copied below the function as its argument and the result is taken as text before
// the stack is cleared. A global that does not exist gives "nil"; a state without tostring gives
// "".
std::string Global(lua_State* state, const char* name) {
  lua_getglobal(state, name);
  lua_getglobal(state, "tostring");
  const bool hasToString = lua_isfunction(state, -1);
  std::string text;
  if (hasToString) {
    lua_pushvalue(state, -2);
    lua_call(state, 1, 1);
    text = lua_tostring(state, -1) ? lua_tostring(state, -1) : "";
  }
  lua_settop(state, 0);
  return text;
}

std::string RunChunk(lua_State* state, const std::string& chunk) {
  std::string error;
  // A chunk that does not compile is not run. Either failure leaves its error value on top of the
  // stack; one that is neither string nor number is reported as "?".
  if (luaL_loadstring(state, chunk.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
    error = lua_tostring(state, -1) ? lua_tostring(state, -1) : "?";
  }
  lua_settop(state, 0);
  return error;
}

std::string ParameterLines(const TDocumentList<TAudioScriptDeviceParameter>& parameters) {
  std::string lines;
  for (int i = 0; i < parameters.NodeCount(); ++i) {
    const TAudioScriptDeviceParameter* pParameter = parameters.At(i);
    char line[256];
    // A parameter shown as Gain with range 0 to 2, default 1 and value 0.5 gives "Gain 0..2 1
    // 0.5".
    std::snprintf(line, sizeof(line), "%s %g..%g %g %g\n", Utf8(pParameter->DisplayName()).c_str(),
                  pParameter->Range().mMin, pParameter->Range().mMax, pParameter->DefaultValue(),
                  pParameter->Value());
    lines += line;
  }
  return lines;
}

}  // namespace AudioScriptTest

TScriptDeviceDocument::TScriptDeviceDocument() : mpDevices(new TDocumentList<TFilterDevice>()) {
  AddChildNode(mpDevices.Get(), u"Devices", kMemberStored);
  UpdateElementName();
}

}  // namespace velmora
