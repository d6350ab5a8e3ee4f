/*
 * Records upgrade paths for stored XML documents and keeps them in a registry keyed by root
 * element name. BeginVersion opens a step, the adders put processors and callbacks into it, and
 * EndVersion closes it and appends it to the path. Applying a step later runs its processors over
 * the libxml2 tree. The registry has to be created before a translator can be registered or found.
 */
#include "document/upgrades/DocumentTranslator.h"

#include <map>

#include "document/upgrades/XmlProcessors.h"
#include "foundation/memory/Memory.h"

namespace velmora {

namespace {

std::map<TString, TPtr<TDocumentTranslator>>* gpTranslators = nullptr;

// Evaluation errors reach the processors as a missing result; libxml2 must
// not print them through its process-wide handler.
void IgnoreXPathError(void* /*userData*/, xmlErrorPtr /*error*/) {}

// Frees the XPath context also when a processor throws.
class TXPathContextScope {
 public:
  explicit TXPathContextScope(xmlDocPtr document) : mpContext(xmlXPathNewContext(document)) {
    if (!mpContext) {
      ThrowOutOfMemoryException();
    }
    mpContext->error = IgnoreXPathError;
  }
  ~TXPathContextScope() { xmlXPathFreeContext(mpContext); }
  xmlXPathContextPtr Get() const { return mpContext; }

