/*
 * Saves and loads document nodes for Lua scripts and turns the outcome into Lua return values.
 * SaveAs and LoadFrom each wrap their file call in a lambda for RunFileAction, which checks the
 * node, runs the action and pushes two values.
 */
#include "scripting/engine/LuaDocumentNode.h"

#include <stdexcept>

#include "foundation/text/Exceptions.h"

namespace velmora {

template <typename TAction>
int TLuaDocumentNodeImpl::RunFileAction(lua_State* state, TAction action) {
  if (!IsTypedNode() && RootElementName().IsEmpty()) {
    throw std::logic_error(
        "can not load/save a document node which have no type name set. please either use "
        "'Document.create(\"TypeName\"){}' to create typed nodes, or inherit from "
        "Document.DocumentNode.");
  }
  TString error;
  bool success = true;
  try {
    action();
  } catch (const TReadableException& exception) {
    // Only a TReadableException becomes a false for the script; other exceptions leave with
    // nothing pushed.
    success = false;
    error = exception.Message();
  }
  lua_pushboolean(state, success ? 1 : 0);
  if (success) {
    lua_pushnil(state);
  } else {
    lua_pushstring(state, error.CString(kStringEncodingUtf8));
  }
  return 2;
}

int TLuaDocumentNodeImpl::SaveAs(const TString& path, lua_State* state) {
  return RunFileAction(state, [&] { SaveToFile(path, true); });
}

int TLuaDocumentNodeImpl::LoadFrom(const TString& path, lua_State* state) {
  return RunFileAction(state, [&] { LoadFromFile(path); });
}

}  // namespace velmora
