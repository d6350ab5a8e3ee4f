#pragma once

#include "foundation/text/String.h"

namespace velmora {

class TDocumentNode;

// The class-name registry from which document nodes are created by name
// while reading. Keys are registry names (ClassNameToRegistryName).
using TDocumentNodeCreator = TDocumentNode* (*)();

void CreateNodeClassRegistry();
void DestroyNodeClassRegistry();

// The first registration of a key stays.
void RegisterDocumentNodeClass(const TString& className, TDocumentNodeCreator creator);
bool IsDocumentNodeClassRegistered(const TString& className);
// Looks the name up unchanged, as a class name and as an element name; a
// new node (no reference taken) or null.
TDocumentNode* CreateDocumentNodeByName(const TString& name);

template <typename T>
TDocumentNode* CreateDocumentNodeOfClass() {
  return new T();
}

}  // namespace velmora
