/*
 * Brings up the shared tables and registries of the document model in one call and takes them down
 * in another.
 */
#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentNode.h"
#include "document/observables/ElementNames.h"
#include "document/observables/Observable.h"
#include "document/undo/RestorableState.h"
#include "document/upgrades/DocumentTranslator.h"
#include "document/xml/DocumentByteBag.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlLayer.h"

namespace velmora {

void RegisterDocumentCoreClasses() {
  CreateTypeNameCache();
  InitSpaceEscapeTexts();
  ResetNotificationOriginTable();
  InitXmlLayer();
  CreateNameCaches();
  CreateTranslatorRegistry();
  CreateNodeClassRegistry();
  CreateRestorableStateRegistry();
  // Registration needs the node class registry, so it comes after CreateNodeClassRegistry.
  RegisterDocumentNodeClass(u"TDocumentByteBag", &CreateDocumentNodeOfClass<TDocumentByteBag>);
  RegisterDocumentNodeClass(u"TDocumentList<TDocumentByteBag>",
                            &CreateDocumentNodeOfClass<TDocumentList<TDocumentByteBag>>);
}

// Not an exact mirror of start-up: the node class registry goes before the restorable state
// registry, although it was created first. The type name cache is first in and last out.
void UnregisterDocumentCoreClasses() {
  DestroyNodeClassRegistry();
  DestroyRestorableStateRegistry();
  DestroyNameCaches();
  DestroyTranslatorRegistry();
  FinalizeXmlLayer();
  FinalizeSpaceEscapeTexts();
  DestroyTypeNameCache();
}

}  // namespace velmora
