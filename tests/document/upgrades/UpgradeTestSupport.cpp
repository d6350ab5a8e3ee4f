/*
 * Turns XML text into a libxml2 tree, lets processors or a document's version check edit that tree
 * in place, and gives the tree back as text. The three helpers share one parse and one dump, so
 * their results can be compared as plain strings. Text that doesn't parse is reported as a test
 * failure and comes back as an empty string.
 */
#include "document/upgrades/UpgradeTestSupport.h"

#include <gtest/gtest.h>

#include "document/xml/XmlDocument.h"
#include "document/xml/XmlLayer.h"

namespace velmora {

namespace VelmoraTest {

namespace {

// Owns a parsed document.
class TParsed {
 public:
  explicit TParsed(const std::string& xml) : mpDocument(ParseXmlMemory(xml.data(), xml.size())) {
    if (!mpDocument) {
      ADD_FAILURE() << "fixture does not parse: " << LastLibXmlError() << "\n" << xml;
    }
  }
  ~TParsed() {
    if (mpDocument) {
      xmlFreeDoc(mpDocument);
    }
  }
  xmlDocPtr Get() const { return mpDocument; }
  std::string Dump() const {
    std::string text;
    if (mpDocument) {
      // assign replaces what is already there, so the dump has to arrive in a single call.
      DumpXmlDocument(mpDocument,
                      [&](const char* bytes, int size) { text.assign(bytes, size_t(size)); });
    }
    return text;
  }

 private:
  xmlDocPtr mpDocument;
};

}  // namespace

std::string NormalizedXml(const std::string& xml) { return TParsed(xml).Dump(); }

std::string ApplyProcessors(const std::string& xml,
                            std::initializer_list<TXmlProcessor*> processors) {
  TPtr<TXmlTranslator> step(new TXmlTranslator());
  for (TXmlProcessor* processor : processors) {
    step->AddProcessor(processor);
  }
  TParsed parsed(xml);
  if (parsed.Get()) {
    step->Apply(parsed.Get());
  }
  return parsed.Dump();
}

std::string UpgradeDocumentXml(const std::string& xml, const char16_t* expectedRoot) {
  TParsed parsed(xml);
  TXmlDocument document(nullptr);
  document.SetRootElementName(expectedRoot);
  if (parsed.Get()) {
    document.CheckVersionAndUpgrade(parsed.Get(), u"[BinStream]");
  }
  return parsed.Dump();
}

}  // namespace VelmoraTest

}  // namespace velmora
