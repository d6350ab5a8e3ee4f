#pragma once

#include <lua.hpp>

#include "document/nodes/DocumentNode.h"
#include "foundation/text/String.h"

namespace velmora {

// The document node class that scripts define and derive from.
class TLuaDocumentNodeImpl : public TDocumentNode {
 public:
  // True for nodes of classes that scripts derive from the node class.
  virtual bool IsTypedNode() const { return false; }

  // Save to or load from an XML file, leaving on the state's stack a
  // boolean success and the error text, or nil when there was none; both
  // answer 2, the number of values left. A node with neither a script
  // class nor a type name throws std::logic_error.
  int SaveAs(const TString& path, lua_State* state);
  int LoadFrom(const TString& path, lua_State* state);

 private:
  template <typename TAction>
  int RunFileAction(lua_State* state, TAction action);
};

}  // namespace velmora
