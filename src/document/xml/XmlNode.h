#pragma once

#include <libxml/tree.h>

#include <cstdint>

#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TDocumentNode;
class TDocumentListBase;
class TDocumentSlotBase;
class TObservableListBase;
class TSerializable;

// Member flags of bindings (and of document node registrations).
enum TMemberFlags : int {
  kMemberRead = 1,      // bound to XML and read
  kMemberWritten = 2,   // bound to XML, read and written
  kMemberUndoable = 4,  // changes are forwarded to the undo recorder
  kMemberStored = kMemberWritten | kMemberUndoable  // a document's own stored state
};

// A node of the XML binding tree: one per element, comment or byte block a
// document node writes, naming the element and pointing at the value, list,
// child document or slot that supplies its content. Writing walks the tree
// and builds a libxml2 element tree; reading walks a parsed tree and hands
// each element's text to the bound value.
class TXmlNode : public TReferenceCountable {
 public:
  using TChild = TPair<TString, TPtr<TXmlNode>>;
  using TAttribute = TPair<TString, TWeakPtr<TSerializable>>;

  explicit TXmlNode(const TString& name = TString());
  ~TXmlNode() override;

  // The document node this binding is the root of (a TXmlDocument's owner).
  virtual TDocumentNode* OwnerNode() const { return nullptr; }

  const TString& Name() const { return mName; }
  void SetName(const TString& name) { mName = name; }
  int Flags() const { return mFlags; }
  const TString& Text() const { return mText; }
  TSerializable* Value() const { return mpValue; }

  void SetDocumentList(TDocumentListBase* list) { mpDocumentList = list; }
  void SetObservableList(TObservableListBase* list) { mpObservableList = list; }
  void SetSlot(TDocumentSlotBase* slot) { mpSlot = slot; }
  TDocumentListBase* DocumentList() const { return mpDocumentList; }
  TObservableListBase* ObservableList() const { return mpObservableList; }
  TDocumentSlotBase* Slot() const { return mpSlot; }
  bool IsListBinding() const { return mpDocumentList || mpObservableList; }
  bool LooksUpByName() const { return mLookupByName; }

  // ---- children

  void AddChild(TXmlNode* child, TSerializable* value, int flags);
  void InsertChild(TXmlNode* child, TSerializable* value, int flags, int index);
  // Gives the child the name, then adds it without value.
  void AddNamedChild(TXmlNode* child, const TString& name, int flags);
  void InsertNamedChild(TXmlNode* child, const TString& name, int flags, int index);
  void RemoveChild(TXmlNode* child);
  void RemoveChildAt(int index);
  void SwapChildren(int i, int j);
  void ReserveChildren(int count) { mChildren.Reserve(count); }
  int ChildCount() const { return mChildren.Count(); }
  TXmlNode* ChildAt(int index) const { return mChildren[index].mSecond.Get(); }
  const TString& ChildNameAt(int index) const { return mChildren[index].mFirst; }
  // The binding for an element met while reading at `index` among its
  // siblings, `occurrence` earlier siblings having its name (-1: unknown).
  TXmlNode* FindChild(const TString& name, int index, int occurrence) const;
  // The only child when it is a byte block, else null.
  TXmlNode* CDataChild() const;

  // ---- attributes (of the element this binding writes)

  void AddAttribute(const TString& name, TSerializable* value);
  bool HasAttribute(const TString& name) const;
  void RemoveAttribute(const TString& name);

  // ---- content

  void SetText(const TString& text) { mText = text; }
  void SetTextAndValue(const TString& text);
  // Null data frees the bytes.
  void SetBytes(const void* data, int count);
  const TByteArray& Bytes() const { return mBytes; }
  // Decodes base64 text into the bytes.
  void ReadBytes(const TString& base64);

  void UpdateTexts();
  void ClearTexts();

  // Left out when writing without force, unless marked to be kept: a
  // format that always lists an element (an empty list, a node with
  // nothing saved) marks it.
  bool IsEmpty(const TXmlNode* parent) const;
  void SetKeptWhenEmpty(bool kept) { mKeptWhenEmpty = kept; }

  // Appends this binding's element (if any) to `node`; for the root binding
  // `node` is the root element itself.
  void WriteXml(const TXmlNode* parent, xmlNsPtr ns, xmlNodePtr node, bool force);
  // Reads the siblings from `first` into the binding's children; for the
  // root binding (no parent) `first` is the root element.
  static void ReadXml(TXmlNode* binding, const TXmlNode* parent, xmlNodePtr first);

 private:
  void UpdateLookupMode(const TXmlNode* inserted);
  void WriteAttributes(xmlNodePtr element) const;
  void WriteValue(xmlNodePtr& element) const;

  // The steps of ReadXml. Sets the attribute values found on the element.
  void ReadAttributes(xmlNodePtr element);
  // A slot creates its content from the element holding `element` and its
  // siblings, then reads them into the content.
  void ReadSlotContent(const TXmlNode* parent, xmlNodePtr element);
  // A list binding makes the list entry an element stands for.
  void AddListEntryFor(xmlNodePtr element);
  // The occurrence FindChild looks for: counted only in document lists
  // with members of their own, else -1.
  int OccurrenceOf(xmlNodePtr element) const;
  // Reads the element bound to this child of `parent`: list sizes,
  // attributes, text or bytes, then the element's children.
  void ReadElement(const TXmlNode* parent, xmlNodePtr element, bool isProperty);

  TString mName;
  TString mText;
  TByteArray mBytes;
  TSerializable* mpValue = nullptr;
  TDocumentSlotBase* mpSlot = nullptr;
  TDocumentListBase* mpDocumentList = nullptr;
  TObservableListBase* mpObservableList = nullptr;
  TList<TChild> mChildren;
  TList<TAttribute> mAttributes;
  int mFlags = kMemberWritten;
  bool mLookupByName = true;
  bool mKeptWhenEmpty = false;
};

}  // namespace velmora
