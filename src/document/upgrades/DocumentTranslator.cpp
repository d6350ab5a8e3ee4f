#include "document/upgrades/DocumentTranslator.h"

#include <map>

#include "foundation/memory/Memory.h"

namespace {

std::map<TString, TPtr<TDocumentTranslator>>* gpTranslators = nullptr;

// Frees the XPath context also when a processor throws.
class TXPathContextScope {
 public:
  explicit TXPathContextScope(xmlDocPtr document) : mpContext(xmlXPathNewContext(document)) {
    if (!mpContext) {
      ThrowOutOfMemoryException();
    }
  }
  ~TXPathContextScope() { xmlXPathFreeContext(mpContext); }
  xmlXPathContextPtr Get() const { return mpContext; }

 private:
  xmlXPathContextPtr mpContext;
};

}  // namespace

void TXmlTranslator::AddProcessor(TXmlProcessor* processor) { mProcessors.Append(processor); }

void TXmlTranslator::Apply(xmlDocPtr document) {
  TXPathContextScope context(document);
  for (TPtr<TXmlProcessor>& processor : mProcessors) {
    processor->Process(context.Get());
  }
}

void TDocumentTranslator::BeginVersion() {
  mpOpenStep = new TXmlTranslator();
  mOpenCallbacks.ClearCount();
}

void TDocumentTranslator::EndVersion() {
  mSteps.Append(mpOpenStep);
  mStepCallbacks.Append(mOpenCallbacks);
  mpOpenStep.Reset();
  mOpenCallbacks.ClearCount();
}

void TDocumentTranslator::AddProcessor(TXmlProcessor* processor) {
  mpOpenStep->AddProcessor(processor);
}

void TDocumentTranslator::AddCallback(TNodeCallback callback) { mOpenCallbacks.Append(callback); }

void TDocumentTranslator::ChainAfter(const TString& oldRootName) {
  TDocumentTranslator* pPredecessor = FindDocumentTranslator(oldRootName);
  if (!pPredecessor || pPredecessor == this) {
    return;
  }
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
  delete gpTranslators;
  gpTranslators = nullptr;
}

void RegisterDocumentTranslator(const TString& rootName, TDocumentTranslator* translator) {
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