 private:
  xmlXPathContextPtr mpContext;
};

}  // namespace

void TXmlTranslator::AddProcessor(TXmlProcessor* processor) { mProcessors.Append(processor); }

// The processors share one context and run in the order they were added, so each sees the tree as
// the ones before it left it. A rule may therefore name elements that an earlier rule created or
// renamed.
void TXmlTranslator::Apply(xmlDocPtr document) {
  TXPathContextScope context(document);
  for (TPtr<TXmlProcessor>& processor : mProcessors) {
    processor->Process(context.Get());
  }
}

// A step that is still open is discarded here, because only EndVersion appends it.
void TDocumentTranslator::BeginVersion() {
  mpOpenStep = new TXmlTranslator();
  mOpenCallbacks.ClearCount();
}

void TDocumentTranslator::EndVersion() {
  if (!mpOpenStep) {
    return;
  }
  // Both lists grow by one entry even when the step is empty, so an index means the same step in
  // each and Version() rises by one.
  mSteps.Append(mpOpenStep);
  mStepCallbacks.Append(mOpenCallbacks);
  mpOpenStep.Reset();
  mOpenCallbacks.ClearCount();
}

void TDocumentTranslator::AddProcessor(TXmlProcessor* processor) {
  // Holds a reference at once, so a processor handed over while no step is open is freed on
  // return.
  TPtr<TXmlProcessor> held(processor);
  if (mpOpenStep) {  // rules belong to a step; outside one they are dropped
    mpOpenStep->AddProcessor(processor);
  }
}

void TDocumentTranslator::AddCallback(TNodeCallback callback) {
  if (mpOpenStep) {
    mOpenCallbacks.Append(callback);
  }
}

void TDocumentTranslator::AddNode(const TString& xpath, const TString& name,
                                  const TString& text) {
  AddProcessor(new TAddNodeXmlProcessor(xpath, name, text));
}

void TDocumentTranslator::RemoveNode(const TString& xpath) {
  AddProcessor(new TRemoveNodeXmlProcessor(xpath));
}

void TDocumentTranslator::RenameNode(const TString& xpath, const TString& name) {
  AddProcessor(new TRenameNodeXmlProcessor(xpath, name));
}

void TDocumentTranslator::MoveNode(const TString& xpath, const TString& targetXPath) {
  AddProcessor(new TMoveNodeXmlProcessor(xpath, targetXPath));
}

void TDocumentTranslator::MoveForEachNode(const TString& contextXPath, const TString& sourcePath,
                                          const TString& destinationPath) {
  AddProcessor(new TMoveForEachNodeXmlProcessor(contextXPath, sourcePath, destinationPath));
}

void TDocumentTranslator::CopyForEachNode(const TString& contextXPath, const TString& sourcePath,
                                          const TString& destinationPath) {
  AddProcessor(new TCopyForEachNodeXmlProcessor(contextXPath, sourcePath, destinationPath));
}

void TDocumentTranslator::DuplicateNode(const TString& xpath) {
  // The source "." is the match itself and the destination ".." its parent, both relative to each
  // match.
  CopyForEachNode(xpath, u".", u"..");
}

void TDocumentTranslator::AddAttribute(const TString& xpath, const TString& attribute,
                                       const TString& value) {
  AddProcessor(new TAddAttributeXmlProcessor(xpath, attribute, value));
}

void TDocumentTranslator::DeleteAttribute(const TString& xpath, const TString& attribute) {
  AddProcessor(new TDeleteAttributeXmlProcessor(xpath, attribute));
}

void TDocumentTranslator::ChangeAttributeValue(const TString& xpath, const TString& attribute,
                                               const TString& value) {
  AddProcessor(new TChangeAttributeValueXmlProcessor(xpath, attribute, value));
}

void TDocumentTranslator::ChangeNodeValue(const TString& xpath, const TString& text) {
  AddProcessor(new TChangeNodeValueXmlProcessor(xpath, text));
}

void TDocumentTranslator::CopyNodeValue(const TString& sourceXPath, const TString& targetXPath) {
  AddProcessor(new TCopyNodeValueXmlProcessor(sourceXPath, targetXPath));
}

void TDocumentTranslator::ConvertNodeValue(const TString& xpath, TXmlValueConverter converter) {
  AddProcessor(new TConvertNodeValueXmlProcessor(xpath, converter));
}

// Leaves both translators with the same full path: with old steps A and B and own step C, both end
// up as A, B, C. The step objects are shared, not cloned. Only closed steps take part, and a step
// added to either translator afterwards stays with that one.
void TDocumentTranslator::ChainAfter(const TString& oldRootName) {
  TDocumentTranslator* pPredecessor = FindDocumentTranslator(oldRootName);
  if (!pPredecessor || pPredecessor == this) {
    return;
  }
  // Copied first because the insertion below changes mSteps; appending the changed list would
  // repeat A and B in the predecessor.
  const TList<TPtr<TXmlTranslator>> ownSteps = mSteps;
  const TList<TList<TNodeCallback>> ownCallbacks = mStepCallbacks;
  mSteps.InsertListAt(pPredecessor->mSteps, 0);
  mStepCallbacks.InsertListAt(pPredecessor->mStepCallbacks, 0);
  pPredecessor->mSteps.AppendList(ownSteps);
  pPredecessor->mStepCallbacks.AppendList(ownCallbacks);
}

void CreateTranslatorRegistry() {
  if (!gpTranslators) {
    gpTranslators = new std::map<TString, TPtr<TDocumentTranslator>>();
  }
}

void DestroyTranslatorRegistry() {
  // Drops the registry's references, so a pointer from FindDocumentTranslator outlives this only
  // if something else holds the translator.
  delete gpTranslators;
  gpTranslators = nullptr;
}

void RegisterDocumentTranslator(const TString& rootName, TDocumentTranslator* translator) {
  // Frees the translator on return when there is no registry or the name is taken, since emplace
  // leaves an existing entry alone.
  TPtr<TDocumentTranslator> held(translator);
  if (gpTranslators) {
    gpTranslators->emplace(rootName, held);
  }
}

TDocumentTranslator* FindDocumentTranslator(const TString& rootName) {
  if (!gpTranslators) {
    return nullptr;
  }
  auto found = gpTranslators->find(rootName);
  return found == gpTranslators->end() ? nullptr : found->second.Get();
}

}  // namespace velmora
