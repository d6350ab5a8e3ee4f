#pragma once

#include <typeinfo>

#include "foundation/text/String.h"

namespace velmora {

class TDocumentNode;

// Names that documents derive from class and member names. Each is a pure
// function of its argument; the results are cached process-wide between
// CreateNameCaches and DestroyNameCaches (outside that span they are
// computed each time).

// The plain class name of a run-time type: "TDocumentList<TDocumentByteBag>".
TString ElementNameFromTypeName(const std::type_info& type);
// The same for an already undecorated type name text.
TString ElementNameFromTypeName(const char* typeName);

// The plain class name of the node's run-time type ("TDocumentNode" for null).
TString DocumentNodeClassName(const TDocumentNode* node);

// "TDocumentList<TDocumentByteBag>" -> "DocumentList_of_DocumentByteBag_"
TString XmlElementNameFromClassName(const TString& className);
// "TDocumentList<TDocumentByteBag>" -> "DocumentList<DocumentByteBag>"
TString ClassNameToRegistryName(const TString& className);
// Plural list element name -> singular item name: "Samples" -> "Sample".
TString ListItemElementName(const TString& listElementName);
// "mSelectedPresetName" -> "SelectedPresetName", "mpValues[3]" -> "Value3"
TString MemberElementName(const TString& memberName);
// The member name of an array's item: ("mpValues", 3) -> "mpValues[3]".
TString IndexedMemberName(const char16_t* arrayName, int index);
// "mNoteColumns" -> "note_columns"
TString MemberNameToScriptName(const TString& memberName);

// Start-up and shut-down of the caches (the document core's hooks).
void CreateTypeNameCache();
void DestroyTypeNameCache();
void CreateNameCaches();
void DestroyNameCaches();

}  // namespace velmora
