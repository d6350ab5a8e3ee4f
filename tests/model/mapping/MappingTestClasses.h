#pragma once

#include "document/xml/NodeRegistry.h"
#include "model/mapping/MidiMapper.h"

namespace velmora {

// The classes the mapping documents create by name.
inline void RegisterMappingTestClasses() {
  RegisterDocumentNodeClass(u"TMidiMapping", &CreateDocumentNodeOfClass<TMidiMapping>);
  RegisterDocumentNodeClass(u"TMidiActionMappings",
                            &CreateDocumentNodeOfClass<TMidiActionMappings>);
}

}  // namespace velmora
