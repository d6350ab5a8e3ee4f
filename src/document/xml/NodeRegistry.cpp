/*
 * Maps registry names to creator functions, through which document nodes are made from the names
 * found while reading. The map must be created before classes register, because a registration
 * without it is dropped silently, while lookups then answer false or null.
 */
#include "document/xml/NodeRegistry.h"

#include <map>

#include "document/observables/ElementNames.h"

namespace velmora {

namespace {

std::map<TString, TDocumentNodeCreator>* gpNodeClasses = nullptr;

// Dereferences the map unchecked, so callers test the pointer first.
TDocumentNodeCreator FindCreator(const TString& key) {
  auto found = gpNodeClasses->find(key);
  return found == gpNodeClasses->end() ? nullptr : found->second;
}

}  // namespace

void CreateNodeClassRegistry() {
  if (!gpNodeClasses) {
    gpNodeClasses = new std::map<TString, TDocumentNodeCreator>();
  }
}

void DestroyNodeClassRegistry() {
  delete gpNodeClasses;
  gpNodeClasses = nullptr;
}

void RegisterDocumentNodeClass(const TString& className, TDocumentNodeCreator creator) {
  if (gpNodeClasses) {
    gpNodeClasses->emplace(ClassNameToRegistryName(className), creator);
  }
}

bool IsDocumentNodeClassRegistered(const TString& className) {
  return gpNodeClasses && FindCreator(ClassNameToRegistryName(className)) != nullptr;
}

TDocumentNode* CreateDocumentNodeByName(const TString& name) {
  if (!gpNodeClasses) {
    return nullptr;
  }
  // The unchanged name is tried first, so an exact key wins over both converted forms.
  TDocumentNodeCreator creator = FindCreator(name);
  if (!creator) {
    creator = FindCreator(ClassNameToRegistryName(name));
  }
  if (!creator) {
    creator = FindCreator(XmlElementNameFromClassName(name));
  }
  return creator ? creator() : nullptr;
}

}  // namespace velmora
