#pragma once

#include "document/observables/ElementNames.h"
#include "document/observables/Serializable.h"
#include "document/xml/XmlNode.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TDocumentRoot;
class TDocumentListBase;
class TObservableListBase;
class TXmlDocument;

using TMemoryStream = TByteArray;

// The base of every class that is part of a document. A node registers its
// observable members and child nodes in its constructor, each under an XML
// element name and with flags (TMemberFlags): whether it is read from and
// written to XML and whether its changes are recorded for undo. From these
// registrations it builds its XML binding, keeps a weak link to its parent,
// tracks whether it was modified and forwards the changes of its undoable
// members to the document root.
class TDocumentNode : public TObserver, public TWeakReferenceable {
 public:
  template <typename T>
  struct TProperty {
    T mpMember = nullptr;
    TString mName;
    int mFlags = 0;
    bool operator==(const TProperty& other) const {
      return mpMember == other.mpMember && mName == other.mName && mFlags == other.mFlags;
    }
  };
  // Name and flags of a registration that was removed, and where its
  // element stood among the node's XML children (-1: not bound).
  struct TRemovedMember {
    TString mName;
    int mFlags = 0;
    int mXmlIndex = -1;
  };

  TDocumentNode();
  ~TDocumentNode() override;

  // ---- identity and creation

  // The registry name of the class: "DocumentList<DocumentByteBag>".
  virtual TString TypeName() const;
  // A new node of the same class through the class registry (null when the
  // class is not registered).
  virtual TDocumentNode* CreateNew() const;
  // A new node of the same class with the same content, or null.
  virtual TPtr<TDocumentNode> Clone() const;
  virtual TString ClassName() const;
  virtual bool IsDocumentRoot() const { return false; }
  virtual bool IsDocumentList() const { return false; }
  // When true, reading applies the document translators.
  virtual bool AppliesTranslators() const { return true; }
  // The XML writer leaves out the element of a node that answers true.
  virtual bool SkipsXmlWriting() const { return false; }

  // ---- hooks (all empty by default)

  virtual void CopiedFrom(const TDocumentNode* /*source*/) {}
  virtual void Modified() {}
  virtual void ModifiedCleared() {}
  virtual void ModifiedSinceBackupCleared() {}
  virtual void ParentWillBeSet() {}
  virtual void ParentSet() {}
  virtual void ParentWillBeCleared() {}
  virtual void ParentCleared() {}
  virtual void AttachedToDocumentRoot(TDocumentRoot* /*root*/) {}
  virtual void DetachedFromDocumentRoot(TDocumentRoot* /*formerRoot*/) {}
  virtual void RestoreBegins() {}
  virtual void RestoreEnds() {}
  virtual void LoadingBegins() {}
  virtual void LoadingEnds(bool /*success*/) {}
  virtual void SavingBegins() {}
  virtual void SavingEnds(bool /*success*/) {}
  virtual void NodeHookA() {}
  virtual void NodeHookB() {}
  virtual void PrepareSaveHook() {}
  virtual void PostLoadHook() {}

  // ---- registration

  // xmlIndex -1 appends the element; another index puts it there among the
  // node's XML children (a member removed for a while goes back in place).
  void AddMember(TObservable* member, const TString& elementName, int flags, int xmlIndex = -1);
  // Registers member `m` under the element name its own name gives, so the
  // two can never drift apart.
#define VELMORA_ADD_MEMBER(m, flags) AddMember(&m, MemberElementName(u## #m), flags)
  void AddListMember(TObservableListBase* list, const TString& elementName, int flags);
#define VELMORA_ADD_LIST_MEMBER(m, flags) AddListMember(&m, MemberElementName(u## #m), flags)
  // index -1 appends; another index is the place among the node's XML
  // children (and among its child nodes, at most at their end).
  void AddChildNode(TDocumentNode* child, const TString& elementName, int flags, int index = -1);
  void AddAttribute(TSerializable* member, const TString& attributeName);
  void AddXmlComment(const TString& text);
  TRemovedMember RemoveMember(TObservable* member);
  TRemovedMember RemoveChildNode(TDocumentNode* child);
  void SwapChildNodes(int i, int j);
  bool HasMember(const TObservable* member) const;
  bool HasMembers() const { return !mMembers.IsEmpty(); }
  // The element name of a member (an element of a member list: the list's
  // item name); empty when the node does not hold it.
  TString MemberName(const TObservable* member) const;

