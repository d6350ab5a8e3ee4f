#include "gui/views/BaseViewsPrefs.h"

#include "document/nodes/DocumentList.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/xml/NodeRegistry.h"
#include "gui/views/NodeListPreset.h"
#include "gui/views/SizePolicy.h"

namespace velmora {

void TBaseViewsPrefs::TMappingFrameModeNames::Names(TList<TString>& names) {
  for (const char16_t* name : {u"None", u"Midi Mapping", u"Macro Mapping"}) {
    names.Append(TString(name));
  }
}

TBaseViewsPrefs::TBaseViewsPrefs() {
  VELMORA_ADD_MEMBER(mLockFocusToMiddleFrame, kMemberWritten);
  VELMORA_ADD_MEMBER(mLastShownPreferencePane, kMemberWritten);
  UpdateElementName();
}

void BaseViewsModuleInit() {
  InitDefaultLengths();
  RegisterDocumentNodeClass(u"TNodeListViewNode", &CreateDocumentNodeOfClass<TNodeListViewNode>);
  RegisterDocumentNodeClass(u"TNodeListPreset", &CreateDocumentNodeOfClass<TNodeListPreset>);
  RegisterDocumentNodeClass(u"TDocumentList<TNodeListPreset>",
                            &CreateDocumentNodeOfClass<TDocumentList<TNodeListPreset>>);
}

}  // namespace velmora
