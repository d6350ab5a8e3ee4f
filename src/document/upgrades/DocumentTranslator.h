#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

class TDocumentNode;

// Turns the old text of a value into its new text (an upgrade of a stored
// value's meaning or unit).
using TXmlValueConverter = TString (*)(const TString& oldText);

// One XPath-driven edit of a parsed document (XmlProcessors.h).
class TXmlProcessor : public TReferenceCountable {
 public:
  virtual void Process(xmlXPathContextPtr context) = 0;
};

// The XML part of one upgrade step: its processors in order.
class TXmlTranslator : public TReferenceCountable {
 public:
  void AddProcessor(TXmlProcessor* processor);
  int ProcessorCount() const { return mProcessors.Count(); }
  // Runs every processor on one XPath context of the document.
  void Apply(xmlDocPtr document);

 private:
  TList<TPtr<TXmlProcessor>> mProcessors;
};

// The upgrade path of one document kind, registered under its root element
// name: for each step the XML part and the node callbacks. The kind's
// version is its number of steps.
class TDocumentTranslator : public TReferenceCountable {
 public:
  using TNodeCallback = void (*)(TDocumentNode* node);

  void BeginVersion();
  void EndVersion();
  void AddProcessor(TXmlProcessor* processor);
  void AddCallback(TNodeCallback callback);

  // Adders of the open step; the XPaths are evaluated on the whole document,
  // source and destination paths from each context node.
  void AddNode(const TString& xpath, const TString& name, const TString& text);
  void RemoveNode(const TString& xpath);
  void RenameNode(const TString& xpath, const TString& name);
  void MoveNode(const TString& xpath, const TString& targetXPath);
  void MoveForEachNode(const TString& contextXPath, const TString& sourcePath,
                       const TString& destinationPath);
  void CopyForEachNode(const TString& contextXPath, const TString& sourcePath,
                       const TString& destinationPath);
  // Appends to each match's parent a copy of the match.
  void DuplicateNode(const TString& xpath);
  void AddAttribute(const TString& xpath, const TString& attribute, const TString& value);
  void DeleteAttribute(const TString& xpath, const TString& attribute);
  void ChangeAttributeValue(const TString& xpath, const TString& attribute,
                            const TString& value);
  void ChangeNodeValue(const TString& xpath, const TString& text);
  void CopyNodeValue(const TString& sourceXPath, const TString& targetXPath);
  void ConvertNodeValue(const TString& xpath, TXmlValueConverter converter);
  // Puts the steps of the translator registered under the old root name in
  // front of this one's and appends this one's to it.
  void ChainAfter(const TString& oldRootName);

  int Version() const { return mSteps.Count(); }
  TXmlTranslator* Step(int index) const { return mSteps[index].Get(); }
  const TList<TNodeCallback>& StepCallbacks(int index) const { return mStepCallbacks[index]; }

 private:
  TList<TPtr<TXmlTranslator>> mSteps;
  TList<TList<TNodeCallback>> mStepCallbacks;
  TPtr<TXmlTranslator> mpOpenStep;
  TList<TNodeCallback> mOpenCallbacks;
};

// The process-wide registry. An empty registry gives every kind version 0.
void CreateTranslatorRegistry();
void DestroyTranslatorRegistry();
// Keeps the first translator registered under a name.
void RegisterDocumentTranslator(const TString& rootName, TDocumentTranslator* translator);
TDocumentTranslator* FindDocumentTranslator(const TString& rootName);

}  // namespace velmora