  int MemberCount() const { return mMembers.Count(); }
  const TProperty<TObservable*>& MemberAt(int index) const { return mMembers[index]; }
  int ChildNodeCount() const { return mChildNodes.Count(); }
  const TProperty<TDocumentNode*>& ChildNodeAt(int index) const { return mChildNodes[index]; }
  // The index of the first entry of the child, -1 when absent.
  int ChildNodeIndex(const TDocumentNode* child) const;

  // Call as the last step of every derived constructor.
  void UpdateElementName();

  // ---- tree

  TDocumentNode* Parent() const { return mParent.Get(); }
  // The first ancestor that is not a document list, or null.
  TDocumentNode* ParentSkippingLists() const;
  void SetParent(TDocumentNode* parent);
  // The top node when it is a document root, else null.
  TDocumentRoot* DocumentRoot() const;

  // ---- state

  void SetModified();
  void ClearModified();
  void ClearModifiedSinceBackup();
  bool IsModified() const { return mModified; }
  bool IsModifiedSinceBackup() const { return mModifiedSinceBackup; }
  bool IsLoading() const { return mLoading; }
  bool IsRestoring() const { return mRestoring; }

  void BeginRestore();
  void EndRestore();
  void AbortRestore();

  // ---- binding

  TXmlDocument* XmlDocument() const { return mpXmlDocument.Get(); }
  TString RootElementName() const;
  void SetRootElementName(const TString& name);
  TString FileName() const;
  TObservableBaseType<TString>& FileNameObservable();
  TString XmlStyleSheet() const;
  void SetXmlStyleSheet(const TString& href);
  bool HasTypeAttribute() const;
  void AddTypeAttribute();

  void SetUndoActionName(const TString& name);

  // ---- loading and saving (TReadableException passes to the caller)

  void LoadFromFile(const TString& path);
  void LoadFromMemory(const TMemoryStream& stream);
  void SaveToFile(const TString& path, bool force = false);
  void SaveToMemory(TMemoryStream& stream, bool force = false);

  void BeginLoading();
  void EndLoading(bool success);
  void PostLoad();
  void PrepareSave();
  void BeginSaving();
  void EndSaving(bool success);

  // ---- paths

  static TString PathFrom(const TDocumentNode* top, const TDocumentNode* node);
  static TDocumentNode* NodeAtPath(TDocumentNode* start, const TString& path);
  static TString MemberPath(const TDocumentNode* node, const TObservable* member);
  static TObservable* MemberAtPath(const TDocumentNode* node, const TString& path);

 private:
  // Forwarders of undoable changes to the document root.
  void ValueChanged(TObservable* sender, TNotificationKind kind);
  void ListElementAdded(TObservable* sender, TNotificationKind kind);
  void ListElementRemoved(TObservable* sender, TNotificationKind kind);
  void ListElementsSwapped(TObservable* sender, TNotificationKind kind);
  void DocumentAdded(TObservable* sender, TNotificationKind kind);
  void DocumentRemoved(TObservable* sender, TNotificationKind kind);
  void DocumentsSwapped(TObservable* sender, TNotificationKind kind);

  // Subscribes (or with false unsubscribes) the forwarders of a value or
  // observable list, with the elements it holds, or of a document list.
  void LinkElementForwarders(TSerializable* element, bool subscribe);
  void LinkDocumentListForwarders(TDocumentListBase* list, bool subscribe);
  // The root when this change is to be recorded, else null.
  TDocumentRoot* UndoRecordingRoot() const;

  void CopyStateFrom(const TDocumentNode* parent, int mask);
  void CallAttached(TDocumentRoot* root);
  void CallDetached(TDocumentRoot* formerRoot);
  void EndLoadingRecursive(bool success);

  template <typename TWrite>
  void Save(TWrite write);
  template <typename TRead>
  void Load(TRead read);

  TList<TProperty<TObservable*>> mMembers;
  TList<TProperty<TDocumentNode*>> mChildNodes;
  TWeakPtr<TDocumentNode> mParent;
  bool mModified = false;
  bool mModifiedSinceBackup = false;
  bool mLoading = false;
  bool mRestoring = false;
  TObservableBaseType<TString> mType;
  TPtr<TXmlDocument> mpXmlDocument;
};

// Start-up and shut-down of the document core (once per process).
void RegisterDocumentCoreClasses();
void UnregisterDocumentCoreClasses();

}  // namespace velmora
