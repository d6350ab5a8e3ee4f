/*
 * Registers the name and the global properties for reading under the root element
 * VelmoraInstrument, and passes the comment lines on from the properties at each call without
 * keeping them.
 */
#include "model/instrument/VelmoraInstrumentMetaData.h"

namespace velmora {

TVelmoraInstrumentMetaData::TVelmoraInstrumentMetaData(const TString& path)
    : mpGlobalProperties(new TInstrumentGlobalProperties()), mPath(path) {
  VELMORA_ADD_MEMBER(mName, kMemberRead);
  AddChildNode(mpGlobalProperties.Get(), u"GlobalProperties", kMemberRead);
  SetRootElementName(TString(u"VelmoraInstrument"));
}

TVelmoraInstrumentMetaData::~TVelmoraInstrumentMetaData() = default;

TStringList TVelmoraInstrumentMetaData::Comments() const {
  return mpGlobalProperties->CommentLines();
}

}  // namespace velmora
