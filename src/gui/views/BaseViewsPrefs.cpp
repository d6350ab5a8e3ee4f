#include "gui/views/BaseViewsPrefs.h"

#include "document/nodes/DocumentList.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/xml/NodeRegistry.h"
#include "gui/views/NodeListPreset.h"

namespace velmora {

const char* const TBaseViewsPrefs::kMappingFrameModeNames[3] = {"None", "Midi Mapping",
                                                                "Macro Mapping"};

TBaseViewsPrefs::TBaseViewsPrefs() {
  VELMORA_ADD_MEMBER(mLockFocusToMiddleFrame, kMemberWritten);
  VELMORA_ADD_MEMBER(mLastShownPreferencePane, kMemberWritten);
  UpdateElementName();
}

void BaseViewsModuleInit() {
  RegisterDocumentNodeClass(u"TNodeListViewNode", &CreateDocumentNodeOfClass<TNodeListViewNode>);
  RegisterDocumentNodeClass(u"TNodeListPreset", &CreateDocumentNodeOfClass<TNodeListPreset>);
  RegisterDocumentNodeClass(u"TDocumentList<TNodeListPreset>",
                            &CreateDocumentNodeOfClass<TDocumentList<TNodeListPreset>>);
}

}  // namespace velmora
