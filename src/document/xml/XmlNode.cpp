/*
 * Moves data both ways between a tree of bindings and a libxml2 tree. Writing starts at the root
 * binding, which fills an existing root element, and descends through the children, each adding
 * its element, comment, byte block or slot content. Element text comes from mText, so UpdateTexts
 * has to run before WriteXml to pick up the current values. Reading walks the sibling elements,
 * lets a list make its entry first, looks up the matching child binding, hands it attributes and
 * text or bytes, and then descends into it.
 */
#include "document/xml/XmlNode.h"

#include "document/nodes/DocumentList.h"
#include "document/nodes/DocumentNode.h"
#include "document/nodes/DocumentSlot.h"
#include "document/observables/ObservableList.h"
#include "document/observables/Serializable.h"
#include "document/xml/XmlDocument.h"
#include "document/xml/XmlLayer.h"
#include "foundation/text/Exceptions.h"
#include "foundation/memory/Memory.h"
#include "foundation/text/Base64.h"

namespace velmora {

namespace {

bool IsElement(xmlNodePtr node) { return node && node->type == XML_ELEMENT_NODE; }

// Counts text, comment and CDATA nodes too, unlike XmlElementChildCount.
int ChildNodeCount(xmlNodePtr element) {
  int count = 0;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    ++count;
  }
  return count;
}

TString ElementName(xmlNodePtr element) { return XmlText(element->name); }

// The text an element gives its bound value.
TString ReadElementText(xmlNodePtr element, bool fromValueAttribute, bool nested) {
  // A nested value takes the element's whole markup once there is more than simple text:
  // <A><B>1</B></A> is dumped, while <A>hi</A> has one child without children of its own and falls
  // through to give "hi".
  if (nested && ((element->children && element->children->children) ||
                 ChildNodeCount(element) > 1)) {
    xmlBufferPtr buffer = xmlBufferCreate();
    TString text;
    if (buffer) {
      xmlNodeDump(buffer, element->doc, element, 0, 1);
      text = TString(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + XmlText(xmlBufferContent(buffer));
      xmlBufferFree(buffer);
    }
    return text;
  }
  TString text;
  if (fromValueAttribute) {
    XmlAttribute(element, "value", text);
    return text;
  }
  // Several child nodes give an empty text, because xmlNodeGetContent would join the text of all
  // descendants.
  if (ChildNodeCount(element) == 1) {
    xmlChar* pContent = xmlNodeGetContent(element);
    text = XmlText(pContent);
    xmlFree(pContent);
  }
  return text;
}

// The binding name an element is read into: a "Property" element with a
// name attribute stands for the member of that name.
TString BindingNameOf(xmlNodePtr element, bool& isProperty) {
  const TString name = ElementName(element);
  TString propertyName;
  // The flag also tells ReadElement to take the text from the "value" attribute. <Property
  // name="2nd Osc.Level" value="3"/> is bound to the child "_2nd_OscLevel" with the text "3"; a
  // "Property" element without a name attribute is an ordinary element.
  isProperty = name == u"Property" && XmlAttribute(element, "name", propertyName);
  return isProperty ? XmlSafeElementName(propertyName) : name;
}

// The result is zero-based: the third element of a name gets 2. Siblings of other names are passed
// over.
int EarlierSiblingsNamedAlike(xmlNodePtr element) {
  int count = 0;
  for (xmlNodePtr sibling = element->prev; sibling; sibling = sibling->prev) {
    if (IsElement(sibling) && xmlStrEqual(sibling->name, element->name)) {
      ++count;
    }
  }
  return count;
}

}  // namespace

TXmlNode::TXmlNode(const TString& name) : mName(name) {}

TXmlNode::~TXmlNode() = default;

void TXmlNode::AddChild(TXmlNode* child, TSerializable* value, int flags) {
  InsertChild(child, value, flags, mChildren.Count());
}

// The pair keeps its own copy of the name, so the child needs its final name before it is
// inserted: a later SetName changes the element written, but not the name FindChild compares. The
// value is held as a raw pointer and must outlive its use here.
void TXmlNode::InsertChild(TXmlNode* child, TSerializable* value, int flags, int index) {
  child->mpValue = value;
  child->mFlags = flags;
  TChild pair;
  pair.mFirst = child->mName;
  pair.mSecond = child;
  mChildren.Insert(pair, index);
  UpdateLookupMode(child);
}

void TXmlNode::AddNamedChild(TXmlNode* child, const TString& name, int flags) {
  child->SetName(name);
  AddChild(child, nullptr, flags);
}

void TXmlNode::InsertNamedChild(TXmlNode* child, const TString& name, int flags, int index) {
  child->SetName(name);
  InsertChild(child, nullptr, flags, index);
}

// Chooses how FindChild searches. The first two names stand for all: "Item", "Item" means a list
// read by position, "Volume", "Pan" means members found by name. Runs on insertion only, so
// removing or swapping children leaves the mode as it was.
void TXmlNode::UpdateLookupMode(const TXmlNode* inserted) {
  if (mpDocumentList && (!mpDocumentList->HasSingleElementClass() || mpDocumentList->HasMembers())) {
    // Two names prove nothing in such a list: with A, B, B they differ, yet a search by nearest
    // name could confuse the two B entries.
    mLookupByName = false;
  } else if (inserted->mName != XmlCommentName() && mChildren.Count() >= 2) {
    mLookupByName = mChildren[0].mFirst != mChildren[1].mFirst;
  }
}

// Compares pointers, not names, and removes at most one pair, the last one holding the child. An
// unknown child is ignored.
void TXmlNode::RemoveChild(TXmlNode* child) {
  for (int i = mChildren.Count() - 1; i >= 0; --i) {
    if (mChildren[i].mSecond.Get() == child) {
      mChildren.RemoveAt(i);
      return;
    }
  }
}

void TXmlNode::RemoveChildAt(int index) { mChildren.RemoveAt(index); }

void TXmlNode::SwapChildren(int i, int j) {
  TChild first = mChildren[i];
  mChildren[i] = mChildren[j];
  mChildren[j] = first;
}

TXmlNode* TXmlNode::FindChild(const TString& name, int index, int occurrence) const {
  const int count = mChildren.Count();
  if (mLookupByName) {
    if (index >= 0 && index < count && mChildren[index].mFirst == name) {
      return mChildren[index].mSecond.Get();
    }
    // Members added or removed between versions are still found near
    // their old place.
    for (int distance = 1; index + distance < count || index - distance >= 0; ++distance) {
      // At equal distance the later place wins: from index 2 of five children the order is 3, 1,
      // 4, 0.
      for (const int at : {index + distance, index - distance}) {
        if (at >= 0 && at < count && mChildren[at].mFirst == name) {
          return mChildren[at].mSecond.Get();
        }
      }
    }
    return nullptr;
  }
  // Members and entries share one run of siblings here, so the place says little and the count
  // among equal names decides: occurrence 2 finds the third child of that name, and -1 is taken as
  // the first.
  if (mpDocumentList && mpDocumentList->HasMembers()) {
    int seen = 0;
    const int wanted = occurrence < 0 ? 0 : occurrence;
    for (int i = 0; i < count; ++i) {
      if (mChildren[i].mFirst == name && seen++ == wanted) {
        return mChildren[i].mSecond.Get();
      }
    }
    return nullptr;
  }
  // By position there is no search: a different name at this place means no binding.
  if (index >= 0 && index < count && mChildren[index].mFirst == name) {
    return mChildren[index].mSecond.Get();
  }
  return nullptr;
}

TXmlNode* TXmlNode::CDataChild() const {
  if (mChildren.Count() == 1 && mChildren[0].mFirst == XmlCDataName()) {
    return mChildren[0].mSecond.Get();
  }
  return nullptr;
}

// The value is held weakly, and one that has gone is skipped in reading and writing. Duplicate
// names are not checked; on writing, xmlSetProp replaces, so the last live value stays.
void TXmlNode::AddAttribute(const TString& name, TSerializable* value) {
  TAttribute pair;
  pair.mFirst = name;
  pair.mSecond = value;
  mAttributes.Append(pair);
}

bool TXmlNode::HasAttribute(const TString& name) const {
  for (const TAttribute& attribute : mAttributes) {
    if (attribute.mFirst == name) {
      return true;
    }
  }
  return false;
}

// Removes every attribute of that name, going backwards so that the indexes still to visit stay
// valid.
void TXmlNode::RemoveAttribute(const TString& name) {
  for (int i = mAttributes.Count() - 1; i >= 0; --i) {
    if (mAttributes[i].mFirst == name) {
      mAttributes.RemoveAt(i);
    }
  }
}

void TXmlNode::SetTextAndValue(const TString& text) {
  mText = text;
  if (mpValue) {
    mpValue->FromString(text);
  }
}

void TXmlNode::SetBytes(const void* data, int count) {
  if (!data) {
    mBytes.Empty();
    return;
  }
  mBytes.SetSize(count);
  if (count > 0) {
    CopyBytes(mBytes.Data(), data, size_t(count));
  }
}

void TXmlNode::ReadBytes(const TString& base64) {
  TByteArray encoded;
  base64.ToMultiByte(encoded, kStringEncodingSystem);
  const TByteArray decoded = Base64Decode(encoded);
  SetBytes(decoded.Data(), decoded.Size());
}

// Refreshes the texts that IsEmpty and WriteValue rely on. A comment keeps its text, as it may
// have no value to fetch it from again.
void TXmlNode::UpdateTexts() {
  if (mpValue) {
    mpValue->ToString(mText);
  } else if (mName != XmlCommentName()) {
    mText.Clear();
  }
  for (TChild& child : mChildren) {
    child.mSecond->UpdateTexts();
  }
}

void TXmlNode::ClearTexts() {
  if (mName != XmlCommentName()) {
    mText.Clear();
  }
  for (TChild& child : mChildren) {
    child.mSecond->ClearTexts();
  }
}

// The order of the tests matters: a binding without a name counts as empty even when marked to be
// kept, and lists and slots are judged by their content before the general rules apply.
bool TXmlNode::IsEmpty(const TXmlNode* parent) const {
  if (mName.IsEmpty()) {
    return true;
  }
  if (mKeptWhenEmpty) {
    return false;
  }
  if (mpObservableList) {
    // An empty list directly inside another observable list is kept, since reading makes one entry
    // per element and the outer list would come back shorter.
    return mpObservableList->Count() == 0 && !(parent && parent->mpObservableList);
  }
  if (mpDocumentList) {
    // A list with members of its own always keeps its element: left out,
    // its members would be written into the parent's element.
    return mpDocumentList->NodeCount() == 0 && !mpDocumentList->HasMembers() &&
           !(parent && parent->mpDocumentList);
  }
  if (mpSlot) {
    return mpSlot->Node() == nullptr;
  }
  // Entries are kept for the same reason: of three entries with an empty second one, all three
  // need an element.
  if (parent && parent->IsListBinding()) {
    return false;
  }
  if (mName == XmlCommentName() || mName == XmlCDataName()) {
    return false;
  }
  // A byte block's holder is as empty as its bytes.
  if (const TXmlNode* pBytes = CDataChild()) {
    return pBytes->mBytes.IsEmpty();
  }
  const bool isPlainValue = mpValue && mAttributes.IsEmpty() && !mpValue->IsNestedXml();
  if (!isPlainValue) {
    // One child with content is enough to keep this element, and through the recursion those
    // around it.
    for (const TChild& child : mChildren) {
      if (!child.mSecond->IsEmpty(this)) {
        return false;
      }
    }
    // Nested markup is content of its own: a member holding some is kept.
    return !(mpValue && mpValue->IsNestedXml() && !mText.IsEmpty());
  }
  return mText.IsEmpty();
}

void TXmlNode::WriteAttributes(xmlNodePtr element) const {
  for (const TAttribute& attribute : mAttributes) {
    TSerializable* pValue = attribute.mSecond.Get();
    if (!pValue) {
      continue;
    }
    xmlChar* pName = NewXmlText(attribute.mFirst);
    xmlChar* pText = NewXmlText(pValue->ToString());
    // xmlSetProp copies both strings, so they are freed here. The text comes straight from the
    // value, not from a stored text.
    xmlSetProp(element, pName, pText);
    xmlFree(pText);
    xmlFree(pName);
  }
}

// The element is passed by reference because nested markup replaces the node; the caller has to go
// on with the new one.
void TXmlNode::WriteValue(xmlNodePtr& element) const {
  if (mpValue->IsNestedXml()) {
    TByteArray bytes;
    mText.ToMultiByte(bytes, kStringEncodingUtf8);
    xmlDocPtr nested = ParseXmlMemory(bytes.Data(), size_t(bytes.Size()));
    xmlNodePtr nestedRoot = nested ? xmlDocGetRootElement(nested) : nullptr;
    if (!nestedRoot) {
      if (nested) {
        xmlFreeDoc(nested);
      }
      throw TReadableException(TString::Format(u"Failed to parse a nested XML structure!"));
    }
    // The deep copy belongs to the target document, so the parsed one can be freed at once.
    xmlNodePtr copy = xmlDocCopyNode(nestedRoot, element->doc, 1);
    xmlFreeDoc(nested);
    if (!copy) {
      ThrowOutOfMemoryException();
    }
    // The name has to be taken over before the old element is freed. xmlReplaceNode only unlinks
    // that element, hence the xmlFreeNode after it.
    xmlNodeSetName(copy, element->name);
    xmlUnsetProp(copy, XmlName("doc_version"));
    xmlReplaceNode(element, copy);
    xmlFreeNode(element);
    element = copy;
    return;
  }
  // xmlNodeSetContent interprets entity references, so only text without special characters such
  // as & belongs on this path.
  if (mpValue->IsPlainText()) {
    if (!mText.IsEmpty()) {
      xmlChar* pText = NewXmlText(mText);
      xmlNodeSetContent(element, pText);
      xmlFree(pText);
    }
    return;
  }
  // Two layers of escaping: character 1 becomes "&#1;", then "&amp;#1;", which xmlNodeSetContent
  // turns back into the node text "&#1;". Without the second layer libxml2 would take the
  // reference for the character itself. ReadElement undoes the first layer.
  const TString escaped = EscapeNonXmlCharacters(mText);
  if (!escaped.IsEmpty()) {
    xmlChar* pText = NewXmlText(escaped);
    xmlChar* pEncoded = xmlEncodeSpecialChars(element->doc, pText);
    xmlNodeSetContent(element, pEncoded);
    xmlFree(pEncoded);
    xmlFree(pText);
  }
}

void TXmlNode::WriteXml(const TXmlNode* parent, xmlNsPtr ns, xmlNodePtr node, bool force) {
  // The root element already exists, so the root binding adds only attributes and children; its
  // own flags and value are not looked at.
  if (!parent) {
    WriteAttributes(node);
    for (TChild& child : mChildren) {
      child.mSecond->WriteXml(this, ns, node, force);
    }
    return;
  }
  // Without the written flag the whole subtree is left out, even with force.
  if (!(mFlags & kMemberWritten)) {
    return;
  }
  if (mName == XmlCommentName()) {
    xmlChar* pText = NewXmlText(mText);
    xmlAddChild(node, xmlNewDocComment(node->doc, pText));
    xmlFree(pText);
    return;
  }
  // Base64 never contains "]]>", so a single section can hold any bytes.
  if (mName == XmlCDataName()) {
    const TByteArray encoded = Base64Encode(mBytes);
    const int length = encoded.Size() > 0 ? encoded.Size() - 1 : 0;  // without the terminator
    xmlAddChild(node, xmlNewCDataBlock(node->doc, reinterpret_cast<const xmlChar*>(encoded.Data()),
                                       length));
    return;
  }
  if (mpSlot) {
    TDocumentNode* pContent = mpSlot->Node();
    if (pContent) {
      xmlNodePtr last = node->last;
      pContent->XmlDocument()->WriteXml(parent, ns, node, force);
      // The content writes under its own name and is then renamed to the slot's. If it added
      // nothing, the last node is an earlier sibling that must keep its name.
      if (node->last && node->last != last) {
        xmlChar* pName = NewXmlText(mName);
        xmlNodeSetName(node->last, pName);
        xmlFree(pName);
      }
    }
    return;
  }
  xmlNodePtr element = nullptr;
  if (force || !IsEmpty(parent)) {
    xmlChar* pName = NewXmlText(mName);
    element = xmlNewChild(node, ns, pName, nullptr);
    xmlFree(pName);
    WriteAttributes(element);
    if (mpValue) {
      WriteValue(element);
    }
  }
  if (!element && CDataChild()) {
    return;  // an empty byte block leaves no stray section in the parent
  }
  // Without an element the children write into the parent's. When not forced, a binding without a
  // name thus acts as a mere group, its children appearing directly in the element above.
  for (TChild& child : mChildren) {
    child.mSecond->WriteXml(this, ns, element ? element : node, force);
  }
}

// Static, because slot content is read into the binding of another document node while the parent
// stays that of the slot. Without a parent, `first` must not be null; with one, null simply reads
// nothing.
void TXmlNode::ReadXml(TXmlNode* binding, const TXmlNode* parent, xmlNodePtr first) {
  if (!parent) {
    binding->ReadAttributes(first);
    // A byte bag read as a whole document holds its bytes right in the root.
    if (TXmlNode* pBytes = binding->CDataChild()) {
      pBytes->ReadBytes(ReadElementText(first, false, false));
      return;
    }
    first = first->children;
  }
  int position = 0;
  for (xmlNodePtr element = first; element; element = element->next) {
    // Text and comments do not advance the position, though comment bindings take up an index.
    // With the children comment, A, B, element A arrives at position 0 and is found one place on
    // by name.
    if (!IsElement(element)) {
      continue;
    }
    // The slot consumes all the siblings in one go, so the loop must not continue.
    if (binding->mpSlot) {
      binding->ReadSlotContent(parent, element);
      return;
    }
    // The entry has to be made before the lookup, which is to find its binding.
    binding->AddListEntryFor(element);
    bool isProperty = false;
    const TString name = BindingNameOf(element, isProperty);
    TXmlNode* pChild = binding->FindChild(name, position, binding->OccurrenceOf(element));
    // Elements without a binding count as well; they are skipped together with everything below
    // them.
    ++position;
    if (pChild) {
      pChild->ReadElement(binding, element, isProperty);
    }
  }
}

void TXmlNode::ReadAttributes(xmlNodePtr element) {
  for (const TAttribute& attribute : mAttributes) {
    TString text;
    TSerializable* pValue = attribute.mSecond.Get();
    // An absent attribute leaves its value as it was; nothing is reset to a default.
    if (pValue && XmlAttribute(element, attribute.mFirst, text)) {
      pValue->FromString(text);
    }
  }
}

void TXmlNode::ReadSlotContent(const TXmlNode* parent, xmlNodePtr element) {
  // The slot's own element holds the siblings; its content is created from
  // that element and read in place of the slot binding.
  xmlNodePtr holder = element->parent;
  TString className;
  const bool hasType = XmlAttribute(holder, "type", className);
  if (!hasType) {
    className = ElementName(holder);
  }
  TDocumentNode* pContent = mpSlot->CreateContentFromXml(className, hasType);
  // Without content the siblings stay unread. Passing the parent on makes ReadXml treat `element`
  // as the first sibling, not as a root.
  if (pContent) {
    ReadXml(pContent->XmlDocument(), parent, element);
  }
}

void TXmlNode::AddListEntryFor(xmlNodePtr element) {
  // Runs for every element below a document list, those of the list's own members included. The
  // flag says whether the class name came from a "type" attribute or is just the element name.
  if (mpDocumentList) {
    TString className;
    if (XmlAttribute(element, "type", className)) {
      mpDocumentList->CreateChildFromXml(className, true);
    } else {
      mpDocumentList->CreateChildFromXml(ElementName(element), false);
    }
  } else if (mpObservableList) {
    mpObservableList->AppendNew();
  }
}

int TXmlNode::OccurrenceOf(xmlNodePtr element) const {
  if (!mpDocumentList || !mpDocumentList->HasMembers()) {
    return -1;
  }
  return EarlierSiblingsNamedAlike(element);
}

void TXmlNode::ReadElement(const TXmlNode* parent, xmlNodePtr element, bool isProperty) {
  // Lists are emptied before any entry is read, so reading replaces their content. Only elements
  // are counted, as only they make entries.
  const int elementChildren = XmlElementChildCount(element);
  if (mpDocumentList) {
    mpDocumentList->ClearAndReserve(elementChildren);
    ReserveChildren(elementChildren);
  } else if (mpObservableList) {
    mpObservableList->ClearAndReserve(elementChildren);
    ReserveChildren(elementChildren);
  }
  ReadAttributes(element);
  const bool nested = mpValue && mpValue->IsNestedXml();
  const TString text = ReadElementText(element, isProperty, nested);
  if (TXmlNode* pBytes = CDataChild()) {
    pBytes->ReadBytes(text);
  } else if (mpValue && !IsListBinding()) {
    SetTextAndValue(mpValue->IsPlainText() ? text : UnescapeNonXmlCharacters(text));
  }
  // Nested markup has already gone to the value as text, so it is not read a second time through
  // child bindings.
  if (!nested && element->children) {
    ReadXml(this, parent, element->children);
  }
}

}  // namespace velmora
